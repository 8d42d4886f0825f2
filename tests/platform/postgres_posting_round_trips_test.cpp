// A posting's transaction in two round trips: its queries lock their rows
// as they first run, and a day's figures this process wrote last are
// written in the commit's round trip only while they still stand as written.

#include "platform/database/postgres_document_db.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/database/round_trips.h"
#include "support/pg_cluster.h"

namespace tallyvo {
namespace {

class PostgresRoundTripsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        instance_ = "rt" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        db_ = std::make_unique<PostgresDocumentDatabase>(testsupport::postgresConninfo(), instance_);
    }
    void TearDown() override {
        db_->dropInstance();
        db_.reset();
    }
    PostgresDocumentDatabase& db() { return *db_; }

    // One sale's worth: its document, then the day's figures after the commit.
    void post(const std::string& saleId, bool* failed = nullptr) {
        db().transactFor("B1", [&](Transaction& t) {
            t.prefetch({db().doc("sales/" + saleId)}, {});
            t.set(db().doc("sales/" + saleId), {{"total", 10}});
            t.afterCommit(db().doc("daily_stats/B1_day"),
                          {{"salesCount", FieldValue::increment(1)}, {"totalSales", FieldValue::increment(10)}},
                          SetOptions::merge(), [failed](const std::exception&) {
                              if (failed) *failed = true;
                          });
        });
    }
    Json day() { return *db().getStored("daily_stats", "B1_day").data; }

    std::string instance_;
    std::unique_ptr<PostgresDocumentDatabase> db_;
};

