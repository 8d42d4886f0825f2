/*
 * Shows one customer's page: who he is, his totals and balance, and a filterable list of sales,
 * receipts, returns and opening balance. A load reads the customer's records in the background and
 * turns them into one timeline, which is stored on the screen; the figures, chip counts and cards
 * are then drawn from that stored copy, so changing the filter reads nothing. Cards open detail
 * dialogs, two of which can send an SMS. A load that missed receipts or returns is still shown but
 * flagged, and the flag blocks payment reminders. Editing replaces the stored customer and loads
 * again.
 */
#include "components/message_fallback.h"
#include "components/qt_text.h"
#include "screens/customers/customer_profile_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

#include "utils/debt_settlement.h"
#include "components/async_call.h"
#include "components/snack_bar.h"
#include "components/busy_indicator.h"
#include "components/dialogs.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "core/theme.h"
#include "screens/customers/customer_ui.h"
#include "services/firestore_service.h"
#include "services/message_service.h"
#include "services/service_log.h"
#include "services/session.h"
#include "utils/formats.h"
#include "utils/return_limits.h"

namespace tallyvo {

using namespace customer_ui;
using customer_rules::TimelineEntry;
using customer_rules::TransactionType;

namespace {


// Turns a stored code into display text: underscores become spaces before the upper-casing, so
// "bank_transfer" reads "BANK TRANSFER".
QString upper(const std::string& text) {
    QString t = q(text);
    t.replace('_', ' ');
    return t.toUpper();
}

// Builds a caption over a bold amount and hands the amount's label back through value, which must
// not be null. The amount starts at money(0) and render() overwrites it through the member that
// the constructor passed in.
QWidget* figure(const QString& caption, const QString& name, const char* colour, QLabel** value, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(label(caption, {}, box, kGrey, false, 12), 0, Qt::AlignHCenter);
    *value = label(money(0), name, box, colour, true, 16);
    col->addWidget(*value, 0, Qt::AlignHCenter);
    return box;
}

// A label and value line of a detail sheet.
void detailRow(QVBoxLayout* col, QWidget* parent, const QString& name, const QString& value,
               const char* colour = nullptr, bool bold = false) {
    // The value label's object name is built from the caption, so "Total" gives "detail_Total".
    // Rewording a caption therefore also changes the name by which the label can be found or
    // styled.
    auto* r = new QHBoxLayout;
    r->addWidget(label(name, {}, parent, kGrey));
    r->addStretch();
    r->addWidget(label(value, QStringLiteral("detail_") + name, parent, colour, bold));
    col->addLayout(r);
}

// The default branch serves openingBalance, and would also catch a type added later, which would
// then silently share its purple.
const char* kindColour(TransactionType t) {
    switch (t) {
    case TransactionType::sale: return kBlue;
    case TransactionType::receipt: return kGreen;
    case TransactionType::salesReturn: return kOrange;
    default: return kPurple;
    }
}

}  // namespace

// What the background work hands back to the screen. The incomplete flag means receipts or returns
// could not be read, so the timeline's totals lack them; a failure to read the sales gives no Load
// but goes to the error handler.
struct CustomerProfileScreen::Load {
    customer_rules::Timeline timeline;
    bool incomplete = false;
};

// Builds the widgets once, then fills them. The order matters: showIdentity() needs the five
// header widgets, render() needs the figures, chips, entry box and buttons, and the load comes
// last because its handlers call render().
CustomerProfileScreen::CustomerProfileScreen(AppContext& ctx, CustomerModel customer, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Customer Profile"), parent), customer_(std::move(customer)) {
    setObjectName(QStringLiteral("customerProfileScreen"));
    bell_ = appBar()->addIconAction(QStringLiteral("reminderAction"), QStringLiteral("✉"),
                                    QStringLiteral("Send Payment Reminder"), [this] { sendReminder(); });
    bell_->hide();
    appBar()->addIconAction(QStringLiteral("editAction"), QStringLiteral("✎"), QStringLiteral("Edit"),
                            [this] { editCustomer(); });

    // busyOrScroll() fills in col, the layout of the scrolled page; the widgets that follow take
    // that layout's parent as their own. In the returned stack, index 0 is the spinner and index 1
    // the page, which render() and loadCustomerData() rely on.
    QVBoxLayout* col = nullptr;
    stack_ = busyOrScroll(body(), QStringLiteral("profileSpinner"), &col);
    bodyLayout()->addWidget(stack_, 1);
    QWidget* page = col->parentWidget();

    // The constructor's parameter was moved into customer_, so from here on the customer must be
    // read from the member; the parameter may be empty by now.
    const CustomerModel& c = customer_;
    auto* head = card(QStringLiteral("profileHeader"), page);
    auto* headCol = new QVBoxLayout(head);
    avatar_ = avatar(q(customer_rules::avatarLetter(c.name)), kBlue, 56, head);
    headCol->addWidget(avatar_, 0, Qt::AlignHCenter);
    name_ = label({}, QStringLiteral("profileName"), head, nullptr, true, 18);
    headCol->addWidget(name_, 0, Qt::AlignHCenter);
    nameNepali_ = label({}, QStringLiteral("profileNameNepali"), head, kGrey);
    headCol->addWidget(nameNepali_, 0, Qt::AlignHCenter);
    phone_ = label({}, QStringLiteral("profilePhone"), head, kGrey);
    headCol->addWidget(phone_, 0, Qt::AlignHCenter);
    address_ = label({}, QStringLiteral("profileAddress"), head, kGrey);
    headCol->addWidget(address_, 0, Qt::AlignHCenter);
    // The labels above were made with empty text; this one call fills them, and the same call
    // refreshes them after an edit.
    showIdentity();
    auto* divider = new QFrame(head);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    headCol->addWidget(divider);
    auto* figures = new QHBoxLayout;
    figures->addWidget(figure(QStringLiteral("Total Sales"), QStringLiteral("totalSales"), kBlue, &totalSales_, head), 1);
    figures->addWidget(
        figure(QStringLiteral("Receipts"), QStringLiteral("totalReceipts"), kGreen, &totalReceipts_, head), 1);
    figures->addWidget(
        figure(QStringLiteral("Outstanding"), QStringLiteral("outstanding"), kRed, &outstanding_, head), 1);
    headCol->addLayout(figures);
    col->addWidget(head);

    incompleteNote_ = label(QStringLiteral("Some records could not be loaded; balance incomplete"),
                            QStringLiteral("incompleteNote"), page);
    incompleteNote_->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 6px; padding: 8px;")
                                       .arg(kOrange));
    incompleteNote_->hide();
    col->addWidget(incompleteNote_);

