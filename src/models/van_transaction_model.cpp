/*
 * Maps van transactions and their item lines to and from JSON. A transaction hands its "items"
 * list to the item type's own conversions, so a full record nests two levels. The key strings in a
 * fromJson and its toJson must stay paired, or a field written by one is lost to the other.
 */
#include "models/van_transaction_model.h"

namespace tallyvo {

VanTransactionItem VanTransactionItem::fromJson(const Json& map) {
    VanTransactionItem r;
    r.productId = read::text(map, "productId");
    r.productName = read::text(map, "productName");
    // Read with an explicit empty default, unlike the id and name above it.
    r.productNameNepali = read::text(map, "productNameNepali", "");
    r.quantity = read::whole(map, "quantity");
    return r;
}

Json VanTransactionItem::toJson() const {
    Json m = Json::object();
    m["productId"] = productId;
    m["productName"] = productName;
    m["productNameNepali"] = productNameNepali;
    m["quantity"] = quantity;
    return m;
}

VanTransactionModel VanTransactionModel::fromJson(const Json& map) {
    VanTransactionModel r;
    r.id = read::text(map, "id");
    // Also given an empty default, while the two dates go through requiredDate and the notes and
    // position stay optional.
    r.businessId = read::text(map, "businessId", "");
    r.type = read::enumByName<VanTransactionType>(map, "type");
    r.salesmanId = read::text(map, "salesmanId");
    r.salesmanName = read::text(map, "salesmanName");
    r.transactionDate = read::requiredDate(map, "transactionDate");
    r.items = read::records<VanTransactionItem>(map, "items", read::ListRule::Required);
    r.notes = read::optText(map, "notes");
    r.createdBy = read::text(map, "createdBy");
    r.createdAt = read::requiredDate(map, "createdAt");
    r.latitude = read::optReal(map, "latitude");
    r.longitude = read::optReal(map, "longitude");
    return r;
}

Json VanTransactionModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["type"] = write::enumeration(type);
    m["salesmanId"] = salesmanId;
    m["salesmanName"] = salesmanName;
    m["transactionDate"] = write::date(transactionDate);
    m["items"] = write::records(items);
    // The key is assigned even when there are no notes, so the written map has the same set of
    // keys for every transaction; latitude and longitude follow the same pattern.
    m["notes"] = write::opt(notes);
    m["createdBy"] = createdBy;
    m["createdAt"] = write::date(createdAt);
    m["latitude"] = write::opt(latitude);
    m["longitude"] = write::opt(longitude);
    return m;
}

}  // namespace tallyvo
