/*
 * Lists the customers who still owe money and sends one of them, or a ticked group, a WhatsApp
 * payment reminder. loadData fills rows_ and figures_; render redraws the screen from those two,
 * the search and filter boxes and selected_. Rows may come without their invoices, so steps that
 * need them go through readInvoices, which fills rows_ before running its continuation. A reminder
 * that was handed on ends in markReminded, which stores the time and queues a redraw. Redraws can
 * delete the cards, so clicks on a card put theirs off to the event loop.
 */
#include "screens/reports/payment_reminders_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

#include "components/message_fallback.h"
#include "components/async_call.h"
#include "components/card_list.h"
#include "components/paged_cards.h"
#include "components/daily_reminder.h"
#include "components/dialogs.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "platform/device/preferences.h"
#include "screens/customers/customer_ui.h"
#include "screens/reports/reports_ui.h"
#include "services/firestore_service.h"
#include "services/receivables_book.h"
#include "services/sales_by_page.h"
#include "services/service_log.h"
#include "services/whatsapp_service.h"

namespace tallyvo {

using namespace receivables;

namespace {

const QColor kWhatsAppGreen(0x25, 0xD3, 0x66);
// Also caps how many leading rows loadData fills with invoices up front; rows beyond it wait until
// a card or a send asks for them.
constexpr std::size_t kPage = 40;  // cards made at a time
const QColor kReminderPurple(0x7B, 0x1F, 0xA2);

// The cases follow the order of the items added to filter_ in the constructor, so a reordered or
// inserted item needs a change here too. Index 0, and the -1 of a combo box with nothing chosen,
// both give the unfiltered list.
ReminderFilter filterAt(int index) {
    switch (index) {
    case 1: return ReminderFilter::overdue;
    case 2: return ReminderFilter::neverReminded;
    default: return ReminderFilter::all;
    }
}

}  // namespace

// Builds the widgets first and fills them last: render reads the search box, the filter, the list
// and the selection bar, so each must exist before it first runs.
PaymentRemindersScreen::PaymentRemindersScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Payment Reminders"), parent) {
    setObjectName(QStringLiteral("paymentRemindersScreen"));
    auto* bell = appBar()->addIconAction(QStringLiteral("ownerNotifications"), QStringLiteral("\U0001F514"),
                                         QStringLiteral("Owner Notifications"), {});
    auto* menu = new QMenu(bell);
    menu->setObjectName(QStringLiteral("ownerNotificationsMenu"));
    // QMenu hides the tooltips of its actions unless told otherwise, and the note that the
    // reminder ends with the program is given in one.
    menu->setToolTipsVisible(true);
    QAction* set = menu->addAction(QStringLiteral("Set Daily Reminder"));
    set->setObjectName(QStringLiteral("setDailyReminder"));
    set->setToolTip(QStringLiteral("Shown on this computer every day while Tallyvo runs; it ends when Tallyvo closes"));
    connect(set, &QAction::triggered, this, &PaymentRemindersScreen::scheduleOwnerReminder);
    QAction* cancel = menu->addAction(QStringLiteral("Cancel Reminder"));
    cancel->setObjectName(QStringLiteral("cancelDailyReminder"));
    connect(cancel, &QAction::triggered, this, &PaymentRemindersScreen::cancelOwnerReminder);
    // The menu opens at the bell's lower left corner, turned into screen coordinates because a
    // popup is placed on the screen and not inside its parent.
    connect(bell, &QToolButton::clicked, bell, [bell, menu] { menu->popup(bell->mapToGlobal(QPoint(0, bell->height()))); });
    appBar()->addIconAction(QStringLiteral("remindersRefresh"), QStringLiteral("\u21BB"), QStringLiteral("Refresh"),
                            [this] { loadData(); });

