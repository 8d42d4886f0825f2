#pragma once
// How much of a sale can still be returned. A line is matched by product,
// unit name and conversion factor, so boxes and pieces of one product are
// counted apart.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/sales_model.h"
#include "models/sales_return_model.h"

namespace tallyvo {

// Sold minus already returned of the matching lines (0 when nothing is left
// or the sale has no such line). Returns with `exceptReturnId` are not
// counted, so a return re-checked against stored returns does not count itself.
double returnableQuantity(const SalesModel& sale, const std::vector<SalesReturnModel>& earlierReturns,
                          const std::string& productId, const std::string& sellingUnit, double conversionFactor,
                          const std::string& exceptReturnId = {});

// The whole units that can still be returned: floor of the above, so a
// sold 2.5 allows 2.
std::int64_t returnLimit(const SalesModel& sale, const std::vector<SalesReturnModel>& earlierReturns,
                         const std::string& productId, const std::string& sellingUnit, double conversionFactor,
                         const std::string& exceptReturnId = {});

// Why the return cannot be taken against the sale, or none. Lines of one
// product, unit and factor in the return are added together first.
std::optional<std::string> returnRefusal(const SalesModel& sale, const std::vector<SalesReturnModel>& earlierReturns,
                                         const SalesReturnModel& salesReturn);

// The words of a stored return reason ("wrong_item" -> "Wrong Item"), as
// lists, ledgers and statements show it; an unknown code reads "Other".
std::string returnReasonLabel(const std::string& code);

}  // namespace tallyvo
