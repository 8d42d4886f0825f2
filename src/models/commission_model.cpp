/*
 * Converts a commission between its record and its JSON map, and makes changed copies. Both
 * directions use the same keys, so a field added to one must be added to the other.
 */
#include "models/commission_model.h"

namespace tallyvo {

// Reads that pass a fallback value cover keys a document may lack, such as businessId or
// paidCommission.
CommissionModel CommissionModel::fromJson(const Json& map) {
    CommissionModel r;
    r.id = read::text(map, "id");
    r.businessId = read::text(map, "businessId", "");
    r.salesId = read::text(map, "salesId");
    r.invoiceNumber = read::text(map, "invoiceNumber");
    r.salesmanId = read::text(map, "salesmanId");
    r.salesmanName = read::text(map, "salesmanName");
    r.saleDate = read::requiredDate(map, "saleDate");
    r.productCommissions = read::realMap(map, "productCommissions", false);
    r.totalCommission = read::real(map, "totalCommission");
    r.paidCommission = read::real(map, "paidCommission", 0.0);
    // Older documents carry no pending part: nothing of the total is paid yet.
    const auto pending = read::optReal(map, "pendingCommission");
    // Tests for presence, not for the value: with a total of 120 and no pending key the result is
    // 120, while a stored pending of 0 stays 0.
    r.pendingCommission = pending ? *pending : read::real(map, "totalCommission");
    r.status = read::enumByName<CommissionStatus>(map, "status");
    r.profitMarginMet = read::flag(map, "profitMarginMet");
    r.createdAt = read::requiredDate(map, "createdAt");
    r.lastPaymentDate = read::optionalDate(map, "lastPaymentDate");
    r.commissionableAmount = read::real(map, "commissionableAmount", 0.0);
    r.nonCommissionableAmount = read::real(map, "nonCommissionableAmount", 0.0);
    return r;
}

// Writes pendingCommission in every case, so an older document gains the key once it is read and
// saved again.
Json CommissionModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["salesId"] = salesId;
    m["invoiceNumber"] = invoiceNumber;
    m["salesmanId"] = salesmanId;
    m["salesmanName"] = salesmanName;
    m["saleDate"] = write::date(saleDate);
    m["productCommissions"] = write::realMap(productCommissions);
    m["totalCommission"] = write::real(totalCommission);
    m["paidCommission"] = write::real(paidCommission);
    m["pendingCommission"] = write::real(pendingCommission);
    m["status"] = write::enumeration(status);
    m["profitMarginMet"] = profitMarginMet;
    m["createdAt"] = write::date(createdAt);
    // The key is written even when no payment date is set.
    m["lastPaymentDate"] = write::date(lastPaymentDate);
    m["commissionableAmount"] = write::real(commissionableAmount);
    m["nonCommissionableAmount"] = write::real(nonCommissionableAmount);
    return m;
}

// An unset change keeps the current value; a set one replaces it, even with an empty string. The
// original is left untouched.
CommissionModel CommissionModel::copyWith(const Changes& c) const {
    CommissionModel r = *this;
    if (c.businessId) r.businessId = *c.businessId;
    return r;
}

}  // namespace tallyvo
