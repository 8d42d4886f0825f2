/*
 * Lists the month closings as cards and lets the user close the previous month, re-close a month
 * or open one closing in detail. Data comes in through _loadClosings, which reads on a worker call
 * and stores _closings and toReclose_ before render rebuilds the cards from them. Both ways to
 * close end in runClosing, which writes through the service and then loads again, so a new closing
 * reaches the list by being read back. Three flags, _isLoading, _isClosing and loadedOnce_, steer
 * the close button and spinner; updateButton has to follow each change to them.
 */
#include "screens/settings/monthly_closing_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/card_list.h"
#include "components/qt_text.h"
#include "components/dialogs.h"
#include "components/snack_bar.h"
#include "core/access_policy.h"
#include "core/app_context.h"
#include "screens/customers/customer_ui.h"
#include "screens/settings/settings_rules.h"
#include "services/firestore_service.h"
#include "services/session.h"
#include "utils/formats.h"

namespace tallyvo {

namespace {

constexpr const char* kDeepPurple = "#512DA8";

// Shared label builder for the page and its dialogs. An empty style or name is skipped, so the
// label then keeps its inherited look and has no object name.
QLabel* closingLabel(const QString& t, QWidget* parent, const QString& style = {}, const QString& name = {}) {
    auto* l = new QLabel(t, parent);
    if (!style.isEmpty()) l->setStyleSheet(style);
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

// "▲ Net: Rs.1,200" in green, or "▼ Net: Rs.500" in red for a loss: the
// sign is told by the arrow and the colour.
QLabel* netLabel(double net, QWidget* parent, const QString& name) {
    // Zero counts as up, so a month with no net result shows the green arrow. The amount goes
    // through fabs because the arrow already tells the sign: -500 is formatted as 500 behind "▼".
    const bool up = net >= 0;
    return closingLabel(QStringLiteral("%1 Net: %2").arg(up ? QStringLiteral("▲") : QStringLiteral("▼"),
                                                 q(settings::closingAmount(std::fabs(net)))),
                parent, QStringLiteral("color: %1; font-weight: bold;").arg(QLatin1String(up ? kGreen : kRed)), name);
}

// One small tinted figure on a closing card. The same colour serves twice, faintly as the
// background through tinted and in full for the amount. The rule is bound to the object name
// because QLabel derives from QFrame: a bare QFrame selector would also paint the labels inside
// the chip.
QWidget* statChip(const QString& label, double value, const char* colour, QWidget* parent) {
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("statChip"));
    chip->setStyleSheet(QStringLiteral("QFrame#statChip { background: %1; border-radius: 8px; }")
                            .arg(tinted(QColor(QLatin1String(colour)), 20)));
    auto* col = new QVBoxLayout(chip);
    col->setContentsMargins(8, 6, 8, 6);
    col->addWidget(closingLabel(label, chip, QStringLiteral("color: #616161; font-size: 11px;")));
    auto* amount = closingLabel(q(settings::closingAmount(value)), chip,
                        QStringLiteral("color: %1; font-weight: bold;").arg(QLatin1String(colour)));
    amount->setMinimumWidth(0);
    col->addWidget(amount);
    return chip;
}

// One tile of the detail grid. The value comes in as finished text, not as a number, because the
// net tile puts an arrow before its amount. The name becomes the frame's object name, the
// stylesheet selector and the stem of the value label's name: "detailSales" gives
// "detailSalesValue". It therefore has to be a plain identifier that fits behind "#".
QWidget* summaryCard(const QString& label, const QString& value, const char* colour, QWidget* parent,
                     const QString& name) {
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                           .arg(name, tinted(QColor(QLatin1String(colour)), 24)));
    auto* col = new QVBoxLayout(box);
    col->addWidget(closingLabel(label, box, QStringLiteral("color: #616161; font-size: 12px;")));
    col->addWidget(closingLabel(value, box, QStringLiteral("color: %1; font-weight: bold; font-size: 16px;")
                                        .arg(QLatin1String(colour)),
                        name + QStringLiteral("Value")));
    return box;
}

// Adds a heading and a framed list of balances to the detail column. The heading counts the whole
// map, while the rows are just those topBalances picks; what it leaves out is told in one closing
// line built from its "more" count. With 25 balances and a "more" of 5, the heading says (25) and
// the last line "+5 more customers".
void balanceSection(QVBoxLayout* into, QWidget* parent, const RealMap& balances,
                    const std::map<std::string, std::string>& names, const QString& heading,
                    const QString& icon, const char* colour, const QString& moreWord, const QString& name) {
    // No balances means no section at all, not a heading with a zero and an empty frame under it.
    if (balances.empty()) return;
    into->addWidget(closingLabel(QStringLiteral("%1 %2 (%3)").arg(icon, heading).arg(balances.size()), parent,
                         QStringLiteral("color: %1; font-weight: bold; padding-top: 8px;").arg(QLatin1String(colour)),
                         name + QStringLiteral("Heading")));
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid #E0E0E0; border-radius: 8px; }").arg(name));
    auto* rows = new QVBoxLayout(frame);
    const auto top = settings::topBalances(balances);
    for (const auto& [id, balance] : top.rows) {
        auto* line = new QHBoxLayout;
        // The name column must not set the width of the dialog. With the Ignored policy the
        // label's own size hint has no say, so a long name is cut to the space left beside the
        // amount, down to 40 pixels, and the tooltip carries the full text.
        auto* who = closingLabel(q(settings::balanceLabel(names, id)), frame);
        who->setObjectName(QStringLiteral("balanceId"));
        who->setMinimumWidth(40);
        who->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        who->setToolTip(q(settings::balanceLabel(names, id)));
        line->addWidget(who, 1);
        // A balance above zero is red; zero and negative balances are green. The same rule serves
        // customers and suppliers, since both sections come through here.
        line->addWidget(closingLabel(q(settings::closingAmount(balance)), frame,
                             QStringLiteral("color: %1;").arg(QLatin1String(balance > 0 ? kRed : kGreen)),
                             QStringLiteral("balanceAmount")));
        rows->addLayout(line);
    }
    if (top.more > 0)
        rows->addWidget(closingLabel(QStringLiteral("+%1 more %2").arg(top.more).arg(moreWord), frame,
                             QStringLiteral("color: #757575; font-style: italic;"), name + QStringLiteral("More")));
    into->addWidget(frame);
}

}  // namespace

