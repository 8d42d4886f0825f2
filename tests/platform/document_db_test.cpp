/*
 * Checks one document database interface over two back ends, SQLite and PostgreSQL, then the order
 * of sort keys and what a killed writer leaves behind. Parameterised fixtures open a fresh
 * database for each test and back end and reach it through db(), so most test bodies run unchanged
 * on both; query plans and failed openings are checked per back end. Expected results are mainly
 * lists of ids in order, and refusals are compared by their DatabaseError code. The crash test
 * stands apart: it forks a writer, kills it and reopens its SQLite file, round after round.
 */
#include "platform/database/postgres_document_db.h"
#include "platform/database/sqlite_document_db.h"
#include "platform/database/stored_form.h"
#include "support/deep_document.h"
#include "support/pg_cluster.h"
#include "support/snapshot_ids.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace tallyvo {
namespace {

namespace fs = std::filesystem;
using Code = DatabaseError::Code;

fs::path freshFolder() {
    // The counter is atomic and joined with the process id, so neither a second thread nor a
    // second test program gets the same folder. A leftover of the same name from an earlier run is
    // removed first.
    static std::atomic<int> counter{0};
    fs::path p = fs::temp_directory_path() /
                 ("tallyvo-docdb-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

Json ts(std::int64_t seconds, std::int32_t nanos = 0) { return makeTimestamp(Timestamp{seconds, nanos}); }

// Runs f and returns the code of the DatabaseError it raises. If nothing is raised it records a
// failure and returns Internal, so the caller's comparison with another code fails as well. An
// exception of another type is not caught and ends the test.
template <class F>
Code errorCodeOf(F&& f) {
    try {
        f();
    } catch (const DatabaseError& e) {
        return e.code();
    }
    ADD_FAILURE() << "no DatabaseError raised";
    return Code::Internal;
}

using test::ids;

enum class Backend { Sqlite, Postgres };

// Supplies the last part of the test names. gtest accepts only letters, digits and underscores
// there and needs a different name for each parameter.
std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// Every semantics test runs against each back end.
class DocumentDbTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        folder_ = freshFolder();
        // Exactly one of the two pointers is set here, and the other helpers tell the back ends
        // apart by asking whether sqlite_ is null.
        if (GetParam() == Backend::Sqlite) {
            sqlite_ = std::make_unique<SqliteDocumentDatabase>(folder_, "testdb");
        } else {
            static std::atomic<int> counter{0};
            // The instance name is made of process id and counter, so tests using the same server
            // do not meet each other's documents.
            postgres_ = std::make_unique<PostgresDocumentDatabase>(
                testsupport::postgresConninfo(), "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        }
    }
    void TearDown() override {
        // Dropping the instance goes through the open database, so it must come before the reset.
        // The SQLite database is closed before its folder is removed.
        if (postgres_) postgres_->dropInstance();
        sqlite_.reset();
        postgres_.reset();
        fs::remove_all(folder_);
    }
    // The cast gives both branches the common base type. The two classes are unrelated otherwise,
    // and the conditional expression would not compile without it.
    DocumentDatabase& db() { return sqlite_ ? static_cast<DocumentDatabase&>(*sqlite_) : *postgres_; }
    void setUnavailable(bool unavailable) {
        if (sqlite_) sqlite_->setUnavailable(unavailable);
        else postgres_->setUnavailable(unavailable);
    }
    // Opens a second database of the same back end under another instance name.
    void openOther(const std::string& instance) {
        // The object is gone again at the end of its statement; what counts is whether its
        // constructor accepts the instance name or raises.
        if (sqlite_) SqliteDocumentDatabase other(folder_, instance);
        else PostgresDocumentDatabase other(testsupport::postgresConninfo(), instance);
    }

    fs::path folder_;
    std::unique_ptr<SqliteDocumentDatabase> sqlite_;
    std::unique_ptr<PostgresDocumentDatabase> postgres_;
};

INSTANTIATE_TEST_SUITE_P(Backends, DocumentDbTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

// ---- Change order ------------------------------------------------------------------

// Pages in change order with a filter: every write after a version comes
// once, a rewrite moves a document to the end, and writers racing each other
// never leave a version a reader can see before a lower one it cannot.
TEST_P(DocumentDbTest, ChangesAfterAVersionComeOnceInCommitOrder) {
    // The writes to B1 run b, a, c and then a again. The second write of a gives it a new version
    // behind c, so the pages read b, c and then a with n at 2. The document x belongs to B2 and
    // must not show up.
    auto sales = db().collection("sales");
    for (const char* id : {"b", "a", "c"}) sales.doc(id).set({{"businessId", "B1"}, {"n", 1}});
    sales.doc("x").set({{"businessId", "B2"}, {"n", 1}});
    sales.doc("a").set({{"businessId", "B1"}, {"n", 2}});

    // Reads one page. The version of a page's last document is the starting point of the next, and
    // since the start itself is excluded, no document is handed out twice at the seam.
    const auto page = [&](std::int64_t after, std::int64_t size) {
        return sales.where("businessId", "==", "B1").changedAfter(after).limit(size).get();
    };
    const QuerySnapshot first = page(0, 2);
    EXPECT_EQ(ids(first), (std::vector<std::string>{"b", "c"}));
    ASSERT_LT(first.docs()[0].version(), first.docs()[1].version());
    const QuerySnapshot rest = page(first.docs()[1].version(), 2);
    EXPECT_EQ(ids(rest), (std::vector<std::string>{"a"}));
    EXPECT_EQ(rest.docs()[0].data()["n"], 2);
    EXPECT_TRUE(page(rest.docs()[0].version(), 2).empty());

    // changedAfter brings its own order, so it goes with orderBy in neither sequence of calls. A
    // negative version and an aggregate over changes are refused too.
    EXPECT_THROW(sales.orderBy("n").changedAfter(0), DatabaseError);
    EXPECT_THROW(sales.changedAfter(0).orderBy("n"), DatabaseError);
    EXPECT_THROW(sales.changedAfter(-1), DatabaseError);
    EXPECT_THROW(sales.changedAfter(0).aggregate({}), DatabaseError);

    // Four writers against a reader pulling as a device does: whatever it
    // saw last, nothing written before that may turn up later.
    std::atomic<bool> done{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 40; ++i)
                db().collection("sales").doc("w" + std::to_string(w) + "_" + std::to_string(i)).set(
                    {{"businessId", "B1"}, {"n", i}});
        });
    // Holds the ids already read. An insert that finds its id present marks a document that came
    // twice; a, b and c were read by the pages above.
    std::set<std::string> seen{"a", "b", "c"};
    std::int64_t last = rest.docs()[0].version();
    std::size_t pulls = 0;
    // Pulls pages until one comes back with fewer than 7 documents, which means the end was
    // reached for the moment. If exactly 7 are left, the full page leads to one more pull, which
    // is empty and ends the loop.
    const auto pullAll = [&] {
        for (;;) {
            const QuerySnapshot got = page(last, 7);
            for (const auto& d : got.docs()) {
                EXPECT_TRUE(seen.insert(d.id()).second) << d.id() << " came twice";
                last = d.version();
            }
            ++pulls;
            if (got.size() < 7) return;
        }
    };
    std::thread reader([&] {
        while (!done.load()) pullAll();
    });
    // The order of these steps matters. The writers must have ended before done is set, and the
    // reader must have ended before the last pullAll, because seen and last are changed without a
    // lock. That last pull picks up whatever was committed after the reader's final page.
    for (auto& t : writers) t.join();
    done = true;
    reader.join();
    pullAll();
    // The three documents from the start and 4 times 40 new ones make 163. A smaller number would
    // mean that a document became visible with a version the reader had already passed.
    EXPECT_EQ(seen.size(), 3u + 4 * 40);
    EXPECT_GT(pulls, 1u);
}

// ---- Values and writes ----------------------------------------------------------

TEST_P(DocumentDbTest, StoredMapsRoundTripWithKeyOrderKindsAndTimestamps) {
    Json doc = Json::object();
    doc["zeta"] = 1;
    doc["alpha"] = 2.0;
    doc["when"] = ts(1700000000, 123456000);
    doc["none"] = nullptr;
    doc["text"] = "नेपाल \"quoted\" ' ; DROP TABLE x";
    doc["nested"] = Json::object({{"b", 1}, {"a", Json::array({1, 2.5, "x"})}});
    db().collection("sales").doc("s1").set(doc);

    const auto snap = db().collection("sales").doc("s1").get();
    ASSERT_TRUE(snap.exists());
    EXPECT_EQ(snap.data().dump(), doc.dump());  // key order and 2.0 kept
    EXPECT_TRUE(snap.data()["alpha"].is_number_float());
    // A whole number above zero may come back as signed or unsigned; both count as whole. What
    // must not happen is that 1 turns into 1.0, or the 2.0 above into 2.
    EXPECT_TRUE(snap.data()["zeta"].is_number_integer() || snap.data()["zeta"].is_number_unsigned());
    ASSERT_TRUE(isTimestamp(snap.data()["when"]));
    EXPECT_EQ(timestampOf(snap.data()["when"])->nanos, 123456000);

    EXPECT_FALSE(db().collection("sales").doc("other").get().exists());
    // Reading the data of a missing document gives an empty map and raises nothing, so callers
    // have to ask exists() to tell it from an empty document.
    EXPECT_TRUE(db().collection("sales").doc("other").get().data().empty());
}

TEST_P(DocumentDbTest, UpdateFailsOnMissingDocumentAndReplacesTopLevelKeys) {
    auto ref = db().collection("users").doc("u1");
    // An update never creates: it fails with NotFound, and the read after it shows that nothing
    // was left behind.
    EXPECT_EQ(errorCodeOf([&] { ref.update({{"name", "A"}}); }), Code::NotFound);
    EXPECT_FALSE(ref.get().exists());

    ref.set({{"name", "A"}, {"fcmToken", "tok"}, {"prefs", {{"a", 1}, {"b", 2}}}});
    // An update replaces the named top-level keys whole. The new prefs therefore loses a and b and
    // holds c alone, while fcmToken, which is not named, stays, and name keeps its place in front.
    ref.update({{"name", "B"}, {"prefs", {{"c", 3}}}});
    EXPECT_EQ(ref.get().data().dump(), R"({"name":"B","fcmToken":"tok","prefs":{"c":3}})");
}

TEST_P(DocumentDbTest, MergeCreatesMissingDocumentAndMergesMapsDeeply) {
    auto ref = db().collection("incentive_configs").doc("c1");
    ref.set({{"a", 1}, {"m", {{"x", 1}}}}, SetOptions::merge());
    EXPECT_EQ(ref.get().data().dump(), R"({"a":1,"m":{"x":1}})");

    // A merge goes into maps key by key, so m gains y beside x. A list is one value to it: the
    // next merge replaces [1,2] by [3] and joins nothing.
    ref.set({{"m", {{"y", 2}}}, {"list", {1, 2}}, {"b", true}}, SetOptions::merge());
    ref.set({{"list", {3}}}, SetOptions::merge());
    EXPECT_EQ(ref.get().data().dump(), R"({"a":1,"m":{"x":1,"y":2},"list":[3],"b":true})");

    // A plain set replaces the whole document.
    ref.set({{"only", 1}});
    EXPECT_EQ(ref.get().data().dump(), R"({"only":1})");
}

TEST_P(DocumentDbTest, IncrementsOnAbsentAndNonNumericFieldsKeepWholeOrReal) {
    auto ref = db().collection("daily_stats").doc("B1_2024-03-05");
    ref.set({{"text", "x"}, {"whole", 5}, {"real", 1.5}, {"big", INT64_MAX}}, SetOptions::merge());
    // An absent field starts at 0, and the result is whole only if both sides are: 0 + 3 stays
    // whole, while 0 + 0.5 and 1.5 + 1 are reals.
    ref.set({{"absent", FieldValue::increment(3)},
             {"absentReal", FieldValue::increment(0.5)},
             {"text", FieldValue::increment(2)},
             {"whole", FieldValue::increment(2)},
             {"wholePlusReal", FieldValue::increment(1)},
             {"real", FieldValue::increment(1)},
             {"big", FieldValue::increment(1)}},
            SetOptions::merge());
    // Builds on the merge above: whole goes from 5 to 7 and then to -3, and wholePlusReal from 1
    // to 1.25, turning from a whole number into a real on the way.
    ref.update({{"wholePlusReal", FieldValue::increment(0.25)}, {"whole", FieldValue::increment(-10)}});

    const Json d = ref.get().data();
    EXPECT_EQ(d["absent"], 3);
    // The comparison above would take 3 and 3.0 as equal, so the kind of number needs a check of
    // its own.
    EXPECT_TRUE(d["absent"].is_number_integer() || d["absent"].is_number_unsigned());
    EXPECT_TRUE(d["absentReal"].is_number_float());
    EXPECT_EQ(d["text"], 2);  // non-numeric counts as 0
    EXPECT_EQ(d["whole"], -3);
    EXPECT_TRUE(d["whole"].is_number_integer());
    EXPECT_TRUE(d["wholePlusReal"].is_number_float());
    EXPECT_DOUBLE_EQ(d["wholePlusReal"].get<double>(), 1.25);
    EXPECT_TRUE(d["real"].is_number_float());
    EXPECT_DOUBLE_EQ(d["real"].get<double>(), 2.5);
    EXPECT_TRUE(d["big"].is_number_float());  // would overflow: becomes a real
    // Existing keys keep their place; new ones follow.
    EXPECT_EQ(d.begin().key(), "text");
}

TEST_P(DocumentDbTest, ServerTimestampIsTheCommitTime) {
    const DateTime now = DateTime::local(2024, 3, 5, 10, 30, 15, 250);
    // Holds the clock at one moment until the end of the test, so the time written at the commit
    // can be compared exactly instead of within a margin.
    clock::ScopedNow pinned(now);
    auto ref = db().doc("businesses/b1/settings/commission");
    ref.set({{"rate", 2.5}, {"updatedAt", FieldValue::serverTimestamp()}}, SetOptions::merge());
    const Json stored = ref.get().data()["updatedAt"];
    ASSERT_TRUE(isTimestamp(stored));
    EXPECT_EQ(*timestampOf(stored), Timestamp::fromDateTime(now));
    // In a plain set, at any depth, inside a transaction too: the time, and an increment's amount.
    db().runTransaction([&](Transaction& t) {
        t.set(db().doc("businesses/b1/settings/other"),
              {{"m", {{"at", FieldValue::serverTimestamp()}, {"n", FieldValue::increment(4)}}}});
    });
    const Json other = db().doc("businesses/b1/settings/other").get().data();
    ASSERT_TRUE(isTimestamp(other["m"]["at"]));
    EXPECT_EQ(*timestampOf(other["m"]["at"]), Timestamp::fromDateTime(now));
    // In a plain set there is no earlier value to add to, so the increment by 4 leaves the number
    // 4.
    EXPECT_EQ(other["m"]["n"], 4);

    // Transforms cannot go into lists or query values.
    EXPECT_EQ(errorCodeOf([&] { ref.set({{"l", Json::array({FieldValue::serverTimestamp()})}}); }),
              Code::InvalidArgument);
    // The refusal comes from building the condition; no query is run here.
    EXPECT_EQ(errorCodeOf([&] { (void)db().collection("x").where("a", "==", FieldValue::increment(1)); }),
              Code::InvalidArgument);
}

TEST_P(DocumentDbTest, SubCollectionDocumentsNeedNoParentAndSurviveItsDeletion) {
    auto items = db().collection("notifications").doc("u1").collection("items");
    items.doc("e1").set({{"isRead", false}});
    items.doc("e2").set({{"isRead", true}});
    db().collection("notifications").doc("u2").collection("items").doc("e9").set({{"isRead", false}});

    // The id u1 exists so far only as a part of a path. Writing below it creates no document at
    // notifications/u1.
    EXPECT_FALSE(db().doc("notifications/u1").get().exists());
    EXPECT_EQ(items.path(), "notifications/u1/items");
    EXPECT_EQ(ids(items.get()), (std::vector<std::string>{"e1", "e2"}));
    // The item e9 of u2 is unread as well, but it lies under another parent, so neither this query
    // nor the one above may return it.
    EXPECT_EQ(ids(items.where("isRead", "==", false).get()), (std::vector<std::string>{"e1"}));

    // The parent is created and removed again; the two items below it must outlive that, since a
    // removal touches the one document it names.
    db().doc("notifications/u1").set({{"createdAt", FieldValue::serverTimestamp()}});
    db().doc("notifications/u1").remove();
    EXPECT_EQ(items.get().size(), 2u);

    // A generated reference writes nothing until set.
    auto fresh = db().collection("businesses").doc();
    // The id is made when the reference is, before anything is stored, so a caller can use it in
    // other documents of the same commit. Two references made one after the other must differ.
    EXPECT_EQ(fresh.id().size(), 20u);
    EXPECT_FALSE(fresh.get().exists());
    EXPECT_NE(fresh.id(), db().collection("businesses").doc().id());
    auto added = db().collection("audit_logs").add({{"action", "x"}});
    EXPECT_TRUE(added.get().exists());
}

TEST_P(DocumentDbTest, BadPathsFieldNamesAndOperatorsAreRefused) {
    // Paths alternate between collection and document ids, so "a/b" is no collection and "x" is no
    // document. The query calls stop before a get, which means a bad name, operator or limit has
    // to be refused while the query is being built.
    const std::vector<std::function<void()>> calls = {
        [&] { (void)db().collection("a/b"); },
        [&] { (void)db().collection("bad-name"); },
        [&] { (void)db().collection("x").doc(""); },
        [&] { (void)db().collection("x").doc(".."); },
        [&] { (void)db().doc("x"); },
        [&] { (void)db().collection("x").where("a') OR 1=1 --", "==", 1); },
        [&] { (void)db().collection("x").where("a.b", "==", 1); },
        [&] { (void)db().collection("x").where("a", "!=", 1); },
        [&] { (void)db().collection("x").where("a", ">", nullptr); },
        [&] { (void)db().collection("x").orderBy("1a"); },
        [&] { (void)db().collection("x").limit(0); },
        [&] { db().collection("x").doc("d").set(Json::array({1})); },
        [&] { openOther("../escape"); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(errorCodeOf(calls[i]), Code::InvalidArgument) << "call " << i;

    // Odd characters in ids and values are data, never SQL.
    db().collection("x").doc("_2025-03-05 ' \"; --").set({{"a", "'); DROP TABLE d_x; --"}});
    // Finding exactly one document shows that the quote and the semicolon came through both the
    // write and the filter as plain text.
    EXPECT_EQ(db().collection("x").where("a", "==", "'); DROP TABLE d_x; --").get().size(), 1u);
}

// ---- Query semantics ------------------------------------------------------------

class QuerySemanticsTest : public DocumentDbTest {
protected:
    // Stores one document per value and names it after the value, so that the expected id lists
    // below read as lists of values. The field g is the same everywhere and serves as a filter
    // that matches the whole collection.
    void SetUp() override {
        DocumentDbTest::SetUp();
        auto c = db().collection("vals");
        auto batch = db().batch();
        const std::vector<std::pair<std::string, Json>> values = {
            {"null", nullptr},
            {"false", false},
            {"true", true},
            {"neg3", -3},
            {"int2", 2},
            {"real2", 2.0},
            {"real2_5", 2.5},
            {"big", 9007199254740993LL},  // 2^53 + 1: not representable as a double
            {"big0", 9007199254740992LL},
            {"ts1", ts(100, 0)},
            {"ts2", ts(100, 5)},
            {"ts0", ts(-5, 0)},
            {"empty", ""},
            {"date", "2024-03-05T10:00:00.000"},
            {"B1", "B1"},
            {"b1", "b1"},
            {"e_acute", "\u00e9"},
            {"repl", "\uFFFD"},
            {"emoji", "\U0001F600"},  // above U+FFFF: code point order puts it last
            {"list", Json::array({1, "a"})},
            {"map", Json::object({{"x", 1}})},
        };
        for (const auto& [id, v] : values) batch.set(c.doc(id), {{"v", v}, {"g", "all"}});
        // This document has no field v at all, which is not the same as the stored null of "null":
        // an order by v leaves out the first and keeps the second.
        batch.set(c.doc("missing"), {{"other", 1}, {"g", "all"}});
        batch.commit();
    }
};

INSTANTIATE_TEST_SUITE_P(Backends, QuerySemanticsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

TEST_P(QuerySemanticsTest, OperatorsAcrossValueKindsMissingAndNull) {
    struct Case {
        const char* op;
        Json value;
        std::vector<std::string> expected;  // ordered by v, then id
    };
    // A condition matches only values of its operand's kind: "> 1.5" returns numbers, though
    // timestamps and text come later in the overall order. 2 and 2.0 are equal, so their ids
    // decide. 2^53 and 2^53 + 1 become the same double, so telling big0 from big needs an exact
    // comparison of whole numbers.
    const std::vector<Case> cases = {
        {"==", 2, {"int2", "real2"}},
        {"==", 2.0, {"int2", "real2"}},
        {"==", 9007199254740993LL, {"big"}},
        {"==", "B1", {"B1"}},
        {"==", "", {"empty"}},
        {"==", nullptr, {"null"}},
        {"==", false, {"false"}},
        {"==", 0, {}},  // false is not a number
        {"==", ts(100, 5), {"ts2"}},
        {"==", "2024-03-05T10:00:00.000", {"date"}},  // text never equals a timestamp
        {"==", Json::array({1.0, "a"}), {"list"}},
        {"==", Json::object({{"x", 1.0}}), {"map"}},
        {">", 1.5, {"int2", "real2", "real2_5", "big0", "big"}},
        {">", 2, {"real2_5", "big0", "big"}},
        {">", 9007199254740992LL, {"big"}},
        {">=", 2, {"int2", "real2", "real2_5", "big0", "big"}},
        {"<=", 2, {"neg3", "int2", "real2"}},
        {"<=", 2.4, {"neg3", "int2", "real2"}},
        {">", "", {"date", "B1", "b1", "e_acute", "repl", "emoji"}},
        {">=", "", {"empty", "date", "B1", "b1", "e_acute", "repl", "emoji"}},
        {">=", "B", {"B1", "b1", "e_acute", "repl", "emoji"}},
        {"<=", "B1", {"empty", "date", "B1"}},
        {">", "\uFFFD", {"emoji"}},
        {">", ts(100, 0), {"ts2"}},
        {"<=", ts(100, 0), {"ts0", "ts1"}},
        {">=", false, {"false", "true"}},
        {"<=", true, {"false", "true"}},
    };
    for (const auto& c : cases) {
        // The order by v makes the result comparable as a list and runs filter and order over the
        // same field, as a range query in use would.
        const auto snap = db().collection("vals").where("v", c.op, c.value).orderBy("v").get();
        EXPECT_EQ(ids(snap), c.expected) << c.op << " " << c.value.dump();
    }
}

TEST_P(QuerySemanticsTest, RangesBoundedOnBothSidesKeepToEachBoundsKind) {
    struct Bound {
        const char* op;
        Json value;
    };
    struct Case {
        std::vector<Bound> bounds;
        std::vector<std::string> expected;  // ordered by v, then id
    };
    // Numbers come before timestamps and timestamps before text, so a plain stretch from 2 to "B1"
    // would take in larger numbers, timestamps and short texts. The empty results show that each
    // bound also limits the kind. In the first case big drops out because 2^53 + 1 is above the
    // upper bound.
    const std::vector<Case> cases = {
        {{{">=", 2}, {"<=", 9007199254740992LL}}, {"int2", "real2", "real2_5", "big0"}},
        {{{">", 2}, {"<=", 2.5}}, {"real2_5"}},
        {{{">=", 2}, {"<=", 2}}, {"int2", "real2"}},
        {{{">=", ""}, {"<=", "B1"}}, {"empty", "date", "B1"}},
        {{{">", false}, {"<=", true}}, {"true"}},
        {{{">=", ts(0, 0)}, {"<=", ts(100, 0)}}, {"ts1"}},
        // Bounds of two kinds: a value is of one kind, so none passes both.
        {{{">=", 2}, {"<=", "B1"}}, {}},
        {{{">=", ""}, {"<=", 2}}, {}},
        {{{">", true}, {"<=", ts(100, 0)}}, {}},
        // Two bounds on one side keep their kind too.
        {{{">=", 2}, {">", -5}}, {"int2", "real2", "real2_5", "big0", "big"}},
        {{{"<=", "B"}, {"<=", "z"}}, {"empty", "date"}},
    };
    for (const auto& c : cases) {
        Query q = db().collection("vals");
        std::string what;
        for (const auto& b : c.bounds) {
            // where returns a new query and leaves the one it is called on as it was, so the
            // result has to be assigned back.
            q = q.where("v", b.op, b.value);
            what += std::string(b.op) + " " + b.value.dump() + "; ";
        }
        EXPECT_EQ(ids(q.orderBy("v").get()), c.expected) << what;
        // Counts without reading documents and must agree with the list above. It uses q without
        // the order, because an aggregate refuses an ordered query, and front() is there even with
        // no match, as a group with count 0.
        const auto counted = q.aggregate(Aggregation{{}, std::nullopt});
        EXPECT_EQ(counted.front().count, static_cast<std::int64_t>(c.expected.size())) << what;
    }
}

TEST_P(QuerySemanticsTest, OrderByKindsLeavesOutMissingAndBreaksTiesById) {
    // The kinds follow each other as null, booleans, numbers, timestamps, text, lists and maps.
    // Within text the order goes by code point, which puts B1 before b1 and the emoji last. The
    // document without v is not in the list.
    const std::vector<std::string> ascending = {
        "null", "false", "true", "neg3", "int2", "real2", "real2_5", "big0", "big", "ts0", "ts1", "ts2",
        "empty", "date", "B1", "b1", "e_acute", "repl", "emoji", "list", "map"};
    EXPECT_EQ(ids(db().collection("vals").orderBy("v").get()), ascending);

    // Equal values (2 and 2.0) follow the last direction: the larger id first.
    EXPECT_EQ(ids(db().collection("vals").orderBy("v", Direction::Descending).get()),
              std::vector<std::string>(ascending.rbegin(), ascending.rend()));

    EXPECT_EQ(ids(db().collection("vals").orderBy("v").limit(3).get()),
              (std::vector<std::string>{"null", "false", "true"}));
    // Without orderBy: every document, by id.
    EXPECT_EQ(db().collection("vals").where("g", "==", "all").get().size(), ascending.size() + 1);
    // Ids compare by their bytes, so the capital B comes first, and b1 precedes big because the
    // digit 1 sorts before the letter i.
    EXPECT_EQ(ids(db().collection("vals").limit(2).get()), (std::vector<std::string>{"B1", "b1"}));
}

TEST_P(DocumentDbTest, TwoFieldOrderWithIdTieBreakAndLimit) {
    auto c = db().collection("stock_batches");
    auto batch = db().batch();
    batch.set(c.doc("p2"), {{"productId", "P"}, {"businessId", "B"}, {"remainingQty", 5.0}, {"purchaseDate", "2024-01-02"}});
    batch.set(c.doc("p1"), {{"productId", "P"}, {"businessId", "B"}, {"remainingQty", 5}, {"purchaseDate", "2024-01-02"}});
    batch.set(c.doc("p3"), {{"productId", "P"}, {"businessId", "B"}, {"remainingQty", 2}, {"purchaseDate", "2024-02-01"}});
    batch.set(c.doc("p4"), {{"productId", "P"}, {"businessId", "B"}, {"remainingQty", 0}, {"purchaseDate", "2023-01-01"}});
    batch.set(c.doc("p5"), {{"productId", "P"}, {"businessId", "OTHER"}, {"remainingQty", 9}, {"purchaseDate", "2023-01-01"}});
    batch.set(c.doc("p6"), {{"productId", "P"}, {"businessId", "B"}, {"remainingQty", 5}, {"purchaseDate", "2023-06-01"}});
    batch.commit();
    const auto q = c.where("productId", "==", "P")
                       .where("businessId", "==", "B")
                       .where("remainingQty", ">", 0)
                       .orderBy("remainingQty")
                       .orderBy("purchaseDate");
    // p4 drops out with a quantity of 0 and p5 by its business. p3 leads with 2; p6, p1 and p2 tie
    // at 5, where p6 has the earliest date. p1 and p2 agree in both fields, 5 and 5.0 being equal,
    // and are ordered by id.
    EXPECT_EQ(ids(q.get()), (std::vector<std::string>{"p3", "p6", "p1", "p2"}));
    EXPECT_EQ(ids(q.limit(2).get()), (std::vector<std::string>{"p3", "p6"}));

    // One at a time, the same documents in the same order; a throw from the
    // receiver ends the reading and passes on.
    std::vector<std::string> handed;
    q.forEach([&](const DocumentSnapshot& d) { handed.push_back(d.id()); });
    EXPECT_EQ(handed, (std::vector<std::string>{"p3", "p6", "p1", "p2"}));
    handed.clear();
    EXPECT_THROW(q.forEach([&](const DocumentSnapshot& d) {
        handed.push_back(d.id());
        // The throw comes while the second document is being handled, so two ids are noted and the
        // remaining two are never handed over.
        if (handed.size() == 2) throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(handed.size(), 2u);
    // Writes and reads the same collection straight after the broken-off reading. p7 matches the
    // filter, which makes five documents where there were four.
    c.doc("p7").set({{"productId", "P"}, {"businessId", "B"}, {"remainingQty", 1}, {"purchaseDate", "2024-03-01"}});
    EXPECT_EQ(q.get().size(), 5u);  // nothing left open by the stopped reading

    auto closings = db().collection("monthly_closings");
    closings.doc("B_2023_12").set({{"year", 2023}, {"month", 12}});
    closings.doc("B_2024_2").set({{"year", 2024}, {"month", 2}});
    closings.doc("B_2024_10").set({{"year", 2024}, {"month", 10}});
    // The months are numbers, so 10 comes before 2 in descending order. Compared as text they
    // would come out the other way round.
    EXPECT_EQ(ids(closings.orderBy("year", Direction::Descending).orderBy("month", Direction::Descending).get()),
              (std::vector<std::string>{"B_2024_10", "B_2024_2", "B_2023_12"}));
}

TEST_P(DocumentDbTest, BusinessDateQueriesUseAnIndex) {
    auto sales = db().collection("sales");
    auto batch = db().batch();
    // Odd numbers go to B1 and their days run over 11, 13 and so on up to 29, each day two or
    // three times. Between the 12th and the 20th lie the 13th, 15th, 17th and 19th.
    for (int i = 0; i < 50; ++i)
        batch.set(sales.doc("s" + std::to_string(i)),
                  {{"businessId", i % 2 ? "B1" : "B2"}, {"saleDate", "2024-03-" + std::to_string(10 + i % 20)}});
    batch.commit();
    const auto q = sales.where("businessId", "==", "B1")
                       .where("saleDate", ">=", "2024-03-12")
                       .where("saleDate", "<=", "2024-03-20")
                       .orderBy("saleDate", Direction::Descending)
                       .limit(5);
    // Each back end words its plan differently, so each has its own check, but both must show the
    // same: the index is used, and no separate sort appears. Without a sort the reading can stop
    // after five rows.
    if (sqlite_) {
        const std::string plan = sqlite_->explainQuery(q);
        EXPECT_NE(plan.find("USING INDEX x_sales_"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;  // no sort of the whole result
    } else {
        const std::string plan = postgres_->explainQuery(q);
        EXPECT_NE(plan.find("Index Scan Backward using x_sales_"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
    }
    const auto result = q.get();
    ASSERT_EQ(result.size(), 5u);
    // The 19th is the latest day of B1 in the range, held by s9, s29 and s49. The remaining two of
    // the five results are from the 17th.
    EXPECT_EQ(result.docs()[0].data()["saleDate"], "2024-03-19");
    for (const auto& d : result.docs()) EXPECT_EQ(d.data()["businessId"], "B1");
}

// Made ahead on either back end, twice without harm; what is no field refused.
TEST_P(DocumentDbTest, IndexesPreparedAheadServeTheirQueries) {
    const std::vector<IndexShape> shapes = {{"sales", {"businessId", "saleDate"}},
                                            {"sales", {"businessId", "#totalAmount"}}};
    // Keeps the number passed by the last progress call, which has to reach the total of 1 for the
    // work to count as finished.
    std::size_t done = 0;
    db().prepareIndexes(shapes, [&](std::size_t n, std::size_t total) {
        EXPECT_EQ(total, 1u);  // one index serves both
        done = n;
    });
    EXPECT_EQ(done, 1u);
    // The same shapes again, this time without a progress callback: finding the index already
    // there must be no error.
    db().prepareIndexes(shapes);
    auto sales = db().collection("sales");
    sales.doc("s1").set({{"businessId", "B1"}, {"saleDate", "2024-03-10"}, {"totalAmount", 5}});
    sales.doc("s2").set({{"businessId", "B1"}, {"saleDate", "2024-03-11"}, {"totalAmount", 7}});
    const auto q = sales.where("businessId", "==", "B1").orderBy("saleDate", Direction::Descending);
    EXPECT_EQ(ids(q.get()), (std::vector<std::string>{"s2", "s1"}));
    const std::string plan = sqlite_ ? sqlite_->explainQuery(q) : postgres_->explainQuery(q);
    EXPECT_NE(plan.find("x_sales_"), std::string::npos) << plan;
    // Adds 5 and 7 over a field that the first shape does not name.
    const auto sum = sales.where("businessId", "==", "B1").aggregate({{"totalAmount"}, std::nullopt});
    EXPECT_DOUBLE_EQ(sum.front().sums.front(), 12.0);
    try {
        db().prepareIndexes({{"sales", {"saleDate') OR 1=1 --"}}});
        ADD_FAILURE() << "a bad field was taken";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.code(), DatabaseError::Code::InvalidArgument);
    }
}

// Planned shapes: a read makes the planned index that serves its shape, and
// a later read another serves finds it; a read in id order alone gets an
// index of exactly its keys, not a walk of the collection in id order.
TEST_P(DocumentDbTest, AReadMakesThePlannedIndexThatServesItsShape) {
    // The three shapes share their two filter fields and differ in the last entry: a date to order
    // by, an amount to add up, and the order by id.
    db().planIndexes({{"sales", {"businessId", "customerId", "saleDate"}},
                      {"sales", {"businessId", "customerId", "#creditAmount"}},
                      {"sales", {"businessId", "customerId", std::string(kIdOrderEntry)}}});
    auto sales = db().collection("sales");
    // Odd numbers belong to c1, so that customer has s1, s3 and so on up to s19, with the amounts
    // 1 + 3 + ... + 19 = 100 and dates in step with the numbers.
    for (int i = 0; i < 20; ++i)
        sales.doc("s" + std::to_string(i)).set({{"businessId", "B1"},
                                                {"customerId", i % 2 ? "c1" : "c2"},
                                                {"saleDate", "2024-03-" + std::to_string(10 + i)},
                                                {"creditAmount", i}});
    const Query ofOne = sales.where("businessId", "==", "B1").where("customerId", "==", "c1");
    const Aggregation owed{{"creditAmount"}, std::nullopt};
    // Cuts the index name out of a plan: the 8 characters of "x_sales_" and the 16 that follow. A
    // plan that uses no such index gives an empty string, which the checks below treat as a
    // failure.
    const auto indexIn = [](const std::string& plan) {
        const auto at = plan.find("x_sales_");
        return at == std::string::npos ? std::string() : plan.substr(at, 8 + 16);
    };
    const auto planOf = [&](const Query& q) { return sqlite_ ? sqlite_->explainQuery(q) : postgres_->explainQuery(q); };
    // The order of these three reads matters. The dated one comes first and brings an index into
    // being, the sum then has to find that same index good enough, and the plain read in id order
    // has to end up with a different one.
    const std::string dated = indexIn(planOf(ofOne.orderBy("saleDate")));
    const std::string summed =
        indexIn(sqlite_ ? sqlite_->explainAggregate(ofOne, owed) : postgres_->explainAggregate(ofOne, owed));
    const std::string plain = planOf(ofOne);
    EXPECT_FALSE(dated.empty());
    EXPECT_EQ(summed, dated);
    EXPECT_FALSE(indexIn(plain).empty()) << plain;
    EXPECT_NE(indexIn(plain), dated) << plain;
    EXPECT_EQ(ofOne.aggregate(owed).front().sums.front(), 100.0);
    // The latest dates belong to the highest numbers, 29 March to s19 and 27 March to s17; s18
    // lies between them but belongs to c2.
    EXPECT_EQ(ids(ofOne.orderBy("saleDate", Direction::Descending).limit(2).get()),
              (std::vector<std::string>{"s19", "s17"}));
    // In byte order s11 follows s1 directly, ahead of s3.
    EXPECT_EQ(ids(ofOne.limit(2).get()), (std::vector<std::string>{"s1", "s11"}));
}

// ---- Aggregates ------------------------------------------------------------------

// Two businesses' sales whose summed fields hold every kind of value, dated at
// and around the edges of March.
class AggregateTest : public DocumentDbTest {
protected:
    void SetUp() override {
        DocumentDbTest::SetUp();
        const std::vector<std::tuple<std::string, std::string, std::string, Json, Json>> sales = {
            // id, business, date, creditAmount, customerId
            {"a1", "B1", "2025-03-01T00:00:00.000", 100.25, "c1"},
            {"a2", "B1", "2025-03-15T10:00:00.000", 40, "c1"},
            {"a3", "B1", "2025-03-31T23:59:59.999999", 0.1, "c2"},
            {"a4", "B1", "2025-04-01T00:00:00.000", 7.5, "c2"},        // just after March
            {"a5", "B1", "2025-02-28T23:59:59.999", 3.0, "c1"},        // just before
            {"a6", "B1", "2025-03-10T08:00:00.000", nullptr, "c3"},    // null adds nothing
            {"a7", "B1", "2025-03-11T08:00:00.000", "12.5", "c3"},     // text adds nothing
            {"a8", "B1", "2025-03-12T08:00:00.000", true, 2},          // a flag adds nothing; number group
            {"a9", "B1", "2025-03-13T08:00:00.000", Json::array({5}), 2.0},
            {"a10", "B1", "2025-03-14T08:00:00.000", Json::object({{"v", 5}}), nullptr},
            {"a11", "B1", "2025-03-16T08:00:00.000", 9007199254740993LL, Json::array({"c1"})},  // list: no group
            {"a12", "B1", "2025-03-17T08:00:00.000", -0.35, false},
            {"a13", "B1", "2025-03-18T08:00:00.000", std::numeric_limits<double>::infinity(), ts(100)},
            {"b1", "B2", "2025-03-15T10:00:00.000", 1000.0, "c1"},
            {"b2", "B2", "2025-03-20T10:00:00.000", 2500, "c9"},
        };
        auto batch = db().batch();
        for (const auto& [id, business, date, credit, customer] : sales) {
            Json doc{{"businessId", business}, {"saleDate", date}, {"creditAmount", credit}, {"totalAmount", 10}};
            // a10 keeps its null customer as a stored null, whereas a14 below has no such field.
            // The grouping tests depend on the difference: a null forms a group, a missing field
            // does not.
            if (!customer.is_null() || id == "a10") doc["customerId"] = customer;
            batch.set(db().collection("sales").doc(id), doc);
        }
        // Has neither amount nor customer, so it raises the count of B1 and adds nothing to a sum.
        batch.set(db().collection("sales").doc("a14"), {{"businessId", "B1"}, {"saleDate", "2025-03-19T08:00:00.000"}});
        batch.commit();
    }

    // The figures as a screen adding up every document it reads would get them.
    static std::vector<AggregateGroup> readEverything(const Query& q, const Aggregation& a) {
        // Fetches the matching documents and adds them up in this process. It is the second way to
        // the same figures that aggregate is compared with, and some of those figures are also
        // worked out by hand further down.
        return docdb::aggregateDocuments(q.get().docs(), a);
    }

    static void expectSame(const std::vector<AggregateGroup>& got, const std::vector<AggregateGroup>& want,
                           const std::string& what) {
        // Stops here if the numbers of groups differ, because the loop below uses one index for
        // both lists.
        ASSERT_EQ(got.size(), want.size()) << what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].value, want[i].value) << what << " group " << i;
            EXPECT_EQ(got[i].count, want[i].count) << what << " group " << i;
            ASSERT_EQ(got[i].sums.size(), want[i].sums.size()) << what;
            // Sums may differ in their last digits, as the two sides need not add in the same
            // order. The margin grows with the size of the figure: 0.001 for a sum of 1000, and
            // 0.000001 for sums of 1 or less.
            for (std::size_t k = 0; k < got[i].sums.size(); ++k)
                EXPECT_NEAR(got[i].sums[k], want[i].sums[k], 1e-6 * std::max(1.0, std::abs(want[i].sums[k])))
                    << what << " group " << i << " sum " << k;
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Backends, AggregateTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

TEST_P(AggregateTest, FiguresEqualReadingEveryDocument) {
    auto sales = db().collection("sales");
    const Query b1 = sales.where("businessId", "==", "B1");
    // The dates are texts of one layout, so byte order is time order. a3 equals the upper end
    // exactly and a1 the lower one; both ends count as inside.
    const Query march = b1.where("saleDate", ">=", "2025-03-01T00:00:00.000")
                            .where("saleDate", "<=", "2025-03-31T23:59:59.999999");
    // The sums of a group come in the order the fields are named here, so sums[0] is creditAmount
    // and sums[1] is totalAmount.
    const Aggregation both{{"creditAmount", "totalAmount"}, std::nullopt};
    const Aggregation byCustomer{{"creditAmount"}, "customerId"};
    struct Case {
        std::string name;
        Query query;
        Aggregation aggregation;
    };
    // Each case pairs a query with an aggregation, and its name goes into the failure message.
    // Empty results and collections never written are among them, since both ways must agree there
    // on the number of groups too.
    const std::vector<Case> cases = {
        {"whole business", b1, both},
        {"other business", sales.where("businessId", "==", "B2"), both},
        {"every business", sales, both},
        {"March, both ends in", march, both},
        {"after the first instant", b1.where("saleDate", ">", "2025-03-01T00:00:00.000"), both},
        {"up to the last instant", b1.where("saleDate", "<=", "2025-03-31T23:59:59.999999"), both},
        {"grouped by customer", b1, byCustomer},
        {"March grouped", march, byCustomer},
        {"one customer", b1.where("customerId", "==", "c1"), both},
        {"no match", b1.where("customerId", "==", "nobody"), both},
        {"no match grouped", b1.where("customerId", "==", "nobody"), byCustomer},
        {"count only", b1, Aggregation{{}, std::nullopt}},
        {"by document id", march, Aggregation{{"creditAmount"}, std::string(kDocumentIdGroup)}},
        {"by document id, every business", sales, Aggregation{{"creditAmount"}, std::string(kDocumentIdGroup)}},
        // Bounds of two kinds: a range keeps to each bound's kind.
        {"from a number up to a date", b1.where("saleDate", ">=", 5).where("saleDate", "<=", "2025-03-15"), both},
        {"from a date up to a number", b1.where("saleDate", ">=", "2025-03-15").where("saleDate", "<=", 5), both},
        {"between two numbers", b1.where("creditAmount", ">", 0).where("creditAmount", "<=", 100.25), both},
        {"missing collection", db().collection("nothing_here"), both},
        {"missing collection grouped", db().collection("nothing_here"), byCustomer},
    };
    for (const auto& c : cases) {
        // Twice: the first run makes the shape's index, the second uses it.
        expectSame(c.query.aggregate(c.aggregation), readEverything(c.query, c.aggregation), c.name);
        expectSame(c.query.aggregate(c.aggregation), readEverything(c.query, c.aggregation), c.name + " again");
    }

    // The reference itself, by hand: only finite numbers add, every document counts.
    const auto whole = b1.aggregate(both);
    ASSERT_EQ(whole.size(), 1u);
    // a1 to a14 make 14. Thirteen of them hold a totalAmount of 10, which gives the 130 below; a14
    // has none.
    EXPECT_EQ(whole[0].count, 14);
    // Near 2^53 doubles lie 2 apart: the order of additions moves the last bits.
    EXPECT_NEAR(whole[0].sums[0], 100.25 + 40 + 0.1 + 7.5 + 3.0 + 9007199254740993.0 - 0.35, 8.0);
    EXPECT_DOUBLE_EQ(whole[0].sums[1], 130.0);
    const auto inMarch = march.aggregate(Aggregation{{"creditAmount"}, std::nullopt});
    EXPECT_EQ(inMarch[0].count, 12);  // a1 and a3 at the edges are in, a4 and a5 out
    // Groups: 2 and 2.0 share one; a list and a missing field form none; in value order.
    const auto groups = b1.aggregate(byCustomer);
    std::vector<Json> values;
    for (const auto& g : groups) values.push_back(g.value);
    // The null is from a10, false from a12, 2.0 from a8 and a9 together, and the timestamp from
    // a13. a11 has a list and a14 no customer, so these two are in no group.
    EXPECT_EQ(values, (std::vector<Json>{nullptr, false, 2.0, ts(100), "c1", "c2", "c3"}));
    EXPECT_EQ(groups[2].count, 2);
    // Index 4 is c1, with a1, a2 and a5: 100.25 + 40 + 3 = 143.25.
    EXPECT_DOUBLE_EQ(groups[4].sums[0], 143.25);
    // By document id: every document its own group, ids in byte order.
    const auto byId = b1.where("customerId", "==", "c1").aggregate({{"creditAmount"}, std::string(kDocumentIdGroup)});
    ASSERT_EQ(byId.size(), 3u);
    EXPECT_EQ(byId[0].value, "a1");
    EXPECT_EQ(byId[2].value, "a5");
    EXPECT_EQ(byId[1].count, 1);
    EXPECT_DOUBLE_EQ(byId[1].sums[0], 40.0);
    const auto none = b1.where("customerId", "==", "nobody").aggregate(both);
    // Without a grouping the answer is one group even if nothing matches, with a count of 0 and a
    // zero for each field asked for. Callers may therefore use front() without a check.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].count, 0);
    EXPECT_EQ(none[0].sums, (std::vector<double>{0.0, 0.0}));
}

// Each stored double, at the edges of its kinds, adds exactly itself.
TEST_P(AggregateTest, EveryFiniteNumberAddsExactlyItself) {
    const std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.1, -1234.56, 9007199254740993.0, 1e300, -1e300,
                                        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::min(), -2.5e-310,
                                        std::numeric_limits<double>::denorm_min()};
    auto batch = db().batch();
    // Starting at 100 keeps the ids equally long, so their byte order is the order of the list.
    // With plain numbers n10 would come before n2, and the groups would not line up with the
    // values.
    for (std::size_t i = 0; i < values.size(); ++i)
        batch.set(db().collection("nums").doc("n" + std::to_string(100 + i)), {{"v", values[i]}});
    batch.commit();
    // Grouping by document id puts one number into each sum, so nothing can be rounded away by a
    // neighbour and the result can be compared exactly. The smallest doubles would show any detour
    // through a shorter decimal form.
    const auto groups = db().collection("nums").aggregate({{"v"}, std::string(kDocumentIdGroup)});
    ASSERT_EQ(groups.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(groups[i].value, "n" + std::to_string(100 + i));
        EXPECT_EQ(groups[i].sums.front(), values[i]) << "value " << i;
    }
}

TEST_P(AggregateTest, GroupedFiguresComeFromAnIndexAndBadAggregationsAreRefused) {
    const Query q = db().collection("sales").where("businessId", "==", "B1");
    const Aggregation byCustomer{{"creditAmount"}, "customerId"};
    // The filter and the grouping are to come from one index. In SQLite's plan a temporary B-tree
    // would mean that the rows are sorted into groups after they are read.
    if (sqlite_) {
        const std::string plan = sqlite_->explainAggregate(q, byCustomer);
        EXPECT_NE(plan.find("USING INDEX x_sales_"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
        // Each document its own group: the filtered index, not every document in id order.
        const std::string byId = sqlite_->explainAggregate(
            q.where("customerId", "==", "c1"), Aggregation{{"creditAmount"}, std::string(kDocumentIdGroup)});
        EXPECT_NE(byId.find("USING INDEX x_sales_"), std::string::npos) << byId;
    } else {
        const std::string plan = postgres_->explainAggregate(q, byCustomer);
        EXPECT_NE(plan.find("using x_sales_"), std::string::npos) << plan;
    }
    EXPECT_EQ(errorCodeOf([&] { q.orderBy("saleDate").aggregate(byCustomer); }), Code::InvalidArgument);
    EXPECT_EQ(errorCodeOf([&] { q.limit(5).aggregate(byCustomer); }), Code::InvalidArgument);
    EXPECT_EQ(errorCodeOf([&] { q.aggregate(Aggregation{{"credit Amount"}, std::nullopt}); }), Code::InvalidArgument);
    EXPECT_EQ(errorCodeOf([&] { q.aggregate(Aggregation{{"a"}, "x'); DROP TABLE d_sales; --"}); }),
              Code::InvalidArgument);
    EXPECT_EQ(errorCodeOf([&] { q.aggregate(Aggregation{std::vector<std::string>(9, "a"), std::nullopt}); }),
              Code::InvalidArgument);
    // One of the refused calls carried a DROP TABLE in its group field; the 14 documents of B1 are
    // all still there.
    EXPECT_EQ(q.get().size(), 14u);
}

// ---- Transactions and batches ---------------------------------------------------

TEST_P(DocumentDbTest, TransactionsFromTwoThreadsLoseNoIncrement) {
    auto counter = db().collection("counters").doc("invoice_B1");
    constexpr int kPerThread = 300;
    std::atomic<int> bodyRuns{0};
    // Reads the counter, adds one and writes it back, all within a transaction. If both threads
    // could read the same value, both would write the same successor and one step would be lost,
    // leaving less than 600.
    auto work = [&] {
        for (int i = 0; i < kPerThread; ++i) {
            db().runTransaction([&](Transaction& t) {
                ++bodyRuns;
                const auto snap = t.get(counter);
                // The first transaction finds no document and starts from 0, so the counter needs
                // no setting up.
                const std::int64_t current = snap.exists() ? snap.data()["current"].get<std::int64_t>() : 0;
                t.set(counter, {{"current", current + 1}});
            });
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter.get().data()["current"], 2 * kPerThread);
    EXPECT_EQ(bodyRuns.load(), 2 * kPerThread);  // no body ran twice
}

// A type the database knows nothing about. Catching it by this type shows that runTransaction lets
// the body's exception through as it is and does not wrap it in a DatabaseError.
struct ProductNotFound : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TEST_P(DocumentDbTest, TransactionBodyErrorAbortsAndReachesCallerUnchanged) {
    auto a = db().collection("products").doc("a");
    a.set({{"godownStock", 10}});
    try {
        db().runTransaction([&](Transaction& t) {
            t.get(a);
            t.update(a, {{"godownStock", 0}});
            t.set(db().collection("sales").doc("s1"), {{"x", 1}});
            throw ProductNotFound("Product not found!");
        });
        FAIL() << "no exception";
    } catch (const ProductNotFound& e) {
        EXPECT_STREQ(e.what(), "Product not found!");
    }
    // Both writes were made before the throw, the update of a and the new sale, and neither may be
    // seen afterwards.
    EXPECT_EQ(a.get().data()["godownStock"], 10);
    EXPECT_FALSE(db().collection("sales").doc("s1").get().exists());

    // An update of a missing document fails the whole transaction.
    EXPECT_EQ(errorCodeOf([&] {
                  db().runTransaction([&](Transaction& t) {
                      t.update(a, {{"godownStock", 1}});
                      t.update(db().collection("products").doc("gone"), {{"godownStock", 1}});
                  });
              }),
              Code::NotFound);
    // The update of a was valid and came first. The stock of 10 shows that it was undone together
    // with the one that failed.
    EXPECT_EQ(a.get().data()["godownStock"], 10);

    // Reads come first; writes go through the transaction.
    EXPECT_EQ(errorCodeOf([&] {
                  db().runTransaction([&](Transaction& t) {
                      t.set(a, {{"x", 1}});
                      t.get(a);
                  });
              }),
              Code::InvalidArgument);
    EXPECT_EQ(errorCodeOf([&] {
                  db().runTransaction([&](Transaction& t) {
                      t.set(a, {{"x", 1}});
                      t.prefetch({a});
                  });
              }),
              Code::InvalidArgument);
    // The write goes through the reference and not through t, so it would be outside the running
    // transaction. It is refused instead of being carried out on its own.
    EXPECT_EQ(errorCodeOf([&] { db().runTransaction([&](Transaction&) { a.set({{"x", 1}}); }); }),
              Code::FailedPrecondition);
    // Another database's transaction run inside the body does not lift the rule.
    SqliteDocumentDatabase other(folder_, "other");
    EXPECT_EQ(errorCodeOf([&] {
                  db().runTransaction([&](Transaction&) {
                      other.runTransaction([&](Transaction& t) { t.set(other.collection("notes").doc("n"), {{"x", 1}}); });
                      a.set({{"x", 1}});
                  });
              }),
              Code::FailedPrecondition);
    // The inner transaction belongs to another database and had committed before the outer body
    // failed, so its note stays while the outer one leaves nothing.
    EXPECT_TRUE(other.collection("notes").doc("n").get().exists());
    EXPECT_FALSE(a.get().data().contains("x"));
}

TEST_P(DocumentDbTest, TransactionAppliesWritesInOrderAndReturnsItsResult) {
    auto p = db().collection("products").doc("p");
    p.set({{"godownStock", 1}, {"purchasePrice", 1.0}});
    const int n = db().runTransaction([&](Transaction& t) {
        // Names the document and the query the body is going to read. Being a read itself, it has
        // to come before the first write.
        t.prefetch({p}, {db().collection("products").where("godownStock", ">=", 1)});
        const auto q = t.get(db().collection("products").where("godownStock", ">=", 1));
        // Two updates of one document in the same transaction: the second builds on the first, so
        // stock and price both change. updatedAt is new to the document and goes behind the
        // existing keys.
        t.update(p, {{"godownStock", 5}, {"updatedAt", "x"}});
        t.update(p, {{"purchasePrice", 2.5}});
        return static_cast<int>(q.size());
    });
    EXPECT_EQ(n, 1);
    EXPECT_EQ(p.get().data().dump(), R"({"godownStock":5,"purchasePrice":2.5,"updatedAt":"x"})");
}

// A set given in the stored form writes what a set of its data writes, and
// later writes of the same commit build on it; data no set could write is
// refused when the form is made.
TEST_P(DocumentDbTest, AStoredFormSetsWhatItsDataWould) {
    Json data = {{"businessId", "B1"},
                 {"name", "नेपाल ' ; --"},
                 {"whole", 7},
                 {"real", 2.5},
                 {"lines", Json::array({Json{{"productId", "p1"}, {"quantity", 3}}, Json{{"note", nullptr}}})},
                 {"nested", {{"flag", true}, {"empty", Json::object()}}}};
    // Made once and outside the transaction, then set on several documents; no set may change it.
    const StoredForm stored = docdb::storedForm(data);
    auto plain = db().collection("sales").doc("plain");
    auto fromForm = db().collection("sales").doc("form");
    auto built = db().collection("sales").doc("built");
    auto replaced = db().collection("sales").doc("replaced");
    replaced.set({{"old", 1}});
    db().runTransaction([&](Transaction& t) {
        t.get(replaced);
        t.set(plain, data);
        t.set(fromForm, stored);
        t.set(built, stored);
        // Updates a document set from the stored form a moment earlier: 7 becomes 8 and a time is
        // added. The sets from the same form that follow still have to write a 7.
        t.update(built, {{"whole", FieldValue::increment(1)}, {"at", FieldValue::serverTimestamp()}});
        // This update is overwritten by the set after it, which replaces the whole document, so
        // the key old is gone in the end.
        t.update(replaced, {{"old", 2}});
        t.set(replaced, stored);
    });
    EXPECT_EQ(fromForm.get().data().dump(), plain.get().data().dump());
    EXPECT_EQ(fromForm.get().data().dump(), data.dump());
    EXPECT_EQ(replaced.get().data().dump(), data.dump());
    const Json b = built.get().data();
    EXPECT_EQ(b["whole"], 8);
    EXPECT_TRUE(isTimestamp(b["at"]));
    EXPECT_EQ(b["lines"], data["lines"]);
    // The same form set again (as by a transaction run again) writes it again.
    db().runTransaction([&](Transaction& t) { t.set(built, stored); });
    EXPECT_EQ(built.get().data().dump(), data.dump());

    Json deep = Json::object();
    // Each round wraps the map in one more level, which after these rounds is deeper than a
    // document may be.
    for (int i = 0; i < docdb::kMaxDocumentDepth + 1; ++i) deep = Json{{"in", deep}};
    // A server timestamp gets its value at the commit and an increment depends on what is stored
    // then, so a form finished beforehand can hold neither. A list is no document, and the last
    // value nests too deeply.
    for (const Json& bad : {Json::array({1}), Json{{"at", FieldValue::serverTimestamp()}},
                            Json{{"n", FieldValue::increment(1)}}, deep})
        EXPECT_EQ(errorCodeOf([&] { docdb::storedForm(bad); }), Code::InvalidArgument) << bad.dump().substr(0, 40);
}

// Writes build on the documents as the transaction read them, found by a
// get or by a query, and an update of one it found missing fails whole.
TEST_P(DocumentDbTest, TransactionWritesBuildOnWhatItRead) {
    auto batch = db().collection("stock_batches").doc("b1");
    batch.set({{"productId", "p"}, {"remainingQty", 10}, {"cost", 7}});
    db().runTransaction([&](Transaction& t) {
        // The document is found by a query and not by its reference, yet the update by reference
        // has to build on it: 10 - 4 = 6, with productId and cost kept.
        const auto found = t.get(db().collection("stock_batches").where("productId", "==", "p"));
        EXPECT_EQ(found.size(), 1u);
        t.update(batch, {{"remainingQty", FieldValue::increment(-4)}});
    });
    EXPECT_EQ(batch.get().data().dump(), R"({"productId":"p","remainingQty":6,"cost":7})");

    auto gone = db().collection("stock_batches").doc("b2");
    EXPECT_THROW(db().runTransaction([&](Transaction& t) {
                     EXPECT_FALSE(t.get(gone).exists());
                     // A valid update placed before the failing one. The quantity must still be 6
                     // afterwards and not 0.
                     t.update(batch, {{"remainingQty", 0}});
                     t.update(gone, {{"remainingQty", 1}});
                 }),
                 DatabaseError);
    EXPECT_EQ(batch.get().data()["remainingQty"], 6);
    EXPECT_FALSE(gone.get().exists());
}

// A write after the commit lands once the transaction has, on its own: a
// failed transaction leaves it out, and its own failure leaves the
// transaction standing and reaches its handler instead of the caller.
TEST_P(DocumentDbTest, AfterCommitWritesFollowTheTransactionOnTheirOwn) {
    auto stock = db().collection("products").doc("p");
    auto day = db().collection("daily_stats").doc("B1_2025-03-05");
    stock.set({{"godownStock", 10}});
    std::vector<std::string> failures;
    // The failure handler for the writes after a commit. It notes the texts, so the test can see
    // at the end which of the three transactions called it.
    auto note = [&](const std::exception& e) { failures.push_back(e.what()); };

    db().runTransaction([&](Transaction& t) {
        const auto p = t.get(stock);
        t.update(stock, {{"godownStock", p.data()["godownStock"].get<int>() - 1}});
        // Handed over inside the body but written after it, in a commit of its own. The count is
        // created at 1, since the document did not exist.
        t.afterCommit(day, {{"salesCount", FieldValue::increment(1)}}, SetOptions::merge(), note);
    });
    EXPECT_EQ(stock.get().data()["godownStock"], 9);
    EXPECT_EQ(day.get().data()["salesCount"], 1);

    // The write is registered before the body throws. As the transaction never commits, the count
    // has to stay at 1 and the handler is not called.
    EXPECT_THROW(db().runTransaction([&](Transaction& t) {
                     t.afterCommit(day, {{"salesCount", FieldValue::increment(1)}}, SetOptions::merge(), note);
                     throw std::runtime_error("body failed");
                 }),
                 std::runtime_error);
    EXPECT_EQ(day.get().data()["salesCount"], 1);

    EXPECT_NO_THROW(db().runTransaction([&](Transaction& t) {
        t.update(stock, {{"godownStock", 8}});
        t.afterCommit(day, Json::array({1}), {}, note);  // not a map: refused at its commit
    }));
    EXPECT_EQ(stock.get().data()["godownStock"], 8);
    // A single entry covers the whole test: the successful write and the one that was dropped with
    // its transaction reported nothing.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("invalid-argument"), std::string::npos) << failures[0];
    EXPECT_TRUE(failures.size() == 1 && day.get().data()["salesCount"] == 1);
}

TEST_P(DocumentDbTest, BatchAppliesAllOrNothing) {
    auto c = db().collection("receipts");
    auto failing = db().batch();
    // Valid taken alone. It has to disappear because the update of the missing customer fails in
    // the same batch.
    failing.set(c.doc("r1"), {{"amount", 10.0}});
    failing.update(db().collection("customers").doc("missing"), {{"outstandingBalance", 0}});
    EXPECT_EQ(errorCodeOf([&] { failing.commit(); }), Code::NotFound);
    EXPECT_FALSE(c.doc("r1").get().exists());

    auto ok = db().batch();
    ok.set(c.doc("r1"), {{"amount", 10.0}});
    ok.set(c.doc("r2"), {{"amount", 20.0}});
    // The writes of a batch take effect in the order given, so this removes the r2 set just
    // before. The other way round r2 would remain.
    ok.remove(c.doc("r2"));
    ok.commit();
    EXPECT_TRUE(c.doc("r1").get().exists());
    EXPECT_FALSE(c.doc("r2").get().exists());

    db().batch().commit();  // empty: succeeds
}

using test::documentOfDepth;

TEST_P(DocumentDbTest, DocumentsNestAtMostTheDepthLimitOnEveryWritePath) {
    auto ref = db().collection("deep").doc("d1");
    const Json atLimit = documentOfDepth(docdb::kMaxDocumentDepth);
    ref.set(atLimit);
    EXPECT_EQ(ref.get().data(), atLimit);
    // Filters by the deep value itself, so the deepest document allowed must be possible to find
    // as well as to store.
    EXPECT_EQ(ids(db().collection("deep").where("deep", "==", atLimit["deep"]).get()),
              std::vector<std::string>{"d1"});

    const Json tooDeep = documentOfDepth(docdb::kMaxDocumentDepth + 1, 2);
    // One entry per way into the database, each of which has to refuse by itself. The batch puts a
    // valid write of d3 in front of the bad one.
    const std::vector<std::pair<std::string, std::function<void()>>> paths = {
        {"set", [&] { ref.set(tooDeep); }},
        {"merge", [&] { ref.set(tooDeep, SetOptions::merge()); }},
        {"update", [&] { ref.update(tooDeep); }},
        {"new document", [&] { db().collection("deep").doc("d2").set(tooDeep); }},
        {"batch", [&] { db().batch().set(db().collection("deep").doc("d3"), {{"x", 1}}).set(ref, tooDeep).commit(); }},
        {"transaction", [&] { db().runTransaction([&](Transaction& t) { t.set(ref, tooDeep); }); }},
    };
    for (const auto& [name, write] : paths) {
        try {
            write();
            ADD_FAILURE() << name << ": written";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.code(), Code::InvalidArgument) << name;
            EXPECT_NE(std::string(e.what()).find("a document may nest at most " +
                                                 std::to_string(docdb::kMaxDocumentDepth) + " levels"),
                      std::string::npos)
                << name << ": " << e.what();
        }
    }
    // d1 holds what it held before the attempts, and the list after it contains neither d2 nor d3,
    // so the valid half of the batch was undone too.
    EXPECT_EQ(ref.get().data(), atLimit);
    EXPECT_EQ(ids(db().collection("deep").get()), std::vector<std::string>{"d1"});
}

TEST_P(DocumentDbTest, ADiscardedValueIsRefusedAndTheCollectionStaysReadable) {
    auto ref = db().collection("notes").doc("n1");
    ref.set({{"amount", 5}});
    // The false turns exceptions off, so the failed parse hands back a discarded value, which is
    // not null and has no JSON form to store.
    const Json broken = Json::parse("{", nullptr, false);  // a failed lenient parse
    ASSERT_TRUE(broken.is_discarded());
    // Places the broken value at the top level of a new document, inside a map within a list, in a
    // merge and in a transaction's update, since a check of the top level alone would miss the
    // second.
    const std::vector<std::pair<std::string, std::function<void()>>> paths = {
        {"set", [&] { db().collection("notes").doc("n2").set({{"amount", broken}}); }},
        {"nested", [&] { ref.set({{"lines", Json::array({Json{{"x", broken}}})}}); }},
        {"merge", [&] { ref.set({{"amount", broken}}, SetOptions::merge()); }},
        {"transaction", [&] { db().runTransaction([&](Transaction& t) { t.update(ref, {{"amount", broken}}); }); }},
    };
    for (const auto& [name, write] : paths)
        EXPECT_EQ(errorCodeOf(write), Code::InvalidArgument) << name;
    // Queries over the collection, with a new index shape, still read every document.
    EXPECT_EQ(ids(db().collection("notes").where("amount", ">=", 1).get()), std::vector<std::string>{"n1"});
    EXPECT_EQ(ref.get().data()["amount"], 5);
}

// Keys of values, in the value order (each at least the one before; a pair
// marked equal has equal keys).
TEST(SortKeyTest, NestedListsAndMapsOrderElementByElementAtAnyDepth) {
    using namespace std::string_literals;
    const Json e = Json::array();
    const Json m = Json::object();
    struct Step {
        Json value;
        bool equalToPrevious = false;
    };
    // Elements are compared in turn, and a list that ends comes before one that goes on: [1]
    // before [1,1]. So [[1],5] comes before [[1,1]], because the inner lists decide before the 5
    // is looked at. Text works alike, down to "a" with a zero byte after it, which sorts behind
    // "a" and before "ab".
    const std::vector<Step> ascending = {
        {Json::array()},
        {Json::array({nullptr})},
        {Json::array({1})},
        {Json::array({1.0}), true},
        {Json::array({1, 1})},
        {Json::array({"a"})},
        {Json::array({"a", "b"})},
        {Json::array({"a\0"s})},
        {Json::array({"ab"})},
        {Json::array({e})},
        {Json::array({e, 5})},
        {Json::array({e, e})},
        {Json::array({Json::array({nullptr})})},
        {Json::array({Json::array({1}), 5})},
        {Json::array({Json::array({1.0}), 5}), true},
        {Json::array({Json::array({1, 1})})},
        {Json::array({Json::array({"a"}), "b"})},
        {Json::array({Json::array({"a", "b"})})},
        {Json::array({Json::array({Json::array({1})})})},
        {Json::array({Json::array({Json::array({1}), 0})})},
        {Json::array({Json::array({Json::array({2})})})},
        {Json::array({m})},
        {Json::array({m, 5})},
        {Json::array({Json::object({{"", 5}})})},
        {Json::array({Json::object({{"\0"s, 1}})})},
        {Json::array({Json::object({{"a", Json::array({1})}})})},
        {Json::array({Json::object({{"a", Json::array({1})}, {"b", 0}})})},
        {Json::array({Json::object({{"a", Json::array({1, 0})}})})},
        {Json::array({Json::object({{"b", 0}})})},
        {Json::object()},
        {Json::object({{"", e}})},
        {Json::object({{"a", Json::array({e})}})},
        {Json::object({{"a", Json::array({e})}, {"b", 1}})},
        {Json::object({{"a", Json::array({e, 1})}})},
    };
    // Comparing neighbours is enough, since the byte order of strings carries over: if each key is
    // below or equal to the next, the whole list is in order.
    for (std::size_t i = 1; i < ascending.size(); ++i) {
        const std::string before = docdb::sortKey(ascending[i - 1].value);
        const std::string key = docdb::sortKey(ascending[i].value);
        if (ascending[i].equalToPrevious)
            EXPECT_EQ(key, before) << ascending[i].value.dump();
        else
            EXPECT_LT(before, key) << ascending[i - 1].value.dump() << " < " << ascending[i].value.dump();
    }
}

TEST(SortKeyTest, PlainListsAndMapsKeepTheirKeysAndDeepKeysGrowLinearly) {
    // Stored keys of lists and maps of plain values stay valid.
    using namespace std::string_literals;
    // The literal is split because the letter a is a hex digit and would be read as part of the
    // escape before it. The s suffix keeps the zero bytes, at which a plain C string would end.
    EXPECT_EQ(docdb::sortKey(Json::array({"a", ""})), "\x70\x50" "a\0\1\x50\0\1"s);
    EXPECT_EQ(docdb::sortKey(Json::object({{"k", false}})), "\x80k\0\1\x20\0\xFF\0\1"s);
    // Ten times the depth may make a key at most 11 times as long. Growth in step with the depth
    // stays within that; if each level lengthened everything inside it, the factor would be near
    // 100.
    const auto length = [](int depth) { return docdb::sortKey(documentOfDepth(depth)).size(); };
    EXPECT_LE(length(2000), 11 * length(200));
}

TEST(SortKeyTest, KeyOfAStoredValueIsTheKeyOfTheValueItHolds) {
    // What an index keeps for a field must be the key its queries look up.
    const std::vector<Json> values = {
        "", "a", std::string(23, 'x'), std::string(24, 'y'), std::string(255, 'z'), std::string(256, 'w'),
        std::string(70000, 'v'), "चामल २०८१", std::string("nul\0inside", 10), 0, 7, -1, 24, 1u << 20,
        std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::min(), 0.5, -1e300,
        true, false, nullptr, Json::array({"a", 1}), Json::object({{"k", "v"}}),
    };
    for (const Json& v : values) {
        // The field's bytes as a stored document holds them: past the map's head and its one name.
        const std::vector<std::uint8_t> doc = docdb::encodeDocument(Json::object({{"f", v}}));
        // One byte for the map's head and two for the name f come to 3, and the value takes at
        // least one more.
        ASSERT_GE(doc.size(), 4u);
        // Filled beforehand to show that sortKeyOfStored replaces what the string holds and does
        // not add to it.
        std::string key = "left over";
        docdb::sortKeyOfStored(doc.data() + 3, doc.data() + doc.size(), key);
        EXPECT_EQ(key, docdb::sortKey(v)) << v.dump().substr(0, 40);
    }
    // A text whose length runs past the bytes is no text read short: it fails as the reader fails.
    const std::vector<std::uint8_t> cut = {0x63, 'a', 'b'};
    std::string key;
    // The head announces three bytes of text and two follow, so a reader that trusted the length
    // would run past the end pointer.
    EXPECT_ANY_THROW(docdb::sortKeyOfStored(cut.data(), cut.data() + cut.size(), key));
    // A longer head than the length needs still reads as the same text.
    const std::vector<std::uint8_t> wide = {0x79, 0x00, 0x02, 'h', 'i'};
    // Here the length 2 is written in two bytes of its own where the first byte had room for it.
    // The key must not depend on that choice, or equal texts would be indexed apart.
    docdb::sortKeyOfStored(wide.data(), wide.data() + wide.size(), key);
    EXPECT_EQ(key, docdb::sortKey("hi"));
}

// ---- Live queries and availability ----------------------------------------------

struct Inbox {
    // Guards both lists, which the callbacks fill while the test waits in another thread. cv is
    // notified after each new entry.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::vector<std::string>> deliveries;
    std::vector<DatabaseError::Code> errors;

    // The callback keeps a plain pointer to this object, so the Inbox has to outlive the
    // registration it is used for.
    SnapshotCallback onNext() {
        return [this](const QuerySnapshot& s) {
            std::lock_guard l(m);
            deliveries.push_back(ids(s));
            cv.notify_all();
        };
    }
    ErrorCallback onError() {
        return [this](const DatabaseError& e) {
            std::lock_guard l(m);
            errors.push_back(e.code());
            cv.notify_all();
        };
    }
    // Takes the total number of deliveries since the start, not a number of further ones. It
    // returns at once if that many are there already, and gives up with false after five seconds,
    // so a missing delivery fails the test and does not hang it.
    bool waitFor(std::size_t count) {
        std::unique_lock l(m);
        return cv.wait_for(l, std::chrono::seconds(5), [&] { return deliveries.size() >= count; });
    }
    std::size_t size() {
        std::lock_guard l(m);
        return deliveries.size();
    }
};

TEST_P(DocumentDbTest, LiveQueryEmitsAtOnceAfterCommitsAndStopsAfterRemove) {
    auto items = db().collection("notifications/u1/items");
    items.doc("a").set({{"isRead", false}, {"createdAt", ts(1)}});
    Inbox inbox;
    auto reg = items.where("isRead", "==", false).orderBy("createdAt", Direction::Descending).limit(100)
                   .snapshots(inbox.onNext(), inbox.onError());
    // Nothing has been written since the query was registered: the first delivery is the result as
    // it stood at that moment.
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_EQ(inbox.deliveries[0], std::vector<std::string>{"a"});

    items.doc("b").set({{"isRead", false}, {"createdAt", ts(2)}});
    ASSERT_TRUE(inbox.waitFor(2));
    // The newer item comes first, as the query orders by createdAt descending.
    EXPECT_EQ(inbox.deliveries.back(), (std::vector<std::string>{"b", "a"}));

    // Another user's inbox is another collection.
    const std::size_t before = inbox.size();
    db().collection("notifications/u2/items").doc("z").set({{"isRead", false}, {"createdAt", ts(3)}});
    // Marking a as read takes it out of the filter, so a document leaving the result also has to
    // bring a delivery, with b alone.
    items.doc("a").update({{"isRead", true}});
    ASSERT_TRUE(inbox.waitFor(before + 1));
    EXPECT_EQ(inbox.deliveries.back(), std::vector<std::string>{"b"});

    reg.remove();
    const std::size_t afterRemove = inbox.size();
    items.doc("c").set({{"isRead", false}, {"createdAt", ts(4)}});
    // Nothing signals that a delivery did not happen, so the test gives one 200 milliseconds to
    // arrive and then compares the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(inbox.size(), afterRemove);
}

TEST_P(DocumentDbTest, UnavailableBackEndFailsCallsAndLiveQueries) {
    auto ref = db().collection("sales").doc("s1");
    ref.set({{"a", 1}});
    Inbox inbox;
    auto reg = db().collection("sales").snapshots(inbox.onNext(), inbox.onError());
    ASSERT_TRUE(inbox.waitFor(1));

    setUnavailable(true);
    EXPECT_EQ(errorCodeOf([&] { ref.get(); }), Code::Unavailable);
    EXPECT_EQ(errorCodeOf([&] { ref.set({{"a", 2}}); }), Code::Unavailable);
    // The body is empty and the call fails all the same: the outage is reported for the
    // transaction itself, not just for reads and writes within it.
    EXPECT_EQ(errorCodeOf([&] { db().runTransaction([](Transaction&) {}); }), Code::Unavailable);
    {
        std::unique_lock l(inbox.m);
        // The live query has to learn of the outage without a call by the test. The wait releases
        // the lock while it sleeps, so the error callback can get in.
        ASSERT_TRUE(inbox.cv.wait_for(l, std::chrono::seconds(5), [&] { return !inbox.errors.empty(); }));
        EXPECT_EQ(inbox.errors[0], Code::Unavailable);
    }
    setUnavailable(false);
    // The value 1 shows that the refused set wrote nothing, and that the same database object
    // works again without being reopened.
    EXPECT_EQ(ref.get().data()["a"], 1);

    if (sqlite_) {
        // A location that cannot hold the file.
        const fs::path blocker = folder_ / "file";
        { std::ofstream(blocker) << "x"; }
        // blocker is a plain file, so no folder can be made beneath it.
        EXPECT_EQ(errorCodeOf([&] { SqliteDocumentDatabase bad(blocker / "sub", "db"); }), Code::Unavailable);
    } else {
        // A server that is not there.
        EXPECT_EQ(errorCodeOf([&] {
                      // A host that begins with a slash is taken by libpq as the folder of a Unix
                      // socket. The test's own folder holds none, so the connection fails without
                      // touching a real server.
                      PostgresDocumentDatabase bad("host=" + folder_.string() + " port=1 connect_timeout=2", "db");
                  }),
                  Code::Unavailable);
    }
}

// ---- Crash safety -----------------------------------------------------------------

// Child: a transaction per step moves a counter, a log entry and two twin
// documents together, and reports each step once committed.
[[noreturn]] void writeUntilKilled(const fs::path& folder, int fd) {
    try {
        // SQLite does not allow an open connection to be carried across a fork. The child
        // therefore opens its own, and the parent opens one only after the child is dead and
        // closes it before the next round.
        SqliteDocumentDatabase db(folder, "crash");
        auto counter = db.doc("counters/c");
        const std::string pad(300, 'x');
        while (true) {
            const std::int64_t n = db.runTransaction([&](Transaction& t) {
                const auto snap = t.get(counter);
                // Goes on from the stored counter, so a writer of a later round continues where
                // the killed one stopped.
                const std::int64_t next = (snap.exists() ? snap.data()["n"].get<std::int64_t>() : 0) + 1;
                t.set(counter, {{"n", next}});
                t.set(db.collection("log").doc(std::to_string(next)), {{"n", next}, {"pad", pad}});
                t.set(db.doc("pair/a"), {{"n", next}});
                // Adds 1 per step on top of what is stored, so more equals n only as long as no
                // step was lost or applied twice. The overwritten n alone could not show that.
                t.set(db.doc("pair/b"), {{"n", next}, {"more", FieldValue::increment(1)}}, SetOptions::merge());
                return next;
            });
            // Reported only after runTransaction has returned, so a number in the pipe stands for
            // a finished commit. A write this short goes into a pipe in one piece, and a kill
            // leaves no half line.
            const std::string line = std::to_string(n) + "\n";
            if (::write(fd, line.data(), line.size()) < 0) ::_exit(3);
        }
    } catch (...) {
        ::_exit(2);
    }
}

TEST(DocumentDbCrashTest, KilledWriterLeavesEveryAcknowledgedCommitAndNoHalfTransaction) {
    const fs::path folder = freshFolder();
    // The fixed seed gives the same series of waiting times in each run, though where in a step
    // the kill falls still depends on the machine.
    std::mt19937 rng(12345);
    std::int64_t lastAcknowledged = 0;
    for (int round = 0; round < 12; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            // Does not come back: the child leaves through _exit or by the kill, so it never goes
            // on with the parent's test or its cleanup.
            writeUntilKilled(folder, fds[1]);
        }
        ::close(fds[1]);
        // Lets the child write for 30 to 179 milliseconds, which spreads the kills over different
        // points of a step.
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + rng() % 150));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child must have died of the signal. An ordinary exit would mean that its database
        // raised an error or that the pipe failed.
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself, status " << status;
        // What the child wrote stays readable after its death. The reading ends once the pipe is
        // empty, because the parent has closed its own writing end and no other writer is left.
        std::string acks;
        char buf[4096];
        ssize_t got;
        while ((got = ::read(fds[0], buf, sizeof buf)) > 0) acks.append(buf, static_cast<std::size_t>(got));
        ::close(fds[0]);
        for (std::size_t pos = 0, end; (end = acks.find('\n', pos)) != std::string::npos; pos = end + 1)
            lastAcknowledged = std::max<std::int64_t>(lastAcknowledged, std::stoll(acks.substr(pos, end - pos)));

        SqliteDocumentDatabase db(folder, "crash");
        const auto counter = db.doc("counters/c").get();
        const std::int64_t n = counter.exists() ? counter.data()["n"].get<std::int64_t>() : 0;
        // A reported step must be there. One more than reported is allowed, because the kill can
        // fall between a commit and its report: after a last report of 41 the counter may stand at
        // 41 or 42.
        ASSERT_GE(n, lastAcknowledged) << "round " << round;
        ASSERT_LE(n, lastAcknowledged + 1) << "round " << round;  // at most the one in flight
        // The twins, the added-up field and the number of log entries were written in the same
        // transactions as the counter. A transaction that had landed in part would leave one of
        // them different from n.
        EXPECT_EQ(db.doc("pair/a").get().data().value("n", std::int64_t{0}), n);
        EXPECT_EQ(db.doc("pair/b").get().data().value("n", std::int64_t{0}), n);
        EXPECT_EQ(db.doc("pair/b").get().data().value("more", std::int64_t{0}), n);
        EXPECT_EQ(db.collection("log").get().size(), static_cast<std::size_t>(n));
        EXPECT_FALSE(db.collection("log").doc(std::to_string(n + 1)).get().exists());
        // A commit that was found but never reported counts from now on, so the next round may not
        // fall behind it.
        lastAcknowledged = n;
    }
    // If no child had managed a commit, the rounds would have passed with everything at 0 and
    // shown nothing.
    EXPECT_GT(lastAcknowledged, 0);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tallyvo
