// What is still owed on each sale is kept by the postings (sale, receipt,
// credited return) and must equal what settling the customer's whole history
// gives, the ageing's figure; customers stored before the figures were kept
// are settled from their records until the figures are rebuilt.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "posting_test_support.h"
#include "services/business_scope.h"
#include "services/receivables_book.h"
#include "services/sale_settlement.h"
#include "utils/customer_rules.h"
#include "utils/receipt_rules.h"

namespace tallyvo::testing {
namespace {

struct Step {
    enum Kind { sale, receipt, creditedReturn, refundedReturn } kind;
    std::string id;
    int day = 1;
    double amount = 0;  // a sale's quantity of 100 each; a receipt's money; a return's pieces
    double cash = 0;    // a sale's cash at the sale
    std::vector<std::string> named{};  // a receipt's bills, a return's sale
};

class SaleSettlementTest : public PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        putProduct("p1", 10000);
    }
    void putCustomerOwing(const std::string& id, double opening) {
        put("customers", id,
            {{"id", id}, {"businessId", "B1"}, {"name", "Customer " + id}, {"phone", "98" + id},
             {"openingBalance", opening}, {"outstandingBalance", opening}, {"createdBySalesmanId", "s1"},
             {"createdAt", "2025-01-01T00:00:00.000"}, {"updatedAt", "2025-01-01T00:00:00.000"},
             {"isActive", true}});
    }
    void run(const std::string& customerId, const Step& step) {
        const DateTime at = DateTime::local(2025, 3, step.day, 10, 0);
        if (step.kind == Step::sale) {
            SalesModel s = sale(step.id, {line("p1", step.amount)}, "owner", step.cash);
            s.customerId = customerId;
            s.saleDate = at;
            s.paymentStatus = step.cash <= 0 ? PaymentStatus::credit
                              : step.cash < s.totalAmount ? PaymentStatus::partial : PaymentStatus::paid;
            ASSERT_TRUE(fs_->createSale(s));
        } else if (step.kind == Step::receipt) {
            ReceiptModel r;
            r.id = step.id;
            r.customerId = customerId;
            r.customerName = "Customer " + customerId;
            r.amount = step.amount;
            r.receiptDate = at.addMicros(3600LL * 1000000);
            r.createdAt = r.receiptDate;
            r.linkedSaleIds = step.named;
            ASSERT_TRUE(fs_->createReceipt(r));
        } else {
            SalesReturnModel r;
            r.id = step.id;
            r.returnNumber = "RET-" + step.id;
            r.originalSaleId = step.named.front();
            r.customerId = customerId;
            r.refundMethod = step.kind == Step::creditedReturn ? "adjust_balance" : "cash";
            r.createdByRole = "owner";
            r.returnDate = at.addMicros(7200LL * 1000000);
            r.createdAt = r.returnDate;
            ReturnLineItem l;
            l.productId = "p1";
            l.productName = "Product p1";
            l.quantity = static_cast<std::int64_t>(step.amount);
            l.unitPrice = 100;
            l.returnAmount = step.amount * 100;
            l.conversionFactor = 1;
            l.sellingUnit = "pcs";
            r.lineItems = {l};
            r.totalReturnAmount = l.returnAmount;
            ASSERT_TRUE(fs_->createSalesReturn(r));
        }
    }
    template <class R>
    std::vector<R> all(const char* collection) {
        std::vector<R> out;
        const QuerySnapshot snap = db_->collection(collection).get();
        for (const auto& d : snap.docs()) out.push_back(recordOf<R>(d));
        return out;
    }
    // Opening balance owed by customer and owed by sale, "" keys dropped.
    static std::map<std::string, double> figures(const receivables::OpenBook& book) {
        std::map<std::string, double> out;
        for (const auto& [id, owed] : book.openingOwed) out["opening " + id] = owed;
        for (const auto& s : book.sales) out[s.sale.id] = s.owed;
        return out;
    }
    // As the book is read: newest sale first.
    receivables::OpenBook fromHistoryBook() {
        auto book = receivables::openBookFromRecords(all<SalesModel>("sales"), all<CustomerModel>("customers"),
                                                     all<ReceiptModel>("receipts"), all<SalesReturnModel>("sales_returns"));
        std::sort(book.sales.begin(), book.sales.end(), [](const auto& a, const auto& b) {
            return a.sale.saleDate != b.sale.saleDate ? a.sale.saleDate > b.sale.saleDate : a.sale.id > b.sale.id;
        });
        return book;
    }
    std::map<std::string, double> fromHistory() {
        return figures(receivables::openBookFromRecords(all<SalesModel>("sales"), all<CustomerModel>("customers"),
                                                        all<ReceiptModel>("receipts"),
                                                        all<SalesReturnModel>("sales_returns")));
    }
    // The customer's running total and count are what his sales still owe,
    // stored and settled from his whole history alike.
    void expectRunningTotals(const std::string& customer) {
        SCOPED_TRACE("running totals of " + customer);
        const Json c = stored("customers", customer);
        ASSERT_TRUE(sale_settlement::keepsFigures(c));
        double owed = 0;
        std::int64_t open = 0;
        const QuerySnapshot sales = db_->collection("sales").where("customerId", "==", customer).get();
        for (const auto& d : sales.docs()) {
            const auto it = d.data().find("owedAmount");
            if (it == d.data().end() || !it->is_number() || !(it->get<double>() > 0)) continue;
            owed += it->get<double>();
            ++open;
        }
        double settled = 0;
        for (const auto& s : receivables::openBookFromRecords(all<SalesModel>("sales"), all<CustomerModel>("customers"),
                                                              all<ReceiptModel>("receipts"),
                                                              all<SalesReturnModel>("sales_returns"))
                                 .sales)
            if (s.sale.customerId == customer) settled += s.owed;
        EXPECT_NEAR(c["salesOwed"].get<double>(), owed, 1e-6);
        EXPECT_NEAR(owed, settled, 1e-6);
        EXPECT_EQ(c["openSales"].get<std::int64_t>(), open);
    }
    static void expectSame(const std::map<std::string, double>& a, const std::map<std::string, double>& b) {
        ASSERT_EQ(a.size(), b.size());
        for (const auto& [k, v] : a) {
            ASSERT_TRUE(b.count(k)) << k;
            EXPECT_NEAR(v, b.at(k), 1e-6) << k;
        }
    }
};