// Builds the widgets first and loads last: _loadClosings and updateButton use stack_, closeButton_
// and barSpinner_ without checking them, so a call placed earlier would reach null pointers.
MonthlyClosingScreen::MonthlyClosingScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Monthly Closing"), parent) {
    setObjectName(QStringLiteral("monthlyClosingScreen"));
    barSpinner_ = new Spinner(Qt::white, 20, appBar());
    barSpinner_->setObjectName(QStringLiteral("closingBusy"));
    barSpinner_->hide();
    appBar()->addAction(barSpinner_);

    // The order of the two pages matters: index 0 is the busy page and index 1 the list.
    // _loadClosings and render switch between them by these bare numbers.
    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));
    list_ = new CardList(QStringLiteral("🔒\nNo Monthly Closings Yet\n\nTap \"Close Last Month\" to create your "
                                        "first\nmonthly balance checkpoint."),
                         stack_);
    list_->setObjectName(QStringLiteral("closingList"));
    list_->emptyLabel()->setObjectName(QStringLiteral("closingEmpty"));
    stack_->addWidget(list_);
    bodyLayout()->addWidget(stack_, 1);

    auto* reload = new QPushButton(QStringLiteral("⟳ Refresh"), body());
    reload->setObjectName(QStringLiteral("closingReload"));
    reload->setProperty("flat", true);
    connect(reload, &QPushButton::clicked, this, [this] { _loadClosings(); });
    closeButton_ = new QPushButton(body());
    closeButton_->setObjectName(QStringLiteral("closeLastMonth"));
    closeButton_->setMinimumHeight(44);
    closeButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 22px;"
                                               " padding: 0 20px; font-weight: bold; }"
                                               "QPushButton:disabled { background: #9E9E9E; }")
                                    .arg(QLatin1String(kDeepPurple)));
    connect(closeButton_, &QPushButton::clicked, this, [this] { _closeMonth(); });
    auto* actions = new QHBoxLayout;
    actions->addWidget(reload);
    actions->addStretch(1);
    actions->addWidget(closeButton_);
    bodyLayout()->addLayout(actions);

    // Called here as well as inside _loadClosings, because that returns at once when there is no
    // Firestore service. The button would then be left without a text and enabled; this call gives
    // it its label and turns it off, as loadedOnce_ is still false.
    updateButton();
    _loadClosings();
}

