/*
 * Holds one expense as plain values, with initialisers equal to the fallbacks that fromJson
 * passes.
 */
#pragma once
// A business expense outside purchases.

#include <string>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

struct ExpenseModel {
    std::string id{};
    std::string businessId{};
    std::string title{};
    double amount = 0.0;
    std::string category = "Other";
    // Default-built dates are 1970-01-01T00:00 local, not now, so set both dates on a record built
    // by hand.
    DateTime date{};
    std::string notes{};
    std::string supplierName{};
    std::string paymentMode = "cash";  // "cash" or "credit"
    std::string relatedTo{};
    std::string userId{};
    std::string userName{};
    DateTime createdAt{};

    static ExpenseModel fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo
