/*
 * Maps a supplier record to and from its JSON document, field by field under matching key names.
 * Both balances are carried as stored figures; neither is worked out from the other here. A new
 * field has to be added to both fromJson and toJson, or it is lost on a round trip.
 */
#include "models/supplier_model.h"

namespace tallyvo {

SupplierModel SupplierModel::fromJson(const Json& map) {
    SupplierModel r;
    r.id = read::text(map, "id", "");
    r.businessId = read::text(map, "businessId", "");
    r.name = read::text(map, "name", "");
    r.contactPerson = read::text(map, "contactPerson", "");
    r.phone = read::text(map, "phone", "");
    r.email = read::text(map, "email", "");
    r.address = read::text(map, "address", "");
    r.gstNumber = read::text(map, "gstNumber", "");
    r.openingBalance = read::real(map, "openingBalance", 0.0);
    r.outstandingBalance = read::real(map, "outstandingBalance", 0.0);
    // A document without the flag counts as an active supplier, matching the member's default.
    r.isActive = read::flag(map, "isActive", true);
    r.createdAt = read::requiredDate(map, "createdAt");
    r.updatedAt = read::requiredDate(map, "updatedAt");
    return r;
}

Json SupplierModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["name"] = name;
    m["contactPerson"] = contactPerson;
    m["phone"] = phone;
    m["email"] = email;
    m["address"] = address;
    m["gstNumber"] = gstNumber;
    m["openingBalance"] = write::real(openingBalance);
    m["outstandingBalance"] = write::real(outstandingBalance);
    m["isActive"] = isActive;
    m["createdAt"] = write::date(createdAt);
    m["updatedAt"] = write::date(updatedAt);
    return m;
}

// An unset businessId keeps the current one. The copy also keeps updatedAt, so a caller wanting a
// new time must set it.
SupplierModel SupplierModel::copyWith(const Changes& c) const {
    SupplierModel r = *this;
    if (c.businessId) r.businessId = *c.businessId;
    return r;
}

}  // namespace tallyvo
