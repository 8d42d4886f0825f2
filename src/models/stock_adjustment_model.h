#pragma once
// A request to set one product's godown or van stock to a new value.

#include <cstdint>
#include <optional>
#include <string>

#include "models/date_time.h"
#include "models/enums.h"
#include "models/record_json.h"

namespace tallyvo {

struct StockAdjustmentModel {
    std::string id{};
    std::string businessId{};
    std::string productId{};
    std::string productName{};
    std::int64_t oldStock = 0;  // base units
    std::int64_t newStock = 0;  // base units
    std::string reason{};
    std::string adjustedBy{};
    DateTime updatedAt{};
    std::string type = "godown";  // "godown" or "van"
    std::optional<std::string> salesmanId{};
    AdjustmentStatus status = AdjustmentStatus::pending;
    std::optional<std::string> approvedBy{};  // set on approval and on rejection
    std::optional<DateTime> approvedAt{};
    std::optional<std::string> rejectionReason{};

    struct Changes {
        std::optional<std::string> businessId{};
    };

    static StockAdjustmentModel fromJson(const Json& map);
    Json toJson() const;
    StockAdjustmentModel copyWith(const Changes& c) const;
};

}  // namespace tallyvo
