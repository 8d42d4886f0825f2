#include "screens/suppliers/supplier_payment_entry_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "components/form_completion.h"
#include "components/async_call.h"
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
#include "utils/record_id.h"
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

}  // namespace

SupplierPaymentEntryScreen::SupplierPaymentEntryScreen(AppContext& ctx, std::shared_ptr<SupplierPaymentBackend> backend,
                                                       std::chrono::milliseconds cloudLimit, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Supplier Payment"), parent),
      backend_(std::move(backend)),
      cloudLimit_(cloudLimit),
      paymentDate_(clock::now()),
      chequeDate_(clock::now()) {
    build();
    // Loads once the page is in place, as after the first frame.
    QMetaObject::invokeMethod(this, &SupplierPaymentEntryScreen::loadData, Qt::QueuedConnection);
}

SupplierPaymentEntryScreen::SupplierPaymentEntryScreen(AppContext& ctx, QWidget* parent)
    : SupplierPaymentEntryScreen(ctx, servicesSupplierPaymentBackend(ctx), kSupplierPaymentLimit, parent) {}

void SupplierPaymentEntryScreen::build() {
    setObjectName(QStringLiteral("supplierPaymentEntryScreen"));
    UnsavedInput::watch(this);
    QVBoxLayout* col = nullptr;
    stack_ = busyOrScroll(body(), QStringLiteral("loadingSpinner"), &col);
    bodyLayout()->addWidget(stack_, 1);
    QWidget* page = col->parentWidget();

    auto* form = card(QStringLiteral("paymentForm"), page);
    auto* f = new QVBoxLayout(form);
    f->setSpacing(6);
    f->addWidget(label(QStringLiteral("New Supplier Payment"), {}, form, nullptr, true, 17));
    f->addWidget(label(QStringLiteral("Supplier *"), {}, form, kGrey));
    supplierField_ = new QPushButton(form);
    supplierField_->setObjectName(QStringLiteral("supplierField"));
    connect(supplierField_, &QPushButton::clicked, this, &SupplierPaymentEntryScreen::showSupplierSearchDialog);
    f->addWidget(supplierField_);
    outstanding_ = label({}, QStringLiteral("outstandingBox"), form);
    f->addWidget(outstanding_);

    f->addWidget(label(QStringLiteral("Amount *"), {}, form, kGrey));
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(label(QStringLiteral("Rs. "), {}, form));
    amount_ = new QLineEdit(form);
    amount_->setObjectName(QStringLiteral("amountField"));
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amountRow->addWidget(amount_, 1);
    f->addLayout(amountRow);
    amountError_ = label({}, QStringLiteral("amountError"), form, kRed, false, 12);
    amountError_->hide();
    f->addWidget(amountError_);

    f->addWidget(label(QStringLiteral("Payment Mode"), {}, form, nullptr, true));
    auto* chips = new QHBoxLayout;
    const std::tuple<const char*, const char*, const char*> modes[] = {
        {"cash", "modeCash", "💵 Cash"}, {"bank", "modeBank", "🏦 Bank"}, {"cheque", "modeCheque", "📄 Cheque"}};
    for (const auto& [mode, name, text] : modes) {
        auto* chip = new QPushButton(QString::fromUtf8(text), form);
        chip->setObjectName(QString::fromLatin1(name));
        chip->setProperty("mode", QString::fromLatin1(mode));
        const std::string m = mode;
        connect(chip, &QPushButton::clicked, this, [this, m] { setMode(m); });
        chips->addWidget(chip);
        modeChips_.push_back(chip);
    }
    f->addLayout(chips);

    bankFields_ = new QWidget(form);
    auto* bank = new QVBoxLayout(bankFields_);
    bank->setContentsMargins(0, 0, 0, 0);
    bank->addWidget(label(QStringLiteral("Reference / UTR Number"), {}, bankFields_, kGrey));
    reference_ = new QLineEdit(bankFields_);
    reference_->setObjectName(QStringLiteral("referenceField"));
    bank->addWidget(reference_);
    f->addWidget(bankFields_);

    chequeFields_ = new QWidget(form);
    auto* cheque = new QVBoxLayout(chequeFields_);
    cheque->setContentsMargins(0, 0, 0, 0);
    cheque->addWidget(label(QStringLiteral("Cheque Number"), {}, chequeFields_, kGrey));
    chequeNumber_ = new QLineEdit(chequeFields_);
    chequeNumber_->setObjectName(QStringLiteral("chequeNumberField"));
    cheque->addWidget(chequeNumber_);
    cheque->addWidget(label(QStringLiteral("Bank Name"), {}, chequeFields_, kGrey));
    bankName_ = new QLineEdit(chequeFields_);
    bankName_->setObjectName(QStringLiteral("bankNameField"));
    cheque->addWidget(bankName_);
    cheque->addWidget(label(QStringLiteral("Cheque Date"), {}, chequeFields_, kGrey));
    chequeDateButton_ = new QPushButton(chequeFields_);
    chequeDateButton_->setObjectName(QStringLiteral("chequeDateButton"));
    connect(chequeDateButton_, &QPushButton::clicked, this, [this] { pickDate(true); });
    cheque->addWidget(chequeDateButton_);
    f->addWidget(chequeFields_);

    f->addWidget(label(QStringLiteral("Payment Date"), {}, form, kGrey));
    paymentDateButton_ = new QPushButton(form);
    paymentDateButton_->setObjectName(QStringLiteral("paymentDateButton"));
    connect(paymentDateButton_, &QPushButton::clicked, this, [this] { pickDate(false); });
    f->addWidget(paymentDateButton_);
    f->addWidget(label(QStringLiteral("Notes (optional)"), {}, form, kGrey));
    notes_ = new QPlainTextEdit(form);
    notes_->setObjectName(QStringLiteral("notesField"));
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 2 + 16);
    f->addWidget(notes_);
    saveButton_ = new QPushButton(form);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    saveButton_->setMinimumHeight(44);
    connect(saveButton_, &QPushButton::clicked, this, &SupplierPaymentEntryScreen::savePayment);
    f->addWidget(saveButton_);
    col->addWidget(form);

    col->addWidget(label(QStringLiteral("Recent Supplier Payments"), {}, page, nullptr, true, 16));
    recentBox_ = new QWidget(page);
    recentLayout_ = new QVBoxLayout(recentBox_);
    recentLayout_->setContentsMargins(0, 0, 0, 0);
    recentLayout_->setSpacing(6);
    col->addWidget(recentBox_);
    col->addStretch();
    render();
}

