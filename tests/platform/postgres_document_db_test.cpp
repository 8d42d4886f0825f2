/*
 * Exercises the PostgreSQL document store against a real server, each test in an instance of its
 * own that is dropped afterwards. The lower-level tests pass versions from getStored to
 * commitChecked, which applies its writes only while those versions still hold, and look at
 * guards, follow-up commits and refusals by the database. Others go through transactFor, which
 * confines a transaction to one business. The rest cover live notification between two database
 * objects and the index keys of long values. After most refusals the documents are read again,
 * because an error code alone does not prove that nothing was written.
 */
#include "platform/database/postgres_document_db.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/pg_cluster.h"

namespace tallyvo {
namespace {

using Code = DatabaseError::Code;

// Gives each test an empty instance and removes it at the end, so tests neither see each other's
// documents nor leave any on the server. The instance name is kept because some tests open a
// second connection to the same instance.
class PostgresOnlyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time apart, and the counter does
        // so for tests within one process: process 4242 uses p4242_0, then p4242_1.
        static std::atomic<int> counter{0};
        db_ = std::make_unique<PostgresDocumentDatabase>(
            testsupport::postgresConninfo(), instance_ = "p" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    }
    void TearDown() override {
        // Dropping needs the open database object, so it comes before the reset.
        db_->dropInstance();
        db_.reset();
    }
    PostgresDocumentDatabase& db() { return *db_; }
    std::string instance_;
    std::unique_ptr<PostgresDocumentDatabase> db_;
};

// Returns the code of the DatabaseError that f throws. When f throws nothing the result is
// Internal, so an expected Aborted also fails if the commit went through; Internal itself cannot
// be told from success here. Exceptions of other types pass through to the test.
Code abortCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const DatabaseError& e) {
        return e.code();
    }
    return Code::Internal;
}

TEST_F(PostgresOnlyTest, RowsCarryTheBusinessAndAWriteKeepsItUnlessTheDataNamesOne) {
    db().doc("sales/s1").set({{"businessId", "B1"}, {"total", 10}});
    db().doc("notifications/u1/items/e1").set({{"isRead", false}});
    EXPECT_EQ(db().getStored("sales", "s1").business, std::optional<std::string>("B1"));
    EXPECT_EQ(db().getStored("notifications/u1/items", "e1").business, std::nullopt);
    // A missing document is reported as version 0 and not as an error. The checked commits below
    // rely on this to say "read as missing".
    EXPECT_EQ(db().getStored("sales", "missing").version, 0);

    db().doc("sales/s1").set({{"total", 11}});  // no businessId in the data: the row keeps its owner
    EXPECT_EQ(db().getStored("sales", "s1").business, std::optional<std::string>("B1"));
    EXPECT_TRUE(db().businessExists("B1"));
    EXPECT_FALSE(db().businessExists("B2"));

    // The second argument limits the query to one business. The only sale belongs to B1, so the
    // same query finds one row for B1 and none for B2.
    const auto mine = db().queryStored(db().collection("sales"), std::string("B1"));
    const auto theirs = db().queryStored(db().collection("sales"), std::string("B2"));
    EXPECT_EQ(mine.size(), 1u);
    EXPECT_TRUE(theirs.empty());
}

TEST_F(PostgresOnlyTest, CheckedCommitAppliesOnlyWhileItsReadsStillHold) {
    auto p = db().doc("products/p1");
    p.set({{"godownStock", 10}});
    const auto read = db().getStored("products", "p1");
    const auto query = db().collection("products").where("godownStock", ">", 0);
    const auto result = db().queryStored(query, std::nullopt);
    // What the query returned, as pairs of id and version. A QueryCheck holds only while running
    // the query again would give these same pairs.
    std::vector<std::pair<std::string, std::int64_t>> seen{{"p1", read.version}};

    // Unchanged: commits, and the new version is higher.
    const auto v = db().commitChecked({ReadCheck{"products", "p1", read.version}}, {QueryCheck{query, std::nullopt, seen}},
                                      {Write{WriteKind::Update, "products", "p1", {{"godownStock", 9}}}});
    EXPECT_GT(v, read.version);
    EXPECT_EQ(p.get().data()["godownStock"], 9);

    // The same reads again are stale now: nothing applies.
    EXPECT_EQ(abortCode([&] {
                  // p1 has moved past read.version, so the check fails. The sale is added to the
                  // writes to show that a stale read also stops writes to documents that were not
                  // read.
                  db().commitChecked({ReadCheck{"products", "p1", read.version}}, {},
                                     {Write{WriteKind::Update, "products", "p1", {{"godownStock", 0}}},
                                      Write{WriteKind::Set, "sales", "s1", {{"x", 1}}}});
              }),
              Code::Aborted);
    EXPECT_EQ(abortCode([&] {
                  // Here only the query is checked. p1 still matches it, since 9 is greater than
                  // 0, so the list of ids is the same and the changed version alone makes the
                  // result stale.
                  db().commitChecked({}, {QueryCheck{query, std::nullopt, seen}},
                                     {Write{WriteKind::Set, "sales", "s1", {{"x", 1}}}});
              }),
              Code::Aborted);
    // A document read as missing must still be missing.
    db().doc("counters/c").set({{"current", 1}});
    EXPECT_EQ(abortCode([&] {
                  // Version 0 states that the counter was missing when read. It exists by now, so
                  // the commit must abort rather than overwrite it.
                  db().commitChecked({ReadCheck{"counters", "c", 0}}, {},
                                     {Write{WriteKind::Set, "counters", "c", {{"current", 1}}}});
              }),
              Code::Aborted);
    EXPECT_EQ(p.get().data()["godownStock"], 9);
    EXPECT_FALSE(db().doc("sales/s1").get().exists());

    // Unless the reader may not see what is there now: to it, that is still missing.
    const ReadFilter hidden = [](const StoredDocument&) { return false; };
    // The filter decides whether the stored row counts as present for this reader. With shown the
    // counter is there and contradicts version 0; with hidden it counts as missing, so the same
    // check holds and the sale is written.
    const ReadFilter shown = [](const StoredDocument&) { return true; };
    EXPECT_EQ(abortCode([&] {
                  db().commitChecked({ReadCheck{"counters", "c", 0}}, {},
                                     {Write{WriteKind::Set, "sales", "s1", {{"x", 1}}}}, {}, shown);
              }),
              Code::Aborted);
    EXPECT_FALSE(db().doc("sales/s1").get().exists());
    db().commitChecked({ReadCheck{"counters", "c", 0}}, {}, {Write{WriteKind::Set, "sales", "s1", {{"x", 1}}}}, {},
                       hidden);
    EXPECT_TRUE(db().doc("sales/s1").get().exists());
}

// A follow-up commit lands after its checked commit, never without it, and
// its own refusal or failure leaves the checked commit standing.
TEST_F(PostgresOnlyTest, AFollowUpCommitFollowsItsCommitAndFailsAlone) {
    auto p = db().doc("products/p1");
    auto day = db().doc("daily_stats/B1_2025-03-05");
    p.set({{"godownStock", 10}});
    // Sells by setting the stock to a given figure, provided p1 still has readVersion. The
    // follow-up is passed by pointer, and its outcome comes back in its failure field, not as an
    // exception.
    auto sell = [&](std::int64_t readVersion, std::int64_t stock, FollowUpCommit& followUp) {
        return db().commitChecked({ReadCheck{"products", "p1", readVersion}}, {},
                                  {Write{WriteKind::Update, "products", "p1", {{"godownStock", stock}}}}, {}, {}, &followUp);
    };
    // Builds a fresh list for each follow-up. Merging an increment into a day that does not exist
    // yet starts it at 1, so salesCount tells how many follow-ups were really applied.
    auto count = [] {
        return std::vector<Write>{Write{WriteKind::Merge, "daily_stats", "B1_2025-03-05", {{"salesCount", FieldValue::increment(1)}}}};
    };

    FollowUpCommit ok{count(), {}, std::nullopt};
    sell(db().getStored("products", "p1").version, 9, ok);
    EXPECT_FALSE(ok.failure);
    EXPECT_EQ(p.get().data()["godownStock"], 9);
    EXPECT_EQ(day.get().data()["salesCount"], 1);

    // The checked commit loses to a rival: neither applies.
    FollowUpCommit lost{count(), {}, std::nullopt};
    // Version 1 is out of date, because p1 has been written twice and each write raises the
    // version. The stock of 0 must not appear, nor a second count.
    EXPECT_EQ(abortCode([&] { sell(1, 0, lost); }), Code::Aborted);
    EXPECT_EQ(p.get().data()["godownStock"], 9);
    EXPECT_EQ(day.get().data()["salesCount"], 1);

    // Refused by its guard, or unable to apply: the checked commit stands.
    const WriteGuard refuse = [](const Write&, const StoredDocument&, const std::optional<Json>&) -> std::optional<std::string> {
        throw DatabaseError(Code::PermissionDenied, "not allowed");
    };
    FollowUpCommit refused{count(), refuse, std::nullopt};
    // The call returns normally although the guard throws: the error is stored in refused.failure
    // and the stock still goes to 8.
    sell(db().getStored("products", "p1").version, 8, refused);
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(refused.failure->code(), Code::PermissionDenied);
    // An Update needs an existing document, so this follow-up fails with NotFound while its sale
    // brings the stock to 7.
    FollowUpCommit missing{{Write{WriteKind::Update, "daily_stats", "none", {{"x", 1}}}}, {}, std::nullopt};
    sell(db().getStored("products", "p1").version, 7, missing);
    ASSERT_TRUE(missing.failure);
    EXPECT_EQ(missing.failure->code(), Code::NotFound);
    EXPECT_EQ(p.get().data()["godownStock"], 7);
    EXPECT_EQ(day.get().data()["salesCount"], 1);

    // The connection serves the next commit.
    FollowUpCommit again{count(), {}, std::nullopt};
    // Only the first and this last follow-up were applied, which is why the count ends at 2 after
    // four successful sales.
    sell(db().getStored("products", "p1").version, 6, again);
    EXPECT_FALSE(again.failure);
    EXPECT_EQ(day.get().data()["salesCount"], 2);
}

// A statement the database refuses in the middle of a commit's round trip:
// nothing of the commit stays, and the connection serves the next commit.
TEST_F(PostgresOnlyTest, ACommitTheDatabaseRefusesMidwayLeavesNothingAndTheNextOneWorks) {
    (void)db().collection("things").orderBy("name").get();  // indexes "name" of things
    std::string huge;
    std::uint32_t seed = 7;
    // Long enough to pass the index limit, short enough to go in one round trip.
    for (int i = 0; i < 5000; ++i) {
        // A fixed seed gives the same text on each run, and its letters vary because a run of one
        // letter could be compressed until it fits the index. The high bits are used since the low
        // bits of such a generator repeat quickly. From seed 7 the next value is 3429651764,
        // shifted 52332, remainder 20, so the text starts with 'u'.
        seed = seed * 1103515245u + 12345u;
        huge += static_cast<char>('a' + (seed >> 16) % 26);
    }
    // Several rounds make a refused commit follow a good one and the other way round, so a
    // connection left inside a broken transaction would show up in a later round.
    for (int round = 0; round < 3; ++round) {
        const Code code = abortCode([&] {
            db().commitChecked({}, {},
                               {Write{WriteKind::Set, "things", "small", {{"name", "s"}}},
                                Write{WriteKind::Set, "things", "big", {{"name", huge}}}});
        });
        // A refused value is neither a lost race nor a lost connection and must not be reported as
        // one. These two checks would pass even if nothing was thrown; the two reads below prove
        // that the commit was refused.
        EXPECT_NE(code, Code::Aborted);
        EXPECT_NE(code, Code::Unavailable);
        EXPECT_FALSE(db().doc("things/small").get().exists());
        EXPECT_FALSE(db().doc("things/big").get().exists());
        db().commitChecked({}, {}, {Write{WriteKind::Set, "things", "t" + std::to_string(round), {{"name", "t"}}}});
        EXPECT_TRUE(db().doc("things/t" + std::to_string(round)).get().exists());
    }
    // One document per round, t0 to t2; "small" would make it more if a refused round had left it
    // behind.
    EXPECT_EQ(db().collection("things").orderBy("name").get().size(), 3u);
}