// Derives the button and the spinner from the flags and changes no flag itself. The spinner
// follows _isClosing alone, so an ordinary refresh turns the button off without showing it.
void MonthlyClosingScreen::updateButton() {
    closeButton_->setText(_isClosing ? QStringLiteral("Closing...") : QStringLiteral("🔒 Close Last Month"));
    // Waits for the list: the already-closed check needs it.
    closeButton_->setEnabled(loadedOnce_ && !_isClosing && !_isLoading);
    barSpinner_->setVisible(_isClosing);
}

// Reads the closings and the set of ids that need closing again, then redraws. Just the first load
// shows the busy page; a later refresh leaves the old cards in view until the new ones are ready.
// Without a service it returns before touching the flags, so _isLoading keeps its initial true and
// loadEnded is not emitted.
void MonthlyClosingScreen::_loadClosings() {
    if (!ctx_.firestore) return;
    _isLoading = true;
    if (!loadedOnce_) stack_->setCurrentIndex(0);
    updateButton();
    runAsync(
        this,
        [fs = ctx_.firestore] {
            std::pair<std::vector<MonthlyClosing>, std::set<std::string>> out{fs->getMonthlyClosings(), {}};
            // The second read may fail without costing the first: out.second is assigned only when
            // the call returns, so after an exception the set is still empty and the list is
            // delivered all the same. An exception from getMonthlyClosings is not caught here and
            // takes the whole load to the error path.
            try {
                out.second = fs->getClosingsToReclose(out.first);
            } catch (const std::exception&) {
                // Unknown then: the closings show as stored.
            }
            return out;
        },
        [this](std::pair<std::vector<MonthlyClosing>, std::set<std::string>> loaded) {
            // Both members are replaced together before render, which looks up each card's id in
            // toReclose_. The flags change before updateButton for the same reason: it reads them
            // to decide whether the button comes back on.
            _closings = std::move(loaded.first);
            toReclose_ = std::move(loaded.second);
            _isLoading = false;
            loadedOnce_ = true;
            render();
            updateButton();
            emit loadEnded();
        },
        [this](const QString& error) {
            // _closings and loadedOnce_ are left alone. When a refresh fails after an earlier
            // success, render therefore draws the previous list again and the button is enabled
            // once more.
            _isLoading = false;
            // A first load that failed still shows the (empty) list; the
            // button stays off until a list has been read.
            render();
            updateButton();
            showError(this, QStringLiteral("Error loading closings: ") + error);
            emit loadEnded();
        },
        AsyncOptions{.busy = false});
}

// Rebuilds all cards from _closings and toReclose_, keeping nothing from the last pass. It also
// switches to the list page, so it is what ends the busy page after a first load.
void MonthlyClosingScreen::render() {
    stack_->setCurrentIndex(1);
    list_->clear(_closings.empty());
    for (const auto& c : _closings) {
        // The card holds its own copy of the closing. A reference into _closings would dangle once
        // a reload replaces the vector.
        auto* card = new customer_ui::TapFrame([this, c] { _showClosingDetail(c); }, list_->host());
        card->setObjectName(QStringLiteral("closingCard_%1_%2").arg(c.year).arg(c.month));
        // The selector uses the card's object name, for example closingCard_2024_5, so the white
        // background and round corners stay off the labels and chips inside, which are QFrames
        // too.
        card->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 12px; }")
                                .arg(card->objectName()));
        card->setCursor(Qt::PointingHandCursor);
        auto* col = new QVBoxLayout(card);
        auto* head = new QHBoxLayout;
        head->addWidget(closingLabel(q(settings::closingTitle(static_cast<int>(c.year), static_cast<int>(c.month))), card,
                             QStringLiteral("background: %1; color: white; border-radius: 6px; padding: 4px 10px;"
                                            " font-weight: bold;")
                                 .arg(QLatin1String(kDeepPurple)),
                             QStringLiteral("closingTitle")));
        head->addStretch(1);
        // A stored closing counts as closed only while its id is not in toReclose_. One with
        // isClosed set but listed there shows "Pending" and gets the warning row below. If the
        // stale check failed during the load the set is empty, and isClosed alone decides.
        const bool stale = toReclose_.count(c.id) > 0;
        head->addWidget(c.isClosed && !stale
                            ? closingLabel(QStringLiteral("✔ Closed"), card, QStringLiteral("color: #2E7D32;"),
                                           QStringLiteral("closingState"))
                            : closingLabel(QStringLiteral("⏳ Pending"), card, QStringLiteral("color: #EF6C00;"),
                                           QStringLiteral("closingState")));
        col->addLayout(head);
        // An empty span means there is nothing to show, and the line is left out so that the card
        // has no blank row.
        const std::string bs = settings::bsMonthSpan(static_cast<int>(c.year), static_cast<int>(c.month));
        if (!bs.empty())
            col->addWidget(closingLabel(q(bs), card, QStringLiteral("color: #5E35B1; font-size: 12px;"),
                                        QStringLiteral("closingBsMonths")));
        if (stale) {
            // Records dated into the month after it was closed: say so and
            // offer to close it again.
            auto* warnRow = new QHBoxLayout;
            auto* warn = closingLabel(QStringLiteral("⚠ Records dated in this month changed after it was closed"), card,
                                      QStringLiteral("color: #E65100; font-size: 12px;"),
                                      QStringLiteral("closingStaleWarning"));
            warn->setWordWrap(true);
            warnRow->addWidget(warn, 1);
            auto* again = new QPushButton(QStringLiteral("Re-close"), card);
            again->setObjectName(QStringLiteral("closingReclose"));
            // Copied as plain ints for the click handler, which then depends neither on the loop
            // variable nor on the closing that the card was drawn from.
            const int y = static_cast<int>(c.year), m = static_cast<int>(c.month);
            connect(again, &QPushButton::clicked, this, [this, y, m] { _showAlreadyClosedDialog(y, m); });
            warnRow->addWidget(again);
            col->addLayout(warnRow);
        }
        auto* chips = new QHBoxLayout;
        chips->addWidget(statChip(QStringLiteral("Sales"), c.totalSales, kGreen, card), 1);
        chips->addWidget(statChip(QStringLiteral("Purchases"), c.totalPurchases, kBlue, card), 1);
        chips->addWidget(statChip(QStringLiteral("Expenses"), c.totalExpenses, kRed, card), 1);
        col->addLayout(chips);
        auto* netRow = new QHBoxLayout;
        netRow->addWidget(netLabel(settings::closingNet(c), card, QStringLiteral("closingNet")));
        netRow->addStretch(1);
        netRow->addWidget(closingLabel(QStringLiteral("%1 customers • %2 suppliers")
                                   .arg(c.customerBalances.size())
                                   .arg(c.supplierBalances.size()),
                               card, QStringLiteral("color: #757575; font-size: 12px;"),
                               QStringLiteral("closingCounts")));
        col->addLayout(netRow);
        col->addWidget(closingLabel(QStringLiteral("Closed on ") + q(settings::closedOnWithTime(c.closingDate)), card,
                            QStringLiteral("color: #9E9E9E; font-size: 12px;"), QStringLiteral("closingDate")));
        list_->add(card);
    }
}

