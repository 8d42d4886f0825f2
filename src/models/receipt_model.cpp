/*
 * Reads and writes customer payments as stored records. Identity, customer and salesman names,
 * amount and both dates are required, and the first one missing throws; the rest fall back to a
 * default or an empty optional.
 */
#include "models/receipt_model.h"

namespace tallyvo {

// Initialisers run in declaration order, so that order also decides which field an error names
// first. A missing chequeDate is fine, but one that is present and unparsable throws.
// linkedSaleIds may be missing, giving an empty list, but any other non-list value throws.
ReceiptModel ReceiptModel::fromJson(const Json& map) {
    return ReceiptModel{
        .id = read::text(map, "id"),
        .businessId = read::text(map, "businessId", ""),
        .customerId = read::text(map, "customerId"),
        .customerName = read::text(map, "customerName"),
        .customerNameNepali = read::text(map, "customerNameNepali", ""),
        .salesmanId = read::text(map, "salesmanId"),
        .salesmanName = read::text(map, "salesmanName"),
        .amount = read::real(map, "amount"),
        .paymentMode = read::text(map, "paymentMode", "cash"),
        .referenceNumber = read::optText(map, "referenceNumber"),
        .chequeNumber = read::optText(map, "chequeNumber"),
        .chequeDate = read::optionalDate(map, "chequeDate"),
        .bankName = read::optText(map, "bankName"),
        .notes = read::optText(map, "notes"),
        .receiptDate = read::requiredDate(map, "receiptDate"),
        .createdAt = read::requiredDate(map, "createdAt"),
        .isSynced = read::flag(map, "isSynced", false),
        .tripId = read::optText(map, "tripId"),
        .linkedSaleIds = read::textList(map, "linkedSaleIds", read::ListRule::DefaultEmpty),
    };
}

Json ReceiptModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["customerId"] = customerId;
    m["customerName"] = customerName;
    m["customerNameNepali"] = customerNameNepali;
    m["salesmanId"] = salesmanId;
    m["salesmanName"] = salesmanName;
    m["amount"] = write::real(amount);
    m["paymentMode"] = paymentMode;
    m["referenceNumber"] = write::opt(referenceNumber);
    m["chequeNumber"] = write::opt(chequeNumber);
    // Picks the optional overload of write::date: an empty date becomes null, which optionalDate
    // reads back as empty.
    m["chequeDate"] = write::date(chequeDate);
    m["bankName"] = write::opt(bankName);
    m["notes"] = write::opt(notes);
    m["receiptDate"] = write::date(receiptDate);
    m["createdAt"] = write::date(createdAt);
    m["isSynced"] = isSynced;
    m["tripId"] = write::opt(tripId);
    m["linkedSaleIds"] = linkedSaleIds;
    return m;
}

}  // namespace tallyvo