    // Page 0 is the busy page and page 1 the report; loadData switches between them by these
    // numbers, so the order of the addWidget calls matters.
    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));
    auto* page = new QWidget(stack_);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    auto* stats = reports_ui::card(QStringLiteral("reminderStats"), page);
    auto* sr = new QHBoxLayout(stats);
    sr->addWidget(reports_ui::figure(QStringLiteral("Total"), QStringLiteral("statTotal"), QColor(kRed), &statTotal_, stats), 1);
    sr->addWidget(reports_ui::figure(QStringLiteral("Overdue\n(30+ days)"), QStringLiteral("statOverdue"), QColor(kOrange),
                                     &statOverdue_, stats),
                  1);
    sr->addWidget(reports_ui::figure(QStringLiteral("Never\nReminded"), QStringLiteral("statNever"), kReminderPurple, &statNever_,
                                     stats),
                  1);
    sr->addWidget(reports_ui::figure(QStringLiteral("Total Due"), QStringLiteral("statTotalDue"), QColor(kRed), &statDue_,
                                     stats),
                  2);
    col->addWidget(stats);

    auto* filters = new QHBoxLayout;
    search_ = new QLineEdit(page);
    search_->setObjectName(QStringLiteral("reminderSearch"));
    search_->setPlaceholderText(QStringLiteral("Search customer..."));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, [this] { render(); });
    filters->addWidget(search_, 2);
    filter_ = new QComboBox(page);
    filter_->setObjectName(QStringLiteral("reminderFilter"));
    filter_->addItems({QStringLiteral("All Customers"), QStringLiteral("Overdue (30+)"), QStringLiteral("Never Reminded")});
    // Connected after addItems on purpose: the first item added to an empty combo box changes its
    // current index, and render would then run before list_ and emptyDetail_ are set.
    connect(filter_, &QComboBox::currentIndexChanged, this, [this] { render(); });
    filters->addWidget(filter_, 1);
    col->addLayout(filters);

    auto* selectBar = new QHBoxLayout;
    selectAllBox_ = new QCheckBox(page);
    selectAllBox_->setObjectName(QStringLiteral("selectAll"));
    // Uses clicked, which setChecked does not emit, so updateSelection can set the box without
    // coming back here. Ticking it replaces the selection with the customers that pass the current
    // search and filter; unticking it empties the selection.
    connect(selectAllBox_, &QCheckBox::clicked, this, [this](bool on) {
        selectAll_ = on;
        selected_.clear();
        if (on)
            for (const auto& r : filtered()) selected_.insert(r.customerId);
        render();
    });
    selectBar->addWidget(selectAllBox_);
    selectCount_ = reports_ui::label(QString(), QStringLiteral("selectCount"), page, reports_ui::kGreyText);
    selectBar->addWidget(selectCount_, 1);
    clearSelection_ = new QPushButton(QStringLiteral("Clear"), page);
    clearSelection_->setObjectName(QStringLiteral("selectClear"));
    clearSelection_->setProperty("flat", true);
    connect(clearSelection_, &QPushButton::clicked, this, [this] {
        selected_.clear();
        selectAll_ = false;
        render();
    });
    selectBar->addWidget(clearSelection_);
    col->addLayout(selectBar);

    list_ = new PagedCards(QStringLiteral("\u2714\nNo outstanding balances!"), page);
    list_->setObjectName(QStringLiteral("reminderList"));
    // The label belongs to the list; render rewrites its text to tell an empty book from a filter
    // that matches nobody.
    emptyDetail_ = list_->emptyLabel();
    col->addWidget(list_, 1);
    stack_->addWidget(page);

    // The bulk button sits beside the stack and not on a page of it, so switching to the busy page
    // does not hide it.
    auto* frame = new QWidget(body());
    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(stack_, 1);
    bulk_ = new QPushButton(frame);
    bulk_->setObjectName(QStringLiteral("bulkRemind"));
    bulk_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 20px; "
                                        "padding: 10px 18px; font-weight: bold; }")
                             .arg(kWhatsAppGreen.name()));
    connect(bulk_, &QPushButton::clicked, this, &PaymentRemindersScreen::sendBulkReminders);
    outer->addWidget(bulk_, 0, Qt::AlignRight);
    bodyLayout()->addWidget(frame, 1);

    // Draws once with no rows, which sets the figures to their starting values and hides the Clear
    // and bulk buttons while the first load is under way.
    render();
    loadData();
}

// Shows the busy page, reads the rows through runAsync and swaps them in whole. The reading lambda
// holds copies of the two pointers and touches no member; rows_ and figures_ change in the success
// callback.
void PaymentRemindersScreen::loadData() {
    stack_->setCurrentIndex(0);
    FirestoreService* fs = ctx_.firestore;
    Preferences* prefs = ctx_.preferences;
    runAsync(
        this,
        [fs, prefs] {
            if (!fs) throw std::runtime_error("no database");
            // What is still owed per customer, summed by the database from
            // the running figures; the first page's invoices read with it.
            const DateTime now = clock::now();
            // Each customer's last reminder comes from the preferences, not the database. A
            // missing store, or a stamp whose reading throws, gives nullopt, so one bad entry
            // cannot fail the whole load.
            auto rows = buildReminderRows(readOwedSummary(*fs, now), [prefs](const std::string& id) -> std::optional<DateTime> {
                if (!prefs) return std::nullopt;
                try {
                    return parseReminderStamp(prefs->getString(reminderKey(id)));
                } catch (const std::exception&) {
                    return std::nullopt;
                }
            }, now);
            // Picks the leading rows whose sums came without invoices. With 100 rows, of which 5
            // of the first 40 already have theirs, 35 ids are asked for in one read; with 12 rows,
            // at most 12.
            std::vector<std::string> first;
            for (std::size_t i = 0; i < rows.size() && i < kPage; ++i)
                if (!rows[i].invoicesRead) first.push_back(rows[i].customerId);
            // With nothing left to ask for, the second database read is skipped altogether.
            if (!first.empty()) {
                const auto book = readOwedBook(*fs, first);
                for (std::size_t i = 0; i < rows.size() && i < kPage; ++i)
                    if (!rows[i].invoicesRead) fillInvoices(rows[i], book);
            }
            return rows;
        },
        [this](std::vector<ReminderCustomer> rows) {
            rows_ = std::move(rows);
            // The figures cover the whole of rows_, whatever the search or filter hides, so typing
            // in the search box does not change them.
            figures_ = reminderFigures(rows_, clock::now());
            stack_->setCurrentIndex(1);
            render();
            emit loaded();
        },
        [this](const QString& e) {
            // A failed read leaves rows_ and figures_ as they were, so the page comes back with
            // the previous data under the error. The loaded signal is sent here as well, so a
            // listener is not left waiting.
            stack_->setCurrentIndex(1);
            showError(this, QStringLiteral("Error: ") + e);
            emit loaded();
        },
        AsyncOptions{.busy = false});
}

// Worked out afresh from the controls and the clock on each call and returned as copies, so a
// caller may keep the result while rows_ changes.
std::vector<ReminderCustomer> PaymentRemindersScreen::filtered() const {
    return filterReminders(rows_, filterAt(filter_->currentIndex()), search_->text().toStdString(), clock::now());
}

// Redraws from the current state without reading the database, so it may be called with rows_
// empty.
void PaymentRemindersScreen::render() {
    statTotal_->setText(QString::number(rows_.size()));
    statOverdue_->setText(QString::number(figures_.overdue));
    statNever_->setText(QString::number(figures_.neverReminded));
    statDue_->setText(money(figures_.totalDue));
    const auto shown = filtered();
    emptyDetail_->setText(QStringLiteral("\u2714\nNo outstanding balances!\n") +
                          (filter_->currentIndex() == 0 ? QStringLiteral("All customers are up to date.")
                                                        : QStringLiteral("No customers match the current filter.")));
    std::vector<PagedCards::Maker> cards;
    cards.reserve(shown.size());
    // Each maker holds its own copy of the row, since the list may make a later page's card after
    // rows_ has been replaced.
    for (const auto& r : shown) cards.push_back([this, r](QWidget*) { return customerCard(r); });
    // customerCard adds to unread_ whenever a maker runs, so the ids of the previous draw must go
    // before the list is given its new makers.
    unread_.clear();
    // A redraw (a tick, a send) keeps the pages already made.
    if (list_->wanted() == 0)
        list_->show(std::move(cards));
    else
        list_->reshow(std::move(cards));
    updateSelection();
}

// Runs the continuation once the named customers' invoices have been looked up. It may run at
// once, inside this call, or later from the success callback; after a failed read it does not run.
// Callers must therefore look rows up again by id in the continuation and not rely on anything
// that follows the call.
void PaymentRemindersScreen::readInvoices(std::vector<std::string> customerIds, std::function<void()> then) {
    // Drops ids that have no row and ids whose invoices are already there, so asking twice for the
    // same customer costs no second read.
    std::erase_if(customerIds, [this](const std::string& id) {
        return std::none_of(rows_.begin(), rows_.end(),
                            [&](const ReminderCustomer& r) { return r.customerId == id && !r.invoicesRead; });
    });
    // This also serves a card made from an older copy of its row: the copy says unread, rows_
    // already has the invoices, and the continuation can fill in the card at once.
    if (customerIds.empty()) {
        then();
        return;
    }
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs, customerIds] {
            if (!fs) throw std::runtime_error("no database");
            return readOwedBook(*fs, customerIds);
        },
        [this, then = std::move(then)](OpenBook book) {
            // Collects the customers the book mentions, through a customer entry or a sale. If A
            // and B were asked for and the book mentions just A, A is filled, B stays unread, and
            // the continuation still runs.
            std::set<std::string> ids;
            for (const auto& c : book.customers) ids.insert(c.id);
            for (const auto& s : book.sales) ids.insert(s.sale.customerId);
            for (auto& r : rows_)
                if (!r.invoicesRead && ids.count(r.customerId) > 0) fillInvoices(r, book);
            then();
        },
        [this](const QString& e) {
            // A bulk run normally lowers its flag in runBulk, which is not reached when this read
            // fails. Left up, the flag would make sendBulkReminders return at once from then on.
            bulkRunning_ = false;
            showError(this, QStringLiteral("Error: ") + e);
        },
        AsyncOptions{.busy = false});
}

// The overdue cards made without their oldest bill's age get it once read.
void PaymentRemindersScreen::readShownInvoices() {
    // A redraw may empty the list while a timer is pending and its new cards then queue another;
    // whichever fires first takes the ids and the other finds nothing to do.
    if (unread_.empty()) return;
    std::vector<std::string> ids = std::move(unread_);
    // A moved-from vector has no promised content, and customerCard relies on an empty unread_ to
    // know that it must queue the next read.
    unread_.clear();
    readInvoices(ids, [this, ids] {
        const DateTime now = clock::now();
        // Cards are searched for again after the read, not remembered from before it, since a
        // redraw in between may have deleted them. The customerId property ties a card to its row.
        for (auto* card : list_->findChildren<QWidget*>(QStringLiteral("reminderCard"))) {
            const std::string id = card->property("customerId").toString().toStdString();
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
            // The age tag exists on overdue cards alone, hence the null check below.
            auto* age = card->findChild<QLabel*>(QStringLiteral("reminderAge"));
            for (const auto& r : rows_)
                if (r.customerId == id && age != nullptr) age->setText(q(daysText(oldestAgeDays(r, now))));
        }
    });
}

// Brings the selection bar and the bulk button in line with selected_. With 12 customers shown and
// none picked it reads "12 customers" and both buttons are hidden; with 3 picked it reads "3
// selected" and the button offers "Remind 3".
void PaymentRemindersScreen::updateSelection() {
    selectAllBox_->setChecked(selectAll_);
    selectCount_->setText(selected_.empty() ? QStringLiteral("%1 customers").arg(filtered().size())
                                            : QStringLiteral("%1 selected").arg(selected_.size()));
    clearSelection_->setVisible(!selected_.empty());
    bulk_->setText(QStringLiteral("\u2709 Remind %1").arg(selected_.size()));
    bulk_->setVisible(!selected_.empty());
}

void PaymentRemindersScreen::toggle(const std::string& customerId) {
    // erase returns how many ids it removed, so 0 means the customer was not picked and is added
    // instead.
    if (!selected_.erase(customerId)) selected_.insert(customerId);
    // Compares sizes: with 3 customers shown and 2 picked, ticking the third gives 3 and 3 and the
    // select-all box is ticked; unticking one gives 2 and 3 and clears it.
    selectAll_ = selected_.size() == filtered().size();
    render();
}

QWidget* PaymentRemindersScreen::customerCard(const ReminderCustomer& row) {
    const DateTime now = clock::now();
    const bool overdue = isOverdue(row, now);
    auto* card = reports_ui::card(QStringLiteral("reminderCard"), list_->host(),
                                  overdue ? QColor(kOrange) : QColor(0xE0, 0xE0, 0xE0));
    // readShownInvoices finds the card's customer through this property when it fills in a late
    // age.
    card->setProperty("customerId", q(row.customerId));
    auto* r = new QHBoxLayout(card);
    r->setContentsMargins(8, 8, 8, 8);
    auto* tick = new QCheckBox(card);
    tick->setObjectName(QStringLiteral("reminderTick"));
    tick->setChecked(selected_.count(row.customerId) > 0);
    // The handlers keep a copy of the id, because row is a reference that need not outlive this
    // call.
    const std::string id = row.customerId;
    connect(tick, &QCheckBox::clicked, this, [this, id] { QTimer::singleShot(0, this, [this, id] { toggle(id); }); });
    r->addWidget(tick, 0, Qt::AlignTop);

    // The cards are drawn again on a toggle or a send: never inside the
    // click of one of their own widgets, which would be deleted under it.
    auto* tap = new customer_ui::TapFrame([this, id] { QTimer::singleShot(0, this, [this, id] { toggle(id); }); }, card);
    tap->setObjectName(QStringLiteral("reminderTap"));
    auto* col = new QVBoxLayout(tap);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* top = new QHBoxLayout;
    auto* name = reports_ui::label(q(row.customerName), QStringLiteral("reminderName"), tap, QColor(), true);
    // Lets a long name be squeezed so that the amount beside it keeps its room.
    name->setMinimumWidth(10);
    top->addWidget(name, 1);
    top->addWidget(reports_ui::label(money(row.totalDue), QStringLiteral("reminderDue"), tap, overdue ? QColor(kRed) : QColor(kOrange), true));
    col->addLayout(top);
    auto* info = new QHBoxLayout;
    info->setSpacing(8);
    if (!row.phone.empty()) info->addWidget(reports_ui::label(q(row.phone), {}, tap, reports_ui::kGreyText, false, 12));
    info->addWidget(reports_ui::label(q(invoiceCountText(row.invoiceCount)), QStringLiteral("reminderInvoices"), tap,
                                      reports_ui::kGreyText, false, 12));
    if (overdue) {
        // An overdue card whose invoices are not read cannot tell its oldest bill's age yet, so it
        // shows an ellipsis that readShownInvoices replaces.
        info->addWidget(reports_ui::tag(row.invoicesRead ? q(daysText(oldestAgeDays(row, now)))
                                                         : QStringLiteral("\u2026 days"),
                                        QStringLiteral("reminderAge"), QColor(kRed), tap));
        if (!row.invoicesRead) {
            // The first unread card of a batch queues the read and the rest just add their ids.
            // Five such cards made in one pass lead to one read for five customers, as the timer
            // fires after the pass is over.
            if (unread_.empty()) QTimer::singleShot(0, this, [this] { readShownInvoices(); });
            unread_.push_back(row.customerId);
        }
    }
    info->addStretch();
    col->addLayout(info);
    const bool never = !row.lastReminded;
    col->addWidget(reports_ui::label((never ? QStringLiteral("\u23F0 ") : QStringLiteral("\u2714 ")) +
                             q(remindedText(row.lastReminded, now)),
                         QStringLiteral("reminderState"), tap, never ? reports_ui::kGreyText : QColor(kGreen), false, 12));
    r->addWidget(tap, 1);

    auto* send = new QToolButton(card);
    send->setObjectName(QStringLiteral("reminderSend"));
    send->setText(QStringLiteral("\u2709"));
    send->setFixedSize(36, 36);
    const bool phone = !row.phone.empty();
    send->setEnabled(phone);
    send->setToolTip(phone ? QStringLiteral("Send WhatsApp Reminder") : QStringLiteral("No phone number"));
    send->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border-radius: 18px; font-size: 16px; }")
                            .arg(phone ? kWhatsAppGreen.name() : QStringLiteral("#BDBDBD")));
    // Reads the invoices first, since the message lists them, then sends from the row in rows_ and
    // not from the copy the card was drawn with.
    connect(send, &QToolButton::clicked, this, [this, id = row.customerId] {
        readInvoices({id}, [this, id] {
            for (const auto& r : rows_)
                if (r.customerId == id) {
                    sendReminder(r);
                    return;
                }
        });
    });
    r->addWidget(send, 0, Qt::AlignVCenter);
    return card;
}

// Returns true if the message was handed to WhatsApp, in which case the customer is also marked as
// reminded. The row should have its invoices read, as the message is built from them. With
// showUnsent false a failure opens no dialog.
bool PaymentRemindersScreen::sendReminder(const ReminderCustomer& row, bool showUnsent) {
    if (row.phone.empty()) return false;
    bool opened = false;
    std::string unsent;
    try {
        // A throw is logged and leaves opened false, so it is handled below like a message that
        // was not handed on.
        opened = WhatsAppService::sendPaymentReminder(customer_ui::linkOpener(), row.customerName, row.phone,
                                                      invoiceRefs(row), row.totalDue, &unsent);
    } catch (const std::exception& e) {
        logLine(std::string("Error opening WhatsApp: ") + e.what());
    }
    // Not handed on: nothing is marked until the user copies the text to
    // send it himself (a bulk run only counts it, rather than stacking
    // dialogs).
    if (!opened && showUnsent && !unsent.empty()) {
        // The copy callback can run long after this call, so it holds a guarded pointer to the
        // screen and copies of the id and name instead of the row reference.
        QPointer<PaymentRemindersScreen> self(this);
        showUnsentMessage(this, MessageChannel::whatsApp, q(row.phone), q(unsent),
                          [self, id = row.customerId, name = row.customerName] {
                              if (!self) return;
                              self->markReminded(id);
                              showSuccess(self, QStringLiteral("Reminder copied for ") + q(name));
                          });
    }
    if (!opened) return false;
    markReminded(row.customerId);
    showSuccess(this, QStringLiteral("Reminder sent to ") + q(row.customerName));
    return true;
}

// Saves the time under the key and in the form that loadData reads back. If saving fails, the row
// in memory is still marked, and the mark lasts until the next load.
void PaymentRemindersScreen::markReminded(const std::string& customerId) {
    const DateTime now = clock::now();
    if (ctx_.preferences) {
        try {
            ctx_.preferences->setString(reminderKey(customerId), now.toIso());
        } catch (const std::exception& e) {
            logLine(std::string("Error saving the reminder time: ") + e.what());
        }
    }
    for (auto& r : rows_)
        if (r.customerId == customerId) r.lastReminded = now;
    // Put off because this can run inside the click of a card's own send button, and a redraw
    // there could delete that button while its signal is still being handled.
    QTimer::singleShot(0, this, [this] { render(); });
}

