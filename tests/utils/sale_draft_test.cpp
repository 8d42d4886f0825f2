/*
 * Checks the path from typed text to a stored sale: pick turns quantity and price texts into a
 * line or a refusal, the bill total and the cash decide the payment split, and newSale,
 * previewSale and editedSale build the record. Lines can also come from an order. The user's role
 * decides which stock counts, the godown for owner and accountant or the van map for a salesman.
 * Stock is counted in base units, so quantities go through the conversion factor first. The tests
 * share small builders but no state.
 */
#include "utils/sale_draft.h"

#include <gtest/gtest.h>

namespace tallyvo {
namespace {

using namespace sale_draft;

// A selling unit gives its name, its number of pieces and its price. "PIECE" differs from the base
// unit only in case, and "Half" has a factor that is not whole.
ProductModel rice() {
    ProductModel p;
    p.id = "rice";
    p.name = "Rice";
    p.nameNepali = "चामल";
    p.unit = "piece";
    p.purchasePrice = 40;
    p.salesPrice = 50;
    p.godownStock = 30;
    p.sellingUnits = {{"Box", 12, 600}, {"Pack", 3, 150}, {"Bag", 50, 2400}, {"Half", 1.5, 70}, {"PIECE", 1, 55}};
    return p;
}

// costPrice is per base unit but unitPrice is per selling unit, so the factor is needed to compare
// them. The discount is one amount for the whole line.
SalesLineItem line(double qty, double price, double discount = 0, double cost = 0, double factor = 1) {
    SalesLineItem l;
    l.productId = "p";
    l.quantity = qty;
    l.unitPrice = price;
    l.discount = discount;
    l.costPrice = cost;
    l.conversionFactor = factor;
    return l;
}

TEST(SaleDraft, TotalsProfitAndMargin) {
    const std::vector<SalesLineItem> lines = {line(2, 600, 0, 40, 12), line(3, 100, 30, 90)};
    EXPECT_DOUBLE_EQ(billTotal(lines), 1470);
    EXPECT_DOUBLE_EQ(lineProfit(lines[0]), (600 - 480) * 2);  // cost per base unit x 12
    // The discount eats the whole gain: 3 x 100 - 30 = 270 taken in, less 3 x 90 of cost, leaves
    // 0.
    EXPECT_DOUBLE_EQ(lineProfit(lines[1]), 0);
    EXPECT_DOUBLE_EQ(billProfit(lines), 240);
    EXPECT_NEAR(margin(lines), 240.0 / 1470 * 100, 1e-9);
    // An empty bill has a total of 0, so the division must be skipped.
    EXPECT_EQ(margin({}), 0);
    EXPECT_LT(lineProfit(line(1, 10, 0, 20)), 0);
}

TEST(SaleDraft, PaymentSplitAndStoredAmounts) {
    struct Case {
        double total, cash;
        PaymentStatus status;
        double bar, cashPct, creditPct;
        bool change;
        double storedCash, storedCredit;
    };
    // In the 800 / 300 row the cash share is 37.5, shown as 38. Credit has to be 100 minus that,
    // as rounding 62.5 by itself would give 63 and a sum of 101.
    const std::vector<Case> cases = {
        {1000, 0, PaymentStatus::credit, 0, 0, 100, false, 0, 1000},
        {1000, 250, PaymentStatus::partial, 0.25, 25, 75, false, 250, 750},
        {800, 300, PaymentStatus::partial, 0.375, 38, 62, false, 300, 500},  // whole shares add to 100
        {1000, 1000, PaymentStatus::paid, 1, 100, 0, false, 1000, 0},
        {1000, 1500, PaymentStatus::paid, 1, 100, 0, true, 1000, 0},  // change handed back
        {0, 0, PaymentStatus::paid, 0, 0, 0, false, 0, 0},            // no lines
        {0, 50, PaymentStatus::paid, 0, 0, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << " / " << c.cash);
        const PaymentSplit s = paymentSplit(c.total, c.cash);
        EXPECT_EQ(s.status, c.status);
        EXPECT_DOUBLE_EQ(s.barFraction, c.bar);
        EXPECT_DOUBLE_EQ(s.cashPercent, c.cashPct);
        EXPECT_DOUBLE_EQ(s.creditPercent, c.creditPct);
        EXPECT_EQ(s.showChange, c.change);
        if (c.change) {
            EXPECT_DOUBLE_EQ(s.change, c.cash - c.total);
        }
        // Change is not stored: of 1500 handed over for 1000 only 1000 is kept, so cash plus
        // credit equals the total in each row.
        const StoredAmounts a = storedAmounts(c.total, c.cash);
        EXPECT_DOUBLE_EQ(a.cashReceived, c.storedCash);
        EXPECT_DOUBLE_EQ(a.creditAmount, c.storedCredit);
        EXPECT_EQ(a.paymentStatus, c.status);
    }
}

// cashFromText gives 0 for unusable text and has no way to report it. The message comes from
// cashError, and an empty field has none.
TEST(SaleDraft, CashFieldReadsOnlyFiniteNonNegativeNumbers) {
    EXPECT_EQ(cashFromText("150.50"), 150.5);
    EXPECT_EQ(cashFromText(""), 0);
    EXPECT_EQ(cashFromText("abc"), 0);
    EXPECT_EQ(cashFromText("nan"), 0);
    EXPECT_EQ(cashFromText("inf"), 0);
    EXPECT_EQ(cashFromText("-50"), 0);
    EXPECT_EQ(cashFromText("५,०००"), 5000);
    EXPECT_EQ(cashError(""), "");
    // Commas may group digits, also in the manner of 1,00,000; "1,0" is no such grouping and is
    // refused.
    EXPECT_EQ(cashError("१,००,०००.५०"), "");
    EXPECT_EQ(cashError("1,0"), "Cash Received must be a number");
    EXPECT_EQ(localInvoiceNumber(1722830000123), "LOCAL-1722830000123");
}

TEST(SaleDraft, NeededBaseUnitsRoundUpWithoutFloatingNoise) {
    struct Case {
        double qty, factor;
        std::int64_t needed;
    };
    // Part of a base unit takes a whole one: 0.25 x 3 = 0.75 needs 1 and 1.5 x 3 = 4.5 needs 5. In
    // doubles 1.1 x 50 comes out as 55.00000000000001, and a plain ceiling would ask for 56.
    // Negative input is not clamped to 0.
    const std::vector<Case> cases = {
        {0.5, 12, 6}, {0.25, 3, 1}, {1.5, 3, 5}, {0.1, 30, 3}, {1.1, 50, 55}, {3, 1, 3},
        {0.0001, 1, 1}, {0, 12, 0}, {-1, 12, -12}, {0.7, 10, 7},
    };
    for (const auto& c : cases) EXPECT_EQ(neededBaseUnits(c.qty, c.factor), c.needed) << c.qty << " x " << c.factor;
}

TEST(SaleDraft, UnitLabels) {
    const ProductModel p = rice();
    const auto units = p.allSellingUnits();
    // The base unit goes in front of the five units from rice(), and the one that repeats it in
    // other case is dropped. So units[4] is Half.
    ASSERT_EQ(units.size(), 5u);  // "PIECE" repeats the base unit
    EXPECT_EQ(unitLabel(units[0], p.unit), "piece (base)");
    EXPECT_EQ(unitLabel(units[1], p.unit), "Box (12 piece) — Rs.600");
    EXPECT_EQ(unitLabel(units[4], p.unit), "Half (1.5 piece) — Rs.70");
}

TEST(SaleDraft, PickerChecksStockThenQuantity) {
    const ProductModel p = rice();  // godown 30
    const std::map<std::string, std::int64_t> van = {{"rice", 5}};
    const SellingUnit box{"Box", 12, 600};
    const SellingUnit pack{"Pack", 3, 150};

    // Godown user: 2 boxes need 24 of 30.
    auto ok = pick(p, UserRole::owner, van, "2", "", box);
    ASSERT_TRUE(ok.line);
    EXPECT_EQ(ok.line->quantity, 2);
    EXPECT_EQ(ok.line->unitPrice, 50);  // empty price text -> salesPrice
    EXPECT_EQ(ok.line->sellingUnit, "Box");
    EXPECT_EQ(ok.line->conversionFactor, 12);
    EXPECT_EQ(ok.line->baseQuantity, 24);
    EXPECT_EQ(ok.line->costPrice, 40);
    EXPECT_TRUE(ok.line->costBreakdown.empty());

    // An accountant also sells from the godown, and 3 boxes need 36 pieces.
    auto refused = pick(p, UserRole::accountant, van, "3", "600", box);
    EXPECT_FALSE(refused.line);
    EXPECT_EQ(refused.refusal, "Insufficient stock! Godown has only 30 piece available.");

    // A salesman sells from his van; 1.5 packs of 3 are 4.5 pieces, which
    // the posting would refuse, so the picker does too.
    auto van15 = pick(p, UserRole::salesman, van, "1.5", "150", pack);
    // 4.5 pieces round up to 5 and the van has 5, so stock is not the obstacle; the whole-number
    // rule refuses the line.
    EXPECT_FALSE(van15.line);
    EXPECT_EQ(van15.refusal, "Quantity of Rice must be a whole number of piece");
    auto van1 = pick(p, UserRole::salesman, van, "1", "150", pack);
    ASSERT_TRUE(van1.line);
    EXPECT_EQ(van1.line->baseQuantity, 3);
    auto vanOut = pick(p, UserRole::salesman, van, "2", "150", pack);
    // 2 packs need 6 pieces and the van has 5. The Nepali text says that the product is not
    // available in the van and should be removed from this sale. It uses the Nepali name, or the
    // plain name if that is empty.
    EXPECT_EQ(vanOut.refusal, "चामल समान भ्यानमा उपलब्ध छैन कृपया यो बिक्रीबाट हटाउनुहोस्");
    ProductModel noNepali = p;
    noNepali.nameNepali.clear();
    EXPECT_EQ(pick(noNepali, UserRole::salesman, {}, "1", "", std::nullopt).refusal,
              "Rice समान भ्यानमा उपलब्ध छैन कृपया यो बिक्रीबाट हटाउनुहोस्");

    // An empty quantity adds one base unit (no unit chosen -> the base unit);
    // text that is no number is refused, never taken as 1.
    auto one = pick(p, UserRole::owner, van, "", "", std::nullopt);
    ASSERT_TRUE(one.line);
    EXPECT_EQ(one.line->quantity, 1);
    EXPECT_EQ(one.line->unitPrice, 50);
    EXPECT_EQ(one.line->sellingUnit, "piece");
    EXPECT_EQ(pick(p, UserRole::owner, van, "abc", "", std::nullopt).refusal, "Quantity must be a number");
    EXPECT_EQ(pick(p, UserRole::owner, van, "1", "x", std::nullopt).refusal, "Selling Price must be a number");
    // Nepali digits are digits: "२" is two, not one.
    auto two = pick(p, UserRole::owner, van, "२", "५०", std::nullopt);
    ASSERT_TRUE(two.line);
    EXPECT_EQ(two.line->quantity, 2);
    EXPECT_EQ(two.line->unitPrice, 50);

    // 0 and -2 boxes ask for no stock, so the stock check lets them through and the check for a
    // positive quantity refuses them.
    EXPECT_EQ(pick(p, UserRole::owner, van, "0", "", box).refusal, "Quantity must be greater than 0");
    EXPECT_EQ(pick(p, UserRole::owner, van, "-2", "", box).refusal, "Quantity must be greater than 0");
    EXPECT_EQ(pick(p, UserRole::owner, van, "nan", "", box).refusal, "Quantity must be a number");
    // Stock below 0 refuses even a zero quantity with the stock message first.
    ProductModel negative = p;
    negative.godownStock = -2;
    // 0 boxes need 0 pieces, which is still more than -2. Swapping the two checks would change the
    // message.
    EXPECT_EQ(pick(negative, UserRole::owner, van, "0", "", box).refusal,
              "Insufficient stock! Godown has only -2 piece available.");
    ProductModel empty = p;
    empty.godownStock = 0;
    EXPECT_FALSE(pick(empty, UserRole::owner, van, "0.01", "", std::nullopt).line);
}

TEST(SaleDraft, PickerListAndSearch) {
    ProductModel oil = rice();
    oil.id = "oil";
    oil.name = "Sunflower Oil";
    oil.nameNepali = "तेल";
    const std::vector<ProductModel> all = {rice(), oil};
    const std::map<std::string, std::int64_t> van = {{"oil", 3}};
    EXPECT_EQ(pickerProducts(all, UserRole::owner, van, "").size(), 2u);
    // A salesman is offered only products found in the van map, so rice is missing for him and an
    // empty map gives an empty list.
    ASSERT_EQ(pickerProducts(all, UserRole::salesman, van, "").size(), 1u);
    EXPECT_EQ(pickerProducts(all, UserRole::salesman, van, "")[0].id, "oil");
    EXPECT_TRUE(pickerProducts(all, UserRole::salesman, {}, "").empty());
    EXPECT_EQ(pickerProducts(all, UserRole::owner, van, "OIL")[0].id, "oil");
    EXPECT_EQ(pickerProducts(all, UserRole::owner, van, "चाम")[0].id, "rice");
    EXPECT_TRUE(pickerProducts(all, UserRole::owner, van, "sugar").empty());
}

TEST(SaleDraft, OrderPrefillAndCustomerSearch) {
    OrderModel order;
    OrderLineItem ol;
    ol.productId = "rice";
    ol.productName = "Rice";
    ol.quantity = 2;
    ol.unitPrice = 600;
    ol.sellingUnit = "Box";
    ol.conversionFactor = 12;
    OrderLineItem gone = ol;
    gone.productId = "gone";
    order.lineItems = {ol, gone};
    // No cost is set on the order lines, so it is looked up in the product list by id: 40 for
    // rice. "gone" is not in that list, yet its line is kept, with cost 0.
    const auto lines = linesFromOrder(order, {rice()});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].quantity, 2);
    EXPECT_EQ(lines[0].conversionFactor, 12);
    EXPECT_EQ(lines[0].baseQuantity, 24);
    EXPECT_EQ(lines[0].costPrice, 40);
    EXPECT_EQ(lines[1].costPrice, 0);