// The guard is called for each write with the stored row and the data to come. What it returns
// becomes the row's business, and throwing refuses the commit.
TEST_F(PostgresOnlyTest, AGuardSeesBeforeAndAfterAndCanRefuseTheWholeCommit) {
    db().doc("sales/s1").set({{"businessId", "B1"}});
    std::vector<std::string> seen;
    const WriteGuard guard = [&](const Write& w, const StoredDocument& before,
                                 const std::optional<Json>& after) -> std::optional<std::string> {
        // Notes id, business before and state after, such as "s1:B1:set"; "-" is a row without a
        // business, here one that does not exist yet.
        seen.push_back(w.id + ":" + before.business.value_or("-") + ":" + (after ? "set" : "gone"));
        if (before.business && *before.business != "B2")
            throw DatabaseError(Code::NotFound, "no document to update");
        return std::string("B2");
    };
    EXPECT_EQ(abortCode([&] {
                  db().commitChecked({}, {},
                                     {Write{WriteKind::Set, "sales", "new", {{"a", 1}}},
                                      Write{WriteKind::Update, "sales", "s1", {{"businessId", "B2"}}}},
                                     guard);
              }),
              Code::NotFound);
    // The guard had already accepted "new" when "s1" was refused, so the absence of "new" below
    // shows that accepted writes are undone as well. The exact list also shows that the guard ran
    // once per write, in the order given.
    EXPECT_EQ(seen, (std::vector<std::string>{"new:-:set", "s1:B1:set"}));
    EXPECT_FALSE(db().doc("sales/new").get().exists());
    EXPECT_EQ(db().doc("sales/s1").get().data()["businessId"], "B1");

    db().commitChecked({}, {}, {Write{WriteKind::Set, "sales", "new", {{"a", 1}}}}, guard);
    // The data names no business, so B2 can only have come from the guard's return value.
    EXPECT_EQ(db().getStored("sales", "new").business, std::optional<std::string>("B2"));
}

// Another process's commits (another database object, its own connections)
// reach live queries and watches through the instance's channel.
TEST_F(PostgresOnlyTest, LiveQueriesHearCommitsOfAnotherProcess) {
    // A second object on the same instance name takes the part of the other process.
    PostgresDocumentDatabase other(testsupport::postgresConninfo(), instance_);
    // The callbacks use these four by reference. They are declared before live and watch so that
    // they outlive both handles.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::size_t> sizes;
    int watched = 0;
    auto live = db().collection("sales").snapshots([&](const QuerySnapshot& s) {
        std::lock_guard lock(mutex);
        sizes.push_back(s.size());
        arrived.notify_all();
    });
    auto watch = db().watch("notifications/u1/items", [&] {
        std::lock_guard lock(mutex);
        ++watched;
        arrived.notify_all();
    });
    // Waits until done() holds and returns false if that takes more than 20 seconds. The condition
    // is tested under the lock, so done may read sizes and watched directly.
    auto waitFor = [&](auto done) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(20), done);
    };
    // Both report once on starting, before a document changes. Waiting for that first keeps the
    // starting calls from being mistaken for the commits below.
    ASSERT_TRUE(waitFor([&] { return !sizes.empty() && watched == 1; }));
    other.doc("sales/s1").set({{"businessId", "B1"}});
    EXPECT_TRUE(waitFor([&] { return sizes.back() == 1; }));
    other.doc("notifications/u1/items/n1").set({{"read", false}});
    EXPECT_TRUE(waitFor([&] { return watched == 2; }));
    // Its own commits are heard once, not again through the channel.
    db().doc("sales/s2").set({{"businessId", "B1"}});
    EXPECT_TRUE(waitFor([&] { return sizes.back() == 2; }));
    // A second report of the same commit would come late, so it gets some time to arrive before
    // the sizes are counted. Without the pause the check could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard lock(mutex);
    // Two sales were reported once: the local commit was not announced again through the channel.
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 2u), 1);
}

}  // namespace
}  // namespace tallyvo

