/*
 * Fills the shared account ledger page with suppliers. The list read at opening stays in
 * suppliers_, and searching and choosing work on it without another read. Choosing one stores a
 * copy in selected_ and passes it to openLedger; readLedger then takes its supplier from
 * selected_, so the selection has to come first. Both reads run through runAsync: the work lambdas
 * hold only copies and the service pointer, and members change in the callbacks.
 */
#include "screens/suppliers/supplier_ledger_screen.h"

#include <algorithm>
#include <stdexcept>

#include "components/async_call.h"
#include "components/qt_text.h"
#include "core/app_context.h"
#include "services/firestore_service.h"
#include "services/service_log.h"
#include "utils/supplier_rules.h"

namespace tallyvo {

namespace {

// The switch has no default: a type added to kSupplierLedgerTypes without a case here keeps an
// empty glyph and colour.
std::vector<AccountLedgerScreen::KindLook> supplierKinds() {
    std::vector<AccountLedgerScreen::KindLook> out;
    for (SupplierLedgerType t : kSupplierLedgerTypes) {
        AccountLedgerScreen::KindLook look{q(std::string(supplierLedgerTypeLabel(t))), {}, {}, false};
        switch (t) {
        case SupplierLedgerType::openingBalance: look.glyph = QStringLiteral("\u2696"), look.colour = QColor(0x60, 0x7D, 0x8B); break;
        case SupplierLedgerType::purchase: look.glyph = QStringLiteral("\U0001F6CD"), look.colour = QColor(kRed), look.ageBadge = true; break;
        case SupplierLedgerType::paymentAtPurchase: look.glyph = QStringLiteral("\u20B9"), look.colour = QColor(kGreen); break;
        case SupplierLedgerType::supplierPayment: look.glyph = QStringLiteral("\u27A4"), look.colour = QColor(kTeal); break;
        }
        out.push_back(look);
    }
    return out;
}

// The balance is the one stored with the supplier, not a sum of the ledger rows.
LedgerParty partyOf(const SupplierModel& s) { return {s.id, s.name, s.phone, s.contactPerson, s.outstandingBalance}; }

struct SupplierLedgerRead {
    std::vector<LedgerRow> rows;
    QString warning;
};

}  // namespace

SupplierLedgerScreen::SupplierLedgerScreen(AppContext& ctx, QWidget* parent)
    : AccountLedgerScreen(ctx,
                          {QStringLiteral("Supplier Ledger"), QStringLiteral("Supplier"), QStringLiteral("suppliers"),
                           LedgerStatement::Party::supplier},
                          supplierKinds(), parent) {
    setObjectName(QStringLiteral("supplierLedgerScreen"));
    // The base constructor has finished by now, so this call reaches the override below.
    readParties();
}

// Read once, when the screen opens: going back or "Refresh" keeps them.
void SupplierLedgerScreen::readParties() {
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs] {
            if (!fs) throw std::runtime_error("no database");
            return fs->getSuppliers();  // by name, character codes
        },
        [this](std::vector<SupplierModel> list) {
            suppliers_ = std::move(list);
            showParties();
        },
        [this](const QString& e) {
            // A failed read leaves no suppliers to search, so matchingParties gives an empty list.
            suppliers_.clear();
            partiesFailed(e);
        },
        AsyncOptions{.busy = false});
}

std::vector<LedgerParty> SupplierLedgerScreen::matchingParties(const std::string& text) const {
    std::vector<LedgerParty> out;
    for (const auto& s : supplier_rules::searchByNameOrPhone(suppliers_, text)) out.push_back(partyOf(s));
    return out;
}

void SupplierLedgerScreen::partyChosen(const std::string& id) {
    // An id that is not in the loaded list changes nothing; the earlier selection stays.
    const auto it = std::find_if(suppliers_.begin(), suppliers_.end(), [&](const SupplierModel& s) { return s.id == id; });
    if (it != suppliers_.end()) selectSupplier(*it);
}

void SupplierLedgerScreen::selectSupplier(const SupplierModel& supplier) {
    selected_ = supplier;
    openLedger(partyOf(supplier), supplier.openingBalance);
}

// The serial goes back untouched with the rows or the error, so the base can tell which request an
// answer belongs to. The supplier is copied into the work, so a later choice cannot change what
// this read fetches.
void SupplierLedgerScreen::readLedger(int serial) {
    if (!selected_) return;
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs, supplier = *selected_] {
            if (!fs) throw std::runtime_error("no database");
            // The supplier's own bills, newest first; a failed read is an error.
            const auto bills = fs->getPurchasesBySupplier(supplier.id);
            SupplierLedgerRead read;
            std::vector<SupplierPaymentModel> payments;
            try {
                SupplierPaymentQuery q;
                q.supplierId = supplier.id;
                payments = fs->getSupplierPayments(q);
            } catch (const std::exception& e) {
                // Only the payments read is caught here. The list stays empty and the ledger is
                // still built from the opening balance and the bills, with the warning carried
                // beside the rows.
                logLine(std::string("Error loading supplier payments: ") + e.what());
                read.warning = QStringLiteral("Payments could not be loaded; balance incomplete");
            }
            read.rows = asLedgerRows(buildSupplierLedger(supplier, bills, payments));
            return read;
        },
        [this, serial](SupplierLedgerRead read) { ledgerRead(serial, std::move(read.rows), read.warning); },
        [this, serial](const QString& e) { ledgerFailed(serial, e); }, AsyncOptions{.busy = false});
}

}  // namespace tallyvo

#include "moc_supplier_ledger_screen.cpp"
