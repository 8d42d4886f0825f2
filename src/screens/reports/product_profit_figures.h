#pragma once
// The product profit report over the sales and products kept on the device
// and the business's sales returns: per product sold, the base units sold,
// the revenue and the profit net of what came back, costed per base unit
// (a box of twelve costs twelve pieces). Plain functions; the screen only
// draws them.

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/product_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "services/day_figures.h"
#include "services/product_price_lines.h"

namespace tallyvo {
class FirestoreService;
}

namespace tallyvo::product_profit {

struct Row {
    std::string productId;
    std::string name;
    double purchasePrice = 0.0;  // per base unit, the cost of a line without one
    double unitsSold = 0.0;      // base units, less those returned
    double revenue = 0.0;        // unit price x quantity less the line discount; less returns
    double profit = 0.0;         // revenue - cost per base unit x base units
    double unitsReturned = 0.0;  // base units
    double returned = 0.0;       // the returned lines' amount
};

enum class SortKey { profit, revenue, units };

// One row per product with base units sold, in the order of the products
// given, sorted by `key`. Lines of products not given count nowhere. A
// returned line takes back its base units, its amount and its profit (its
// units costed as the sold line was, when the sale is among `sales`).
std::vector<Row> compute(const std::vector<ProductModel>& products, const std::vector<SalesModel>& sales,
                         const std::vector<SalesReturnModel>& returns, SortKey key = SortKey::profit);
// The same rows from each product's sale lines summed (its sold figures,
// services/product_price_lines.h) and the returns with the sales they
// name (by id; a return whose sale is not given costs its units at the
// product's purchase price).
std::vector<Row> compute(const std::vector<ProductModel>& products,
                         const std::map<std::string, ProductSaleTotals>& sold,
                         const std::vector<SalesReturnModel>& returns,
                         const std::unordered_map<std::string, SalesModel>& returnedSales,
                         SortKey key = SortKey::profit);
// The same with what the returns took back kept by product
// (services/day_figures.h), no return read.
std::vector<Row> compute(const std::vector<ProductModel>& products,
                         const std::map<std::string, ProductSaleTotals>& sold,
                         const std::map<std::string, day_figures::Returned>& returned, SortKey key = SortKey::profit);
// Highest first.
void sortRows(std::vector<Row>& rows, SortKey key);

// The report as the page reads it: the products and returns from the
// database, not the device's copies. With every sale line kept, each
// product's sold figures kept on it and what the returns took back kept by
// product (one document); while those are not kept, the returns with, of
// the sales, only those they name (for their cost); else a pass over every
// sale. A failed read
// of the returns leaves the sales alone and is told in `returnsError`; any
// other raises.
struct Loaded {
    std::vector<Row> rows;
    std::string returnsError;
    bool figuresKept = true;  // false: read by the pass, the figures yet to be worked out
};
Loaded load(FirestoreService& fs, SortKey key);

// "Rs.12500", "Rs.-350": whole rupees without separators.
std::string amountText(double value);
// "12.5%", or "—" for a product without revenue.
std::string marginText(const Row& row);

}  // namespace tallyvo::product_profit
