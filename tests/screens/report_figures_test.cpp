// The owner reports' figures on small fixtures whose expectations were
// worked out by hand: the dashboard's year, the profit and loss rows, and
// product profit costed per base unit.
#include <gtest/gtest.h>

#include "screens/reports/dashboard_figures.h"
#include "screens/reports/product_profit_figures.h"
#include "screens/reports/profit_loss_figures.h"

namespace tallyvo {
namespace {

// Feeds hand-made sales, purchases and expenses to the figure functions of the dashboard, profit
// and loss, and product profit, with no database or window involved. The small builders below fill
// only the fields the calculations are tested on, and each test passes the resulting lists on and
// checks the returned figures, labels and texts. The current year or moment is an argument where
// it matters, so the expectations do not depend on the day the tests run.
DateTime when(int y, int m, int d, int h = 10, int min = 0) { return DateTime::local(y, m, d, h, min); }

// The total is given on its own and is not derived from the lines, so a test may pass 0 when only
// the lines matter. The id comes from the instant, so two sales at the same millisecond would
// share one; give each sale in a list its own time. Inside the body, when is the parameter and
// hides the function of that name.
SalesModel sale(const DateTime& when, double total, std::string customer = "c1", std::string name = "Shop",
                std::vector<SalesLineItem> lines = {}) {
    SalesModel s;
    s.id = "s" + std::to_string(when.toEpochMillis());
    s.saleDate = when;
    s.totalAmount = total;
    s.customerId = std::move(customer);
    s.customerName = std::move(name);
    s.lineItems = std::move(lines);
    return s;
}
SalesLineItem saleLine(std::string product, double q, double price, double discount = 0, double cost = 0,
                   double factor = 1, std::string name = "") {
    SalesLineItem l;
    // The name falls back to the product id and has to be read before product is moved from on the
    // next line.
    l.productName = name.empty() ? product : name;
    l.productId = std::move(product);
    l.quantity = q;
    l.unitPrice = price;
    l.discount = discount;
    l.costPrice = cost;
    l.conversionFactor = factor;
    // Quantity in base units: 1 box with factor 12 gives 12.
    l.baseQuantity = q * factor;
    return l;
}
// The total is the bill before its discount; the discount is kept apart, and the figures under
// test subtract it.
PurchaseModel purchase(const DateTime& when, double total, double discount = 0) {
    PurchaseModel p;
    p.date = when;
    p.totalAmount = total;
    p.billDiscount = discount;
    return p;
}
ExpenseModel expense(const DateTime& when, double amount) {
    ExpenseModel e;
    e.date = when;
    e.amount = amount;
    return e;
}

// ---- Dashboard ----------------------------------------------------------------------

TEST(DashboardFigures, YearsAndTheYearShown) {
    // Without records the current year is the only one listed; with records it is not added, so
    // 2026 is missing from the next result.
    EXPECT_EQ(dashboard::yearList({}, 2026), std::vector<int>{2026});
    EXPECT_EQ(dashboard::yearList({2023, 2025, 2024}, 2026), (std::vector<int>{2025, 2024, 2023}));
    // The current year without records falls back to the newest with some.
    EXPECT_EQ(dashboard::chooseYear({2025, 2024}, 2026), 2025);
    EXPECT_EQ(dashboard::chooseYear({2025, 2024}, 2024), 2024);
    // The three newest years, oldest first.
    EXPECT_EQ(dashboard::comparisonYears({2026, 2025, 2024, 2023}), (std::vector<int>{2024, 2025, 2026}));
    EXPECT_EQ(dashboard::comparisonYears({2025}), std::vector<int>{2025});
}

TEST(DashboardFigures, AYearOfSalesPurchasesAndExpenses) {
    const std::vector<SalesModel> sales = {
        // Another year: only its comparison line.
        sale(when(2024, 5, 2), 700),
        sale(when(2025, 5, 20), 3000, "c2", "Hari Store", {saleLine("p1", 3, 100, 20), saleLine("p2", 1, 2720)}),
        sale(when(2025, 3, 1), 1000, "c1", "Ram Shop", {saleLine("p1", 10, 100)}),
    };
    const std::vector<PurchaseModel> purchases = {purchase(when(2025, 3, 9), 10000, 500), purchase(when(2024, 3, 9), 50)};
    const std::vector<ExpenseModel> expenses = {expense(when(2025, 7, 1), 400), expense(when(2023, 7, 1), 9)};
    const auto f = dashboard::compute(sales, purchases, expenses, {2025, 2024, 2023}, 2025);

    // Month arrays count from 0, so index 2 is March and 4 is May.
    EXPECT_DOUBLE_EQ(f.sales[2], 1000);
    EXPECT_DOUBLE_EQ(f.sales[4], 3000);
    EXPECT_EQ(f.counts[2], 1);
    // Only the two sales of 2025 count; the one of 2024 is left out.
    EXPECT_EQ(f.totalInvoices, 2);
    // A bill of 10,000 less 500 discount counts 9,500.
    EXPECT_DOUBLE_EQ(f.purchases[2], 9500);
    // A month's profit is sales less discounted purchases less expenses; March has no expense,
    // which leaves -8,500.
    EXPECT_DOUBLE_EQ(f.profit[2], 1000 - 9500);
    // A month with expenses only is in loss but has no data.
    EXPECT_DOUBLE_EQ(f.profit[6], -400);
    EXPECT_FALSE(dashboard::monthHasData(f, 6));
    EXPECT_TRUE(dashboard::monthHasData(f, 2));
    EXPECT_DOUBLE_EQ(f.totalSales, 4000);
    EXPECT_DOUBLE_EQ(f.totalPurchases, 9500);
    EXPECT_DOUBLE_EQ(f.totalExpenses, 400);
    EXPECT_DOUBLE_EQ(f.netProfit, 4000 - 9500 - 400);
    // Average over months with sales; best month by its sales.
    EXPECT_DOUBLE_EQ(f.avgMonthly, 2000);
    EXPECT_EQ(f.bestMonthName, "May");
    EXPECT_DOUBLE_EQ(f.bestMonthValue, 3000);

    // A line 3 x 100 less 20 adds 280; the sale's total goes to its customer.
    ASSERT_EQ(f.topProducts.size(), 2u);
    // p2 leads with 1 x 2,720 against 1,280 for p1, although p1 sold more pieces and was on two
    // sales.
    EXPECT_EQ(f.topProducts[0].id, "p2");
    EXPECT_DOUBLE_EQ(f.topProducts[1].value, 280 + 1000);
    ASSERT_EQ(f.topCustomers.size(), 2u);
    EXPECT_EQ(f.topCustomers[0].name, "Hari Store");
    EXPECT_DOUBLE_EQ(f.topCustomers[0].value, 3000);

    // The comparison lines: the other year's sale lands only there.
    ASSERT_EQ(f.yearlySales.size(), 3u);
    EXPECT_DOUBLE_EQ(f.yearlySales.at(2024)[4], 700);
    EXPECT_DOUBLE_EQ(f.yearlySales.at(2025)[4], 3000);
    double y2023 = 0;
    // The year must be present in the map, since at() throws for a missing key; its months are
    // then all 0.
    for (double v : f.yearlySales.at(2023)) y2023 += v;
    EXPECT_EQ(y2023, 0);  // a year with an expense only has a flat line
}

TEST(DashboardFigures, EmptyYearAndTiesAndNamesFromTheLastSaleMet) {
    // No sales at all: the best month falls back to January with 0, and the average is 0 although
    // there is no month to divide by.
    const auto empty = dashboard::compute({}, {}, {}, {2026}, 2026);
    EXPECT_EQ(empty.bestMonthName, "Jan");
    EXPECT_EQ(empty.bestMonthValue, 0);
    EXPECT_EQ(empty.avgMonthly, 0);
    EXPECT_TRUE(empty.topProducts.empty());
    EXPECT_EQ(empty.yearlySales.size(), 1u);
    // With nothing to plot the axis still runs from 0 to 1, so its range is not zero.
    const auto axis = dashboard::trendAxis(empty);
    EXPECT_EQ(axis.bottom, 0);
    EXPECT_EQ(axis.top, 1);
    EXPECT_EQ(axis.step, 1);

    // Equal best months give the earlier one; read newest first, the
    // oldest sale's name stays.
    const auto f = dashboard::compute({sale(when(2025, 9, 1), 500, "c1", "New Name", {saleLine("p", 1, 500, 0, 0, 1, "")}),
                                       sale(when(2025, 4, 1), 500, "c1", "", {saleLine("p", 1, 500)})},
                                      {}, {}, {2025}, 2025);
    // September is met first in the list, yet April wins the tie: the order of the months decides,
    // not the order of the sales.
    EXPECT_EQ(f.bestMonthName, "Apr");
    ASSERT_EQ(f.topCustomers.size(), 1u);
    EXPECT_EQ(f.topCustomers[0].name, "Unknown");  // the oldest sale has no name
    // Both sales carry customer id c1, so they merge into one entry of 500 + 500 despite their
    // different names.
    EXPECT_DOUBLE_EQ(f.topCustomers[0].value, 1000);
}

TEST(DashboardFigures, NineCustomersListEightWhoseSharesMakeAHundred) {
    std::vector<SalesModel> sales;
    for (int i = 1; i <= 9; ++i)
        sales.push_back(sale(when(2025, 2, i), 100.0 * i, "c" + std::to_string(i), "Shop " + std::to_string(i)));
    const auto f = dashboard::compute(sales, {}, {}, {2025}, 2025);
    // Asserted because the loop below reads entries 0 to 7. Customer c1, with the smallest total
    // of 100, is the one dropped.
    ASSERT_EQ(f.topCustomers.size(), 8u);
    EXPECT_EQ(f.topCustomers.front().id, "c9");
    EXPECT_EQ(f.topCustomers.back().id, "c2");
    double shares = 0;
    for (std::size_t i = 0; i < 8; ++i) shares += dashboard::share(f.topCustomers, i);
    EXPECT_NEAR(shares, 100.0, 1e-9);
    // Shares are percentages of the listed eight: all nine make 4,500, less the 100 of c1 leaves
    // 4,400, and 900 of that is about 20.45.
    EXPECT_NEAR(dashboard::share(f.topCustomers, 0), 900.0 / 4400 * 100, 1e-9);
    // A bar is a fraction of the largest entry, not of the sum: 200 / 900, about 0.22.
    EXPECT_DOUBLE_EQ(dashboard::barLength(f.topCustomers, 7), 200.0 / 900);
}

TEST(DashboardFigures, AxisBoundsWithALossMonth) {
    // March: sales 2,000, purchases 4,000 (loss 2,000); June: sales 8,000.
    const auto f = dashboard::compute({sale(when(2025, 3, 3), 2000), sale(when(2025, 6, 3), 8000)},
                                      {purchase(when(2025, 3, 4), 4000)}, {}, {2025, 2024}, 2025);
    const auto a = dashboard::trendAxis(f);
    // The highest month gets 15 percent of headroom, 9,200, and the deepest loss 10 percent below
    // it, -2,200.
    EXPECT_DOUBLE_EQ(a.top, 8000 * 1.15);
    EXPECT_DOUBLE_EQ(a.bottom, -2000 * 1.1);
    EXPECT_DOUBLE_EQ(a.step, 2000);
    const auto c = dashboard::comparisonAxis(f);
    // The comparison draws sales only, so the loss in March does not pull its bottom below 0.
    EXPECT_DOUBLE_EQ(c.bottom, 0);
    EXPECT_DOUBLE_EQ(c.top, 8000 * 1.15);
}

TEST(DashboardFigures, ShortNumbers) {
    // Cases sit on the borders between units. 999.9 is cut to 999, not rounded up; 99,999 rounds
    // to 100K because it is still below one lakh (100,000), where L begins; Cr begins at one crore
    // (10,000,000). A negative amount is written out in full, whatever its size.
    const std::pair<double, const char*> cases[] = {
        {999, "999"},        {999.9, "999"},      {1000, "1K"},       {99'999, "100K"},
        {100'000, "1.0L"},   {250'000, "2.5L"},   {10'000'000, "1.0Cr"}, {-250'000, "-250000"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(dashboard::shortNum(value), text) << value;
}

// ---- Profit and loss -------------------------------------------------------------------

TEST(ProfitLossFigures, MonthsOfAYearTheirBoundsAndTheTotal) {
    const auto l = profit_loss::ledgerOf(
        {sale(when(2024, 12, 31, 23, 59), 500), sale(when(2025, 1, 1, 0, 0), 1000), sale(when(2025, 1, 9), 0.5)}, {},
        {purchase(when(2025, 1, 2), 700, 0), purchase(when(2025, 2, 2), 10000, 500)},
        {expense(when(2025, 1, 3), 100.5), expense(when(2025, 3, 3), 50)}, 2026);
    // Years come from the records, newest first; 2026 is passed as the current year but has none.
    EXPECT_EQ(l.years, (std::vector<int>{2025, 2024}));
    EXPECT_EQ(profit_loss::chooseYear(l.years, 2026), 2025);

    const auto dec = profit_loss::monthly(l, 2024);
    EXPECT_DOUBLE_EQ(dec.rows[11].revenue, 500);  // 31 December 23:59 stays in December
    EXPECT_EQ(dec.total.label, "Total 2024");

    const auto r = profit_loss::monthly(l, 2025);
    ASSERT_EQ(r.rows.size(), 12u);
    const auto& jan = r.rows[0];
    EXPECT_EQ(jan.label, "January");
    EXPECT_EQ(jan.periodStart, DateTime::local(2025, 1, 1));
    EXPECT_DOUBLE_EQ(jan.revenue, 1000.5);  // 1 January 00:00 opens January
    EXPECT_EQ(jan.salesCount, 2);
    // Gross is 1,000.5 - 700 = 300.5, and net takes off the expenses of 100.5 as well.
    EXPECT_DOUBLE_EQ(jan.grossProfit, 300.5);
    EXPECT_DOUBLE_EQ(jan.netProfit, 200);
    // The margin is net profit over revenue: 200 / 1,000.5 is 19.99 percent, shown with one
    // decimal as 20.0.
    EXPECT_EQ(profit_loss::marginText(jan), std::optional<std::string>("20.0"));
    // The bill discount is deducted.
    EXPECT_DOUBLE_EQ(r.rows[1].purchases, 9500);
    // Expenses only: active, in loss, no margin.
    EXPECT_TRUE(r.rows[2].active());
    EXPECT_FALSE(r.rows[2].isProfit());
    // With revenue 0 there is nothing to divide by, so the optional comes back empty instead of
    // holding a text.
    EXPECT_FALSE(profit_loss::marginText(r.rows[2]));
    EXPECT_FALSE(r.rows[3].active());
    EXPECT_EQ(r.total.label, "Total 2025");
    EXPECT_DOUBLE_EQ(r.total.revenue, 1000.5);
    // 700 + 9,500: the total adds the purchases after discount.
    EXPECT_DOUBLE_EQ(r.total.purchases, 10200);
    EXPECT_DOUBLE_EQ(r.total.netProfit, 1000.5 - 10200 - 150.5);
    EXPECT_EQ(r.total.purchaseCount, 2);
    EXPECT_EQ(r.total.expenseCount, 2);
}

TEST(ProfitLossFigures, YearsWithRecordsOnlyAndNetZeroIsAProfit) {
    const auto l = profit_loss::ledgerOf({sale(when(2023, 6, 1), 1000), sale(when(2025, 6, 1), 400)}, {},
                                         {purchase(when(2025, 6, 2), 400)}, {}, 2026);
    // 2024 lies between the two years but has no records, so it gets no row.
    EXPECT_EQ(l.years, (std::vector<int>{2025, 2023}));
    const DateTime now = when(2026, 2, 1);
    const auto y = profit_loss::yearly(l, now);
    ASSERT_EQ(y.rows.size(), 2u);
    EXPECT_EQ(y.rows[0].label, "2025");
    EXPECT_EQ(y.rows[1].label, "2023");
    EXPECT_EQ(y.rows[0].netProfit, 0);
    // 400 - 400 = 0 counts as profit, so only a net below zero is a loss.
    EXPECT_TRUE(y.rows[0].isProfit());
    // Zero net with revenue still has a margin, unlike a period without revenue.
    EXPECT_EQ(profit_loss::marginText(y.rows[0]), std::optional<std::string>("0.0"));
    EXPECT_EQ(y.total.label, "All Years");
    // The row over all years has no start of its own and takes the moment passed in.
    EXPECT_EQ(y.total.periodStart, now);
    EXPECT_DOUBLE_EQ(y.total.revenue, 1400);
    EXPECT_EQ(y.total.salesCount, 2);
}

TEST(ProfitLossFigures, AnEmptyBusinessAndTheChartScale) {
    const auto l = profit_loss::ledgerOf({}, {}, {}, {}, 2026);
    // With no records the current year stands in, so the monthly table keeps its twelve rows and
    // the yearly one still has a row.
    EXPECT_EQ(l.years, std::vector<int>{2026});
    const auto m = profit_loss::monthly(l, 2026);
    EXPECT_EQ(m.rows.size(), 12u);
    EXPECT_FALSE(profit_loss::showChart(m.rows));
    EXPECT_EQ(m.total.netProfit, 0);
    EXPECT_TRUE(m.total.isProfit());
    EXPECT_EQ(profit_loss::yearly(l, when(2026, 1, 1)).rows.size(), 1u);

    // Without revenue the top follows the purchases or the loss.
    const auto b = profit_loss::monthly(profit_loss::ledgerOf({}, {}, {purchase(when(2026, 2, 1), 800)},
                                                              {expense(when(2026, 3, 1), 1000)}, 2026),
                                        2026);
    EXPECT_TRUE(profit_loss::showChart(b.rows));
    const auto s = profit_loss::chartScale(b.rows);
    // February has purchases of 800 and March a loss of 1,000. The larger one sets the scale, and
    // 1,200 is 1.2 times that loss.
    EXPECT_DOUBLE_EQ(s.top, 1200);
    EXPECT_DOUBLE_EQ(s.step, 250);
}

// ---- Product profit ----------------------------------------------------------------------

ProductModel pricedProduct(std::string id, std::string name, double purchasePrice) {
    ProductModel p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.purchasePrice = purchasePrice;
    return p;
}

TEST(ProductProfitFigures, CostsPerBaseUnitWithThePurchasePriceFallback) {
    const std::vector<ProductModel> products = {pricedProduct("soap", "Soap", 90), pricedProduct("oil", "Oil", 150),
                                                pricedProduct("rice", "Rice", 40), pricedProduct("salt", "Salt", 10)};
    const std::vector<SalesModel> sales = {
        // A box of 12 at 1,200 costing 80 a piece: 1,200 - 960 = 240.
        sale(when(2025, 1, 1), 0, "c", "", {saleLine("soap", 1, 1200, 0, 80, 12)}),
        // No line cost: the product's purchase price; revenue and profit net of the discount, as the sale counts them.
        sale(when(2025, 1, 2), 0, "c", "", {saleLine("oil", 2, 150, 30), saleLine("gone", 5, 10)}),
        // Quantity 0 only: not listed.
        sale(when(2025, 1, 3), 0, "c", "", {saleLine("salt", 0, 20)}),
        // Sold at unit price 0.
        sale(when(2025, 1, 4), 0, "c", "", {saleLine("rice", 3, 0, 0, 40)}),
    };
    const auto rows = product_profit::compute(products, sales, {});
    // Four products and a fifth id go in, three rows come out: salt sold nothing, and "gone"
    // matches no product in the list.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Soap");
    // The line's own cost of 80 wins over the purchase price of 90, which would have left 1,200 -
    // 1,080 = 120.
    EXPECT_DOUBLE_EQ(rows[0].profit, 240);
    EXPECT_DOUBLE_EQ(rows[0].unitsSold, 12);
    EXPECT_DOUBLE_EQ(rows[0].revenue, 1200);
    EXPECT_EQ(product_profit::marginText(rows[0]), "20.0%");
    EXPECT_EQ(rows[1].name, "Oil");
    EXPECT_DOUBLE_EQ(rows[1].revenue, 270);
    // Revenue is 2 x 150 - 30 = 270 and the cost is 2 x 150 from the purchase price, so -30
    // remains; over 270 that is -11.1 percent.
    EXPECT_DOUBLE_EQ(rows[1].profit, -30);
    EXPECT_EQ(product_profit::marginText(rows[1]), "-11.1%");
    EXPECT_EQ(rows[2].name, "Rice");
    // Given away at price 0, the 3 units still cost 40 each. Without revenue the margin is a dash,
    // not a number.
    EXPECT_DOUBLE_EQ(rows[2].profit, -120);
    EXPECT_EQ(product_profit::marginText(rows[2]), "\u2014");
    // The minus sign stands before the currency, and amounts are shown without decimals.
    EXPECT_EQ(product_profit::amountText(rows[2].profit), "-Rs.120");
    EXPECT_EQ(product_profit::amountText(12500.4), "Rs.12,500");
}

TEST(ProductProfitFigures, TheThreeSorts) {
    const std::vector<ProductModel> products = {pricedProduct("a", "A", 10), pricedProduct("b", "B", 10), pricedProduct("c", "C", 10)};
    // A: many small lines (most units), B: most revenue, C: most profit.
    const std::vector<SalesModel> sales = {
        sale(when(2025, 1, 1), 0, "c", "",
             {saleLine("a", 10, 11), saleLine("a", 10, 11), saleLine("a", 10, 11), saleLine("b", 5, 100, 0, 95), saleLine("c", 2, 60)}),
    };
    using product_profit::SortKey;
    // Joins the one-letter product names, so a whole row order can be checked as one short string.
    auto names = [](const std::vector<product_profit::Row>& rows) {
        std::string out;
        for (const auto& r : rows) out += r.name;
        return out;
    };
    // compute() already returns the rows in the order of the key it is given. Units are A 30, B 5,
    // C 2.
    auto rows = product_profit::compute(products, sales, {}, SortKey::units);
    EXPECT_EQ(names(rows), "ABC");
    // Sorts the same rows in place, with no new calculation. Revenue is B 500, A 330, C 120; no
    // two products tie under any key, so the previous order cannot affect the result.
    product_profit::sortRows(rows, SortKey::revenue);
    EXPECT_EQ(names(rows), "BAC");
    product_profit::sortRows(rows, SortKey::profit);
    EXPECT_EQ(names(rows), "CAB");  // C 100, A 30, B 25
}

}  // namespace
}  // namespace tallyvo
