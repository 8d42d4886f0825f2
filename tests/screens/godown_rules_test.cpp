// The godown page's states, filters, sorts and valuation; the low-stock
// urgency, counts and texts; the van pages' lines and checks; the
// storekeeper home's count.

#include <gtest/gtest.h>

#include "screens/inventory/godown_rules.h"

namespace tallyvo {
namespace {

namespace gr = godown_rules;

// Builds a product with just the fields these rules read. The price goes in as the purchase price,
// so valuations are at cost, and the unit is fixed at "box", which the expected messages below
// repeat. isActive keeps its default; tests that need an inactive product switch it off
// themselves.
ProductModel product(const std::string& id, const std::string& name, std::int64_t godown, std::int64_t van = 0,
                     std::int64_t reorder = 10, const std::string& category = "", double price = 0) {
    ProductModel p;
    p.id = id;
    p.name = name;
    p.godownStock = godown;
    p.vanStock = van;
    p.reorderLevel = reorder;
    p.category = category;
    p.purchasePrice = price;
    p.unit = "box";
    return p;
}

// Keeps the list's order, so comparing its result checks the sort as well as which products got
// through.
std::vector<std::string> ids(const std::vector<ProductModel>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.id);
    return out;
}

TEST(GodownRules, StatesAreJudgedOnGodownStockAloneAtTen) {
    // Both sides of each boundary: 9 is low and 10 is not, 1 is still low, and zero or less is
    // out.
    const struct {
        std::int64_t godown;
        const char* badge;
    } cases[] = {{9, "LOW STOCK"}, {10, "IN STOCK"}, {1, "LOW STOCK"}, {0, "OUT OF STOCK"}, {-3, "OUT OF STOCK"}};
    for (const auto& c : cases)
        EXPECT_STREQ(gr::lookOf(gr::godownState(c.godown)).badge, c.badge) << c.godown;

    // Van stock and the reorder level play no part; negatives count in the units.
    const std::vector<ProductModel> all = {product("a", "A", 9, 50, 100), product("b", "B", 10, 0, 50),
                                           product("c", "C", 0, 20), product("d", "D", -3)};
    // Units are 9 + 10 + 0 - 3 = 16. Only A is low, its 50 in the van notwithstanding; B at 10 is
    // in stock despite a reorder level of 50; C and D are out.
    const gr::GodownSummary s = gr::summarize(all);
    EXPECT_EQ(s.products, 4u);
    EXPECT_EQ(s.totalUnits, 16);
    EXPECT_EQ(s.low, 1u);
    EXPECT_EQ(s.out, 2u);
    EXPECT_EQ(gr::summarize({}).products, 0u);
}

TEST(GodownRules, CategoriesSortAllAmongTheNamesAndFiltersNarrowInOrder) {
    const std::vector<ProductModel> all = {
        product("p1", "Pepsi", 12, 0, 10, "Beverages", 100), product("p2", "Mango Achar", 5, 0, 10, "Achar", 80),
        product("abc-9", "Coke", 0, 0, 10, "Beverages", 90), product("p4", "Loose", 40, 0, 10, "", 1)};
    // "All" is sorted like any other name, so it lands between Achar and Beverages. The empty
    // category of p4 gets no entry, and an empty list still offers "All".
    EXPECT_EQ(gr::godownCategories(all), (std::vector<std::string>{"Achar", "All", "Beverages"}));
    EXPECT_EQ(gr::godownCategories({}), (std::vector<std::string>{"All"}));

    // One filter is changed step by step from here on, so each field keeps its last value until it
    // is set again.
    gr::GodownFilter f;
    EXPECT_EQ(ids(gr::filterGodown(all, f)), (std::vector<std::string>{"abc-9", "p4", "p2", "p1"}));  // by name
    f.search = "  ABC ";  // found by id alone, trimmed, any case
    EXPECT_EQ(ids(gr::filterGodown(all, f)), (std::vector<std::string>{"abc-9"}));
    f.search = "";
    f.category = "Beverages";
    EXPECT_EQ(ids(gr::filterGodown(all, f)), (std::vector<std::string>{"abc-9", "p1"}));
    // Still within Beverages: Pepsi with 12 stays and Coke with 0 goes.
    f.state = "Healthy";
    EXPECT_EQ(ids(gr::filterGodown(all, f)), (std::vector<std::string>{"p1"}));
    f.category = "All";
    f.state = "Out";
    EXPECT_EQ(ids(gr::filterGodown(all, f)), (std::vector<std::string>{"abc-9"}));
    // Coke at 0 is below ten too, but it is Out and not Low; the states do not overlap.
    f.state = "Low";
    EXPECT_EQ(ids(gr::filterGodown(all, f)), (std::vector<std::string>{"p2"}));
}

TEST(GodownRules, SortsAndTheValuationFollowTheFilteredList) {
    const std::vector<ProductModel> all = {product("cheap", "Zz", 10, 0, 10, "Beverages", 150),
                                           product("dear", "Aa", 100, 0, 10, "Beverages", 20),
                                           product("mid", "Mm", 50, 0, 10, "Snacks", 1)};
    gr::GodownFilter f;
    f.sort = "value";  // 2000 before 1500
    EXPECT_EQ(ids(gr::filterGodown(all, f)), (std::vector<std::string>{"dear", "cheap", "mid"}));
    f.sort = "stockAsc";
    EXPECT_EQ(ids(gr::filterGodown(all, f)), (std::vector<std::string>{"cheap", "mid", "dear"}));
    f.sort = "stockDesc";
    EXPECT_EQ(ids(gr::filterGodown(all, f)), (std::vector<std::string>{"dear", "mid", "cheap"}));

    EXPECT_EQ(gr::valuationText("Beverages", 45210), "Beverages Stock Valuation: Rs.45,210");
    // The "All" category reads as "All Godown" in the text, and the amount is rounded to whole
    // rupees.
    EXPECT_EQ(gr::valuationText("All", 1234.6), "All Godown Stock Valuation: Rs.1,235");
    // The sort left over from above does not matter to a sum. Beverages drops "mid", and "cheap"
    // at exactly 10 still counts as Healthy: 10 x 150 + 100 x 20 = 3,500.
    f.category = "Beverages";
    f.state = "Healthy";
    EXPECT_DOUBLE_EQ(gr::stockValue(gr::filterGodown(all, f)), 3500);
    EXPECT_EQ(gr::shownCountText(12), "12 products");
}

TEST(GodownRules, UrgencyOfLowStockProducts) {
    // Unlike the godown page, stock is measured against the product's own reorder level, and being
    // exactly at it (10 of 10) is still listed. Only a stock of exactly zero reads OUT OF STOCK
    // here: -4 is CRITICAL against a level of 10, and -2 is LOW when the level is 0.
    const struct {
        std::int64_t godown, van, reorder;
        bool listed;
        const char* label;
    } cases[] = {
        {3, 2, 10, true, "WARNING"},  {2, 0, 10, true, "CRITICAL"}, {6, 2, 10, true, "LOW"},
        {10, 0, 10, true, "LOW"},     {11, 0, 10, false, ""},       {0, 0, 0, true, "OUT OF STOCK"},
        {0, 0, 10, true, "OUT OF STOCK"}, {-4, 0, 10, true, "CRITICAL"}, {-2, 0, 0, true, "LOW"},
    };
    for (const auto& c : cases) {
        // A list of one product turns the filter into a yes or no answer. The label is compared
        // only for listed rows, so the empty label of the 11-piece row is never checked.
        const ProductModel p = product("p", "P", c.godown, c.van, c.reorder);
        EXPECT_EQ(gr::filterLowStock({p}, {}).size(), c.listed ? 1u : 0u) << c.godown << "+" << c.van;
        if (c.listed) {
            EXPECT_STREQ(gr::lookOf(gr::urgencyOf(p)).label, c.label) << c.godown << "+" << c.van;
        }
    }
    // The same stock and level are listed as OUT OF STOCK in the table above, so it is the
    // inactive flag alone that removes it.
    ProductModel inactive = product("x", "X", 0, 0);
    inactive.isActive = false;
    EXPECT_TRUE(gr::filterLowStock({inactive}, {}).empty());
}

TEST(GodownRules, CountsFollowTheLabelsANegativeTotalCountingAsCritical) {
    const std::vector<ProductModel> shown = {product("a", "A", 0, 0, 0), product("b", "B", 2, 0, 10),
                                             product("c", "C", -5, 0, 10), product("d", "D", 3, 2, 10),
                                             product("e", "E", 6, 2, 10)};
    // B at 2 and C at -5 are the critical ones. The warning count takes in D at 5 of 10 and also E
    // at 8 of 10, whose own label is LOW.
    const gr::UrgencyCounts c = gr::countUrgencies(shown);
    EXPECT_EQ(c.outOfStock, 1u);
    EXPECT_EQ(c.critical, 2u);
    EXPECT_EQ(c.warning, 2u);
    EXPECT_EQ(gr::shownOfActiveText(3, 40), "3 / 40");
}

TEST(GodownRules, ShortfallBarAndSortOfTheAlerts) {
    EXPECT_EQ(gr::shortfallText(product("a", "A", 0, 0, 10)), "Need 10 box to reach reorder level");
    // Van stock counts towards the level: 20 - (10 + 5) = 5.
    EXPECT_EQ(gr::shortfallText(product("a", "A", 10, 5, 20)), "Need 5 box to reach reorder level");
    // The real gap is 200,005; the figure shown is capped at 99,999.
    EXPECT_EQ(gr::shortfallText(product("a", "A", -5, 0, 200000)), "Need 99999 box to reach reorder level");
    EXPECT_EQ(gr::currentStockText(product("a", "A", 3, 2)), "Current stock: 5 (Godown: 3, Van: 2)");
    // A level of 0 leaves nothing to divide by: the bar is then empty without stock and half full
    // with some. Negative stock gives an empty bar, not a negative fill.
    EXPECT_DOUBLE_EQ(gr::barFill(product("a", "A", 0, 0, 0)), 0.0);
    EXPECT_DOUBLE_EQ(gr::barFill(product("a", "A", -5, 0, 10)), 0.0);
    EXPECT_DOUBLE_EQ(gr::barFill(product("a", "A", 3, 0, 0)), 0.5);

    const std::vector<ProductModel> list = {product("r9", "b", 9, 0, 10), product("r1", "c", 1, 0, 10),
                                            product("r3", "A", 3, 0, 10)};
    EXPECT_EQ(ids(gr::filterLowStock(list, {})), (std::vector<std::string>{"r1", "r3", "r9"}));
    gr::LowStockFilter byName;
    byName.sort = "name";  // capitals first
    EXPECT_EQ(ids(gr::filterLowStock(list, byName)), (std::vector<std::string>{"r3", "r9", "r1"}));

    // Zero is a valid level, distinct from the empty result that the refused texts give at the end
    // of this test.
    EXPECT_EQ(gr::readReorderLevel("0"), 0);
    EXPECT_EQ(gr::readReorderLevel(" 25 "), 25);
    // Devanagari digits are read as the same number.
    EXPECT_EQ(gr::readReorderLevel("२५"), 25);
    EXPECT_EQ(gr::reorderLevelError("0x10"), "Reorder Level must be a number");
    EXPECT_EQ(gr::reorderLevelError("2.5"), "Reorder Level must be a whole number");
    EXPECT_EQ(gr::reorderLevelError("-1"), "Reorder Level cannot be negative");
    EXPECT_EQ(gr::reorderLevelError("25"), "");
    for (const char* bad : {"-1", "abc", "", "2.5"}) EXPECT_FALSE(gr::readReorderLevel(bad)) << bad;
}

TEST(GodownRules, LowStockCategoriesKeepAnEmptyOneAndPutAllFirst) {
    const std::vector<ProductModel> active = {product("a", "A", 1, 0, 10, "Snacks"), product("b", "B", 1, 0, 10, ""),
                                              product("c", "C", 1, 0, 10, "Achar")};
    // Differs from the godown page's list, which leaves the empty category out and sorts "All"
    // among the names.
    EXPECT_EQ(gr::lowStockCategories(active), (std::vector<std::string>{"All", "", "Achar", "Snacks"}));
}

TEST(GodownRules, LinesMergeByProductAndReturnsCountWhatIsListed) {
    std::vector<VanTransactionItem> lines;
    ProductModel rice = product("rice", "Rice", 10);
    rice.nameNepali = "चामल";
    gr::addLine(lines, rice, 5);
    gr::addLine(lines, product("salt", "Salt", 10), 2);
    // The second rice entry adds to the first line, 5 + 3 = 8, and leaves rice ahead of salt.
    gr::addLine(lines, rice, 3);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].productId, "rice");
    EXPECT_EQ(lines[0].quantity, 8);
    EXPECT_EQ(lines[0].productNameNepali, "चामल");
    EXPECT_EQ(gr::listedQuantity(lines, "rice"), 8);
    EXPECT_EQ(gr::lineTitle("Rice", "चामल"), "Rice / चामल");

    // Loading: the typed quantity against the godown.
    EXPECT_FALSE(gr::loadQuantityError(rice, 10));
    EXPECT_EQ(*gr::loadQuantityError(rice, 11), "Insufficient stock! Godown has only 10 box available.");
    EXPECT_EQ(*gr::loadQuantityError(rice, 0), "Quantity must be greater than 0");
    EXPECT_EQ(gr::readQuantity("१०").value, 10);

    // Return: with 10 in his van, 6 and then 6 is refused at the second entry.
    EXPECT_FALSE(gr::returnQuantityError(rice, 6, 10, 0));
    // What is already listed comes off his stock first: 10 - 6 leaves 4, and the message names
    // that remainder. Exactly 4 more is accepted next.
    EXPECT_EQ(*gr::returnQuantityError(rice, 6, 10, 6),
              "Insufficient van stock! This salesman only has 4 box available.");
    EXPECT_FALSE(gr::returnQuantityError(rice, 4, 10, 6));
    EXPECT_EQ(*gr::returnQuantityError(rice, 11, 10, 0),
              "Insufficient van stock! This salesman only has 10 box available.");
}

TEST(GodownRules, OfferedProductsKeepTheListOrder) {
    const std::vector<ProductModel> list = {product("a", "Atta", 0), product("b", "Besan", 4), product("c", "Chini", -2),
                                            product("d", "Dal", 9)};
    // Only stock above zero can be loaded, so Atta at 0 and Chini at -2 are left out.
    EXPECT_EQ(ids(gr::loadableProducts(list)), (std::vector<std::string>{"b", "d"}));
    // Held by him but not in the list: not returnable here.
    EXPECT_EQ(ids(gr::returnableProducts(list, {{"d", 3}, {"a", 1}, {"zz", 5}})), (std::vector<std::string>{"a", "d"}));
    EXPECT_TRUE(gr::returnableProducts(list, {}).empty());
    EXPECT_EQ(ids(gr::searchDialog(list, "DA")), (std::vector<std::string>{"d"}));
    // An empty search hides nothing, not even products without stock.
    EXPECT_EQ(gr::searchDialog(list, "").size(), 4u);
}

TEST(GodownRules, TheHomeCountsGodownBelowTenWhateverTheVanOrState) {
    ProductModel inactive = product("i", "I", 5);
    inactive.isActive = false;
    // Counted are -1, the inactive 5, 0 with 50 in the van, and 9; exactly 10 is not. The
    // low-stock list, by contrast, drops inactive products.
    const std::vector<ProductModel> list = {product("n", "N", -1), inactive, product("v", "V", 0, 50),
                                            product("t", "T", 10), product("e", "E", 9)};
    EXPECT_EQ(gr::lowGodownCount(list), 4u);
    EXPECT_EQ(gr::lowGodownText(4), "4 items are below threshold (10)");
}

}  // namespace
}  // namespace tallyvo