TEST_F(SaleSettlementTest, KeptFiguresEqualTheHistorySettledAcrossSequences) {
    using K = Step::Kind;
    struct Case {
        const char* name;
        double opening;
        std::vector<Step> steps;
        std::map<std::string, double> owed;  // what is still owed, by sale ("opening" for the opening balance)
        std::map<std::string, std::string> status;
    };
    const std::vector<Case> cases = {
        {"opening balance first, then the oldest; a named bill first",
         500,
         {{K::sale, "a1", 1, 10}, {K::receipt, "ar1", 2, 300}, {K::sale, "a2", 3, 4, 100},
          {K::receipt, "ar2", 4, 400, 0, {"a2"}}, {K::receipt, "ar3", 5, 250}},
         {{"opening", 0}, {"a1", 1000 - 150}},
         {{"a1", "partial"}, {"a2", "paid"}}},
        {"credit in hand pays the next sales",
         -300,
         {{K::sale, "b1", 1, 2}, {K::sale, "b2", 2, 5}, {K::receipt, "br1", 3, 100}},
         {{"b2", 500 - 100 - 100}},
         {{"b1", "paid"}, {"b2", "partial"}}},
        {"a credited return settles its sale; a refunded one does not",
         0,
         {{K::sale, "c1", 1, 15}, {K::sale, "c2", 2, 3}, {K::receipt, "cr1", 3, 800}, {K::creditedReturn, "cx1", 3, 5, 0, {"c1"}},
          {K::refundedReturn, "cx2", 3, 1, 0, {"c2"}}, {K::receipt, "cr2", 4, 200}},
         {{"c2", 300}},
         {{"c1", "paid"}, {"c2", "credit"}}},
        {"paid beyond every debt, then sold again",
         0,
         {{K::sale, "d1", 1, 1}, {K::receipt, "dr1", 2, 300}, {K::sale, "d2", 3, 1, 50}, {K::sale, "d3", 4, 2}},
         {{"d3", 200 - 150}},
         {{"d1", "paid"}, {"d2", "paid"}, {"d3", "partial"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string customer = "k" + std::to_string(++n);
        putCustomerOwing(customer, c.opening);
        for (const Step& s : c.steps) run(customer, s);
        const auto book = readOpenBook(*fs_);
        std::map<std::string, double> owed;
        for (const auto& s : book.sales)
            if (s.sale.customerId == customer) owed[s.sale.id] = s.owed;
        if (book.openingOwed.count(customer)) owed["opening"] = book.openingOwed.at(customer);
        std::map<std::string, double> want = c.owed;
        std::erase_if(want, [](const auto& kv) { return !(kv.second > 0); });
        expectSame(owed, want);
        for (const auto& [sale, status] : c.status) EXPECT_EQ(stored("sales", sale)["paymentStatus"], status) << sale;
        expectRunningTotals(customer);
    }
    expectSame(figures(readOpenBook(*fs_)), fromHistory());
}

// The ageing and the reminders summed by the database (owed amounts by age
// bucket and customer) and each customer's invoices read when shown equal
// the old computation settling every record: advances, partial receipts,
// named bills, credited and refunded returns, opening balances, a stored
// balance with nothing owed, a customer whose figures are not kept and a
// sale without a customer record, at moments across every bucket edge.
TEST_F(SaleSettlementTest, AgeingFromTheDatabasesSumsEqualsTheOneSettledFromEveryRecord) {
    using K = Step::Kind;
    // Every step is posted by the month's end, none dated ahead of the clock.
    clock::ScopedNow monthEnd(DateTime::local(2025, 3, 31, 12, 0));
    putCustomerOwing("a", 500);
    for (const Step& s : std::vector<Step>{{K::sale, "a1", 1, 10},
                                           {K::receipt, "ar1", 2, 300},
                                           {K::sale, "a2", 10, 4, 100},
                                           {K::sale, "a3", 20, 6},
                                           {K::receipt, "ar2", 21, 200, 0, {"a3"}},
                                           {K::creditedReturn, "ax1", 22, 2, 0, {"a2"}},
                                           {K::refundedReturn, "ax2", 23, 1, 0, {"a1"}}})
        run("a", s);
    putCustomerOwing("b", -300);
    for (const Step& s : std::vector<Step>{{K::sale, "b1", 3, 2}, {K::sale, "b2", 25, 5}}) run("b", s);
    // The owner's edit of a bill's credit drops b's figures; his next
    // receipt settles him from his records and keeps them again.
    SalesModel edited = recordOf<SalesModel>(db_->collection("sales").doc("b2").get());
    edited.cashReceived = 100;
    edited.creditAmount = edited.totalAmount - edited.cashReceived;
    fs_->updateSale(edited);
    ASSERT_FALSE(sale_settlement::keepsFigures(stored("customers", "b")));
    run("b", {K::receipt, "br1", 26, 50});
    putCustomerOwing("c", 0);
    for (const Step& s : std::vector<Step>{{K::sale, "c1", 5, 7}, {K::receipt, "cr1", 6, 700}}) run("c", s);
    for (const char* id : {"a", "b", "c"}) expectRunningTotals(id);
    putCustomerOwing("u", 200);
    for (const Step& s : std::vector<Step>{{K::sale, "u1", 4, 3}, {K::sale, "u2", 28, 2, 50}}) run("u", s);
    // Figures not kept: as stored before they were.
    db_->collection("customers").doc("u").update(sale_settlement::droppedFigures());
    for (const char* id : {"u1", "u2"}) db_->collection("sales").doc(id).update(Json{{"owedAmount", nullptr}});
    // A stored balance with nothing on the records, and a sale whose customer has no record.
    put("customers", "e",
        {{"id", "e"}, {"businessId", "B1"}, {"name", "Customer e"}, {"phone", "98e"}, {"openingBalance", 0},
         {"outstandingBalance", 75}, {"createdBySalesmanId", "s1"}, {"createdAt", "2025-01-01T00:00:00.000"},
         {"updatedAt", "2025-01-01T00:00:00.000"}, {"isActive", true}});
    SalesModel ghost = sale("g1", {line("p1", 4)}, "owner", 0);
    ghost.customerId = "ghost";
    ghost.customerName = "Ghost Mart";
    ghost.businessId = "B1";
    // Recent at every moment below: older sales of a customer without a
    // record are not looked for (that would read every old open sale).
    ghost.saleDate = DateTime::local(2025, 6, 20, 9, 0);
    ghost.paymentStatus = PaymentStatus::credit;
    put("sales", ghost.id, ghost.toJson());

    const DateTime a2 = DateTime::local(2025, 3, 10, 10, 0);
    const auto day = DateTime::kMicrosPerDay;
    for (const DateTime& now : {DateTime::local(2025, 3, 31, 12, 0), a2.addMicros(31 * day - 1), a2.addMicros(31 * day),
                                a2.addMicros(61 * day), a2.addMicros(91 * day - 1), a2.addMicros(91 * day),
                                DateTime::local(2025, 9, 1, 8, 0)}) {
        SCOPED_TRACE(now.toIso());
        const auto want = receivables::buildAgingReport(all<SalesModel>("sales"), all<CustomerModel>("customers"),
                                                        all<ReceiptModel>("receipts"),
                                                        all<SalesReturnModel>("sales_returns"), std::nullopt, now);
        const auto summary = readOwedSummary(*fs_, now);
        const auto got = receivables::buildAgingReport(summary, now);
        ASSERT_EQ(got.rows.size(), want.rows.size());
        EXPECT_EQ(got.customers, want.customers);
        EXPECT_NEAR(got.grandTotal, want.grandTotal, 1e-6);
        for (int b = 0; b < 4; ++b) EXPECT_NEAR(got.buckets[b], want.buckets[b], 1e-6) << b;
        for (const auto& w : want.rows) {
            SCOPED_TRACE(w.customerId);
            const auto g = std::find_if(got.rows.begin(), got.rows.end(),
                                        [&](const auto& r) { return r.customerId == w.customerId; });
            ASSERT_NE(g, got.rows.end());
            for (int b = 0; b < 4; ++b)
                EXPECT_NEAR(g->bucket(static_cast<receivables::AgeBucket>(b)), w.bucket(static_cast<receivables::AgeBucket>(b)), 1e-6);
            EXPECT_EQ(g->phone, w.phone);
            auto row = *g;
            if (!row.invoicesRead) receivables::fillInvoices(row, readOwedBook(*fs_, {row.customerId}), now);
            ASSERT_EQ(row.invoices.size(), w.invoices.size());
            for (std::size_t i = 0; i < w.invoices.size(); ++i) {
                EXPECT_EQ(row.invoices[i].invoiceNumber, w.invoices[i].invoiceNumber);
                EXPECT_NEAR(row.invoices[i].outstanding, w.invoices[i].outstanding, 1e-6);
                EXPECT_EQ(row.invoices[i].daysOld, w.invoices[i].daysOld);
                EXPECT_EQ(row.invoices[i].bucket, w.invoices[i].bucket);
            }
        }
        const auto never = [](const std::string&) -> std::optional<DateTime> { return std::nullopt; };
        const auto wantRows = receivables::buildReminderRows(fromHistoryBook(), never);
        auto gotRows = receivables::buildReminderRows(summary, never, now);
        ASSERT_EQ(gotRows.size(), wantRows.size());
        for (std::size_t i = 0; i < wantRows.size(); ++i) {
            SCOPED_TRACE(wantRows[i].customerId);
            auto& g = gotRows[i];
            EXPECT_EQ(g.customerId, wantRows[i].customerId);  // largest first
            EXPECT_NEAR(g.totalDue, wantRows[i].totalDue, 1e-6);
            EXPECT_EQ(g.invoiceCount, wantRows[i].invoiceCount);
            EXPECT_EQ(receivables::isOverdue(g, now), receivables::isOverdue(wantRows[i], now));
            if (!g.invoicesRead) receivables::fillInvoices(g, readOwedBook(*fs_, {g.customerId}));
            EXPECT_EQ(g.oldestSaleDate, wantRows[i].oldestSaleDate);
            ASSERT_EQ(g.invoices.size(), wantRows[i].invoices.size());
            for (std::size_t k = 0; k < g.invoices.size(); ++k) {
                EXPECT_EQ(g.invoices[k].invoiceNumber, wantRows[i].invoices[k].invoiceNumber);
                EXPECT_NEAR(g.invoices[k].amount, wantRows[i].invoices[k].amount, 1e-6);
            }
        }
    }
    // The sums came from the database: the settled customers' sales were not read.
    const auto summary = readOwedSummary(*fs_, DateTime::local(2025, 4, 1));
    for (const auto& s : summary.settled.sales) EXPECT_TRUE(s.sale.customerId == "u" || s.sale.customerId == "ghost");
    EXPECT_TRUE(summary.owed.count("a") > 0 && summary.owed.count("b") > 0);
}

// A debt's age is its whole days of 24 hours, on the ageing and the
// reminders alike, from the records or from the database's sums, at every
// hour around midnight in Kathmandu, for a sale dated in local time or as a
// UTC instant: 23:50 on 30 October is 31 days old from 23:50 on 30
// November, and 30 days a minute before.
TEST_F(SaleSettlementTest, DaysOldAreWholeDaysOnTheAgeingAndTheRemindersAtEveryHour) {
    const clock::ScopedZone kathmandu(std::make_shared<FixedZone>(5 * 3600 + 45 * 60));
    const DateTime sold = DateTime::local(2025, 10, 30, 23, 50);
    for (const auto& [customer, date] : {std::pair{"l", sold}, {"u", sold.toUtc()}}) {
        putCustomerOwing(customer, 0);
        clock::ScopedNow at(sold);
        SalesModel s = sale(std::string("S") + customer, {line("p1", 1)}, "owner", 0);
        s.customerId = customer;
        s.customerName = std::string("Customer ") + customer;
        s.saleDate = s.createdAt = s.updatedAt = date;
        s.paymentStatus = PaymentStatus::credit;
        ASSERT_TRUE(fs_->createSale(s));
    }
    const auto minute = 60 * DateTime::kMicrosPerSecond;
    struct Case {
        DateTime now;
        std::int64_t days;
    };
    for (const Case& c : {Case{DateTime::local(2025, 11, 30, 23, 49), 30}, {DateTime::local(2025, 11, 30, 23, 50), 31},
                          {DateTime::local(2025, 11, 30, 23, 59, 59), 31}, {DateTime::local(2025, 12, 1, 0, 0), 31},
                          {DateTime::local(2025, 12, 1, 5, 44), 31}, {DateTime::local(2025, 12, 1, 5, 46), 31},
                          {DateTime::local(2025, 12, 1, 23, 49), 31}, {DateTime::local(2025, 12, 1, 23, 50), 32},
                          {DateTime::local(2025, 11, 30, 18, 4), 30}, {DateTime::local(2025, 11, 30, 18, 6), 30},
                          {sold.addMicros(-minute), 0}, {sold.addMicros(minute), 0}}) {
        SCOPED_TRACE(c.now.toIso());
        const clock::ScopedNow pinned(c.now);
        const auto never = [](const std::string&) -> std::optional<DateTime> { return std::nullopt; };
        const auto fromRecords = receivables::buildAgingReport(all<SalesModel>("sales"), all<CustomerModel>("customers"),
                                                               {}, {}, std::nullopt, c.now);
        const auto summary = readOwedSummary(*fs_, c.now);
        auto summed = receivables::buildAgingReport(summary, c.now);
        auto reminders = receivables::buildReminderRows(summary, never, c.now);
        const auto remindersFromRecords = receivables::buildReminderRows(fromHistoryBook(), never);
        ASSERT_EQ(fromRecords.rows.size(), 2u);
        ASSERT_EQ(summed.rows.size(), 2u);
        ASSERT_EQ(reminders.size(), 2u);
        for (int b = 0; b < 4; ++b) EXPECT_DOUBLE_EQ(summed.buckets[b], fromRecords.buckets[b]) << b;
        EXPECT_DOUBLE_EQ(fromRecords.buckets[static_cast<int>(receivables::ageBucket(c.days))], 200);
        for (auto& row : summed.rows) {
            if (!row.invoicesRead) receivables::fillInvoices(row, readOwedBook(*fs_, {row.customerId}), c.now);
            ASSERT_EQ(row.invoices.size(), 1u);
            EXPECT_EQ(row.invoices[0].daysOld, c.days) << row.customerId;
        }
        for (const auto& row : fromRecords.rows) EXPECT_EQ(row.invoices.at(0).daysOld, c.days) << row.customerId;
        for (std::size_t i = 0; i < reminders.size(); ++i) {
            auto& r = reminders[i];
            EXPECT_EQ(receivables::isOverdue(r, c.now), c.days > 30) << r.customerId;
            if (!r.invoicesRead) receivables::fillInvoices(r, readOwedBook(*fs_, {r.customerId}));
            EXPECT_EQ(receivables::oldestAgeDays(r, c.now), c.days) << r.customerId;
            EXPECT_EQ(receivables::oldestAgeDays(remindersFromRecords.at(i), c.now), c.days);
        }
    }
}

TEST_F(SaleSettlementTest, CustomersWithoutFiguresAreSettledFromTheirRecordsUntilRebuilt) {
    putCustomerOwing("old", 1000);
    run("old", {Step::sale, "o1", 1, 20});
    run("old", {Step::receipt, "or1", 2, 2500});
    const auto kept = figures(readOpenBook(*fs_));
    // As stored before the figures were kept: none on the customer or his sales.
    db_->collection("customers").doc("old").update(Json{{"openingOwed", nullptr}, {"creditLeft", nullptr}});
    db_->collection("sales").doc("o1").update(Json{{"owedAmount", nullptr}, {"paymentStatus", "credit"}});
    ASSERT_FALSE(sale_settlement::keepsFigures(stored("customers", "old")));
    expectSame(figures(readOpenBook(*fs_)), kept);
    expectSame(kept, {{"o1", 500}});

    EXPECT_EQ(sale_settlement::rebuildSettlements(*db_, "B1"), 1u);
    expectRunningTotals("old");
    EXPECT_NEAR(stored("sales", "o1")["owedAmount"].get<double>(), 500, 1e-9);
    EXPECT_EQ(stored("sales", "o1")["paymentStatus"], "partial");
    EXPECT_EQ(sale_settlement::rebuildSettlements(*db_, "B1"), 0u);

    // The next receipt of one without figures settles him from history first.
    db_->collection("customers").doc("old").update(Json{{"openingOwed", nullptr}});
    run("old", {Step::receipt, "or2", 3, 500});
    EXPECT_EQ(stored("sales", "o1")["paymentStatus"], "paid");
    EXPECT_TRUE(figures(readOpenBook(*fs_)).empty());
}

// A new customer starts with figures of his own, so his balance reads his
// document alone; one whose figures older postings kept lacks only the
// total and count of his open sales, which the rebuild takes from those
// sales alone (his history stays unread).
TEST_F(SaleSettlementTest, RunningTotalsStartWithTheCustomerAndOlderFiguresGainThemFromTheOpenSales) {
    CustomerModel fresh;
    fresh.id = "w";
    fresh.name = "Customer w";
    fresh.phone = "9800000111";
    fresh.openingBalance = fresh.outstandingBalance = -250;
    ASSERT_FALSE(fs_->createCustomerIfPhoneFree(fresh, std::nullopt).has_value());
    const Json w = stored("customers", "w");
    ASSERT_TRUE(sale_settlement::keepsFigures(w));
    EXPECT_EQ(w["creditLeft"], 250.0);
    EXPECT_EQ(w["openingOwed"], 0.0);
    EXPECT_EQ(w["openSales"], 0);
    EXPECT_NEAR(fs_->calculateCustomerBalance("w"), -250, 1e-9);
    run("w", {Step::sale, "w1", 1, 4});  // 400, of which the advance pays 250
    expectRunningTotals("w");
    EXPECT_NEAR(fs_->calculateCustomerBalance("w"), 150, 1e-9);

    putCustomerOwing("v", 300);
    run("v", {Step::sale, "v1", 1, 10});
    run("v", {Step::receipt, "vr1", 2, 500});  // the opening 300, then 200 of v1
    run("v", {Step::sale, "v2", 3, 2});
    db_->collection("customers").doc("v").update(Json{{"salesOwed", nullptr}, {"openSales", nullptr}});
    ASSERT_FALSE(sale_settlement::keepsFigures(stored("customers", "v")));
    // Were his history read, the receipt gone would reopen his opening balance.
    db_->collection("receipts").doc("vr1").remove();
    EXPECT_EQ(sale_settlement::rebuildSettlements(*db_, "B1"), 1u);
    const Json v = stored("customers", "v");
    ASSERT_TRUE(sale_settlement::keepsFigures(v));
    EXPECT_NEAR(v["salesOwed"].get<double>(), 800 + 200, 1e-9);
    EXPECT_EQ(v["openSales"], 2);
    EXPECT_EQ(v["openingOwed"], 0.0);
    EXPECT_NEAR(stored("sales", "v1")["owedAmount"].get<double>(), 800, 1e-9);
}

// Receipt entry's unpaid bills from the running figures (his open sales
// alone) equal those settled from his whole history, also with a sale and
// a receipt the device has not pushed yet.
TEST_F(SaleSettlementTest, UnpaidBillsFromTheRunningFiguresEqualThoseFromTheHistory) {
    using K = Step::Kind;
    putCustomerOwing("r", 400);
    for (const Step& s : std::vector<Step>{{K::sale, "r1", 1, 10},
                                           {K::receipt, "rr1", 2, 600},
                                           {K::sale, "r2", 3, 4, 100},
                                           {K::sale, "r3", 4, 6},
                                           {K::receipt, "rr2", 5, 150, 0, {"r3"}},
                                           {K::creditedReturn, "rx1", 6, 2, 0, {"r2"}}})
        run("r", s);
    const auto customer = recordOf<CustomerModel>(db_->collection("customers").doc("r").get());
    const auto open = readOpenAccount(*fs_, "r");
    ASSERT_TRUE(open.has_value());

    SalesModel pendingSale = sale("r4", {line("p1", 3)}, "owner", 0);
    pendingSale.customerId = "r";
    pendingSale.saleDate = DateTime::local(2025, 3, 8, 10, 0);
    ReceiptModel pendingReceipt;
    pendingReceipt.id = "rr3";
    pendingReceipt.customerId = "r";
    pendingReceipt.amount = 900;
    pendingReceipt.receiptDate = DateTime::local(2025, 3, 9, 10, 0);
    pendingReceipt.linkedSaleIds = {"r4"};

    struct Case {
        const char* name;
        std::vector<SalesModel> sales;
        std::vector<ReceiptModel> receipts;
    };
    for (const Case& c : {Case{"nothing pending", {}, {}}, Case{"a sale pending", {pendingSale}, {}},
                          Case{"a sale and a receipt pending", {pendingSale}, {pendingReceipt}}}) {
        SCOPED_TRACE(c.name);
        auto sales = all<SalesModel>("sales");
        auto receipts = all<ReceiptModel>("receipts");
        sales.insert(sales.end(), c.sales.begin(), c.sales.end());
        receipts.insert(receipts.end(), c.receipts.begin(), c.receipts.end());
        const auto want = receipt_rules::unpaidBills(customer, sales, receipts, all<SalesReturnModel>("sales_returns"));
        const auto got = receipt_rules::unpaidBillsFromOpen(open->sales, open->openingOwed, open->creditLeft, c.sales,
                                                            c.receipts);
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].sale.id, want[i].sale.id);
            EXPECT_NEAR(got[i].due, want[i].due, 1e-6) << want[i].sale.id;
        }
    }
    // Figures not kept yet: the history tells.
    db_->collection("customers").doc("r").update(Json{{"openingOwed", nullptr}});
    EXPECT_FALSE(readOpenAccount(*fs_, "r").has_value());
}

