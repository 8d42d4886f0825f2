/*
 * Tests how a supplier's opening balance, bills and payments become one dated account with a
 * running balance. Debits raise what is owed and credits lower it, so a negative balance means the
 * supplier has been overpaid or started in credit. The helpers build the input models,
 * buildSupplierLedger merges them, and the rows are checked first as compact strings for order and
 * arithmetic, then field by field for their texts.
 */
#include "utils/supplier_ledger.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tallyvo {
namespace {

using Row = SupplierLedgerType;

// Calls that give only a day all land on 10:00, which is how the cases below get rows at exactly
// the same moment.
DateTime marchAt(int d, int h = 10, int m = 0) { return DateTime::local(2025, 3, d, h, m); }

SupplierModel supplier(double opening) {
    SupplierModel s;
    s.id = "s1";
    s.name = "Shree Ram Traders";
    s.openingBalance = opening;
    // Creation at 09:00 on the 1st comes before every bill and payment used here, so an opening
    // row sorts to the top.
    s.createdAt = marchAt(1, 9);
    return s;
}

PurchaseModel bill(const char* id, DateTime when, double total, double discount, double paid) {
    PurchaseModel p;
    p.id = id;
    p.supplierId = "s1";
    p.supplierName = "Shree Ram Traders";
    p.date = when;
    p.totalAmount = total;
    p.billDiscount = discount;
    p.paidAmount = paid;
    p.paymentMethod = "Credit";
    // The two items differ on purpose: rice has a second name and a whole quantity, salt has one
    // name and a fraction. The item text must handle both.
    PurchaseItemModel rice;
    rice.productName = "Rice";
    rice.productNameNepali = "चामल";
    rice.quantity = 10;
    PurchaseItemModel salt;
    salt.productName = "Salt";
    salt.quantity = 2.5;
    p.items = {rice, salt};
    return p;
}

// Notes may be absent or present but empty, and the ledger text treats the two differently.
SupplierPaymentModel payment(const char* id, DateTime when, double amount, std::optional<std::string> notes) {
    SupplierPaymentModel p;
    p.id = id;
    p.supplierId = "s1";
    p.amount = amount;
    p.paymentMode = "cash";
    p.notes = std::move(notes);
    p.paymentDate = when;
    p.createdByRole = "owner";
    return p;
}

// "reference debit/credit=balance" per row.
std::string describe(const std::vector<SupplierLedgerEntry>& rows) {
    // Streams print doubles with six significant digits by default, so amounts in the cases must
    // stay short: 1000000 would come out as 1e+06. The separator is written only once the stream
    // holds something, so an empty ledger gives an empty string.
    std::ostringstream out;
    for (const auto& r : rows) {
        if (out.tellp() > 0) out << " | ";
        out << r.reference << " " << r.debit << "/" << r.credit << "=" << r.balance;
    }
    return out.str();
}

TEST(SupplierLedger, RowsInDateOrderWithRunningBalance) {
    struct Case {
        const char* what;
        double opening;
        std::vector<PurchaseModel> bills;
        std::vector<SupplierPaymentModel> payments;
        std::string rows;
    };
    // In the discount case the bill debits 10000 - 500 = 9500, taking 1000 to 10500, and the 2000
    // paid with it brings that to 8500. In the interleaved case the balance runs -20, 80, -20,
    // -70, 230. Where dates tie, bills stay in the order given, each followed at once by its paid
    // row, and payments come after them.
    const std::vector<Case> cases = {
        {"no opening row for 0", 0, {}, {}, ""},
        {"a negative opening is a credit at creation", -500, {}, {}, "Opening Balance 0/500=-500"},
        {"a bill less its discount, then what was paid with it",
         1000,
         {bill("pur-0001-abcdef", marchAt(5), 10000, 500, 2000)},
         {},
         "Opening Balance 1000/0=1000 | PUR-pur-0001-abcdef 9500/0=10500 | PUR-pur-0001-abcdef (Paid) 0/2000=8500"},
        {"an unpaid bill has no paid row",
         0,
         {bill("p7", marchAt(3), 400, 0, 0)},
         {payment("1741234567890-ab12cd34", marchAt(4), 150, std::nullopt)},
         "PUR-p7 400/0=400 | PAY-1741234567890-ab12cd34 0/150=250"},
        // Payments are numbered by the millisecond: two saved 100 ms apart
        // share their first 8 characters and must still read apart.
        {"every reference is the whole id",
         0,
         {bill("1741234567000", marchAt(3), 400, 0, 0), bill("1741234567500", marchAt(3, 11), 300, 0, 0)},
         {payment("1741234567890", marchAt(4), 150, std::nullopt), payment("1741234567990", marchAt(4, 11), 50, std::nullopt)},
         "PUR-1741234567000 400/0=400 | PUR-1741234567500 300/0=700 | PAY-1741234567890 0/150=550 | "
         "PAY-1741234567990 0/50=500"},
        {"bills newest first from the query, payments interleaved by date",
         0,
         {bill("b2", marchAt(9), 300, 0, 0), bill("b1", marchAt(2), 100, 0, 100)},
         {payment("pay9", marchAt(9, 8), 50, "advance"), payment("pay1", marchAt(1), 20, std::nullopt)},
         "PAY-pay1 0/20=-20 | PUR-b1 100/0=80 | PUR-b1 (Paid) 0/100=-20 | PAY-pay9 0/50=-70 | PUR-b2 300/0=230"},
        {"a bill and its paid row keep their order at one moment",
         0,
         {bill("b1", marchAt(2), 100, 0, 100), bill("b0", marchAt(2), 70, 0, 0)},
         {payment("px", marchAt(2), 5, std::nullopt)},
         "PUR-b1 100/0=100 | PUR-b1 (Paid) 0/100=0 | PUR-b0 70/0=70 | PAY-px 0/5=65"},
    };
    for (const auto& c : cases) {
        // Bills and payments are passed just as listed, sometimes newest first, so the date order
        // has to come from the ledger itself.
        const auto rows = buildSupplierLedger(supplier(c.opening), c.bills, c.payments);
        EXPECT_EQ(describe(rows), c.rows) << c.what;
    }
}

TEST(SupplierLedger, RowTexts) {
    const auto rows = buildSupplierLedger(supplier(-500), {bill("pur-0001-abcdef", marchAt(5), 10000, 500, 2000)},
                                          {payment("pay-1", marchAt(6), 100, "advance"), payment("pay-2", marchAt(7), 1, ""),
                                           payment("pay-3", marchAt(8), 1, std::nullopt)});
    // Stops the test on a wrong count, because the checks below index rows up to 5 directly.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].type, Row::openingBalance);
    EXPECT_EQ(rows[0].date, marchAt(1, 9));
    EXPECT_EQ(rows[0].description, "Account opening balance");
    EXPECT_EQ(rows[0].by, "-");
    EXPECT_EQ(rows[1].type, Row::purchase);
    EXPECT_EQ(rows[1].description, "2 items \u2022 Credit");
    // Quantities keep at least one decimal, so 10 reads as 10.0. The fallback turns missing items
    // into a plain mismatch.
    EXPECT_EQ(rows[1].items.value_or(""), "Rice/चामल ×10.0, Salt ×2.5");
    EXPECT_EQ(rows[1].by, "Shree Ram Traders");
    EXPECT_EQ(rows[2].type, Row::paymentAtPurchase);
    // The paid row carries the bill's own moment, so only the handling of ties keeps it below its
    // bill.
    EXPECT_EQ(rows[2].date, rows[1].date);
    EXPECT_EQ(rows[2].description, "Payment at purchase \u2022 Credit");
    EXPECT_FALSE(rows[2].items.has_value());
    EXPECT_EQ(rows[3].type, Row::supplierPayment);
    EXPECT_EQ(rows[3].description, "Payment \u2022 cash \u2022 advance");
    EXPECT_EQ(rows[3].by, "owner");
    // An empty note still adds its bullet and trailing space; only an absent note leaves them out,
    // as the next row shows.
    EXPECT_EQ(rows[4].description, "Payment \u2022 cash \u2022 ");
    EXPECT_EQ(rows[5].description, "Payment \u2022 cash");
    // The bill and its paid row together add 7,500 to what is owed.
    EXPECT_DOUBLE_EQ(rows[2].balance - rows[0].balance, 7500);
    // Only types listed in kSupplierLedgerTypes are checked for a label, so a new type must be
    // added there to be covered.
    for (Row t : kSupplierLedgerTypes) EXPECT_FALSE(supplierLedgerTypeLabel(t).empty());
    EXPECT_EQ(supplierLedgerTypeLabel(Row::paymentAtPurchase), "Paid at Purchase");
}

}  // namespace
}  // namespace tallyvo
