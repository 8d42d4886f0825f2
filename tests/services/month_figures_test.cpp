// Month closing, today's dashboard figures and a salesman's day.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "data_test_support.h"

namespace tallyvo::testing {
namespace {

// Fixture for figures of business B1. Its helpers write documents straight into the store, so a
// test sets balances and day totals directly instead of posting sales and payments to reach them.
class FiguresTest : public DataTest {
protected:
    void SetUp() override {
        // Must run first, because db_ and fs_ are used right after it.
        DataTest::SetUp();
        audit_ = std::make_unique<AuditService>(*db_, session_);
        // fs_ gets a bare pointer while audit_ keeps ownership, so the audit service has to stay
        // alive as long as fs_ may log to it.
        fs_->setAuditService(audit_.get());
        setBusiness("B1");
    }
    // The id carries both business and day, as in "B1_2025-03-01". The figures hold neither, so a
    // wrongly built id means the day is not found.
    void dayStats(const std::string& id, Json figures) { put("daily_stats", id, figures); }
    // Writes a whole customer under its id, which also serves as the name. A second call with the
    // same id gives that customer a new balance.
    void customer(const std::string& id, double balance, bool active = true, const std::string& b = "B1") {
        CustomerModel c;
        c.id = id;
        c.businessId = b;
        c.name = id;
        c.outstandingBalance = balance;
        c.isActive = active;
        put("customers", id, c.toJson());
    }
    void supplier(const std::string& id, double balance, const std::string& b = "B1") {
        SupplierModel s;
        s.id = id;
        s.businessId = b;
        s.name = id;
        s.outstandingBalance = balance;
        put("suppliers", id, s.toJson());
    }
    std::unique_ptr<AuditService> audit_;
};

TEST_F(FiguresTest, ClosingSnapshotsBalancesAndTheMonthsTotals) {
    const DateTime now = DateTime::local(2025, 4, 2, 9, 0);
    // Pins the clock so that closingDate can be compared exactly.
    clock::ScopedNow pin(now);
    customer("c1", 1200.5);
    customer("c2", 0);
    customer("c3", 700, false);        // inactive: no entry
    customer("c4", 900, true, "B2");   // another business
    supplier("s1", 5000);
    supplier("s9", 1, "B2");
    dayStats("B1_2025-03-01", {{"totalSales", 1000.0}, {"totalPurchases", 300}, {"totalExpenses", 50.0}});
    dayStats("B1_2025-03-31", {{"totalSales", 500.0}});                  // absent figures count 0
    dayStats("B1_2025-04-01", {{"totalSales", 99999.0}});               // next month
    dayStats("B2_2025-03-15", {{"totalSales", 77777.0}});               // another business
    // r1 lies on March's first instant and counts, while r3 lies on April's first instant and does
    // not.
    put("receipts", "r1", {{"businessId", "B1"}, {"amount", 100.0}, {"receiptDate", "2025-03-01T00:00:00.000"}});
    put("receipts", "r2", {{"businessId", "B1"}, {"amount", 40.0}, {"receiptDate", "2025-03-31T23:59:59.500"}});
    put("receipts", "r3", {{"businessId", "B1"}, {"amount", 1.0}, {"receiptDate", "2025-04-01T00:00:00.000"}});
    put("receipts", "r4", {{"businessId", "B2"}, {"amount", 7.0}, {"receiptDate", "2025-03-10T00:00:00.000"}});
    // A receipt without an amount adds 0 instead of stopping the closing: 100 + 40 + 0 gives the
    // 140 expected below.
    put("receipts", "r5", {{"businessId", "B1"}, {"receiptDate", "2025-03-10T00:00:00.000"}});  // no amount
    put("supplier_payments", "p1", {{"businessId", "B1"}, {"amount", 250.0}, {"paymentDate", "2025-03-20T10:00:00.000"}});
    // One millisecond before March begins, so it stays out of the 250.
    put("supplier_payments", "p2", {{"businessId", "B1"}, {"amount", 9.0}, {"paymentDate", "2025-02-28T23:59:59.999"}});

    const MonthlyClosing c = fs_->closeMonth(2025, 3);
    // The month is not zero-padded here, unlike in the day ids: "B1_2025_3" but "B1_2025-03-01".
    EXPECT_EQ(c.id, "B1_2025_3");
    EXPECT_EQ(c.businessId, "B1");
    // A zero balance keeps its entry: c2 appears with 0, while the inactive c3 is missing.
    EXPECT_EQ(c.customerBalances, (RealMap{{"c1", 1200.5}, {"c2", 0.0}}));
    EXPECT_EQ(c.supplierBalances, (RealMap{{"s1", 5000.0}}));
    EXPECT_DOUBLE_EQ(c.totalSales, 1500);
    EXPECT_DOUBLE_EQ(c.totalPurchases, 300);
    EXPECT_DOUBLE_EQ(c.totalExpenses, 50);
    EXPECT_DOUBLE_EQ(c.totalReceipts, 140);  // the month's last second counts whole
    EXPECT_DOUBLE_EQ(c.totalSupplierPayments, 250);
    EXPECT_TRUE(c.isClosed);
    EXPECT_EQ(c.closingDate, now);
    EXPECT_EQ(stored("monthly_closings", "B1_2025_3"), c.toJson());

    // Flushed before the query so that an entry still waiting to be written is found. The query
    // also comes before the second closing, which uses the same target id.
    audit_->flush();
    const QuerySnapshot audit = db_->collection("audit_logs").where("targetId", "==", "B1_2025_3").get();
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit.docs()[0].data()["module"], "monthly_closing");
    EXPECT_EQ(audit.docs()[0].data()["targetName"], "2025-3");
    // Amounts are written with one decimal, even when whole.
    EXPECT_EQ(audit.docs()[0].data()["details"], "Sales: 1500.0, Purchases: 300.0");

