/*
 * Turns a list of sales into totals, then derives the rate text and bar shares from them. Nothing
 * here touches widgets or shared state, so it can run off the UI thread.
 */
#include "screens/reports/salesman_analytics_figures.h"

#include <algorithm>
#include <unordered_map>

#include "utils/formats.h"

namespace tallyvo::salesman_analytics {

Figures compute(const std::vector<SalesModel>& sales, double receipts) {
    Figures f;
    f.receipts = receipts;
    std::vector<ProductStat> products;  // in the order first met
    std::unordered_map<std::string, std::size_t> index;
    for (const SalesModel& s : sales) {
        ++f.salesCount;
        f.revenue += s.totalAmount;
        f.cash += s.cashReceived;
        f.credit += s.creditAmount;
        f.commission += s.commissionAmount.value_or(0.0);
        if (s.paymentStatus == PaymentStatus::paid)
            ++f.paidCount;
        else
            ++f.creditCount;
        for (const SalesLineItem& l : s.lineItems) {
            // The map holds positions in the vector, not pointers, because push_back may move the
            // elements.
            auto [it, added] = index.try_emplace(l.productId, products.size());
            if (added) products.push_back({l.productId, l.productName, 0.0, 0.0});
            ProductStat& p = products[it->second];
            p.quantity += l.quantity;
            // 3 sold at 100 with 20 off adds 280.
            p.revenue += l.quantity * l.unitPrice - l.discount;
        }
    }
    // Equal revenues keep the order first met.
    std::stable_sort(products.begin(), products.end(),
                     [](const ProductStat& a, const ProductStat& b) { return a.revenue > b.revenue; });
    if (products.size() > kTopProducts) products.resize(kTopProducts);
    f.topProducts = std::move(products);
    return f;
}

std::string collectionRateText(const Figures& f) {
    if (f.salesCount == 0) return {};
    if (f.revenue == 0.0) return "—";
    // Receipts are not matched to these sales, so the rate can pass 100%: 60 cash and 90 receipts
    // over 100 give "150.0%".
    return fmt::fixed((f.cash + f.receipts) / f.revenue * 100.0, 1) + "%";
}

std::pair<int, int> breakdownShares(const Figures& f) {
    // 5 paid and 0 credit give 5 and 1.
    return {std::max(f.paidCount, 1), std::max(f.creditCount, 1)};
}

}  // namespace tallyvo::salesman_analytics
