#pragma once
// First-in-first-out costing of sale lines from a product's stock batches.

#include <optional>
#include <string>
#include <vector>

#include "models/product_model.h"
#include "models/sales_model.h"
#include "models/stock_batch.h"
#include "platform/database/document_db.h"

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

// The product's batches of the business that still hold stock.
Query stockBatchQuery(DocumentDatabase& db, const std::string& productId, const std::string& businessId);

// The stock a product was entered with is its first batch ("opening_<id>",
// purchase "opening"), dated when the product was entered, at its purchase
// price. The first posting that costs or brings in the product makes it,
// before a bill moves the price: it holds what of the stock on hand no other
// batch covers, at most the opening stock (so a product stored before these
// batches, some of it sold already, gets only what is left of it). None
// without opening stock, or when the stored product holds no opening figure
// of its own (`stored`, its document: the godown figure it is read from
// then is no record of what it was entered with).
inline constexpr const char* kOpeningPurchase = "opening";
std::string openingBatchId(const std::string& productId);
std::optional<StockBatch> openingBatchOf(const ProductModel& product, const Json& stored, const std::string& businessId,
                                         const std::vector<StockBatch>& held, const DateTime& now);

}  // namespace tallyvo
