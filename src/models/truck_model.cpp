/*
 * Maps a truck, with its driver, insurance, renewal and servicing details, to and from its JSON
 * document. The dates and costs are carried as stored, and no due date is worked out here.
 */
#include "models/truck_model.h"

namespace tallyvo {

TruckModel TruckModel::fromJson(const Json& map) {
    // Designated initializers must follow the order in which the header declares the members, so
    // moving a member there means moving its line here. That is why businessId comes last. The
    // service interval falls back to 90 days, the same as the member's default, and
    // nextServiceDate is read on its own rather than derived from the last service and the
    // interval.
    return TruckModel{
        .id = read::text(map, "id"),
        .name = read::text(map, "name"),
        .numberPlate = read::text(map, "numberPlate", ""),
        .driverId = read::optText(map, "driverId"),
        .driverName = read::text(map, "driverName", ""),
        .driverPhone = read::text(map, "driverPhone", ""),
        .isActive = read::flag(map, "isActive", true),
        .createdAt = read::requiredDate(map, "createdAt"),
        .updatedAt = read::requiredDate(map, "updatedAt"),
        .insuranceProvider = read::text(map, "insuranceProvider", ""),
        .insurancePolicyNumber = read::text(map, "insurancePolicyNumber", ""),
        .insuranceExpiryDate = read::optionalDate(map, "insuranceExpiryDate"),
        .insurancePremium = read::real(map, "insurancePremium", 0.0),
        .renewalExpiryDate = read::optionalDate(map, "renewalExpiryDate"),
        .renewalNotes = read::text(map, "renewalNotes", ""),
        .lastServiceDate = read::optionalDate(map, "lastServiceDate"),
        .nextServiceDate = read::optionalDate(map, "nextServiceDate"),
        .lastServiceCost = read::real(map, "lastServiceCost", 0.0),
        .serviceIntervalDays = read::whole(map, "serviceIntervalDays", 90),
        .servicingNotes = read::text(map, "servicingNotes", ""),
        .businessId = read::text(map, "businessId", ""),
    };
}

Json TruckModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["name"] = name;
    m["numberPlate"] = numberPlate;
    // The driver id is optional, unlike the driver's name and phone, which are plain text and
    // empty when not known.
    m["driverId"] = write::opt(driverId);
    m["driverName"] = driverName;
    m["driverPhone"] = driverPhone;
    m["isActive"] = isActive;
    m["createdAt"] = write::date(createdAt);
    m["updatedAt"] = write::date(updatedAt);
    m["insuranceProvider"] = insuranceProvider;
    m["insurancePolicyNumber"] = insurancePolicyNumber;
    // The insurance, renewal and service dates may each be unset; their keys are assigned all the
    // same.
    m["insuranceExpiryDate"] = write::date(insuranceExpiryDate);
    m["insurancePremium"] = write::real(insurancePremium);
    m["renewalExpiryDate"] = write::date(renewalExpiryDate);
    m["renewalNotes"] = renewalNotes;
    m["lastServiceDate"] = write::date(lastServiceDate);
    m["nextServiceDate"] = write::date(nextServiceDate);
    m["lastServiceCost"] = write::real(lastServiceCost);
    m["serviceIntervalDays"] = serviceIntervalDays;
    m["servicingNotes"] = servicingNotes;
    // Kept at the end to match the order the header describes for the stored document.
    m["businessId"] = businessId;
    return m;
}

}  // namespace tallyvo
