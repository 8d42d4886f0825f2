/*
 * Converts a month's incentive configuration and its tiers to and from JSON. The outer record
 * hands its tier list to read::records and write::records, naming IncentiveTierConfig as the
 * element type, so a tier's layout is defined only by its own pair of functions.
 */
#include "models/incentive_config_model.h"

namespace tallyvo {

// The sales target is looked up under two keys, but toJson writes only "salesTarget", so a
// document holding "targetAmount" takes the newer key once it is written again.
IncentiveTierConfig IncentiveTierConfig::fromJson(const Json& map) {
    return IncentiveTierConfig{
        .tierName = read::text(map, "tierName"),
        .salesTarget = read::real(map, Key("salesTarget", "targetAmount")),
        .commissionTarget = read::real(map, "commissionTarget", 0.0),
        .bonusAmount = read::real(map, "bonusAmount"),
    };
}

Json IncentiveTierConfig::toJson() const {
    Json m = Json::object();
    m["tierName"] = tierName;
    m["salesTarget"] = write::real(salesTarget);
    m["commissionTarget"] = write::real(commissionTarget);
    m["bonusAmount"] = write::real(bonusAmount);
    return m;
}

// Initialisers must stay in the struct's declaration order, as C++20 requires. businessId is the
// one text read with a fallback.
IncentiveConfigModel IncentiveConfigModel::fromJson(const Json& map) {
    return IncentiveConfigModel{
        .id = read::text(map, "id"),
        .salesmanId = read::text(map, "salesmanId"),
        .salesmanName = read::text(map, "salesmanName"),
        .month = read::whole(map, "month"),
        .year = read::whole(map, "year"),
        .tiers = read::records<IncentiveTierConfig>(map, "tiers", read::ListRule::Required),
        .createdAt = read::requiredDate(map, "createdAt"),
        .updatedAt = read::requiredDate(map, "updatedAt"),
        .businessId = read::text(map, "businessId", ""),
    };
}

Json IncentiveConfigModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["salesmanId"] = salesmanId;
    m["salesmanName"] = salesmanName;
    m["month"] = month;
    m["year"] = year;
    m["tiers"] = write::records(tiers);
    m["createdAt"] = write::date(createdAt);
    m["updatedAt"] = write::date(updatedAt);
    m["businessId"] = businessId;
    return m;
}

}  // namespace tallyvo
