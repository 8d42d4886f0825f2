#include "screens/orders/order_rules.h"

#include <cmath>

namespace tallyvo::order_rules {

void addLine(std::vector<OrderLineItem>& lines, const OrderLineItem& added) {
    for (auto& l : lines) {
        if (l.productId == added.productId && l.sellingUnit == added.sellingUnit &&
            std::abs(l.conversionFactor - added.conversionFactor) < 1e-9) {
            l.quantity += added.quantity;
            l.unitPrice = added.unitPrice;
            l.baseQuantity = l.quantity * l.conversionFactor;
            return;
        }
    }
    lines.push_back(added);
}

std::string orderNumber(std::int64_t epochMillis) {
    const std::string digits = std::to_string(epochMillis);
    return "ORD-" + (digits.size() > 8 ? digits.substr(digits.size() - 8) : digits);
}

}  // namespace tallyvo::order_rules
