/*
 * Declares the payment record as plain data with a JSON reader and writer; nothing in the type
 * ties the cheque fields to the payment mode.
 */
#pragma once
// A payment made to a supplier, optionally settling given purchases.

#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

struct SupplierPaymentModel {
    std::string id{};
    std::string businessId{};
    std::string supplierId{};
    std::string supplierName{};
    double amount = 0.0;
    std::string paymentMode = "cash";  // "cash", "bank" or "cheque"
    std::optional<std::string> referenceNumber{};
    std::optional<std::string> chequeNumber{};
    // Unset means no cheque date, whereas paymentDate is a plain member and always holds a value.
    std::optional<DateTime> chequeDate{};
    std::optional<std::string> bankName{};
    std::optional<std::string> notes{};
    DateTime paymentDate{};
    DateTime createdAt{};
    std::string createdByUserId{};
    std::string createdByRole{};
    bool isSynced = false;
    // May be empty, for a payment not linked to a purchase.
    std::vector<std::string> linkedPurchaseIds{};

    static SupplierPaymentModel fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo
