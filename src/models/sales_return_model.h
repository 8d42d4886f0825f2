/*
 * Declares a return and its lines as plain value types, each with a fromJson and toJson pair. A
 * return owns its lines by value, but points to the original sale only by identifier and invoice
 * number, so loading one does not load the other.
 */
#pragma once
// Goods a customer gives back from an earlier sale, and the returned lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

struct ReturnLineItem {
    std::string productId{};
    std::string productName{};
    std::string productNameNepali{};
    std::int64_t quantity = 0;      // whole selling units
    double unitPrice = 0.0;
    double returnAmount = 0.0;
    // Starts at 1 so that multiplying by it leaves the quantity unchanged until a real factor is
    // set.
    double conversionFactor = 1.0;
    std::string sellingUnit{};

    static ReturnLineItem fromJson(const Json& map);
    Json toJson() const;
};

// The member order matters: fromJson uses designated initialisers, which must follow it.
struct SalesReturnModel {
    std::string id{};
    std::string businessId{};
    std::string returnNumber{};
    std::string originalSaleId{};
    std::string originalInvoiceNumber{};
    DateTime returnDate{};
    std::string customerId{};
    std::string customerName{};
    std::string customerNameNepali{};
    std::string salesmanId{};
    std::string salesmanName{};
    std::vector<ReturnLineItem> lineItems{};
    // Stored separately from the lines; nothing in this type keeps it equal to the sum of their
    // returnAmount values.
    double totalReturnAmount = 0.0;
    std::string returnReason{};  // "damaged", "wrong_item", "quality", "expired", "other"
    std::string refundMethod = "adjust_balance";  // or "cash", "replacement"
    std::optional<std::string> notes{};
    std::string createdByUserId{};
    std::string createdByRole{};
    DateTime createdAt{};

    static SalesReturnModel fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo
