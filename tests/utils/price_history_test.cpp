/*
 * Checks that a product's sales and purchases become price statistics, table rows and chart
 * geometry. The small builders make a product and its bills, computeHistory turns them into a
 * History, and chartOf derives a chart from that or returns nothing when the dates span too
 * little. Expected figures are worked out by hand, so a change of formula shows up here as a wrong
 * number. The last test covers the name order and text search of a product list and needs no
 * History.
 */
#include "utils/price_history.h"

#include <gtest/gtest.h>

namespace tallyvo::price_history {
namespace {

ProductModel product(double buy = 80, double sell = 100) {
    ProductModel p;
    p.id = "p1";
    p.purchasePrice = buy;
    p.salesPrice = sell;
    return p;
}

// Each sale has one line of quantity 2. A cost of 0 means no cost price is known, so the line adds
// no buy point.
SalesModel sale(DateTime date, double unitPrice, double cost = 0, const char* product = "p1") {
    SalesModel s;
    s.saleDate = date;
    s.customerName = "Ram Store";
    s.lineItems = {{.productId = product, .quantity = 2, .unitPrice = unitPrice, .costPrice = cost}};
    return s;
}

PurchaseModel purchase(DateTime date, double price) {
    PurchaseModel p;
    p.date = date;
    p.supplierName = "Wholesale Co";
    p.items = {{.productId = "p1", .quantity = 24, .purchasePrice = price}};
    return p;
}

TEST(PriceHistory, StatisticsWithoutMovementsAreTheCurrentPrices) {
    // The only sale is for p2, so it must be ignored and the figures fall back to p1's own prices,
    // 100 and 80.
    const History h = computeHistory(product(), {sale(DateTime::local(2025, 1, 1), 50, 0, "p2")}, {});
    EXPECT_TRUE(h.entries.empty());
    EXPECT_EQ(h.avgSellPrice, 100);
    EXPECT_EQ(h.maxSellPrice, 100);
    EXPECT_EQ(h.minBuyPrice, 80);
    EXPECT_EQ(h.volatility, 0);
    EXPECT_FALSE(chartOf(h));

    const History free = computeHistory(product(10, 0), {}, {});
    EXPECT_EQ(free.volatility, 0);
    // The margin is a share of the selling price: (100 - 80) / 100 gives 20, not 25. A selling
    // price of 0 must give 0 because it is the divisor.
    EXPECT_EQ(currentMargin(product(10, 0)), 0);
    EXPECT_NEAR(currentMargin(product(80, 100)), 20, 1e-9);
}

TEST(PriceHistory, PointsEntriesAndVolatility) {
    // The sales are passed newest first on purpose, to prove that computeHistory sorts by date
    // itself.
    const History h = computeHistory(product(),
                                     {sale(DateTime::local(2025, 3, 3), 120, 80), sale(DateTime::local(2025, 3, 1), 100)},
                                     {purchase(DateTime::local(2025, 3, 2), 75)});
    ASSERT_EQ(h.sellPoints.size(), 2u);
    EXPECT_EQ(h.sellPoints[0].price, 100);  // oldest first
    ASSERT_EQ(h.buyPoints.size(), 2u);      // the purchase and the sale's cost price
    EXPECT_EQ(h.buyPoints[1].price, 80);
    ASSERT_EQ(h.entries.size(), 3u);  // the cost price makes no table row
    EXPECT_TRUE(h.entries[0].sold);   // newest first
    EXPECT_FALSE(h.entries[1].sold);
    EXPECT_EQ(h.entries[1].quantity, 24);
    EXPECT_EQ(h.entries[1].party, "Wholesale Co");
    EXPECT_EQ(h.avgSellPrice, 110);
    // Volatility is the price range over the average, in percent: (120 - 100) / 110 gives 18.18.
    EXPECT_NEAR(h.volatility, 18.18, 0.01);
    // The plain mean of 75 and 80. Quantities carry no weight, although 24 were bought and 2 sold.
    EXPECT_EQ(h.avgBuyPrice, 77.5);

    const History calm = computeHistory(product(), {sale(DateTime::local(2025, 3, 1), 100), sale(DateTime::local(2025, 3, 2), 105)}, {});
    EXPECT_NEAR(calm.volatility, 4.88, 0.01);

    // Negative prices: an average at or below 0 gives no volatility.
    const History odd = computeHistory(product(), {sale(DateTime::local(2025, 3, 1), 10), sale(DateTime::local(2025, 3, 2), -30)}, {});
    EXPECT_EQ(odd.volatility, 0);
}

TEST(PriceHistory, ChartGeometry) {
    // All points within one day: no chart.
    EXPECT_FALSE(chartOf(computeHistory(
        product(), {sale(DateTime::local(2025, 3, 1, 8), 100), sale(DateTime::local(2025, 3, 2, 7), 110)}, {})));

    // 1 and 3 March at the same time: two days, labels every day.
    const History two = computeHistory(product(), {sale(DateTime::local(2025, 3, 1, 9), 100)},
                                       {purchase(DateTime::local(2025, 3, 3, 9), 80),
                                        purchase(DateTime::local(2025, 3, 2, 9), 400),
                                        purchase(DateTime::local(2025, 3, 2, 20), 90)});
    const auto c = chartOf(two);
    ASSERT_TRUE(c);
    // Spans and x positions count full 24-hour days from the earliest point, here the sale on 1
    // March at 09:00.
    EXPECT_EQ(c->spanDays, 2);
    EXPECT_EQ(c->xInterval, 1);
    EXPECT_EQ(c->maxPrice, 400);
    // The axis leaves 15% of headroom above the highest price: 400 x 1.15.
    EXPECT_NEAR(c->yMax, 460, 1e-9);
    EXPECT_EQ(c->yInterval, 100);
    EXPECT_FALSE(c->sellLine);  // one sell spot
    EXPECT_TRUE(c->buyLine);
    EXPECT_TRUE(c->buyDots);
    ASSERT_EQ(c->buy.size(), 3u);
    EXPECT_EQ(c->buy[0].x, 1);
    EXPECT_EQ(c->buy[1].x, 1);  // 2 March 20:00 is still day 1
    EXPECT_EQ(c->buy[2].x, 2);
    EXPECT_EQ(dayLabel(*c, 2), "03/03");
    // The false flag asks for the buy label. Spots are in date order, so the first is the 400
    // purchase of 2 March.
    EXPECT_EQ(spotLabel(*c, c->buy[0], false), "Buy: Rs.400.00\n02/03/2025");

    // 25 sell points spread over 50 days: no dots, labels every 10 days.
    std::vector<SalesModel> many;
    for (int i = 0; i < 25; ++i) many.push_back(sale(DateTime::local(2025, 1, 1).addDays(2 * i), 0.5));
    const auto wide = chartOf(computeHistory(product(), many, {}));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->spanDays, 48);
    // The span is cut into five label steps, 48 / 5. In the two-day chart that would be 0.4, so
    // the step is held at 1.
    EXPECT_NEAR(wide->xInterval, 9.6, 1e-9);
    EXPECT_FALSE(wide->sellDots);
    EXPECT_EQ(wide->yInterval, 1);  // at least 1
}

TEST(PriceHistory, SearchAndOrder) {
    std::vector<ProductModel> list = {{.name = "rice"}, {.name = "Sugar", .nameNepali = "चिनी"},
                                      {.name = "Atta", .category = "Flour"}};
    sortByName(list);
    EXPECT_EQ(list[0].name, "Atta");
    EXPECT_EQ(list[1].name, "Sugar");  // capitals before small letters
    // The search ignores case and also looks at the category: "flo" is found in "Flour", not in
    // the name "Atta".
    EXPECT_TRUE(matchesSearch(list[0], "flo"));
    EXPECT_TRUE(matchesSearch(list[1], "चिनी"));
    EXPECT_TRUE(matchesSearch(list[1], "SUG"));
    EXPECT_FALSE(matchesSearch(list[2], "sug"));
}

}  // namespace
}  // namespace tallyvo::price_history
