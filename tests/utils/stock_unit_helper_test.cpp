/*
 * Tests how a base-unit stock quantity is turned into alternative readings in larger selling
 * units, and how unit names are shortened and coloured. Small products are built in memory and
 * passed to getStockUnitParts, whose result is compared as an ordered list of text and index
 * pairs. The base reading comes first at index 0, then one reading for each usable unit that fits,
 * from the largest factor down.
 */
#include "utils/stock_unit_helper.h"

#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tallyvo {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

ProductModel productWith(std::string unit, std::vector<SellingUnit> units) {
    ProductModel p;
    p.unit = std::move(unit);
    p.sellingUnits = std::move(units);
    return p;
}

// Base unit "Piece"; stored order box (6) then Carton (12).
ProductModel pieceBoxCarton() {
    return productWith("Piece", {{"box", 6, 70}, {"Carton", 12, 140}});
}

struct PartsCase {
    std::int64_t quantity;
    std::vector<StockUnitPart> parts;
};

TEST(StockUnitParts, AlternativeReadingsLargestUnitFirst) {
    // Each reading divides the whole quantity afresh: 25 is 2 cartons of 12 with 1 left, or 4
    // boxes of 6 with 1 left. A zero remainder is dropped, as 24 shows, and a negative quantity
    // gets the base reading alone, even when its size would fill a carton.
    const std::vector<PartsCase> cases = {
        {25, {{"25 pcs", 0}, {"2 ctn + 1 pcs", 1}, {"4 box + 1 pcs", 2}}},
        {24, {{"24 pcs", 0}, {"2 ctn", 1}, {"4 box", 2}}},
        // The carton does not fit, so the box moves up to index 1.
        {8, {{"8 pcs", 0}, {"1 box + 2 pcs", 1}}},
        {5, {{"5 pcs", 0}}},
        {0, {{"0 pcs", 0}}},
        {-7, {{"-7 pcs", 0}}},
        {-25, {{"-25 pcs", 0}}},
    };
    const ProductModel product = pieceBoxCarton();
    for (const auto& c : cases) {
        // Adds the quantity to any failure message, since all cases share one assertion.
        SCOPED_TRACE(c.quantity);
        EXPECT_THAT(getStockUnitParts(product, c.quantity), ElementsAreArray(c.parts));
    }
    // The product's own list keeps its stored order.
    EXPECT_EQ(product.sellingUnits[0].name, "box");
}

TEST(StockUnitParts, NoSellingUnitsGivesBasePartAlone) {
    const ProductModel product = productWith("kilogram", {});
    EXPECT_THAT(getStockUnitParts(product, 1234), ElementsAre(StockUnitPart{"1234 kg", 0}));
    // The lowest 64-bit value has no positive counterpart, so code that negates it before printing
    // would overflow.
    EXPECT_THAT(getStockUnitParts(product, std::numeric_limits<std::int64_t>::min()),
                ElementsAre(StockUnitPart{"-9223372036854775808 kg", 0}));
}

TEST(StockUnitParts, FactorsAreCutTowardZero) {
    // 1.5 divides by 1; 12.9 by 12.
    EXPECT_THAT(getStockUnitParts(productWith("piece", {{"strip", 1.5, 0}}), 3),
                ElementsAre(StockUnitPart{"3 pcs", 0}, StockUnitPart{"3 str", 1}));
    // Rounding 12.9 up to 13 would give 1 dozen and 12 pieces instead of 2 dozen and 1.
    EXPECT_THAT(getStockUnitParts(productWith("piece", {{"dozen", 12.9, 0}}), 25),
                ElementsAre(StockUnitPart{"25 pcs", 0}, StockUnitPart{"2 dzn + 1 pcs", 1}));
}

TEST(StockUnitParts, UnusableFactorsAreSkippedWithoutCrashing) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A factor of exactly 1 adds no reading although 1.5 above does, so the comparison with 1 must
    // come before the fraction is cut. NaN has to be dropped before sorting because it breaks the
    // ordering a sort relies on, and converting 2^63, infinity or 1e300 to a 64-bit integer is
    // undefined.
    const ProductModel product = productWith(
        "piece", {{"one", 1, 0}, {"half", 0.5, 0}, {"zero", 0, 0}, {"minus", -6, 0},
                  {"inf", inf, 0}, {"-inf", -inf, 0}, {"nan", nan, 0}, {"huge", 1e300, 0},
                  {"2^63", 9223372036854775808.0, 0}, {"box", 6, 0}, {"nan2", nan, 0}});
    EXPECT_THAT(getStockUnitParts(product, 13),
                ElementsAre(StockUnitPart{"13 pcs", 0}, StockUnitPart{"2 box + 1 pcs", 1}));
    // The largest factor that still fits a whole number works like any other.
    const ProductModel big = productWith("piece", {{"pallet", 9223372036854774784.0, 0}});
    // Doubles just below 2^63 are 1024 apart, so this factor is 2^63 - 1024 and the largest
    // quantity, 2^63 - 1, leaves 1023.
    EXPECT_THAT(getStockUnitParts(big, std::numeric_limits<std::int64_t>::max()),
                ElementsAre(StockUnitPart{"9223372036854775807 pcs", 0},
                            StockUnitPart{"1 pallet + 1023 pcs", 1}));
}

TEST(StockUnitParts, EqualFactorsKeepStoredOrder) {
    // Pack and box tie at 6, so the sort must be stable; each still takes an index of its own, 2
    // and 3.
    const ProductModel product =
        productWith("piece", {{"pack", 6, 0}, {"Carton", 24, 0}, {"box", 6, 0}});
    EXPECT_THAT(getStockUnitParts(product, 30),
                ElementsAre(StockUnitPart{"30 pcs", 0}, StockUnitPart{"1 ctn + 6 pcs", 1},
                            StockUnitPart{"5 pk", 2}, StockUnitPart{"5 box", 3}));
}

TEST(ShortUnit, LooksUpLowerCasedTrimmedName) {
    // Trimming covers Unicode spaces such as U+00A0 and U+3000, not just ASCII ones. Plurals are
    // not derived: "dozen" is a key but "dozens" is not.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Kilograms ", "kg"}, {"  PIECE\t", "pcs"}, {"litre", "ltr"}, {"Liters", "ltr"},
        {"dozen", "dzn"},     {"Sachets", "sct"},   {"strip", "str"}, {"meters", "m"},
        {"pairs", "pr"},      {"case", "cs"},       {"bundle", "bdl"},
        {"\u00A0Carton\u3000", "ctn"},
        // Not keys: returned exactly as given.
        {"sack", "sack"},     {" Sack ", " Sack "}, {"dozens", "dozens"}, {"", ""},
        {"kilo gram", "kilo gram"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(shortUnit(name), expected) << "'" << name << "'";
    }
}

TEST(UnitColor, ByIndex) {
    EXPECT_EQ(getUnitColor(0), (UnitColor{25, 118, 210, 255}));
    EXPECT_EQ(getUnitColor(1), (UnitColor{245, 124, 0, 255}));
    EXPECT_EQ(getUnitColor(2), (UnitColor{56, 142, 60, 255}));
    // Indexes outside 0 to 2 share one grey; the colours do not wrap round, so 3 does not return
    // to the first.
    for (int index : {3, 7, -1}) EXPECT_EQ(getUnitColor(index), (UnitColor{97, 97, 97, 255}));
}

}  // namespace
}  // namespace tallyvo
