/*
 * Declares a purchase bill that owns its lines by value, each type with its own fromJson and
 * toJson. The amounts are independent stored fields: nothing here ties a total to the quantities,
 * prices or discounts beside it.
 */
#pragma once
// A purchase bill from a supplier and its lines (quantities in base units).

#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

struct PurchaseItemModel {
    std::string productId{};
    std::string productName{};
    std::string productNameNepali{};
    double quantity = 0.0;       // base units
    double purchasePrice = 0.0;  // per base unit
    double discount = 0.0;
    // Set by whoever builds the line; it must be kept in step with the other amounts by hand.
    double total = 0.0;
    double transportCostPerUnit = 0.0;

    static PurchaseItemModel fromJson(const Json& map);
    Json toJson() const;
};

struct PurchaseModel {
    std::string id{};
    std::string businessId{};
    std::string supplierId{};
    std::string supplierName{};
    DateTime date{};
    std::vector<PurchaseItemModel> items{};
    double totalAmount = 0.0;
    double billDiscount = 0.0;
    double paidAmount = 0.0;
    // Matches the fallback in fromJson, so a fresh bill and a record without the key agree.
    std::string paymentMethod = "Cash";
    std::string notes{};
    std::string referenceNumber{};
    DateTime createdAt{};
    double transportationCost = 0.0;
    double laborCost = 0.0;
    double otherDirectCosts = 0.0;
    std::optional<std::string> truckTripId{};
    double marketRatePerKg = 0.0;
    double totalQtyKg = 0.0;

    static PurchaseModel fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo
