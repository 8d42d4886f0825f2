/*
 * Checks how a stored sales return is read by SalesReturnModel::fromJson and written back by
 * toJson, line items included. A complete sample text is the base, and returnWith hands out
 * altered copies of it, so a test names just the keys it changes. Results are compared as dumpJson
 * text, which makes key order and number form part of the expectation. Failed reads are expected
 * to surface as RecordReadError.
 */
#include <gtest/gtest.h>

#include <functional>

#include "models/sales_return_model.h"

using namespace tallyvo;

namespace {

// Holds the keys in the order toJson writes them, since the round trip compares text. Moving a
// key, or writing 140.0 as 140, would break that comparison.
const char* const kReturn =
    R"({"id":"sr1","businessId":"B1","returnNumber":"RET-0003","originalSaleId":"s1",)"
    R"("originalInvoiceNumber":"INV-0042","returnDate":"2024-03-08T09:00:00.000",)"
    R"("customerId":"c1","customerName":"Shiva Store","customerNameNepali":"",)"
    R"("salesmanId":"u7","salesmanName":"Ram","lineItems":[{"productId":"p1",)"
    R"("productName":"Wai Wai","productNameNepali":"वाइवाइ","quantity":2,"unitPrice":140.0,)"
    R"("returnAmount":280.0,"conversionFactor":12.0,"sellingUnit":"box"}],)"
    R"("totalReturnAmount":280.0,"returnReason":"damaged","refundMethod":"replacement",)"
    R"("notes":null,"createdByUserId":"u1","createdByRole":"owner",)"
    R"("createdAt":"2024-03-08T09:01:00.000"})";

// Parses the sample anew on each call, so a change made for one case cannot leak into the next.
Json returnWith(const std::function<void(Json&)>& change) {
    Json m = Json::parse(kReturn);
    change(m);
    return m;
}

TEST(SalesReturnModelTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(SalesReturnModel::fromJson(Json::parse(kReturn)).toJson()),
              dumpJson(Json::parse(kReturn)));
}

TEST(SalesReturnModelTest, MissingKeysReadTheirDefaults) {
    const SalesReturnModel r = SalesReturnModel::fromJson(returnWith([](Json& m) {
        m.erase("refundMethod");
        m.erase("notes");
        m["lineItems"][0].erase("conversionFactor");
        m["lineItems"][0].erase("sellingUnit");
        m["lineItems"][0].erase("productNameNepali");
        m["updatedAt"] = "2024-03-08T09:01:00.000";  // added by the return writer
    }));
    // An absent refundMethod becomes "adjust_balance", not an empty string.
    EXPECT_EQ(r.refundMethod, "adjust_balance");
    const Json written = r.toJson();
    // Keys the model does not hold are dropped on the way through: updatedAt is accepted by the
    // read but does not reappear in the output.
    EXPECT_FALSE(written.contains("updatedAt"));
    // A missing conversionFactor reads as 1.0, while missing text keys read as "".
    EXPECT_EQ(dumpJson(written["lineItems"][0]),
              R"({"productId":"p1","productName":"Wai Wai","productNameNepali":"","quantity":2,)"
              R"("unitPrice":140.0,"returnAmount":280.0,"conversionFactor":1.0,"sellingUnit":""})");
}

TEST(SalesReturnModelTest, ReadFailsOnMissingRequiredKeysAndWrongKinds) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
    };
    // The quantity 2.0 is refused although its value is whole, so the check is on the JSON number
    // kind and not the value. The refundMethod case shows that a default covers a missing key but
    // not one of the wrong kind.
    const Case cases[] = {
        {"no returnReason", [](Json& m) { m.erase("returnReason"); }},
        {"line quantity 2.0", [](Json& m) { m["lineItems"][0]["quantity"] = 2.0; }},
        {"line quantity as text", [](Json& m) { m["lineItems"][0]["quantity"] = "2"; }},
        {"line without returnAmount", [](Json& m) { m["lineItems"][0].erase("returnAmount"); }},
        {"no originalSaleId", [](Json& m) { m.erase("originalSaleId"); }},
        {"no createdByRole", [](Json& m) { m.erase("createdByRole"); }},
        {"returnDate not a date", [](Json& m) { m["returnDate"] = "last week"; }},
        {"lineItems null", [](Json& m) { m["lineItems"] = nullptr; }},
        {"refundMethod a flag", [](Json& m) { m["refundMethod"] = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(SalesReturnModel::fromJson(returnWith(c.change)), RecordReadError);
    }
}

TEST(ReturnLineItemTest, QuantityIsAWholeNumber) {
    Json line = Json::parse(kReturn)["lineItems"][0];
    // Negative quantities are read as they stand; fromJson applies no lower bound here.
    line["quantity"] = -3;
    EXPECT_EQ(ReturnLineItem::fromJson(line).quantity, -3);
    line["quantity"] = 7;
    EXPECT_EQ(dumpJson(ReturnLineItem::fromJson(line).toJson()["quantity"]), "7");
}

}  // namespace
