/*
 * Converts a van trip, with its nested expense and damage lines, to and from JSON, and builds
 * altered copies of it. TripModel hands its line lists to the record helpers, which work with the
 * converters of TripExpense and TripDamage. The trip's totals are stored figures: reading, writing
 * and copying carry them along without adding up the lines, so whoever changes the lines must also
 * supply matching totals.
 */
#include "models/trip_model.h"

namespace tallyvo {

// The note and receipt photo may be absent; the other fields are read without a fallback.
TripExpense TripExpense::fromJson(const Json& map) {
    TripExpense r;
    r.id = read::text(map, "id");
    r.category = read::text(map, "category");
    r.amount = read::real(map, "amount");
    r.note = read::optText(map, "note");
    r.receiptPhotoUrl = read::optText(map, "receiptPhotoUrl");
    r.timestamp = read::requiredDate(map, "timestamp");
    return r;
}

Json TripExpense::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["category"] = category;
    m["amount"] = write::real(amount);
    m["note"] = write::opt(note);
    m["receiptPhotoUrl"] = write::opt(receiptPhotoUrl);
    m["timestamp"] = write::date(timestamp);
    return m;
}

// Quantity is read as a whole number and the unit price as a real one. The line's value is not
// stored in the line itself; the trip carries one totalDamageValue for them all.
TripDamage TripDamage::fromJson(const Json& map) {
    TripDamage r;
    r.productId = read::text(map, "productId");
    r.productName = read::text(map, "productName");
    r.quantity = read::whole(map, "quantity");
    r.unitPrice = read::real(map, "unitPrice");
    r.reason = read::text(map, "reason");
    r.photoUrl = read::optText(map, "photoUrl");
    return r;
}

Json TripDamage::toJson() const {
    Json m = Json::object();
    m["productId"] = productId;
    m["productName"] = productName;
    m["quantity"] = quantity;
    m["unitPrice"] = write::real(unitPrice);
    m["reason"] = reason;
    m["photoUrl"] = write::opt(photoUrl);
    return m;
}

// Identity, salesman, start time and record dates are read without a fallback, while lists and
// totals default to empty or 0, so a trip still under way can be read before its closing figures
// exist.
TripModel TripModel::fromJson(const Json& map) {
    using read::ListRule;
    TripModel r;
    r.id = read::text(map, "id");
    r.businessId = read::text(map, "businessId", "");
    r.salesmanId = read::text(map, "salesmanId");
    r.salesmanName = read::text(map, "salesmanName");
    r.status = read::enumByName<TripStatus>(map, "status");
    r.startTime = read::requiredDate(map, "startTime");
    r.endTime = read::optionalDate(map, "endTime");
    r.loadingTransactionId = read::optText(map, "loadingTransactionId");
    r.returnTransactionId = read::optText(map, "returnTransactionId");
    // Keeps "never named" apart from "named, but none". A missing or null key leaves the optional
    // unset, while an empty array sets it to an empty list. Calling textList without this test
    // would set the optional in either case and erase the difference.
    if (const auto it = map.find("vanMoveIds"); it != map.end() && !it->is_null())
        r.vanMoveIds = read::textList(map, "vanMoveIds", ListRule::DefaultEmpty);
    r.saleIds = read::textList(map, "saleIds", ListRule::DefaultEmpty);
    r.receiptIds = read::textList(map, "receiptIds", ListRule::DefaultEmpty);
    r.expenses = read::records<TripExpense>(map, "expenses", ListRule::DefaultEmpty);
    r.actualCashDeposited = read::real(map, "actualCashDeposited", 0.0);
    r.cashShortage = read::real(map, "cashShortage", 0.0);
    r.shortageNote = read::optText(map, "shortageNote");
    r.damages = read::records<TripDamage>(map, "damages", ListRule::DefaultEmpty);
    // Taken from the document as they are. If "totalExpenses" is missing, the result is 0 even
    // when the expenses list holds lines.
    r.totalSales = read::real(map, "totalSales", 0.0);
    r.totalCashCollected = read::real(map, "totalCashCollected", 0.0);
    r.totalCreditGiven = read::real(map, "totalCreditGiven", 0.0);
    r.totalExpenses = read::real(map, "totalExpenses", 0.0);
    r.totalDamageValue = read::real(map, "totalDamageValue", 0.0);
    r.customerCount = read::whole(map, "customerCount", 0);
    r.createdAt = read::requiredDate(map, "createdAt");
    r.updatedAt = read::requiredDate(map, "updatedAt");
    return r;
}

