#pragma once
// First-in-first-out costing of sale lines from a product's stock batches.

#include <string>
#include <vector>

#include "models/sales_model.h"
#include "models/stock_batch.h"

namespace tallyvo {

// Batch id of the slice that stands for units no batch covered (opening or
// imported stock), costed at the product's purchase price per base unit.
inline constexpr const char* kNoBatch = "no_batch";

// Oldest purchase first; batches of one purchase date keep the order they
// came in (the batch query's: smaller remaining quantity, then smaller id).
void orderOldestFirst(std::vector<StockBatch>& batches);

// Takes `quantity` base units off the batches in their order, lowering
// their remaining quantities in place, and returns the slices taken. Units
// no batch covers form a last "no_batch" slice at `uncoveredCost` per base
// unit. Nothing for quantity <= 0.
std::vector<BatchCostSlice> takeOldestFirst(std::vector<StockBatch>& batches, double quantity,
                                            double uncoveredCost);

// Quantity-weighted landed cost of the slices; 0 without slices or quantity.
double weightedAvgCost(const std::vector<BatchCostSlice>& slices);

}  // namespace tallyvo
