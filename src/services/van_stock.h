#pragma once
// A salesman's van: what his loadings brought in, less what his returns and
// his sales from the van took out. The postings that move it keep the
// figure per salesman and product in one document ("van_stock"), so a sale
// reads one document, never his history; the history gives it once, for a
// van that has no document yet.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "models/record_json.h"
#include "models/sales_model.h"
#include "models/van_transaction_model.h"

namespace tallyvo {

// Product id -> whole base units, holding only products with at least 1.
using VanStock = std::map<std::string, std::int64_t>;
// Product id -> loaded - returned - sold from the van, of any sign.
using VanFigures = std::map<std::string, std::int64_t>;

inline constexpr const char* kVanStockCollection = "van_stock";

VanStock vanStockOf(const std::vector<VanTransactionModel>& transactions,
                    const std::vector<SalesModel>& sales);

// Base units a sale line takes from the van, cut toward zero.
std::int64_t wholeBaseUnits(const SalesLineItem& line);

// A salesman's own sale takes from his van; a sale entered by anyone else
// under his name sells from the godown.
bool sellsFromVan(const SalesModel& sale);

VanFigures vanFiguresOf(const std::vector<VanTransactionModel>& transactions,
                        const std::vector<SalesModel>& sales);
void addMove(VanFigures& figures, const VanTransactionModel& transaction);
void addSale(VanFigures& figures, const SalesModel& sale);
// The products of 1 or more.
VanStock heldOf(const VanFigures& figures);

// The figure document of a salesman of a business.
std::string vanStockDocId(const std::string& businessId, const std::string& salesmanId);
VanFigures figuresFromDoc(const Json& data);
// Only these products' figures (0 for one it has none of): a posting that
// moves a few products changes only their entries.
VanFigures figuresFromDoc(const Json& data, const std::vector<std::string>& productIds);
Json figuresDoc(const std::string& businessId, const std::string& salesmanId, const VanFigures& figures,
                const std::string& updatedAt);

}  // namespace tallyvo
