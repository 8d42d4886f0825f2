#pragma once
// A payment received from a customer.

#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

struct ReceiptModel {
    std::string id{};
    std::string businessId{};
    std::string customerId{};
    std::string customerName{};
    std::string customerNameNepali{};
    std::string salesmanId{};
    std::string salesmanName{};
    double amount = 0.0;
    std::string paymentMode = "cash";  // "cash", "bank" or "cheque"
    std::optional<std::string> referenceNumber{};
    std::optional<std::string> chequeNumber{};
    std::optional<DateTime> chequeDate{};
    std::optional<std::string> bankName{};
    std::optional<std::string> notes{};
    DateTime receiptDate{};
    DateTime createdAt{};
    bool isSynced = false;
    std::optional<std::string> tripId{};
    std::vector<std::string> linkedSaleIds{};  // sales it settles, in the order chosen

    static ReceiptModel fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo
