/*
 * Turns a supplier, its bills and its separate payments into one list of ledger rows. Each source
 * appends rows holding a debit or a credit and a balance of 0.0, and ledger::orderAndBalance then
 * works on the full list in place, so it has to run last. The text helpers only build strings for
 * those rows and keep no state.
 */
#include "utils/supplier_ledger.h"

#include "utils/formats.h"

namespace tallyvo {

std::string_view supplierLedgerTypeLabel(SupplierLedgerType type) {
    switch (type) {
    case SupplierLedgerType::openingBalance: return "Opening Balance";
    case SupplierLedgerType::purchase: return "Purchases";
    case SupplierLedgerType::paymentAtPurchase: return "Paid at Purchase";
    case SupplierLedgerType::supplierPayment: return "Supplier Payment";
    }
    // Reached only by a value outside the four enumerators.
    return "";
}

std::string purchaseItemsText(const PurchaseModel& purchase) {
    std::string out;
    for (const auto& l : purchase.items) {
        if (!out.empty()) out += ", ";
        out += ledger::productLine(l.productName, l.productNameNepali, fmt::quantity(l.quantity));
    }
    return out;
}

std::string supplierPaymentDescription(const SupplierPaymentModel& payment) {
    std::string out = "Payment \u2022 " + payment.paymentMode;
    if (payment.notes) out += " \u2022 " + *payment.notes;
    return out;
}

std::vector<SupplierLedgerEntry> buildSupplierLedger(const SupplierModel& supplier,
                                                     const std::vector<PurchaseModel>& purchases,
                                                     const std::vector<SupplierPaymentModel>& payments) {
    using T = SupplierLedgerType;
    std::vector<SupplierLedgerEntry> rows;
    // The most rows there can be, so the vector never regrows: 3 bills and 2 payments reserve 1 +
    // 6 + 2 = 9.
    rows.reserve(1 + 2 * purchases.size() + payments.size());
    const double opening = supplier.openingBalance;
    // The sign picks the column, so neither holds a negative: 500 is a debit of 500, -500 a credit
    // of 500, and 0 gives no row.
    if (opening != 0.0)
        rows.push_back({supplier.createdAt, T::openingBalance, "Opening Balance", "Account opening balance",
                        opening > 0 ? opening : 0.0, opening < 0 ? -opening : 0.0, std::nullopt, "-", 0.0});
    for (const auto& p : purchases) {
        // Whole ids: bills and payments are numbered by the millisecond, so
        // a cut id would give two close payments one reference.
        std::string reference = "PUR-" + p.id;
        rows.push_back({p.date, T::purchase, reference,
                        std::to_string(p.items.size()) + " items \u2022 " + p.paymentMethod, 0.0, 0.0,
                        purchaseItemsText(p), p.supplierName, 0.0});
        // Must come before the paid row is pushed, while back() is still this bill's row. A total
        // of 1000 with a discount of 50 debits 950.
        rows.back().debit = p.totalAmount - p.billDiscount;
        if (p.paidAmount > 0)
            rows.push_back({p.date, T::paymentAtPurchase, reference + " (Paid)",
                            "Payment at purchase \u2022 " + p.paymentMethod, 0.0, p.paidAmount, std::nullopt,
                            p.supplierName, 0.0});
    }
    for (const auto& pay : payments)
        rows.push_back({pay.paymentDate, T::supplierPayment, "PAY-" + pay.id,
                        supplierPaymentDescription(pay), 0.0, pay.amount, std::nullopt, pay.createdByRole, 0.0});
    ledger::orderAndBalance(rows);
    return rows;
}

}  // namespace tallyvo
