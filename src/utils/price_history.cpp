/*
 * Gathers one product's prices from sale and purchase lines, sums them up, and turns the result
 * into chart geometry. computeHistory scans the records and sorts the points by date; chartOf
 * takes that History and converts dates to day offsets from the earliest point. dayLabel and
 * spotLabel go the other way and add the days back onto the chart's origin, so they need the same
 * Chart the spots came from.
 */
#include "utils/price_history.h"

#include <algorithm>
#include <cmath>

#include "utils/formats.h"
#include "utils/sale_draft.h"

namespace tallyvo::price_history {

namespace {

// 24 x 60 x 60 x 1,000,000. chartOf divides by it and the labels multiply by it, so both sides
// must use the same day length.
constexpr std::int64_t kDayMicros = 86'400'000'000LL;

struct Stats {
    double avg = 0.0;
    double min = 0.0;
    double max = 0.0;
};

// Without points the fallback stands in for all three figures. Min and max start from the first
// point, because a start of 0 would hold the minimum at 0 for positive prices. The average counts
// each point once, whatever quantity was sold.
Stats statsOf(const std::vector<PricePoint>& points, double fallback) {
    if (points.empty()) return {fallback, fallback, fallback};
    Stats s{0.0, points.front().price, points.front().price};
    double sum = 0.0;
    for (const auto& p : points) {
        sum += p.price;
        s.min = std::min(s.min, p.price);
        s.max = std::max(s.max, p.price);
    }
    s.avg = sum / static_cast<double>(points.size());
    return s;
}

// Stable, so points with equal dates stay in the order they were collected: for buy points,
// sale-line costs before purchases.
void byDate(std::vector<PricePoint>& points) {
    std::stable_sort(points.begin(), points.end(), [](const PricePoint& a, const PricePoint& b) { return a.date < b.date; });
}

// Counts full 24-hour spans, not calendar dates: from 23:00 to 01:00 the next morning is 0 days.
std::int64_t wholeDays(const DateTime& from, const DateTime& to) {
    return (to.toEpochMicros() - from.toEpochMicros()) / kDayMicros;
}

}  // namespace

// Volatility is the sell price range as a percent of the average: prices 90, 100 and 110 give (110
// - 90) / 100 = 20 percent.
History computeHistory(const ProductModel& product, const std::vector<SalesModel>& sales,
                       const std::vector<PurchaseModel>& purchases) {
    History h;
    for (const auto& sale : sales) {
        for (const auto& line : sale.lineItems) {
            if (line.productId != product.id) continue;
            h.sellPoints.push_back({sale.saleDate, line.unitPrice});
            h.entries.push_back({sale.saleDate, true, line.unitPrice, line.quantity, sale.customerName});
            // A cost of 0 or less makes no buy point, since it would pull the average and the
            // minimum down.
            if (line.costPrice > 0) h.buyPoints.push_back({sale.saleDate, line.costPrice});
        }
    }
    for (const auto& purchase : purchases) {
        for (const auto& item : purchase.items) {
            if (item.productId != product.id) continue;
            h.buyPoints.push_back({purchase.date, item.purchasePrice});
            h.entries.push_back({purchase.date, false, item.purchasePrice, item.quantity, purchase.supplierName});
        }
    }
    byDate(h.sellPoints);
    byDate(h.buyPoints);
    std::stable_sort(h.entries.begin(), h.entries.end(),
                     [](const PriceEntry& a, const PriceEntry& b) { return b.date < a.date; });

    const Stats sell = statsOf(h.sellPoints, product.salesPrice);
    const Stats buy = statsOf(h.buyPoints, product.purchasePrice);
    h.avgSellPrice = sell.avg;
    h.minSellPrice = sell.min;
    h.maxSellPrice = sell.max;
    h.avgBuyPrice = buy.avg;
    h.minBuyPrice = buy.min;
    h.maxBuyPrice = buy.max;
    // A zero or negative average would make the ratio infinite or meaningless.
    if (h.maxSellPrice > 0 && h.avgSellPrice > 0)
        h.volatility = (h.maxSellPrice - h.minSellPrice) / h.avgSellPrice * 100.0;
    return h;
}

// A share of the sales price, not of the cost: buying at 80 and selling at 100 gives 20. It is
// negative when the product sells below cost.
double currentMargin(const ProductModel& product) {
    if (product.salesPrice == 0) return 0.0;
    return (product.salesPrice - product.purchasePrice) / product.salesPrice * 100.0;
}

void sortByName(std::vector<ProductModel>& products) {
    std::stable_sort(products.begin(), products.end(),
                     [](const ProductModel& a, const ProductModel& b) { return a.name < b.name; });
}

bool matchesSearch(const ProductModel& product, std::string_view text) {
    return text.empty() || sale_draft::containsIgnoringCase(product.name, text) || sale_draft::containsIgnoringCase(product.nameNepali, text) ||
           sale_draft::containsIgnoringCase(product.category, text);
}

std::optional<Chart> chartOf(const History& history) {
    if (history.sellPoints.empty() && history.buyPoints.empty()) return std::nullopt;
    // The check above ensures that the buy list has a first element when the sell list is empty.
    DateTime first = history.sellPoints.empty() ? history.buyPoints.front().date : history.sellPoints.front().date;
    DateTime last = first;
    double maxPrice = 0.0;
    for (const auto* list : {&history.sellPoints, &history.buyPoints}) {
        for (const auto& p : *list) {
            first = std::min(first, p.date);
            last = std::max(last, p.date);
            if (p.price > maxPrice) maxPrice = p.price;
        }
    }
    Chart c;
    c.origin = first;
    c.spanDays = wholeDays(first, last);
    // With no span, the spots would all share x = 0 and the time axis would have no width.
    if (c.spanDays == 0) return std::nullopt;
    c.maxPrice = maxPrice;
    // Leaves 15 percent of headroom: a top price of 200 gives a yMax of 230 and grid steps of 50.
    c.yMax = maxPrice * 1.15;
    c.yInterval = std::max(1.0, maxPrice / 4.0);
    c.xInterval = std::max(1.0, static_cast<double>(c.spanDays) / 5.0);
    for (const auto& p : history.sellPoints) c.sell.push_back({static_cast<double>(wholeDays(first, p.date)), p.price});
    for (const auto& p : history.buyPoints) c.buy.push_back({static_cast<double>(wholeDays(first, p.date)), p.price});
    c.sellLine = c.sell.size() >= 2;
    c.buyLine = c.buy.size() >= 2;
    c.sellDots = c.sell.size() < 20;
    c.buyDots = c.buy.size() < 20;
    return c;
}

std::string dayLabel(const Chart& chart, double x) {
    // The cast drops the fraction of x, so 3.7 is labelled as day 3.
    return fmt::ddMM(chart.origin.addMicros(static_cast<std::int64_t>(x) * kDayMicros));
}

std::string spotLabel(const Chart& chart, const Spot& spot, bool sell) {
    return std::string(sell ? "Sell" : "Buy") + ": " + fmt::money(spot.y) + "\n" +
           fmt::ddMMyyyy(chart.origin.addMicros(static_cast<std::int64_t>(spot.x) * kDayMicros));
}

}  // namespace tallyvo::price_history
