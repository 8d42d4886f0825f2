/*
 * Converts a customer between its record and its JSON map, makes changed copies and tells whether
 * a position is known. Reading and writing share the same keys and have to be changed together.
 */
#include "models/customer_model.h"

namespace tallyvo {

// Designated initialisers must follow the order of the members in the struct, so a new field goes
// in the same place in both. A document without isActive counts as active.
CustomerModel CustomerModel::fromJson(const Json& map) {
    return CustomerModel{
        .id = read::text(map, "id"),
        .businessId = read::text(map, "businessId", ""),
        .name = read::text(map, "name"),
        .nameNepali = read::text(map, "nameNepali", ""),
        .phone = read::text(map, "phone"),
        .email = read::text(map, "email", ""),
        .address = read::text(map, "address", ""),
        .latitude = read::optReal(map, "latitude"),
        .longitude = read::optReal(map, "longitude"),
        .creditLimit = read::real(map, "creditLimit", 0.0),
        .openingBalance = read::real(map, "openingBalance", 0.0),
        .outstandingBalance = read::real(map, "outstandingBalance", 0.0),
        .createdBySalesmanId = read::text(map, "createdBySalesmanId"),
        .isActive = read::flag(map, "isActive", true),
        .createdAt = read::requiredDate(map, "createdAt"),
        .updatedAt = read::requiredDate(map, "updatedAt"),
    };
}

Json CustomerModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["name"] = name;
    m["nameNepali"] = nameNepali;
    m["phone"] = phone;
    m["email"] = email;
    m["address"] = address;
    // An unknown coordinate stays distinct from 0.0 in the record; write::opt takes the optional
    // itself, not a substituted number.
    m["latitude"] = write::opt(latitude);
    m["longitude"] = write::opt(longitude);
    m["creditLimit"] = write::real(creditLimit);
    m["openingBalance"] = write::real(openingBalance);
    m["outstandingBalance"] = write::real(outstandingBalance);
    m["createdBySalesmanId"] = createdBySalesmanId;
    m["isActive"] = isActive;
    m["createdAt"] = write::date(createdAt);
    m["updatedAt"] = write::date(updatedAt);
    return m;
}

CustomerModel CustomerModel::copyWith(const Changes& c) const {
    CustomerModel copy = *this;
    if (c.businessId) copy.businessId = *c.businessId;
    // Presence is tested, not the amount, so a balance can be set to 0.0.
    if (c.outstandingBalance) copy.outstandingBalance = *c.outstandingBalance;
    return copy;
}

// Presence is checked before the values are read. One zero is enough to fail: latitude 27.7 with
// longitude 0.0 gives false.
bool CustomerModel::hasLocation() const {
    // -0.0 == 0.0, so a negative zero also counts as no position.
    return latitude && longitude && *latitude != 0.0 && *longitude != 0.0;
}

}  // namespace tallyvo
