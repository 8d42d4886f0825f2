/*
 * Checks products from stored JSON to stock warnings and selling units. Reading accepts older
 * stock keys and several date forms, but refuses numbers of the wrong kind; writing uses the
 * current keys only. Missing or unusable dates take the current time, so the tests that meet them
 * hold the clock still. The low-stock and unit-list tests build products directly, without JSON.
 * Selling units are compared by name and factor, and their hash has to agree with that.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_set>

#include "models/product_model.h"

using namespace tallyvo;

namespace {

const DateTime kProductNow = DateTime::local(2025, 1, 2, 3, 4, 5, 6);

// The values differ from the defaults where it matters, such as isActive false, so a field dropped
// in reading would show. Stock counts have no decimal point because they are whole numbers, unlike
// prices and factors.
const char* const kProduct =
    R"({"id":"p1","businessId":"B1","name":"Wai Wai","nameNepali":"वाइवाइ",)"
    R"("description":"Instant noodles","category":"Food","unit":"piece",)"
    R"("purchasePrice":10.5,"salesPrice":12.0,"godownStock":25,"vanStock":40,)"
    R"("openingStock":100,"reorderLevel":10,"isActive":false,)"
    R"("sellingUnits":[{"name":"box","factor":12.0,"pricePerUnit":140.0},)"
    R"({"name":"carton","factor":120.5,"pricePerUnit":1350.0}],)"
    R"("createdAt":"2024-03-05T10:00:00.000","updatedAt":"2024-03-06T09:30:15.123456Z"})";

ProductModel product(const char* text) { return ProductModel::fromJson(Json::parse(text)); }

TEST(ProductModelTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(product(kProduct).toJson()), dumpJson(Json::parse(kProduct)));
}

TEST(ProductModelTest, EmptyMapReadsDefaults) {
    // The empty map has no dates, so both are filled from the clock and the expected text needs a
    // fixed moment.
    clock::ScopedNow now(kProductNow);
    const ProductModel p = product("{}");
    EXPECT_EQ(dumpJson(p.toJson()),
              R"({"id":"","businessId":"","name":"","nameNepali":"","description":"",)"
              R"("category":"","unit":"piece","purchasePrice":0.0,"salesPrice":0.0,)"
              R"("godownStock":0,"vanStock":0,"openingStock":0,"reorderLevel":10,)"
              R"("isActive":true,"sellingUnits":[],)"
              R"("createdAt":"2025-01-02T03:04:05.006","updatedAt":"2025-01-02T03:04:05.006"})");
}

TEST(ProductModelTest, StockKeysFallBackToOlderKeys) {
    struct Case {
        const char* stored;
        std::int64_t vanStock;
        std::int64_t openingStock;
    };
    // vanStock falls back to totalVanStock, and openingStock falls back to godownStock. A null
    // lets the fallback through, while a present value stops it: with 7 and 40 stored, vanStock is
    // 7.
    const Case cases[] = {
        {R"({"totalVanStock":40})", 40, 0},
        {R"({"vanStock":null,"totalVanStock":40})", 40, 0},
        {R"({"vanStock":7,"totalVanStock":40})", 7, 0},
        {R"({"godownStock":25})", 0, 25},
        {R"({"godownStock":25,"openingStock":null})", 0, 25},
        {R"({"godownStock":25,"openingStock":3})", 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const ProductModel p = product(c.stored);
        EXPECT_EQ(p.vanStock, c.vanStock);
        EXPECT_EQ(p.openingStock, c.openingStock);
        const Json written = p.toJson();
        // The older key is read but not carried on, so writing a record moves it to the current
        // key.
        EXPECT_FALSE(written.contains("totalVanStock"));
        EXPECT_EQ(dumpJson(written["vanStock"]), std::to_string(c.vanStock));
    }
}

TEST(ProductModelTest, FieldsOfTheWrongKindFailTheRead) {
    // Counts must be stored as integers, so even 5.0 fails. 18446744073709551615 is 2^64 - 1 and
    // does not fit a signed 64-bit count. The two dates lie one millisecond beyond the range of
    // DateTime, and they fail instead of taking the current time as unparsable text does.
    const char* const cases[] = {
        R"({"godownStock":5.0})",
        R"({"vanStock":5.0})",
        R"({"vanStock":"5","totalVanStock":40})",  // the first key is present, so no fallback
        R"({"totalVanStock":5.5})",
        R"({"reorderLevel":10.0})",
        R"({"openingStock":1.5})",
        R"({"godownStock":18446744073709551615})",
        R"({"purchasePrice":"120"})",
        R"({"isActive":1})",
        R"({"name":3})",
        R"({"sellingUnits":["box"]})",
        R"({"sellingUnits":[{"name":"box","factor":"12"}]})",
        R"({"updatedAt":8640000000000001})",
        R"({"createdAt":-8640000000000001})",
    };
    for (const char* stored : cases) {
        SCOPED_TRACE(stored);
        EXPECT_THROW(product(stored), RecordReadError);
    }
}

TEST(ProductModelTest, SellingUnitsAreReadOnlyFromAList) {
    // A value that is not a list gives no units and no error. Inside a list the rule is stricter:
    // an element that is not an object fails the read.
    for (const char* stored : {R"({"sellingUnits":{"name":"box"}})", R"({"sellingUnits":"box"})",
                               R"({"sellingUnits":null})", R"({"sellingUnits":4})"}) {
        SCOPED_TRACE(stored);
        EXPECT_TRUE(product(stored).sellingUnits.empty());
    }
    // An empty object still makes a unit, with factor 1.0 and price 0.0, so the list keeps its
    // length.
    const ProductModel p = product(R"({"sellingUnits":[{},{"name":"box","factor":12}]})");
    ASSERT_EQ(p.sellingUnits.size(), 2u);
    EXPECT_EQ(dumpJson(p.toJson()["sellingUnits"]),
              R"([{"name":"","factor":1.0,"pricePerUnit":0.0},)"
              R"({"name":"box","factor":12.0,"pricePerUnit":0.0}])");
}

TEST(ProductModelTest, TimestampDatesAcceptTextMillisecondsAndCloudTimestamps) {
    // Milliseconds and cloud timestamps are instants and are turned into local time, so the zone
    // has to be fixed for the expected texts to hold.
    clock::ScopedZone zone(std::make_shared<FixedZone>(5 * 3600 + 45 * 60));
    clock::ScopedNow now(kProductNow);
    // 2024-03-05T10:00:00Z is 15:45 in Kathmandu.
    constexpr std::int64_t kSeconds = 1709632800;
    struct Case {
        const char* name;
        Json stored;
        const char* written;
    };
    // Text without a zone stays as it is, and text with one is held in UTC. Minus one millisecond
    // is just before 1970 in UTC, which is 05:44:59.999 local on 1 January. The timestamp's
    // 123456789 nanoseconds are cut to 123456 microseconds. Kinds that are no date at all give the
    // pinned moment.
    const Case cases[] = {
        {"local text", "2024-03-05T10:00:00", "2024-03-05T10:00:00.000"},
        {"text with zone", "2024-03-05T10:00:00+05:45", "2024-03-05T04:15:00.000Z"},
        {"unparsable text", "yesterday", "2025-01-02T03:04:05.006"},
        {"milliseconds", Json(kSeconds * 1000 + 250), "2024-03-05T15:45:00.250"},
        {"negative milliseconds", Json(std::int64_t{-1}), "1970-01-01T05:44:59.999"},
        {"cloud timestamp", makeTimestamp(Timestamp{kSeconds, 123456789}),
         "2024-03-05T15:45:00.123456"},
        {"flag", Json(true), "2025-01-02T03:04:05.006"},
        {"real", Json(1.5), "2025-01-02T03:04:05.006"},
        {"map", Json::object(), "2025-01-02T03:04:05.006"},
        {"null", Json(nullptr), "2025-01-02T03:04:05.006"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json stored = Json::object();
        // Both dates get the same value, which shows that they follow the same rules.
        stored["createdAt"] = c.stored;
        stored["updatedAt"] = c.stored;
        const Json written = ProductModel::fromJson(stored).toJson();
        EXPECT_EQ(written["createdAt"], c.written);
        EXPECT_EQ(written["updatedAt"], c.written);
    }
}

TEST(ProductModelTest, LowStockWhenTotalStockReachesTheReorderLevel) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t godown, van, reorder;
        bool low;
    };
    // Reaching the level is enough: 6 + 4 against 10 is low, 6 + 5 is not. The extreme rows guard
    // the sum. If the largest value plus 1 wrapped round to a negative number, a full store would
    // be reported as low, and the smallest value minus 1 would fail the other way.
    const Case cases[] = {
        {6, 4, 10, true},  {6, 5, 10, false}, {0, 0, 0, true},      {-3, 2, 0, true},
        {11, 0, 10, false}, {kMax, 1, 10, false}, {kMin, -1, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.godown << "+" << c.van << " vs " << c.reorder);
        const ProductModel p{.godownStock = c.godown, .vanStock = c.van, .reorderLevel = c.reorder};
        EXPECT_EQ(p.isLowStock(), c.low);
    }
}

TEST(ProductModelTest, AllSellingUnitsPutTheBaseUnitFirstAndDropItsRepeats) {
    // Two entries repeat the base unit in other letter case, with their own prices and one with
    // factor 6. The two boxes share a name but not a factor.
    const ProductModel p{
        .unit = "piece",
        .salesPrice = 12,
        .sellingUnits = {{.name = "Piece", .factor = 1, .pricePerUnit = 11},
                         {.name = "box", .factor = 12, .pricePerUnit = 140},
                         {.name = "PIECE", .factor = 6, .pricePerUnit = 70},
                         {.name = "box", .factor = 24, .pricePerUnit = 270}},
    };
    const auto units = p.allSellingUnits();
    ASSERT_EQ(units.size(), 3u);
    // The first entry is built from unit and salesPrice, so it costs 12.0 and not the 11 stored
    // for "Piece". The base unit's repeats go whatever their factor, but both boxes stay, in their
    // stored order.
    EXPECT_EQ(dumpJson(write::records(units)),
              R"([{"name":"piece","factor":1.0,"pricePerUnit":12.0},)"
              R"({"name":"box","factor":12.0,"pricePerUnit":140.0},)"
              R"({"name":"box","factor":24.0,"pricePerUnit":270.0}])");
    // The list is built separately: the product still holds its four stored units.
    EXPECT_EQ(p.sellingUnits.size(), 4u);

    const ProductModel bare{.unit = "kg", .salesPrice = 80};
    const auto only = bare.allSellingUnits();
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].name, "kg");
    EXPECT_EQ(only[0].factor, 1.0);
    EXPECT_EQ(only[0].pricePerUnit, 80.0);
}

TEST(SellingUnitTest, EqualByNameAndFactorOnly) {
    struct Case {
        SellingUnit a, b;
        bool equal;
    };
    // Price plays no part, so 140 and 150 are equal, while letter case does count here, unlike in
    // the base unit check above. 0.0 and -0.0 compare equal although their bits differ.
    const Case cases[] = {
        {{"box", 12, 140}, {"box", 12, 150}, true},
        {{"box", 12, 140}, {"box", 12.5, 140}, false},
        {{"box", 12, 140}, {"Box", 12, 140}, false},
        {{"box", 0.0, 1}, {"box", -0.0, 2}, true},
    };
    const std::hash<SellingUnit> h;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.name << "/" << c.a.factor << " vs " << c.b.name
                                        << "/" << c.b.factor);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        // Equal units must hash alike or unordered containers would miss them; the two zeros test
        // this. Unequal units may share a hash, so nothing is checked for them.
        if (c.equal) {
            EXPECT_EQ(h(c.a), h(c.b));
        }
    }
    // The first two differ only in price and collapse into one, which leaves the boxes of 12 and
    // 24.
    const std::unordered_set<SellingUnit> set{{"box", 12, 140}, {"box", 12, 150}, {"box", 24, 1}};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ProductModelTest, CopyWithReplacesOnlyTheGivenFields) {
    const ProductModel original = product(kProduct);
    const DateTime later = DateTime::local(2024, 4, 1, 8);

    const ProductModel same = original.copyWith({});
    EXPECT_EQ(dumpJson(same.toJson()), dumpJson(original.toJson()));

    // The initialisers must follow the order in which the fields are declared, which is why
    // vanStock comes after updatedAt. Its zero is a given value and must replace the stored 40.
    const ProductModel changed = original.copyWith(
        {.businessId = "B2", .godownStock = 3, .reorderLevel = 5, .updatedAt = later, .vanStock = 0});
    Json expected = Json::parse(kProduct);
    expected["businessId"] = "B2";
    expected["godownStock"] = 3;
    expected["vanStock"] = 0;
    expected["reorderLevel"] = 5;
    expected["updatedAt"] = "2024-04-01T08:00:00.000";
    EXPECT_EQ(dumpJson(changed.toJson()), dumpJson(expected));
    // Proves that the copies left the product they came from as it was read.
    EXPECT_EQ(dumpJson(original.toJson()), dumpJson(Json::parse(kProduct)));
}

}  // namespace
