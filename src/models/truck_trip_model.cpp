/*
 * Converts truck haul trips and their expense lines to and from JSON, gives expense codes their
 * display labels and works out a trip's costs and profit. Two sets of figures exist side by side:
 * the stored totals, which the converters carry unchanged, and the calculated ones, summed from
 * the current expense lines on request. The calculating methods do not update the stored members,
 * so code completing a trip has to assign those itself.
 */
#include "models/truck_trip_model.h"

#include <array>
#include <utility>

namespace tallyvo {

// Looks the code up by exact, case-sensitive comparison: "toll" gives "Toll / Tax", while a code
// not in the table, such as "parking", comes back as "parking".
std::string TruckTripExpense::categoryLabel(std::string_view code) {
    // The array size is spelled out, so adding a label means raising the 6 as well.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kLabels{{
        {"fuel", "Fuel"},
        {"driver_allowance", "Driver Trip Allowance"},
        {"labor", "Labor Cost"},
        {"maintenance", "Maintenance"},
        {"toll", "Toll / Tax"},
        {"other", "Other"},
    }};
    for (const auto& [c, label] : kLabels)
        if (c == code) return std::string(label);
    return std::string(code);
}

// The note alone may be absent; id, category, amount and time are read without a fallback. The
// category is kept as its code, not as its label.
TruckTripExpense TruckTripExpense::fromJson(const Json& map) {
    return TruckTripExpense{
        .id = read::text(map, "id"),
        .category = read::text(map, "category"),
        .amount = read::real(map, "amount"),
        .note = read::optText(map, "note"),
        .timestamp = read::requiredDate(map, "timestamp"),
    };
}

Json TruckTripExpense::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["category"] = category;
    m["amount"] = write::real(amount);
    m["note"] = write::opt(note);
    m["timestamp"] = write::date(timestamp);
    return m;
}

// A trip without expense lines gives 0.
double TruckTripModel::calculatedExpenses() const {
    double sum = 0.0;
    for (const auto& e : expenses) sum += e.amount;
    return sum;
}

// Income is rate times weight, less the summed expenses: 1000 kg at 2.5 per kg with expenses of
// 400 and 100 gives 2500 - 500 = 2000. The result is negative when costs exceed income, and the
// stored totalIncome plays no part.
double TruckTripModel::calculatedProfit() const {
    return marketRatePerKg * totalQtyKg - calculatedExpenses();
}

TruckTripModel TruckTripModel::fromJson(const Json& map) {
    // The initializers must keep the header's member order. Missing totals become 0, as on a trip
    // not yet completed, and are not filled in from the expense lines.
    return TruckTripModel{
        .id = read::text(map, "id"),
        .truckId = read::text(map, "truckId"),
        .truckName = read::text(map, "truckName", ""),
        .status = read::enumByName<TruckTripStatus>(map, "status"),
        .fromLocation = read::text(map, "fromLocation", ""),
        .toLocation = read::text(map, "toLocation", ""),
        .startTime = read::requiredDate(map, "startTime"),
        .endTime = read::optionalDate(map, "endTime"),
        .totalQtyKg = read::real(map, "totalQtyKg", 0.0),
        .marketRatePerKg = read::real(map, "marketRatePerKg", 0.0),
        .purchaseId = read::optText(map, "purchaseId"),
        .expenses = read::records<TruckTripExpense>(map, "expenses", read::ListRule::DefaultEmpty),
        .totalIncome = read::real(map, "totalIncome", 0.0),
        .totalExpenses = read::real(map, "totalExpenses", 0.0),
        .profit = read::real(map, "profit", 0.0),
        .notes = read::optText(map, "notes"),
        .createdAt = read::requiredDate(map, "createdAt"),
        .updatedAt = read::requiredDate(map, "updatedAt"),
        .businessId = read::text(map, "businessId", ""),
    };
}

Json TruckTripModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["truckId"] = truckId;
    m["truckName"] = truckName;
    m["status"] = write::enumeration(status);
    m["fromLocation"] = fromLocation;
    m["toLocation"] = toLocation;
    m["startTime"] = write::date(startTime);
    m["endTime"] = write::date(endTime);
    m["totalQtyKg"] = write::real(totalQtyKg);
    m["marketRatePerKg"] = write::real(marketRatePerKg);
    m["purchaseId"] = write::opt(purchaseId);
    m["expenses"] = write::records(expenses);
    // The stored members are written, not the calculated values, so lines changed since completion
    // leave these three as they were.
    m["totalIncome"] = write::real(totalIncome);
    m["totalExpenses"] = write::real(totalExpenses);
    m["profit"] = write::real(profit);
    m["notes"] = write::opt(notes);
    m["createdAt"] = write::date(createdAt);
    m["updatedAt"] = write::date(updatedAt);
    m["businessId"] = businessId;
    return m;
}

}  // namespace tallyvo