    remindButton_ = new QPushButton(page);
    remindButton_->setObjectName(QStringLiteral("sendReminderButton"));
    remindButton_->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1; "
                                                "border-radius: 6px; padding: 8px; }")
                                     .arg(kRed));
    connect(remindButton_, &QPushButton::clicked, this, &CustomerProfileScreen::sendReminder);
    remindButton_->hide();
    col->addWidget(remindButton_);

    auto* txHead = new QHBoxLayout;
    txHead->addWidget(label(QStringLiteral("Transactions"), {}, page, nullptr, true, 16));
    txHead->addStretch();
    itemCount_ = label({}, QStringLiteral("itemCount"), page, kGrey);
    txHead->addWidget(itemCount_);
    col->addLayout(txHead);

    // The chips sit in their own scroll area of fixed height, so a narrow window scrolls them
    // sideways instead of squeezing them or widening the page.
    auto* chipScroll = new QScrollArea(page);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFixedHeight(48);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* chipBox = new QWidget(chipScroll);
    auto* chipRow = new QHBoxLayout(chipBox);
    chipRow->setContentsMargins(0, 0, 0, 0);
    // The order here fixes each chip's position in chips_. render() matches chips to types and
    // captions by that index alone, so its two arrays must follow the same order.
    const std::pair<TransactionType, const char*> kinds[] = {{TransactionType::all, "filterAll"},
                                                             {TransactionType::sale, "filterSales"},
                                                             {TransactionType::receipt, "filterReceipts"},
                                                             {TransactionType::salesReturn, "filterReturns"},
                                                             {TransactionType::openingBalance, "filterOpening"}};
    for (const auto& [type, name] : kinds) {
        auto* chip = new QPushButton(chipBox);
        chip->setObjectName(QString::fromLatin1(name));
        chip->setCheckable(true);
        // A plain copy of the loop's binding for the lambda to capture: before C++20 a structured
        // binding cannot be captured, and the lambda outlives the loop, so it must hold the value.
        const TransactionType t = type;
        connect(chip, &QPushButton::clicked, this, [this, t] { selectFilter(t); });
        chipRow->addWidget(chip);
        chips_.push_back(chip);
    }
    chipRow->addStretch();
    chipScroll->setWidget(chipBox);
    col->addWidget(chipScroll);

    entriesBox_ = new QWidget(page);
    entries_ = new QVBoxLayout(entriesBox_);
    entries_->setContentsMargins(0, 0, 0, 0);
    entries_->setSpacing(8);
    col->addWidget(entriesBox_);
    moreButton_ = new QPushButton(QStringLiteral("Show more"), page);
    moreButton_->setObjectName(QStringLiteral("showMoreButton"));
    moreButton_->setProperty("flat", true);
    moreButton_->hide();
    connect(moreButton_, &QPushButton::clicked, this, [this] { showMoreEntries(); });
    col->addWidget(moreButton_, 0, Qt::AlignHCenter);
    col->addStretch();

    // The first render() gives the chips and figures their text before any data exists.
    // loadCustomerData() then switches to the spinner, so this state stays hidden until the load
    // ends.
    render();
    loadCustomerData();
}

// Copies customer_ into the header. An empty Nepali name or address hides its label so that no
// blank line is left; the phone line stays visible even without a number.
void CustomerProfileScreen::showIdentity() {
    const CustomerModel& c = customer_;
    avatar_->setText(q(customer_rules::avatarLetter(c.name)));
    name_->setText(q(c.name));
    nameNepali_->setText(q(c.nameNepali));
    nameNepali_->setVisible(!c.nameNepali.empty());
    phone_->setText(QStringLiteral("☎ ") + q(c.phone));
    address_->setText(q(c.address));
    address_->setVisible(!c.address.empty());
}

// Reads the customer's records and rebuilds the timeline. It is called on opening and after an
// edit; either outcome clears loading_, redraws and emits loaded(), so a listener hears of
// failures as well.
void CustomerProfileScreen::loadCustomerData() {
    loading_ = true;
    // The spinner is raised directly rather than through render(), which would also rebuild the
    // cards from the old timeline for nothing.
    stack_->setCurrentIndex(0);
    FirestoreService* fs = ctx_.firestore;
    // The work gets the service pointer and a copy of the customer, not the screen. It touches no
    // member, and an edit that replaces customer_ meanwhile cannot change the id it is filtering
    // by.
    const CustomerModel customer = customer_;
    runAsync(
        this,
        [fs, customer] {
            if (!fs) throw std::runtime_error("no database");
            // Only this customer's records are read (the business's whole
            // history is not), whoever took them: his balance counts them all.
            SalesQuery sq;
            sq.customerId = customer.id;
            // The sales are read outside any try block on purpose of effect: if they fail, the
            // whole load fails and no timeline is built, whereas missing receipts or returns only
            // mark the result incomplete.
            std::vector<SalesModel> sales;
            for (auto& s : fs->getSales(sq))
                if (s.customerId == customer.id) sales.push_back(std::move(s));
            // Starts out as complete; either of the two catch blocks below can set the flag, and
            // one failing does not stop the other read.
            Load out;
            std::vector<ReceiptModel> receipts;
            try {
                ReceiptQuery rq;
                rq.customerId = customer.id;
                rq.startDate = DateTime::local(2020, 1, 1);
                // The upper end lies a day ahead of now, so a receipt dated later today still
                // falls inside the range.
                rq.endDate = clock::now().addDays(1);
                for (auto& r : fs->getReceipts(rq))
                    if (r.customerId == customer.id) receipts.push_back(std::move(r));
            } catch (const std::exception& e) {
                logLine(std::string("Error loading receipts: ") + e.what());
                // Drops anything gathered before the failure, so the timeline holds either the
                // receipts as read or none, never an arbitrary part of them.
                receipts.clear();
                out.incomplete = true;
            }
            std::vector<SalesReturnModel> returns;
            try {
                returns = fs->getSalesReturns(customer.id);
            } catch (const std::exception& e) {
                logLine(std::string("Error loading returns: ") + e.what());
                out.incomplete = true;
            }
            // The customer goes in along with the records, so the timeline depends on his own data
            // too. That is why an edit needs a new load and not just a new header.
            out.timeline = customer_rules::buildTimeline(customer, sales, receipts, returns);
            return out;
        },
        [this](Load load) {
            // Must be cleared before render(), which picks the spinner or the page from it; the
            // other way round the spinner would stay up.
            loading_ = false;
            timeline_ = std::move(load.timeline);
            incomplete_ = load.incomplete;
            render();
            emit loaded();
        },
        [this](const QString& e) {
            // timeline_ and incomplete_ are left untouched, so when a reload after an edit fails,
            // the page returns with the last loaded figures and the error is shown over it.
            loading_ = false;
            render();
            showError(this, QStringLiteral("Error loading data: ") + e);
            emit loaded();
        },
        AsyncOptions{.busy = false});
}

// Filtering works on the timeline already in memory. The figures at the top stay those of the
// whole timeline; only the cards and the item count follow the filter.
void CustomerProfileScreen::selectFilter(TransactionType type) {
    filter_ = type;
    render();
}

// Redraws the page from loading_, timeline_, incomplete_ and filter_. It can be called at any time
// after the widgets exist, and must be called after any of the four changes.
void CustomerProfileScreen::render() {
    stack_->setCurrentIndex(loading_ ? 0 : 1);
    totalSales_->setText(money(timeline_.totalSales));
    totalReceipts_->setText(money(timeline_.totalReceipts));
    outstanding_->setText(money(timeline_.currentBalance));
    // An incomplete balance is never sent to the customer.
    const bool canRemind = timeline_.currentBalance > 0 && !incomplete_;
    // Both reminder controls follow one condition. A balance of 500 from a complete load shows
    // them; 0, -200, or 500 from an incomplete load hides them.
    bell_->setVisible(canRemind);
    remindButton_->setVisible(canRemind);
    remindButton_->setText(QStringLiteral("Send Reminder (%1)").arg(money(timeline_.currentBalance)));
    incompleteNote_->setVisible(incomplete_);

    // These two arrays run parallel to each other and to chips_, in the order of the constructor's
    // list. A new chip needs an entry in all three places, or types[i] would read past the end.
    const char* names[] = {"All", "Sales", "Receipts", "Returns", "Opening Bal."};
    const TransactionType types[] = {TransactionType::all, TransactionType::sale, TransactionType::receipt,
                                     TransactionType::salesReturn, TransactionType::openingBalance};
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const bool on = types[i] == filter_;
        // The count is taken over the whole timeline, not the current selection, so "Sales (4)"
        // stays the same while another chip is active.
        chips_[i]->setText(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(names[i])).arg(
            customer_rules::countOf(timeline_, types[i])));
        // The chips are checkable but not in an exclusive group, so a click toggles only the one
        // clicked. Setting each state here unchecks the former chip, and keeps the active one
        // checked when it is clicked again.
        chips_[i]->setChecked(on);
        chips_[i]->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; "
                                                     "border-radius: 14px; padding: 4px 12px; }")
                                          .arg(kBlue)
                                    : QStringLiteral("QPushButton { background: #EEEEEE; color: #424242; "
                                                     "border-radius: 14px; padding: 4px 12px; }"));
    }
    const std::vector<TimelineEntry> shown = customer_rules::filtered(timeline_, filter_);
    itemCount_->setText(QStringLiteral("%1 items").arg(shown.size()));
    // takeAt() only detaches the item and passes ownership to the caller, so both the widget and
    // its layout item must be deleted. Without the first, old cards would remain as children of
    // entriesBox_.
    while (QLayoutItem* item = entries_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Hidden up front because the empty case returns before showMoreEntries(), which otherwise
    // decides whether the button shows.
    moreButton_->hide();
    shown_.clear();
    if (shown.empty()) {
        entries_->addWidget(label(QStringLiteral("No transactions found"), QStringLiteral("noTransactions"),
                                  entriesBox_, kGrey),
                            0, Qt::AlignHCenter);
        return;
    }
    shown_ = shown;
    // Restarts the paging for the new list. With the old count kept, showMoreEntries() would skip
    // that many entries at the top.
    cardsMade_ = 0;
    showMoreEntries();
}

// Appends the next page of cards, continuing at cardsMade_. If kEntryPage were 50 and 120 entries
// were shown, successive calls would stop at 50, 100 and 120, and the last would hide the button.
void CustomerProfileScreen::showMoreEntries() {
    // Cards are made a page at a time: a shop of years has thousands of entries.
    const std::size_t end = std::min(shown_.size(), cardsMade_ + kEntryPage);
    for (; cardsMade_ < end; ++cardsMade_) entries_->addWidget(entryCard(shown_[cardsMade_]));
    moreButton_->setVisible(cardsMade_ < shown_.size());
}

// Builds the card of one entry: icon, title and date, signed amount and running balance. Sales add
// a line with total, paid and credit, and receipts one with the payment mode; returns and opening
// balances have no such line.
QWidget* CustomerProfileScreen::entryCard(const TimelineEntry& e) {
    std::function<void()> tap;
    // An opening balance gets an empty callback because there is no record behind it to open. The
    // others capture the entry by value, as shown_ is replaced on the next render() and a
    // reference into it would dangle.
    if (e.type != TransactionType::openingBalance) tap = [this, e] { showTransactionDetail(e); };
    auto* c = new TapFrame(std::move(tap), entriesBox_);
    c->setObjectName(QStringLiteral("timelineCard"));
    c->setStyleSheet(
        QStringLiteral("QFrame#timelineCard { background: white; border-radius: 8px; border: 1px solid #E0E0E0; }"));
    auto* col = new QVBoxLayout(c);
    auto* row = new QHBoxLayout;
    const char* colour = kindColour(e.type);
    const QString icon = e.type == TransactionType::sale      ? QStringLiteral("▤")
                         : e.type == TransactionType::receipt ? QStringLiteral("✔")
                         : e.type == TransactionType::salesReturn ? QStringLiteral("↩")
                                                                  : QStringLiteral("◉");
    auto* badge = label(icon, {}, c);
    // The radius of 18 set below is half of this size, which makes the badge a circle; change them
    // together. The alpha of 40 out of 255 gives a pale tint of the entry's colour.
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,40); border-radius: 18px;")
                             .arg(QColor(colour).red())
                             .arg(QColor(colour).green())
                             .arg(QColor(colour).blue()));
    row->addWidget(badge);
    auto* mid = new QVBoxLayout;
    mid->addWidget(label(q(e.title), QStringLiteral("entryTitle"), c, nullptr, true));
    mid->addWidget(label(dateText(e.date), QStringLiteral("entryDate"), c, kGrey, false, 11));
    row->addLayout(mid, 1);
    // Sales and opening balances raise what the customer owes and get a red plus; receipts and
    // returns lower it and get a minus, green or orange. The sign is added here as text, in front
    // of the formatted amount.
    const bool adds = e.type == TransactionType::sale || e.type == TransactionType::openingBalance;
    const char* amountColour = adds ? kRed : e.type == TransactionType::receipt ? kGreen : kOrange;
    auto* right = new QVBoxLayout;
    right->addWidget(label((adds ? QStringLiteral("+") : QStringLiteral("-")) + money(e.amount),
                           QStringLiteral("entryAmount"), c, amountColour, true),
                     0, Qt::AlignRight);
    // Red means the customer still owed something after this entry; a balance of zero or below is
    // green.
    right->addWidget(label(QStringLiteral("Bal: ") + money(e.runningBalance), QStringLiteral("entryBalance"), c,
                           e.runningBalance > 0 ? kRed : kGreen, false, 11),
                     0, Qt::AlignRight);
    row->addLayout(right);
    col->addLayout(row);
    if (e.sale) {
        auto* chips = new QHBoxLayout;
        chips->addWidget(label(QStringLiteral("Total ") + money(e.sale->totalAmount), {}, c, kBlue, false, 11));
        chips->addWidget(label(QStringLiteral("Paid ") + money(e.sale->cashReceived), {}, c, kGreen, false, 11));
        chips->addWidget(label(QStringLiteral("Credit ") + money(e.sale->creditAmount), {}, c, kRed, false, 11));
        chips->addStretch();
        col->addLayout(chips);
    } else if (e.receipt) {
        QString line = upper(e.receipt->paymentMode);
        if (e.receipt->chequeNumber) line += QStringLiteral("   Cheque: ") + q(*e.receipt->chequeNumber);
        col->addWidget(label(line, {}, c, kGrey, false, 11));
    }
    return c;
}

void CustomerProfileScreen::showTransactionDetail(const TimelineEntry& e) {
    // The choice goes by which record the entry carries, not by its type, so each dereference is
    // covered by its own test. An entry with none of the three opens nothing.
    if (e.sale) showSaleDetail(*e.sale);
    else if (e.receipt) showReceiptDetail(*e.receipt);
    else if (e.salesReturn) showReturnDetail(*e.salesReturn);
}

// Shows one invoice with its lines, payment split and status, and offers it by SMS. The invoice
// comes from the loaded timeline; nothing is read again.
void CustomerProfileScreen::showSaleDetail(const SalesModel& sale) {
    auto* d = new AppDialog(this, QStringLiteral("saleDetail"), QStringLiteral("Invoice #") + q(sale.invoiceNumber));
    d->resize(480, 520);
    auto* col = d->contentLayout();
    col->addWidget(label(dateText(sale.saleDate), {}, d, kGrey));
    col->addWidget(label(QStringLiteral("Items"), {}, d, nullptr, true));
    for (const auto& l : sale.lineItems) {
        QString name = q(l.productName);
        if (!l.productNameNepali.empty()) name += QStringLiteral(" / ") + q(l.productNameNepali);
        QString sub = q(fmt::quantityIn(l.quantity, l.sellingUnit)) + QStringLiteral(" × ") + money(l.unitPrice);
        if (l.discount > 0) sub += QStringLiteral(" - Disc: ") + money(l.discount);
        auto* r = new QHBoxLayout;
        auto* left = new QVBoxLayout;
        left->addWidget(label(name, {}, d));
        left->addWidget(label(sub, {}, d, kGrey, false, 11));
        r->addLayout(left, 1);
        // The discount is an amount off the whole line, not per unit: 3 × 100 with a discount of
        // 20 shows 280.
        r->addWidget(label(money(l.quantity * l.unitPrice - l.discount), {}, d, nullptr, true));
        col->addLayout(r);
    }
    detailRow(col, d, QStringLiteral("Total"), money(sale.totalAmount), nullptr, true);
    detailRow(col, d, QStringLiteral("Cash Received"), money(sale.cashReceived), kGreen);
    detailRow(col, d, QStringLiteral("Credit Amount"), money(sale.creditAmount), kRed);
    // Any status other than paid or partial falls through to red.
    const char* statusColour = sale.paymentStatus == PaymentStatus::paid      ? kGreen
                               : sale.paymentStatus == PaymentStatus::partial ? kOrange
                                                                              : kRed;
    col->addWidget(label(QStringLiteral("Status: ") + q(settlement::statusLabel(sale)),
                         QStringLiteral("saleStatus"), d, statusColour, true));
    col->addStretch();
    // The guarded pointer turns null if the screen is destroyed, so the button's handler can test
    // for it before using the screen.
    QPointer<CustomerProfileScreen> self(this);
    auto* share = d->addButton(QStringLiteral("shareSmsButton"), QStringLiteral("Send via SMS"));
    // The invoice is captured by value because the reference belongs to a timeline card, which a
    // redraw may delete while the dialog is open. Customer and balance are instead read from the
    // screen on the click, so they are the current ones.
    connect(share, &QPushButton::clicked, d, [d, self, sale] {
        d->close();
        if (!self) return;
        try {
            // When the send call returns false, unsent carries the message text, and
            // showUnsentMessage() gets it along with the phone number. An exception is shown as an
            // error instead.
            std::string unsent;
            if (!MessageService::sendSalesInvoice(linkOpener(), sale, self->customer_, self->timeline_.currentBalance,
                                                  &unsent))
                showUnsentMessage(self, MessageChannel::sms, q(self->customer_.phone), q(unsent));
        } catch (const std::exception& e) {
            showError(self, QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
        }
    });
    connect(d->addButton(QStringLiteral("closeButton"), QStringLiteral("Close"), true), &QPushButton::clicked, d,
            &QDialog::reject);
    d->openWith({});
}

// Shows one payment. The optional fields get a row only when present, so a cash receipt without
// cheque or bank data stays short.
void CustomerProfileScreen::showReceiptDetail(const ReceiptModel& r) {
    auto* d = new AppDialog(this, QStringLiteral("receiptDetail"), QStringLiteral("Payment Receipt"));
    auto* col = d->contentLayout();
    detailRow(col, d, QStringLiteral("Amount"), money(r.amount), kGreen, true);
    detailRow(col, d, QStringLiteral("Payment Mode"), upper(r.paymentMode));
    detailRow(col, d, QStringLiteral("Date"), dateText(r.receiptDate));
    if (r.chequeNumber) detailRow(col, d, QStringLiteral("Cheque No"), q(*r.chequeNumber));
    if (r.chequeDate) detailRow(col, d, QStringLiteral("Cheque Date"), dateText(*r.chequeDate));
    if (r.bankName) detailRow(col, d, QStringLiteral("Bank"), q(*r.bankName));
    if (r.referenceNumber) detailRow(col, d, QStringLiteral("Reference"), q(*r.referenceNumber));
    // Notes are also tested for being empty, since a present but blank note would leave a caption
    // with nothing beside it.
    if (r.notes && !r.notes->empty()) detailRow(col, d, QStringLiteral("Notes"), q(*r.notes));
    QPointer<CustomerProfileScreen> self(this);
    auto* share = d->addButton(QStringLiteral("shareSmsButton"), QStringLiteral("Send via SMS"));
    // Works as in the sale dialog: the receipt is copied into the handler, and the screen is
    // checked after closing and before its customer and balance are used.
    connect(share, &QPushButton::clicked, d, [d, self, r] {
        d->close();
        if (!self) return;
        try {
            std::string unsent;
            if (!MessageService::sendReceiptConfirmation(linkOpener(), r, self->customer_,
                                                         self->timeline_.currentBalance, &unsent))
                showUnsentMessage(self, MessageChannel::sms, q(self->customer_.phone), q(unsent));
        } catch (const std::exception& e) {
            showError(self, QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
        }
    });
    connect(d->addButton(QStringLiteral("closeButton"), QStringLiteral("Close"), true), &QPushButton::clicked, d,
            &QDialog::reject);
    d->openWith({});
}

// Shows one sales return with its items. Unlike the sale and receipt dialogs it has no SMS button,
// so it needs no guarded pointer to the screen.
void CustomerProfileScreen::showReturnDetail(const SalesReturnModel& ret) {
    auto* d = new AppDialog(this, QStringLiteral("returnDetail"), QStringLiteral("Return #") + q(ret.returnNumber));
    d->resize(480, 480);
    auto* col = d->contentLayout();
    col->addWidget(label(dateText(ret.returnDate), {}, d, kGrey));
    detailRow(col, d, QStringLiteral("Original Invoice"), q(ret.originalInvoiceNumber));
    detailRow(col, d, QStringLiteral("Reason"), q(returnReasonLabel(ret.returnReason)));
    detailRow(col, d, QStringLiteral("Refund Method"), upper(ret.refundMethod));
    col->addWidget(label(QStringLiteral("Returned Items"), {}, d, nullptr, true));
    for (const auto& l : ret.lineItems) {
        QString name = q(l.productName);
        if (!l.productNameNepali.empty()) name += QStringLiteral(" / ") + q(l.productNameNepali);
        auto* r = new QHBoxLayout;
        auto* left = new QVBoxLayout;
        left->addWidget(label(name, {}, d));
        left->addWidget(label(QString::number(l.quantity) + QStringLiteral(" × ") + money(l.unitPrice), {}, d, kGrey,
                              false, 11));
        r->addLayout(left, 1);
        // The amount is the one stored with the returned line, not quantity times price, so it can
        // differ from the product of the figures printed beside it.
        r->addWidget(label(money(l.returnAmount), {}, d, kRed, true));
        col->addLayout(r);
    }
    detailRow(col, d, QStringLiteral("Total Return"), money(ret.totalReturnAmount), kRed, true);
    if (ret.notes && !ret.notes->empty()) detailRow(col, d, QStringLiteral("Notes"), q(*ret.notes));
    col->addStretch();
    connect(d->addButton(QStringLiteral("closeButton"), QStringLiteral("Close"), true), &QPushButton::clicked, d,
            &QDialog::reject);
    d->openWith({});
}

// Offers the customer an SMS about his balance; both the app bar icon and the page's button lead
// here.
void CustomerProfileScreen::sendReminder() {
    // The reverse of the condition by which render() shows the two controls, tested again so that
    // a zero or negative balance or an incomplete one stops here however the method is reached.
    if (timeline_.currentBalance <= 0 || incomplete_) {
        showWarning(this, QStringLiteral("No outstanding balance to remind about"));
        return;
    }
    std::vector<SalesModel> sales;
    // Collects from the whole timeline rather than from shown_, so the active filter has no
    // influence on which sales go into the reminder.
    for (const auto& e : timeline_.entries)
        if (e.sale) sales.push_back(*e.sale);
    try {
        std::string unsent;
        if (!MessageService::sendPaymentReminder(linkOpener(), customer_, sales, timeline_.currentBalance, &unsent))
            showUnsentMessage(this, MessageChannel::sms, q(customer_.phone), q(unsent));
    } catch (const std::exception& e) {
        showError(this, QStringLiteral("Error sending reminder: ") + QString::fromUtf8(e.what()));
    }
}

// Opens the form with a copy of the customer and waits for its result, so nothing on this page
// changes until the form hands back a saved record.
void CustomerProfileScreen::editCustomer() {
    if (!ctx_.navigator) return;
    QPointer<CustomerProfileScreen> self(this);
    ctx_.navigator->push(QStringLiteral("/customers/form"), std::any(customer_), [self](const std::any& r) {
        // The pointer form of any_cast gives null instead of throwing when the result is empty or
        // of another type, so leaving the form without a saved customer changes nothing here.
        const auto* saved = std::any_cast<CustomerModel>(&r);
        if (!self || saved == nullptr) return;
        // The page shows the customer as saved, not as it was opened.
        self->customer_ = *saved;
        // Both calls read customer_, so they must follow the assignment. The header changes at
        // once, while the totals and cards wait for the new load.
        self->showIdentity();
        self->loadCustomerData();
    });
}

}  // namespace tallyvo

#include "moc_customer_profile_screen.cpp"
