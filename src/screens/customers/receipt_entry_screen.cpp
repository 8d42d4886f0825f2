#include "screens/customers/receipt_entry_screen.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "components/form_completion.h"
#include "components/async_call.h"
#include "components/pick_list.h"
#include "components/snack_bar.h"
#include "components/busy_indicator.h"
#include "components/dialogs.h"
#include "core/app_context.h"
#include "core/theme.h"
#include "screens/customers/customer_ui.h"
#include "services/firestore_service.h"
#include "services/message_service.h"
#include "services/service_log.h"
#include "utils/formats.h"
#include "utils/receipt_rules.h"
#include "utils/record_id.h"
#include "utils/sale_draft.h"

namespace tallyvo {

using namespace customer_ui;

namespace {

QString plainMoney(double v) { return q(fmt::moneyPlain(v, 2)); }
QString dateText(const DateTime& d) { return q(fmt::dateWithBs(d)); }
QDate qdate(const DateTime& d) { return QDate(d.year(), d.month(), d.day()); }

QLabel* errorLabel(const QString& name, QWidget* parent) {
    auto* l = label({}, name, parent, kRed, false, 12);
    l->hide();
    return l;
}

void markField(QLabel* l, QWidget* field, const std::string& text) {
    l->setText(q(text));
    l->setVisible(!text.empty());
    theme::setFieldError(field, !text.empty());
}

struct LoadResult {
    std::optional<UserModel> user;
    std::vector<CustomerModel> customers;
    std::vector<ReceiptModel> recent;
    bool online = false;
};

}  // namespace

ReceiptEntryScreen::ReceiptEntryScreen(AppContext& ctx, std::shared_ptr<ReceiptEntryBackend> backend,
                                       std::chrono::milliseconds cloudLimit, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Receipt Entry"), parent),
      backend_(std::move(backend)),
      cloudLimit_(cloudLimit),
      receiptDate_(clock::now()),
      chequeDate_(clock::now()) {
    build();
    // Loads once the page is in place, as after the first frame.
    QMetaObject::invokeMethod(this, &ReceiptEntryScreen::loadData, Qt::QueuedConnection);
}

ReceiptEntryScreen::ReceiptEntryScreen(AppContext& ctx, QWidget* parent)
    : ReceiptEntryScreen(ctx, servicesReceiptBackend(ctx), kReceiptCloudLimit, parent) {}

void ReceiptEntryScreen::build() {
    setObjectName(QStringLiteral("receiptEntryScreen"));
    UnsavedInput::watch(this);
    QVBoxLayout* col = nullptr;
    stack_ = busyOrScroll(body(), QStringLiteral("loadingSpinner"), &col);
    bodyLayout()->addWidget(stack_, 1);
    QWidget* page = col->parentWidget();

    auto* form = card(QStringLiteral("receiptForm"), page);
    auto* f = new QVBoxLayout(form);
    f->setSpacing(6);
    f->addWidget(label(QStringLiteral("New Payment Receipt"), {}, form, nullptr, true, 17));
    f->addWidget(label(QStringLiteral("Customer *"), {}, form, kGrey));
    customerField_ = new QPushButton(form);
    customerField_->setObjectName(QStringLiteral("customerField"));
    connect(customerField_, &QPushButton::clicked, this, &ReceiptEntryScreen::showCustomerSearchDialog);
    f->addWidget(customerField_);
    outstanding_ = label({}, QStringLiteral("outstandingText"), form);
    f->addWidget(outstanding_);
    billsArea_ = new QWidget(form);
    billsLayout_ = new QVBoxLayout(billsArea_);
    billsLayout_->setContentsMargins(0, 0, 0, 0);
    f->addWidget(billsArea_);

    f->addWidget(label(QStringLiteral("Amount Received *"), {}, form, kGrey));
    amount_ = new QLineEdit(form);
    amount_->setObjectName(QStringLiteral("amountField"));
    amount_->setPlaceholderText(QStringLiteral("Rs."));
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    f->addWidget(amount_);
    amountError_ = errorLabel(QStringLiteral("amountError"), form);
    f->addWidget(amountError_);

    f->addWidget(label(QStringLiteral("Payment Mode"), {}, form, nullptr, true));
    auto* chips = new QHBoxLayout;
    const std::tuple<const char*, const char*, const char*> modes[] = {
        {"cash", "modeCash", "Cash"}, {"bank", "modeBank", "Bank"}, {"cheque", "modeCheque", "Cheque"}};
    for (const auto& [mode, name, text] : modes) {
        auto* chip = new QPushButton(QString::fromUtf8(text), form);
        chip->setObjectName(QString::fromLatin1(name));
        const std::string m = mode;
        connect(chip, &QPushButton::clicked, this, [this, m] { setMode(m); });
        chips->addWidget(chip);
        modeChips_.push_back(chip);
    }
    f->addLayout(chips);

    bankFields_ = new QWidget(form);
    auto* bank = new QVBoxLayout(bankFields_);
    bank->setContentsMargins(0, 0, 0, 0);
    bank->addWidget(label(QStringLiteral("Bank Reference No."), {}, bankFields_, kGrey));
    reference_ = new QLineEdit(bankFields_);
    reference_->setObjectName(QStringLiteral("referenceField"));
    bank->addWidget(reference_);
    f->addWidget(bankFields_);

    chequeFields_ = new QWidget(form);
    auto* cheque = new QVBoxLayout(chequeFields_);
    cheque->setContentsMargins(0, 0, 0, 0);
    cheque->addWidget(label(QStringLiteral("Cheque Number *"), {}, chequeFields_, kGrey));
    chequeNumber_ = new QLineEdit(chequeFields_);
    chequeNumber_->setObjectName(QStringLiteral("chequeNumberField"));
    cheque->addWidget(chequeNumber_);
    chequeNumberError_ = errorLabel(QStringLiteral("chequeNumberError"), chequeFields_);
    cheque->addWidget(chequeNumberError_);
    cheque->addWidget(label(QStringLiteral("Cheque Date"), {}, chequeFields_, kGrey));
    chequeDateButton_ = new QPushButton(chequeFields_);
    chequeDateButton_->setObjectName(QStringLiteral("chequeDateButton"));
    connect(chequeDateButton_, &QPushButton::clicked, this, [this] { pickDate(true); });
    cheque->addWidget(chequeDateButton_);
    cheque->addWidget(label(QStringLiteral("Bank Name *"), {}, chequeFields_, kGrey));
    bankName_ = new QLineEdit(chequeFields_);
    bankName_->setObjectName(QStringLiteral("bankNameField"));
    cheque->addWidget(bankName_);
    bankNameError_ = errorLabel(QStringLiteral("bankNameError"), chequeFields_);
    cheque->addWidget(bankNameError_);
    f->addWidget(chequeFields_);

    f->addWidget(label(QStringLiteral("Receipt Date"), {}, form, kGrey));
    receiptDateButton_ = new QPushButton(form);
    receiptDateButton_->setObjectName(QStringLiteral("receiptDateButton"));
    connect(receiptDateButton_, &QPushButton::clicked, this, [this] { pickDate(false); });
    f->addWidget(receiptDateButton_);
    f->addWidget(label(QStringLiteral("Notes (optional)"), {}, form, kGrey));
    notes_ = new QPlainTextEdit(form);
    notes_->setObjectName(QStringLiteral("notesField"));
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 2 + 16);
    f->addWidget(notes_);
    saveButton_ = new QPushButton(form);
    saveButton_->setObjectName(QStringLiteral("saveReceiptButton"));
    saveButton_->setMinimumHeight(44);
    connect(saveButton_, &QPushButton::clicked, this, &ReceiptEntryScreen::saveReceipt);
    f->addWidget(saveButton_);
    col->addWidget(form);

    col->addWidget(label(QStringLiteral("Recent Receipts"), {}, page, nullptr, true, 16));
    recentBox_ = new QWidget(page);
    recentLayout_ = new QVBoxLayout(recentBox_);
    recentLayout_->setContentsMargins(0, 0, 0, 0);
    recentLayout_->setSpacing(6);
    col->addWidget(recentBox_);
    col->addStretch();
    render();
}

void ReceiptEntryScreen::loadData() {
    loading_ = true;
    render();
    auto backend = backend_;
    runAsync(
        this,
        [backend] {
            LoadResult out;
            out.user = backend->currentUser();
            const bool salesman = out.user && out.user->role == UserRole::salesman;
            for (auto& c : backend->cachedCustomers())
                if (!salesman || c.createdBySalesmanId == out.user->id) out.customers.push_back(std::move(c));
            if (out.customers.empty()) {
                try {
                    out.customers = backend->cloudCustomers(salesman ? std::optional(out.user->id) : std::nullopt);
                    backend->cacheCustomers(out.customers);
                } catch (const std::exception& e) {
                    logLine(std::string("Error loading customers: ") + e.what());
                }
            }
            for (auto& r : backend->cachedReceipts())
                if (!salesman || r.salesmanId == out.user->id) out.recent.push_back(std::move(r));
            std::stable_sort(out.recent.begin(), out.recent.end(),
                             [](const ReceiptModel& a, const ReceiptModel& b) { return a.createdAt > b.createdAt; });
            if (out.recent.size() > 20) out.recent.resize(20);
            out.online = backend->isOnline();
            return out;
        },
        [this](LoadResult r) {
            customers_ = std::move(r.customers);
            balances_.clear();
            for (const auto& c : customers_) balances_[c.id] = c.outstandingBalance;
            recent_ = std::move(r.recent);
            loading_ = false;
            render();
            emit loaded();
            if (r.online) refreshRecentInBackground(r.user);
        },
        [this](const QString& e) {
            loading_ = false;
            render();
            showError(this, QStringLiteral("Error: ") + e);
            emit loaded();
        },
        AsyncOptions{.busy = false});
}

void ReceiptEntryScreen::refreshRecentInBackground(std::optional<UserModel> user) {
    auto backend = backend_;
    runAsync(
        this,
        [backend, user] {
            ReceiptQuery q;
            const DateTime now = clock::now();
            q.startDate = now.addMicros(-30 * DateTime::kMicrosPerDay);
            q.endDate = now;
            if (user && user->role == UserRole::salesman) q.salesmanId = user->id;
            std::vector<ReceiptModel> list = backend->cloudReceipts(q);
            backend->cacheSyncedReceipts(list);
            for (auto& r : list) r.isSynced = true;
            // Receipts not pushed yet are his too: they stay listed until the
            // cloud has them.
            std::set<std::string> listed;
            for (const auto& r : list) listed.insert(r.id);
            bool added = false;
            for (auto& r : backend->cachedReceipts()) {
                if (r.isSynced || listed.count(r.id) || (q.salesmanId && r.salesmanId != *q.salesmanId)) continue;
                list.push_back(std::move(r));
                added = true;
            }
            if (added)
                std::stable_sort(list.begin(), list.end(), [](const ReceiptModel& a, const ReceiptModel& b) {
                    return a.receiptDate > b.receiptDate;
                });
            return list;
        },
        [this](std::vector<ReceiptModel> list) {
            recent_ = std::move(list);
            renderRecent();
        },
        [](const QString& e) { logLine("Background receipt refresh error: " + e.toStdString()); },
        AsyncOptions{.busy = false});
}

void ReceiptEntryScreen::render() {
    stack_->setCurrentIndex(loading_ ? 0 : 1);
    customerField_->setText(customer_ ? q(customer_->name) : QStringLiteral("Tap to search customer..."));
    customerField_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: white; color: %1; "
                                                 "border: 1px solid #BDBDBD; border-radius: 4px; padding: 8px; }")
                                      .arg(customer_ ? QStringLiteral("#212121") : QStringLiteral("#9E9E9E")));
    outstanding_->setVisible(customer_.has_value());
    if (customer_) {
        const bool owes = customer_->outstandingBalance > 0;
        outstanding_->setText((owes ? QStringLiteral("⚠ ") : QStringLiteral("✔ ")) + QStringLiteral("Outstanding: ") +
                              plainMoney(customer_->outstandingBalance));
        outstanding_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(owes ? kRed : kGreen));
    }
    for (QPushButton* chip : modeChips_) {
        const bool on = chip->objectName() == (mode_ == "cash"   ? QStringLiteral("modeCash")
                                               : mode_ == "bank" ? QStringLiteral("modeBank")
                                                                 : QStringLiteral("modeCheque"));
        chip->setStyleSheet(on ? QStringLiteral("QPushButton { background: rgba(25,118,210,30); color: %1; "
                                                "border: 2px solid %1; border-radius: 6px; font-weight: bold; "
                                                "padding: 6px; }")
                                     .arg(kBlue)
                               : QStringLiteral("QPushButton { background: #F5F5F5; color: #757575; border: 1px solid "
                                                "#E0E0E0; border-radius: 6px; padding: 6px; }"));
    }
    bankFields_->setVisible(mode_ == "bank");
    chequeFields_->setVisible(mode_ == "cheque");
    chequeDateButton_->setText(dateText(chequeDate_));
    receiptDateButton_->setText(dateText(receiptDate_));
    saveButton_->setEnabled(!saving_);
    saveButton_->setText(saving_ ? QStringLiteral("Saving...") : QStringLiteral("Save Receipt"));
    renderBills();
    renderRecent();
}