namespace tallyvo {
namespace {

// One business's posting on the server: another business's documents read
// as missing and cannot be written, queries keep to the business, every
// write stores it, and the single after-commit write is committed too.
TEST_F(PostgresOnlyTest, AOneBusinessTransactionSeesAndWritesOnlyThatBusiness) {
    db().doc("products/mine").set({{"businessId", "B1"}, {"stock", 10}});
    db().doc("products/theirs").set({{"businessId", "B2"}, {"stock", 99}});
    std::vector<std::string> seen;
    bool theirsSeen = true;
    bool failed = false;
    db().transactFor("B1", [&](Transaction& t) {
        // Both products and the query are fetched ahead. The foreign product is included on
        // purpose, since prefetched documents must be filtered like those read one by one.
        t.prefetch({db().doc("products/mine"), db().doc("products/theirs")}, {db().collection("products")});
        // Emptied at the start so that running the body again would not list the same ids twice.
        seen.clear();
        const auto products = t.get(db().collection("products"));
        for (const auto& d : products.docs()) seen.push_back(d.id());
        theirsSeen = t.get(db().doc("products/theirs")).exists();
        const auto mine = t.get(db().doc("products/mine"));
        // Takes 3 from the 10 in stock, so 7 is expected after the commit. Neither this nor the
        // two writes below name a business; the transaction supplies B1.
        t.update(db().doc("products/mine"), {{"stock", mine.data()["stock"].get<std::int64_t>() - 3}});
        t.set(db().doc("sales/s1"), {{"total", 3}});
        // This write is committed after the others, and its failure would reach the callback
        // instead of the caller of transactFor.
        t.afterCommit(db().doc("daily_stats/B1_day"), {{"count", FieldValue::increment(1)}}, SetOptions::merge(),
                      [&](const std::exception&) { failed = true; });
    });
    EXPECT_EQ(seen, std::vector<std::string>{"mine"});
    EXPECT_FALSE(theirsSeen);
    EXPECT_FALSE(failed);
    EXPECT_EQ(db().getStored("products", "mine").data->at("stock"), 7);
    EXPECT_EQ(db().getStored("sales", "s1").business, std::optional<std::string>("B1"));
    EXPECT_EQ(db().getStored("daily_stats", "B1_day").business, std::optional<std::string>("B1"));
    EXPECT_EQ(db().getStored("daily_stats", "B1_day").data->at("count"), 1);

    // Writing another business's document refuses the whole transaction.
    try {
        db().transactFor("B1", [&](Transaction& t) {
            // Reads as missing although the row exists. The update below must still end in
            // PermissionDenied, and the sale set in between must disappear with it.
            t.get(db().doc("products/theirs"));
            t.set(db().doc("sales/s2"), {{"total", 1}});
            t.update(db().doc("products/theirs"), {{"stock", 0}});
        });
        ADD_FAILURE() << "no refusal";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.code(), DatabaseError::Code::PermissionDenied);
    }
    EXPECT_EQ(db().getStored("products", "theirs").data->at("stock"), 99);
    EXPECT_EQ(db().getStored("sales", "s2").version, 0);
}

// A path a business's transaction sets without reading it goes straight to
// the commit: a new document is made and one of its own is replaced, but a
// document of another business (or of none) refuses the whole transaction.
TEST_F(PostgresOnlyTest, ASetOfAPathNeverReadStillCannotReachAnotherBusiness) {
    // One document for each case the commit must tell apart: the business's own, another
    // business's, and one without a business. The product is there to have an ordinary read and
    // update in the same transaction.
    db().doc("product_lines/own").set({{"businessId", "B1"}, {"qty", 1}});
    db().doc("product_lines/theirs").set({{"businessId", "B2"}, {"qty", 2}});
    db().doc("product_lines/nobodys").set({{"qty", 3}});
    db().doc("products/p").set({{"businessId", "B1"}, {"stock", 10}});

    db().transactFor("B1", [&](Transaction& t) {
        const auto p = t.get(db().doc("products/p"));
        t.update(db().doc("products/p"), {{"stock", p.data()["stock"].get<std::int64_t>() - 1}});
        t.set(db().doc("product_lines/new"), {{"qty", 5}});
        t.set(db().doc("product_lines/own"), {{"qty", 6}});
    });
    EXPECT_EQ(db().getStored("products", "p").data->at("stock"), 9);
    EXPECT_EQ(db().getStored("product_lines", "new").business, std::optional<std::string>("B1"));
    EXPECT_EQ(db().getStored("product_lines", "own").data->at("qty"), 6);
    // "own" was created before "theirs", so it has the higher version only because the set above
    // gave it a new one.
    EXPECT_GT(db().getStored("product_lines", "own").version, db().getStored("product_lines", "theirs").version);

    for (const char* foreign : {"theirs", "nobodys"}) {
        SCOPED_TRACE(foreign);
        const StoredDocument before = db().getStored("product_lines", foreign);
        try {
            db().transactFor("B1", [&](Transaction& t) {
                const auto p = t.get(db().doc("products/p"));
                // Would bring the stock from 9 to 8. Finding 9 afterwards, in both rounds, shows
                // that the valid part of a refused transaction is undone too.
                t.update(db().doc("products/p"), {{"stock", p.data()["stock"].get<std::int64_t>() - 1}});
                t.set(db().doc("product_lines/new2"), {{"qty", 7}});
                // The body never reads this path, so the refusal has to come from the commit
                // itself.
                t.set(db().doc(std::string("product_lines/") + foreign), {{"qty", 0}});
            });
            ADD_FAILURE() << "no refusal";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.code(), DatabaseError::Code::PermissionDenied);
        }
        const StoredDocument after = db().getStored("product_lines", foreign);
        // The version is compared as well as the data, since a rewrite with the same content would
        // change only the version.
        EXPECT_EQ(after.version, before.version);
        EXPECT_EQ(after.business, before.business);
        EXPECT_EQ(*after.data, *before.data);
        EXPECT_EQ(db().getStored("products", "p").data->at("stock"), 9);
        EXPECT_EQ(db().getStored("product_lines", "new2").version, 0);
    }

