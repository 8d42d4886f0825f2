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

struct PaymentLoad {
    std::vector<SupplierModel> suppliers;
    std::vector<SupplierPaymentModel> recent;
};

// How one save ended; each kind has its own message.
struct PaymentSaveOutcome {
    enum Kind { saved, offline, writeFailed, failed } kind = saved;
    SupplierPaymentModel stored{};
    std::string error{};
};

PaymentFormTexts supplierPaymentTexts() {
    PaymentFormTexts t;
    t.screenName = QStringLiteral("supplierPaymentEntryScreen");
    t.formName = QStringLiteral("paymentForm");
    t.heading = QStringLiteral("New Supplier Payment");
    t.partyLabel = QStringLiteral("Supplier *");
    t.partyFieldName = QStringLiteral("supplierField");
    t.outstandingName = QStringLiteral("outstandingBox");
    t.amountLabel = QStringLiteral("Amount *");
    t.amountPrefix = true;
    t.modeTexts[0] = QStringLiteral("💵 Cash");
    t.modeTexts[1] = QStringLiteral("🏦 Bank");
    t.modeTexts[2] = QStringLiteral("📄 Cheque");
    t.referenceLabel = QStringLiteral("Reference / UTR Number");
    t.dateLabel = QStringLiteral("Payment Date");
    t.dateButtonName = QStringLiteral("paymentDateButton");
    t.datePickerName = QStringLiteral("paymentDatePicker");
    t.saveButtonName = QStringLiteral("saveButton");
    t.recentHeading = QStringLiteral("Recent Supplier Payments");
    t.noRecentText = QStringLiteral("No recent supplier payments");
    return t;
}

}  // namespace

SupplierPaymentEntryScreen::SupplierPaymentEntryScreen(AppContext& ctx, std::shared_ptr<SupplierPaymentBackend> backend,
                                                       std::chrono::milliseconds cloudLimit, QWidget* parent)
    : PaymentEntryForm(ctx, QStringLiteral("Supplier Payment"), parent),
      backend_(std::move(backend)),
      cloudLimit_(cloudLimit) {
    build(supplierPaymentTexts());
    render();
    // Loads once the page is in place, as after the first frame.
    QMetaObject::invokeMethod(this, &SupplierPaymentEntryScreen::loadData, Qt::QueuedConnection);
}

SupplierPaymentEntryScreen::SupplierPaymentEntryScreen(AppContext& ctx, QWidget* parent)
    : SupplierPaymentEntryScreen(ctx, servicesSupplierPaymentBackend(ctx), kSupplierPaymentLimit, parent) {}

