/*
 * Checks orders and their line items: reading stored JSON, writing it back, falling back for
 * absent values and copying with changes. Tests start from one complete order and edit a freshly
 * parsed copy, so a result can be put down to that edit. An unknown status reads as pending,
 * whereas other values of the wrong kind and missing required keys end in RecordReadError. A
 * line's base quantity may be absent and is then worked out from quantity and conversion factor
 * when the line is written.
 */
#include <gtest/gtest.h>

#include <functional>

#include "models/order_model.h"

using namespace tallyvo;

namespace {

// The stored baseQuantity of 18.0 equals 3 boxes times 6, so a line that has lost it can still be
// written back to this same text.
const char* const kOrder =
    R"({"id":"o1","businessId":"B1","orderNumber":"ORD-0007",)"
    R"("orderDate":"2024-03-05T10:00:00.000","expectedDeliveryDate":"2024-03-07T00:00:00.000",)"
    R"("customerId":"c1","customerName":"Shiva Store","customerNameNepali":"शिव स्टोर",)"
    R"("customerPhone":"9841000000","customerAddress":"Baneshwor","assignedSalesmanId":"u7",)"
    R"("assignedSalesmanName":"Ram","lineItems":[{"productId":"p1","productName":"Wai Wai",)"
    R"("productNameNepali":"","quantity":3.0,"unitPrice":140.0,"sellingUnit":"box",)"
    R"("conversionFactor":6.0,"baseQuantity":18.0}],"totalAmount":420.0,"status":"confirmed",)"
    R"("notes":"Deliver before noon","createdByUserId":"u1","createdAt":"2024-03-05T10:00:00.000",)"
    R"("updatedAt":"2024-03-05T10:05:00.000","latitude":27.7,"longitude":null})";

// Edits a private copy of the base order. The change may reach into nested values, such as a
// single line item.
Json orderWith(const std::function<void(Json&)>& change) {
    Json m = Json::parse(kOrder);
    change(m);
    return m;
}

TEST(OrderModelTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(OrderModel::fromJson(Json::parse(kOrder)).toJson()),
              dumpJson(Json::parse(kOrder)));
}

TEST(OrderModelTest, StatusFallsBackToPending) {
    struct Case {
        Json stored;  // null: key missing
        OrderStatus status;
    };
    // Status names match exactly, including case, so "Fulfilled" is not recognised. A number does
    // not fail the read here, unlike a wrong kind in the other fields.
    const Case cases[] = {
        {nullptr, OrderStatus::pending},          {"Fulfilled", OrderStatus::pending},
        {"fulfilled", OrderStatus::fulfilled},    {"cancelled", OrderStatus::cancelled},
        {Json(2), OrderStatus::pending},          {"shipped", OrderStatus::pending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(dumpJson(c.stored));
        // Capturing by reference is enough because orderWith runs the change before this statement
        // ends.
        const OrderModel o = OrderModel::fromJson(orderWith([&](Json& m) {
            if (c.stored.is_null()) m.erase("status");
            else m["status"] = c.stored;
        }));
        EXPECT_EQ(o.status, c.status);
        // The fallback is written out: an order read with "shipped" is stored again as "pending".
        EXPECT_EQ(o.toJson()["status"], std::string(enumName(c.status)));
    }
}

TEST(OrderModelTest, OptionalKeysMayBeMissingOrNull) {
    // Mixes nulls with erased keys, since both must read as absent. Longitude is already null in
    // the base order.
    const OrderModel o = OrderModel::fromJson(orderWith([](Json& m) {
        m["expectedDeliveryDate"] = nullptr;
        m.erase("customerAddress");
        m.erase("notes");
        m.erase("latitude");
        m["lineItems"][0].erase("baseQuantity");
        m["lineItems"][0].erase("productNameNepali");
    }));
    EXPECT_FALSE(o.expectedDeliveryDate.has_value());
    EXPECT_FALSE(o.customerAddress.has_value());
    const Json written = o.toJson();
    // Absent optional values are written as null rather than left out, so the keys stay in the
    // record.
    for (const char* k : {"expectedDeliveryDate", "customerAddress", "notes", "latitude", "longitude"})
        EXPECT_TRUE(written[k].is_null()) << k;
    // 3 boxes of 6: the base quantity is derived when written.
    EXPECT_EQ(o.lineItems[0].baseQuantity, 0.0);
    // Comparing the whole list also shows that the erased Nepali product name comes back as an
    // empty text.
    EXPECT_EQ(dumpJson(written["lineItems"]), dumpJson(Json::parse(kOrder)["lineItems"]));
}

TEST(OrderLineItemTest, BaseQuantityIsWrittenAsHeldOnlyWhenPositive) {
    struct Case {
        OrderLineItem line;
        const char* written;
    };
    // A held quantity is kept even if it disagrees with the product: 20 stays 20.0 although 3
    // times 6 is 18. Zero and negative values count as unset. In the last row the factor is left
    // at its default, and 2.5 comes out unchanged, so that default is 1.
    const Case cases[] = {
        {{.quantity = 3, .conversionFactor = 6}, "18.0"},
        {{.quantity = 3, .conversionFactor = 6, .baseQuantity = 20}, "20.0"},
        {{.quantity = 3, .conversionFactor = 6, .baseQuantity = -1}, "18.0"},
        {{.quantity = 2.5}, "2.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(dumpJson(c.line.toJson()["baseQuantity"]), c.written);
    }
}

TEST(OrderModelTest, ReadFailsOnMissingRequiredKeysAndWrongKinds) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
    };
    // The delivery date may be null or missing, but text that is no date still fails. The case
    // that appends a number leaves the first line intact, so one bad line is enough to fail the
    // order.
    const Case cases[] = {
        {"delivery date not a date", [](Json& m) { m["expectedDeliveryDate"] = "tomorrow"; }},
        {"no customerPhone", [](Json& m) { m.erase("customerPhone"); }},
        {"no orderNumber", [](Json& m) { m.erase("orderNumber"); }},
        {"no orderDate", [](Json& m) { m.erase("orderDate"); }},
        {"no lineItems", [](Json& m) { m.erase("lineItems"); }},
        {"line without unitPrice", [](Json& m) { m["lineItems"][0].erase("unitPrice"); }},
        {"line quantity as text", [](Json& m) { m["lineItems"][0]["quantity"] = "3"; }},
        {"line is a number", [](Json& m) { m["lineItems"].push_back(1); }},
        {"totalAmount missing", [](Json& m) { m.erase("totalAmount"); }},
        {"latitude as text", [](Json& m) { m["latitude"] = "27.7"; }},
        {"customerAddress a number", [](Json& m) { m["customerAddress"] = 5; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(OrderModel::fromJson(orderWith(c.change)), RecordReadError);
    }
}

TEST(OrderModelTest, CopyWithReplacesOnlyTheGivenFields) {
    const OrderModel original = OrderModel::fromJson(Json::parse(kOrder));
    EXPECT_EQ(dumpJson(original.copyWith({}).toJson()), dumpJson(Json::parse(kOrder)));

    // Only the status and the time of change differ. The copy does not advance updatedAt by
    // itself, so the caller passes it.
    const OrderModel fulfilled = original.copyWith(
        {.status = OrderStatus::fulfilled, .updatedAt = DateTime::local(2024, 3, 7, 16, 30)});
    Json expected = Json::parse(kOrder);
    expected["status"] = "fulfilled";
    expected["updatedAt"] = "2024-03-07T16:30:00.000";
    EXPECT_EQ(dumpJson(fulfilled.toJson()), dumpJson(expected));

    EXPECT_EQ(original.copyWith({.businessId = "B2"}).toJson()["businessId"], "B2");
    // The earlier copies must not have touched the order they were made from.
    EXPECT_EQ(original.status, OrderStatus::confirmed);
}

}  // namespace
