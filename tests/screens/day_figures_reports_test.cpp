// The day figures the postings keep, as the dashboard and profit and loss
// read them, against the same figures summed over the records: sales,
// returns, receipts, bills and expenses posted on the edges of months and
// years, then edited across them. The feed's sums, the best customers and
// the product profit report's returns too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "screens/reports/dashboard_figures.h"
#include "screens/reports/profit_loss_figures.h"
#include "services/day_figures.h"
#include "services/period.h"
#include "services/kept_page_figures_check.h"
#include "services/posting_test_support.h"
#include "services/product_price_lines.h"

namespace tallyvo::testing {
namespace {

std::int64_t paisa(double amount) { return std::llround(amount * 100); }

class DayFiguresReportsTest : public PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        for (const char* id : {"A", "B"}) putProduct(id, 1000);
        putCustomer("c1", 0);
        putCustomer("c2", 0);
        put("suppliers", "X", {{"id", "X"}, {"businessId", "B1"}, {"name", "Supplier X"}, {"outstandingBalance", 0}});
        // A new business keeps its figures from its first posting on.
        rebuildProductLines(*fs_);
        day_figures::rebuildDays(*fs_);
    }

    static DateTime at(int y, int m, int d, int h = 10, int min = 0, int s = 0, int ms = 0) {
        return DateTime::local(y, m, d, h, min, s, ms);
    }
    SalesModel postSale(const std::string& id, const DateTime& when, double quantity, double cash,
                        const std::string& customerId = "c1") {
        SalesLineItem b = line("B", 1, 35.5);
        b.discount = 5.5;
        SalesModel s = sale(id, {line("A", quantity, 120), b}, "owner", cash);
        s.customerId = customerId;
        s.customerName = "Customer " + customerId;
        s.cashReceived = std::min(cash, s.totalAmount);
        s.creditAmount = s.totalAmount - s.cashReceived;
        s.saleDate = when;
        s.createdAt = when;
        EXPECT_TRUE(fs_->createSale(s)) << id;
        return s;
    }
    void postReturn(const std::string& id, const std::string& saleId, const DateTime& when, std::int64_t quantity) {
        SalesReturnModel r;
        r.id = id;
        r.returnNumber = "RET-" + id;
        r.originalSaleId = saleId;
        r.originalInvoiceNumber = "LOCAL-" + saleId;
        r.customerId = "c1";
        r.customerName = "Shop One";
        r.returnReason = "damaged";
        r.refundMethod = "cash";
        r.createdByUserId = "u1";
        r.createdByRole = "owner";
        r.returnDate = when;
        r.createdAt = when;
        ReturnLineItem l;
        l.productId = "A";
        l.productName = "Product A";
        l.quantity = quantity;
        l.unitPrice = 120;
        l.returnAmount = static_cast<double>(quantity) * 120;
        l.conversionFactor = 1;
        l.sellingUnit = "pcs";
        r.totalReturnAmount = l.returnAmount;
        r.lineItems = {l};
        EXPECT_TRUE(fs_->createSalesReturn(r)) << id;
    }
    PurchaseModel bill(const std::string& id, const DateTime& when, double quantity, double discount) {
        PurchaseItemModel i;
        i.productId = "B";
        i.productName = "Product B";
        i.quantity = quantity;
        i.purchasePrice = 20.25;
        i.total = quantity * i.purchasePrice;
        PurchaseModel p;
        p.id = id;
        p.supplierId = "X";
        p.supplierName = "Supplier X";
        p.date = when;
        p.createdAt = when;
        p.items = {i};
        p.totalAmount = i.total;
        p.billDiscount = discount;
        return p;
    }
    void postExpense(const std::string& id, const DateTime& when, double amount) {
        ExpenseModel e;
        e.id = id;
        e.category = "Fuel";
        e.amount = amount;
        e.date = when;
        e.createdAt = when;
        EXPECT_TRUE(fs_->createExpense(e)) << id;
    }
    void postReceipt(const std::string& id, const DateTime& when, double amount) {
        EXPECT_TRUE(fs_->createReceipt(receipt(id, amount, when))) << id;
    }