// Writes the stored state without recalculating. Unset optional values other than vanMoveIds still
// have their key assigned, through write::opt or write::date.
Json TripModel::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["businessId"] = businessId;
    m["salesmanId"] = salesmanId;
    m["salesmanName"] = salesmanName;
    m["status"] = write::enumeration(status);
    m["startTime"] = write::date(startTime);
    m["endTime"] = write::date(endTime);
    m["loadingTransactionId"] = write::opt(loadingTransactionId);
    m["returnTransactionId"] = write::opt(returnTransactionId);
    // The key is left out when unset, so a trip read without it is written back without it. A set
    // but empty list is still written, because the test looks at the optional and not at the
    // list's length.
    if (vanMoveIds) m["vanMoveIds"] = *vanMoveIds;
    m["saleIds"] = saleIds;
    m["receiptIds"] = receiptIds;
    m["expenses"] = write::records(expenses);
    m["actualCashDeposited"] = write::real(actualCashDeposited);
    m["cashShortage"] = write::real(cashShortage);
    m["shortageNote"] = write::opt(shortageNote);
    m["damages"] = write::records(damages);
    m["totalSales"] = write::real(totalSales);
    m["totalCashCollected"] = write::real(totalCashCollected);
    m["totalCreditGiven"] = write::real(totalCreditGiven);
    m["totalExpenses"] = write::real(totalExpenses);
    m["totalDamageValue"] = write::real(totalDamageValue);
    m["customerCount"] = customerCount;
    m["createdAt"] = write::date(createdAt);
    m["updatedAt"] = write::date(updatedAt);
    return m;
}

// Starts from a full copy and replaces the fields set in the change set. What Changes does not
// offer, vanMoveIds among them, is carried over unchanged.
TripModel TripModel::copyWith(const Changes& c) const {
    TripModel r = *this;
    if (c.businessId) r.businessId = *c.businessId;
    if (c.status) r.status = *c.status;
    // An unset optional means "keep", so this path can set or replace an end time but cannot clear
    // one; the same holds for shortageNote.
    if (c.endTime) r.endTime = *c.endTime;
    // Lists are replaced whole, not appended to. A trip with sales A and B given a list holding C
    // ends up with C alone, so to add a sale the caller passes the old ids plus the new one.
    if (c.saleIds) r.saleIds = *c.saleIds;
    if (c.receiptIds) r.receiptIds = *c.receiptIds;
    if (c.expenses) r.expenses = *c.expenses;
    // The test is on presence, not on value, so an explicit 0.0 does overwrite an earlier figure.
    if (c.actualCashDeposited) r.actualCashDeposited = *c.actualCashDeposited;
    if (c.cashShortage) r.cashShortage = *c.cashShortage;
    if (c.shortageNote) r.shortageNote = *c.shortageNote;
    if (c.damages) r.damages = *c.damages;
    if (c.totalSales) r.totalSales = *c.totalSales;
    if (c.totalCashCollected) r.totalCashCollected = *c.totalCashCollected;
    if (c.totalCreditGiven) r.totalCreditGiven = *c.totalCreditGiven;
    // Independent of the expenses list above: passing new expense lines without this total leaves
    // the previous sum in place.
    if (c.totalExpenses) r.totalExpenses = *c.totalExpenses;
    if (c.totalDamageValue) r.totalDamageValue = *c.totalDamageValue;
    if (c.customerCount) r.customerCount = *c.customerCount;
    // The time is not stamped automatically; without it the copy keeps the old updatedAt.
    if (c.updatedAt) r.updatedAt = *c.updatedAt;
    return r;
}

}  // namespace tallyvo
