/*
 * Supplies the supplier side of the shared payment form. loadData fills suppliers_ and recent_;
 * opening the picker copies suppliers_ into offered_, fillPicker narrows that to picked_, and
 * pickRow turns a row number into selected_. savePayment checks the entry, writes in the
 * background and turns the outcome into a message. Background work holds the backend by shared
 * pointer and copies of the rest, so members change only outside it.
 */
#include "screens/suppliers/supplier_payment_entry_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "components/dialogs.h"
#include "components/pick_list.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/theme.h"
#include "screens/customers/customer_ui.h"
#include "services/firestore_service.h"
#include "services/service_log.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"
#include "utils/supplier_rules.h"

namespace tallyvo {

using namespace customer_ui;

namespace {

// Carries both reads back together, so the two member lists are replaced in the same step.
struct PaymentLoad {
    std::vector<SupplierModel> suppliers;
    std::vector<SupplierPaymentModel> recent;
};

// How one save ended; each kind has its own message.
struct PaymentSaveOutcome {
    // offline means no write was tried, writeFailed that the write raised or outlasted its limit,
    // and failed that something before it went wrong, such as no user being logged in.
    enum Kind { saved, offline, writeFailed, failed } kind = saved;
    SupplierPaymentModel stored{};
    std::string error{};
};

}  // namespace

// A null backend means the real services from the context; a caller can pass its own instead.
SupplierPaymentEntryScreen::SupplierPaymentEntryScreen(AppContext& ctx, std::shared_ptr<SupplierPaymentBackend> backend,
                                                       std::chrono::milliseconds cloudLimit, QWidget* parent)
    : PaymentEntryForm(ctx, PaymentKind::supplierPayment, cloudLimit, parent),
      backend_(backend ? std::move(backend) : servicesSupplierPaymentBackend(ctx)) {
    // Called here and not from the base constructor, where this class's overrides could not be
    // reached yet and backend_ would not be set.
    build();
}

void SupplierPaymentEntryScreen::loadData() {
    loadWith(
        [backend = backend_] {
            PaymentLoad out;
            out.suppliers = backend->suppliers();
            // Names compare by character code, so "Zed" comes before "amit"; equal names keep the
            // order the backend gave.
            std::stable_sort(out.suppliers.begin(), out.suppliers.end(),
                             [](const SupplierModel& a, const SupplierModel& b) { return a.name < b.name; });
            out.suppliers = supplier_rules::activeOnly(out.suppliers);
            try {
                // The time is read once, so both ends of the window rest on the same moment.
                const DateTime now = clock::now();
                SupplierPaymentQuery q;
                q.startDate = supplier_rules::recentWindowStart(now);
                q.endDate = now;
                out.recent = supplier_rules::recentPayments(backend->payments(q));
            } catch (const std::exception& e) {
                // Recent payments are only an extra: if they cannot be read the list stays empty
                // and the form still gets its suppliers. A failed supplier read is not caught here
                // and fails the whole load.
                logLine(std::string("Error loading recent payments: ") + e.what());
            }
            return out;
        },
        [this](PaymentLoad& r) {
            suppliers_ = std::move(r.suppliers);
            recent_ = std::move(r.recent);
        },
        [](PaymentLoad&) {});
}

std::optional<PaymentEntryForm::Party> SupplierPaymentEntryScreen::party() const {
    if (!selected_) return std::nullopt;
    return Party{q(selected_->name), selected_->outstandingBalance};
}

std::vector<PaymentEntryForm::RecentRow> SupplierPaymentEntryScreen::recentRows() const {
    std::vector<RecentRow> rows;
    for (const auto& p : recent_) {
        // Any mode other than "cash" or "bank" gets the page icon.
        const QString icon = p.paymentMode == "cash"   ? QStringLiteral("💵")
                             : p.paymentMode == "bank" ? QStringLiteral("🏦")
                                                       : QStringLiteral("📄");
        rows.push_back({icon, q(p.supplierName), q(fmt::ddMMyyyy(p.paymentDate) + "  •  " + p.paymentMode), p.amount});
    }
    return rows;
}

void SupplierPaymentEntryScreen::showSupplierSearchDialog() {
    // The picker searches this copy, so replacing suppliers_ while it is open does not change what
    // is offered.
    offered_ = suppliers_;
    openPartyPicker();
}

// Rows are added in the order of picked_, which must stay so because pickRow uses the row number
// as an index into it. The count of matches is returned.
int SupplierPaymentEntryScreen::fillPicker(QListWidget* list, const QString& search) {
    picked_ = supplier_rules::searchByNameOrPhone(offered_, s(search));
    for (const auto& sup : picked_) {
        auto* item = new QListWidgetItem(list);
        auto* row = new QWidget(list);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 4, 8, 4);
        auto* mid = new QVBoxLayout;
        mid->setSpacing(0);
        mid->addWidget(label(q(sup.name), QStringLiteral("pickName"), row, nullptr, true));
        mid->addWidget(
            label(q(sup.phone + "  •  Balance: " + fmt::money(sup.outstandingBalance)), {}, row, kGrey, false, 11));
        h->addLayout(mid, 1);
        // The red amount appears only when something is owed; with a balance of zero or below, the
        // small line under the name is the only place that shows it.
        if (sup.outstandingBalance > 0) h->addWidget(label(money(sup.outstandingBalance), {}, row, kRed, true));
        setPickRowWidget(list, item, row);
    }
    return static_cast<int>(picked_.size());
}

