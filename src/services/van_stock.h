#pragma once
// A salesman's van stock is not stored: it is what his loadings brought in,
// less what his returns and his sales took out.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "models/sales_model.h"
#include "models/van_transaction_model.h"

namespace tallyvo {

// Product id -> whole base units, holding only products with at least 1.
using VanStock = std::map<std::string, std::int64_t>;

VanStock vanStockOf(const std::vector<VanTransactionModel>& transactions,
                    const std::vector<SalesModel>& sales);

// Base units a sale line takes from the van, cut toward zero.
std::int64_t wholeBaseUnits(const SalesLineItem& line);

}  // namespace tallyvo