    // Closing again replaces the snapshot with fresh figures.
    customer("c1", 10);
    EXPECT_EQ(fs_->closeMonth(2025, 3).customerBalances["c1"], 10.0);
    EXPECT_EQ(stored("monthly_closings", "B1_2025_3")["customerBalances"]["c1"], 10.0);
}

TEST_F(FiguresTest, AClosingOfManyCustomersKeepsEveryBalanceInIdOrder) {
    // Balances falling as the ids rise, so the order by balance is not the order by id.
    RealMap want;
    // Balances run from 5000 for c000 down to 3542.25 for c119. Customers whose number leaves 3
    // when divided by 7 (3, 10, up to 115) are inactive, so 17 are left out and 103 remain.
    for (int i = 0; i < 120; ++i) {
        char id[8];
        // Zero-padding makes text order match number order: c002 sorts before c010, where c2 would
        // sort after c10. The four characters and the terminator fit the buffer.
        std::snprintf(id, sizeof id, "c%03d", i);
        customer(id, 5000.0 - i * 12.25, i % 7 != 3);
        if (i % 7 != 3) want.emplace_back(id, 5000.0 - i * 12.25);
    }
    const MonthlyClosing c = fs_->closeMonth(2025, 3);
    EXPECT_EQ(c.customerBalances, want);
    const Json kept = stored("monthly_closings", "B1_2025_3");
    // Comparing the dumped text makes a change in key order visible as well as a change in value.
    EXPECT_EQ(kept.dump(), c.toJson().dump());  // same keys in the same order
    EXPECT_EQ(MonthlyClosing::fromJson(kept).customerBalances, want);
}

TEST_F(FiguresTest, ClosingReadsEveryDayOfTheMonth) {
    // February 2024 has 29 days, so both documents count and give 2. In 2025 the stray document
    // for the 29th belongs to no day of the month, which leaves 1.
    for (int d : {28, 29}) dayStats("B1_2024-02-" + std::to_string(d), {{"totalSales", 1.0}});
    for (int d : {28, 29}) dayStats("B1_2025-02-" + std::to_string(d), {{"totalSales", 1.0}});  // no 29th in 2025
    EXPECT_DOUBLE_EQ(fs_->closeMonth(2024, 2).totalSales, 2);
    EXPECT_DOUBLE_EQ(fs_->closeMonth(2025, 2).totalSales, 1);
    // December's end falls in the next year. With no day documents the total is 0, and the closing
    // is still made.
    EXPECT_DOUBLE_EQ(fs_->closeMonth(2025, 12).totalSales, 0);
    EXPECT_EQ(fs_->closeMonth(2025, 12).id, "B1_2025_12");
    EXPECT_THROW(fs_->closeMonth(2025, 13), std::exception);
    // An unreachable store must raise here, since a snapshot of zeros would pass for a real
    // closing. The dashboard handles the same state by showing zeros.
    db_->setUnavailable(true);
    EXPECT_THROW(fs_->closeMonth(2025, 1), DatabaseError);
}

TEST_F(FiguresTest, ADecemberClosingOfNovemberShowsNovembersBalancesByName) {
    // Today's stored balances hold December's postings too.
    clock::ScopedNow pin(DateTime::local(2025, 12, 3, 9, 0));
    customer("c1", 1500);  // November's 1,000 + December's credit sale 800 - receipt 200 - credited return 100
    customer("c2", 300);   // November's 300; a refunded return in December leaves it
    customer("c3", 400);   // made in December: no balance in November
    // The helper takes no creation date, so the stored customer is read, given a December
    // createdAt and written back. That date is what keeps c3 out of November's balances.
    put("customers", "c3", [&] {
        Json j = stored("customers", "c3");
        j["createdAt"] = "2025-12-01T10:00:00.000";
        return j;
    }());
    supplier("s1", 2500);  // November's 2,100 and December's 400 (below)
    // Takes the fields by value, so adding the business to them does not touch the caller's
    // object.
    const auto doc = [&](const char* collection, const std::string& id, Json fields) {
        fields["businessId"] = "B1";
        put(collection, id, fields);
    };
    // November: sales 6,000 with 500 of returns; expenses 700 and a trip's fuel 150.
    dayStats("B1_2025-11-10", {{"totalSales", 6000.0}, {"totalPurchases", 2000.0}, {"totalExpenses", 700.0}});
    doc("sales_returns", "t1", {{"customerId", "c1"}, {"totalReturnAmount", 500.0}, {"refundMethod", "adjust_balance"},
                                {"returnDate", "2025-11-12T10:00:00.000"}});
    // The trip has no day figure of its own. Its endTime places it in November, and its 150 joins
    // the 700 to make 850.
    doc("trips", "trip1", {{"totalExpenses", 150.0}, {"endTime", "2025-11-10T18:00:00.000"}});
    doc("receipts", "r1", {{"customerId", "c1"}, {"amount", 900.0}, {"receiptDate", "2025-11-11T10:00:00.000"}});
    // The 1,000 paid with the bill counts as a supplier payment in the closing: 1,000 + 400 from
    // sp1 gives 1,400.
    doc("purchases", "p1", {{"supplierId", "s1"}, {"totalAmount", 3000.0}, {"billDiscount", 0.0}, {"paidAmount", 1000.0},
                            {"date", "2025-11-05T10:00:00.000"}});
    doc("supplier_payments", "sp1", {{"supplierId", "s1"}, {"amount", 400.0}, {"paymentDate", "2025-11-20T10:00:00.000"}});
    // December, after the month's end.
    doc("sales", "d1", {{"customerId", "c1"}, {"creditAmount", 800.0}, {"saleDate", "2025-12-01T10:00:00.000"}});
    doc("receipts", "d2", {{"customerId", "c1"}, {"amount", 200.0}, {"receiptDate", "2025-12-02T10:00:00.000"}});
    doc("sales_returns", "d3", {{"customerId", "c1"}, {"totalReturnAmount", 100.0}, {"refundMethod", "adjust_balance"},
                                {"returnDate", "2025-12-02T11:00:00.000"}});
    // Refunded in cash, so it never touched the balance and must not be undone: c2 stays at 300.
    doc("sales_returns", "d4", {{"customerId", "c2"}, {"totalReturnAmount", 50.0}, {"refundMethod", "cash"},
                                {"returnDate", "2025-12-02T12:00:00.000"}});
    // A bill of 1,000 less 100 discount, 300 paid with it, and a payment of 200: +400 on the balance.
    doc("purchases", "d5", {{"supplierId", "s1"}, {"totalAmount", 1000.0}, {"billDiscount", 100.0}, {"paidAmount", 300.0},
                            {"date", "2025-12-01T10:00:00.000"}});
    doc("supplier_payments", "d6", {{"supplierId", "s1"}, {"amount", 200.0}, {"paymentDate", "2025-12-02T10:00:00.000"}});

    const MonthlyClosing c = fs_->closeMonth(2025, 11);
    // Later postings are taken back out of today's balance. For c1 that is 1,500 - 800 + 200 + 100
    // = 1,000.
    EXPECT_EQ(c.customerBalances, (RealMap{{"c1", 1000.0}, {"c2", 300.0}}));
    // December added 1,000 - 100 - 300 - 200 = 400 to s1, and 2,500 - 400 gives 2,100.
    EXPECT_EQ(c.supplierBalances, (RealMap{{"s1", 2100.0}}));
    EXPECT_EQ(c.customerNames, (std::map<std::string, std::string>{{"c1", "c1"}, {"c2", "c2"}}));
    // Names are kept beside the balances, so a closing can be shown by name without looking the
    // parties up.
    EXPECT_EQ(c.supplierNames.at("s1"), "s1");
    EXPECT_DOUBLE_EQ(c.totalSales, 5500);        // net of the month's returns
    EXPECT_DOUBLE_EQ(c.totalExpenses, 850);      // the trip's fuel included
    EXPECT_DOUBLE_EQ(c.totalReceipts, 900);
    EXPECT_DOUBLE_EQ(c.totalSupplierPayments, 1400);  // what was paid with the bill included
    EXPECT_EQ(MonthlyClosing::fromJson(stored("monthly_closings", c.id)).customerNames, c.customerNames);

    // Nothing moved since: not to be closed again. A receipt dated into
    // November afterwards marks it.
    EXPECT_TRUE(fs_->getClosingsToReclose({c}).empty());
    // Dated within November but stored after the closing, so the snapshot held in c no longer
    // agrees with the month's documents.
    doc("receipts", "late", {{"customerId", "c2"}, {"amount", 50.0}, {"receiptDate", "2025-11-28T10:00:00.000"}});
    EXPECT_EQ(fs_->getClosingsToReclose({c}), (std::set<std::string>{"B1_2025_11"}));
    // A fresh closing takes the late receipt in, and so it is not marked again.
    EXPECT_TRUE(fs_->getClosingsToReclose({fs_->closeMonth(2025, 11)}).empty());
}

TEST_F(FiguresTest, TodaysSalesAreNetOfTheDaysReturns) {
    clock::ScopedNow pin(DateTime::local(2025, 3, 5, 15, 0));
    // Returns reduce sales whether or not they were refunded in cash: 2,800 - 460 - 230 = 2,110.
    // Net profit follows from the reduced sales: 2,110 - 500 - 3,000 = -1,390. The 99 belongs to
    // the day before and is left out.
    dayStats("B1_2025-03-05", {{"totalSales", 2800.0}, {"totalExpenses", 500.0}, {"totalPurchases", 3000.0}});
    put("sales_returns", "t1", {{"businessId", "B1"}, {"totalReturnAmount", 460.0}, {"returnDate", "2025-03-05T11:00:00.000"}});
    put("sales_returns", "t2", {{"businessId", "B1"}, {"totalReturnAmount", 230.0}, {"refundMethod", "cash"},
                                {"returnDate", "2025-03-05T12:00:00.000"}});
    put("sales_returns", "t3", {{"businessId", "B1"}, {"totalReturnAmount", 99.0}, {"returnDate", "2025-03-04T12:00:00.000"}});
    EXPECT_EQ(fs_->getDashboardStats(),
              (RealMap{{"totalSales", 2110.0}, {"totalExpenses", 500.0}, {"totalPurchases", 3000.0}, {"netProfit", -1390.0}}));
}

TEST_F(FiguresTest, DashboardShowsTodaysFiguresOrZeros) {
    clock::ScopedNow pin(DateTime::local(2025, 3, 5, 15, 0));
    const RealMap zeros{{"totalSales", 0.0}, {"totalExpenses", 0.0}, {"totalPurchases", 0.0}, {"netProfit", 0.0}};
    // No document for today is a normal state, and it gives the full set of keys with zeros.
    EXPECT_EQ(fs_->getDashboardStats(), zeros);
    // totalSales is a whole number in the JSON and must still be read as a real. Net profit is
    // 5,000 - 800 - 3,000 = 1,200.
    dayStats("B1_2025-03-05", {{"totalSales", 5000}, {"totalExpenses", 800.0}, {"totalPurchases", 3000.0}});
    EXPECT_EQ(fs_->getDashboardStats(),
              (RealMap{{"totalSales", 5000.0}, {"totalExpenses", 800.0}, {"totalPurchases", 3000.0}, {"netProfit", 1200.0}}));
    // Today's figures are still stored, so the zeros now come from the failed read. The dashboard
    // does not pass the error on.
    db_->setUnavailable(true);
    EXPECT_EQ(fs_->getDashboardStats(), zeros);
}

TEST_F(FiguresTest, SalesmanActivityInTimeOrder) {
    // The order of 09:00 is stored before the van loading of 08:00, and the entries come from
    // three collections, so the time order checked below needs a sort across them.
    put("orders", "ord1", {{"businessId", "B1"}, {"assignedSalesmanId", "s1"}, {"orderNumber", "ORD-7"},
                           {"orderDate", "2025-03-05T09:00:00.000"}, {"totalAmount", 450}, {"customerName", "Shop"},
                           {"latitude", 27}, {"longitude", 85.5}});
    put("van_transactions", "vanload1", {{"businessId", "B1"}, {"salesmanId", "s1"}, {"type", "loading"},
                                         {"transactionDate", "2025-03-05T08:00:00.000"}});
    // Half a second before midnight, which checks that the day's last second is included.
    put("van_transactions", "vanret01", {{"businessId", "B1"}, {"salesmanId", "s1"}, {"type", "return_"},
                                         {"transactionDate", "2025-03-05T23:59:59.500"}});
    put("sales", "abcdefgh", {{"businessId", "B1"}, {"salesmanId", "s1"}, {"saleDate", "2025-03-05T10:30:00.000"},
                              {"totalAmount", 1200.0}, {"paymentStatus", "partial"}});
    // This sale and the next two each miss on one point: another salesman, the following midnight,
    // another business.
    put("sales", "other", {{"businessId", "B1"}, {"salesmanId", "s2"}, {"saleDate", "2025-03-05T10:00:00.000"}});
    put("sales", "nextday", {{"businessId", "B1"}, {"salesmanId", "s1"}, {"saleDate", "2025-03-06T00:00:00.000"}});
    put("sales", "theirs", {{"businessId", "B2"}, {"salesmanId", "s1"}, {"saleDate", "2025-03-05T11:00:00.000"}});

    // The 17:00 does not cut the day short: the van return at 23:59:59.500 is still among the four
    // entries.
    const auto entries = fs_->getSalesmanActivity("s1", DateTime::local(2025, 3, 5, 17, 0));
    ASSERT_EQ(entries.size(), 4u);
    const auto& van = entries[0];
    EXPECT_EQ(van.type, "van_loading");
    EXPECT_EQ(van.details, "Van Load");
    // Van documents here carry no amount, customer or status, so the entry falls back to 0, an
    // empty name and "completed".
    EXPECT_DOUBLE_EQ(van.amount, 0.0);
    EXPECT_EQ(van.customerName, "");
    EXPECT_EQ(van.status, "completed");
    const auto& order = entries[1];
    EXPECT_EQ(order.type, "order");
    EXPECT_EQ(order.details, "Order #ORD-7");
    EXPECT_DOUBLE_EQ(order.amount, 450);
    // The order has no status either, but its fallback is "pending".
    EXPECT_EQ(order.status, "pending");
    EXPECT_EQ(order.latitude, 27.0);  // a whole number is a position too
    EXPECT_EQ(order.longitude, 85.5);
    const auto& sale = entries[2];
    EXPECT_EQ(sale.type, "sale");
    // A sale is shown by the first six characters of its id: "abcdefgh" becomes "abcdef".
    EXPECT_EQ(sale.details, "Sale #abcdef");
    // A sale without a customer name reads "Unknown", where a van entry leaves the name empty.
    EXPECT_EQ(sale.customerName, "Unknown");
    EXPECT_EQ(sale.status, "partial");
    EXPECT_EQ(sale.timestamp, DateTime::local(2025, 3, 5, 10, 30));
    // Absent coordinates stay empty instead of becoming 0, which would be a real place on the map.
    EXPECT_FALSE(sale.latitude);
    // The type is "van_" followed by the stored value, so the underscore at the end of "return_"
    // is kept.
    EXPECT_EQ(entries[3].type, "van_return_");
    EXPECT_EQ(entries[3].details, "Van Return");
}

TEST_F(FiguresTest, AnUnreadableDocumentEndsTheGathering) {
    put("orders", "o1", {{"businessId", "B1"}, {"assignedSalesmanId", "s1"}, {"orderDate", "2025-03-05T11:00:00.000"}});
    // The latitude is text, so this sale cannot be read. Orders were gathered before it, and the
    // valid van loading is never added.
    put("sales", "s1", {{"businessId", "B1"}, {"salesmanId", "s1"}, {"saleDate", "2025-03-05T09:00:00.000"},
                        {"latitude", "north"}});
    put("van_transactions", "v1", {{"businessId", "B1"}, {"salesmanId", "s1"}, {"type", "loading"},
                                   {"transactionDate", "2025-03-05T08:00:00.000"}});
    // The failure does not reach the caller, who gets a shorter list instead of an exception.
    const auto entries = fs_->getSalesmanActivity("s1", DateTime::local(2025, 3, 5));
    ASSERT_EQ(entries.size(), 1u);  // gathered so far, unsorted
    EXPECT_EQ(entries[0].type, "order");
}

}  // namespace
}  // namespace tallyvo::testing
