// The checks every entry form, import and sale from an order shares: each
// refusal names its field (or its row), and a ledger's dates are local.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "utils/customer_rules.h"
#include "utils/formats.h"
#include "utils/product_import.h"
#include "utils/product_ledger.h"
#include "utils/product_rules.h"
#include "utils/purchase_rules.h"
#include "utils/sale_draft.h"

namespace tallyvo {
namespace {

// A valid product that the tests spoil one field at a time. It is returned by value, so a change
// in one case cannot reach the next. The base unit is the packet, and one sack is 50 packets with
// its own price of 5400, not 50 times 110.
ProductModel sugarProduct() {
    ProductModel p;
    p.id = "sugar";
    p.name = "Sugar";
    p.nameNepali = "चिनी";
    p.unit = "packet";
    p.purchasePrice = 92;
    p.salesPrice = 110;
    p.godownStock = 190;
    p.sellingUnits = {{"sack", 50, 5400}};
    return p;
}

// Builds a line that agrees with itself: the base quantity is always quantity times factor, so
// half a sack is 25 packets. Only a factor of 50 makes the unit "sack". A case that changes the
// factor afterwards must change the base quantity too.
SalesLineItem saleLineOf(double quantity, double price, double factor = 1, double discount = 0) {
    SalesLineItem l;
    l.productId = "sugar";
    l.productName = "Sugar";
    l.quantity = quantity;
    l.unitPrice = price;
    l.conversionFactor = factor;
    l.sellingUnit = factor == 50 ? "sack" : "packet";
    l.baseQuantity = quantity * factor;
    l.discount = discount;
    return l;
}

TEST(SaleChecks, ABillFromAnOrderPassesTheSameChecksAsAHandTypedLine) {
    // Van stock is handed over apart from the product, keyed by product id. An owner's bill is
    // measured against the godown's 190 and a salesman's against these 30.
    const std::map<std::string, std::int64_t> van = {{"sugar", 30}};
    const std::string godownShort = "Insufficient stock! Godown has only 190 packet available.";
    const std::string vanShort = "चिनी समान भ्यानमा उपलब्ध छैन कृपया यो बिक्रीबाट हटाउनुहोस्";
    struct Case {
        const char* what;
        std::vector<SalesLineItem> lines;
        UserRole role;
        std::string refusal;
    };
    // An empty refusal means that the bill passes. Stock is summed over lines in packets: 100 + 2
    // × 50 = 200 is beyond 190, while 140 + 50 = 190 just fits. A discount is held against its own
    // line, so 300 is too much for 2 × 110 = 220.
    const std::vector<Case> cases = {
        {"an order of 500 packets, 190 in the godown", {saleLineOf(500, 110)}, UserRole::owner, godownShort},
        {"two lines together beyond the godown", {saleLineOf(100, 110), saleLineOf(2, 5400, 50)}, UserRole::owner, godownShort},
        {"a salesman's order beyond his van", {saleLineOf(31, 110)}, UserRole::salesman, vanShort},
        {"a negative price", {saleLineOf(10, -50)}, UserRole::owner, "Selling Price must be greater than 0"},
        {"a free line", {saleLineOf(10, 0)}, UserRole::owner, "Selling Price must be greater than 0"},
        {"a discount above the line", {saleLineOf(2, 110, 1, 300)}, UserRole::owner,
         "Discount cannot be more than the line amount"},
        {"a negative discount", {saleLineOf(2, 110, 1, -5)}, UserRole::owner, "Discount cannot be negative"},
        {"a product gone from the list", {[] { auto l = saleLineOf(1, 110); l.productId = "gone"; return l; }()},
         UserRole::owner, "Sugar is no longer in the product list"},
        {"2.5 packets: not whole", {saleLineOf(2.5, 110)}, UserRole::owner,
         "Quantity of Sugar must be a whole number of packet"},
        {"half a sack is 25 packets", {saleLineOf(0.5, 5400, 50)}, UserRole::owner, ""},
        {"a sack at a factor not its own", {[] { auto l = saleLineOf(1, 5400, 50); l.conversionFactor = 40;
                                                 // The base quantity follows the changed factor, so
                                                 // the line still agrees with itself and the refusal
                                                 // has to come from the product's own factor of 50.
                                                 l.baseQuantity = 40; return l; }()},
         UserRole::owner, "Conversion factor of Sugar must be 50 for sack"},
        {"within the godown", {saleLineOf(140, 110), saleLineOf(1, 5400, 50)}, UserRole::owner, ""},
        {"within the van", {saleLineOf(30, 110)}, UserRole::salesman, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sale_draft::billRefusal(c.lines, {sugarProduct()}, c.role, van), c.refusal) << c.what;
    // The picker's own refusal is the same function's.
    EXPECT_EQ(sale_draft::pick(sugarProduct(), UserRole::owner, van, "10", "-50", std::nullopt).refusal,
              "Selling Price must be greater than 0");
    // "2.5" is a readable number, so it is refused only because packets are counted whole. The
    // words match those for a 2.5 packet line on a bill.
    EXPECT_EQ(sale_draft::pick(sugarProduct(), UserRole::owner, van, "2.5", "110", std::nullopt).refusal,
              "Quantity of Sugar must be a whole number of packet");
}

TEST(ProductChecks, FormAndImportRefuseNegativeFiguresNamingTheField) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. One with a
        // capture would not convert to it.
        void (*change)(ProductModel&);
        std::string refusal;
    };
    // Zero is allowed for prices and stock but not for a unit's factor. NaN needs a check of its
    // own, since comparing it with 0 is false either way and a test for negative figures would let
    // it through.
    const std::vector<Case> cases = {
        {"purchase price", [](ProductModel& p) { p.purchasePrice = -10; }, "Purchase Price cannot be negative"},
        {"sales price", [](ProductModel& p) { p.salesPrice = -20; }, "Sales Price cannot be negative"},
        {"godown", [](ProductModel& p) { p.godownStock = -20; }, "Godown Stock cannot be negative"},
        {"van", [](ProductModel& p) { p.vanStock = -5; }, "Van Stock cannot be negative"},
        {"reorder level", [](ProductModel& p) { p.reorderLevel = -1; }, "Reorder Level cannot be negative"},
        {"unit price", [](ProductModel& p) { p.sellingUnits[0].pricePerUnit = -1; },
         "Selling unit \"sack\" price cannot be negative"},
        {"unit factor", [](ProductModel& p) { p.sellingUnits[0].factor = 0; },
         "Selling unit \"sack\" needs a quantity above 0"},
        {"not a number", [](ProductModel& p) { p.salesPrice = std::nan(""); }, "Sales Price must be a number"},
        {"zero prices and stock", [](ProductModel& p) { p.purchasePrice = p.salesPrice = 0; p.godownStock = 0; }, ""},
        {"300-letter name", [](ProductModel& p) { p.name = std::string(300, 'x'); },
         "Product Name cannot be longer than 100 characters"},
        {"100-letter name", [](ProductModel& p) { p.name = std::string(100, 'x'); }, ""},
        // Characters, not bytes: 100 Devanagari letters are 300 bytes and fit.
        {"100 Nepali letters", [](ProductModel& p) { p.nameNepali.clear(); for (int i = 0; i < 100; ++i) p.nameNepali += "क"; }, ""},
        {"101 Nepali letters", [](ProductModel& p) { p.nameNepali.clear(); for (int i = 0; i < 101; ++i) p.nameNepali += "क"; },
         "Nepali Name cannot be longer than 100 characters"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh valid product, so the refusal can only concern the field
        // just changed.
        ProductModel p = sugarProduct();
        c.change(p);
        EXPECT_EQ(product_rules::productRefusal(p), c.refusal) << c.what;
        // An edit that leaves the figure as stored is not refused for it
        // (a figure that is no number never equals itself: always refused).
        if (std::isfinite(p.salesPrice)) {
            // The second argument is the stored product. Passing the same one leaves nothing
            // changed, so even the factor of 0 and the 300-letter name are let through.
            EXPECT_EQ(product_rules::productRefusal(p, &p), "") << c.what;
        }
    }

    // The import skips a row with a negative figure and goes on. Oil has two of them, yet gets one
    // warning, for the purchase price.
    const auto preview = product_import::readImport(
        "name,purchase_price,sales_price,godown_stock,van_stock\n"
        "Rice,10,20,-5,0\n"
        "Oil,-10,-20,5,0\n"
        "Salt,10,20,5,-1\n"
        "Dal,10,20,5,0\n");
    ASSERT_FALSE(preview.error);
    // Only Dal has no negative figure. The three other rows appear in the warnings, numbered with
    // the header as row 1.
    ASSERT_EQ(preview.rows.size(), 1u);
    EXPECT_EQ(preview.rows[0].get("name"), "Dal");
    EXPECT_EQ(preview.warnings, (std::vector<std::string>{
                                    "Row 2: godown_stock \"-5\" cannot be negative for \"Rice\", skipped",
                                    "Row 3: purchase_price \"-10\" cannot be negative for \"Oil\", skipped",
                                    "Row 4: van_stock \"-1\" cannot be negative for \"Salt\", skipped"}));
}

TEST(CustomerChecks, PhoneAndCreditLimitAlikeInFormAndImport) {
    // Blanks around the number are accepted, and a plus sign may stand in front.
    for (const char* good : {"9841234567", "+9779841234567", " 014412345 "})
        EXPECT_EQ(customer_rules::phoneError(good), "") << good;
    // A blank or plus sign inside the number is refused, and so is a plus sign with no digits
    // after it.
    for (const char* bad : {"98abc12xyz", "abcdefghij", "98-4123", "+", "98+41", "98 41"})
        EXPECT_EQ(customer_rules::phoneError(bad), "Phone Number may hold only digits, with an optional + in front")
            << bad;

    customer_rules::FormInput in;
    in.name = "Ram Store";
    in.phone = "98abc12xyz";
    in.creditLimit = "-500";
    in.openingBalance = "-1500";  // an advance
    // Each field gets its own error, so the bad phone does not hide the bad limit. The opening
    // balance may be negative and adds no error, which the later ok() confirms.
    const auto errors = customer_rules::validate(in);
    EXPECT_EQ(errors.phone, "Phone Number may hold only digits, with an optional + in front");
    EXPECT_EQ(errors.creditLimit, "Credit Limit cannot be negative");
    in.phone = "9841234567";
    in.creditLimit = "5000";
    EXPECT_TRUE(customer_rules::validate(in).ok());

    // Rows are also checked against each other: "Again" repeats the phone of row 2, and the
    // earlier row wins. A negative limit costs the row, but a negative opening balance does not.
    const auto preview = customer_rules::readImport(
        "name,phone,credit_limit,opening_balance\n"
        "Ram Store,9841000001,1000,0\n"
        "Letters,abcdefghij,0,0\n"
        "Minus,9841000002,-1000,0\n"
        "Again,9841000001,0,0\n"
        "Advance,9841000003,0,-500\n");
    ASSERT_FALSE(preview.error);
    std::vector<std::string> kept;
    for (const auto& r : preview.rows) kept.push_back(r.get("name"));
    EXPECT_EQ(kept, (std::vector<std::string>{"Ram Store", "Advance"}));
    EXPECT_EQ(preview.warnings,
              (std::vector<std::string>{
                  "Row 3: phone \"abcdefghij\" for \"Letters\" may hold only digits, with an optional + in front, skipped",
                  "Row 4: credit_limit '-1000' for \"Minus\" cannot be negative, skipped",
                  "Row 5: phone 9841000001 for \"Again\" is already in row 2, skipped"}));
}

TEST(PurchaseChecks, DiscountsNeverAboveWhatTheyDiscount) {
    PurchaseItemModel item;
    item.productName = "Sugar";
    // Ten at 18 make a line of 180, the amount the discounts below are held against.
    item.quantity = 10;
    item.purchasePrice = 18;
    item.discount = 0;
    purchase_entry::Fields fields;
    struct Case {
        const char* what;
        double lineDiscount;
        const char* billDiscount;
        const char* paid;
        std::string refusal;
    };
    // The bill discount is held against what the line discounts leave. After 100 off 180 there are
    // 80 left, so 81 is refused and 80 passes, bringing the bill to exactly 0.
    const std::vector<Case> cases = {
        {"a line discount of 300 on 180", 300, "0", "0", "\"Sugar\": Discount cannot be more than the line amount"},
        {"a bill discount of 500 on 180", 0, "500", "0", "Bill Discount cannot be more than the bill after line discounts"},
        {"a bill discount above what the line discount left", 100, "81", "0",
         "Bill Discount cannot be more than the bill after line discounts"},
        {"a negative bill discount", 0, "-5", "0", "Bill Discount cannot be negative"},
        {"a negative paid amount", 0, "0", "-1", "Paid Amount cannot be negative"},
        {"discounts down to exactly 0", 100, "80", "0", ""},
    };
    // The item and the fields are reused, so each case has to set all three values. One left out
    // would carry over from the case before.
    for (const auto& c : cases) {
        item.discount = c.lineDiscount;
        fields.billDiscount = c.billDiscount;
        fields.paidAmount = c.paid;
        EXPECT_EQ(purchase_entry::billRefusal({item}, fields), c.refusal) << c.what;
    }
    // The last case left a discount of 100. It is cleared so that the negative price is the only
    // thing wrong with the line.
    item.discount = 0;
    item.purchasePrice = -1;
    EXPECT_EQ(purchase_entry::billRefusal({item}, {}), "\"Sugar\": Purchase Price cannot be negative");

    ProductModel p = sugarProduct();
    // The three texts are quantity, price and discount, so 300 is held against 10 × 18 = 180. The
    // messages are those of the bill check, without the product name in front.
    EXPECT_EQ(purchase_entry::lineFromUnit(p, std::nullopt, {"10", "18", "300"}).error,
              "Discount cannot be more than the line amount");
    EXPECT_EQ(purchase_entry::lineFromUnit(p, std::nullopt, {"10", "-18", "0"}).error,
              "Purchase Price cannot be negative");
}

TEST(ProductLedgerDates, TheOpeningRowShowsTheKathmanduDate) {
    // 18:15 to 23:59 UTC is already the next day in Kathmandu (UTC+5:45).
    const clock::ScopedZone zone(std::make_shared<FixedZone>(5 * 3600 + 45 * 60));
    // 18:15 plus 5:45 is exactly midnight, the first minute of the 16th. The other two times fall
    // later on that same local day.
    for (const auto& [hour, minute] : {std::pair{18, 15}, std::pair{23, 15}, std::pair{23, 59}}) {
        ProductModel p = sugarProduct();
        p.openingStock = 200;
        p.createdAt = DateTime::utcOf(2026, 12, 15, hour, minute);
        const auto ledger = product_ledger::buildLedger(p, {}, {}, {}, {});
        // With no purchases, sales or corrections passed in, the opening row stands alone.
        ASSERT_EQ(ledger.entries.size(), 1u);
        EXPECT_EQ(fmt::ddMMyyyy(ledger.entries[0].date), "16/12/2026") << hour << ":" << minute;
    }
    ProductModel p = sugarProduct();
    // One minute earlier is 23:59 local time, still the 15th. Together with 18:15 above this fixes
    // the boundary from both sides.
    p.createdAt = DateTime::utcOf(2026, 12, 15, 18, 14);
    EXPECT_EQ(fmt::ddMMyyyy(product_ledger::buildLedger(p, {}, {}, {}, {}).entries[0].date), "15/12/2026");

    // A stock edit's correction stands in the ledger, so it ends at the stock.
    ProductModel loaded = sugarProduct();
    loaded.openingStock = 200;
    loaded.godownStock = 200;
    ProductModel edited = loaded;
    edited.godownStock = 190;
    int ids = 0;
    // The correction is the difference between the loaded and the edited product: 190 - 200 gives
    // 10 out. Van stock is the same in both, so there is just one. The lambda holds the counter by
    // reference, so each call gives a new id.
    const auto corrections = product_rules::stockEditAdjustments(loaded, edited, "owner1", DateTime::local(2026, 12, 16, 9),
                                                                 [&] { return "a" + std::to_string(++ids); });
    ASSERT_EQ(corrections.size(), 1u);
    // The ledger is built from the edited product with its correction. Opening stock is still 200,
    // so 200 - 10 = 190 meets the new stock, and without the correction the ledger would stay at
    // 200.
    const auto ledger = product_ledger::buildLedger(edited, {}, {}, corrections, {});
    // The front entry is the correction and carries the closing balance, which covers godown and
    // van together.
    EXPECT_EQ(ledger.entries.front().balance, edited.godownStock + edited.vanStock);
    EXPECT_EQ(ledger.entries.front().outQty, 10);
    EXPECT_EQ(ledger.entries.front().description, product_rules::kStockEditReason);
}

}  // namespace
}  // namespace tallyvo
