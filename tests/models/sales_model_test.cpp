/*
 * Checks a sale record with its nested line items and their batch cost slices. One complete stored
 * map serves as the base; tests edit fresh copies of it through saleWith and then compare the
 * written text or expect RecordReadError. Two further groups test the line item alone: how its
 * base quantity is derived on writing, and how profit is worked out from slices or from the cost
 * price. The two are linked, since profit without slices also depends on the base quantity.
 */
#include <gtest/gtest.h>

#include <functional>

#include "models/sales_model.h"

using namespace tallyvo;

namespace {

// saleDate sits after customerNameNepali in the stored map.
const char* const kSale =
    R"({"id":"s1","businessId":"B1","invoiceNumber":"INV-0042","salesmanId":"u7",)"
    R"("salesmanName":"Ram","customerId":"c3","customerName":"Shiva Store",)"
    R"("customerNameNepali":"शिव स्टोर","saleDate":"2024-03-05T10:00:00.000",)"
    R"("lineItems":[{"productId":"p1","productName":"Wai Wai","productNameNepali":"",)"
    R"("quantity":2.0,"unitPrice":140.0,"discount":10.0,"commission":2.5,"costPrice":10.25,)"
    R"("sellingUnit":"box","conversionFactor":12.0,"baseQuantity":24.0,)"
    R"("costBreakdown":[{"batchId":"b1","qty":12.0,"landedCostPerUnit":10.0},)"
    R"({"batchId":"no_batch","qty":12.0,"landedCostPerUnit":0.0}]},)"
    R"({"productId":"p2","productName":"Salt","productNameNepali":"नुन","quantity":1.5,)"
    R"("unitPrice":20.0,"discount":0.0,"commission":0.0,"costPrice":0.0,"sellingUnit":"kg",)"
    R"("conversionFactor":1.0,"baseQuantity":1.5,"costBreakdown":[]}],)"
    R"("totalAmount":300.0,"cashReceived":100.0,"creditAmount":200.0,)"
    R"("paymentStatus":"partial","notes":null,"commissionAmount":12.5,)"
    R"("commissionCalculated":true,"createdByUserId":"u7","createdByRole":"salesman",)"
    R"("isSynced":false,"tripId":"t9","createdAt":"2024-03-05T10:00:00.000123",)"
    R"("updatedAt":"2024-03-05T04:15:00.000Z"})";

// Returns an edited copy parsed from the text, so cases stay independent of each other.
Json saleWith(const std::function<void(Json&)>& change) {
    Json m = Json::parse(kSale);
    change(m);
    return m;
}

// Returns a reference into the given map, so an edit through it changes that sale. It needs a
// lineItems list that is already filled.
Json& firstLine(Json& sale) { return sale["lineItems"][0]; }

// The dates differ in form: milliseconds, six fractional digits and a trailing Z. Each must be
// written back exactly as it was stored.
TEST(SalesModelTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(SalesModel::fromJson(Json::parse(kSale)).toJson()),
              dumpJson(Json::parse(kSale)));
}

TEST(SalesModelTest, WholeNumbersInRealFieldsAreWrittenAsReals) {
    // Puts whole numbers at all three levels, the sale, a line and a cost slice, because each
    // level has its own fields to convert.
    const Json stored = saleWith([](Json& m) {
        m["totalAmount"] = 300;
        m["commissionAmount"] = 0;
        firstLine(m)["quantity"] = 2;
        firstLine(m)["costBreakdown"][0]["qty"] = 12;
    });
    const Json written = SalesModel::fromJson(stored).toJson();
    EXPECT_EQ(dumpJson(written["totalAmount"]), "300.0");
    EXPECT_EQ(dumpJson(written["commissionAmount"]), "0.0");
    EXPECT_EQ(dumpJson(written["lineItems"][0]["quantity"]), "2.0");
    EXPECT_EQ(dumpJson(written["lineItems"][0]["costBreakdown"][0]["qty"]), "12.0");
}

TEST(SalesModelTest, OptionalAndDefaultedKeysMayBeMissing) {
    const Json stored = saleWith([](Json& m) {
        for (const char* k : {"businessId", "customerNameNepali", "notes", "commissionAmount",
                              "commissionCalculated", "isSynced", "tripId", "paymentStatus"})
            m.erase(k);
        // Replaces both stored lines with one that has only the four keys a line needs, so the
        // remaining line fields come from defaults.
        m["lineItems"] = Json::parse(R"([{"productId":"p1","productName":"Wai Wai",
                                          "quantity":1,"unitPrice":15}])");
        m["unknownKey"] = "dropped";
    });
    const SalesModel s = SalesModel::fromJson(stored);
    EXPECT_EQ(s.customerNameNepali, "");
    // An absent commissionAmount stays empty and is later written as null, so it remains distinct
    // from a stored 0.
    EXPECT_FALSE(s.commissionAmount.has_value());
    EXPECT_FALSE(s.tripId.has_value());
    EXPECT_EQ(s.paymentStatus, PaymentStatus::credit);
    const Json written = s.toJson();
    EXPECT_FALSE(written.contains("unknownKey"));
    EXPECT_TRUE(written["commissionAmount"].is_null());
    EXPECT_TRUE(written["tripId"].is_null());
    // The factor defaults to 1, so the base quantity is derived as 1 x 1 = 1.0 rather than written
    // as 0.
    EXPECT_EQ(dumpJson(written["lineItems"][0]),
              R"({"productId":"p1","productName":"Wai Wai","productNameNepali":"",)"
              R"("quantity":1.0,"unitPrice":15.0,"discount":0.0,"commission":0.0,)"
              R"("costPrice":0.0,"sellingUnit":"","conversionFactor":1.0,)"
              R"("baseQuantity":1.0,"costBreakdown":[]})");
    // Reading the completed map again must change nothing: once the defaults are filled in, the
    // form is stable.
    EXPECT_EQ(dumpJson(SalesModel::fromJson(written).toJson()), dumpJson(written));
}

