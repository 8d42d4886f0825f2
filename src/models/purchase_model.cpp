/*
 * Copies purchase bills and their lines between structs and stored records, field by field and
 * without computing any amount. Reading a bill hands its "items" list to read::records, which
 * calls the line's fromJson for each element; writing mirrors this through write::records and
 * toJson. A read error in any line leaves the whole bill unread, since the exception passes
 * straight through.
 */
#include "models/purchase_model.h"

namespace tallyvo {

// A missing or null field takes its fallback, so a line without a quantity loads with 0. A value
// of the wrong kind, such as the text "5" for a quantity, throws instead.
PurchaseItemModel PurchaseItemModel::fromJson(const Json& map) {
    PurchaseItemModel r;
    r.productId = read::text(map, "productId", "");
    r.productName = read::text(map, "productName", "");
    r.productNameNepali = read::text(map, "productNameNepali", "");
    r.quantity = read::real(map, "quantity", 0.0);
    r.purchasePrice = read::real(map, "purchasePrice", 0.0);
    r.discount = read::real(map, "discount", 0.0);
    r.total = read::real(map, "total", 0.0);
    r.transportCostPerUnit = read::real(map, "transportCostPerUnit", 0.0);
    return r;
}

Json PurchaseItemModel::toJson() const {
    Json m = Json::object();
    m["productId"] = productId;
    m["productName"] = productName;
    m["productNameNepali"] = productNameNepali;
    m["quantity"] = write::real(quantity);
    m["purchasePrice"] = write::real(purchasePrice);
    m["discount"] = write::real(discount);
    // The stored total goes back as it was read; changing quantity, purchasePrice or discount does
    // not update it.
    m["total"] = write::real(total);
    m["transportCostPerUnit"] = write::real(transportCostPerUnit);
    return m;
}

PurchaseModel PurchaseModel::fromJson(const Json& map) {
    PurchaseModel r;
    r.id = read::text(map, "id", "");
    r.businessId = read::text(map, "businessId", "");
    r.supplierId = read::text(map, "supplierId", "");
    r.supplierName = read::text(map, "supplierName", "");
    // Text that does not parse as a date also throws, rather than turning into the current time.
    r.date = read::requiredDate(map, "date");
    r.items = read::records<PurchaseItemModel>(map, "items", read::ListRule::Required);
    r.totalAmount = read::real(map, "totalAmount", 0.0);
    r.billDiscount = read::real(map, "billDiscount", 0.0);
    r.paidAmount = read::real(map, "paidAmount", 0.0);
    r.paymentMethod = read::text(map, "paymentMethod", "Cash");
    r.notes = read::text(map, "notes", "");
    r.referenceNumber = read::text(map, "referenceNumber", "");
    r.createdAt = read::requiredDate(map, "createdAt");
    r.transportationCost = read::real(map, "transportationCost", 0.0);
    r.laborCost = read::real(map, "laborCost", 0.0);
    r.otherDirectCosts = read::real(map, "otherDirectCosts", 0.0);
    // Missing and null both load as an empty optional, which toJson writes as null, so the key is
    // present after a save.
    r.truckTripId = read::optText(map, "truckTripId");
    r.marketRatePerKg = read::real(map, "marketRatePerKg", 0.0);
    r.totalQtyKg = read::real(map, "totalQtyKg", 0.0);
    return r;
}

Json PurchaseModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["supplierId"] = supplierId;
    m["supplierName"] = supplierName;
    m["date"] = write::date(date);
    m["items"] = write::records(items);
    // write::real keeps a whole amount such as 500 a floating-point number, dumped as 500.0.
    m["totalAmount"] = write::real(totalAmount);
    m["billDiscount"] = write::real(billDiscount);
    m["paidAmount"] = write::real(paidAmount);
    m["paymentMethod"] = paymentMethod;
    m["notes"] = notes;
    m["referenceNumber"] = referenceNumber;
    m["createdAt"] = write::date(createdAt);
    m["transportationCost"] = write::real(transportationCost);
    m["laborCost"] = write::real(laborCost);
    m["otherDirectCosts"] = write::real(otherDirectCosts);
    m["truckTripId"] = write::opt(truckTripId);
    m["marketRatePerKg"] = write::real(marketRatePerKg);
    m["totalQtyKg"] = write::real(totalQtyKg);
    return m;
}

}  // namespace tallyvo
