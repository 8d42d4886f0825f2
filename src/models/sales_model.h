#pragma once
// A sale (invoice), its lines and the batch costs attached to each line.

#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/enums.h"
#include "models/record_json.h"

namespace tallyvo {

// Base units a sale line took from one stock batch, at that batch's landed
// cost. "no_batch" marks units no batch covered, at the product's purchase
// price.
struct BatchCostSlice {
    std::string batchId{};
    double qty = 0.0;
    double landedCostPerUnit = 0.0;

    static BatchCostSlice fromJson(const Json& map);
    Json toJson() const;
};

struct SalesLineItem {
    std::string productId{};
    std::string productName{};
    std::string productNameNepali{};
    double quantity = 0.0;           // in the line's selling unit
    double unitPrice = 0.0;          // per selling unit
    double discount = 0.0;           // on the whole line
    double commission = 0.0;
    double costPrice = 0.0;          // per base unit
    std::string sellingUnit{};
    double conversionFactor = 1.0;   // base units in one selling unit
    double baseQuantity = 0.0;       // 0 on old lines: derived when written
    std::vector<BatchCostSlice> costBreakdown{};

    static SalesLineItem fromJson(const Json& map);
    Json toJson() const;

    double profit() const;
};

// Fields are declared in the order below; saleDate follows invoiceNumber here
// but is written after customerNameNepali.
struct SalesModel {
    std::string id{};
    std::string businessId{};
    std::string invoiceNumber{};
    DateTime saleDate{};
    std::string salesmanId{};
    std::string salesmanName{};
    std::string customerId{};
    std::string customerName{};
    std::string customerNameNepali{};
    std::vector<SalesLineItem> lineItems{};
    double totalAmount = 0.0;
    double cashReceived = 0.0;
    double creditAmount = 0.0;
    PaymentStatus paymentStatus = PaymentStatus::credit;
    std::optional<std::string> notes{};
    std::optional<double> commissionAmount{};
    bool commissionCalculated = false;
    std::string createdByUserId{};
    std::string createdByRole{};
    bool isSynced = false;
    std::optional<std::string> tripId{};
    DateTime createdAt{};
    DateTime updatedAt{};
    // What the sales returns against it took back, kept by the return
    // posting (stored only when above 0): a sale settled by its return is
    // not one money paid.
    double returnedAmount = 0.0;

    static SalesModel fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo
