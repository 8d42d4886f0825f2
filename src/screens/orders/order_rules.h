#pragma once
// The order draft's rules: adding a product and the order number.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/order_model.h"

namespace tallyvo::order_rules {

// A product already on the order in the same unit name and factor takes the
// new quantity added and the new price; any other unit makes a line of its
// own, so pieces never get counted as boxes.
void addLine(std::vector<OrderLineItem>& lines, const OrderLineItem& added);

// The product dialog's typed quantity (in the chosen unit of `factor`
// pieces) and price: empty adds one at `listPrice`; each is refused by the
// field's name when unreadable, not above 0, or (the quantity) a part of a
// piece, as the sale it becomes would refuse it.
struct TypedLine {
    double quantity = 0.0;
    double price = 0.0;
    std::string error;
};
TypedLine readLine(std::string_view quantityText, std::string_view priceText, double factor,
                   const std::string& baseUnit, double listPrice);

// "ORD-" and the last eight digits of the milliseconds, zeros kept.
std::string orderNumber(std::int64_t epochMillis);

// The list's search: customer names or order number containing the text,
// letter case ignored; every order for an empty text.
std::vector<OrderModel> searchOrders(const std::vector<OrderModel>& orders, const std::string& text);

// The orders' value, cancelled orders left out.
double totalValue(const std::vector<OrderModel>& orders);

// What the empty list says: the query found nothing, or the search hid all.
std::string emptyText(std::size_t fetched);

// Only pending and confirmed orders can still become a sale.
bool canProceedToSale(OrderStatus status);

}  // namespace tallyvo::order_rules