void ReceiptEntryScreen::renderBills() {
    while (QLayoutItem* item = billsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!customer_) return;
    if (loadingBills_) {
        auto* s = new Spinner(theme::primary(), 24, billsArea_);
        s->setObjectName(QStringLiteral("billsSpinner"));
        billsLayout_->addWidget(s, 0, Qt::AlignHCenter);
        return;
    }
    if (bills_.empty()) return;
    auto* box = card(QStringLiteral("billsBox"), billsArea_);
    auto* col = new QVBoxLayout(box);
    col->addWidget(label(QStringLiteral("Link to Unpaid Bills (%1)").arg(bills_.size()), QStringLiteral("billsTitle"),
                         box, nullptr, true));
    const DateTime now = clock::now();
    for (const auto& bill : bills_) {
        const bool on = std::find(ticked_.begin(), ticked_.end(), bill.id) != ticked_.end();
        auto* row = new TapFrame([this, id = bill.id] { toggleSaleSelection(id); }, box);
        row->setObjectName(QStringLiteral("billRow"));
        row->setProperty("saleId", q(bill.id));
        row->setStyleSheet(on ? QStringLiteral("QFrame#billRow { background: rgba(25,118,210,30); border-radius: 4px; }")
                              : QStringLiteral("QFrame#billRow { background: transparent; }"));
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(6, 4, 6, 4);
        r->addWidget(label(on ? QStringLiteral("☑") : QStringLiteral("☐"), QStringLiteral("billTick"), row, kBlue,
                           false, 16));
        auto* mid = new QVBoxLayout;
        mid->addWidget(label(q(bill.invoiceNumber), {}, row, nullptr, true));
        mid->addWidget(label(dateText(bill.saleDate), {}, row, kGrey, false, 11));
        r->addLayout(mid, 1);
        const receipt_rules::AgeBadge age = receipt_rules::ageBadge(bill.saleDate, now);
        const char* ageColour = age.color == receipt_rules::AgeColor::green    ? kGreen
                                : age.color == receipt_rules::AgeColor::orange ? kOrange
                                                                               : kRed;
        auto* badge = label(q(age.text), QStringLiteral("ageBadge"), row);
        badge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 6px; padding: 1px 6px; "
                                            "font-size: 11px;")
                                 .arg(ageColour));
        r->addWidget(badge);
        r->addWidget(label(plainMoney(receipt_rules::billDue(bill)), QStringLiteral("billDue"), row, kRed, true));
        col->addWidget(row);
    }
    if (!ticked_.empty())
        col->addWidget(label(QStringLiteral("Selected: %1 bills").arg(ticked_.size()), QStringLiteral("selectedBills"),
                             box, kBlue));
    billsLayout_->addWidget(box);
}

