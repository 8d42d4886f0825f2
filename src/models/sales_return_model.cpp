/*
 * Converts sales returns and their lines to and from JSON. The return reads its scalar fields
 * itself and passes "lineItems" to ReturnLineItem through the record helpers, in both directions.
 * Amounts are carried as stored: neither a line's returnAmount nor the return's total is derived
 * or compared here, so whoever builds a return must make them agree.
 */
#include "models/sales_return_model.h"

namespace tallyvo {

ReturnLineItem ReturnLineItem::fromJson(const Json& map) {
    // Quantity is read as a whole number, unlike the quantity of a sales line, which is a real.
    // The factor falls back to 1, so a line stored without one converts to base units unchanged.
    return ReturnLineItem{
        .productId = read::text(map, "productId"),
        .productName = read::text(map, "productName"),
        .productNameNepali = read::text(map, "productNameNepali", ""),
        .quantity = read::whole(map, "quantity"),
        .unitPrice = read::real(map, "unitPrice"),
        .returnAmount = read::real(map, "returnAmount"),
        .conversionFactor = read::real(map, "conversionFactor", 1.0),
        .sellingUnit = read::text(map, "sellingUnit", ""),
    };
}

Json ReturnLineItem::toJson() const {
    Json m = Json::object();
    m["productId"] = productId;
    m["productName"] = productName;
    m["productNameNepali"] = productNameNepali;
    // Written directly because it is an integer; the amounts below are doubles and go through
    // write::real.
    m["quantity"] = quantity;
    m["unitPrice"] = write::real(unitPrice);
    m["returnAmount"] = write::real(returnAmount);
    m["conversionFactor"] = write::real(conversionFactor);
    m["sellingUnit"] = sellingUnit;
    return m;
}

SalesReturnModel SalesReturnModel::fromJson(const Json& map) {
    // The list of lines is read under the Required rule, not DefaultEmpty, and the link to the
    // original sale has no fallback either. businessId, the Nepali name and the refund method do
    // have one, so a map without a method loads as "adjust_balance". Keep the entries in the
    // header's member order, or the designated initialisers will not compile.
    return SalesReturnModel{
        .id = read::text(map, "id"),
        .businessId = read::text(map, "businessId", ""),
        .returnNumber = read::text(map, "returnNumber"),
        .originalSaleId = read::text(map, "originalSaleId"),
        .originalInvoiceNumber = read::text(map, "originalInvoiceNumber"),
        .returnDate = read::requiredDate(map, "returnDate"),
        .customerId = read::text(map, "customerId"),
        .customerName = read::text(map, "customerName"),
        .customerNameNepali = read::text(map, "customerNameNepali", ""),
        .salesmanId = read::text(map, "salesmanId"),
        .salesmanName = read::text(map, "salesmanName"),
        .lineItems = read::records<ReturnLineItem>(map, "lineItems", read::ListRule::Required),
        .totalReturnAmount = read::real(map, "totalReturnAmount"),
        .returnReason = read::text(map, "returnReason"),
        .refundMethod = read::text(map, "refundMethod", "adjust_balance"),
        .notes = read::optText(map, "notes"),
        .createdByUserId = read::text(map, "createdByUserId"),
        .createdByRole = read::text(map, "createdByRole"),
        .createdAt = read::requiredDate(map, "createdAt"),
    };
}

Json SalesReturnModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["returnNumber"] = returnNumber;
    m["originalSaleId"] = originalSaleId;
    m["originalInvoiceNumber"] = originalInvoiceNumber;
    m["returnDate"] = write::date(returnDate);
    m["customerId"] = customerId;
    m["customerName"] = customerName;
    m["customerNameNepali"] = customerNameNepali;
    m["salesmanId"] = salesmanId;
    m["salesmanName"] = salesmanName;
    m["lineItems"] = write::records(lineItems);
    // Taken from the field, not summed from lineItems. After a change to the lines the caller must
    // update this total before storing the return.
    m["totalReturnAmount"] = write::real(totalReturnAmount);
    m["returnReason"] = returnReason;
    m["refundMethod"] = refundMethod;
    // Notes are optional, so they go through write::opt, while returnReason and refundMethod are
    // plain strings and are written even when empty.
    m["notes"] = write::opt(notes);
    m["createdByUserId"] = createdByUserId;
    m["createdByRole"] = createdByRole;
    m["createdAt"] = write::date(createdAt);
    return m;
}

}  // namespace tallyvo
