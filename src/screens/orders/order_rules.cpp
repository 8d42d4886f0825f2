/*
 * Plain functions on order data, without widgets or stored state: merging lines, making order
 * numbers, searching and totalling orders, and reading typed input. Only addLine() changes what it
 * is given; the others return new values.
 */
#include "screens/orders/order_rules.h"

#include <cmath>

#include "models/enums.h"
#include "utils/formats.h"

namespace tallyvo::order_rules {

void addLine(std::vector<OrderLineItem>& lines, const OrderLineItem& added) {
    for (auto& l : lines) {
        // The factors are compared with a tolerance because they are floating-point numbers.
        if (l.productId == added.productId && l.sellingUnit == added.sellingUnit &&
            std::abs(l.conversionFactor - added.conversionFactor) < 1e-9) {
            // Two boxes of 12 plus three more give quantity 5 and baseQuantity 60, and the later
            // price then holds for all five.
            l.quantity += added.quantity;
            l.unitPrice = added.unitPrice;
            l.baseQuantity = l.quantity * l.conversionFactor;
            return;
        }
    }
    lines.push_back(added);
}

std::string orderNumber(std::int64_t epochMillis) {
    // 1700000012345 becomes "ORD-00012345"; eight digits or fewer are used whole.
    const std::string digits = std::to_string(epochMillis);
    return "ORD-" + (digits.size() > 8 ? digits.substr(digits.size() - 8) : digits);
}

std::vector<OrderModel> searchOrders(const std::vector<OrderModel>& orders, const std::string& text) {
    if (text.empty()) return orders;
    const std::string q = read::asciiLower(text);
    const auto has = [&q](const std::string& field) { return read::asciiLower(field).find(q) != std::string::npos; };
    std::vector<OrderModel> out;
    for (const auto& o : orders)
        if (has(o.customerName) || has(o.customerNameNepali) || has(o.orderNumber)) out.push_back(o);
    return out;
}

std::string emptyText(std::size_t fetched) { return fetched == 0 ? "No orders yet" : "No orders match filters"; }

bool canProceedToSale(OrderStatus status) {
    return status == OrderStatus::pending || status == OrderStatus::confirmed;
}

double totalValue(const std::vector<OrderModel>& orders) {
    double total = 0;
    for (const auto& o : orders)
        if (o.status != OrderStatus::cancelled) total += o.totalAmount;
    return total;
}

TypedLine readLine(std::string_view quantityText, std::string_view priceText, double factor,
                   const std::string& baseUnit, double listPrice) {
    TypedLine out;
    const auto quantity = fmt::readUnitQuantity(quantityText, {"Quantity", false, false, false, 1.0}, factor, baseUnit);
    const auto price = fmt::readField(priceText, {"Selling Price", false, false, false, listPrice});
    // A quantity error hides a price error, so one message shows at a time. On either error both
    // numbers stay 0, so callers must check `error` first.
    if (!quantity.ok()) out.error = quantity.error;
    else if (!price.ok()) out.error = price.error;
    else {
        out.quantity = quantity.value;
        out.price = price.value;
    }
    return out;
}

}  // namespace tallyvo::order_rules
