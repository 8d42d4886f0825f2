// A posting's transaction in two round trips: its queries lock their rows
// as they first run, and a day's figures this process wrote last are
// written in the commit's round trip only while they still stand as written.

#include "platform/database/postgres_document_db.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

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

}  // namespace
}  // namespace tallyvo