TEST_F(PostgresRoundTripsTest, TheDayFiguresCountEveryPostingWhateverChangedThemBetween) {
    bool failed = false;
    post("s1", &failed);
    post("s2", &failed);
    EXPECT_EQ(day()["salesCount"], 2);
    EXPECT_EQ(day()["totalSales"], 20);

    // Another server process (or a direct write) changes them between two postings.
    {
        PostgresDocumentDatabase other(testsupport::postgresConninfo(), instance_);
        other.doc("daily_stats/B1_day").set({{"salesCount", 100}}, SetOptions::merge());
    }
    post("s3", &failed);
    EXPECT_EQ(day()["salesCount"], 101);
    EXPECT_EQ(day()["totalSales"], 30);
    post("s4", &failed);
    EXPECT_EQ(day()["salesCount"], 102);

    // Removed between two postings: made again from the posting alone.
    db().doc("daily_stats/B1_day").remove();
    post("s5", &failed);
    EXPECT_EQ(day()["salesCount"], 1);
    EXPECT_EQ(day()["totalSales"], 10);
    post("s6", &failed);
    EXPECT_EQ(day()["salesCount"], 2);
    EXPECT_FALSE(failed);
    EXPECT_EQ(db().getStored("daily_stats", "B1_day").business, std::optional<std::string>("B1"));

    // Taken over by another business meanwhile: refused, and left as it is.
    db().doc("daily_stats/B1_day").set({{"businessId", "B2"}, {"salesCount", 7}});
    post("s7", &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(day()["salesCount"], 7);
}

// A row a transaction's query found stays as read until it commits: a rival
// writing it waits, then works from what the first one wrote.
TEST_F(PostgresRoundTripsTest, AQueryRowIsLockedFromTheFirstRoundTrip) {
    db().doc("stock_batches/b1").set({{"businessId", "B1"}, {"productId", "p1"}, {"remainingQty", 10}});
    const Query batches = db().collection("stock_batches").where("productId", "==", "p1");
    std::promise<void> read;
    auto first = std::async(std::launch::async, [&] {
        db().transactFor("B1", [&](Transaction& t) {
            t.prefetch({}, {batches});
            const auto found = t.get(batches);
            const std::int64_t left = found.docs().front().data()["remainingQty"].get<std::int64_t>();
            read.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            t.update(db().doc("stock_batches/b1"), {{"remainingQty", left - 3}});
        });
    });
    read.get_future().wait();
    std::int64_t rivalSaw = -1;
    db().transactFor("B1", [&](Transaction& t) {
        t.prefetch({db().doc("stock_batches/b1")}, {});
        rivalSaw = t.get(db().doc("stock_batches/b1")).data()["remainingQty"].get<std::int64_t>();
        t.update(db().doc("stock_batches/b1"), {{"remainingQty", rivalSaw - 2}});
    });
    first.get();
    EXPECT_EQ(rivalSaw, 7);
    EXPECT_EQ(db().getStored("stock_batches", "b1").data->at("remainingQty"), 5);
}

// A peek takes no lock: a transaction holding a customer's lock does not
// hold up another that only checks the customer is there; another
// business's document peeks as missing.
TEST_F(PostgresRoundTripsTest, APeekWaitsForNoLockAndKeepsToItsBusiness) {
    db().doc("customers/c1").set({{"businessId", "B1"}, {"outstandingBalance", 0}});
    db().doc("customers/c2").set({{"businessId", "B2"}});
    std::promise<void> locked, peeked;
    std::future<void> peekedDone = peeked.get_future();
    std::future_status whileLocked = std::future_status::timeout;
    auto holder = std::async(std::launch::async, [&] {
        db().transactFor("B1", [&](Transaction& t) {
            const auto c = t.get(db().doc("customers/c1"));
            locked.set_value();
            // Had the peek waited for this lock, it would still be waiting.
            whileLocked = peekedDone.wait_for(std::chrono::seconds(20));
            t.update(db().doc("customers/c1"), {{"outstandingBalance", 5}});
        });
    });
    locked.get_future().wait();
    bool mine = false, theirs = true, again = false;
    db().transactFor("B1", [&](Transaction& t) {
        t.prefetch({}, {}, {db().doc("customers/c1"), db().doc("customers/c2")});
        mine = t.peek(db().doc("customers/c1")).exists();
        theirs = t.peek(db().doc("customers/c2")).exists();
        t.set(db().doc("sales/s1"), {{"customerId", "c1"}});
    });
    peeked.set_value();
    db().transactFor("B1", [&](Transaction& t) { again = t.peek(db().doc("customers/c1")).exists(); });
    holder.get();
    EXPECT_EQ(whileLocked, std::future_status::ready);
    EXPECT_TRUE(mine);
    EXPECT_FALSE(theirs);
    EXPECT_TRUE(again);
    EXPECT_EQ(db().getStored("customers", "c1").data->at("outstandingBalance"), 5);
    EXPECT_EQ(db().getStored("sales", "s1").business, std::optional<std::string>("B1"));
}

// A removal that holds the record's removal lock while a posting that
// peeked at the record commits: the posting waits for it, sees the record
// gone once it is, and runs again; so the two never both stand.
TEST_F(PostgresRoundTripsTest, APostingThatPeekedWaitsForARemovalUnderWayAndRunsAgain) {
    db().doc("customers/c1").set({{"businessId", "B1"}});
    PGconn* raw = PQconnectdb(testsupport::postgresConninfo().c_str());
    ASSERT_EQ(PQstatus(raw), CONNECTION_OK);
    auto exec = [raw](const std::string& sql, std::vector<std::string> params = {}) {
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p.c_str());
        PGresult* r = PQexecParams(raw, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0);
        const auto status = PQresultStatus(r);
        EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << PQresultErrorMessage(r);
        PQclear(r);
    };
    // A removal as a commit makes it: its removal lock, then the row gone, not yet committed.
    exec("BEGIN");
    exec("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {instance_ + "\ncustomers/c1\nremoval"});
    exec("DELETE FROM \"" + instance_ + "\".documents WHERE parent = 'customers' AND id = 'c1'");

    std::atomic<int> runs{0};
    auto posting = std::async(std::launch::async, [&] {
        db().transactFor("B1", [&](Transaction& t) {
            ++runs;
            t.prefetch({}, {}, {db().doc("customers/c1")});
            if (!t.peek(db().doc("customers/c1")).exists()) return;
            t.set(db().doc("sales/s1"), {{"customerId", "c1"}});
        });
    });
    EXPECT_EQ(posting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the posting's commit waits for the removal";
    exec("COMMIT");
    posting.get();
    PQfinish(raw);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(db().getStored("sales", "s1").version, 0) << "no sale naming the removed customer";
    EXPECT_EQ(db().getStored("customers", "c1").version, 0);

    // With nothing under way the same posting goes through in one run.
    db().doc("customers/c1").set({{"businessId", "B1"}});
    runs = 0;
    db().transactFor("B1", [&](Transaction& t) {
        ++runs;
        t.prefetch({}, {}, {db().doc("customers/c1")});
        if (t.peek(db().doc("customers/c1")).exists()) t.set(db().doc("sales/s1"), {{"customerId", "c1"}});
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(db().getStored("sales", "s1").business, std::optional<std::string>("B1"));
}

// What a posting leaves for after its answer (notices, audit entries): new
// documents set whole, written in one round trip without a read, yet never
// into another business's (or nobody's) row; any other write reads first.
TEST_F(PostgresRoundTripsTest, SetsOfOneBusinessGoInOneRoundTripAndReachNoOtherBusiness) {
    db().doc("notifications/own").set({{"businessId", "B1"}, {"n", 1}});
    db().doc("notifications/theirs").set({{"businessId", "B2"}, {"n", 2}});
    db().doc("notifications/nobodys").set({{"n", 3}});
    auto set = [](const std::string& id, int n) { return Write{WriteKind::Set, "notifications", id, Json{{"n", n}}}; };

    docdb::RoundTripLog trips;
    {
        docdb::ScopedRoundTripLog timed(trips);
        db().commitFor("B1", {set("new1", 10), set("own", 11)});
    }
    EXPECT_EQ(trips.trips.size(), 1u);
    EXPECT_EQ(db().getStored("notifications", "new1").business, std::optional<std::string>("B1"));
    EXPECT_EQ(db().getStored("notifications", "own").data->at("n"), 11);

    for (const char* foreign : {"theirs", "nobodys"}) {
        SCOPED_TRACE(foreign);
        const StoredDocument before = db().getStored("notifications", foreign);
        try {
            db().commitFor("B1", {set("new2", 20), set(foreign, 21)});
            ADD_FAILURE() << "no refusal";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.code(), DatabaseError::Code::PermissionDenied);
        }
        const StoredDocument after = db().getStored("notifications", foreign);
        EXPECT_EQ(after.version, before.version);
        EXPECT_EQ(after.business, before.business);
        EXPECT_EQ(*after.data, *before.data);
        EXPECT_EQ(db().getStored("notifications", "new2").version, 0) << "nothing of the refused commit";
    }

    // A change of a stored document reads it under its lock first: its own
    // business's goes ahead, another's is refused.
    db().commitFor("B1", {Write{WriteKind::Update, "notifications", "own", Json{{"m", 1}}}});
    EXPECT_EQ(db().getStored("notifications", "own").data->at("n"), 11);
    EXPECT_EQ(db().getStored("notifications", "own").data->at("m"), 1);
    try {
        db().commitFor("B1", {Write{WriteKind::Merge, "notifications", "theirs", Json{{"m", 1}}}});
        ADD_FAILURE() << "no refusal";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.code(), DatabaseError::Code::PermissionDenied);
    }
    EXPECT_FALSE(db().getStored("notifications", "theirs").data->contains("m"));
}

}  // namespace
}  // namespace tallyvo
