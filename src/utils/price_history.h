#pragma once
// How one product's buying and selling prices moved: a point per sale line
// and purchase line, the statistics over them, and the chart's geometry.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/sales_model.h"

namespace tallyvo::price_history {

struct PricePoint {
    DateTime date{};
    double price = 0.0;
};

struct PriceEntry {
    DateTime date{};
    bool sold = true;  // "Sold", else "Purchased"
    double price = 0.0;
    double quantity = 0.0;
    std::string party{};
};

struct History {
    std::vector<PricePoint> sellPoints{};  // oldest first
    std::vector<PricePoint> buyPoints{};   // oldest first
    std::vector<PriceEntry> entries{};     // newest first
    double avgSellPrice = 0.0;
    double avgBuyPrice = 0.0;
    double minSellPrice = 0.0;
    double maxSellPrice = 0.0;
    double minBuyPrice = 0.0;
    double maxBuyPrice = 0.0;
    double volatility = 0.0;  // percent
};

// Sell points are sale lines' unit prices as sold (per selling unit); buy
// points are purchase prices and the cost price of sale lines that carry one.
// Without points a side's statistics are the product's current price.
// Volatility is 0 unless the average sell price is above 0.
History computeHistory(const ProductModel& product, const std::vector<SalesModel>& sales,
                       const std::vector<PurchaseModel>& purchases);

// (sales - purchase) / sales x 100; 0 when the sales price is 0.
double currentMargin(const ProductModel& product);

// Products by name in character order (capitals first).
void sortByName(std::vector<ProductModel>& products);
// Name, Nepali name or category contains the text, ignoring case.
bool matchesSearch(const ProductModel& product, std::string_view text);

struct Spot {
    double x = 0.0;  // whole days from the origin
    double y = 0.0;
};

struct Chart {
    DateTime origin{};
    std::int64_t spanDays = 0;
    double maxPrice = 0.0;
    double yMax = 0.0;       // 1.15 x maxPrice
    double yInterval = 1.0;  // maxPrice / 4, at least 1
    double xInterval = 1.0;  // spanDays / 5, at least 1
    std::vector<Spot> sell{};
    std::vector<Spot> buy{};
    bool sellLine = false;  // at least two spots
    bool buyLine = false;
    bool sellDots = false;  // fewer than 20 spots
    bool buyDots = false;
};
// None when there are no points or they all fall within one day of the first.
std::optional<Chart> chartOf(const History& history);
// "dd/MM" of the origin plus x days.
std::string dayLabel(const Chart& chart, double x);
// "Sell: Rs.1,234.50\n05/03/2025" for a touched spot.
std::string spotLabel(const Chart& chart, const Spot& spot, bool sell);

}  // namespace tallyvo::price_history