// Handles the main button: checks the state, the user and the list in that order, then asks for
// confirmation. Nothing is written here; runClosing is handed to the dialog and does the work.
void MonthlyClosingScreen::_closeMonth() {
    // Repeats the conditions that updateButton uses to enable the button. The loadedOnce_ part
    // matters most: before a list has been read, the search below would find no match and offer a
    // month as new that may already be closed.
    if (_isClosing || _isLoading || !loadedOnce_) return;
    // A missing session is treated like a missing right: the user gets the message and no dialog
    // opens.
    if (!ctx_.session || !mayPerform(action::monthlyClosing, ctx_.session->currentUser())) {
        showError(this, QStringLiteral("Only the owner can close a month"));
        return;
    }
    const auto [year, month] = settings::previousMonth(clock::now());
    // Being in the list is enough to match; isClosed and toReclose_ are not looked at. A month
    // shown as "Pending" therefore also takes the re-close question instead of the first-time one.
    for (const auto& c : _closings)
        if (c.year == year && c.month == month) {
            _showAlreadyClosedDialog(year, month);
            return;
        }
    const QString title = q(settings::closingTitle(year, month));
    auto* dialog = new AppDialog(this, QStringLiteral("closeMonthDialog"), QStringLiteral("🔒 Close Month"));
    auto* ask = closingLabel(QStringLiteral("Close %1?").arg(title), dialog, QStringLiteral("font-weight: bold;"),
                     QStringLiteral("closeMonthQuestion"));
    dialog->contentLayout()->addWidget(ask);
    for (const char* line : {"Snapshot all customer balances", "Snapshot all supplier balances",
                             "Aggregate monthly sales/purchases/expenses"})
        dialog->contentLayout()->addWidget(
            closingLabel(QStringLiteral("✅ ") + QLatin1String(line), dialog, QStringLiteral("color: #2E7D32;")));
    auto* note = closingLabel(QStringLiteral("💡 This creates a verified checkpoint. You can re-close a month anytime to "
                                     "update it."),
                      dialog, QStringLiteral("background: #FFF8E1; border: 1px solid #FFE082; border-radius: 6px;"
                                             " padding: 8px;"));
    note->setWordWrap(true);
    dialog->contentLayout()->addWidget(note);
    connect(dialog->addButton(QStringLiteral("closeMonthCancel"), QStringLiteral("Cancel"), true),
            &QPushButton::clicked, dialog, &QDialog::reject);
    auto* confirm = dialog->addButton(QStringLiteral("closeMonthConfirm"), QStringLiteral("🔒 Close Month"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }").arg(QLatin1String(kDeepPurple)));
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    const int y = year, m = month;
    // Cancel rejects and confirm accepts; the closing itself is passed to openWith as a callback,
    // with year and month by value because this method has returned by the time the user answers.
    dialog->openWith([this, y, m] { runClosing(y, m, false); });
}

// Reached from _closeMonth when the previous month is in the list, and from a card's "Re-close"
// button with that card's own month, which can be older. Confirming goes to runClosing with again
// set to true.
void MonthlyClosingScreen::_showAlreadyClosedDialog(int year, int month) {
    const QString title = q(settings::closingTitle(year, month));
    auto* dialog = new AppDialog(this, QStringLiteral("alreadyClosedDialog"), QStringLiteral("Month Already Closed"));
    auto* message = closingLabel(QStringLiteral("%1 has already been closed. Would you like to re-close it with updated "
                                        "balances?")
                             .arg(title),
                         dialog, {}, QStringLiteral("alreadyClosedText"));
    message->setWordWrap(true);
    dialog->contentLayout()->addWidget(message);
    connect(dialog->addButton(QStringLiteral("reCloseCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    auto* again = dialog->addButton(QStringLiteral("reCloseConfirm"), QStringLiteral("Re-close"));
    again->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }").arg(QLatin1String(kDeepPurple)));
    connect(again, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->openWith([this, year, month] { runClosing(year, month, true); });
}

// Runs one closing, first or repeated. The service call is the same in both cases; again only
// picks the wording of the messages. Year and month are taken as given, so the caller decides
// which month is written.
void MonthlyClosingScreen::runClosing(int year, int month, bool again) {
    // The "Re-close" buttons on the cards stay enabled during a closing, so this check is what
    // keeps a second one from starting beside the first. Such a request is dropped without a
    // message, and closingEnded is not emitted for it.
    if (_isClosing || !ctx_.firestore) return;
    _isClosing = true;
    updateButton();
    const QString title = q(settings::closingTitle(year, month));
    runAsync(
        this,
        [fs = ctx_.firestore, year, month] {
            fs->closeMonth(year, month);
            return true;
        },
        [this, title, again](bool) {
            // _isClosing falls before the reload starts, but _loadClosings raises _isLoading at
            // once, so the button stays off until the list has been read again and the month just
            // closed can be found in it. closingEnded is emitted with that reload still under way;
            // loadEnded follows when it is done.
            _isClosing = false;
            updateButton();
            showSuccess(this, again ? title + QStringLiteral(" re-closed ✅")
                                    : title + QStringLiteral(" closed successfully ✅"));
            _loadClosings();
            emit closingEnded();
        },
        [this, again](const QString& error) {
            // No reload after a failure: the list stays as it was, and the button comes back so
            // the user can try again.
            _isClosing = false;
            updateButton();
            showError(this, (again ? QStringLiteral("Error: ") : QStringLiteral("Error closing month: ")) + error);
            emit closingEnded();
        },
        AsyncOptions{.busy = false});
}

// Shows one closing read-only, from the figures stored in it. The tiles and balance sections sit
// in a scroll area, so the date above and the button below stay in view however long the lists
// are.
void MonthlyClosingScreen::_showClosingDetail(const MonthlyClosing& c) {
    const QString title = q(settings::closingTitle(static_cast<int>(c.year), static_cast<int>(c.month)));
    auto* dialog = new AppDialog(this, QStringLiteral("closingDetail"), QStringLiteral("🔒 ") + title);
    // A UTC time is turned to local time before the day is taken, or the date could be off by one:
    // 20:00 UTC is already 01:45 on the next day at UTC+5:45.
    dialog->contentLayout()->addWidget(closingLabel(QStringLiteral("Closed on ") + q(fmt::ddMMMyyyy(c.closingDate.isUtc()
                                                                                               ? c.closingDate.toLocal()
                                                                                               : c.closingDate)),
                                            dialog, QStringLiteral("color: #757575;"),
                                            QStringLiteral("detailClosedOn")));
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* col = new QVBoxLayout(inner);
    auto* grid = new QGridLayout;
    const double net = settings::closingNet(c);
    grid->addWidget(summaryCard(QStringLiteral("Total Sales"), q(settings::closingAmount(c.totalSales)), kGreen, inner,
                                QStringLiteral("detailSales")),
                    0, 0);
    grid->addWidget(summaryCard(QStringLiteral("Total Purchases"), q(settings::closingAmount(c.totalPurchases)), kBlue,
                                inner, QStringLiteral("detailPurchases")),
                    0, 1);
    grid->addWidget(summaryCard(QStringLiteral("Total Expenses"), q(settings::closingAmount(c.totalExpenses)), kRed,
                                inner, QStringLiteral("detailExpenses")),
                    1, 0);
    grid->addWidget(summaryCard(QStringLiteral("Net Profit"),
                                (net >= 0 ? QStringLiteral("▲ ") : QStringLiteral("▼ ")) +
                                    q(settings::closingAmount(std::fabs(net))),
                                net >= 0 ? kGreen : kRed, inner, QStringLiteral("detailNet")),
                    1, 1);
    grid->addWidget(summaryCard(QStringLiteral("Receipts Collected"), q(settings::closingAmount(c.totalReceipts)),
                                "#00897B", inner, QStringLiteral("detailReceipts")),
                    2, 0);
    grid->addWidget(summaryCard(QStringLiteral("Supplier Payments"),
                                q(settings::closingAmount(c.totalSupplierPayments)), "#EF6C00", inner,
                                QStringLiteral("detailSupplierPayments")),
                    2, 1);
    col->addLayout(grid);
    balanceSection(col, inner, c.customerBalances, c.customerNames, QStringLiteral("Customer Balances"), QStringLiteral("👥"), "#3949AB",
                   QStringLiteral("customers"), QStringLiteral("detailCustomers"));
    balanceSection(col, inner, c.supplierBalances, c.supplierNames, QStringLiteral("Supplier Balances"), QStringLiteral("🚚"), "#EF6C00",
                   QStringLiteral("suppliers"), QStringLiteral("detailSuppliers"));
    col->addStretch(1);
    // Set only now, when the layout is on inner: QScrollArea needs the layout to be in place
    // before it takes the widget, or the content would not show.
    scroll->setWidget(inner);
    dialog->contentLayout()->addWidget(scroll, 1);
    connect(dialog->addButton(QStringLiteral("dialogOk"), QStringLiteral("Close")), &QPushButton::clicked, dialog,
            &QDialog::accept);
    // Sized from the window that holds the page, at most 560 wide and with a 24 pixel margin on
    // narrow ones. A window of 400 by 800 gives 376 by 600; one 1000 wide gives 560.
    if (QWidget* w = window()) dialog->resize(std::min(560, w->width() - 24), w->height() * 3 / 4);
    // An empty callback, since closing the detail view has nothing to carry out.
    dialog->openWith({});
}

}  // namespace tallyvo

#include "moc_monthly_closing_screen.cpp"
