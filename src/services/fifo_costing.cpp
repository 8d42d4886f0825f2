#include "services/fifo_costing.h"

#include <algorithm>

namespace tallyvo {

void orderOldestFirst(std::vector<StockBatch>& batches) {
    std::stable_sort(batches.begin(), batches.end(), [](const StockBatch& a, const StockBatch& b) {
        return a.purchaseDate < b.purchaseDate;
    });
}

std::vector<BatchCostSlice> takeOldestFirst(std::vector<StockBatch>& batches, double quantity,
                                            double uncoveredCost) {
    std::vector<BatchCostSlice> slices;
    if (!(quantity > 0)) return slices;
    double left = quantity;
    for (auto& batch : batches) {
        if (!(left > 0)) break;
        if (!(batch.remainingQty > 0)) continue;  // emptied by an earlier line of this sale
        const double take = std::min(left, batch.remainingQty);
        slices.push_back({batch.id, take, batch.landedCostPerUnit});
        batch.remainingQty -= take;
        left -= take;
    }
    if (left > 0) slices.push_back({kNoBatch, left, uncoveredCost});
    return slices;
}

double weightedAvgCost(const std::vector<BatchCostSlice>& slices) {
    double cost = 0, qty = 0;
    for (const auto& s : slices) {
        cost += s.qty * s.landedCostPerUnit;
        qty += s.qty;
    }
    return qty == 0 ? 0 : cost / qty;
}

}  // namespace tallyvo
