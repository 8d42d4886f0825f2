// What is left to return of a sale, per product, unit and factor.

#include "utils/return_limits.h"

#include <gtest/gtest.h>

namespace tallyvo {
namespace {

// Products are matched by id, so the name is "Rice" for oil and salt too and matters only in the
// refusal text. The quantity is a double here, while a return line holds whole units as
// std::int64_t.
SalesLineItem soldLine(const std::string& product, double quantity, const std::string& unit, double factor) {
    SalesLineItem l;
    l.productId = product;
    l.productName = "Rice";
    l.quantity = quantity;
    l.sellingUnit = unit;
    l.conversionFactor = factor;
    return l;
}

ReturnLineItem returned(const std::string& product, std::int64_t quantity, const std::string& unit, double factor) {
    ReturnLineItem l;
    l.productId = product;
    l.productName = "Rice";
    l.quantity = quantity;
    l.sellingUnit = unit;
    l.conversionFactor = factor;
    return l;
}

SalesReturnModel earlier(const std::string& id, const std::string& saleId, std::vector<ReturnLineItem> lines) {
    SalesReturnModel r;
    r.id = id;
    r.originalSaleId = saleId;
    r.lineItems = std::move(lines);
    return r;
}

TEST(ReturnLimits, SoldMinusEarlierReturnsRoundedDown) {
    SalesModel sale;
    sale.id = "S1";
    // Rice is sold in two units, which lets the cases tell kilograms from bags of 25. The two oil
    // lines add up to 0.30000000000000004 in doubles, the value the last case expects.
    sale.lineItems = {soldLine("rice", 2.5, "kg", 1), soldLine("rice", 3, "bag", 25), soldLine("oil", 0.1, "ltr", 1),
                      soldLine("oil", 0.2, "ltr", 1), soldLine("salt", 0.3, "kg", 1)};
    struct Case {
        const char* label;
        std::vector<SalesReturnModel> returns;
        std::string product, unit;
        double factor;
        double left;
        std::int64_t limit;
    };
    const std::vector<Case> cases = {
        {"2.5 sold, nothing returned: plus stops at 2", {}, "rice", "kg", 1, 2.5, 2},
        {"2.5 sold, 2 returned: 0.5 left, none whole", {earlier("R1", "S1", {returned("rice", 2, "kg", 1)})},
         "rice", "kg", 1, 0.5, 0},
        {"bags are counted apart from kilograms", {earlier("R1", "S1", {returned("rice", 2, "kg", 1)})},
         "rice", "bag", 25, 3, 3},
        {"returns of another sale do not count", {earlier("R1", "S9", {returned("rice", 3, "bag", 25)})},
         "rice", "bag", 25, 3, 3},
        {"two earlier returns add up",
         {earlier("R1", "S1", {returned("rice", 1, "bag", 25)}), earlier("R2", "S1", {returned("rice", 1, "bag", 25)})},
         "rice", "bag", 25, 1, 1},
        {"same unit name, other factor: nothing sold", {}, "rice", "bag", 50, 0, 0},
        {"over-returned data never goes below 0", {earlier("R1", "S1", {returned("rice", 5, "bag", 25)})},
         "rice", "bag", 25, 0, 0},
        {"split lines add up without losing a unit", {}, "oil", "ltr", 1, 0.30000000000000004, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // What is left is a sum of doubles, so it gets a tolerance of 1e-12; the limit is whole
        // and must match exactly. For 2.5 kg sold and 2 returned they are 0.5 and 0.
        EXPECT_NEAR(returnableQuantity(sale, c.returns, c.product, c.unit, c.factor), c.left, 1e-12);
        EXPECT_EQ(returnLimit(sale, c.returns, c.product, c.unit, c.factor), c.limit);
    }
    // A sum a hair under a whole number still allows that whole number.
    SalesModel tenths;
    tenths.id = "S2";
    // Ten additions of 0.1 give 0.9999999999999999, which a plain floor would turn into 0, so
    // rounding down needs a small tolerance to reach 1.
    for (int i = 0; i < 10; ++i) tenths.lineItems.push_back(soldLine("oil", 0.1, "ltr", 1));
    EXPECT_EQ(returnLimit(tenths, {}, "oil", "ltr", 1), 1);
}

TEST(ReturnLimits, RefusalNamesTheLineAndIgnoresItsOwnStoredCopy) {
    SalesModel sale;
    sale.id = "S1";
    sale.lineItems = {soldLine("rice", 2.5, "kg", 1)};
    SalesReturnModel again = earlier("R1", "S1", {returned("rice", 2, "kg", 1)});
    // R1 is both the stored return and the one being checked. Its stored 2 kg are left out because
    // the ids match; if they counted, only 0.5 kg would be left and saving R1 again would be
    // refused.
    EXPECT_EQ(returnRefusal(sale, {again}, again), std::nullopt);
    SalesReturnModel more = earlier("R2", "S1", {returned("rice", 1, "kg", 1)});
    // R2 is a different return, so R1 counts: 2.5 - 2 leaves 0.5, rounded down to 0.
    EXPECT_EQ(returnRefusal(sale, {again}, more), "Cannot return 1 kg of Rice: only 0 left to return");
    EXPECT_EQ(returnRefusal(sale, {}, earlier("R3", "S1", {})), "No items to return");
}

}  // namespace
}  // namespace tallyvo
