/*
 * Costs a sold quantity by walking a product's batches in the order given, and builds the batch
 * that stands for its opening stock. takeOldestFirst does not sort, so orderOldestFirst has to run
 * before it; the slices it returns are what weightedAvgCost averages.
 */
#include "services/fifo_costing.h"

#include <algorithm>

#include "services/posting_support.h"

namespace tallyvo {

void orderOldestFirst(std::vector<StockBatch>& batches) {
    std::stable_sort(batches.begin(), batches.end(), [](const StockBatch& a, const StockBatch& b) {
        return a.purchaseDate < b.purchaseDate;
    });
}

std::vector<BatchCostSlice> takeOldestFirst(std::vector<StockBatch>& batches, double quantity,
                                            double uncoveredCost) {
    std::vector<BatchCostSlice> slices;
    // Written as a negated test so that a NaN quantity also yields no slices.
    if (!(quantity > 0)) return slices;
    double left = quantity;
    for (auto& batch : batches) {
        if (!(left > 0)) break;
        if (!(batch.remainingQty > 0)) continue;  // emptied by an earlier line of this sale
        // For 12 units from batches of 10 and 5, the slices are 10 and 2, and the second batch
        // keeps 3.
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

// The result comes sorted by remaining quantity before date, so it is not yet in costing order.
Query stockBatchQuery(DocumentDatabase& db, const std::string& productId, const std::string& businessId) {
    return db.collection(posting::kBatches)
        .where("productId", "==", productId)
        .where("businessId", "==", businessId)
        .where("remainingQty", ">", 0)
        .orderBy("remainingQty")
        .orderBy("purchaseDate");
}

std::string openingBatchId(const std::string& productId) { return std::string(kOpeningPurchase) + "_" + productId; }

std::optional<StockBatch> openingBatchOf(const ProductModel& product, const Json& stored, const std::string& businessId,
                                         const std::vector<StockBatch>& held, const DateTime& now) {
    const auto opening = stored.find("openingStock");
    if (opening == stored.end() || !opening->is_number() || product.openingStock <= 0) return std::nullopt;
    double covered = 0;
    for (const auto& b : held)
        if (b.remainingQty > 0) covered += b.remainingQty;
    const double onHand = static_cast<double>(product.godownStock + product.vanStock);
    StockBatch b;
    b.id = openingBatchId(product.id);
    b.businessId = businessId;
    b.productId = product.id;
    b.purchaseId = kOpeningPurchase;
    b.purchaseDate = product.createdAt;
    b.originalQty = static_cast<double>(product.openingStock);
    // With opening stock 100, 80 on hand and 50 covered by other batches, 30 remain; if they cover
    // 80 or more, the batch is still returned, with 0 remaining.
    b.remainingQty = std::min(b.originalQty, std::max(0.0, onHand - covered));
    b.landedCostPerUnit = product.purchasePrice;
    b.createdAt = now;
    return b;
}

}  // namespace tallyvo