void SupplierPaymentEntryScreen::loadData() {
    loading_ = true;
    render();
    auto backend = backend_;
    runAsync(
        this,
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
        [this](PaymentLoad r) {
            suppliers_ = std::move(r.suppliers);
            recent_ = std::move(r.recent);
            loading_ = false;
            render();
            emit loaded();
        },
        [this](const QString& e) {
            loading_ = false;
            render();
            showError(this, QStringLiteral("Error: ") + e);
            emit loaded();
        },
        AsyncOptions{.busy = false});
}

void SupplierPaymentEntryScreen::render() {
    stack_->setCurrentIndex(loading_ ? 0 : 1);
    supplierField_->setText(QStringLiteral("⛟  ") +
                            (selected_ ? q(selected_->name) : QStringLiteral("Tap to search supplier...")) +
                            QStringLiteral("   🔍"));
    supplierField_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: white; color: %1; "
                                                 "border: 1px solid #BDBDBD; border-radius: 4px; padding: 8px; }")
                                      .arg(selected_ ? QStringLiteral("#212121") : QStringLiteral("#9E9E9E")));
    outstanding_->setVisible(selected_.has_value());
    if (selected_) {
        const bool owes = selected_->outstandingBalance > 0;
        outstanding_->setText((owes ? QStringLiteral("⚠ ") : QStringLiteral("✔ ")) + QStringLiteral("Outstanding: ") +
                              money(selected_->outstandingBalance));
        outstanding_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; background: %2; border-radius: 6px; "
                                                   "padding: 8px;")
                                        .arg(owes ? kRed : kGreen,
                                             owes ? QStringLiteral("rgba(211,47,47,25)")
                                                  : QStringLiteral("rgba(56,142,60,25)")));
    }
    for (QPushButton* chip : modeChips_) {
        const bool on = chip->property("mode").toString() == q(mode_);
        chip->setStyleSheet(on ? QStringLiteral("QPushButton { background: rgba(25,118,210,30); color: %1; "
                                                "border: 2px solid %1; border-radius: 6px; font-weight: bold; "
                                                "padding: 6px; }")
                                     .arg(kBlue)
                               : QStringLiteral("QPushButton { background: #F5F5F5; color: #757575; border: 1px solid "
                                                "#E0E0E0; border-radius: 6px; padding: 6px; }"));
    }
    bankFields_->setVisible(mode_ == "bank");
    chequeFields_->setVisible(mode_ == "cheque");
    chequeDateButton_->setText(q(fmt::ddMMyyyy(chequeDate_)));
    paymentDateButton_->setText(q(fmt::ddMMyyyy(paymentDate_) + "  (" + NepaliDateHelper::formatBSOnly(paymentDate_) +
                                  ")"));
    saveButton_->setEnabled(!saving_);
    saveButton_->setText(saving_ ? QStringLiteral("Saving...") : QStringLiteral("💾 Save Supplier Payment"));
    renderRecent();
}

void SupplierPaymentEntryScreen::renderRecent() {
    while (QLayoutItem* item = recentLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (recent_.empty()) {
        auto* none = card(QStringLiteral("noRecent"), recentBox_);
        auto* l = new QVBoxLayout(none);
        l->addWidget(label(QStringLiteral("No recent supplier payments"), {}, none, kGrey), 0, Qt::AlignHCenter);
        recentLayout_->addWidget(none);
        return;
    }
    for (const auto& p : recent_) {
        auto* row = card(QStringLiteral("recentPayment"), recentBox_);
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
        recentLayout_->addWidget(row);
    }
}

void SupplierPaymentEntryScreen::showSupplierSearchDialog() {
    auto* dialog = new AppDialog(this, QStringLiteral("supplierPicker"), QStringLiteral("Select Supplier"));
    dialog->resize(460, 480);
    auto* search = new QLineEdit(dialog);
    search->setObjectName(QStringLiteral("supplierSearch"));
    search->setPlaceholderText(QStringLiteral("🔍 Search by name or phone..."));
    dialog->contentLayout()->addWidget(search);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("supplierList"));
    list->setFixedHeight(400);
    dialog->contentLayout()->addWidget(list, 1);
    auto* none = label(QStringLiteral("No suppliers found"), QStringLiteral("noSuppliers"), dialog, kGrey);
    none->setAlignment(Qt::AlignCenter);
    dialog->contentLayout()->addWidget(none);
    // The dialog's own copy, taken when it opens.
    const auto offered = std::make_shared<const std::vector<SupplierModel>>(suppliers_);
    auto shown = std::make_shared<std::vector<SupplierModel>>();
    auto fill = [list, none, search, offered, shown] {
        list->clear();
        *shown = supplier_rules::searchByNameOrPhone(*offered, s(search->text()));
        for (const auto& sup : *shown) {
            auto* item = new QListWidgetItem(list);
            auto* row = new QWidget(list);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(8, 4, 8, 4);
            auto* mid = new QVBoxLayout;
            mid->setSpacing(0);
            mid->addWidget(label(q(sup.name), QStringLiteral("pickName"), row, nullptr, true));
            mid->addWidget(label(q(sup.phone + "  •  Balance: " + fmt::money(sup.outstandingBalance)), {}, row, kGrey,
                                 false, 11));
            h->addLayout(mid, 1);
            if (sup.outstandingBalance > 0) h->addWidget(label(money(sup.outstandingBalance), {}, row, kRed, true));
            setPickRowWidget(list, item, row);
        }
        none->setVisible(shown->empty());
        list->setVisible(!shown->empty());
    };
    fill();
    connect(search, &QLineEdit::textChanged, dialog, fill);
    onRowPicked(
        list,
        [this, dialog, shown](int row) {
            const SupplierModel chosen = shown->at(static_cast<std::size_t>(row));
            dialog->accept();
            chooseSupplier(chosen);
        },
        search);
    dialog->openWith({});
    search->setFocus();
}

