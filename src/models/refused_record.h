#pragma once
// A sale or receipt saved on a device that the books refused when it was
// pushed: kept aside with the reason, out of the pending queue and out of
// every figure, until its salesman or the owner posts it again (edited) or
// drops it. Stored under the refused record's own id.

#include <string>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

struct RefusedRecord {
    std::string id{};    // the sale's or receipt's id
    std::string businessId{};
    std::string kind{};  // "sale" or "receipt"
    std::string label{};  // the invoice number, or the customer's name for a receipt
    std::string reason{};
    std::string salesmanId{};
    std::string salesmanName{};
    std::string customerId{};
    std::string customerName{};
    double amount = 0.0;
    DateTime refusedAt{};
    Json record = Json::object();  // the refused record's own map

    bool isSale() const { return kind == "sale"; }

    static RefusedRecord fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo
