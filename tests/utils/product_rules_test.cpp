/*
 * Checks the rules behind a product form: chains of selling units, typed stock, margins and
 * search. A unit's quantity is counted in its parent unit, and baseFactor multiplies along the
 * parents to reach base units. Saving flattens the chain, so stored units hold only base factors
 * and reopen without parents. Parents and stock choices are list indexes, which is why removeEntry
 * must correct both when an entry goes away.
 */
#include "utils/product_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tallyvo::product_rules {
namespace {

// box = 12 pieces, carton = 10 boxes.
std::vector<UnitEntry> boxAndCarton() {
    // The fields are name, quantity, price and parent index, with -1 for the base unit. A carton
    // is therefore 10 x 12 = 120 pieces.
    return {{"box", "12", "115", -1}, {"carton", "10", "1100", 0}};
}

TEST(ProductChain, FactorsFollowTheChainAndStopAtLoops) {
    const auto chain = boxAndCarton();
    EXPECT_EQ(baseFactor(chain, 0), 12);
    EXPECT_EQ(baseFactor(chain, 1), 120);
    EXPECT_EQ(stockUnitFactor(chain, -1), 1);
    EXPECT_EQ(stockUnitFactor(chain, 2), 1);  // outside the list: the base unit
    EXPECT_EQ(stockUnitFactor(chain, 1), 120);

    // A names B and B names A: each is the product of both quantities.
    const std::vector<UnitEntry> loop = {{"a", "2", "", 1}, {"b", "3", "", 0}};
    // The walk stops when it returns to a unit already counted, so each factor is 2 x 3 and the
    // loop cannot run forever.
    EXPECT_EQ(baseFactor(loop, 0), 6);
    EXPECT_EQ(baseFactor(loop, 1), 6);
    const std::vector<UnitEntry> self = {{"a", "4", "", 0}};
    // A unit that is its own parent is counted once: 4, not 16.
    EXPECT_EQ(baseFactor(self, 0), 4);

    // Unreadable, fractional and negative quantities; a blank-named parent still counts.
    const std::vector<UnitEntry> odd = {{"x", "", "", -1}, {"half", "0.5", "", -1}, {"neg", "-2", "", -1},
                                        {"", "6", "", -1},  {"pack", "2", "", 3},   {"n", "nan", "", -1}};
    // Text that is not a number counts as 0 here, and the refusal follows later in storedUnits.
    EXPECT_EQ(baseFactor(odd, 0), 0);
    EXPECT_EQ(baseFactor(odd, 1), 0.5);
    EXPECT_EQ(baseFactor(odd, 2), -2);
    EXPECT_EQ(baseFactor(odd, 4), 12);
    EXPECT_EQ(baseFactor(odd, 5), 0);
    // The blank entry at index 3 is left out, and the results remain positions in the full list,
    // so they can still be used as parent indexes.
    EXPECT_EQ(namedEntries(odd), (std::vector<int>{0, 1, 2, 4, 5}));
    EXPECT_EQ(factorText(0.5), "0.5");
    EXPECT_EQ(factorText(120), "120");
}

TEST(ProductChain, RemovingAUnitRepointsParentsAndStockRows) {
    auto chain = boxAndCarton();
    StockChoices choices{0, 1};  // godown typed in boxes, van in cartons
    removeEntry(chain, 0, choices);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].name, "carton");
    EXPECT_EQ(chain[0].parentIndex, -1);
    // The carton hung on the removed box and now rests on the base unit. Its quantity of 10 means
    // 10 pieces instead of 10 boxes, so the factor drops from 120 to 10.
    EXPECT_EQ(baseFactor(chain, 0), 10);  // its quantity is not recalculated
    // The godown choice pointed at the removed box and falls back to the base unit. The van choice
    // follows the carton from index 1 to 0.
    EXPECT_EQ(choices.godown, -1);
    EXPECT_EQ(choices.van, 0);

    // Removing an entry before the chosen one keeps the same unit.
    std::vector<UnitEntry> three = {{"a", "2", "", -1}, {"b", "3", "", -1}, {"c", "4", "", 1}};
    StockChoices c2{2, 1};
    removeEntry(three, 0, c2);
    EXPECT_EQ(c2.godown, 1);
    EXPECT_EQ(c2.van, 0);
    EXPECT_EQ(three[1].parentIndex, 0);
    // Unit c still hangs on b after both moved down one place, so its factor remains 4 x 3.
    EXPECT_EQ(baseFactor(three, 1), 12);

    // An index below the list, past its end or equal to the excluded third argument is shown as
    // the base unit, -1.
    EXPECT_EQ(shownChoice(-3, 2), -1);
    EXPECT_EQ(shownChoice(2, 2), -1);
    EXPECT_EQ(shownChoice(1, 2, 1), -1);
    EXPECT_EQ(shownChoice(1, 2, 0), 1);
}

TEST(ProductChain, StoredUnitsRoundTripAndRefuseEmptyFactors) {
    auto chain = boxAndCarton();
    chain.push_back({"  ", "5", "9", -1});  // a blank name is not stored
    const StoredUnits stored = storedUnits(chain);
    EXPECT_FALSE(stored.refusedUnit);
    ASSERT_EQ(stored.units.size(), 2u);
    EXPECT_EQ(stored.units[0].name, "box");
    // The stored factor is already in base units, 10 x 12, while the price of 1,100 is for one
    // carton and is not rescaled.
    EXPECT_EQ(stored.units[1].factor, 120);
    EXPECT_EQ(stored.units[1].pricePerUnit, 1100);

    ProductModel p;
    p.sellingUnits = stored.units;
    const auto reopened = entriesFromProduct(p);
    ASSERT_EQ(reopened.size(), 2u);
    // The box parent is not stored, so the carton comes back as 120 base units with no parent.
    EXPECT_EQ(reopened[1].quantity, "120.0");
    EXPECT_EQ(reopened[1].price, "1100.0");
    EXPECT_EQ(reopened[1].parentIndex, -1);
    // Saving again without changes stores the same factors.
    EXPECT_EQ(storedUnits(reopened).units, stored.units);

    for (const char* qty : {"0", "", "-3", "abc"}) {
        // The good box does not save the list: one named unit without a positive factor refuses
        // it. The name reported is trimmed.
        const StoredUnits bad = storedUnits({{"box", "12", "1", -1}, {" tray ", qty, "1", -1}});
        ASSERT_TRUE(bad.refusedUnit) << qty;
        EXPECT_EQ(*bad.refusedUnit, "tray") << qty;
    }
    // A factor that overflows to infinity is refused too.
    EXPECT_TRUE(storedUnits({{"a", "1e300", "", -1}, {"b", "1e300", "", 0}}).refusedUnit);
}

TEST(ProductStock, TypedFiguresRoundToWholeBaseUnits) {
    struct Case {
        double typed, factor;
        std::optional<std::int64_t> stored;
    };
    // Typed stock times the unit factor is rounded to the nearest whole, halves away from zero:
    // 0.3 x 5 = 1.5 gives 2, and -2.5 gives -3. Products beyond int64, about 9.22e18, infinite or
    // NaN give no value instead of a wrong one.
    const std::vector<Case> cases = {
        {5, 1, 5},      {2.5, 12, 30},  {0.3, 5, 2},   {10, 120, 1200}, {-2.5, 1, -3},
        {0.49, 1, 0},   {1e300, 1e300, std::nullopt},  {1e19, 1, std::nullopt},
        {-9.3e18, 1, std::nullopt}, {std::nan(""), 1, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(storedStock(c.typed, c.factor), c.stored) << c.typed << " x " << c.factor;
}

TEST(ProductStock, AnEditKeepsTheOpeningStock) {
    // A null stored product means a new one, whose opening stock is the stock just typed. An edit
    // keeps 100 whatever the new figure is, since the ledger starts from it.
    EXPECT_EQ(openingStockFor(nullptr, 5), 5);
    ProductModel stored;
    stored.godownStock = 40;
    stored.openingStock = 100;
    EXPECT_EQ(openingStockFor(&stored, 40), 100);
    EXPECT_EQ(openingStockFor(&stored, 41), 100);
}

TEST(ProductForm, MarginsUnitsAndSearch) {
    const auto m = priceMargin(8, 10);
    ASSERT_TRUE(m);
    // The percentage is taken on the cost: 2 / 8 gives 25. A cost of 0 therefore has no margin at
    // all.
    EXPECT_NEAR(m->percent, 25, 1e-9);
    EXPECT_TRUE(m->gain);
    const auto loss = priceMargin(10, 8);
    ASSERT_TRUE(loss);
    EXPECT_FALSE(loss->gain);
    EXPECT_NEAR(loss->amount, -2, 1e-9);
    EXPECT_FALSE(priceMargin(0, 10));
    EXPECT_FALSE(priceMargin(5, -1));
    EXPECT_EQ(unitCost(8, 12), 96);
    // A factor of 0 or below has no meaningful cost and gives 0, never a negative price.
    EXPECT_EQ(unitCost(8, 0), 0);
    EXPECT_EQ(unitCost(8, -2), 0);

    EXPECT_EQ(fixedUnitOf("Kg"), "kg");
    EXPECT_FALSE(fixedUnitOf("carton"));
    EXPECT_EQ(unitTitle("piece"), "Piece");
    EXPECT_EQ(baseLabel(""), "unit");

    ProductModel rice{.name = "Basmati Rice", .category = "Grains"};
    ProductModel oil{.name = "Mustard Oil", .nameNepali = "तोरीको तेल", .category = "Oils"};
    ProductModel atta{.name = "Atta", .category = "PRICEY"};
    const std::vector<ProductModel> all = {rice, oil, atta};
    const auto found = filterProducts(all, "ric");
    // "ric" is found in the name "Basmati Rice" and in the category "PRICEY", whatever the case.
    // The input order is kept.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "Basmati Rice");
    EXPECT_EQ(found[1].name, "Atta");
    EXPECT_EQ(filterProducts(all, "तेल").size(), 1u);
    EXPECT_EQ(filterProducts(all, "").size(), 3u);
    EXPECT_EQ(categoriesOf(all), (std::vector<std::string>{"Grains", "Oils", "PRICEY"}));
}

}  // namespace
}  // namespace tallyvo::product_rules

namespace tallyvo::product_rules {
namespace {

TEST(ProductList, GodownInLargerUnits) {
    ProductModel p{.name = "Soap", .unit = "piece", .godownStock = 250, .vanStock = 30};
    EXPECT_TRUE(godownUnitParts(p).empty());  // no selling units
    p.sellingUnits = {{"box", 12, 100}, {"carton", 120, 1000}};
    const auto parts = godownUnitParts(p);
    ASSERT_EQ(parts.size(), 2u);
    // 250 pieces are 2 x 120 + 10 in cartons and 20 x 12 + 10 in boxes. Only the godown's 250 is
    // split, without the van's 30.
    EXPECT_EQ(parts[0].text, "2 ctn + 10 pcs");
    // The larger unit comes first, and index refers to its place in sellingUnits, not to its place
    // among the parts.
    EXPECT_EQ(parts[0].index, 1);
    EXPECT_EQ(parts[1].text, "20 box + 10 pcs");
    p.godownStock = 0;  // van stock alone shows no third line
    EXPECT_TRUE(godownUnitParts(p).empty());
}

}  // namespace
}  // namespace tallyvo::product_rules