void ReceiptEntryScreen::renderRecent() {
    while (QLayoutItem* item = recentLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (recent_.empty()) {
        auto* none = card(QStringLiteral("noRecent"), recentBox_);
        auto* l = new QVBoxLayout(none);
        l->addWidget(label(QStringLiteral("No recent receipts"), {}, none, kGrey), 0, Qt::AlignHCenter);
        recentLayout_->addWidget(none);
        return;
    }
    for (const auto& r : recent_) {
        auto* row = card(QStringLiteral("recentReceipt"), recentBox_);
        auto* h = new QHBoxLayout(row);
        const QString icon = r.paymentMode == "cash"     ? QStringLiteral("Rs.")
                             : r.paymentMode == "cheque" ? QStringLiteral("▤")
                                                         : QStringLiteral("⌂");
        h->addWidget(label(icon, {}, row, nullptr, false, 20));
        auto* mid = new QVBoxLayout;
        QString name = q(r.customerName);
        if (!r.customerNameNepali.empty()) name += QStringLiteral(" / ") + q(r.customerNameNepali);
        mid->addWidget(label(name, QStringLiteral("recentName"), row, nullptr, true));
        QString line = dateText(r.receiptDate) + QStringLiteral(" • ") + q(r.paymentMode).toUpper();
        if (r.chequeNumber) line += QStringLiteral(" • Chq: ") + q(*r.chequeNumber);
        if (r.referenceNumber) line += QStringLiteral(" • Ref: ") + q(*r.referenceNumber);
        mid->addWidget(label(line, {}, row, kGrey, false, 11));
        h->addLayout(mid, 1);
        h->addWidget(label(plainMoney(r.amount), QStringLiteral("recentAmount"), row, kGreen, true));
        recentLayout_->addWidget(row);
    }
}

void ReceiptEntryScreen::showCustomerSearchDialog() {
    auto* dialog = new AppDialog(this, QStringLiteral("customerPicker"), QStringLiteral("Select Customer"));
    sizeWithinWindow(dialog, {440, 520});
    auto* search = new QLineEdit(dialog);
    search->setObjectName(QStringLiteral("customerSearch"));
    search->setPlaceholderText(QStringLiteral("Search by name or phone..."));
    dialog->contentLayout()->addWidget(search);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("customerList"));
    dialog->contentLayout()->addWidget(list, 1);
    auto* none = label(QStringLiteral("No customers found"), QStringLiteral("noCustomers"), dialog, kGrey);
    dialog->contentLayout()->addWidget(none);
    connect(dialog->addButton(QStringLiteral("cancelButton"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    auto shown = std::make_shared<std::vector<CustomerModel>>();
    auto fill = [this, list, none, search, shown] {
        list->clear();
        *shown = sale_draft::filterCustomers(customers_, s(search->text()));
        for (const auto& c : *shown) {
            const auto it = balances_.find(c.id);
            const double b = it == balances_.end() ? 0.0 : it->second;
            auto* item = new QListWidgetItem(q(c.name) + QStringLiteral("\n") + q(c.phone) + QStringLiteral("\t") +
                                                 plainMoney(b),
                                             list);
            item->setForeground(QColor(b > 0 ? kRed : kGreen));
        }
        none->setVisible(shown->empty());
        list->setVisible(!shown->empty());
    };
    fill();
    connect(search, &QLineEdit::textChanged, dialog, fill);
    onRowPicked(
        list,
        [this, dialog, shown](int row) {
            const CustomerModel chosen = shown->at(static_cast<std::size_t>(row));
            dialog->accept();
            chooseCustomer(chosen);
        },
        search);
    dialog->openWith({});
    search->setFocus();
}

void ReceiptEntryScreen::chooseCustomer(const CustomerModel& customer) {
    customer_ = customer;
    loadUnpaidSales(customer.id);
}

void ReceiptEntryScreen::loadUnpaidSales(const std::string& customerId) {
    loadingBills_ = true;
    const int request = ++billsRequest_;
    render();
    auto backend = backend_;
    auto finish = [this, request](std::vector<SalesModel> bills) {
        if (request != billsRequest_) return;  // another customer was chosen meanwhile
        loadingBills_ = false;
        bills_ = std::move(bills);
        ticked_.clear();
        render();
        emit billsLoaded();
    };
    runAsync(
        this, [backend, customerId] { return receipt_rules::unpaidBills(backend->sales(), customerId); }, finish,
        [finish](const QString& e) {
            logLine("Error loading unpaid sales: " + e.toStdString());
            finish({});
        },
        AsyncOptions{.busy = false});
}

void ReceiptEntryScreen::toggleSaleSelection(const std::string& saleId) {
    receipt_rules::toggle(ticked_, saleId);
    if (auto text = receipt_rules::tickedAmountText(bills_, ticked_)) amount_->setText(q(*text));
    renderBills();
}

void ReceiptEntryScreen::setMode(const std::string& mode) {
    mode_ = mode;
    render();
}

void ReceiptEntryScreen::pickDate(bool cheque) {
    const DateTime now = clock::now();
    const DateTime first = cheque ? now.addDays(-30) : now.addDays(-365);
    const DateTime last = cheque ? now.addDays(90) : now;
    auto* dialog = new AppDialog(this, cheque ? QStringLiteral("chequeDatePicker") : QStringLiteral("receiptDatePicker"),
                                 cheque ? QStringLiteral("Cheque Date") : QStringLiteral("Receipt Date"));
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setDateRange(qdate(first), qdate(last));
    calendar->setSelectedDate(qdate(cheque ? chequeDate_ : receiptDate_));
    dialog->contentLayout()->addWidget(calendar);
    connect(dialog->addButton(QStringLiteral("dialogCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    connect(dialog->addButton(QStringLiteral("dialogOk"), QStringLiteral("OK")), &QPushButton::clicked, dialog,
            &QDialog::accept);
    QPointer<ReceiptEntryScreen> self(this);
    dialog->openWith([self, calendar, cheque] {
        if (!self) return;
        const QDate d = calendar->selectedDate();
        (cheque ? self->chequeDate_ : self->receiptDate_) = DateTime::local(d.year(), d.month(), d.day());
        self->render();
    });
}

void ReceiptEntryScreen::saveReceipt() {
    if (saving_) return;
    receipt_rules::FormInput in;
    in.amount = s(amount_->text());
    in.reference = s(reference_->text());
    in.notes = s(notes_->toPlainText());
    in.chequeNumber = s(chequeNumber_->text());
    in.bankName = s(bankName_->text());
    in.mode = mode_;
    in.receiptDate = receiptDate_;
    in.chequeDate = chequeDate_;
    const receipt_rules::Errors errors = receipt_rules::validate(in);
    markField(amountError_, amount_, errors.amount);
    markField(chequeNumberError_, chequeNumber_, errors.chequeNumber);
    markField(bankNameError_, bankName_, errors.bankName);
    if (!errors.ok()) {
        emit saveEnded(false);
        return;
    }
    if (!customer_) {
        showError(this, QStringLiteral("Please select a customer"));
        emit saveEnded(false);
        return;
    }
    saving_ = true;
    render();
    if (pendingId_.empty()) pendingId_ = makeRecordId();
    auto backend = backend_;
    const CustomerModel customer = *customer_;
    const std::vector<std::string> ticked = ticked_;
    const std::string id = pendingId_;
    const auto limit = cloudLimit_;
    runAsync(
        this,
        [backend, in, customer, ticked, id, limit] {
            const std::optional<UserModel> user = backend->currentUser();
            std::optional<std::string> tripId;
            try {
                tripId = backend->activeTripId();
            } catch (const std::exception& e) {
                logLine(std::string("Error reading the active trip: ") + e.what());
            }
            const ReceiptModel record = receipt_rules::buildReceipt(in, customer, user ? &*user : nullptr, id, ticked,
                                                                    tripId, clock::now());
            return tallyvo::saveReceipt(backend, record, limit);
        },
        [this, customer](ReceiptModel record) {
            saving_ = false;
            pendingId_.clear();
            offerSms(record, customer);
            resetForm();
            emit saveEnded(true);
            loadData();
        },
        [this](const QString& e) {
            saving_ = false;
            render();
            showError(this, QStringLiteral("Error saving receipt: ") + e);
            emit saveEnded(false);
        },
        AsyncOptions{.busy = false});
}

void ReceiptEntryScreen::offerSms(const ReceiptModel& receipt, const CustomerModel& customer) {
    const auto it = balances_.find(customer.id);
    const double remaining = receipt_rules::remainingBalance(
        it == balances_.end() ? std::nullopt : std::optional<double>(it->second), customer, receipt.amount);
    auto* dialog = new AppDialog(this, QStringLiteral("receiptSavedDialog"), QStringLiteral("Receipt Saved! ✅"));
    auto* text = label(QStringLiteral("Send receipt confirmation to %1 via SMS?").arg(q(customer.name)),
                       QStringLiteral("receiptSavedText"), dialog);
    text->setWordWrap(true);
    dialog->contentLayout()->addWidget(text);
    connect(dialog->addButton(QStringLiteral("skipButton"), QStringLiteral("Skip"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    connect(dialog->addButton(QStringLiteral("sendSmsButton"), QStringLiteral("✉ Send SMS")), &QPushButton::clicked,
            dialog, &QDialog::accept);
    QPointer<ReceiptEntryScreen> self(this);
    dialog->openWith([self, receipt, customer, remaining] {
        try {
            MessageService::sendReceiptConfirmation(linkOpener(), receipt, customer, remaining);
        } catch (const std::exception& e) {
            if (self)
                showError(self, QStringLiteral("Error saving receipt: ") + QString::fromUtf8(e.what()));
        }
    });
}

void ReceiptEntryScreen::resetForm() {
    amount_->clear();
    reference_->clear();
    notes_->clear();
    chequeNumber_->clear();
    bankName_->clear();
    for (QLabel* l : {amountError_, chequeNumberError_, bankNameError_}) l->hide();
    customer_.reset();
    mode_ = "cash";
    receiptDate_ = clock::now();
    chequeDate_ = clock::now();
    bills_.clear();
    ticked_.clear();
    ++billsRequest_;
    loadingBills_ = false;
    render();
}

}  // namespace tallyvo
