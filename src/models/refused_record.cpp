/*
 * Converts a refused sale or receipt to and from its JSON map. fromJson starts from a
 * default-built struct and fills it key by key; toJson writes the same keys back. The refused
 * record itself travels along as raw JSON and is not interpreted here.
 */
#include "models/refused_record.h"

namespace tallyvo {

RefusedRecord RefusedRecord::fromJson(const Json& map) {
    RefusedRecord r;
    r.id = read::text(map, "id", "");
    r.businessId = read::text(map, "businessId", "");
    // With no kind in the map the record counts as a sale, so isSale() answers true for it.
    r.kind = read::text(map, "kind", "sale");
    r.label = read::text(map, "label", "");
    r.reason = read::text(map, "reason", "");
    r.salesmanId = read::text(map, "salesmanId", "");
    r.salesmanName = read::text(map, "salesmanName", "");
    r.customerId = read::text(map, "customerId", "");
    r.customerName = read::text(map, "customerName", "");
    r.amount = read::real(map, "amount", 0.0);
    r.refusedAt = read::requiredDate(map, "refusedAt");
    // Only an object is accepted. If the key is missing or holds another JSON type, r.record keeps
    // the empty object from its initialiser, so toJson still writes an object under "record".
    if (const Json* rec = read::find(map, "record"); rec != nullptr && rec->is_object()) r.record = *rec;
    return r;
}

Json RefusedRecord::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["kind"] = kind;
    m["label"] = label;
    m["reason"] = reason;
    m["salesmanId"] = salesmanId;
    m["salesmanName"] = salesmanName;
    m["customerId"] = customerId;
    m["customerName"] = customerName;
    m["amount"] = write::real(amount);
    m["refusedAt"] = write::date(refusedAt);
    m["record"] = record;
    return m;
}

}  // namespace tallyvo