// The balance every screen shows, read from the running figures (open
// sales' owed amounts + opening still owed - credit left), equals the one
// summed from the whole history (opening + credit - receipts - credited
// returns) on every kind of account, read one by one, for a whole list at
// once, by a salesman, and for customers whose figures are not kept yet.
TEST_F(SaleSettlementTest, BalancesFromTheRunningFiguresEqualTheHistorySums) {
    using K = Step::Kind;
    struct Case {
        const char* name;
        double opening;
        std::vector<Step> steps;
        double balance;
    };
    const std::vector<Case> cases = {
        {"nothing but an opening balance", 750, {}, 750},
        {"an advance and nothing sold", -300, {}, -300},
        {"an advance paying the next sales", -300, {{K::sale, "b1", 1, 2}, {K::sale, "b2", 2, 5}, {K::receipt, "br1", 3, 100}}, 300},
        {"opening first, a named bill, part payments",
         500,
         {{K::sale, "a1", 1, 10}, {K::receipt, "ar1", 2, 300}, {K::sale, "a2", 3, 4, 100},
          {K::receipt, "ar2", 4, 400, 0, {"a2"}}, {K::receipt, "ar3", 5, 250}},
         850},
        {"paid beyond every debt: a negative balance",
         100,
         {{K::sale, "d1", 1, 1}, {K::receipt, "dr1", 2, 700}, {K::sale, "d2", 3, 1, 100}},
         -500},
        {"a credited return lowers it, a refunded one does not",
         0,
         {{K::sale, "c1", 1, 15}, {K::sale, "c2", 2, 3}, {K::receipt, "cr1", 3, 800},
          {K::creditedReturn, "cx1", 3, 5, 0, {"c1"}}, {K::refundedReturn, "cx2", 3, 1, 0, {"c2"}}},
         500},
        {"a credited return beyond what is owed leaves credit",
         0,
         {{K::sale, "e1", 1, 4}, {K::receipt, "er1", 2, 350}, {K::creditedReturn, "ex1", 3, 2, 0, {"e1"}}},
         -150},
        {"cash sales only", 0, {{K::sale, "f1", 1, 3, 300}, {K::sale, "f2", 2, 1, 100}}, 0},
    };
    std::vector<std::string> ids;
    for (const Case& c : cases) {
        const std::string id = "k" + std::to_string(ids.size() + 1);
        putCustomerOwing(id, c.opening);
        for (const Step& s : c.steps) run(id, s);
        ids.push_back(id);
    }
    // Enough customers that the list reads its figures in one grouped pass.
    for (int i = 0; i < 45; ++i) putCustomerOwing("z" + std::to_string(i), i % 3 == 0 ? 0 : 10.0 * i);
    ASSERT_GE(sale_settlement::rebuildSettlements(*db_, "B1"), 45u);  // and those with no posting yet
    // One account whose figures were dropped (a document written whole):
    // his records tell, and the others keep theirs.
    db_->collection("customers").doc("k4").update(Json{{"openingOwed", nullptr}, {"creditLeft", nullptr}});
    ASSERT_FALSE(sale_settlement::keepsFigures(stored("customers", "k4")));

    const auto customers = all<CustomerModel>("customers");
    const auto sales = all<SalesModel>("sales");
    const auto receipts = all<ReceiptModel>("receipts");
    const auto returns = all<SalesReturnModel>("sales_returns");
    const auto expectBalances = [&](const std::map<std::string, double>& got, const char* reading) {
        SCOPED_TRACE(reading);
        ASSERT_EQ(got.size(), customers.size());
        for (const auto& c : customers)
            EXPECT_NEAR(got.at(c.id), customer_rules::balanceFromRecords(c, sales, receipts, returns), 0.005) << c.id;
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_NEAR(fs_->calculateCustomerBalance(ids[i]), cases[i].balance, 0.005);
        const auto c = recordOf<CustomerModel>(db_->collection("customers").doc(ids[i]).get());
        EXPECT_NEAR(fs_->getCustomerBalances({c}).at(ids[i]), cases[i].balance, 0.005);
    }
    expectBalances(fs_->getCustomerBalances(customers), "the whole list");
    EXPECT_FALSE(sale_settlement::keepsFigures(stored("customers", "k4")));  // one alone is not rebuilt

    session_.setCurrentUser(makeUser("s1", "B1", UserRole::salesman, "s1"));
    expectBalances(fs_->getCustomerBalances(customers), "a salesman's list");

    // Many without figures (a firm stored before they were kept): the
    // office settles them all once, then reads the figures.
    for (const auto& c : customers)
        db_->collection("customers").doc(c.id).update(Json{{"openingOwed", nullptr}, {"creditLeft", nullptr}});
    expectBalances(fs_->getCustomerBalances(customers), "a salesman's list, nothing settled");
    EXPECT_FALSE(sale_settlement::keepsFigures(stored("customers", "k1")));  // a salesman writes no figures
    setBusiness("B1");
    expectBalances(fs_->getCustomerBalances(customers), "the office's list, nothing settled");
    for (const auto& id : ids) EXPECT_TRUE(sale_settlement::keepsFigures(stored("customers", id))) << id;
}

// Settling every customer of a large firm reads the records a chunk of
// customers at a time: the figures are the history's on either side of
// each chunk's edge, and a record naming no customer of the business in
// the middle of a range is left alone.
TEST_F(SaleSettlementTest, SettlingEveryCustomerInChunksEqualsEachOnesHistory) {
    using K = Step::Kind;
    std::vector<std::string> ids;
    for (int i = 0; i < 430; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "m%03d", i);
        ids.push_back(id);
        putCustomerOwing(id, i % 4 == 0 ? 200.0 : 0.0);
    }
    // At each edge of the chunks and in their middle.
    for (const int i : {0, 1, 100, 199, 200, 201, 399, 400, 429}) {
        const std::string& id = ids[static_cast<std::size_t>(i)];
        run(id, {K::sale, id + "s1", 1, 3});
        run(id, {K::sale, id + "s2", 2, 4, 100});
        run(id, {K::receipt, id + "r1", 3, i % 2 == 0 ? 250.0 : 900.0});
        run(id, {K::creditedReturn, id + "x1", 4, 1, 0, {id + "s2"}});
    }
    run(ids[150], {K::sale, "ghost-sale", 5, 2});
    db_->collection("sales").doc("ghost-sale").update(Json{{"customerId", "m150x"}, {"owedAmount", 77}});
    const Json ghostBefore = stored("sales", "ghost-sale");
    for (const auto& id : ids)
        db_->collection("customers").doc(id).update(Json{{"openingOwed", nullptr}, {"creditLeft", nullptr}});
    const auto storedSales = db_->collection("sales").get();
    for (const auto& d : storedSales.docs())
        if (d.id() != "ghost-sale") db_->collection("sales").doc(d.id()).update(Json{{"owedAmount", nullptr}});

    EXPECT_EQ(sale_settlement::rebuildSettlements(*db_, "B1", true), ids.size());
    const auto customers = all<CustomerModel>("customers");
    const auto sales = all<SalesModel>("sales");
    const auto receipts = all<ReceiptModel>("receipts");
    const auto returns = all<SalesReturnModel>("sales_returns");
    const auto balances = fs_->getCustomerBalances(customers);
    for (const auto& c : customers)
        EXPECT_NEAR(balances.at(c.id), customer_rules::balanceFromRecords(c, sales, receipts, returns), 0.005) << c.id;
    for (const int i : {0, 199, 200, 400, 429}) expectRunningTotals(ids[static_cast<std::size_t>(i)]);
    EXPECT_EQ(stored("sales", "ghost-sale"), ghostBefore);
}

