#pragma once
// A sales route: customers a salesman visits on given days of the week.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

struct RouteModel {
    std::string id;
    std::string businessId;
    std::string name;
    std::string description;
    std::vector<std::string> customerIds;
    std::optional<std::string> assignedSalesmanId;
    std::optional<std::string> assignedSalesmanName;
    std::vector<std::int64_t> scheduleDays;  // 1 = Monday .. 7 = Sunday
    bool isActive = true;
    DateTime createdAt;
    DateTime updatedAt;

    struct Changes {
        std::optional<std::string> businessId;
        std::optional<DateTime> createdAt;
        std::optional<std::string> id;
        std::optional<DateTime> updatedAt;
    };
    RouteModel copyWith(const Changes& c) const;

    // Repeated identifiers count each time.
    std::int64_t customerCount() const;
    // "Mon, Wed, Fri" in stored order, or "No schedule".
    std::string scheduleDisplay() const;

    static RouteModel fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo
