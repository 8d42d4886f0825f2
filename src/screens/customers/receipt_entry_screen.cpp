/*
 * Lets the user enter money received from a customer, tick it against unpaid bills and store it.
 * loadData fills the customers, their balances and the recent receipts from the backend, then
 * refreshes the recent list from the cloud when online. Choosing a customer fetches the unpaid
 * bills, which renderExtras draws as rows to tick, and ticking can rewrite the amount. saveReceipt
 * validates the form, builds the record away from the form and ends by offering an SMS. Work
 * callbacks capture the shared backend and plain copies rather than the screen, and results reach
 * the members in the callbacks that follow.
 */
#include "screens/customers/receipt_entry_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "components/message_fallback.h"
#include "components/busy_indicator.h"
#include "components/dialogs.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/first_field.h"
#include "core/theme.h"
#include "screens/customers/customer_ui.h"
#include "services/firestore_service.h"
#include "services/message_service.h"
#include "services/service_log.h"
#include "utils/formats.h"
#include "utils/receipt_rules.h"
#include "utils/sale_draft.h"

namespace tallyvo {

using namespace customer_ui;

namespace {

QString plainMoney(double v) { return q(fmt::money(v)); }

// Everything one load gathers, built by the work callback without touching the screen's members
// and then moved into them in one go.
struct LoadResult {
    std::optional<UserModel> user;
    std::vector<CustomerModel> customers;
    std::vector<ReceiptModel> recent;
    bool online = false;
};

}  // namespace

// A null backend is replaced by the one over the context's services, so backend_ can be used
// without a check elsewhere.
ReceiptEntryScreen::ReceiptEntryScreen(AppContext& ctx, std::shared_ptr<ReceiptEntryBackend> backend,
                                       std::chrono::milliseconds cloudLimit, QWidget* parent)
    : PaymentEntryForm(ctx, PaymentKind::receipt, cloudLimit, parent),
      backend_(backend ? std::move(backend) : servicesReceiptBackend(ctx)) {
    // build takes this area as an argument, so the area and its layout have to exist before that
    // call.
    billsArea_ = new QWidget(this);
    billsLayout_ = new QVBoxLayout(billsArea_);
    billsLayout_->setContentsMargins(0, 0, 0, 0);
    build(billsArea_);
}

// Gathers customers and receipts in three stages: work on the backend, hand-over to the members,
// then the cloud refresh of recent receipts. A salesman gets his own customers and receipts, while
// other roles, or no user at all, get everything the backend returns.
void ReceiptEntryScreen::loadData() {
    loadWith(
        [backend = backend_] {
            LoadResult out;
            out.user = backend->currentUser();
            const bool salesman = out.user && out.user->role == UserRole::salesman;
            // Online the device first takes the server's balances; the cached
            // copies then add what this device has not pushed yet.
            if (backend->isOnline()) {
                try {
                    // Caching comes before the read of cachedCustomers below, so that the read
                    // sees the balances just fetched. If the fetch throws, the error is logged and
                    // the load goes on with what the device already holds.
                    backend->cacheCustomers(backend->cloudCustomers(salesman ? std::optional(out.user->id) : std::nullopt));
                } catch (const std::exception& e) {
                    logLine(std::string("Error loading customers: ") + e.what());
                }
            }
            for (auto& c : backend->cachedCustomers())
                if (!salesman || c.createdBySalesmanId == out.user->id) out.customers.push_back(std::move(c));
            // With nothing usable on the device the cloud is asked directly, whatever isOnline
            // said. A failure here leaves the customer list empty but still lets the receipts
            // load.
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
            // Newest entry first, by creation time. The sort must come before the cut to 20,
            // otherwise the cut could drop the latest receipts.
            std::stable_sort(out.recent.begin(), out.recent.end(),
                             [](const ReceiptModel& a, const ReceiptModel& b) { return a.createdAt > b.createdAt; });
            if (out.recent.size() > 20) out.recent.resize(20);
            out.online = backend->isOnline();
            return out;
        },
        [this](LoadResult& r) {
            customers_ = std::move(r.customers);
            // Cleared first so that a customer missing from the new list does not keep an old
            // balance.
            balances_.clear();
            for (const auto& c : customers_) balances_[c.id] = c.outstandingBalance;
            recent_ = std::move(r.recent);
        },
        [this](LoadResult& r) {
            // Uses just the online flag and the user, the two parts the callback above does not
            // move away.
            if (r.online) refreshRecentInBackground(r.user);
        });
}

// Replaces recent_ with the cloud's receipts of the last 30 days plus the matching ones still
// waiting on the device. An error is merely logged, so the list loadData put there stays on show.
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
            // The cache is updated before cachedReceipts is read below, so the search for waiting
            // receipts works on the refreshed store.
            backend->cacheSyncedReceipts(list);
            for (auto& r : list) r.isSynced = true;
            // Receipts not pushed yet are his too: they stay listed until the
            // cloud has them.
            std::set<std::string> listed;
            // Ids already in the cloud's answer, used to avoid showing a receipt twice. If the
            // cloud returns R1 and R2 while the device holds R1 and R3 as unsynced, R1 is skipped
            // and R3 is appended, giving R1, R2, R3 before sorting.
            for (const auto& r : list) listed.insert(r.id);
            bool added = false;
            for (auto& r : backend->cachedReceipts()) {
                if (r.isSynced || listed.count(r.id) || (q.salesmanId && r.salesmanId != *q.salesmanId)) continue;
                list.push_back(std::move(r));
                added = true;
            }
            // Appended receipts sit at the end whatever their date, so the list is sorted again by
            // receipt date. When nothing was added, the cloud's own order is kept.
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

// Gives the shared form the name and balance to show, or nothing while no customer is chosen.
std::optional<PaymentEntryForm::Party> ReceiptEntryScreen::party() const {
    if (!customer_) return std::nullopt;
    return Party{q(customer_->name), customer_->outstandingBalance};
}

// Rebuilds the whole bills area from customer_, loadingBills_, bills_ and ticked_. It draws
// nothing without a customer, a spinner while bills load, and otherwise one row for each unpaid
// bill.
void ReceiptEntryScreen::renderExtras() {
    // A bill ticked from the keyboard keeps the keyboard once drawn again.
    const QWidget* held = window()->focusWidget();
    // The sale id is read before the rows are deleted, because the focused widget may be one of
    // them. It stays invalid when the focus is elsewhere, and then no row takes the focus at the
    // end.
    const QVariant heldBill = held && billsArea_->isAncestorOf(held) ? held->property("saleId") : QVariant();
    while (QLayoutItem* item = billsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!customer_) return;
    // Checked before bills_, which may still hold the previous customer's bills until the new
    // answer arrives.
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
    for (const auto& [bill, due] : bills_) {
        const bool on = std::find(ticked_.begin(), ticked_.end(), bill.id) != ticked_.end();
        // The row keeps its own copy of the bill id, so the tap does not depend on bills_ staying
        // unchanged.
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
        r->addWidget(label(plainMoney(due), QStringLiteral("billDue"), row, kRed, true));
        col->addWidget(row);
    }
    if (!ticked_.empty())
        col->addWidget(label(QStringLiteral("Selected: %1 bills").arg(ticked_.size()), QStringLiteral("selectedBills"),
                             box, kBlue));
    billsLayout_->addWidget(box);
    // The bills come after the customer in Tab order, as they are shown.
    tabAfter(findChild<QWidget*>(QStringLiteral("customerField")), billsArea_);
    if (heldBill.isValid())
        for (auto* row : box->findChildren<QWidget*>(QStringLiteral("billRow")))
            if (row->property("saleId") == heldBill) row->setFocus(Qt::OtherFocusReason);
}

std::vector<PaymentEntryForm::RecentRow> ReceiptEntryScreen::recentRows() const {
    std::vector<RecentRow> rows;
    for (const auto& r : recent_) {
        RecentRow row;
        // Cash and cheque have their own signs, and every other mode shares the last one.
        row.icon = r.paymentMode == "cash"     ? QStringLiteral("Rs.")
                   : r.paymentMode == "cheque" ? QStringLiteral("▤")
                                               : QStringLiteral("⌂");
        row.name = q(r.customerName);
        if (!r.customerNameNepali.empty()) row.name += QStringLiteral(" / ") + q(r.customerNameNepali);
        row.line = dateText(r.receiptDate) + QStringLiteral(" • ") + q(r.paymentMode).toUpper();
        if (r.chequeNumber) row.line += QStringLiteral(" • Chq: ") + q(*r.chequeNumber);
        if (r.referenceNumber) row.line += QStringLiteral(" • Ref: ") + q(*r.referenceNumber);
        row.amount = r.amount;
        rows.push_back(std::move(row));
    }
    return rows;
}

void ReceiptEntryScreen::showCustomerSearchDialog() { openPartyPicker(); }

// Fills the picker and returns the number of rows. picked_ must keep the same order as the list
// items, because pickRow turns a row number straight into an index.
int ReceiptEntryScreen::fillPicker(QListWidget* list, const QString& search) {
    picked_ = sale_draft::filterCustomers(customers_, s(search));
    for (const auto& c : picked_) {
        const auto it = balances_.find(c.id);
        // The balance comes from balances_, and a customer without an entry there shows as 0,
        // which is coloured green like any amount not above zero.
        const double b = it == balances_.end() ? 0.0 : it->second;
        auto* item = new QListWidgetItem(q(c.name) + QStringLiteral("\n") + q(c.phone) + QStringLiteral("\t") +
                                             plainMoney(b),
                                         list);
        item->setForeground(QColor(b > 0 ? kRed : kGreen));
    }
    return static_cast<int>(picked_.size());
}

void ReceiptEntryScreen::pickRow(int row) {
    // Copied out of picked_, so a later refill of the picker cannot change the customer being
    // chosen. An index out of range throws from at().
    const CustomerModel chosen = picked_.at(static_cast<std::size_t>(row));
    chooseCustomer(chosen);
}

void ReceiptEntryScreen::chooseCustomer(const CustomerModel& customer) {
    // Set before the bills are requested, since loadUnpaidSales renders at once and renderExtras
    // stops early without a customer.
    customer_ = customer;
    loadUnpaidSales(customer);
}

void ReceiptEntryScreen::loadUnpaidSales(const CustomerModel& customer) {
    loadingBills_ = true;
    // Numbers the request so that late answers can be told apart. If customer A gets 1 and B is
    // then chosen and gets 2, A's answer finds 1 against 2 and is dropped, leaving B's spinner in
    // place.
    const int request = ++billsRequest_;
    render();
    auto backend = backend_;
    // Shared by success and failure. A failed load passes an empty list, so the spinner still goes
    // away and billsLoaded is still emitted.
    auto finish = [this, request](std::vector<receipt_rules::UnpaidBill> bills) {
        if (request != billsRequest_) return;  // another customer was chosen meanwhile
        loadingBills_ = false;
        bills_ = std::move(bills);
        ticked_.clear();
        render();
        emit billsLoaded();
    };
    runAsync(
        this,
        [backend, customer] {
            return backend->unpaidBills(customer);
        },
        finish,
        [finish](const QString& e) {
            logLine("Error loading unpaid sales: " + e.toStdString());
            finish({});
        },
        AsyncOptions{.busy = false});
}

void ReceiptEntryScreen::toggleSaleSelection(const std::string& saleId) {
    receipt_rules::toggle(ticked_, saleId);
    // The amount is overwritten when the helper returns a text for the ticked bills; without one,
    // whatever the user typed stays.
    if (auto text = receipt_rules::tickedAmountText(bills_, ticked_)) amount_->setText(q(*text));
    renderExtras();
}

// Validates, takes an id from startSave, then builds and stores the record in the work callback.
// All fields are marked before the decision to go on, so the user sees every error at once and old
// marks are updated.
void ReceiptEntryScreen::saveReceipt() {
    if (saving_) return;
    const auto in = entryAs(&receipt_rules::FormInput::receiptDate);
    const receipt_rules::Errors errors = receipt_rules::validate(in);
    markField(amountError_, amount_, errors.amount);
    markField(chequeNumberError_, chequeNumber_, errors.chequeNumber);
    markField(bankNameError_, bankName_, errors.bankName);
    if (!readyToSave(errors.ok(), customer_.has_value(), QStringLiteral("Please select a customer"))) return;
    const std::string id = startSave();
    auto backend = backend_;
    // The customer, the ticks and the limit are copied here because the work callback does not
    // capture the screen, whose members may change meanwhile.
    const CustomerModel customer = *customer_;
    const std::vector<std::string> ticked = ticked_;
    const auto limit = cloudLimit_;
    runAsync(
        this,
        [backend, in, customer, ticked, id, limit] {
            const std::optional<UserModel> user = backend->currentUser();
            std::optional<std::string> tripId;
            // A failure to read the trip is logged and the receipt is saved without a trip id,
            // rather than losing the payment over it.
            try {
                tripId = backend->activeTripId();
            } catch (const std::exception& e) {
                logLine(std::string("Error reading the active trip: ") + e.what());
            }
            const ReceiptModel record = receipt_rules::buildReceipt(in, customer, user ? &*user : nullptr, id, ticked,
                                                                    tripId, clock::now());
            // The namespace is spelled out because the plain name would find this class's own
            // saveReceipt first.
            return tallyvo::saveReceipt(backend, record, limit);
        },
        [this, customer](ReceiptModel record) { saveStored([&] { offerSms(record, customer); }); },
        [this](const QString& e) { saveFailed(QStringLiteral("Error saving receipt: ") + e); },
        AsyncOptions{.busy = false});
}

void ReceiptEntryScreen::offerSms(const ReceiptModel& receipt, const CustomerModel& customer) {
    const auto it = balances_.find(customer.id);
    // Worked out once from the balance held now and passed by value to the message. When balances_
    // has no entry, the helper gets an empty optional along with the customer record.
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
    // The screen may be gone when the user answers. Sending does not need it, so the send is tried
    // first and the pointer is tested just before something is shown on the screen.
    QPointer<ReceiptEntryScreen> self(this);
    dialog->openWith([self, receipt, customer, remaining] {
        try {
            std::string unsent;
            if (!MessageService::sendReceiptConfirmation(linkOpener(), receipt, customer, remaining, &unsent) && self)
                showUnsentMessage(self, MessageChannel::sms, q(customer.phone), q(unsent));
        } catch (const std::exception& e) {
            if (self)
                showError(self, QStringLiteral("Error saving receipt: ") + QString::fromUtf8(e.what()));
        }
    });
}

void ReceiptEntryScreen::resetExtras() {
    customer_.reset();
    chequeDate_ = clock::now();
    bills_.clear();
    ticked_.clear();
    // Makes any bills answer still on its way out of date, so it cannot fill the cleared form.
    // Since that answer will then not reset loadingBills_, the flag is cleared here.
    ++billsRequest_;
    loadingBills_ = false;
}

}  // namespace tallyvo

#include "moc_receipt_entry_screen.cpp"