// Unlike the other fields, the status tolerates a value of the wrong kind: the number 2 reads as
// credit just as null or an unknown text does. The match is exact, so Partial is not partial.
TEST(SalesModelTest, PaymentStatusFallsBackToCredit) {
    struct Case {
        Json stored;
        PaymentStatus status;
    };
    const Case cases[] = {
        {"paid", PaymentStatus::paid},     {"partial", PaymentStatus::partial},
        {"credit", PaymentStatus::credit}, {"Partial", PaymentStatus::credit},
        {"", PaymentStatus::credit},       {Json(2), PaymentStatus::credit},
        {Json(nullptr), PaymentStatus::credit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(dumpJson(c.stored));
        const SalesModel s = SalesModel::fromJson(saleWith([&](Json& m) { m["paymentStatus"] = c.stored; }));
        EXPECT_EQ(s.paymentStatus, c.status);
        // The written map holds the resolved name, so a stored Partial is replaced by credit on
        // the next write.
        EXPECT_EQ(s.toJson()["paymentStatus"], std::string(enumName(c.status)));
    }
}

TEST(SalesModelTest, ReadFailsOnMissingRequiredKeysAndWrongKinds) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
    };
    // Each row makes one edit to the complete sale, so the named fault is the sole reason for the
    // failure. The rows go down through the levels: the sale, then its lines, then the cost
    // slices. saleDate takes only date text, so a number of milliseconds fails, and both lists
    // refuse a map in their place.
    const Case cases[] = {
        {"no id", [](Json& m) { m.erase("id"); }},
        {"no customerName", [](Json& m) { m.erase("customerName"); }},
        {"null invoiceNumber", [](Json& m) { m["invoiceNumber"] = nullptr; }},
        {"no saleDate", [](Json& m) { m.erase("saleDate"); }},
        {"saleDate not a date", [](Json& m) { m["saleDate"] = "5 March"; }},
        {"saleDate a number", [](Json& m) { m["saleDate"] = 1709632800000; }},
        {"no lineItems", [](Json& m) { m.erase("lineItems"); }},
        {"lineItems a map", [](Json& m) { m["lineItems"] = Json::object(); }},
        {"totalAmount as text", [](Json& m) { m["totalAmount"] = "120"; }},
        {"isSynced as text", [](Json& m) { m["isSynced"] = "false"; }},
        {"notes a number", [](Json& m) { m["notes"] = 1; }},
        {"no createdByRole", [](Json& m) { m.erase("createdByRole"); }},
        {"line without productId", [](Json& m) { firstLine(m).erase("productId"); }},
        {"line without quantity", [](Json& m) { firstLine(m).erase("quantity"); }},
        {"line discount as text", [](Json& m) { firstLine(m)["discount"] = "0"; }},
        {"line is text", [](Json& m) { m["lineItems"][1] = "p2"; }},
        {"text among slices", [](Json& m) { firstLine(m)["costBreakdown"][1] = "b2"; }},
        {"costBreakdown a map", [](Json& m) { firstLine(m)["costBreakdown"] = Json::object(); }},
        {"slice qty as text", [](Json& m) { firstLine(m)["costBreakdown"][0]["qty"] = "12"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(SalesModel::fromJson(saleWith(c.change)), RecordReadError);
    }
}

// A stored base quantity is written as it is only when it is above zero. With an absent, zero or
// negative one, quantity x factor is written instead: 2 x 12 = 24.
TEST(SalesLineItemTest, BaseQuantityIsDerivedWhenNotPositive) {
    struct Case {
        double quantity, factor;
        Json stored;  // null: key missing
        const char* written;
    };
    // The value 30 differs from the product 24 and is kept, so a positive stored value wins. With
    // quantity 0 the product is 0 too, and 0.0 is written.
    const Case cases[] = {
        {2, 12, nullptr, "24.0"}, {2, 12, 0, "24.0"},  {2, 12, -5, "24.0"},
        {2, 12, 30, "30.0"},      {1.5, 1, nullptr, "1.5"}, {0, 6, nullptr, "0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quantity << " x " << c.factor << ", stored "
                                        << dumpJson(c.stored));
        Json stored = Json::parse(R"({"productId":"p","productName":"P","unitPrice":1})");
        stored["quantity"] = c.quantity;
        stored["conversionFactor"] = c.factor;
        // The key is left out for a null row rather than stored as null, which gives a truly
        // absent key.
        if (!c.stored.is_null()) stored["baseQuantity"] = c.stored;
        const SalesLineItem line = SalesLineItem::fromJson(stored);
        EXPECT_EQ(dumpJson(line.toJson()["baseQuantity"]), c.written);
        // Writing derives the key; the held field stays as read.
        EXPECT_EQ(line.baseQuantity, c.stored.is_null() ? 0.0 : c.stored.get<double>());
    }
}

// Profit is quantity x unitPrice - discount, less the cost. The cost is the sum of qty x
// landedCostPerUnit when there are slices, otherwise costPrice x base quantity. costPrice belongs
// to one base unit, not to one selling unit.
TEST(SalesLineItemTest, ProfitUsesSlicesOrTheCostOfTheBaseQuantity) {
    // Together the slices cost 12 x 10 + 12 x 10.5 = 246.
    const std::vector<BatchCostSlice> slices{{.batchId = "b1", .qty = 12, .landedCostPerUnit = 10.0},
                                             {.batchId = "b2", .qty = 12, .landedCostPerUnit = 10.5}};
    struct Case {
        const char* name;
        SalesLineItem line;
        double profit;
    };
    // The first four rows share the revenue 2 x 140 - 10 = 270. With slices the result is 270 -
    // 246 = 24, and the costPrice of 99 is ignored. Without them, two base units at 100 leave 70.
    // For the box, 24 pieces at 10 cost 240 and leave 30, whether the 24 is derived or held. With
    // no cost at all, the last row's profit is its full revenue of 15.
    const Case cases[] = {
        {"slices", {.quantity = 2, .unitPrice = 140, .discount = 10, .costPrice = 99, .costBreakdown = slices}, 24},
        {"no slices, base unit", {.quantity = 2, .unitPrice = 140, .discount = 10, .costPrice = 100}, 70},
        // Sold by the box of 12 at 140; a piece costs 10, so a box costs 120.
        {"no slices, box, derived base quantity",
         {.quantity = 2, .unitPrice = 140, .discount = 10, .costPrice = 10, .conversionFactor = 12}, 30},
        {"no slices, box, held base quantity",
         {.quantity = 2, .unitPrice = 140, .discount = 10, .costPrice = 10, .conversionFactor = 12,
          .baseQuantity = 24},
         30},
        {"no slices, no cost", {.quantity = 3, .unitPrice = 5}, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These lines are built in memory and never pass through fromJson, so profit has to derive
        // the base quantity itself when the field is still 0.
        EXPECT_DOUBLE_EQ(c.line.profit(), c.profit);
    }
}

}  // namespace
