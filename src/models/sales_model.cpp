/*
 * Reads and writes sales as nested JSON: a sale holds its lines, and a line holds the batch slices
 * that make up its cost. Each level converts itself, and the level above hands its list to
 * read::records and write::records. Line profit is worked out here as well, and it shares one base
 * quantity helper with the line's toJson, so the stored quantity and the costed quantity agree.
 * Sale totals are stored figures and are not recomputed from the lines.
 */
#include "models/sales_model.h"

#include "models/line_quantity.h"

namespace tallyvo {

namespace {
// Single source of a line's quantity in base units. It hands the stored base quantity, the selling
// quantity and the factor to lineBaseQuantity, so lines stored without a base quantity need no
// special case in the callers.
double baseQuantityOf(const SalesLineItem& l) {
    return lineBaseQuantity(l.baseQuantity, l.quantity, l.conversionFactor);
}
}  // namespace

BatchCostSlice BatchCostSlice::fromJson(const Json& map) {
    return BatchCostSlice{
        .batchId = read::text(map, "batchId", ""),
        .qty = read::real(map, "qty", 0.0),
        .landedCostPerUnit = read::real(map, "landedCostPerUnit", 0.0),
    };
}

Json BatchCostSlice::toJson() const {
    Json m = Json::object();
    m["batchId"] = batchId;
    m["qty"] = write::real(qty);
    m["landedCostPerUnit"] = write::real(landedCostPerUnit);
    return m;
}

SalesLineItem SalesLineItem::fromJson(const Json& map) {
    // Product identity, quantity and unit price are read with no fallback, while the rest have
    // one. The factor falls back to 1, not 0, so that one selling unit then counts as one base
    // unit.
    return SalesLineItem{
        .productId = read::text(map, "productId"),
        .productName = read::text(map, "productName"),
        .productNameNepali = read::text(map, "productNameNepali", ""),
        .quantity = read::real(map, "quantity"),
        .unitPrice = read::real(map, "unitPrice"),
        .discount = read::real(map, "discount", 0.0),
        .commission = read::real(map, "commission", 0.0),
        .costPrice = read::real(map, "costPrice", 0.0),
        .sellingUnit = read::text(map, "sellingUnit", ""),
        .conversionFactor = read::real(map, "conversionFactor", 1.0),
        .baseQuantity = read::real(map, "baseQuantity", 0.0),
        .costBreakdown =
            read::records<BatchCostSlice>(map, "costBreakdown", read::ListRule::DefaultEmpty),
    };
}

Json SalesLineItem::toJson() const {
    Json m = Json::object();
    m["productId"] = productId;
    m["productName"] = productName;
    m["productNameNepali"] = productNameNepali;
    m["quantity"] = write::real(quantity);
    m["unitPrice"] = write::real(unitPrice);
    m["discount"] = write::real(discount);
    m["commission"] = write::real(commission);
    m["costPrice"] = write::real(costPrice);
    m["sellingUnit"] = sellingUnit;
    m["conversionFactor"] = write::real(conversionFactor);
    // Writes the helper's result, not the raw field. The object in memory keeps its own
    // baseQuantity, so a line built with 0 can differ from the same line after it has been stored
    // and read back.
    m["baseQuantity"] = write::real(baseQuantityOf(*this));
    m["costBreakdown"] = write::records(costBreakdown);
    return m;
}

// Revenue less cost less the line discount; commission is not subtracted. The batch breakdown
// takes precedence over costPrice whenever it has at least one slice. Take 2 cartons of 12 at 120
// with a discount of 10: slices of 20 units at 8 and 4 units at 9 cost 196, leaving 240 - 196 - 10
// = 34.
double SalesLineItem::profit() const {
    if (!costBreakdown.empty()) {
        double cost = 0.0;
        // Slice quantities are already in base units, so the conversion factor must not be applied
        // again. The slices are taken as the full cost: units missing from the breakdown would
        // count as free.
        for (const auto& s : costBreakdown) cost += s.qty * s.landedCostPerUnit;
        return unitPrice * quantity - cost - discount;
    }
    // costPrice is per base unit, so it goes with the base quantity, not the
    // quantity in selling units.
    return unitPrice * quantity - costPrice * baseQuantityOf(*this) - discount;
}

SalesModel SalesModel::fromJson(const Json& map) {
    // The initialisers follow the member order of the header, as C++ requires, which is why
    // saleDate stands before the salesman here but after the customer names in toJson.
    SalesModel r{
        .id = read::text(map, "id"),
        .businessId = read::text(map, "businessId", ""),
        .invoiceNumber = read::text(map, "invoiceNumber"),
        .saleDate = read::requiredDate(map, "saleDate"),
        .salesmanId = read::text(map, "salesmanId"),
        .salesmanName = read::text(map, "salesmanName"),
        .customerId = read::text(map, "customerId"),
        .customerName = read::text(map, "customerName"),
        .customerNameNepali = read::text(map, "customerNameNepali", ""),
        .lineItems = read::records<SalesLineItem>(map, "lineItems", read::ListRule::Required),
        .totalAmount = read::real(map, "totalAmount"),
        .cashReceived = read::real(map, "cashReceived"),
        .creditAmount = read::real(map, "creditAmount"),
        .paymentStatus = read::enumByName<PaymentStatus>(map, "paymentStatus"),
        .notes = read::optText(map, "notes"),
        .commissionAmount = read::optReal(map, "commissionAmount"),
        .commissionCalculated = read::flag(map, "commissionCalculated", false),
        .createdByUserId = read::text(map, "createdByUserId"),
        .createdByRole = read::text(map, "createdByRole"),
        .isSynced = read::flag(map, "isSynced", false),
        .tripId = read::optText(map, "tripId"),
        .createdAt = read::requiredDate(map, "createdAt"),
        .updatedAt = read::requiredDate(map, "updatedAt"),
    };
    // A map without this key gives 0, which matches toJson leaving the key out when nothing was
    // returned.
    r.returnedAmount = read::real(map, "returnedAmount", 0.0);
    return r;
}

Json SalesModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["invoiceNumber"] = invoiceNumber;
    m["salesmanId"] = salesmanId;
    m["salesmanName"] = salesmanName;
    m["customerId"] = customerId;
    m["customerName"] = customerName;
    m["customerNameNepali"] = customerNameNepali;
    m["saleDate"] = write::date(saleDate);
    m["lineItems"] = write::records(lineItems);
    m["totalAmount"] = write::real(totalAmount);
    m["cashReceived"] = write::real(cashReceived);
    m["creditAmount"] = write::real(creditAmount);
    m["paymentStatus"] = write::enumeration(paymentStatus);
    m["notes"] = write::opt(notes);
    m["commissionAmount"] = write::opt(commissionAmount);
    m["commissionCalculated"] = commissionCalculated;
    m["createdByUserId"] = createdByUserId;
    m["createdByRole"] = createdByRole;
    m["isSynced"] = isSynced;
    m["tripId"] = write::opt(tripId);
    m["createdAt"] = write::date(createdAt);
    m["updatedAt"] = write::date(updatedAt);
    // A zero or negative amount leaves the key out altogether. Reading such a map back gives 0, so
    // a reader of the raw JSON must treat a missing key as nothing returned.
    if (returnedAmount > 0) m["returnedAmount"] = write::real(returnedAmount);
    return m;
}

}  // namespace tallyvo
