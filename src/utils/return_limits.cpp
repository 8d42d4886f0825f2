/*
 * Works out how many units of a sale can still be returned and refuses a return that asks for
 * more. The quantity sold on matching lines, less what earlier returns of that sale took, is
 * floored to whole units, and the refusal check holds the summed lines of a new return against
 * that limit. Nothing is kept between calls, so the answer is only as current as the earlier
 * returns passed in.
 */
#include "utils/return_limits.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>


namespace tallyvo {

namespace {

// Sums like 0.1 + 0.2 must not lose a whole unit to rounding.
constexpr double kSlack = 1e-9;

bool sameLine(const std::string& productId, const std::string& unit, double factor, const std::string& otherProduct,
              const std::string& otherUnit, double otherFactor) {
    // Factors are compared within the slack because computed fractions may differ in their last
    // bits.
    return productId == otherProduct && unit == otherUnit && std::abs(factor - otherFactor) < kSlack;
}

}  // namespace

double returnableQuantity(const SalesModel& sale, const std::vector<SalesReturnModel>& earlierReturns,
                          const std::string& productId, const std::string& sellingUnit, double conversionFactor,
                          const std::string& exceptReturnId) {
    double left = 0;
    for (const auto& l : sale.lineItems)
        if (sameLine(productId, sellingUnit, conversionFactor, l.productId, l.sellingUnit, l.conversionFactor))
            left += l.quantity;
    // Only returns of this sale count: with 10 sold and returns of 3 and 4, 3 are left.
    for (const auto& r : earlierReturns) {
        if (r.originalSaleId != sale.id || (!exceptReturnId.empty() && r.id == exceptReturnId)) continue;
        for (const auto& l : r.lineItems)
            if (sameLine(productId, sellingUnit, conversionFactor, l.productId, l.sellingUnit, l.conversionFactor))
                left -= static_cast<double>(l.quantity);
    }
    return std::max(0.0, left);
}

std::int64_t returnLimit(const SalesModel& sale, const std::vector<SalesReturnModel>& earlierReturns,
                         const std::string& productId, const std::string& sellingUnit, double conversionFactor,
                         const std::string& exceptReturnId) {
    const double left =
        returnableQuantity(sale, earlierReturns, productId, sellingUnit, conversionFactor, exceptReturnId);
    // Ten sold lines of 0.1 add up to 0.9999999999999999; without the slack the floor would give 0
    // instead of 1.
    return static_cast<std::int64_t>(std::floor(left + kSlack));
}

std::optional<std::string> returnRefusal(const SalesModel& sale, const std::vector<SalesReturnModel>& earlierReturns,
                                         const SalesReturnModel& salesReturn) {
    using Key = std::tuple<std::string, std::string, double>;
    std::map<Key, std::pair<std::int64_t, std::string>> asked;  // key -> (quantity, product name)
    for (const auto& l : salesReturn.lineItems) {
        if (l.quantity < 0) return "Return quantity of " + l.productName + " cannot be negative";
        if (l.quantity == 0) continue;
        // Two lines of 3 with 5 left must fail together as 6, though each alone would pass.
        auto& slot = asked[Key{l.productId, l.sellingUnit, l.conversionFactor}];
        slot.first += l.quantity;
        slot.second = l.productName;
    }
    if (asked.empty()) return std::string("No items to return");
    for (const auto& [key, want] : asked) {
        const auto& [productId, unit, factor] = key;
        // The return's own id is left out, so changing a stored return of 4 out of 10 sold is held
        // against 10, not 6.
        const std::int64_t limit = returnLimit(sale, earlierReturns, productId, unit, factor, salesReturn.id);
        if (want.first > limit)
            return "Cannot return " + std::to_string(want.first) + " " + unit + " of " + want.second + ": only " +
                   std::to_string(limit) + " left to return";
    }
    return std::nullopt;
}

std::string returnReasonLabel(const std::string& code) {
    if (code == "damaged") return "Damaged";
    if (code == "wrong_item") return "Wrong Item";
    if (code == "quality") return "Quality Issue";
    if (code == "expired") return "Expired";
    return "Other";
}

}  // namespace tallyvo
