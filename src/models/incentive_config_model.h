#pragma once
// A salesman's targets for one month, with the bonus of each tier.

#include <cstdint>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

struct IncentiveTierConfig {
    std::string tierName;  // the tier's number is taken from this name
    double salesTarget = 0.0;  // older documents stored it as "targetAmount"
    double commissionTarget = 0.0;
    double bonusAmount = 0.0;

    static IncentiveTierConfig fromJson(const Json& map);
    Json toJson() const;
};

struct IncentiveConfigModel {
    std::string id;
    std::string salesmanId;
    std::string salesmanName;
    std::int64_t month = 0;  // 1..12
    std::int64_t year = 0;   // Gregorian
    std::vector<IncentiveTierConfig> tiers;  // stored order
    DateTime createdAt;
    DateTime updatedAt;
    // Tenant key; the stored document lists it last.
    std::string businessId;

    static IncentiveConfigModel fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo
