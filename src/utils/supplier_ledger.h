#pragma once
// A supplier's ledger: the opening balance, every bill and what was paid
// with it, and every separate payment, as rows of the shared account ledger
// (utils/account_ledger.h). Debit means more is owed to the supplier.

#include <string>
#include <string_view>
#include <vector>

#include "models/purchase_model.h"
#include "models/supplier_model.h"
#include "models/supplier_payment_model.h"
#include "utils/account_ledger.h"

namespace tallyvo {

// In the order of the kind drop-down.
enum class SupplierLedgerType { openingBalance, purchase, paymentAtPurchase, supplierPayment };
inline constexpr SupplierLedgerType kSupplierLedgerTypes[] = {
    SupplierLedgerType::openingBalance, SupplierLedgerType::purchase, SupplierLedgerType::paymentAtPurchase,
    SupplierLedgerType::supplierPayment};

using SupplierLedgerEntry = ledger::Entry<SupplierLedgerType>;
using SupplierLedgerFilter = ledger::Filter<SupplierLedgerType>;

// "Opening Balance", "Purchases", "Paid at Purchase", "Supplier Payment".
std::string_view supplierLedgerTypeLabel(SupplierLedgerType type);

// "Rice/चामल ×10.0, Salt ×2.5": a bill's lines with their quantities.
std::string purchaseItemsText(const PurchaseModel& purchase);
// "Payment • cash", "Payment • cash • advance" (notes that are set, even
// empty, add their separator).
std::string supplierPaymentDescription(const SupplierPaymentModel& payment);

// The whole ledger, oldest first with running balances. The records are the
// supplier's own (the caller narrows them); bills are taken in the order
// given, each followed by what was paid with it.
std::vector<SupplierLedgerEntry> buildSupplierLedger(const SupplierModel& supplier,
                                                     const std::vector<PurchaseModel>& purchases,
                                                     const std::vector<SupplierPaymentModel>& payments);

}  // namespace tallyvo