// The owner's edit of a sale changes its credit without a posting: the
// running figures would fall behind it, so the customers it touches are
// settled from their records again, and balances follow the edit.
TEST_F(SaleSettlementTest, AnOwnersEditOfASalesCreditOrCustomerIsSettledAgain) {
    using K = Step::Kind;
    putCustomerOwing("m", 100);
    putCustomerOwing("n", 0);
    for (const Step& s : std::vector<Step>{{K::sale, "m1", 1, 10}, {K::receipt, "mr1", 2, 400}}) run("m", s);
    const auto balanceFromHistory = [&](const std::string& id) {
        return customer_rules::balanceFromRecords(recordOf<CustomerModel>(db_->collection("customers").doc(id).get()),
                                                  all<SalesModel>("sales"), all<ReceiptModel>("receipts"),
                                                  all<SalesReturnModel>("sales_returns"));
    };
    SalesModel edited = recordOf<SalesModel>(db_->collection("sales").doc("m1").get());
    edited.cashReceived = 500;
    edited.creditAmount = edited.totalAmount - edited.cashReceived;
    fs_->updateSale(edited);
    EXPECT_FALSE(sale_settlement::keepsFigures(stored("customers", "m")));
    EXPECT_NEAR(fs_->calculateCustomerBalance("m"), balanceFromHistory("m"), 0.005);
    EXPECT_NEAR(fs_->calculateCustomerBalance("m"), 100 + 500 - 400, 0.005);

    run("m", {K::receipt, "mr2", 3, 50});  // settled from his records, then kept again
    expectRunningTotals("m");
    EXPECT_NEAR(fs_->calculateCustomerBalance("m"), 150, 0.005);

    edited = recordOf<SalesModel>(db_->collection("sales").doc("m1").get());
    edited.customerId = "n";
    fs_->updateSale(edited);
    for (const char* id : {"m", "n"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(sale_settlement::keepsFigures(stored("customers", id)));
        EXPECT_NEAR(fs_->calculateCustomerBalance(id), balanceFromHistory(id), 0.005);
    }
    EXPECT_NEAR(fs_->calculateCustomerBalance("n"), 500, 0.005);

    // A note or a line's text alone leaves the figures as they are.
    run("n", {K::receipt, "nr1", 4, 10});
    edited = recordOf<SalesModel>(db_->collection("sales").doc("m1").get());
    edited.notes = "delivered late";
    fs_->updateSale(edited);
    EXPECT_TRUE(sale_settlement::keepsFigures(stored("customers", "n")));
}

}  // namespace
}  // namespace tallyvo::testing