    // Every figure of both reports, read from the kept days, equals the
    // same summed over the records.
    void expectReportsMatchRecords() {
        ASSERT_TRUE(day_figures::readMonths(*fs_).has_value()) << "the day figures are not kept";
        const auto kept = profit_loss::load(*fs_, 2025);
        const auto records = profit_loss::ledgerOf(fs_->getSales(), fs_->getSalesReturns(),
                                                    fs_->getPurchasesOrThrow(), fs_->getExpenses(), 2025);
        ASSERT_EQ(kept.years, records.years);
        const auto sameRow = [](const profit_loss::Row& got, const profit_loss::Row& want) {
            SCOPED_TRACE(want.label);
            EXPECT_EQ(paisa(got.revenue), paisa(want.revenue));
            EXPECT_EQ(paisa(got.returns), paisa(want.returns));
            EXPECT_EQ(paisa(got.purchases), paisa(want.purchases));
            EXPECT_EQ(paisa(got.expenses), paisa(want.expenses));
            EXPECT_EQ(paisa(got.netProfit), paisa(want.netProfit));
            EXPECT_EQ(got.salesCount, want.salesCount);
            EXPECT_EQ(got.purchaseCount, want.purchaseCount);
            EXPECT_EQ(got.expenseCount, want.expenseCount);
        };
        for (int y : records.years) {
            const auto g = profit_loss::monthly(kept, y);
            const auto w = profit_loss::monthly(records, y);
            for (std::size_t i = 0; i < w.rows.size(); ++i) sameRow(g.rows[i], w.rows[i]);
            sameRow(g.total, w.total);
        }
        sameRow(profit_loss::yearly(kept, at(2026, 1, 1)).total, profit_loss::yearly(records, at(2026, 1, 1)).total);

        for (int year : records.years) {
            SCOPED_TRACE(year);
            const auto got = dashboard::loadFirst(*fs_, year, 2025).figures;
            const auto [from, to] = yearRange(year);
            const auto want = dashboard::compute(fs_->getSales(), fs_->getPurchasesBetween(from, to),
                                                 fs_->getExpensesBetween(from, to), records.years, year,
                                                 fs_->getSalesReturns());
            EXPECT_EQ(got.years, want.years);
            for (int m = 0; m < 12; ++m) {
                EXPECT_EQ(paisa(got.sales[m]), paisa(want.sales[m])) << m;
                EXPECT_EQ(paisa(got.returns[m]), paisa(want.returns[m])) << m;
                EXPECT_EQ(paisa(got.purchases[m]), paisa(want.purchases[m])) << m;
                EXPECT_EQ(paisa(got.profit[m]), paisa(want.profit[m])) << m;
                EXPECT_EQ(got.counts[m], want.counts[m]) << m;
            }
            for (const auto& [y, months] : want.yearlySales)
                for (int m = 0; m < 12; ++m) EXPECT_EQ(paisa(got.yearlySales.at(y)[m]), paisa(months[m])) << y;
            EXPECT_EQ(paisa(got.netProfit), paisa(want.netProfit));
            EXPECT_FALSE(dashboard::loadFirst(*fs_, year, 2025).monthsToKeep);
            // The best products come from the months' kept figures, with
            // the rest, equal to the year's lines less what returns took.
            const auto loaded = dashboard::loadFirst(*fs_, year, 2025);
            EXPECT_TRUE(loaded.productsShown);
            ASSERT_EQ(loaded.figures.topProducts.size(), want.topProducts.size());
            for (std::size_t i = 0; i < want.topProducts.size(); ++i) {
                EXPECT_EQ(loaded.figures.topProducts[i].id, want.topProducts[i].id) << i;
                EXPECT_EQ(loaded.figures.topProducts[i].name, want.topProducts[i].name) << i;
                EXPECT_EQ(paisa(loaded.figures.topProducts[i].value), paisa(want.topProducts[i].value)) << i;
            }
        }
        expectKeptPageFiguresEqualRecords(*fs_, records.years);
    }

    // The years by customer and the returned figures, to the paisa.
    std::map<std::string, std::map<std::string, std::int64_t>> partyDocs() {
        std::map<std::string, std::map<std::string, std::int64_t>> out;
        const QuerySnapshot stored = db_->collection("daily_stats").where("businessId", "==", "B1").get();
        for (const auto& d : stored.docs()) {
            for (const char* key : {"customers", "returned"}) {
                const Json* map = d.get(key);
                if (!map) continue;
                auto& into = out[d.id()];
                for (const auto& [id, f] : map->items())
                    for (const auto& [figure, v] : f.items())
                        if (v.is_number() && paisa(v.get<double>()) != 0) into[id + "." + figure] = paisa(v.get<double>());
                if (into.empty()) out.erase(d.id());
            }
        }
        return out;
    }

    // Each month document's products, to the paisa, as the postings left them.
    std::map<std::string, std::map<std::string, std::pair<std::string, std::int64_t>>> productMonths() {
        std::map<std::string, std::map<std::string, std::pair<std::string, std::int64_t>>> out;
        const QuerySnapshot stored = db_->collection("daily_stats").where("businessId", "==", "B1").get();
        for (const auto& d : stored.docs()) {
            const Json* products = d.get("products");
            if (!d.get("month") || !products) continue;
            auto& month = out[d.get("month")->get<std::string>()];
            for (const auto& [id, f] : products->items())
                if (paisa(f.value("amount", 0.0)) != 0) month[id] = {f.value("name", ""), paisa(f.value("amount", 0.0))};
            if (month.empty()) out.erase(d.get("month")->get<std::string>());
        }
        return out;
    }

