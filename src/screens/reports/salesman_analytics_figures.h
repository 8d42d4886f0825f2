#pragma once
// One salesman's sales over a range: revenue, cash, credit and commission,
// paid and unpaid invoice counts, the collection rate and his five best
// products by revenue. Plain functions; the screen only draws them.

#include <string>
#include <utility>
#include <vector>

#include "models/sales_model.h"

namespace tallyvo::salesman_analytics {

inline constexpr std::size_t kTopProducts = 5;

struct ProductStat {
    std::string productId;
    std::string name;        // from the product's first line met (newest sale first)
    double quantity = 0.0;   // line quantities as sold, in their selling units
    double revenue = 0.0;    // quantity x unit price - discount
};

struct Figures {
    int salesCount = 0;
    double revenue = 0.0;
    double cash = 0.0;
    double credit = 0.0;
    double commission = 0.0;  // a sale without one adds 0
    int paidCount = 0;
    int creditCount = 0;  // partial and credit sales
    double receipts = 0.0;  // what he collected by receipt in the range
    std::vector<ProductStat> topProducts;  // at most five, highest revenue first
};

Figures compute(const std::vector<SalesModel>& sales, double receipts = 0.0);

// What was collected (cash at the sale and receipts) over the revenue:
// "75.0%"; "—" when there are sales but no revenue to divide by; "" without
// sales (the line is not shown then).
std::string collectionRateText(const Figures& f);
// The widths of the paid and credit parts of the breakdown bar: the counts,
// each at least 1 (so none and none are two equal halves).
std::pair<int, int> breakdownShares(const Figures& f);

}  // namespace tallyvo::salesman_analytics
