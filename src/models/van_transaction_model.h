/*
 * Plain value records for a stock movement: a transaction owns its item lines by value, and both
 * types carry a fromJson and toJson pair for storage.
 */
#pragma once
// Goods moved between the godown and a salesman's van.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/enums.h"
#include "models/record_json.h"

namespace tallyvo {

struct VanTransactionItem {
    std::string productId{};
    std::string productName{};
    std::string productNameNepali{};
    std::int64_t quantity = 0;  // base units

    static VanTransactionItem fromJson(const Json& map);
    Json toJson() const;
};

struct VanTransactionModel {
    std::string id{};
    std::string businessId{};
    VanTransactionType type = VanTransactionType::loading;
    std::string salesmanId{};
    std::string salesmanName{};
    DateTime transactionDate{};
    std::vector<VanTransactionItem> items{};
    std::optional<std::string> notes{};
    std::string createdBy{};  // user id, "Unknown", "admin" or "trip_close"
    DateTime createdAt{};
    // Optional because 0.0 is a real coordinate and could not stand for a missing position.
    std::optional<double> latitude{};
    std::optional<double> longitude{};

    static VanTransactionModel fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo
