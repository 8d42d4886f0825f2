/*
 * Converts orders and their lines to and from JSON, and makes copies with a few fields changed. An
 * order delegates each line to OrderLineItem through read::records and write::records. Reading
 * keeps a line's base quantity as stored, while writing fills in a missing one, so an old line
 * gains it the first time its order is saved.
 */
#include "models/order_model.h"

#include "models/line_quantity.h"

namespace tallyvo {

// A line without a base quantity is read as 0, which marks it as not stored, and a missing
// conversion factor as 1, so that one selling unit counts as one base unit.
OrderLineItem OrderLineItem::fromJson(const Json& map) {
    return OrderLineItem{
        .productId = read::text(map, "productId"),
        .productName = read::text(map, "productName"),
        .productNameNepali = read::text(map, "productNameNepali", ""),
        .quantity = read::real(map, "quantity"),
        .unitPrice = read::real(map, "unitPrice"),
        .sellingUnit = read::text(map, "sellingUnit", ""),
        .conversionFactor = read::real(map, "conversionFactor", 1.0),
        .baseQuantity = read::real(map, "baseQuantity", 0.0),
    };
}

Json OrderLineItem::toJson() const {
    Json m = Json::object();
    m["productId"] = productId;
    m["productName"] = productName;
    m["productNameNepali"] = productNameNepali;
    m["quantity"] = write::real(quantity);
    m["unitPrice"] = write::real(unitPrice);
    m["sellingUnit"] = sellingUnit;
    m["conversionFactor"] = write::real(conversionFactor);
    // With 0 stored, 3 units at a factor of 12 are written as 36; a stored 30 would stay 30. The
    // member itself is not updated, so code that needs base units from a line in memory must call
    // lineBaseQuantity too.
    m["baseQuantity"] = write::real(lineBaseQuantity(baseQuantity, quantity, conversionFactor));
    return m;
}

// The status must match a stored name exactly, including case: "Confirmed" or an unknown name
// becomes pending, and saving the order then writes "pending" over the original text.
OrderModel OrderModel::fromJson(const Json& map) {
    return OrderModel{
        .id = read::text(map, "id"),
        .businessId = read::text(map, "businessId", ""),
        .orderNumber = read::text(map, "orderNumber"),
        .orderDate = read::requiredDate(map, "orderDate"),
        .expectedDeliveryDate = read::optionalDate(map, "expectedDeliveryDate"),
        .customerId = read::text(map, "customerId"),
        .customerName = read::text(map, "customerName"),
        .customerNameNepali = read::text(map, "customerNameNepali", ""),
        .customerPhone = read::text(map, "customerPhone"),
        .customerAddress = read::optText(map, "customerAddress"),
        .assignedSalesmanId = read::text(map, "assignedSalesmanId"),
        .assignedSalesmanName = read::text(map, "assignedSalesmanName"),
        .lineItems = read::records<OrderLineItem>(map, "lineItems", read::ListRule::Required),
        .totalAmount = read::real(map, "totalAmount"),
        .status = read::enumByName<OrderStatus>(map, "status"),
        .notes = read::optText(map, "notes"),
        .createdByUserId = read::text(map, "createdByUserId"),
        .createdAt = read::requiredDate(map, "createdAt"),
        .updatedAt = read::requiredDate(map, "updatedAt"),
        .latitude = read::optReal(map, "latitude"),
        .longitude = read::optReal(map, "longitude"),
    };
}

Json OrderModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["orderNumber"] = orderNumber;
    m["orderDate"] = write::date(orderDate);
    m["expectedDeliveryDate"] = write::date(expectedDeliveryDate);
    m["customerId"] = customerId;
    m["customerName"] = customerName;
    m["customerNameNepali"] = customerNameNepali;
    m["customerPhone"] = customerPhone;
    m["customerAddress"] = write::opt(customerAddress);
    m["assignedSalesmanId"] = assignedSalesmanId;
    m["assignedSalesmanName"] = assignedSalesmanName;
    m["lineItems"] = write::records(lineItems);
    // The total is written as held, not summed from the lines, so code that edits lineItems must
    // set it as well.
    m["totalAmount"] = write::real(totalAmount);
    m["status"] = write::enumeration(status);
    m["notes"] = write::opt(notes);
    m["createdByUserId"] = createdByUserId;
    m["createdAt"] = write::date(createdAt);
    m["updatedAt"] = write::date(updatedAt);
    m["latitude"] = write::opt(latitude);
    m["longitude"] = write::opt(longitude);
    return m;
}

// Replaces only the business, status and update time; lines, customer and amounts are carried
// over. A new status does not move updatedAt by itself, so pass both when the change should be
// dated.
OrderModel OrderModel::copyWith(const Changes& c) const {
    OrderModel copy = *this;
    if (c.businessId) copy.businessId = *c.businessId;
    if (c.status) copy.status = *c.status;
    if (c.updatedAt) copy.updatedAt = *c.updatedAt;
    return copy;
}

}  // namespace tallyvo