void PaymentRemindersScreen::sendBulkReminders() {
    if (bulkRunning_) return;
    // The targets are fixed before the dialog opens, so the number the user confirms is the number
    // the run goes through.
    auto targets = bulkTargets(filtered(), selected_);
    if (targets.empty()) {
        showWarning(this, QStringLiteral("No customers with phone numbers selected"));
        return;
    }
    auto* dialog = new AppDialog(this, QStringLiteral("bulkConfirm"), QStringLiteral("Send Bulk Reminders"));
    auto* text = new QLabel(QStringLiteral("Send WhatsApp payment reminders to %1 customer(s)?\n\nWhatsApp will open for "
                                           "each customer one by one. You'll need to tap Send in WhatsApp for each "
                                           "message.")
                                .arg(targets.size()),
                            dialog);
    text->setObjectName(QStringLiteral("dialogMessage"));
    text->setWordWrap(true);
    dialog->contentLayout()->addWidget(text);
    connect(dialog->addButton(QStringLiteral("dialogCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    auto* go = dialog->addButton(QStringLiteral("dialogConfirm"), QStringLiteral("Send All"));
    go->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }").arg(kWhatsAppGreen.name()));
    connect(go, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->openWith([this, targets = std::move(targets)]() mutable {
        // Raised here and not when the dialog opens, so a cancelled dialog leaves no flag to
        // lower.
        bulkRunning_ = true;
        std::vector<std::string> ids;
        for (const auto& t : targets) ids.push_back(t.customerId);
        // Each target with its invoices as read.
        readInvoices(ids, [this, targets = std::move(targets)]() mutable {
            // The targets were copied before the read and may lack invoices, so each is replaced
            // by its current row. A target whose row has gone keeps its earlier copy.
            for (auto& t : targets)
                for (const auto& r : rows_)
                    if (r.customerId == t.customerId) t = r;
            runBulk(std::move(targets), 0, 0);
        });
    });
}

// Sends one target and queues the next through a timer, carrying the list, the position and the
// count along. Needs next to be within targets, which the empty check in sendBulkReminders ensures
// for the first step. With 3 targets of which the second fails, next goes 0, 1, 2, opened ends at
// 2, and the message reads "Sent reminders to 2 of 3 customers".
void PaymentRemindersScreen::runBulk(std::vector<ReminderCustomer> targets, std::size_t next, int opened) {
    if (sendReminder(targets[next], false)) ++opened;
    if (next + 1 < targets.size()) {
        QPointer<PaymentRemindersScreen> self(this);
        // The pause returns to the event loop between sends, so the window stays responsive and
        // each WhatsApp chat opens separately. The run stops quietly if the screen is destroyed
        // meanwhile.
        QTimer::singleShot(bulkPauseMs_, this, [self, targets = std::move(targets), next, opened]() mutable {
            if (self) self->runBulk(std::move(targets), next + 1, opened);
        });
        return;
    }
    // State is reset before bulkFinished is emitted, so a listener sees an empty selection and may
    // start another run.
    bulkRunning_ = false;
    selected_.clear();
    selectAll_ = false;
    render();
    showSuccess(this, QStringLiteral("Sent reminders to %1 of %2 customers").arg(opened).arg(targets.size()));
    emit bulkFinished();
}

void PaymentRemindersScreen::scheduleOwnerReminder() {
    auto* dialog = new AppDialog(this, QStringLiteral("reminderTimeDialog"), QStringLiteral("Set Daily Reminder"));
    auto* time = new QTimeEdit(QTime(10, 0), dialog);
    time->setObjectName(QStringLiteral("reminderTime"));
    dialog->contentLayout()->addWidget(time);
    connect(dialog->addButton(QStringLiteral("timeCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked, dialog,
            &QDialog::reject);
    connect(dialog->addButton(QStringLiteral("timeSet"), QStringLiteral("Set")), &QPushButton::clicked, dialog,
            &QDialog::accept);
    // A copy taken as the dialog opens; a load that finishes while it is open does not alter the
    // text. The body is built once from these figures, so the reminder is handed fixed wording and
    // not a way to look up later balances.
    const ReminderFigures figures = figures_;
    dialog->openWith([this, time, figures] {
        // The time edit is a child of the dialog, so its value has to be taken here, while the
        // dialog still exists.
        const QTime at = time->time();
        if (ctx_.dailyReminder)
            ctx_.dailyReminder->set(at, QStringLiteral("Payment Reminders"), q(ownerReminderBody(figures)));
        showMessage(this, QStringLiteral("Daily reminder set for ") + QLocale().toString(at, QLocale::ShortFormat));
    });
}

void PaymentRemindersScreen::cancelOwnerReminder() {
    if (ctx_.dailyReminder) ctx_.dailyReminder->cancel();
    showMessage(this, QStringLiteral("Daily reminder cancelled"));
}

}  // namespace tallyvo

#include "moc_payment_reminders_screen.cpp"
