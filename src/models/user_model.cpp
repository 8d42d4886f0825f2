/*
 * Maps a user account with role, permissions and staff details to and from JSON. Reading is more
 * forgiving than for the trip and payment records: text fields all have fallbacks and dates go
 * through the lenient readers, so sparse older documents still load. Writing uses the current key
 * names.
 */
#include "models/user_model.h"

namespace tallyvo {

UserModel UserModel::fromJson(const Json& map) {
    // The initializers must stay in the header's member order. A missing name becomes "Unknown
    // User", and that placeholder is saved if the user is written back.
    return UserModel{
        .id = read::text(map, "id", ""),
        .name = read::text(map, "name", "Unknown User"),
        .email = read::text(map, "email", ""),
        .phone = read::text(map, "phone", ""),
        .staffCode = read::text(map, "staffCode", ""),
        .businessId = read::text(map, "businessId", ""),
        .businessName = read::text(map, "businessName", ""),
        .role = read::enumByLowerName<UserRole>(map, "role"),
        .permissions = read::flagMap(map, "permissions", true),
        // Older user documents carry "enabled" instead.
        .isActive = read::flag(map, Key("isActive", "enabled"), true),
        .createdAt = read::lenientDate(map, "createdAt"),
        .updatedAt = read::lenientDate(map, "updatedAt"),
        .address = read::text(map, "address", ""),
        .salary = read::real(map, "salary", 0.0),
        .emergencyContact = read::text(map, "emergencyContact", ""),
        .dateOfJoining = read::lenientOptionalDate(map, "dateOfJoining"),
    };
}

Json UserModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["name"] = name;
    m["email"] = email;
    m["phone"] = phone;
    m["staffCode"] = staffCode;
    m["businessId"] = businessId;
    m["businessName"] = businessName;
    m["role"] = write::enumeration(role);
    m["permissions"] = write::flagMap(permissions);
    // Written under "isActive" alone, so a document that carried "enabled" gains the newer key
    // once saved.
    m["isActive"] = isActive;
    m["createdAt"] = write::date(createdAt);
    m["updatedAt"] = write::date(updatedAt);
    m["address"] = address;
    m["salary"] = write::real(salary);
    m["emergencyContact"] = emergencyContact;
    // Left out entirely when unset, rather than assigned an empty value.
    if (dateOfJoining) m["dateOfJoining"] = write::date(*dateOfJoining);
    return m;
}

// Changes just the business, active flag and update time; an explicit false for isActive does take
// effect, because the test is on presence.
UserModel UserModel::copyWith(const Changes& c) const {
    UserModel copy = *this;
    if (c.businessId) copy.businessId = *c.businessId;
    if (c.isActive) copy.isActive = *c.isActive;
    if (c.updatedAt) copy.updatedAt = *c.updatedAt;
    return copy;
}

}  // namespace tallyvo
