#pragma once
// A vehicle of the firm, with its driver and its papers.

#include <cstdint>
#include <optional>
#include <string>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

struct TruckModel {
    std::string id;
    std::string name;
    std::string numberPlate;
    std::optional<std::string> driverId;  // a staff member; none when unassigned
    std::string driverName;
    std::string driverPhone;
    bool isActive = true;
    DateTime createdAt;
    DateTime updatedAt;
    std::string insuranceProvider;
    std::string insurancePolicyNumber;
    std::optional<DateTime> insuranceExpiryDate;
    double insurancePremium = 0.0;
    std::optional<DateTime> renewalExpiryDate;
    std::string renewalNotes;
    std::optional<DateTime> lastServiceDate;
    std::optional<DateTime> nextServiceDate;
    double lastServiceCost = 0.0;
    std::int64_t serviceIntervalDays = 90;
    std::string servicingNotes;
    // Tenant key; the stored document lists it last.
    std::string businessId;

    static TruckModel fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo
