#pragma once
// One haul trip of a truck, with its expenses on the way.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/date_time.h"
#include "models/enums.h"
#include "models/record_json.h"

namespace tallyvo {

struct TruckTripExpense {
    std::string id;
    std::string category;  // a code such as "fuel"; see categoryLabel
    double amount = 0.0;
    std::optional<std::string> note;
    DateTime timestamp;

    // Display label of a category code; an unknown code is returned as is.
    static std::string categoryLabel(std::string_view code);

    static TruckTripExpense fromJson(const Json& map);
    Json toJson() const;
};

struct TruckTripModel {
    std::string id;
    std::string truckId;
    std::string truckName;
    TruckTripStatus status = TruckTripStatus::active;
    std::string fromLocation;
    std::string toLocation;
    DateTime startTime;
    std::optional<DateTime> endTime;  // none while active
    double totalQtyKg = 0.0;
    double marketRatePerKg = 0.0;
    std::optional<std::string> purchaseId;
    std::vector<TruckTripExpense> expenses;
    // Stored figures, set when the trip is completed (0 before).
    double totalIncome = 0.0;
    double totalExpenses = 0.0;
    double profit = 0.0;
    std::optional<std::string> notes;
    DateTime createdAt;
    DateTime updatedAt;
    // Tenant key; the stored document lists it last.
    std::string businessId;

    // Worked out from the current lines each time, never from the stored totals.
    double calculatedExpenses() const;
    double calculatedProfit() const;

    static TruckTripModel fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo
