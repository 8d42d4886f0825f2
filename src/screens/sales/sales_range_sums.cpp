/*
 * Keeps one share of the figures per sale in two maps that must change together: byOrder_ holds
 * the shares in list order, and places_ finds a sale's key there by its id. follow() applies a
 * delivery and returns the ids it can't decide, which settle() then counts or drops.
 */
#include "screens/sales/sales_range_sums.h"

namespace tallyvo::sales_list {

void RangeSums::put(const SalesModel& sale, const ProductMap& products) {
    // The old entry goes first: a changed sale date makes a new key, and the share under the old
    // one would stay counted.
    remove(sale.id);
    const Place place{sale.saleDate, sale.id};
    byOrder_[place] = Share{sale.totalAmount, sale.cashReceived, sale.creditAmount, saleProfit(sale, products),
                            sale.updatedAt};
    places_[sale.id] = place;
}

void RangeSums::remove(const std::string& id) {
    const auto it = places_.find(id);
    if (it == places_.end()) return;
    byOrder_.erase(it->second);
    places_.erase(it);
}

std::vector<std::string> RangeSums::follow(const std::vector<SalesModel>& newest, std::size_t window,
                                           const ProductMap& products) {
    delivered_.clear();
    for (const auto& sale : newest) delivered_.insert(sale.id);
    // Those counted that the delivery's span takes in, judged where they
    // stood before; a full delivery may have pushed the oldest past its end.
    const bool wholeRange = newest.size() < window;
    std::vector<std::string> missing;
    for (auto it = byOrder_.begin(); it != byOrder_.end(); ++it) {
        // The map is sorted, so the first place past the delivery's last sale ends the walk.
        if (!wholeRange && !newest.empty() && Place{newest.back().saleDate, newest.back().id} < it->first) break;
        if (!delivered_.contains(it->first.id)) missing.push_back(it->first.id);
    }
    for (const auto& sale : newest) put(sale, products);
    if (!wholeRange) return missing;
    for (const auto& id : missing) remove(id);
    return {};
}

void RangeSums::settle(const std::string& id, const std::optional<SalesModel>& listed, const ProductMap& products) {
    if (!listed) {
        if (!delivered_.contains(id)) remove(id);
        return;
    }
    const auto it = places_.find(id);
    // Only a strictly older reading is refused; one with an equal time is counted again.
    if (it != places_.end() && listed->updatedAt < byOrder_.at(it->second).updatedAt) return;
    put(*listed, products);
}

Summary RangeSums::summary() const {
    Summary s;
    for (const auto& [place, share] : byOrder_) {
        s.total += share.total;
        s.cash += share.cash;
        s.credit += share.credit;
        s.profit += share.profit;
        ++s.count;
    }
    return s;
}

}  // namespace tallyvo::sales_list
