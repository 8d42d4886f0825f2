// Every number field of every form reads typed text the one way: Nepali
// digits and grouping read right; what cannot be read, and what the posting
// would refuse (a part of a piece included), is refused by the field's name
// before anything is saved.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "screens/expenses/expense_rules.h"
#include "screens/inventory/godown_rules.h"
#include "screens/inventory/stock_control_rules.h"
#include "screens/orders/order_rules.h"
#include "screens/reports/van_stock_figures.h"
#include "screens/salesman/trip_close_rules.h"
#include "screens/trucks/truck_rules.h"
#include "utils/customer_rules.h"
#include "utils/formats.h"
#include "utils/purchase_rules.h"
#include "utils/receipt_rules.h"
#include "utils/sale_draft.h"
#include "utils/staff_rules.h"
#include "utils/supplier_rules.h"

namespace tallyvo {
namespace {

// A product counted in pieces that also sells by the carton of 24. The stock of 1,000,000 is far
// above any quantity typed here, so a refusal cannot come from a shortage.
ProductModel pieceProduct() {
    ProductModel p;
    p.id = "noodles";
    p.name = "Noodles";
    p.unit = "pcs";
    p.salesPrice = 25;
    p.purchasePrice = 20;
    p.godownStock = 1000000;
    p.sellingUnits = {{"Carton", 24, 550}};
    return p;
}

// What one field makes of a text: its refusal ("" when taken) and, when
// taken, the value read (nullopt where the form keeps no figure to compare).
struct Reading {
    std::string refusal;
    std::optional<double> value;
};

// One number field of one form. read puts the text into that field and fills in whatever else the
// rule needs, so the outcome depends on the text alone. The two flags mark where fields rightly
// differ from each other.
struct Field {
    std::string form;
    std::string label;  // the name every refusal must carry
    std::function<Reading(const std::string&)> read;
    bool wholePieces = false;    // "12.5" is half a piece too many
    bool negativeTaken = false;  // an advance or a credit may be below 0
};

// For rules that hand back just a message: without a value, the test checks the refusal and skips
// the comparison of figures.
Reading byError(const std::string& error) { return {error, std::nullopt}; }
// A figure is passed on only when the reading succeeded, so a leftover number beside an error is
// not compared.
Reading byValue(const fmt::FieldValue& v) { return {v.error, v.ok() ? std::optional<double>(v.value) : std::nullopt}; }

// The table of fields under test; a new number field needs a row here to be covered. The functions
// keep their own copies of the product and the unit, because they are called after this function's
// locals are gone.
std::vector<Field> everyField() {
    const ProductModel noodles = pieceProduct();
    // A unit of one piece, so the number typed and the number of pieces are the same and "12.5"
    // really means half a piece.
    const SellingUnit piece{"pcs", 1, 25};
    return {
        {"Expense", "Amount", [](const std::string& t) { return byValue(expense_rules::amountField(t)); }},
        {"Receipt", "Amount",
         [](const std::string& t) {
             // The other inputs stay empty and may be refused as well; that does no harm, because
             // the result has a message for each field and just the amount's is taken.
             receipt_rules::FormInput in;
             in.amount = t;
             return byError(receipt_rules::validate(in).amount);
         }},
        {"Supplier payment", "Amount",
         [](const std::string& t) { return byError(supplier_rules::amountError(t).value_or("")); }},
        {"Van load (van stock page)", "Quantity",
         [noodles, piece](const std::string& t) {
             const auto out = van_report::pick(noodles, piece, t, true, {});
             // No item comes back with a refusal, so it is tested before its quantity is read.
             return Reading{out.refusal, out.item ? std::optional<double>(out.item->baseQuantity) : std::nullopt};
         },
         true},
        {"Van load and return (godown)", "Quantity",
         [](const std::string& t) {
             const auto q = godown_rules::readQuantity(t);
             return Reading{q.error, q.error.empty() ? std::optional<double>(q.value) : std::nullopt};
         },
         true},
        {"Order quantity", "Quantity",
         [](const std::string& t) {
             // The price is held at a valid 25 while the quantity varies; the next row holds the
             // quantity at 1 and varies the price. Each refusal can then be put down to one field.
             const auto l = order_rules::readLine(t, "25", 1, "pcs", 25);
             return Reading{l.error, l.error.empty() ? std::optional<double>(l.quantity) : std::nullopt};
         },
         true},
        {"Order price", "Selling Price",
         [](const std::string& t) {
             const auto l = order_rules::readLine("1", t, 1, "pcs", 25);
             return Reading{l.error, l.error.empty() ? std::optional<double>(l.price) : std::nullopt};
         }},
        {"Purchase quantity", "Quantity",
         [noodles](const std::string& t) {
             // No unit is passed, so the quantity is in the product's own pieces and "12" must
             // give a line of 12.
             const auto r = purchase_entry::lineFromUnit(noodles, std::nullopt, {t, "20", "0"});
             return Reading{r.error, r.line ? std::optional<double>(r.line->quantity) : std::nullopt};
         },
         true},
        {"Purchase price", "Purchase Price",
         [noodles](const std::string& t) {
             const auto r = purchase_entry::lineFromUnit(noodles, std::nullopt, {"1", t, "0"});
             return Reading{r.error, r.line ? std::optional<double>(r.line->purchasePrice) : std::nullopt};
         }},
        {"Sale quantity", "Quantity",
         [noodles, piece](const std::string& t) {
             // The price text stays at the product's own 25, which leaves the quantity as the one
             // input that changes.
             const auto out = sale_draft::pick(noodles, UserRole::owner, {}, t, "25", piece);
             return Reading{out.refusal, out.line ? std::optional<double>(out.line->quantity) : std::nullopt};
         },
         true},
        {"Sale cash received", "Cash Received",
         [](const std::string& t) { return byError(sale_draft::cashError(t)); }},
        {"Customer credit limit", "Credit Limit",
         [](const std::string& t) {
             customer_rules::FormInput in;
             in.creditLimit = t;
             return byError(customer_rules::validate(in).creditLimit);
         }},
        {"Customer opening balance", "Opening Balance",
         [](const std::string& t) {
             customer_rules::FormInput in;
             in.openingBalance = t;
             return byError(customer_rules::validate(in).openingBalance);
         },
         false, true},
        {"Supplier opening balance", "Opening Balance",
         [](const std::string& t) {
             supplier_rules::FormInput in;
             in.openingBalance = t;
             return byError(supplier_rules::openingBalanceError(in));
         },
         false, true},
        {"Commission rate", "rate", [](const std::string& t) { return byError(staff_rules::checkRate(t).error); }},
        {"Tier sales target", "Sales target",
         [](const std::string& t) {
             // A single tier whose other entries are fixed and valid, so the message can concern
             // only the target.
             return byError(staff_rules::checkTiers({{"Tier 1", t, "0", "100"}}).error);
         }},
        {"Stock count", "Count of Noodles",
         [noodles](const std::string& t) { return byError(stock_rules::checkCounts({noodles}, {t}).error); }, true},
        {"Stock adjustment", "New Stock Quantity",
         [](const std::string& t) { return byError(stock_rules::newStockError(t).value_or("")); }, true},
        {"Reorder level", "Reorder Level", [](const std::string& t) { return byError(godown_rules::reorderLevelError(t)); },
         true},
        {"Trip close deposit", "Cash Deposited",
         [](const std::string& t) { return byError(trip_close::depositError(t).value_or("")); }},
        {"Trip close expense", "Amount", [](const std::string& t) { return byError(trip_close::expenseAmountError(t)); }},
        {"Trip close damage", "Quantity", [](const std::string& t) { return byError(trip_close::damageQuantityError(t)); },
         true},
        {"Truck trip quantity", "Total Qty (Kg)",
         [](const std::string& t) { return byError(truck_rules::numberError(t, "Total Qty (Kg)").value_or("")); }},
        {"Truck trip expense", "Amount",
         [](const std::string& t) { return byError(truck_rules::tripExpenseError(t).value_or("")); }},
        {"Truck premium", "Premium Amount",
         [](const std::string& t) {
             // This rule returns one message for the whole form, so the name and plate have to be
             // filled in; left empty, they could be refused in place of the premium.
             truck_rules::TruckInput in;
             in.name = "Tata";
             in.numberPlate = "BA 1 KHA 2345";
             in.premium = t;
             return byError(truck_rules::truckError(in).value_or(""));
         }},
    };
}

// Tries every text on every field. Whether a text is refused follows from its kind and the field's
// two flags, so a new text or field needs one row and no new assertions.
TEST(NumberFields, EveryFieldRefusesByNameOrReadsRight) {
    struct Typed {
        std::string text;
        // Unreadable is refused everywhere and Taken is accepted everywhere. Negative passes only
        // where negativeTaken is set, and HalfPiece passes wherever wholePieces is not.
        enum { Unreadable, Taken, Negative, HalfPiece } kind;
        // Compared for Taken alone; the other kinds leave it at 0, which says nothing about what
        // they should read as.
        double value = 0;
    };
    // Several of these would slip through a plain C conversion: "0x10" reads as 16, "nan" is
    // accepted, "1e999" overflows to infinity and "1,00" stops at 1. Nepali digits are taken,
    // while the Arabic ones in the second entry are not.
    const std::vector<Typed> typed = {
        {"0x10", Typed::Unreadable},  {"١٢", Typed::Unreadable},    {"abc", Typed::Unreadable},
        {"1,0,0", Typed::Unreadable}, {"nan", Typed::Unreadable},   {"1e999", Typed::Unreadable},
        {"१२", Typed::Taken, 12},     {" 12 ", Typed::Taken, 12},   {"1,00", Typed::Unreadable},
        {"-5", Typed::Negative},      {"12.5", Typed::HalfPiece},
    };
    for (const Field& f : everyField()) {
        for (const Typed& t : typed) {
            // Names the form and the text in a failure; without it, the same assertion would fail
            // in a loop with no hint of the row.
            SCOPED_TRACE(f.form + ": \"" + t.text + "\"");
            const Reading r = f.read(t.text);
            // For example, "-5" is refused as an expense amount but taken as an opening balance,
            // and "12.5" is refused as an order quantity but taken as an order price.
            const bool refused = t.kind == Typed::Unreadable || (t.kind == Typed::Negative && !f.negativeTaken) ||
                                 (t.kind == Typed::HalfPiece && f.wholePieces);
            if (refused) {
                // Only the field's name is required, so the wording around it may change. An empty
                // refusal fails here too, since the name is not found in it.
                EXPECT_NE(r.refusal.find(f.label), std::string::npos) << r.refusal;
            } else {
                EXPECT_EQ(r.refusal, "");
                // Fields that report no figure are skipped here; for them an empty refusal is all
                // that can be checked.
                if (t.kind == Typed::Taken && r.value) EXPECT_DOUBLE_EQ(*r.value, t.value);
            }
        }
    }
}

TEST(NumberFields, APartOfAPieceIsRefusedInAnyUnit) {
    // 0.5 of a 24-piece carton is 12 pieces; 0.3 of one is 7.2.
    EXPECT_EQ(order_rules::readLine("0.5", "550", 24, "pcs", 550).quantity, 0.5);
    // The message speaks of pcs, the unit that cannot be split, even though the quantity was typed
    // in cartons.
    EXPECT_EQ(order_rules::readLine("0.3", "550", 24, "pcs", 550).error, "Quantity must be a whole number of pcs");
    EXPECT_EQ(order_rules::readLine("2.7", "25", 1, "pcs", 25).error, "Quantity must be a whole number of pcs");
    const ProductModel noodles = pieceProduct();
    const SellingUnit carton{"Carton", 24, 550};
    const auto half = van_report::pick(noodles, carton, "0.5", true, {});
    ASSERT_TRUE(half.item);
    // The van load keeps the pieces, 0.5 × 24 = 12, whereas the order line above keeps the 0.5 as
    // typed.
    EXPECT_EQ(half.item->baseQuantity, 12);
    EXPECT_EQ(van_report::pick(noodles, carton, "0.3", true, {}).refusal, "Quantity must be a whole number of pcs");
    EXPECT_EQ(purchase_entry::lineFromUnit(noodles, carton, {"0.3", "480", "0"}).error,
              "Quantity must be a whole number of pcs");
}

}  // namespace
}  // namespace tallyvo