// at() throws for a row outside picked_, including -1, which the cast turns into a huge index.
void SupplierPaymentEntryScreen::pickRow(int row) { chooseSupplier(picked_.at(static_cast<std::size_t>(row))); }

void SupplierPaymentEntryScreen::chooseSupplier(const SupplierModel& supplier) {
    selected_ = supplier;
    render();
}

void SupplierPaymentEntryScreen::savePayment() {
    // A second press while a save is running is dropped, so it cannot start another write.
    if (saving_) return;
    const auto in = entryAs(&supplier_rules::PaymentInput::paymentDate);
    const std::optional<std::string> error = supplier_rules::amountError(in.amount);
    // Marks the field before the check below can return; a valid amount passes an empty text.
    markField(amountError_, amount_, error.value_or(""));
    if (!readyToSave(!error, selected_.has_value(), QStringLiteral("Please select a supplier"))) return;
    // Comes after the checks, so a refused entry never starts a save. The id goes into the record,
    // and it is what lets postSupplierPayment recognise a payment stored by an earlier try.
    const std::string id = startSave();
    runAsync(
        this,
        [backend = backend_, in, supplier = *selected_, id, limit = cloudLimit_] {
            PaymentSaveOutcome out;
            try {
                const std::optional<UserModel> user = backend->currentUser();
                if (!user) throw std::runtime_error("User not logged in");
                const SupplierPaymentModel record =
                    supplier_rules::paymentRecord(in, supplier, *user, id, clock::now());
                // Asked after the user check and the building of the record, so a missing login is
                // reported even when offline.
                if (!backend->isOnline()) {
                    out.kind = PaymentSaveOutcome::offline;
                    return out;
                }
                // The inner try keeps write errors apart from those of the outer one. A wait that
                // ran out also ends here, and that write may still finish later, so writeFailed
                // does not prove that nothing was stored.
                try {
                    out.stored = postSupplierPayment(backend, record, limit);
                } catch (const std::exception& e) {
                    logLine(std::string("Sync failed: ") + e.what());
                    out.kind = PaymentSaveOutcome::writeFailed;
                    out.error = e.what();
                }
            } catch (const std::exception& e) {
                out.kind = PaymentSaveOutcome::failed;
                out.error = e.what();
            }
            return out;
        },
        [this](PaymentSaveOutcome r) {
            // Every failure returns from its own case; only saved breaks out and reaches the
            // success step.
            switch (r.kind) {
                case PaymentSaveOutcome::offline:
                    return saveFailed(
                        QStringLiteral("You are offline. Please connect to internet to save supplier payments."), true);
                case PaymentSaveOutcome::writeFailed:
                    return saveFailed(QStringLiteral("Payment save failed: ") + q(r.error));
                case PaymentSaveOutcome::failed:
                    return saveFailed(QStringLiteral("Error: ") + q(r.error));
                case PaymentSaveOutcome::saved:
                    break;
            }
            // The message is built from the stored payment, not from the entry, so after a retry
            // it tells what was really recorded.
            saveStored([&] { showSuccess(this, q(supplier_rules::savedMessage(r.stored))); });
        },
        [this](const QString& e) { saveFailed(QStringLiteral("Error: ") + e); },
        AsyncOptions{.busy = false});
}

}  // namespace tallyvo

#include "moc_supplier_payment_entry_screen.cpp"
