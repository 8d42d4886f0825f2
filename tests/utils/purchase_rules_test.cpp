/*
 * Checks the arithmetic of purchase bills, first while one is entered and then in the list of
 * saved bills. For entry, typed text becomes lines in base units, lines and fields become totals,
 * and buildPurchase turns the whole form into a PurchaseModel with or without a truck trip. For
 * the list, saved bills are narrowed by date, supplier and payment method and then summed up. Most
 * tests are tables of cases whose text is printed on failure, so a new rule can usually be added
 * as one more row.
 */
#include "utils/purchase_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tallyvo {
namespace {

// The total is kept net of the line discount, while the gross is quantity times price. The product
// id is built from the name, so lines with different names count as different products.
PurchaseItemModel item(double qty, double price, double discount = 0, std::string name = "Rice") {
    PurchaseItemModel l;
    l.productId = "p-" + name;
    l.productName = std::move(name);
    l.quantity = qty;
    l.purchasePrice = price;
    l.discount = discount;
    l.total = qty * price - discount;
    return l;
}

// All fields are text as typed into the form. The defaults stand for a bill with no direct costs
// and no transport calculation.
purchase_entry::Fields fields(const char* discount, const char* paid, const char* transport = "0",
                              const char* labor = "0", const char* other = "0", const char* rate = "",
                              const char* kg = "") {
    return {discount, paid, transport, labor, other, rate, kg};
}

// The Box costs 12 x 100 = 1,200 to buy but sells for 1,500. The gap between the two shows which
// price a function really uses.
ProductModel soap() {
    ProductModel p;
    p.id = "soap";
    p.name = "Soap";
    p.nameNepali = "साबुन";
    p.category = "Toiletries";
    p.unit = "piece";
    p.purchasePrice = 100;
    p.sellingUnits = {{"Box", 12, 1500}, {"Half", 1.5, 160}};
    return p;
}

TEST(PurchaseEntryTotals, TheBillDownToItsLandedCost) {
    struct Case {
        const char* what;
        std::vector<PurchaseItemModel> lines;
        purchase_entry::Fields fields;
        double gross, productDiscount, net, balance, landed;
    };
    // In the last case the lines give 1,500 gross. Less 20 on a line and 30 on the bill, 1,450 is
    // net, and 1,000 paid leaves 450. Transport of 1,250 and labor of 50 raise the landed cost to
    // 2,750, and the unreadable "x" adds nothing.
    const std::vector<Case> cases = {
        {"no lines", {}, fields("0", "250"), 0, 0, 0, -250, 0},
        {"paid above net", {item(10, 45)}, fields("0", "500"), 450, 0, 450, -50, 450},
        {"letters in the discount count as 0",
         {item(10, 45)}, fields("abc", "  100 "), 450, 0, 450, 350, 450},
        {"discounts and direct costs",
         {item(10, 100), item(5, 100, 20)},
         fields("30", "1000", "1250", "50", "x"),
         1500, 20, 1450, 450, 2750},
    };
    for (const auto& c : cases) {
        const auto t = purchase_entry::totals(c.lines, c.fields);
        EXPECT_DOUBLE_EQ(t.gross, c.gross) << c.what;
        EXPECT_DOUBLE_EQ(t.productDiscount, c.productDiscount) << c.what;
        // The total amount is taken after line discounts but before the bill discount, which is
        // stored in a field of its own.
        EXPECT_DOUBLE_EQ(t.totalAmount, c.gross - c.productDiscount) << c.what;
        EXPECT_DOUBLE_EQ(t.net, c.net) << c.what;
        // The balance is net less paid and is not held at 0, so an overpaid bill goes negative.
        EXPECT_DOUBLE_EQ(t.balance, c.balance) << c.what;
        EXPECT_DOUBLE_EQ(t.landed, c.landed) << c.what;
    }
    // The minus sign stands before the currency, not between it and the figure.
    EXPECT_EQ(purchase_entry::rs(-50), "-Rs.50.00");
    EXPECT_EQ(purchase_entry::rs(1234.5), "Rs.1,234.50");
}

TEST(PurchaseEntryTotals, TransportFillTakesKgTimesRateOnlyWhenBothAreGiven) {
    // The result is text for the transport field, rounded to whole rupees.
    EXPECT_EQ(purchase_entry::transportFill("100", "12.5"), "1250");
    EXPECT_EQ(purchase_entry::transportFill("3", "0.5"), "2");  // 1.5 rounds up
    EXPECT_EQ(purchase_entry::transportFill("100", ""), std::nullopt);
    // Without two positive numbers there is no result at all. Returning "0" instead would look
    // like a real transport cost.
    EXPECT_EQ(purchase_entry::transportFill("0", "12.5"), std::nullopt);
    EXPECT_EQ(purchase_entry::transportFill("-2", "12.5"), std::nullopt);
    EXPECT_EQ(purchase_entry::transportFill("nan", "12.5"), std::nullopt);
}

TEST(PurchaseEntryLines, FromAQuantityAndPriceInAnyUnit) {
    // The product costs 100 per base unit, which is what a cleared price falls back to.
    const ProductModel p = soap();
    const SellingUnit box{"Box", 12, 1500};
    struct Case {
        const char* what;
        std::optional<SellingUnit> unit;
        purchase_entry::LineInput input;
        double quantity, price, total;
    };
    // The typed quantity is multiplied by the unit factor and the typed price divided by it: 2
    // boxes at 1,200 become 24 pieces at 100, and 2,400 less 50 makes the total 2,350. In the
    // fourth case the fallback is the purchase price times 12, not the Box selling price of 1,500.
    const std::vector<Case> cases = {
        {"two boxes with a discount", box, {"2", "1200.00", "50"}, 24, 100, 2350},
        {"1000 a box", box, {"1", "1000", "0"}, 12, 1000.0 / 12, 1000},
        {"one and a half boxes", box, {"1.5", "1200", "0"}, 18, 100, 1800},
        {"a cleared price takes the product's price for the box", box, {"1", "", "0"}, 12, 100, 1200},
        {"no unit chosen: the base unit", std::nullopt, {"3", "90", ""}, 3, 90, 270},
        {"Nepali digits", std::nullopt, {"३", "९०", "०"}, 3, 90, 270},
        {"a discount of the whole line", std::nullopt, {"1", "10", "10"}, 1, 10, 0},
    };
    for (const auto& c : cases) {
        const auto r = purchase_entry::lineFromUnit(p, c.unit, c.input);
        ASSERT_TRUE(r.line) << c.what << ": " << r.error;
        // At 1,000 a box the price per piece is 83.33 recurring. It must be stored unrounded, or
        // 12 pieces would no longer add up to 1,000.
        EXPECT_DOUBLE_EQ(r.line->quantity, c.quantity) << c.what;
        EXPECT_DOUBLE_EQ(r.line->purchasePrice, c.price) << c.what;
        EXPECT_DOUBLE_EQ(r.line->total, c.total) << c.what;
        EXPECT_EQ(r.line->productNameNepali, "साबुन");
    }
    // An empty quantity counts as 0 and gets the same message as 0 or a negative one.
    for (const char* qty : {"0", "", "-1"})
        EXPECT_EQ(purchase_entry::lineFromUnit(p, box, {qty, "1200", "0"}).error, "Quantity must be greater than 0")
            << qty;
    // Letters get a message of their own, unlike in the bill fields above, where unreadable text
    // counts as 0.
    EXPECT_EQ(purchase_entry::lineFromUnit(p, box, {"letters", "1200", "0"}).error, "Quantity must be a number");
    // The price here is written with two capital letters O in place of zeros, an easy typing slip.
    EXPECT_EQ(purchase_entry::lineFromUnit(p, box, {"1", "12OO", "0"}).error, "Purchase Price must be a number");
    EXPECT_EQ(purchase_entry::lineFromUnit(p, box, {"1", "1200", "bad"}).error, "Discount must be a number");
    // The price is divided by the factor, so zero, NaN and infinity would spoil the line. The
    // other inputs are valid here, which leaves the factor as the sole reason for the error.
    for (double factor : {0.0, -12.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(purchase_entry::lineFromUnit(p, SellingUnit{"Odd", factor, 1}, {"1", "10", "0"}).error,
                  "Invalid unit factor")
            << factor;
}

TEST(PurchaseEntryLines, UnitEntriesAndTexts) {
    const ProductModel p = soap();
    // The list is the base unit followed by the two stored units, so index 1 is the Box and index
    // 2 the Half.
    const auto units = p.allSellingUnits();
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(purchase_entry::unitEntryLabel(units[0], p), "piece (base)");
    // The price shown is what the unit costs to buy, 12 x 100, and not the 1,500 it sells for.
    EXPECT_EQ(purchase_entry::unitEntryLabel(units[1], p), "Box (12 piece) — Rs.1200");
    EXPECT_EQ(purchase_entry::unitEntryLabel(units[2], p), "Half (1.5 piece) — Rs.150");
    // This text is in the form of a typed price, without currency or thousands separator, as
    // LineInput takes it in the cases above.
    EXPECT_EQ(purchase_entry::unitPriceText(p, units[1]), "1200.00");
    EXPECT_EQ(purchase_entry::quantityLabel(units[1]), "Quantity (Box)");
    // Without a chosen unit the label carries no unit name.
    EXPECT_EQ(purchase_entry::quantityLabel(std::nullopt), "Quantity");

    PurchaseItemModel line = item(24, 100, 50);
    line.productNameNepali = "चामल";
    EXPECT_EQ(purchase_entry::lineTitle(line), "Rice / चामल");
    EXPECT_EQ(purchase_entry::lineSubtitle(line), "24.0 x Rs.100.00  -  Disc: Rs.50.00");
    // The discount part is left out when the discount is 0. Quantities keep one decimal here even
    // when they are whole.
    EXPECT_EQ(purchase_entry::lineSubtitle(item(2.5, 10)), "2.5 x Rs.10.00");

    // Products are found by category and by Nepali name too, and the case of Latin letters is
    // ignored.
    EXPECT_TRUE(purchase_entry::productMatches(p, "TOILET"));
    EXPECT_TRUE(purchase_entry::productMatches(p, "साबु"));
    EXPECT_FALSE(purchase_entry::productMatches(p, "rice"));
    SupplierModel s;
    s.name = "Everest Traders";
    s.phone = "9841234567";
    s.outstandingBalance = 1499.5;
    // A supplier is found by any part of the phone number as well as by name.
    EXPECT_TRUE(purchase_entry::supplierMatches(s, "1234"));
    EXPECT_TRUE(purchase_entry::supplierMatches(s, "everest"));
    EXPECT_FALSE(purchase_entry::supplierMatches(s, "khanal"));
    // The balance is rounded to whole rupees in this row, so 1,499.50 reads 1,500.
    EXPECT_EQ(purchase_entry::supplierRowDetail(s), "9841234567 • Balance: Rs.1,500");
    EXPECT_EQ(purchase_entry::initial("everest"), "E");
    EXPECT_EQ(purchase_entry::initial(""), "?");
    // The initial is a whole character, not a byte. Cutting the UTF-8 text after one byte would
    // leave an invalid string.
    EXPECT_EQ(purchase_entry::initial("सीता"), "स");
}

// Gives each test a fresh, complete form for a new bill, so a test changes only the fields it is
// about.
class PurchaseSave : public ::testing::Test {
protected:
    // The lines come to 1,500 gross and 1,480 after the Dal discount of 20. Ids and times are
    // supplied through the form rather than made while saving, which lets the tests compare them
    // exactly.
    PurchaseSave() {
        form.newId = "new-id";
        form.newCreatedAt = DateTime::local(2025, 3, 5, 9);
        form.newTripId = "trip-1";
        form.supplierId = "s1";
        form.supplierName = "Everest Traders";
        form.date = DateTime::local(2025, 3, 4);
        form.lines = {item(10, 100), item(5, 100, 20, "Dal")};
        form.fields = fields("30", "800", "1250", "0", "0", "12.5", "100");
        form.reference = "  B-77 ";
        form.notes = " as typed ";
    }
    purchase_entry::BillForm form;
};

TEST_F(PurchaseSave, ANewBillCarriesTheFormsFiguresAndItsOneTrip) {
    // A new bill makes a trip only when the box is ticked, a truck is chosen and a weight is
    // given. The fixture already supplies the 100 kg.
    form.useOwnTruck = true;
    form.truckChosen = true;
    const PurchaseModel p = purchase_entry::buildPurchase(form);
    EXPECT_EQ(p.id, "new-id");
    EXPECT_EQ(p.createdAt, form.newCreatedAt);
    // The 30 off the whole bill is not taken from this figure, since it is saved separately as
    // billDiscount.
    EXPECT_DOUBLE_EQ(p.totalAmount, 1480);
    EXPECT_DOUBLE_EQ(p.billDiscount, 30);
    EXPECT_DOUBLE_EQ(p.paidAmount, 800);
    EXPECT_DOUBLE_EQ(p.transportationCost, 1250);
    EXPECT_DOUBLE_EQ(p.marketRatePerKg, 12.5);
    EXPECT_DOUBLE_EQ(p.totalQtyKg, 100);
    // The reference loses its outer spaces, while the notes are saved exactly as typed.
    EXPECT_EQ(p.referenceNumber, "B-77");
    EXPECT_EQ(p.notes, " as typed ");
    EXPECT_EQ(p.businessId, "");
    // The bill holds the same trip id that the trip below is built with, and that shared id is
    // what links the two.
    EXPECT_EQ(p.truckTripId, "trip-1");
    EXPECT_TRUE(purchase_entry::makesTrip(form));

    TruckModel truck;
    truck.id = "t1";
    truck.name = "Tata 1";
    truck.numberPlate = "BA 2 KHA 1234";
    // The trip runs from the supplier to the godown, and its weight is read from the same form
    // fields as the bill's.
    const auto trip = purchase_entry::buildTrip("trip-1", truck, "Everest Traders", form.fields, form.newCreatedAt);
    EXPECT_EQ(trip.fromLocation, "Everest Traders");
    EXPECT_EQ(trip.toLocation, "Godown");
    EXPECT_EQ(trip.status, TruckTripStatus::active);
    EXPECT_DOUBLE_EQ(trip.totalQtyKg, 100);
    EXPECT_EQ(purchase_entry::truckLabel(truck), "Tata 1 (BA 2 KHA 1234)");
}

TEST_F(PurchaseSave, TheTripLinkOfNewAndEditedBills) {
    // These two must outlive the form's use of them, because editing holds a plain pointer and no
    // copy.
    PurchaseModel withTrip;
    withTrip.id = "old";
    withTrip.truckTripId = "stored-trip";
    PurchaseModel withoutTrip;
    withoutTrip.id = "old";
    struct Case {
        const char* what;
        const PurchaseModel* editing;
        bool ticked, truck;
        const char* kg;
        std::optional<std::string> trip;
    };
    // The first three rows each remove one of the conditions for a new trip. An edited bill only
    // keeps or drops the trip it already has: choosing a truck later does not create one.
    const std::vector<Case> cases = {
        {"new, ticked without a truck", nullptr, true, false, "100", std::nullopt},
        {"new, ticked with no kg", nullptr, true, true, "", std::nullopt},
        {"new, not ticked", nullptr, false, true, "100", std::nullopt},
        {"edit keeps its trip while ticked, truck or not", &withTrip, true, false, "", "stored-trip"},
        {"edit unticked drops its trip", &withTrip, false, true, "100", std::nullopt},
        {"edit of a bill without a trip names none", &withoutTrip, true, true, "100", std::nullopt},
    };
    for (const auto& c : cases) {
        form.editing = c.editing;
        form.useOwnTruck = c.ticked;
        form.truckChosen = c.truck;
        form.fields.totalQtyKg = c.kg;
        EXPECT_EQ(purchase_entry::buildPurchase(form).truckTripId, c.trip) << c.what;
        // An edit must not make a trip, otherwise saving a bill twice could record the same
        // journey twice.
        EXPECT_FALSE(c.editing && purchase_entry::makesTrip(form)) << c.what;
    }
    form.editing = &withTrip;
    // The change is seen by the form although editing was set first, since the form points at this
    // object.
    withTrip.createdAt = DateTime::local(2024, 1, 1);
    const PurchaseModel edited = purchase_entry::buildPurchase(form);
    // An edit keeps the stored id and creation time, and the form's newId and newCreatedAt are
    // ignored.
    EXPECT_EQ(edited.id, "old");
    EXPECT_EQ(edited.createdAt, DateTime::local(2024, 1, 1));
}

// The total here is the amount before the bill discount, as in a saved bill. No lines are added,
// because the list rules tested with it read these figures directly.
PurchaseModel bill(const std::string& id, DateTime date, double total, double discount, double paid,
                   std::string supplierId = "s1", std::string supplierName = "Everest", std::string method = "Cash") {
    PurchaseModel b;
    b.id = id;
    b.date = date;
    b.totalAmount = total;
    b.billDiscount = discount;
    b.paidAmount = paid;
    b.supplierId = std::move(supplierId);
    b.supplierName = std::move(supplierName);
    b.paymentMethod = std::move(method);
    return b;
}

TEST(PurchaseList, StatusAndDue) {
    struct Case {
        double total, discount, paid;
        purchase_list::Status status;
        double due;
    };
    // What is owed is the total less the bill discount. If that is 0 or less, the bill counts as
    // paid even when no money has been handed over, and the amount due stops at 0: 100 less 150
    // does not give -50.
    const std::vector<Case> cases = {
        {1000, 100, 900, purchase_list::Status::paid, 0},
        {1000, 0, 0, purchase_list::Status::unpaid, 1000},
        {1000, 0, 400, purchase_list::Status::partial, 600},
        {100, 100, 0, purchase_list::Status::paid, 0},  // nothing owed
        {100, 150, 0, purchase_list::Status::paid, 0},
    };
    for (const auto& c : cases) {
        const auto b = bill("b", {}, c.total, c.discount, c.paid);
        EXPECT_EQ(purchase_list::status(b), c.status) << c.total << " " << c.paid;
        EXPECT_DOUBLE_EQ(purchase_list::due(b), c.due) << c.total << " " << c.paid;
    }
    EXPECT_EQ(purchase_list::statusLabel(purchase_list::Status::partial), "PARTIAL");
}

TEST(PurchaseList, DateWindowFiltersAndSummary) {
    // The end of the window is the moment the screen was opened, so its time of day matters for
    // the cases below.
    const DateTime opened = DateTime::local(2025, 3, 1, 9);
    const DateTime from = purchase_list::monthStart(opened);
    EXPECT_EQ(from, DateTime::local(2025, 3, 1));
    // The window runs up to one day after its end, inclusive. A bill dated 2 March at 09:00:00 is
    // therefore just inside and one dated a second later is outside.
    const std::vector<PurchaseModel> all = {
        bill("next-day-late", DateTime::local(2025, 3, 2, 9, 0, 1), 10, 0, 0),
        bill("next-day", DateTime::local(2025, 3, 2, 9), 1000, 100, 900, "s2", "Bhotiya", "Bank Transfer"),
        bill("first", DateTime::local(2025, 3, 1), 500, 0, 200),
        bill("before", DateTime::local(2025, 2, 28, 23, 59), 70, 0, 0),
    };
    purchase_list::Filters f{from, opened, std::nullopt, std::nullopt};
    auto shown = purchase_list::applyFilters(all, f);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id, "next-day");
    EXPECT_EQ(shown[1].id, "first");
    const auto sum = purchase_list::summarize(shown);
    // The total ignores bill discounts, 1,000 + 500, while the due figure takes them into account.
    EXPECT_DOUBLE_EQ(sum.total, 1500);
    EXPECT_DOUBLE_EQ(sum.paid, 1100);
    // The sum adds up the due amount of each bill, 0 + 300. Taking the paid sum from the total
    // would give 400 and count the discount of 100 as owed.
    EXPECT_DOUBLE_EQ(sum.due, 300);  // the paid, discounted bill adds nothing
    EXPECT_EQ(sum.count, 2);

    // A picked range ends at 00:00 of its last day and takes that whole day.
    f.to = DateTime::local(2025, 3, 1);
    // The limit is inclusive here as well, so the first instant of the following day still passes.
    EXPECT_TRUE(purchase_list::inWindow(DateTime::local(2025, 3, 2), f.from, f.to));
    EXPECT_FALSE(purchase_list::inWindow(DateTime::local(2025, 3, 2, 0, 0, 1), f.from, f.to));

    // The end goes back to the opening time, so that the Bank Transfer bill of 2 March at 09:00 is
    // in the window again.
    f.to = opened;
    f.paymentMethod = "Bank Transfer";
    EXPECT_TRUE(f.any());
    shown = purchase_list::applyFilters(all, f);
    ASSERT_EQ(shown.size(), 1u);
    f.paymentMethod = "bank transfer";  // exact match only
    EXPECT_TRUE(purchase_list::applyFilters(all, f).empty());
    f.paymentMethod.reset();
    f.supplierId = "s1";
    // Three bills belong to s1, but the date window still applies and leaves only the one of 1
    // March.
    EXPECT_EQ(purchase_list::applyFilters(all, f).size(), 1u);
    EXPECT_EQ(purchase_list::summarize({}).count, 0);
}

TEST(PurchaseList, ProductSummaryAndDropDowns) {
    PurchaseModel b = bill("b", {}, 0, 0, 0);
    // A bill without lines gives a dash, so the first line must not be read before the list is
    // known to have one.
    EXPECT_EQ(purchase_list::productSummary(b), "-");
    b.items = {item(10, 1, 0, "Rice"), item(1, 1), item(1, 1)};
    b.items[0].productNameNepali = "चामल";
    // Only the first line is named, with its quantity. The remaining lines are counted, whatever
    // they hold.
    EXPECT_EQ(purchase_list::productSummary(b), "Rice / चामल x10 + 2 items");
    b.items = {item(2.5, 1)};
    EXPECT_EQ(purchase_list::productSummary(b), "Rice x2.5");
    // Whole quantities lose their decimals here, unlike in the entry form's line text.
    EXPECT_EQ(purchase_list::quantityText(12.0), "12");

    // The bills are listed newest first, and the choice of supplier name relies on that order.
    const std::vector<PurchaseModel> all = {
        bill("new", {}, 0, 0, 0, "s1", "everest Traders", "Cheque"),
        bill("old", {}, 0, 0, 0, "s1", "Everest (old name)", "Cash"),
        bill("b", {}, 0, 0, 0, "s2", "Bhotiya", "cash"),
        bill("none", {}, 0, 0, 0, "", "Walk-in", "Credit"),
    };
    const auto suppliers = purchase_list::uniqueSuppliers(all);
    // The bill with an empty supplier id gives no entry, since there would be nothing to filter
    // by.
    ASSERT_EQ(suppliers.size(), 2u);
    // The list is sorted by name: s2 comes first although an s1 bill leads the input.
    EXPECT_EQ(suppliers[0].name, "Bhotiya");
    EXPECT_EQ(suppliers[1].id, "s1");
    EXPECT_EQ(suppliers[1].name, "everest Traders");  // the newer bill's name
    // Payment methods are sorted by byte value, which puts capitals first. "Cash" and "cash"
    // remain two entries, in keeping with the exact match of the payment filter.
    EXPECT_EQ(purchase_list::uniquePaymentMethods(all),
              (std::vector<std::string>{"Cash", "Cheque", "Credit", "cash"}));
}

}  // namespace
}  // namespace tallyvo