void SupplierPaymentEntryScreen::loadData() {
    auto backend = backend_;
    loadWith(
        [backend] {
            PaymentLoad out;
            out.suppliers = backend->suppliers();
            std::stable_sort(out.suppliers.begin(), out.suppliers.end(),
                             [](const SupplierModel& a, const SupplierModel& b) { return a.name < b.name; });
            out.suppliers = supplier_rules::activeOnly(out.suppliers);
            try {
                const DateTime now = clock::now();
                SupplierPaymentQuery q;
                q.startDate = supplier_rules::recentWindowStart(now);
                q.endDate = now;
                out.recent = supplier_rules::recentPayments(backend->payments(q));
            } catch (const std::exception& e) {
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

QString SupplierPaymentEntryScreen::partyText() const {
    return QStringLiteral("⛟  ") + (selected_ ? q(selected_->name) : QStringLiteral("Tap to search supplier...")) +
           QStringLiteral("   🔍");
}

void SupplierPaymentEntryScreen::renderOutstanding(QLabel* line) {
    const bool owes = selected_->outstandingBalance > 0;
    line->setText((owes ? QStringLiteral("⚠ ") : QStringLiteral("✔ ")) + QStringLiteral("Outstanding: ") +
                  money(selected_->outstandingBalance));
    line->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; background: %2; border-radius: 6px; "
                                       "padding: 8px;")
                            .arg(owes ? kRed : kGreen,
                                 owes ? QStringLiteral("rgba(211,47,47,25)") : QStringLiteral("rgba(56,142,60,25)")));
}

QString SupplierPaymentEntryScreen::dayText(const DateTime& day, bool cheque) const {
    if (cheque) return q(fmt::ddMMyyyy(day));
    return q(fmt::ddMMyyyy(day) + "  (" + NepaliDateHelper::formatBSOnly(day) + ")");
}

QString SupplierPaymentEntryScreen::saveText() const { return QStringLiteral("💾 Save Supplier Payment"); }

std::pair<DateTime, DateTime> SupplierPaymentEntryScreen::dayRange(bool cheque) const {
    return {DateTime::local(2020, 1, 1),
            cheque ? DateTime::local(2030, 1, 1) : clock::now().addMicros(DateTime::kMicrosPerDay)};
}

bool SupplierPaymentEntryScreen::addRecentRows(QWidget* box, QVBoxLayout* layout) {
    for (const auto& p : recent_) {
        auto* row = card(QStringLiteral("recentPayment"), box);
        auto* h = new QHBoxLayout(row);
        const QString icon = p.paymentMode == "cash"   ? QStringLiteral("💵")
                             : p.paymentMode == "bank" ? QStringLiteral("🏦")
                                                       : QStringLiteral("📄");
        h->addWidget(label(icon, {}, row, nullptr, false, 20));
        auto* mid = new QVBoxLayout;
        mid->addWidget(label(q(p.supplierName), QStringLiteral("recentName"), row, nullptr, true));
        mid->addWidget(label(q(fmt::ddMMyyyy(p.paymentDate) + "  •  " + p.paymentMode), QStringLiteral("recentLine"),
                             row, kGrey, false, 11));
        h->addLayout(mid, 1);
        h->addWidget(label(money(p.amount), QStringLiteral("recentAmount"), row, kGreen, true));
        layout->addWidget(row);
    }
    return !recent_.empty();
}

void SupplierPaymentEntryScreen::showSupplierSearchDialog() {
    // The dialog's own copy, taken when it opens.
    const auto offered = std::make_shared<const std::vector<SupplierModel>>(suppliers_);
    auto shown = std::make_shared<std::vector<SupplierModel>>();
    openPartyPicker(
        {QStringLiteral("supplierPicker"), QStringLiteral("Select Supplier"), QStringLiteral("supplierSearch"),
         QStringLiteral("🔍 Search by name or phone..."), QStringLiteral("supplierList"),
         QStringLiteral("No suppliers found"), QStringLiteral("noSuppliers")},
        [offered, shown](QListWidget* list, const QString& search) {
            *shown = supplier_rules::searchByNameOrPhone(*offered, s(search));
            for (const auto& sup : *shown) {
                auto* item = new QListWidgetItem(list);
                auto* row = new QWidget(list);
                auto* h = new QHBoxLayout(row);
                h->setContentsMargins(8, 4, 8, 4);
                auto* mid = new QVBoxLayout;
                mid->setSpacing(0);
                mid->addWidget(label(q(sup.name), QStringLiteral("pickName"), row, nullptr, true));
                mid->addWidget(label(q(sup.phone + "  •  Balance: " + fmt::money(sup.outstandingBalance)), {}, row,
                                     kGrey, false, 11));
                h->addLayout(mid, 1);
                if (sup.outstandingBalance > 0) h->addWidget(label(money(sup.outstandingBalance), {}, row, kRed, true));
                setPickRowWidget(list, item, row);
            }
            return static_cast<int>(shown->size());
        },
        [this, shown](int row) { chooseSupplier(shown->at(static_cast<std::size_t>(row))); },
        [](AppDialog* dialog, QListWidget* list, QLabel* none) {
            dialog->resize(460, 480);
            list->setFixedHeight(400);
            none->setAlignment(Qt::AlignCenter);
        });
}

void SupplierPaymentEntryScreen::chooseSupplier(const SupplierModel& supplier) {
    selected_ = supplier;
    render();
}

void SupplierPaymentEntryScreen::savePayment() {
    if (saving_) return;
    const Entry e = entry();
    supplier_rules::PaymentInput in;
    in.amount = e.amount;
    const std::optional<std::string> error = supplier_rules::amountError(in.amount);
    markField(amountError_, amount_, error.value_or(""));
    if (error) {
        emit saveEnded(false);
        return;
    }
    if (!selected_) return refuseSave(QStringLiteral("Please select a supplier"));
    in.mode = e.mode;
    in.reference = e.reference;
    in.chequeNumber = e.chequeNumber;
    in.bankName = e.bankName;
    in.notes = e.notes;
    in.paymentDate = e.date;
    in.chequeDate = e.chequeDate;
    const std::string id = startSave();
    auto backend = backend_;
    const SupplierModel supplier = *selected_;
    const auto limit = cloudLimit_;
    runAsync(
        this,
        [backend, in, supplier, id, limit] {
            PaymentSaveOutcome out;
            try {
                const std::optional<UserModel> user = backend->currentUser();
                if (!user) throw std::runtime_error("User not logged in");
                const SupplierPaymentModel record =
                    supplier_rules::paymentRecord(in, supplier, *user, id, clock::now());
                if (!backend->isOnline()) {
                    out.kind = PaymentSaveOutcome::offline;
                    return out;
                }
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
            saveStored([&] { showSuccess(this, q(supplier_rules::savedMessage(r.stored))); });
        },
        [this](const QString& e) { saveFailed(QStringLiteral("Error: ") + e); },
        AsyncOptions{.busy = false});
}

}  // namespace tallyvo
