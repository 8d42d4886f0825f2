#pragma once
// A blind stock count assigned to a storekeeper, and its counted lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/enums.h"
#include "models/record_json.h"

namespace tallyvo {

struct StockCountEntry {
    std::string productId{};
    std::string productName{};
    std::int64_t countedQty = 0;  // base units

    static StockCountEntry fromJson(const Json& map);
    Json toJson() const;
};

struct StockCountingTaskModel {
    std::string id{};
    std::string businessId{};
    std::vector<std::string> categories{};  // also written joined under "category"
    std::string stockType = "godown";     // "godown" or "van"
    std::string assignedToId{};
    std::string assignedToName{};
    CountingTaskStatus status = CountingTaskStatus::pending;
    std::string createdBy{};
    DateTime createdAt{};
    std::optional<DateTime> completedAt{};
    std::vector<StockCountEntry> entries{};

    struct Changes {
        std::optional<std::string> businessId{};
    };

    static StockCountingTaskModel fromJson(const Json& map);
    Json toJson() const;
    StockCountingTaskModel copyWith(const Changes& c) const;
};

}  // namespace tallyvo
