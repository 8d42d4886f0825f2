/*
 * Maps a supplier payment to and from its JSON document. Reading separates fields that get a
 * fallback, fields read without one, and optional details that may be absent; writing assigns each
 * key, passing the optional details through the write helpers.
 */
#include "models/supplier_payment_model.h"

namespace tallyvo {

SupplierPaymentModel SupplierPaymentModel::fromJson(const Json& map) {
    SupplierPaymentModel r;
    // The id, supplier and amount are read with no fallback argument, unlike businessId, so a new
    // default here would hide an incomplete payment.
    r.id = read::text(map, "id");
    r.businessId = read::text(map, "businessId", "");
    r.supplierId = read::text(map, "supplierId");
    r.supplierName = read::text(map, "supplierName");
    r.amount = read::real(map, "amount");
    r.paymentMode = read::text(map, "paymentMode", "cash");
    // Reference, cheque, bank and note details stay optional rather than becoming empty text, so
    // "not given" remains distinct from "given but empty".
    r.referenceNumber = read::optText(map, "referenceNumber");
    r.chequeNumber = read::optText(map, "chequeNumber");
    r.chequeDate = read::optionalDate(map, "chequeDate");
    r.bankName = read::optText(map, "bankName");
    r.notes = read::optText(map, "notes");
    r.paymentDate = read::requiredDate(map, "paymentDate");
    r.createdAt = read::requiredDate(map, "createdAt");
    r.createdByUserId = read::text(map, "createdByUserId", "");
    r.createdByRole = read::text(map, "createdByRole", "");
    r.isSynced = read::flag(map, "isSynced", false);
    // These are ids alone; reading a payment neither loads the purchases nor changes them.
    r.linkedPurchaseIds = read::textList(map, "linkedPurchaseIds", read::ListRule::DefaultEmpty);
    return r;
}

Json SupplierPaymentModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["supplierId"] = supplierId;
    m["supplierName"] = supplierName;
    m["amount"] = write::real(amount);
    m["paymentMode"] = paymentMode;
    m["referenceNumber"] = write::opt(referenceNumber);
    m["chequeNumber"] = write::opt(chequeNumber);
    m["chequeDate"] = write::date(chequeDate);
    m["bankName"] = write::opt(bankName);
    m["notes"] = write::opt(notes);
    m["paymentDate"] = write::date(paymentDate);
    m["createdAt"] = write::date(createdAt);
    m["createdByUserId"] = createdByUserId;
    m["createdByRole"] = createdByRole;
    m["isSynced"] = isSynced;
    m["linkedPurchaseIds"] = linkedPurchaseIds;
    return m;
}

}  // namespace tallyvo