    // The pool's connection is sound after the refusal.
    db().transactFor("B1", [&](Transaction& t) { t.set(db().doc("product_lines/new3"), {{"qty", 8}}); });
    EXPECT_EQ(db().getStored("product_lines", "new3").data->at("qty"), 8);
}

// A long list or map is keyed by its first bytes and a digest: equality
// stays exact (a row keyed whole by an earlier version still matches) and
// values that differ early keep their order.
TEST_F(PostgresOnlyTest, LongListsAndMapsMatchExactlyAndKeepTheirOrder) {
    // Builds n invoice-like lines in which only the first productId can be chosen. Lists with the
    // same first but different n therefore agree up to the end of the shorter one: lines("b", 9)
    // is lines("b", 8) plus a line with quantity 9.
    auto lines = [](const std::string& first, int n) {
        Json out = Json::array();
        for (int i = 0; i < n; ++i)
            out.push_back({{"productId", i == 0 ? first : "p" + std::to_string(i)}, {"quantity", i + 1}, {"rate", 12.5}});
        return out;
    };
    auto notes = db().collection("notes");
    notes.doc("a").set({{"v", lines("a", 8)}});
    notes.doc("b").set({{"v", lines("b", 8)}});
    notes.doc("b2").set({{"v", lines("b", 9)}});  // same first bytes as "b"
    notes.doc("short").set({{"v", Json::array({1})}});
    notes.doc("map").set({{"v", Json{{"lines", lines("a", 8)}}}});
    // Checks the premise of the test: with short keys the comparisons below would say nothing
    // about shortened ones.
    ASSERT_GT(docdb::sortKey(lines("a", 8)).size(), 200u);

    auto ids = [](const QuerySnapshot& s) {
        std::vector<std::string> out;
        for (const auto& d : s.docs()) out.push_back(d.id());
        return out;
    };
    // "b" and "b2" begin alike, so the digest has to tell them apart. The list of seven lines
    // below shares that beginning too and must match neither.
    EXPECT_EQ(ids(notes.where("v", "==", lines("b", 8)).get()), std::vector<std::string>{"b"});
    EXPECT_EQ(ids(notes.where("v", "==", lines("b", 9)).get()), std::vector<std::string>{"b2"});
    EXPECT_TRUE(notes.where("v", "==", lines("b", 7)).get().docs().empty());
    EXPECT_EQ(ids(notes.where("v", "==", Json{{"lines", lines("a", 8)}}).get()), std::vector<std::string>{"map"});
    const auto ordered = ids(notes.orderBy("v").get());
    // Numbers sort before maps, so the list [1] comes first, and lists sort before maps, so "map"
    // comes last. The places of "b" and "b2" are left unchecked, because values with the same
    // first bytes are not promised an order.
    ASSERT_EQ(ordered.size(), 5u);
    EXPECT_EQ(ordered.front(), "short");
    EXPECT_EQ(ordered[1], "a");
    EXPECT_EQ(ordered.back(), "map");

    // A row keyed whole, as earlier versions wrote every key.
    notes.doc("old").set({{"v", lines("c", 8)}});
    // A plain libpq connection is needed because writing through db() would store the shortened
    // key again.
    PGconn* raw = PQconnectdb(testsupport::postgresConninfo().c_str());
    ASSERT_EQ(PQstatus(raw), CONNECTION_OK);
    const std::string whole = QByteArray::fromStdString(docdb::sortKey(lines("c", 8))).toHex().toStdString();
    // The instance name is the schema name. Only the key of field v is replaced and the data stays
    // as it was; the cast gives the parameter a type, which to_jsonb needs.
    const std::string sql = "UPDATE \"" + instance_ +
                            "\".documents SET keys = jsonb_set(keys, '{v}', to_jsonb($1::text)) WHERE id = 'old'";
    const char* values[] = {whole.c_str()};
    PGresult* r = PQexecParams(raw, sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
    // Confirms that exactly one row was changed. Otherwise the last query could succeed on the
    // shortened key and prove nothing.
    EXPECT_EQ(std::string(PQcmdTuples(r)), "1");
    PQclear(r);
    PQfinish(raw);
    EXPECT_EQ(ids(notes.where("v", "==", lines("c", 8)).get()), std::vector<std::string>{"old"});
}

}  // namespace
}  // namespace tallyvo
