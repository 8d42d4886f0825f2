/*
 * Maps a payroll person to and from JSON. Reading is tolerant: text, salary and the active flag
 * have fallbacks, and the dates use the lenient reader, not the required one.
 */
#include "models/staff_member_model.h"

namespace tallyvo {

StaffMemberModel StaffMemberModel::fromJson(const Json& map) {
    // A map with no "isActive" loads as an active member, and one with no salary loads with 0. The
    // role is matched by its lower-case name, unlike the enums read with enumByName elsewhere.
    return StaffMemberModel{
        .id = read::text(map, "id", ""),
        .name = read::text(map, "name", ""),
        .phone = read::text(map, "phone", ""),
        .role = read::enumByLowerName<StaffRole>(map, "role"),
        .salary = read::real(map, "salary", 0.0),
        .address = read::text(map, "address", ""),
        .joiningDate = read::lenientDate(map, "joiningDate"),
        .isActive = read::flag(map, "isActive", true),
        .createdAt = read::lenientDate(map, "createdAt"),
        .updatedAt = read::lenientDate(map, "updatedAt"),
        .businessId = read::text(map, "businessId", ""),
    };
}

Json StaffMemberModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["name"] = name;
    m["phone"] = phone;
    m["role"] = write::enumeration(role);
    m["salary"] = write::real(salary);
    m["address"] = address;
    m["joiningDate"] = write::date(joiningDate);
    m["isActive"] = isActive;
    m["createdAt"] = write::date(createdAt);
    m["updatedAt"] = write::date(updatedAt);
    m["businessId"] = businessId;
    return m;
}

}  // namespace tallyvo
