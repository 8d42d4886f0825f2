// The dashboard and profit and loss loads, whose totals the database sums,
// against the same figures computed from every record read, on four years
// of two businesses with records at the edges of their months and years.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <random>

#include "platform/database/sqlite_document_db.h"
#include "screens/reports/dashboard_figures.h"
#include "screens/reports/profit_loss_figures.h"
#include "services/data_test_support.h"
#include "services/period.h"

namespace tallyvo::report_totals {
namespace {

// Amounts are compared as whole hundredths, because sums added in different orders can differ in
// their last binary digits. For example, 0.1 + 0.2 and 0.3 are unequal doubles, but both become 30
// here.
std::int64_t paisa(double amount) { return std::llround(amount * 100); }

// EXPECT lets the loop go on after a mismatch, so one run lists all the wrong months. The index
// starts at 0 and the message adds 1, so January reads as month 1.
void expectSameMonths(const dashboard::Months& got, const dashboard::Months& want, const char* what) {
    for (std::size_t m = 0; m < got.size(); ++m) EXPECT_EQ(paisa(got[m]), paisa(want[m])) << what << " month " << m + 1;
}

// Ranks are compared position by position, so items of equal value must also come out in the same
// order. The size check has to be fatal because the loop indexes both lists by one length; it
// leaves this helper, not the calling test.
void expectSameRanks(const std::vector<dashboard::RankedItem>& got, const std::vector<dashboard::RankedItem>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].id, want[i].id) << i;
        EXPECT_EQ(got[i].name, want[i].name) << i;
        EXPECT_EQ(paisa(got[i].value), paisa(want[i].value)) << i;
    }
}

// The trace puts the row's label on each failure below, which would otherwise not tell which month
// or year was wrong. Counts are compared as they are, money through paisa().
void expectSameRow(const profit_loss::Row& got, const profit_loss::Row& want) {
    SCOPED_TRACE(want.label);
    EXPECT_EQ(got.label, want.label);
    EXPECT_EQ(got.periodStart, want.periodStart);
    EXPECT_EQ(paisa(got.revenue), paisa(want.revenue));
    EXPECT_EQ(paisa(got.purchases), paisa(want.purchases));
    EXPECT_EQ(paisa(got.expenses), paisa(want.expenses));
    EXPECT_EQ(paisa(got.grossProfit), paisa(want.grossProfit));
    EXPECT_EQ(paisa(got.netProfit), paisa(want.netProfit));
    EXPECT_EQ(got.salesCount, want.salesCount);
    EXPECT_EQ(got.purchaseCount, want.purchaseCount);
    EXPECT_EQ(got.expenseCount, want.expenseCount);
}

class ReportTotalsTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one gets its own directory and
    // database, filled with the same records.
    ReportTotalsTest() {
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "shop");
        fs_ = std::make_unique<FirestoreService>(*db_, session_);
        // The fixed seed makes each run draw the same numbers. All the records share this one
        // generator, so adding, removing or moving a draw changes all the records made after it.
        std::mt19937 rng(11);
        // Whole days, a month's first instant or its last microsecond.
        auto moment = [&rng] {
            // Years run from 2022 to 2025 and months from 1 to 12.
            const int y = 2022 + static_cast<int>(rng() % 4);
            const int m = 1 + static_cast<int>(rng() % 12);
            // About a quarter of the records fall on a month's first instant and a quarter on its
            // last, where a wrong range bound would move them to another month. The rest fall on a
            // whole hour of days 1 to 28, which exist in February too.
            switch (rng() % 4) {
                case 0: return monthRange(y, m).first;
                case 1: return monthRange(y, m).second;
                default: return DateTime::local(y, m, 1 + static_cast<int>(rng() % 28), static_cast<int>(rng() % 24));
            }
        };
        // Whole paisa, as amounts are kept.
        auto money = [&rng](int most) { return static_cast<double>(rng() % static_cast<unsigned>(most)) / 100.0; };
        // The batch gathers 500 records for each business, 300 sales, 100 purchases and 100
        // expenses, and one commit after the loops writes them.
        WriteBatch batch = db_->batch();
        for (const char* business : {"B1", "B2"}) {
            for (int i = 0; i < 300; ++i) {
                const std::string id = std::string(business) + "-" + std::to_string(i);
                SalesModel s;
                s.id = "s" + id;
                s.businessId = business;
                s.saleDate = moment();
                // With 12 customers and 15 products for 300 sales, ids repeat often, so the
                // rankings have to group many records under one id.
                const int c = static_cast<int>(rng() % 12);
                s.customerId = "c" + std::to_string(c);
                // Even-numbered sales carry the longer name, so one customer id appears under two
                // names. The summed and the computed ranking must then settle on the same name,
                // which expectSameRanks checks.
                s.customerName = "Shop " + std::to_string(c) + (i % 2 ? "" : " (renamed)");
                // Both lines may draw the same product, so one sale can count twice towards it.
                for (int k = 0; k < 2; ++k) {
                    SalesLineItem l;
                    const int p = static_cast<int>(rng() % 15);
                    l.productId = "p" + std::to_string(p);
                    l.productName = "Product " + std::to_string(p);
                    l.quantity = 1 + rng() % 5;
                    l.unitPrice = money(500'000);
                    // About one line in three has a discount. It is taken off the line as a whole,
                    // not off each unit.
                    l.discount = rng() % 3 == 0 ? 1.25 : 0;
                    l.baseQuantity = l.quantity;
                    // The sale's total is built from its lines, so totals by sale and totals by
                    // product agree: 3 units at 200.00 less 1.25 add 598.75.
                    s.totalAmount += l.quantity * l.unitPrice - l.discount;
                    s.lineItems.push_back(l);
                }
                batch.set(db_->collection("sales").doc(s.id), s.toJson());
                // Every third pass, 0, 3 and so on to 297, also adds one purchase and one expense,
                // each with its own drawn date.
                if (i % 3 == 0) {
                    PurchaseModel p;
                    p.id = "p" + id;
                    p.businessId = business;
                    p.date = moment();
                    p.totalAmount = money(5'000'000);
                    // The bill discount, 0.00 to 99.99, is drawn apart from the total, so the two
                    // vary independently.
                    p.billDiscount = static_cast<double>(rng() % 10000) / 100.0;
                    batch.set(db_->collection("purchases").doc(p.id), p.toJson());
                    ExpenseModel e;
                    e.id = "e" + id;
                    e.businessId = business;
                    e.date = moment();
                    e.amount = money(250'000);
                    batch.set(db_->collection("expenses").doc(e.id), e.toJson());
                }
            }
        }
        batch.commit();
        // B2 alone holds 2021 and 2026, which B1's figures must not list.
        SalesModel other;
        other.id = "old-B2";
        other.businessId = "B2";
        // The year 2021 appears in a sale alone and 2026 in an expense alone, so a year list built
        // from a single kind of record would miss one of them.
        other.saleDate = DateTime::local(2021, 5, 5);
        other.totalAmount = 999;
        db_->collection("sales").doc(other.id).set(other.toJson());
        ExpenseModel late;
        late.id = "late-B2";
        late.businessId = "B2";
        late.date = DateTime::local(2026, 1, 1);
        late.amount = 5;
        db_->collection("expenses").doc(late.id).set(late.toJson());
    }

    // The dashboard as it loaded by reading every record of its ranges.
    dashboard::Figures dashboardRead(int wanted) {
        // The years come from the same service call for whichever business the session's user
        // belongs to; 2026 is passed as the current year.
        const auto years = dashboard::yearList(fs_->getRecordYears(), 2026);
        // The wanted year may have no records, as with 2030, so everything below uses the year
        // chosen here and not the one asked for.
        const int year = dashboard::chooseYear(years, wanted);
        std::vector<SalesModel> sales;
        // Adds one year's sales to the shared list; calling it twice for the same year would
        // double that year's figures.
        auto addYear = [&](int y) {
            SalesQuery q;
            std::tie(q.startDate, q.endDate) = yearRange(y);
            for (auto& s : fs_->getSales(q)) sales.push_back(std::move(s));
        };
        addYear(year);
        // The comparison chart needs sales of other years too. The chosen year is skipped because
        // it was added just above.
        for (int y : dashboard::comparisonYears(years))
            if (y != year) addYear(y);
        // Purchases and expenses are read for the chosen year alone, unlike the sales.
        const auto [from, to] = yearRange(year);
        return dashboard::compute(sales, fs_->getPurchasesBetween(from, to), fs_->getExpensesBetween(from, to), years,
                                  year);
    }

    // Members are destroyed in reverse order: the service goes first, then the database and
    // session it was built on, and the directory holding the database last.
    QTemporaryDir dir_;
    testing::FakeSession session_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<FirestoreService> fs_;
};

TEST_F(ReportTotalsTest, DashboardEqualsEveryRecordRead) {
    // Eight cases: each business with three years that have records and with 2030, which has none,
    // so both sides must fall back to the same year.
    for (const char* business : {"B1", "B2"})
        for (int wanted : {2025, 2024, 2022, 2030}) {
            SCOPED_TRACE(std::string(business) + " " + std::to_string(wanted));
            // Changing the session's user switches the existing service to the other business; the
            // data is not rebuilt.
            session_.setCurrentUser(testing::makeUser("o1", business));
            const auto got = dashboard::load(*fs_, wanted, 2026).figures;
            const auto want = dashboardRead(wanted);
            EXPECT_EQ(got.year, want.year);
            EXPECT_EQ(got.years, want.years);
            expectSameMonths(got.sales, want.sales, "sales");
            expectSameMonths(got.purchases, want.purchases, "purchases");
            expectSameMonths(got.profit, want.profit, "profit");
            EXPECT_EQ(got.counts, want.counts);
            ASSERT_EQ(got.yearlySales.size(), want.yearlySales.size());
            // The sizes were asserted equal above and at() throws for a year that is absent, so
            // passing this loop means both sides hold the same set of years.
            for (const auto& [y, months] : want.yearlySales) expectSameMonths(got.yearlySales.at(y), months, "comparison");
            expectSameRanks(got.topProducts, want.topProducts);
            expectSameRanks(got.topCustomers, want.topCustomers);
            EXPECT_EQ(paisa(got.totalSales), paisa(want.totalSales));
            EXPECT_EQ(paisa(got.totalPurchases), paisa(want.totalPurchases));
            EXPECT_EQ(paisa(got.totalExpenses), paisa(want.totalExpenses));
            EXPECT_EQ(paisa(got.netProfit), paisa(want.netProfit));
            EXPECT_EQ(paisa(got.avgMonthly), paisa(want.avgMonthly));
            EXPECT_EQ(got.bestMonthName, want.bestMonthName);
            EXPECT_EQ(got.totalInvoices, want.totalInvoices);
            // The first view: every figure, the best products from the months' kept figures.
            const auto loaded = dashboard::loadFirst(*fs_, wanted, 2026);
            const auto& first = loaded.figures;
            // The product ranking has to be ready in the first view already, otherwise the
            // comparison below would have nothing valid to check.
            EXPECT_TRUE(loaded.productsShown);
            expectSameRanks(first.topProducts, want.topProducts);
            expectSameMonths(first.sales, want.sales, "first sales");
            expectSameMonths(first.profit, want.profit, "first profit");
            EXPECT_EQ(first.counts, want.counts);
            expectSameRanks(first.topCustomers, want.topCustomers);
            EXPECT_EQ(paisa(first.netProfit), paisa(want.netProfit));
        }
    session_.setCurrentUser(testing::makeUser("o1", "B1"));
    // Years are listed newest first. 2026 was passed as the current year, yet it is left out
    // because B1 has records but none in that year.
    EXPECT_EQ(dashboard::load(*fs_, 2025, 2026).figures.years, (std::vector<int>{2025, 2024, 2023, 2022}));
}

TEST_F(ReportTotalsTest, ProfitAndLossEqualsEveryRecordRead) {
    const DateTime now = DateTime::local(2026, 2, 1);
    for (const char* business : {"B1", "B2"}) {
        SCOPED_TRACE(business);
        session_.setCurrentUser(testing::makeUser("o1", business));
        const auto got = profit_loss::load(*fs_, 2026);
        // The reference ledger is built from complete lists without a date range. The fixture
        // stores no returns, so that argument is empty and the figures rest on sales, purchases
        // and expenses.
        const auto want = profit_loss::ledgerOf(fs_->getSales(), fs_->getSalesReturns(), fs_->getPurchasesOrThrow(), fs_->getExpenses(), 2026);
        // Fatal, because the loop below asks both ledgers for the same years. For B2 these include
        // 2021 and 2026.
        ASSERT_EQ(got.years, want.years);
        for (int y : want.years) {
            const auto g = profit_loss::monthly(got, y);
            const auto w = profit_loss::monthly(want, y);
            ASSERT_EQ(g.rows.size(), w.rows.size());
            for (std::size_t i = 0; i < w.rows.size(); ++i) expectSameRow(g.rows[i], w.rows[i]);
            expectSameRow(g.total, w.total);
        }
        // The yearly table is derived from the same two ledgers as the monthly ones, so nothing is
        // loaded again.
        const auto g = profit_loss::yearly(got, now);
        const auto w = profit_loss::yearly(want, now);
        ASSERT_EQ(g.rows.size(), w.rows.size());
        for (std::size_t i = 0; i < w.rows.size(); ++i) expectSameRow(g.rows[i], w.rows[i]);
        expectSameRow(g.total, w.total);
    }
    // Without records the current year stands alone.
    session_.setCurrentUser(testing::makeUser("o1", "B9"));
    // No record belongs to B9, so this covers the empty ledger: one year in the list and a total
    // row that counts no sales.
    const auto empty = profit_loss::load(*fs_, 2026);
    EXPECT_EQ(empty.years, std::vector<int>{2026});
    EXPECT_EQ(profit_loss::monthly(empty, 2026).total.salesCount, 0);
}

}  // namespace
}  // namespace tallyvo::report_totals