    // The figure keys of every day document, as the postings left them.
    std::map<std::string, Json> dayDocs() {
        std::map<std::string, Json> out;
        const QuerySnapshot stored = db_->collection("daily_stats").where("businessId", "==", "B1").get();
        for (const auto& d : stored.docs())
            if (d.get("date")) out[d.id()] = day_figures::keysOf(day_figures::sumsOf(d.data()));
        return out;
    }
};

TEST_F(DayFiguresReportsTest, KeptFiguresEqualTheRecordsAcrossEdgesAndEdits) {
    // On both sides of a year's and a month's last microsecond.
    const SalesModel yearEnd = postSale("S1", at(2024, 12, 31, 23, 59, 59, 999), 3, 100);
    postSale("S2", at(2025, 1, 1, 0, 0), 2, 275.5, "c2");
    const SalesModel monthEnd = postSale("S3", at(2025, 1, 31, 23, 59, 59, 999), 5, 0);
    postSale("S4", at(2025, 2, 1, 0, 0), 1, 155.5);
    postReturn("R1", "S3", at(2025, 2, 1, 9), 2);
    postReturn("R2", "S1", at(2024, 12, 31, 23, 0), 1);
    postReceipt("RC1", at(2025, 1, 31, 12), 300);  // moves no figure of either report
    const PurchaseModel early = bill("P1", at(2024, 12, 31, 18), 40, 10.5);
    ASSERT_TRUE(fs_->createPurchase(early));
    ASSERT_TRUE(fs_->createPurchase(bill("P2", at(2025, 1, 15), 8, 0)));
    postExpense("E1", at(2025, 1, 31, 23, 59, 59, 999), 80.25);
    postExpense("E2", at(2025, 2, 1), 19.75);
    expectReportsMatchRecords();

    // Edits move a record's amount and day across the edges.
    PurchaseModel moved = bill("P1", at(2025, 2, 1, 8), 30, 2);
    fs_->updatePurchase(early, moved);
    SalesModel later = monthEnd;
    later.saleDate = at(2025, 2, 2, 9);
    fs_->updateSale(later);
    SalesModel backInTime = yearEnd;
    backInTime.saleDate = at(2024, 11, 30, 9);
    fs_->updateSale(backInTime);
    expectReportsMatchRecords();

    // Worked out again from the records, every day and month comes out as kept.
    const auto kept = dayDocs();
    const auto keptProducts = productMonths();
    const auto keptParties = partyDocs();
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(keptProducts.size(), 4u);  // Nov and Dec 2024, Jan and Feb 2025
    EXPECT_EQ(keptParties.size(), 3u);   // 2024's and 2025's customers, the returned
    day_figures::rebuildDays(*fs_);
    EXPECT_EQ(dayDocs(), kept);
    EXPECT_EQ(productMonths(), keptProducts);
    EXPECT_EQ(partyDocs(), keptParties);
}

TEST_F(DayFiguresReportsTest, BestProductsOfAFirmKeptBeforeTheMonthsAreWorkedOutOnce) {
    // Books whose days were kept before the months' products were: the
    // sales are written straight to the database and the mark is the old one.
    for (int i = 0; i < 3; ++i) {
        SalesLineItem c = line("B", 2 + i, 50);
        c.productName = i == 0 ? "Old name of B" : "Product B";
        SalesModel s = sale("T" + std::to_string(i), {line("A", 1, 80), c});
        s.businessId = "B1";
        s.saleDate = at(2025, 3, 1 + i);
        put("sales", s.id, s.toJson());
    }
    put("daily_stats", "B1_kept", {{"businessId", "B1"}, {"version", 1}});
    ASSERT_TRUE(day_figures::readKept(*fs_).has_value());
    EXPECT_FALSE(day_figures::readKept(*fs_)->productsKept);

    // The first figures come without them; behind, the months are kept once.
    auto loaded = dashboard::loadFirst(*fs_, 2025, 2025);
    EXPECT_FALSE(loaded.productsShown);
    EXPECT_TRUE(loaded.figures.topProducts.empty());
    dashboard::addBestProducts(*fs_, loaded);
    EXPECT_TRUE(loaded.productsShown);
    EXPECT_TRUE(day_figures::readKept(*fs_)->productsKept);
    for (const auto& l : {loaded, dashboard::loadFirst(*fs_, 2025, 2025)}) {
        ASSERT_TRUE(l.productsShown);
        const auto& top = l.figures.topProducts;
        ASSERT_EQ(top.size(), 2u);
        EXPECT_EQ(top[0].id, "B");
        EXPECT_EQ(top[0].name, "Old name of B");  // the name on its oldest line of the year
        EXPECT_DOUBLE_EQ(top[0].value, 450);
        EXPECT_EQ(top[1].id, "A");
        EXPECT_DOUBLE_EQ(top[1].value, 240);
    }
    // The one rebuild sets the days again beside the months, as a restore's does.
    EXPECT_TRUE(db_->collection("daily_stats").doc("B1_2025-03-01").get().exists());

    // A year without product sales says so, however many months are kept.
    const auto empty = dashboard::bestProductsOfMonths(day_figures::readKept(*fs_)->products, 2024);
    EXPECT_TRUE(empty.empty());
}

