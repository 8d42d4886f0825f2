/*
 * Declares an order and its lines as plain value types that own their data. An order holds its
 * lines by value, so copying it copies them too. Both types pass through Json by a static fromJson
 * and a const toJson, while copyWith gives an altered copy.
 */
#pragma once
// A customer's order taken ahead of delivery, and its lines.

#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/enums.h"
#include "models/record_json.h"

namespace tallyvo {

struct OrderLineItem {
    std::string productId{};
    std::string productName{};
    std::string productNameNepali{};
    double quantity = 0.0;          // in the line's selling unit
    double unitPrice = 0.0;         // per selling unit
    std::string sellingUnit{};
    // With 12 here, a quantity of 3 stands for 36 base units.
    double conversionFactor = 1.0;  // base units in one selling unit
    double baseQuantity = 0.0;      // 0 on old lines: derived when written

    static OrderLineItem fromJson(const Json& map);
    Json toJson() const;
};

struct OrderModel {
    std::string id{};
    std::string businessId{};
    std::string orderNumber{};
    DateTime orderDate{};
    std::optional<DateTime> expectedDeliveryDate{};
    std::string customerId{};
    std::string customerName{};
    std::string customerNameNepali{};
    std::string customerPhone{};
    std::optional<std::string> customerAddress{};
    std::string assignedSalesmanId{};
    std::string assignedSalesmanName{};
    std::vector<OrderLineItem> lineItems{};
    double totalAmount = 0.0;
    OrderStatus status = OrderStatus::pending;
    std::optional<std::string> notes{};
    std::string createdByUserId{};
    DateTime createdAt{};
    DateTime updatedAt{};
    std::optional<double> latitude{};
    std::optional<double> longitude{};

    static OrderModel fromJson(const Json& map);
    Json toJson() const;

    // Optional members let a caller tell "not given" from a real value: OrderStatus::pending is a
    // status to set, an empty optional is none.
    struct Changes {
        std::optional<std::string> businessId{};
        std::optional<OrderStatus> status{};
        std::optional<DateTime> updatedAt{};
    };
    // Const and by value: the order it is called on keeps its fields.
    OrderModel copyWith(const Changes& c) const;
};

}  // namespace tallyvo
