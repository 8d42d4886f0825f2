/*
 * Invoice numbers and daily totals are posted through FirestoreService and read back raw with
 * stored(), so the tests see what the database keeps and not just what a call returns. Numbers
 * count up in one "counters" document per business; totals add up in one "daily_stats" document
 * per business and day. The two differ on failure: a number raises, a daily total is dropped
 * quietly. The concurrent tests open a second database object on the fixture's folder to post from
 * both at once.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "data_test_support.h"

namespace tallyvo::testing {
namespace {

class InvoiceTest : public DataTest {};

TEST_F(InvoiceTest, NumbersFromTheBusinessCounter) {
    struct Case {
        const char* label;
        std::optional<Json> counter;  // nullopt: no document
        std::string number;
        std::int64_t stored;
    };
    // The stored "current" is the last number handed out, so a call adds one, keeps that and
    // prints it: 41 becomes 42 and "INV-0042". Four digits are a minimum width, not a limit: 9999
    // gives "INV-10000". A document without "current" counts from zero like a missing one.
    const std::vector<Case> cases = {
        {"no counter", std::nullopt, "INV-0001", 1},
        {"counter at 41", Json{{"current", 41}}, "INV-0042", 42},
        {"counter at 9999", Json{{"current", 9999}}, "INV-10000", 10000},
        {"counter without current", Json{{"other", "x"}}, "INV-0001", 1},
    };
    setBusiness("B1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the number the case before left behind; the nullopt case then runs with no
        // document at all.
        db_->collection("counters").doc("invoice_B1").remove();
        if (c.counter) put("counters", "invoice_B1", *c.counter);
        EXPECT_EQ(fs_->getNextInvoiceNumber(), c.number);
        EXPECT_EQ(stored("counters", "invoice_B1")["current"], c.stored);
    }
    // "invoice_number" is the counter used without a business, so none of the cases above may have
    // created it.
    EXPECT_FALSE(db_->collection("counters").doc("invoice_number").get().exists());
}

TEST_F(InvoiceTest, EachBusinessCountsOnItsOwn) {
    setBusiness("B1");
    EXPECT_EQ(fs_->getNextInvoiceNumber(), "INV-0001");
    EXPECT_EQ(fs_->getNextInvoiceNumber(), "INV-0002");
    setBusiness("B2");
    EXPECT_EQ(fs_->getNextInvoiceNumber(), "INV-0001");
    // An empty business id falls back to the document "invoice_number", which has its own count
    // and so begins at 1 again.
    setBusiness("");
    EXPECT_EQ(fs_->getNextInvoiceNumber(), "INV-0001");
    EXPECT_EQ(stored("counters", "invoice_B1")["current"], 2);
    EXPECT_EQ(stored("counters", "invoice_B2")["current"], 1);
    EXPECT_EQ(stored("counters", "invoice_number")["current"], 1);
}

// The caller must see the failure, as there is no number it could go on with; compare
// FailureIsSwallowed below.
TEST_F(InvoiceTest, UnreachableDatabaseRaises) {
    setBusiness("B1");
    db_->setUnavailable(true);
    EXPECT_THROW(fs_->getNextInvoiceNumber(), DatabaseError);
}

// Several threads and a second connection (another device on the same
// database) never receive the same number.
TEST_F(InvoiceTest, ConcurrentCallersNeverShareANumber) {
    setBusiness("B1");
    // Same folder and database name as the fixture's, so both services compete for one counter
    // document.
    SqliteDocumentDatabase secondDb(dir_.path().toStdString(), "testdb");
    FirestoreService second(secondDb, session_);

    constexpr int kThreads = 8;
    constexpr int kEach = 25;
    // Sized before the threads start, and each thread appends to its own inner list, so no lock is
    // needed.
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Four threads use the fixture's service and four the second one, which covers callers
            // sharing a connection as well as callers on two.
            FirestoreService& fs = (t % 2 == 0) ? *fs_ : second;
            for (int i = 0; i < kEach; ++i) got[t].push_back(fs.getNextInvoiceNumber());
        });
    }
    for (auto& th : threads) th.join();

    std::set<std::string> all;
    for (const auto& list : got) all.insert(list.begin(), list.end());
    // The set drops repeats, so 200 entries from 8 × 25 calls mean that no number came twice.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    // Text order equals number order while all numbers have four digits. With 200 different
    // numbers from 0001 to 0200 there is no gap either.
    EXPECT_EQ(*all.begin(), "INV-0001");
    EXPECT_EQ(*all.rbegin(), "INV-0200");
    EXPECT_EQ(stored("counters", "invoice_B1")["current"], kThreads * kEach);
}

class DailyStatsTest : public DataTest {};

TEST_F(DailyStatsTest, SaleThenExpenseOnOneDay) {
    setBusiness("B1");
    // The pinned clock shows up in updatedAt alone; the day in the document id comes from the date
    // passed in.
    clock::ScopedNow now(DateTime::local(2025, 3, 5, 18, 30));
    fs_->_updateDailyStats(DateTime::local(2025, 3, 5, 9, 15),
                           {{"totalSales", 1500.0}, {"salesCount", 1}, {"cashReceived", 1000.0},
                            {"creditGiven", 500.0}});
    Json day = stored("daily_stats", "B1_2025-03-05");
    const Json expected = {{"businessId", "B1"},      {"date", "2025-03-05"},
                           {"updatedAt", "2025-03-05T18:30:00.000"},
                           {"totalSales", 1500.0},   {"salesCount", 1},
                           {"cashReceived", 1000.0}, {"creditGiven", 500.0}};
    EXPECT_EQ(day, expected);
    // Json compares 1 and 1.0 as equal, so the comparison above would miss a count that turned
    // into a float.
    EXPECT_TRUE(day["salesCount"].is_number_integer());
    EXPECT_TRUE(day["totalSales"].is_number_float());

    ExpenseModel e;
    e.id = "e1";
    e.amount = 250;
    e.date = DateTime::local(2025, 3, 5, 11, 0);
    // createExpense posts to the same day document by itself, adding its two fields and leaving
    // the sale's figures as they were.
    fs_->createExpense(e);
    day = stored("daily_stats", "B1_2025-03-05");
    EXPECT_EQ(day["totalExpenses"], 250.0);
    EXPECT_EQ(day["expenseCount"], 1);
    EXPECT_EQ(day["totalSales"], 1500.0);
    EXPECT_EQ(day["salesCount"], 1);
}

// The record's own date decides the day, not the day of posting.
TEST_F(DailyStatsTest, LandsOnTheRecordsDate) {
    setBusiness("B1");
    clock::ScopedNow now(DateTime::local(2025, 4, 2, 10, 0));
    // One minute before midnight at a month's end still belongs to 31 March.
    fs_->_updateDailyStats(DateTime::local(2025, 3, 31, 23, 59), {{"totalSales", 10.0}});
    EXPECT_EQ(stored("daily_stats", "B1_2025-03-31")["totalSales"], 10.0);
    EXPECT_FALSE(db_->collection("daily_stats").doc("B1_2025-04-02").get().exists());

    ExpenseModel e;
    e.id = "e-yesterday";
    e.amount = 75.5;
    e.date = DateTime::local(2025, 4, 1, 8, 0);
    fs_->createExpense(e);
    EXPECT_EQ(stored("daily_stats", "B1_2025-04-01")["totalExpenses"], 75.5);
    EXPECT_FALSE(db_->collection("daily_stats").doc("B1_2025-04-02").get().exists());
}

// An expense saved again under its id (a retry after a lost answer) is
// stored and counted once.
TEST_F(DailyStatsTest, AnExpenseIdIsCountedOnce) {
    setBusiness("B1");
    ExpenseModel e;
    e.id = "e-retry";
    e.amount = 400;
    e.date = DateTime::local(2025, 4, 1, 8, 0);
    EXPECT_TRUE(fs_->createExpense(e));
    e.amount = 999;  // whatever the retry carries, the stored one stands
    // The result tells whether this call stored the expense; false means the id was there already,
    // and then neither the record nor the day's totals change.
    EXPECT_FALSE(fs_->createExpense(e));
    const Json day = stored("daily_stats", "B1_2025-04-01");
    EXPECT_EQ(day["totalExpenses"], 400.0);
    EXPECT_EQ(day["expenseCount"], 1);
    EXPECT_EQ(stored("expenses", "e-retry")["amount"], 400.0);
}

// A read and a write in separate steps would lose additions here and leave the count below 160.
TEST_F(DailyStatsTest, ConcurrentPostingsAllCount) {
    setBusiness("B1");
    SqliteDocumentDatabase secondDb(dir_.path().toStdString(), "testdb");
    FirestoreService second(secondDb, session_);
    const DateTime date = DateTime::local(2025, 3, 5, 12, 0);
    constexpr int kThreads = 8;
    constexpr int kEach = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            FirestoreService& fs = (t % 2 == 0) ? *fs_ : second;
            for (int i = 0; i < kEach; ++i)
                fs._updateDailyStats(date, {{"totalSales", 2.5}, {"salesCount", 1}});
        });
    }
    for (auto& th : threads) th.join();
    const Json day = stored("daily_stats", "B1_2025-03-05");
    EXPECT_EQ(day["salesCount"], kThreads * kEach);
    EXPECT_TRUE(day["salesCount"].is_number_integer());
    // 2.5 and its multiples are exact in binary, so the sum is 400 in whatever order the threads
    // add.
    EXPECT_DOUBLE_EQ(day["totalSales"].get<double>(), 2.5 * kThreads * kEach);
}

TEST_F(DailyStatsTest, FailureIsSwallowed) {
    setBusiness("B1");
    db_->setUnavailable(true);
    EXPECT_NO_THROW(fs_->_updateDailyStats(DateTime::local(2025, 3, 5), {{"salesCount", 1}}));
    // Reading needs the database back; the missing document shows that the posting was dropped and
    // not caught up on reconnecting.
    db_->setUnavailable(false);
    EXPECT_FALSE(db_->collection("daily_stats").doc("B1_2025-03-05").get().exists());
}

}  // namespace
}  // namespace tallyvo::testing
