/*
 * Checks how a purchase record is read from its stored JSON map and written back. Both directions
 * are compared as dumped text, so key order, the whole or real form of numbers and the date format
 * all count. A full document must come back unchanged, a sparse one must gain its defaults, and a
 * malformed one must raise RecordReadError.
 */
#include <gtest/gtest.h>

#include "models/purchase_model.h"

using namespace tallyvo;

namespace {

// The figures agree with each other: 250 x 64.5 - 100 = 16025 for the rice, 12 x 210 = 2520 for
// the oil, and 18545 together. Keep the keys in the order toJson writes them, because the round
// trip compares text.
const char* const kPurchase =
    R"({"id":"pu1","businessId":"B1","supplierId":"sup1","supplierName":"Himal Traders",)"
    R"("date":"2024-03-05T00:00:00.000","items":[)"
    R"({"productId":"p1","productName":"Rice","productNameNepali":"चामल","quantity":250.0,)"
    R"("purchasePrice":64.5,"discount":100.0,"total":16025.0,"transportCostPerUnit":0.0},)"
    R"({"productId":"p2","productName":"Oil","productNameNepali":"","quantity":12.0,)"
    R"("purchasePrice":210.0,"discount":0.0,"total":2520.0,"transportCostPerUnit":1.25}],)"
    R"("totalAmount":18545.0,"billDiscount":45.0,"paidAmount":10000.0,)"
    R"("paymentMethod":"Bank Transfer","notes":"second lot","referenceNumber":"BILL-77",)"
    R"("createdAt":"2024-03-05T14:22:10.500","transportationCost":1200.0,"laborCost":300.0,)"
    R"("otherDirectCosts":50.5,"truckTripId":"tt3","marketRatePerKg":62.0,"totalQtyKg":262.0})";

PurchaseModel purchase(const char* text) { return PurchaseModel::fromJson(Json::parse(text)); }

TEST(PurchaseModelTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(purchase(kPurchase).toJson()), dumpJson(Json::parse(kPurchase)));

    // A null trip must read as an empty optional and be written as an explicit null, not left out
    // of the map.
    Json withoutTrip = Json::parse(kPurchase);
    withoutTrip["truckTripId"] = nullptr;
    const PurchaseModel p = PurchaseModel::fromJson(withoutTrip);
    EXPECT_FALSE(p.truckTripId.has_value());
    EXPECT_EQ(dumpJson(p.toJson()), dumpJson(withoutTrip));
}

TEST(PurchaseModelTest, BareDocumentReadsDefaultsAndEmptyItemsReadZero) {
    const PurchaseModel p = purchase(
        R"({"date":"2024-03-05","items":[{}],"createdAt":"2024-03-05T10:00:00Z","extra":1})");
    // The unknown key extra is gone, the empty item map has become a full line of defaults, and
    // the date-only text has gained a midnight time. The Z on createdAt survives, so a UTC time is
    // not rewritten as local time.
    EXPECT_EQ(dumpJson(p.toJson()),
              R"({"id":"","businessId":"","supplierId":"","supplierName":"",)"
              R"("date":"2024-03-05T00:00:00.000","items":[)"
              R"({"productId":"","productName":"","productNameNepali":"","quantity":0.0,)"
              R"("purchasePrice":0.0,"discount":0.0,"total":0.0,"transportCostPerUnit":0.0}],)"
              R"("totalAmount":0.0,"billDiscount":0.0,"paidAmount":0.0,"paymentMethod":"Cash",)"
              R"("notes":"","referenceNumber":"","createdAt":"2024-03-05T10:00:00.000Z",)"
              R"("transportationCost":0.0,"laborCost":0.0,"otherDirectCosts":0.0,)"
              R"("truckTripId":null,"marketRatePerKg":0.0,"totalQtyKg":0.0})");
}

TEST(PurchaseModelTest, WholeNumbersInRealFieldsReadAsReals) {
    const PurchaseModel p = purchase(
        R"({"date":"2024-03-05","createdAt":"2024-03-05","totalAmount":100,)"
        R"("items":[{"quantity":12,"purchasePrice":5}]})");
    EXPECT_EQ(p.totalAmount, 100.0);
    // Only the dumped text tells 100.0 from 100; the numeric comparison above would accept either.
    EXPECT_EQ(dumpJson(p.toJson()["totalAmount"]), "100.0");
    EXPECT_EQ(dumpJson(p.toJson()["items"][0]["quantity"]), "12.0");
}

TEST(PurchaseModelTest, MissingDatesOrItemsAndWrongKindsFailTheRead) {
    // These rows leave out a key that has no default (date, items, createdAt) or store a value of
    // the wrong kind, at the top level or inside an item. A null items list fails just as an
    // absent one does.
    const char* const cases[] = {
        R"({"items":[],"createdAt":"2024-03-05"})",
        R"({"date":"2024-03-05","createdAt":"2024-03-05"})",
        R"({"date":"2024-03-05","items":null,"createdAt":"2024-03-05"})",
        R"({"date":"2024-03-05","items":[]})",
        R"({"date":"2024-03-05","items":"rice","createdAt":"2024-03-05"})",
        R"({"date":"2024-03-05","items":["rice"],"createdAt":"2024-03-05"})",
        R"({"date":"2024-03-05","items":[{"quantity":"2"}],"createdAt":"2024-03-05"})",
        R"({"date":"2024-03-05","items":[],"createdAt":"2024-03-05","totalAmount":"100"})",
        R"({"date":"5 March","items":[],"createdAt":"2024-03-05"})",
        R"({"date":"2024-03-05","items":[],"createdAt":"2024-03-05","truckTripId":7})",
        R"({"date":"2024-03-05","items":[],"createdAt":"2024-03-05","paymentMethod":null,"notes":false})",
    };
    for (const char* stored : cases) {
        // Adds the document text to a failure message, since the rows share one assertion.
        SCOPED_TRACE(stored);
        EXPECT_THROW(purchase(stored), RecordReadError);
    }
}

}  // namespace