    CustomerModel a;
    a.name = "Hill View Traders";
    a.phone = "9841000001";
    CustomerModel b;
    b.name = "Sita";
    b.nameNepali = "सीता";
    b.phone = "9800000002";
    const std::vector<CustomerModel> all = {a, b};
    EXPECT_EQ(filterCustomers(all, "").size(), 2u);
    EXPECT_EQ(filterCustomers(all, "hill")[0].name, "Hill View Traders");
    EXPECT_EQ(filterCustomers(all, "0002")[0].name, "Sita");
    EXPECT_EQ(filterCustomers(all, "सी")[0].name, "Sita");
    EXPECT_TRUE(filterCustomers(all, "zz").empty());
}

TEST(SaleDraft, NewEditAndPreviewRecords) {
    UserModel owner;
    owner.id = "u-owner";
    owner.name = "Owner";
    owner.role = UserRole::owner;
    UserModel salesman;
    salesman.id = "u-sm";
    salesman.name = "Hari";
    salesman.role = UserRole::salesman;
    CustomerModel c;
    c.id = "c1";
    c.name = "Sita";
    c.nameNepali = "सीता";
    const DateTime now = DateTime::local(2024, 8, 5, 10, 0);

    SaleInput in;
    // SaleInput holds plain pointers, so the users and the customer must outlive it and its
    // copies.
    in.user = &owner;
    in.selectedSalesman = &salesman;
    in.customer = &c;
    in.lines = {line(2, 100)};
    in.cash = 250;
    in.notes = "  deliver Friday \n";
    in.tripId = "trip-1";
    // The bill is 2 x 100 = 200 with 250 in cash. The sale belongs to the selected salesman, while
    // the createdBy fields name the user who entered it.
    const SalesModel s = newSale(in, "id-1", "INV-0009", now);
    EXPECT_EQ(s.id, "id-1");
    EXPECT_EQ(s.invoiceNumber, "INV-0009");
    EXPECT_EQ(s.salesmanId, "u-sm");
    EXPECT_EQ(s.salesmanName, "Hari");
    EXPECT_EQ(s.createdByRole, "owner");
    EXPECT_EQ(s.createdByUserId, "u-owner");
    EXPECT_EQ(s.customerNameNepali, "सीता");
    EXPECT_EQ(s.totalAmount, 200);
    EXPECT_EQ(s.cashReceived, 200);  // 50 change handed back
    EXPECT_EQ(s.creditAmount, 0);
    EXPECT_EQ(s.paymentStatus, PaymentStatus::paid);
    EXPECT_EQ(s.notes, std::optional<std::string>("deliver Friday"));
    EXPECT_EQ(s.tripId, std::optional<std::string>("trip-1"));
    EXPECT_FALSE(s.isSynced);
    EXPECT_FALSE(s.commissionCalculated);
    EXPECT_EQ(s.saleDate, now);

    // The preview is the assigned salesman's sale.
    const SalesModel preview = previewSale(in, now);
    EXPECT_EQ(preview.id, "preview");
    EXPECT_EQ(preview.salesmanId, "u-sm");
    EXPECT_EQ(preview.createdByRole, "salesman");
    EXPECT_EQ(preview.createdByUserId, "u-owner");
    EXPECT_TRUE(showsEstimate(&owner, &salesman));
    EXPECT_FALSE(showsEstimate(&owner, nullptr));
    EXPECT_TRUE(showsEstimate(&salesman, nullptr));

    // Direct sale without a salesman, empty notes.
    SaleInput direct = in;
    direct.selectedSalesman = nullptr;
    direct.notes = "   ";
    const SalesModel d = newSale(direct, "id-2", "LOCAL-1", now);
    EXPECT_EQ(d.salesmanId, "");
    EXPECT_EQ(d.salesmanName, "Direct Sale");
    EXPECT_FALSE(d.notes);

    // Edit: id, number, dates, lines and money kept; editor and notes renewed.
    SalesModel stored = withCommission(newSale([&] {
        SaleInput si = in;
        si.user = &salesman;
        si.cash = 150.5;
        return si;
    }(), "id-3", "INV-0010", now), 4.2);
    EXPECT_TRUE(stored.commissionCalculated);
    stored.isSynced = true;
    SaleInput edit;
    // No salesman and no trip are set. The edit takes over the missing salesman, which makes it a
    // direct sale, but keeps the stored trip.
    edit.user = &owner;
    edit.customer = &c;
    edit.lines = {line(9, 9)};  // ignored: lines are locked in an edit
    // Ignored as well: the stored cash of 150.5 and credit of 49.5 stay.
    edit.cash = 1;
    edit.notes = "fixed";
    const DateTime later = now.addDays(2);
    const SalesModel e = editedSale(stored, edit, later);
    EXPECT_EQ(e.id, "id-3");
    EXPECT_EQ(e.invoiceNumber, "INV-0010");
    EXPECT_EQ(e.saleDate, now);
    EXPECT_EQ(e.createdAt, now);
    EXPECT_EQ(e.updatedAt, later);
    EXPECT_EQ(e.cashReceived, 150.5);
    EXPECT_EQ(e.creditAmount, stored.creditAmount);
    EXPECT_EQ(e.lineItems.size(), 1u);
    EXPECT_EQ(e.lineItems[0].quantity, 2);
    EXPECT_EQ(e.createdByRole, "owner");
    EXPECT_EQ(e.createdByUserId, "u-owner");
    EXPECT_EQ(e.salesmanName, "Direct Sale");
    // Amount and flag are cleared together, since a sale marked as calculated without an amount
    // would contradict itself.
    EXPECT_FALSE(e.commissionAmount);
    EXPECT_FALSE(e.commissionCalculated);
    EXPECT_FALSE(e.isSynced);
    EXPECT_EQ(e.tripId, stored.tripId);
    EXPECT_EQ(e.notes, std::optional<std::string>("fixed"));
}

}  // namespace
}  // namespace tallyvo
