/*
 * Converts an expense between its JSON map and ExpenseModel under the same key names. Reading
 * starts from a default-built record and overwrites every field, passing a fallback for each text
 * and the amount but none for the two dates.
 */
#include "models/expense_model.h"

namespace tallyvo {

ExpenseModel ExpenseModel::fromJson(const Json& map) {
    ExpenseModel r;
    r.id = read::text(map, "id", "");
    r.businessId = read::text(map, "businessId", "");
    r.title = read::text(map, "title", "");
    r.amount = read::real(map, "amount", 0.0);
    // "Other" here and "cash" for paymentMode repeat the initialisers in the struct; change them
    // in both places, or a read and a new record will disagree.
    r.category = read::text(map, "category", "Other");
    r.date = read::requiredDate(map, "date");
    r.notes = read::text(map, "notes", "");
    r.supplierName = read::text(map, "supplierName", "");
    r.paymentMode = read::text(map, "paymentMode", "cash");
    r.relatedTo = read::text(map, "relatedTo", "");
    r.userId = read::text(map, "userId", "");
    r.userName = read::text(map, "userName", "");
    r.createdAt = read::requiredDate(map, "createdAt");
    return r;
}

Json ExpenseModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["title"] = title;
    m["amount"] = write::real(amount);
    m["category"] = category;
    m["date"] = write::date(date);
    m["notes"] = notes;
    m["supplierName"] = supplierName;
    m["paymentMode"] = paymentMode;
    m["relatedTo"] = relatedTo;
    m["userId"] = userId;
    m["userName"] = userName;
    m["createdAt"] = write::date(createdAt);
    return m;
}

}  // namespace tallyvo