void SupplierPaymentEntryScreen::chooseSupplier(const SupplierModel& supplier) {
    selected_ = supplier;
    render();
}

void SupplierPaymentEntryScreen::setMode(const std::string& mode) {
    mode_ = mode;
    render();
}

void SupplierPaymentEntryScreen::pickDate(bool cheque) {
    QPointer<SupplierPaymentEntryScreen> self(this);
    pickDay(this, cheque ? QStringLiteral("chequeDatePicker") : QStringLiteral("paymentDatePicker"),
            cheque ? QStringLiteral("Cheque Date") : QStringLiteral("Payment Date"), cheque ? chequeDate_ : paymentDate_,
            DateTime::local(2020, 1, 1), cheque ? DateTime::local(2030, 1, 1) : clock::now().addMicros(DateTime::kMicrosPerDay),
            [self, cheque](const DateTime& d) {
                if (!self) return;
                (cheque ? self->chequeDate_ : self->paymentDate_) = d;
                self->render();
            });
}

void SupplierPaymentEntryScreen::savePayment() {
    if (saving_) return;
    supplier_rules::PaymentInput in;
    in.amount = s(amount_->text());
    const std::optional<std::string> error = supplier_rules::amountError(in.amount);
    amountError_->setText(q(error.value_or("")));
    amountError_->setVisible(error.has_value());
    theme::setFieldError(amount_, error.has_value());
    if (error) {
        emit saveEnded(false);
        return;
    }
    if (!selected_) {
        showError(this, QStringLiteral("Please select a supplier"));
        emit saveEnded(false);
        return;
    }
    in.mode = mode_;
    in.reference = s(reference_->text());
    in.chequeNumber = s(chequeNumber_->text());
    in.bankName = s(bankName_->text());
    in.notes = s(notes_->toPlainText());
    in.paymentDate = paymentDate_;
    in.chequeDate = chequeDate_;
    saving_ = true;
    render();
    // One id until a save succeeds: a retry after a wait that ended early
    // meets its own stored payment instead of paying again.
    if (pendingId_.empty()) pendingId_ = makeRecordId();
    auto backend = backend_;
    const SupplierModel supplier = *selected_;
    const std::string id = pendingId_;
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
            saving_ = false;
            switch (r.kind) {
                case PaymentSaveOutcome::offline:
                    render();
                    showWarning(this,
                                QStringLiteral("You are offline. Please connect to internet to save supplier payments."));
                    emit saveEnded(false);
                    return;
                case PaymentSaveOutcome::writeFailed:
                    render();
                    showError(this, QStringLiteral("Payment save failed: ") + q(r.error));
                    emit saveEnded(false);
                    return;
                case PaymentSaveOutcome::failed:
                    render();
                    showError(this, QStringLiteral("Error: ") + q(r.error));
                    emit saveEnded(false);
                    return;
                case PaymentSaveOutcome::saved:
                    break;
            }
            pendingId_.clear();
            showSuccess(this, q(supplier_rules::savedMessage(r.stored)));
            resetForm();
            emit saveEnded(true);
            loadData();
        },
        [this](const QString& e) {
            saving_ = false;
            render();
            showError(this, QStringLiteral("Error: ") + e);
            emit saveEnded(false);
        },
        AsyncOptions{.busy = false});
}

void SupplierPaymentEntryScreen::resetForm() {
    amount_->clear();
    reference_->clear();
    notes_->clear();
    chequeNumber_->clear();
    bankName_->clear();
    amountError_->hide();
    selected_.reset();
    mode_ = "cash";
    paymentDate_ = clock::now();
    render();
}

}  // namespace tallyvo