TEST_F(DayFiguresReportsTest, MonthsWorkedOutApartEqualOnePassOverEverySaleNewestFirst) {
    // Two years and more of sales stored straight, with amounts binary
    // fractions cannot hold and names that change: the months and the
    // customers' years must come out to the last digit as one pass newest
    // first sums them, a month's name from its oldest line.
    std::vector<SalesModel> sales;
    for (int i = 0; i < 120; ++i) {
        const int month = i % 27;
        SalesLineItem a = line("A", 1 + i % 3, 10.1 + 0.7 * (i % 5));
        a.discount = 0.3 * (i % 4);
        a.productName = "A as sold " + std::to_string(i);
        SalesModel s = sale("T" + std::to_string(1000 + i), {a, line("B", 1, 0.1 + 0.2 * (i % 7))});
        s.businessId = "B1";
        s.customerId = i % 2 ? "c1" : "c2";
        // The first and last moments of months among them.
        const DateTime first = at(2024 + (month + 1) / 12, (month + 1) % 12 + 1, 1, 0, 0, 0, 0);
        s.saleDate = i % 9 == 0 ? first : i % 9 == 1 ? first.addMicros(-1000)
                                                     : first.addDays(i % 28).addMicros(i * 37'000'000LL);
        s.totalAmount = 0;
        for (const auto& l : s.lineItems) s.totalAmount += l.quantity * l.unitPrice - l.discount;
        put("sales", s.id, s.toJson());
        sales.push_back(s);
    }
    day_figures::rebuildDays(*fs_);

    std::sort(sales.begin(), sales.end(), [](const SalesModel& x, const SalesModel& y) {
        const auto a = x.saleDate.toEpochMicros(), b = y.saleDate.toEpochMicros();
        return a != b ? a > b : x.id > y.id;
    });
    day_figures::ProductMonths months;
    day_figures::CustomerYears years;
    for (const SalesModel& s : sales) {
        const DateTime local = s.saleDate.toLocal();
        auto& [amount, count] = years[local.year()][s.customerId];
        amount += s.totalAmount;
        ++count;
        for (const auto& l : s.lineItems) {
            auto& [name, sum] = months[{local.year(), local.month()}][l.productId];
            name = l.productName;
            sum += l.quantity * l.unitPrice - l.discount;
        }
    }
    const auto kept = day_figures::readKept(*fs_);
    ASSERT_TRUE(kept.has_value());
    ASSERT_TRUE(kept->productsKept && kept->customersKept);
    // Three months between hold none: each of their sales is on the last
    // moment of the month before.
    EXPECT_EQ(months.size(), 24u);
    EXPECT_EQ(kept->products, months);
    EXPECT_EQ(kept->customers, years);
}

TEST_F(DayFiguresReportsTest, BooksStoredBeforeTheFiguresAreRebuiltOnceByTheFirstReport) {
    // Records written straight to the database, as books stored before
    // the figures were kept; a stale day figure counts nothing.
    db_->collection("daily_stats").doc("B1_kept").remove();
    SalesModel s = sale("S9", {line("A", 2, 100)});
    s.businessId = "B1";
    s.saleDate = at(2025, 6, 30, 23, 59, 59, 999);
    put("sales", s.id, s.toJson());
    put("daily_stats", "B1_2025-05-01", {{"businessId", "B1"}, {"date", "2025-05-01"}, {"totalSales", 5000.0}, {"salesCount", 3}});
    EXPECT_FALSE(day_figures::readMonths(*fs_).has_value());

    const auto ledger = profit_loss::load(*fs_, 2025);
    EXPECT_TRUE(day_figures::readMonths(*fs_).has_value());
    const auto june = profit_loss::monthly(ledger, 2025);
    EXPECT_EQ(june.rows[5].salesCount, 1);
    EXPECT_DOUBLE_EQ(june.rows[5].revenue, 200);
    EXPECT_EQ(june.rows[4].salesCount, 0);
    EXPECT_DOUBLE_EQ(june.total.revenue, 200);
}

}  // namespace
}  // namespace tallyvo::testing
