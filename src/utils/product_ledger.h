#pragma once
// One product's stock ledger and lifetime figures, computed from the
// business's sales, purchases, stock adjustments and sales returns: every
// movement of the product in date order after an opening row, with a
// running balance. Nothing here is stored.

#include <cstdint>
#include <string>
#include <vector>

#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "models/stock_adjustment_model.h"

namespace tallyvo::product_ledger {

enum class Movement { Opening, Sale, Purchase, Adjustment, Return };

struct Entry {
    DateTime date{};
    Movement movement = Movement::Opening;
    std::string type{};  // "Opening", "Sale", "Purchase", "Adjustment", "Return"
    std::string description{};
    std::int64_t inQty = 0;
    std::int64_t outQty = 0;
    std::int64_t balance = 0;
};

struct Ledger {
    std::vector<Entry> entries{};  // newest first, the opening row last
    double totalRevenue = 0.0;
    double totalSoldQty = 0.0;  // base units, unrounded
    double totalProfit = 0.0;
    std::int64_t totalPurchasedQty = 0;
    std::int64_t totalIn = 0;   // the opening row included
    std::int64_t totalOut = 0;
};

// Sales, approved godown and van adjustments (the product form's stock
// changes among them), purchases and returns of the product, dated in
// local time.
// Profit costs the base quantity: quantity x unit price - discount - base quantity x
// unit cost (the line's cost price, else the product's purchase price).
// Movements at the same moment keep the order sales, purchases,
// adjustments, returns.
Ledger buildLedger(const ProductModel& product, const std::vector<SalesModel>& sales,
                   const std::vector<PurchaseModel>& purchases,
                   const std::vector<StockAdjustmentModel>& adjustments,
                   const std::vector<SalesReturnModel>& returns);

// "2 box" for a line sold in a larger unit, "" otherwise.
std::string unitNote(double quantity, const std::string& sellingUnit, double conversionFactor);

// A real quantity cut toward zero to whole base units; 0 when not finite,
// held at the ends of the 64-bit range.
std::int64_t wholeUnits(double quantity);

struct Valuation {
    std::int64_t totalStock = 0;
    double costValue = 0.0;
    double sellingValue = 0.0;
    double potentialMargin = 0.0;
};
Valuation valuationOf(const ProductModel& product);

enum class StockLevel { Out, Low, Healthy };  // <= 0, 1-9, 10 and up
StockLevel stockLevel(std::int64_t quantity);

}  // namespace tallyvo::product_ledger
