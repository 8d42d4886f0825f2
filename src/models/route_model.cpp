/*
 * Turns a route into JSON and back, makes copies with a few fields replaced, and renders its visit
 * days as text. Day numbers are stored and loaded as they come; scheduleDisplay is where they are
 * checked against the 1 to 7 range.
 */
#include "models/route_model.h"

#include <array>
#include <string_view>

namespace tallyvo {

// Copies the whole route, then overwrites the fields whose optional is set; an unset one means
// "keep". Changes covers two identifiers and two dates, so other fields must be set on the copy
// itself. updatedAt is not stamped here: the caller has to pass it.
RouteModel RouteModel::copyWith(const Changes& c) const {
    RouteModel copy = *this;
    if (c.id) copy.id = *c.id;
    if (c.businessId) copy.businessId = *c.businessId;
    if (c.createdAt) copy.createdAt = *c.createdAt;
    if (c.updatedAt) copy.updatedAt = *c.updatedAt;
    return copy;
}

std::int64_t RouteModel::customerCount() const {
    return static_cast<std::int64_t>(customerIds.size());
}

std::string RouteModel::scheduleDisplay() const {
    if (scheduleDays.empty()) return "No schedule";
    static constexpr std::array<std::string_view, 7> kDays{"Mon", "Tue", "Wed", "Thu",
                                                           "Fri", "Sat", "Sun"};
    std::string out;
    for (const std::int64_t day : scheduleDays) {
        // Testing out instead of a counter works because each day appends at least one character.
        // Days {1, 3, 9} give "Mon", then "Mon, Wed", then "Mon, Wed, 9".
        if (!out.empty()) out += ", ";
        // Only 1..7 is ever stored; anything else is shown as the number.
        if (day >= 1 && day <= 7)
            out += kDays[static_cast<std::size_t>(day - 1)];
        else
            out += std::to_string(day);
    }
    return out;
}

RouteModel RouteModel::fromJson(const Json& map) {
    // Designated initialisers must follow the order in which the struct declares its members, so a
    // field moved in the header has to move here too.
    return RouteModel{
        .id = read::text(map, "id"),
        .businessId = read::text(map, "businessId", ""),
        .name = read::text(map, "name"),
        .description = read::text(map, "description", ""),
        .customerIds = read::textList(map, "customerIds", read::ListRule::DefaultEmpty),
        .assignedSalesmanId = read::optText(map, "assignedSalesmanId"),
        .assignedSalesmanName = read::optText(map, "assignedSalesmanName"),
        .scheduleDays = read::wholeList(map, "scheduleDays", read::ListRule::DefaultEmpty),
        .isActive = read::flag(map, "isActive", true),
        .createdAt = read::requiredDate(map, "createdAt"),
        .updatedAt = read::requiredDate(map, "updatedAt"),
    };
}

Json RouteModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["name"] = name;
    m["description"] = description;
    m["customerIds"] = customerIds;
    m["assignedSalesmanId"] = write::opt(assignedSalesmanId);
    m["assignedSalesmanName"] = write::opt(assignedSalesmanName);
    m["scheduleDays"] = scheduleDays;
    m["isActive"] = isActive;
    m["createdAt"] = write::date(createdAt);
    m["updatedAt"] = write::date(updatedAt);
    return m;
}

}  // namespace tallyvo
