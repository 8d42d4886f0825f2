/*
 * Shows the active trip's figures, collects expenses, damages and the cash deposit, and closes the
 * trip in two steps. Opening runs loadSummary and then loadReturnGoods on workers; their callbacks
 * fill the members and call render, which redraws the form from them. closeTrip checks the
 * deposit, has a worker synchronise and read everything again, and leads to confirmClose; only its
 * confirmation starts finishClose, which moves the goods and stores the trip. closing_,
 * loadingGoods_ and goodsError_ decide whether the close button works, so whoever changes one has
 * to render afterwards.
 */
#include "screens/salesman/trip_close_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/menu_parts.h"
#include "components/pick_list.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "core/theme.h"
#include "screens/salesman/salesman_ui.h"
#include "screens/salesman/trip_close_flow.h"
#include "services/commission_service.h"  // newUuid
#include "services/local_storage_service.h"
#include "services/product_service.h"
#include "services/service_log.h"
#include "services/trip_service.h"
#include "services/van_service.h"

namespace tallyvo {

namespace {

using namespace trip_close;

// An empty name or style is skipped, so unnamed labels keep Qt's defaults. Wrapping is on for all
// of these labels; tripRow turns it off again for amounts.
QLabel* tripLabel(const QString& text, const QString& name, QWidget* parent, const QString& style = {}) {
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty()) l->setObjectName(name);
    if (!style.isEmpty()) l->setStyleSheet(style);
    l->setWordWrap(true);
    return l;
}

// A row with the label on the left and the amount on the right.
QLabel* tripRow(QVBoxLayout* column, const QString& caption, const QString& name, QWidget* parent, bool bold = false) {
    auto* row = new QHBoxLayout;
    const QString style = bold ? QStringLiteral("font-weight: bold; font-size: 15px;") : QString();
    row->addWidget(tripLabel(caption, {}, parent, style), 1);
    auto* value = tripLabel(QString(), name, parent, style);
    value->setWordWrap(false);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value);
    column->addLayout(row);
    return value;
}

QFrame* tripDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return line;
}

// The card's heading with its round add button.
QPushButton* headingWithAdd(QVBoxLayout* column, const QString& title, const QString& buttonName, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->addWidget(salesman_ui::heading(title, parent), 1);
    auto* add = new QPushButton(QStringLiteral("+"), parent);
    add->setObjectName(buttonName);
    add->setToolTip(QStringLiteral("Add"));
    add->setFixedSize(34, 34);
    add->setStyleSheet(QStringLiteral("QPushButton { font-size: 20px; font-weight: bold; padding: 0; border-radius: 17px; }"));
    add->setCursor(Qt::PointingHandCursor);
    row->addWidget(add);
    column->addLayout(row);
    return add;
}

// Matches the stored values of kExpenseCategories, not their labels. Any other value, "other"
// included, gets the receipt icon, so a new category shows that one until it is added here. The
// result is markup, and the label showing it must use rich text.
QString categoryIcon(const std::string& category) {
    if (category == "fuel") return QStringLiteral("<span style='color:#F57C00'>⛽</span>");
    if (category == "food") return QStringLiteral("<span style='color:#388E3C'>🍴</span>");
    if (category == "transport") return QStringLiteral("<span style='color:#1976D2'>🚌</span>");
    return QStringLiteral("<span style='color:#757575'>🧾</span>");
}

QPushButton* deleteButton(const QString& name, QWidget* parent) {
    auto* b = new QPushButton(QStringLiteral("🗑"), parent);
    b->setObjectName(name);
    b->setToolTip(QStringLiteral("Delete"));
    b->setProperty("flat", true);
    b->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// What the worker of one close attempt hands back: a refusal, or the van's
// goods read again.
struct Prepared {
    std::optional<std::string> refused;
    ReturnGoods goods;
    // Worked out again after the synchronisation, from the same sales the
    // van's figure now counts.
    TripSummary summary;
    std::optional<TripModel> trip;
};

}  // namespace

// The page order in stack_ matters, because render picks by index: 0 is the "No active trip" label
// added here, 1 the form that buildForm adds. The form must exist before the first render, which
// writes into its labels. Without a trip service trip_ stays empty and the page shows only the
// label.
TripCloseScreen::TripCloseScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Close Trip"), parent) {
    setObjectName(QStringLiteral("tripCloseScreen"));
    if (ctx_.trips) trip_ = ctx_.trips->activeTrip();
    bodyLayout()->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(body());
    auto* none = tripLabel(QStringLiteral("No active trip"), QStringLiteral("noActiveTrip"), stack_,
                           QStringLiteral("color: #757575; font-size: 16px;"));
    none->setAlignment(Qt::AlignCenter);
    stack_->addWidget(none);
    buildForm();
    bodyLayout()->addWidget(stack_);
    if (ctx_.trips)
        connect(ctx_.trips, &TripService::changed, this, [this] {
            // The page follows the service: once the trip is let go, only
            // "No active trip" remains until the page closes.
            const auto now = ctx_.trips->activeTrip();
            // Only the loss of the trip is taken over here; a trip that is still active leaves the
            // page's own copy as it is, and that copy is renewed by loadSummary and closeTrip.
            if (!now) trip_.reset();
            render();
        });
    render();
    // The goods follow the summary: both are read once the trip's records
    // have been pushed.
    if (trip_) loadSummary();
}

// Builds the form once, with empty labels. The widgets and row layouts kept in members are filled
// by the render methods, so this must run before any of them touches the form. Each card's content
// goes through the card's own layout, which gives the rows their parent widget.
void TripCloseScreen::buildForm() {
    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    QFrame* tripCard = salesman_ui::card(inner, QStringLiteral("tripInfoCard"));
    // The cast relies on salesman_ui::card having given the frame a QVBoxLayout; the same holds
    // for every card below.
    auto* tc = static_cast<QVBoxLayout*>(tripCard->layout());
    tripStarted_ = tripLabel(QString(), QStringLiteral("tripStarted"), tripCard, QStringLiteral("font-weight: bold;"));
    tripCounts_ = tripLabel(QString(), QStringLiteral("tripCounts"), tripCard, QStringLiteral("color: #616161;"));
    tc->addWidget(tripStarted_);
    tc->addWidget(tripCounts_);
    column->addWidget(tripCard);

    QFrame* summary = salesman_ui::card(inner, QStringLiteral("tripSummaryCard"));
    auto* sc = static_cast<QVBoxLayout*>(summary->layout());
    sc->addWidget(salesman_ui::heading(QStringLiteral("Trip Summary"), summary));
    totalSales_ = tripRow(sc, QStringLiteral("Total Sales"), QStringLiteral("summaryTotalSales"), summary);
    cashFromSales_ = tripRow(sc, QStringLiteral("Cash from Sales"), QStringLiteral("summaryCashFromSales"), summary);
    cashFromReceipts_ =
        tripRow(sc, QStringLiteral("Cash from Receipts"), QStringLiteral("summaryCashFromReceipts"), summary);
    creditGiven_ = tripRow(sc, QStringLiteral("Credit Given"), QStringLiteral("summaryCreditGiven"), summary);
    sc->addWidget(tripDivider(summary));
    expectedCash_ = tripRow(sc, QStringLiteral("Expected Cash"), QStringLiteral("summaryExpectedCash"), summary, true);
    column->addWidget(summary);

    QFrame* expenses = salesman_ui::card(inner, QStringLiteral("expensesCard"));
    auto* ec = static_cast<QVBoxLayout*>(expenses->layout());
    connect(headingWithAdd(ec, QStringLiteral("Expenses"), QStringLiteral("addExpenseButton"), expenses),
            &QPushButton::clicked, this, [this] { openExpenseDialog(); });
    // An empty layout nested in the card. renderExpenses clears and refills just this part, so the
    // heading and its add button survive each redraw; the damages and return goods cards work
    // alike.
    expenseRows_ = new QVBoxLayout;
    ec->addLayout(expenseRows_);
    column->addWidget(expenses);

    QFrame* damages = salesman_ui::card(inner, QStringLiteral("damagesCard"));
    auto* dc = static_cast<QVBoxLayout*>(damages->layout());
    connect(headingWithAdd(dc, QStringLiteral("Damaged / Lost Goods"), QStringLiteral("addDamageButton"), damages),
            &QPushButton::clicked, this, [this] { openDamageDialog(); });
    damageRows_ = new QVBoxLayout;
    dc->addLayout(damageRows_);
    column->addWidget(damages);

    QFrame* goods = salesman_ui::card(inner, QStringLiteral("returnGoodsCard"));
    auto* gc = static_cast<QVBoxLayout*>(goods->layout());
    gc->addWidget(salesman_ui::heading(QStringLiteral("Return Goods (Remaining Van Stock)"), goods));
    gc->addWidget(tripDivider(goods));
    returnRows_ = new QVBoxLayout;
    gc->addLayout(returnRows_);
    column->addWidget(goods);

    QFrame* deposit = salesman_ui::card(inner, QStringLiteral("cashDepositCard"));
    auto* cc = static_cast<QVBoxLayout*>(deposit->layout());
    cc->addWidget(salesman_ui::heading(QStringLiteral("Cash Deposit"), deposit));
    cc->addWidget(tripLabel(QStringLiteral("Actual Cash Deposited"), {}, deposit, QStringLiteral("color: #616161;")));
    auto* cashRow = new QHBoxLayout;
    cashRow->addWidget(tripLabel(QStringLiteral("Rs. "), {}, deposit));
    cash_ = new QLineEdit(deposit);
    cash_->setObjectName(QStringLiteral("cashDepositField"));
    cash_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    cashRow->addWidget(cash_, 1);
    cc->addLayout(cashRow);
    cashError_ = tripLabel(QString(), QStringLiteral("cashDepositError"), deposit, QStringLiteral("color: #D32F2F;"));
    cashError_->hide();
    cc->addWidget(cashError_);
    cc->addWidget(tripLabel(QStringLiteral("Shortage Note (if any)"), {}, deposit, QStringLiteral("color: #616161;")));
    note_ = new QPlainTextEdit(deposit);
    note_->setObjectName(QStringLiteral("shortageNoteField"));
    note_->setPlaceholderText(QStringLiteral("Explain any cash shortage..."));
    note_->setFixedHeight(58);
    cc->addWidget(note_);
    shortageBox_ = new QFrame(deposit);
    shortageBox_->setObjectName(QStringLiteral("shortageBox"));
    shortageBox_->setAttribute(Qt::WA_StyledBackground);
    auto* sb = new QHBoxLayout(shortageBox_);
    sb->setContentsMargins(12, 10, 12, 10);
    shortageWord_ = tripLabel(QString(), QStringLiteral("shortageWord"), shortageBox_);
    shortageAmount_ = tripLabel(QString(), QStringLiteral("shortageAmount"), shortageBox_);
    shortageAmount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sb->addWidget(shortageWord_, 1);
    sb->addWidget(shortageAmount_);
    cc->addWidget(shortageBox_);
    // Connected after the shortage box exists, since the handler draws into it. Typing withdraws
    // the old refusal and updates only the box: the deposit changes no other figure, and a full
    // render would rebuild all the rows at each key.
    connect(cash_, &QLineEdit::textChanged, this, [this] {
        cashError_->hide();
        theme::setFieldError(cash_, false);
        renderShortage();
    });
    column->addWidget(deposit);

    close_ = new QPushButton(inner);
    close_->setObjectName(QStringLiteral("closeTripButton"));
    close_->setMinimumHeight(44);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setStyleSheet(QStringLiteral("QPushButton { background: #388E3C; color: white; font-weight: bold;"
                                         " border-radius: 8px; } QPushButton:disabled { background: #A5D6A7; }"));
    connect(close_, &QPushButton::clicked, this, [this] { closeTrip(); });
    column->addWidget(close_);
    column->addStretch(1);
    scroll->setWidget(inner);
    stack_->addWidget(scroll);
}

// Reads the figures first and the van second, because openingFigures synchronises and the van's
// figure knows only pushed sales. Each way out below, failure included, goes on to
// loadReturnGoods, so the goods are loaded even when the summary could not be.
void TripCloseScreen::loadSummary() {
    if (!trip_) return;
    if (!ctx_.localStorage) {
        loadReturnGoods();
        return;
    }
    runAsync(
        this,
        [sync = ctx_.sync, local = ctx_.localStorage, trips = ctx_.trips, trip = *trip_] {
            return openingFigures(sync, *local, trips, trip);
        },
        [this](Opening o) {
            summary_ = o.summary;
            // The page may have let the trip go while the worker ran. The completed copy is taken
            // only if it is still the same trip, so a late answer cannot bring a finished trip
            // back.
            if (trip_ && o.trip.id == trip_->id) trip_ = o.trip;
            render();
            emit summaryLoaded();
            loadReturnGoods();
        },
        [this](const QString& error) {
            logLine("Error reading the trip's figures: " + error.toStdString());
            emit summaryLoaded();  // the figures stay 0
            loadReturnGoods();
        },
        AsyncOptions{.busy = false});
}

// Several loads can overlap, for instance through Retry, so each takes a number from
// goodsGeneration_ and only the latest may store its result. If load 1 is still running when load
// 2 starts, load 1's callback sees 1 against 2 and returns. The old error is dropped before the
// render, which then shows the busy sign and disables the close button.
void TripCloseScreen::loadReturnGoods() {
    if (!trip_) return;
    const int generation = ++goodsGeneration_;
    loadingGoods_ = true;
    goodsError_.reset();
    render();
    runAsync(
        this,
        [vans = ctx_.vans, products = ctx_.products, salesmanId = trip_->salesmanId] {
            if (!vans || !products) throw std::runtime_error("van stock is not available");
            // The namespace has to be written out: inside the class the plain name finds the
            // member function, which takes no arguments.
            return trip_close::loadReturnGoods(*vans, *products, salesmanId);
        },
        [this, generation](ReturnGoods goods) {
            // A superseded load must not clear loadingGoods_ either, as the flag now belongs to
            // the newer load or to a close. It emits no signal for the same reason.
            if (generation != goodsGeneration_) return;
            goods_ = std::move(goods);
            loadingGoods_ = false;
            render();
            emit returnGoodsLoaded();
        },
        [this, generation](const QString& error) {
            // A late failure is dropped like a late result; otherwise it would put an error over
            // goods that a newer load has read.
            if (generation != goodsGeneration_) return;
            loadingGoods_ = false;
            goodsError_ = error;
            render();
            emit returnGoodsLoaded();
        },
        AsyncOptions{.busy = false});
}

// Reads the field afresh each time, so there is no stored copy to keep in step. Empty or
// unreadable text counts as 0 here; closeTrip refuses such text before the figure is used to
// close.
double TripCloseScreen::deposited() const { return depositedAmount(cash_->text().toStdString()); }

// The one formula behind both the box and the dialog. With 1000 expected, 700 deposited and 200 of
// expenses it gives 100. Damages are not part of it: they are goods, not cash.
double TripCloseScreen::shortage() const {
    return cashShortage(summary_.expectedCash(), deposited(), totalExpenses(expenses_));
}

// Redraws the whole form from the members and may be called at any time. Without a trip it only
// switches the stack and returns, because everything after that reads trip_ or shows its figures.
// Code that changes the trip, the summary, the goods or the lists calls this instead of setting
// labels itself.
void TripCloseScreen::render() {
    stack_->setCurrentIndex(trip_ ? 1 : 0);
    if (!trip_) return;
    tripStarted_->setText(QStringLiteral("Trip Started: ") + q(tripStartText(trip_->startTime)));
    tripCounts_->setText(QStringLiteral("Sales: %1  •  Receipts: %2  •  Customers: %3")
                             .arg(summary_.saleCount)
                             .arg(summary_.receiptCount)
                             .arg(summary_.customerCount));
    totalSales_->setText(q(pageMoney(summary_.totalSales)));
    cashFromSales_->setText(q(pageMoney(summary_.cashFromSales)));
    cashFromReceipts_->setText(q(pageMoney(summary_.cashFromReceipts)));
    creditGiven_->setText(q(pageMoney(summary_.creditGiven)));
    expectedCash_->setText(q(pageMoney(summary_.expectedCash())));
    // Only a placeholder: with 1000 expected and 200 of expenses it shows 800, but the field
    // itself stays empty and closeTrip still asks for a deposit to be typed.
    cash_->setPlaceholderText(q(depositHint(summary_.expectedCash(), totalExpenses(expenses_))));
    renderExpenses();
    renderDamages();
    renderReturnGoods();
    renderShortage();
    updateCloseButton();
}

// Throws the rows away and builds them again, so the indices in the object names follow the
// current list. The new widgets are given the card as parent, found through the layout.
void TripCloseScreen::renderExpenses() {
    clearLayout(expenseRows_);
    QWidget* host = expenseRows_->parentWidget();
    if (expenses_.empty()) {
        expenseRows_->addWidget(tripLabel(QStringLiteral("No expenses added"), QStringLiteral("noExpenses"), host,
                                          QStringLiteral("color: #757575;")));
        return;
    }
    for (std::size_t i = 0; i < expenses_.size(); ++i) {
        const TripExpense& e = expenses_[i];
        auto* row = new QHBoxLayout;
        auto* icon = tripLabel(categoryIcon(e.category), {}, host, QStringLiteral("font-size: 18px;"));
        // categoryIcon returns a coloured span, which has to be read as markup and not shown as
        // text.
        icon->setTextFormat(Qt::RichText);
        row->addWidget(icon);
        auto* text = new QVBoxLayout;
        text->addWidget(tripLabel(QString::fromStdString(e.category).toUpper() + QStringLiteral(" - ") +
                                      q(pageMoney(e.amount)),
                                  QStringLiteral("expenseTitle%1").arg(i), host, QStringLiteral("font-weight: 600;")));
        if (e.note) text->addWidget(tripLabel(q(*e.note), {}, host, QStringLiteral("color: #757575;")));
        row->addLayout(text, 1);
        auto* remove = deleteButton(QStringLiteral("deleteExpense%1").arg(i), host);
        // Removal goes by the id newUuid gave the expense, so it does not depend on the row's
        // position. The render that follows also updates the total, the deposit hint and the
        // shortage, all of which count expenses.
        connect(remove, &QPushButton::clicked, this, [this, id = e.id] {
            std::erase_if(expenses_, [&](const TripExpense& x) { return x.id == id; });
            render();
        });
        row->addWidget(remove);
        expenseRows_->addLayout(row);
    }
    expenseRows_->addWidget(tripDivider(host));
    auto* total = new QVBoxLayout;
    tripRow(total, QStringLiteral("Total Expenses"), QStringLiteral("totalExpenses"), host, true)
        ->setText(q(pageMoney(totalExpenses(expenses_))));
    expenseRows_->addLayout(total);
}

// Rebuilt like the expenses. Each value is quantity times the unit price stored with the damage,
// so 3 at 50 shows 150, and a later change of the product's price does not alter a row.
void TripCloseScreen::renderDamages() {
    clearLayout(damageRows_);
    QWidget* host = damageRows_->parentWidget();
    if (damages_.empty()) {
        damageRows_->addWidget(tripLabel(QStringLiteral("No damages reported"), QStringLiteral("noDamages"), host,
                                         QStringLiteral("color: #757575;")));
        return;
    }
    for (std::size_t i = 0; i < damages_.size(); ++i) {
        const TripDamage& d = damages_[i];
        auto* row = new QHBoxLayout;
        row->addWidget(tripLabel(QStringLiteral("💔"), {}, host, QStringLiteral("color: #F57C00; font-size: 18px;")));
        auto* text = new QVBoxLayout;
        text->addWidget(tripLabel(q(d.productName) + QStringLiteral(" x") + QString::number(d.quantity),
                                  QStringLiteral("damageTitle%1").arg(i), host, QStringLiteral("font-weight: 600;")));
        text->addWidget(tripLabel(q(d.reason) + QStringLiteral(" — ") +
                                      q(pageMoney(static_cast<double>(d.quantity) * d.unitPrice)),
                                  QStringLiteral("damageValue%1").arg(i), host, QStringLiteral("color: #757575;")));
        row->addLayout(text, 1);
        auto* remove = deleteButton(QStringLiteral("deleteDamage%1").arg(i), host);
        // Removal goes by position, which stays right because every change to damages_ is followed
        // by a render that rebuilds the rows with new indices. Code that changes the list without
        // rendering would leave buttons pointing at the wrong row. The bounds test keeps an
        // outdated index from erasing past the end.
        connect(remove, &QPushButton::clicked, this, [this, i] {
            if (i < damages_.size()) damages_.erase(damages_.begin() + static_cast<std::ptrdiff_t>(i));
            render();
        });
        row->addWidget(remove);
        damageRows_->addLayout(row);
    }
    damageRows_->addWidget(tripDivider(host));
    auto* total = new QVBoxLayout;
    tripRow(total, QStringLiteral("Total Damage Value"), QStringLiteral("totalDamageValue"), host, true)
        ->setText(q(pageMoney(totalDamageValue(damages_))));
    damageRows_->addLayout(total);
}

// Shows exactly one of four states, tested in this order: loading, failed, empty, listed. Loading
// and failure come before the empty test because goods_ may still be empty or old then, and "No
// remaining stock" would be untrue.
void TripCloseScreen::renderReturnGoods() {
    clearLayout(returnRows_);
    QWidget* host = returnRows_->parentWidget();
    if (loadingGoods_) {
        returnRows_->addWidget(makeBusyPage(host));
        return;
    }
    if (goodsError_) {
        returnRows_->addWidget(tripLabel(QStringLiteral("Error loading return goods: ") + *goodsError_,
                                         QStringLiteral("returnGoodsError"), host, QStringLiteral("color: #D32F2F;")));
        auto* retry = new QPushButton(QStringLiteral("Retry"), host);
        retry->setObjectName(QStringLiteral("returnGoodsRetry"));
        connect(retry, &QPushButton::clicked, this, [this] { loadReturnGoods(); });
        returnRows_->addWidget(retry, 0, Qt::AlignLeft);
        return;
    }
    if (goods_.empty()) {
        returnRows_->addWidget(tripLabel(QStringLiteral("No remaining stock to return"), QStringLiteral("noReturnGoods"),
                                         host, QStringLiteral("color: #757575;")));
        return;
    }
    for (std::size_t i = 0; i < goods_.lines.size(); ++i) {
        auto* rows = new QVBoxLayout;
        tripRow(rows, q(goods_.lines[i].shownName), QStringLiteral("returnQuantity%1").arg(i), host)
            ->setText(QStringLiteral("×") + QString::number(goods_.lines[i].quantity));
        returnRows_->addLayout(rows);
    }
    returnRows_->addWidget(tripDivider(host));
    auto* total = new QVBoxLayout;
    tripRow(total, QStringLiteral("Total Return"), QStringLiteral("totalReturn"), host, true)
        ->setText(q(goods_.totalText()));
    returnRows_->addLayout(total);
}

// Called by render and directly on each change of the deposit text, hence its own test for a trip.
// An empty deposit counts as 0, so with cash expected the box stays on Shortage until an amount is
// typed.
void TripCloseScreen::renderShortage() {
    if (!trip_) return;
    const ShortageBox box = shortageBox(shortage());
    const QString colour = box.shortage ? QString::fromLatin1(kRed) : QString::fromLatin1(kGreen);
    shortageWord_->setText(q(box.word));
    shortageAmount_->setText(q(box.amount));
    const QString text = QStringLiteral("color: %1; font-weight: bold; font-size: 15px;").arg(colour);
    shortageWord_->setStyleSheet(text);
    shortageAmount_->setStyleSheet(text);
    // The selector by object name keeps the background and border on the frame; without it the
    // style sheet would also apply to the two labels inside.
    shortageBox_->setStyleSheet(QStringLiteral("#shortageBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                    .arg(tinted(QColor(colour), 25), colour));
    shortageBox_->setProperty("shortage", box.shortage);
}

// goodsError_ is also set when the worker of closeTrip fails, so after such a failure the button
// stays off until Retry has read the van.
void TripCloseScreen::updateCloseButton() {
    close_->setText(closing_ ? QStringLiteral("Closing...") : QStringLiteral("✔  Close Trip"));
    // A van that could not be read has nothing safe to hand back.
    close_->setEnabled(!closing_ && !loadingGoods_ && !goodsError_);
}

void TripCloseScreen::openExpenseDialog() {
    auto* dialog = new AppDialog(this, QStringLiteral("expenseDialog"), QStringLiteral("Add Expense"));
    auto* content = dialog->contentLayout();
    content->addWidget(tripLabel(QStringLiteral("Category"), {}, dialog));
    auto* category = new QComboBox(dialog);
    category->setObjectName(QStringLiteral("expenseCategory"));
    for (const Choice& c : kExpenseCategories) category->addItem(QString::fromLatin1(c.label), QString::fromLatin1(c.value));
    content->addWidget(category);
    content->addWidget(tripLabel(QStringLiteral("Amount"), {}, dialog));
    auto* amount = new QLineEdit(dialog);
    amount->setObjectName(QStringLiteral("expenseAmount"));
    amount->setPlaceholderText(QStringLiteral("Rs. "));
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    content->addWidget(amount);
    content->addWidget(tripLabel(QStringLiteral("Note (optional)"), {}, dialog));
    auto* note = new QLineEdit(dialog);
    note->setObjectName(QStringLiteral("expenseNote"));
    content->addWidget(note);
    connect(dialog->addButton(QStringLiteral("expenseCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    connect(dialog->addButton(QStringLiteral("expenseAdd"), QStringLiteral("Add")), &QPushButton::clicked, dialog,
            [this, dialog, category, amount, note] {
                // Asks for the refusal first because expenseFromDialog only gives nullopt, without
                // a reason. Both apply the same amount rule, so the test on `e` below is just a
                // guard before the dereference.
                if (const std::string refused = expenseAmountError(amount->text().toStdString()); !refused.empty()) {
                    showError(dialog, q(refused));
                    return;  // the dialog stays open
                }
                auto e = expenseFromDialog(category->currentData().toString().toStdString(),
                                           amount->text().toStdString(), note->text().toStdString(), clock::now(),
                                           newUuid());
                if (!e) return;
                expenses_.push_back(std::move(*e));
                // Rendered before the dialog goes, so the page behind it already shows the new row
                // and the lower shortage.
                render();
                dialog->accept();
            });
    dialog->openWith({});
}

// Adds one damage per opening. The choices come from damageChoices over goods_ and damages_, so
// stock already reported is not offered twice. Picking a row fills `chosen`, and the quantity is
// then held against that choice's `left`. The list can be filtered further without losing the
// choice, as refill leaves `chosen` alone.
void TripCloseScreen::openDamageDialog() {
    auto* dialog = new AppDialog(this, QStringLiteral("damageDialog"), QStringLiteral("Add Damaged/Lost Goods"));
    sizeWithinWindow(dialog, QSize(420, 520));
    auto* content = dialog->contentLayout();
    // Only what the van holds, less the damages already listed: the close
    // refuses more than that.
    content->addWidget(tripLabel(QStringLiteral("Product"), {}, dialog));
    auto* search = new QLineEdit(dialog);
    search->setObjectName(QStringLiteral("damageSearch"));
    search->setPlaceholderText(QStringLiteral("Search products..."));
    search->setClearButtonEnabled(true);
    content->addWidget(search);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("damageProductList"));
    content->addWidget(list, 1);
    auto* none = tripLabel(QStringLiteral("No goods in the van"), QStringLiteral("damageNoGoods"), dialog,
                           QStringLiteral("color: #757575;"));
    content->addWidget(none);
    auto* chosenLabel = tripLabel({}, QStringLiteral("damageChosen"), dialog, QStringLiteral("font-weight: 600;"));
    chosenLabel->hide();
    content->addWidget(chosenLabel);
    content->addWidget(tripLabel(QStringLiteral("Quantity"), {}, dialog));
    auto* quantity = new QLineEdit(dialog);
    quantity->setObjectName(QStringLiteral("damageQuantity"));
    quantity->setInputMethodHints(Qt::ImhDigitsOnly);
    content->addWidget(quantity);
    content->addWidget(tripLabel(QStringLiteral("Reason"), {}, dialog));
    auto* reason = new QComboBox(dialog);
    reason->setObjectName(QStringLiteral("damageReason"));
    for (const Choice& c : kDamageReasons) reason->addItem(QString::fromLatin1(c.label), QString::fromLatin1(c.value));
    content->addWidget(reason);
    auto* error = tripLabel({}, QStringLiteral("damageError"), dialog, QStringLiteral("color: #D32F2F;"));
    error->setWordWrap(true);
    error->hide();
    content->addWidget(error);

    // Shared pointers, because several lambdas copy these captures and must see the same list and
    // the same choice; plain copies would leave the Add button with the empty choice it captured
    // at the start.
    auto shown = std::make_shared<std::vector<DamageChoice>>();
    auto chosen = std::make_shared<std::optional<DamageChoice>>();
    const auto refill = [this, list, none, shown, search] {
        *shown = damageChoices(goods_, damages_, search->text().toStdString());
        list->clear();
        for (const DamageChoice& c : *shown)
            list->addItem(q(c.shownName) + QStringLiteral("    ×") + QString::number(c.left));
        list->setVisible(!shown->empty());
        none->setVisible(shown->empty());
        if (!shown->empty()) list->setCurrentRow(0);
    };
    // Why the dialog's input is refused, or "".
    const auto refusal = [chosen, quantity]() -> QString {
        // The missing product is tested first, since the quantity's limit is read from the choice.
        if (!*chosen) return QStringLiteral("Select a product");
        return q(damageQuantityError(quantity->text().toStdString(), (*chosen)->left));
    };
    const auto recheck = [error, refusal] {
        // Does nothing until Add has been refused once, so no error appears while the input is
        // still being typed. From then on the message follows each change, and once the input is
        // valid it hides and the checking rests until the next refusal. isHidden tells whether the
        // label itself was hidden, whatever its window's state.
        if (error->isHidden()) return;
        const QString message = refusal();
        error->setText(message);
        error->setVisible(!message.isEmpty());
    };
    onRowPicked(
        list,
        [shown, chosen, chosenLabel, quantity, recheck](int row) {
            // A list without a current row reports -1, and an index outside `shown` must not be
            // read.
            if (row < 0 || row >= static_cast<int>(shown->size())) return;
            *chosen = (*shown)[static_cast<std::size_t>(row)];
            chosenLabel->setText(q((*chosen)->shownName) + QStringLiteral(" (at most ") +
                                 QString::number((*chosen)->left) + QLatin1Char(')'));
            chosenLabel->show();
            recheck();
            quantity->setFocus();
        },
        search);
    connect(search, &QLineEdit::textChanged, dialog, [refill] { refill(); });
    connect(quantity, &QLineEdit::textChanged, dialog, [recheck] { recheck(); });
    refill();

    connect(dialog->addButton(QStringLiteral("damageCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    connect(dialog->addButton(QStringLiteral("damageAdd"), QStringLiteral("Add")), &QPushButton::clicked, dialog,
            [this, dialog, chosen, quantity, reason, error, refusal] {
                const QString message = refusal();
                error->setText(message);
                error->setVisible(!message.isEmpty());
                if (!message.isEmpty()) return;  // the dialog stays open
                // Looked up again at this moment because the choice carries names and stock but no
                // price. If the product is not found, the damage is still recorded under the
                // choice's id and name, with the model's default price.
                std::optional<ProductModel> product =
                    ctx_.products ? ctx_.products->getProductById((*chosen)->productId) : std::nullopt;
                if (!product) {
                    product = ProductModel{};
                    product->id = (*chosen)->productId;
                    product->name = (*chosen)->name;
                }
                auto d = damageFromDialog(product, quantity->text().toStdString(),
                                          reason->currentData().toString().toStdString());
                if (!d) return;
                damages_.push_back(std::move(*d));
                render();
                dialog->accept();
            });
    dialog->openWith({});
    search->setFocus();
}

// First half of the close: nothing is handed back yet. It checks the deposit on the page, then
// lets a worker bring sales, van stock and summary to the same state, and opens the confirmation
// on the result. The closing_ test stops a second click from starting another attempt. Once the
// deposit has passed, every failed end emits closeEnded(false).
void TripCloseScreen::closeTrip() {
    if (!trip_ || closing_) return;
    // Refused before any work starts. An empty field is refused as well, so somebody who hands
    // over nothing has to type 0.
    if (const auto error = depositError(cash_->text().toStdString())) {
        cashError_->setText(q(*error));
        cashError_->show();
        theme::setFieldError(cash_, true);
        return;
    }
    closing_ = true;
    ++goodsGeneration_;  // an opening load still running is superseded
    // The superseded load returns without clearing this flag, so it has to be cleared here;
    // otherwise the busy sign would stay and the close button would remain disabled.
    loadingGoods_ = false;
    render();
    runAsync(
        this,
        [sync = ctx_.sync, local = ctx_.localStorage, vans = ctx_.vans, products = ctx_.products,
         trips = ctx_.trips, trip = *trip_] {
            if (!local || !vans || !products || !trips)
                throw std::runtime_error("the trip services are not available");
            Prepared p;
            // Only a refusal is caught and carried back as data, so the page can show it as a
            // warning and the goods stay usable. Any other exception goes to the error callback,
            // which marks the goods as failed.
            try {
                syncBeforeClose(sync, *local, trip);
            } catch (const CloseRefused& e) {
                p.refused = e.what();
                return p;
            }
            // The order is needed: the synchronisation above pushes the sales the van's figure
            // must count, then the trip's lists are completed, and only then is the summary worked
            // out, from the completed copy. With the trip captured at the click, a sale missing
            // from its list would lower the goods but not show up in the cash.
            const TripModel complete = completeTripLists(*trips, *local, trip);
            p.goods = trip_close::loadReturnGoods(*vans, *products, trip.salesmanId);
            p.summary = tripSummary(complete, local->getAllSales(), local->getAllReceipts());
            p.trip = complete;
            return p;
        },
        [this](Prepared p) {
            closing_ = false;
            if (p.refused) {
                render();
                showWarning(this, q(*p.refused));
                emit closeEnded(false);
                return;
            }
            // From here the page shows the figures the dialog asks about, and finishClose passes
            // on these same goods. The old error is cleared because the van has just been read
            // successfully.
            goods_ = std::move(p.goods);
            summary_ = p.summary;
            if (p.trip) trip_ = p.trip;
            goodsError_.reset();
            render();
            confirmClose();
        },
        [this](const QString& error) {
            closing_ = false;
            // Stored as well as shown: the card then offers Retry, and the close button stays off
            // until the van could be read.
            goodsError_ = error;
            render();
            showError(this, QStringLiteral("Error loading return goods: ") + error);
            emit closeEnded(false);
        });
}

// Puts the freshly read figures to the user; nothing is stored before the confirmation. The goods
// line is left out when the van is empty. Confirming runs finishClose, and any rejection ends the
// attempt with closeEnded(false).
void TripCloseScreen::confirmClose() {
    auto* dialog = new AppDialog(this, QStringLiteral("closeTripDialog"), QStringLiteral("Close Trip?"));
    auto* content = dialog->contentLayout();
    content->addWidget(tripLabel(QStringLiteral("Expected Cash: ") + q(dialogMoney(summary_.expectedCash())),
                                 QStringLiteral("dialogExpectedCash"), dialog));
    content->addWidget(tripLabel(QStringLiteral("Actual Deposited: ") + q(dialogMoney(deposited())),
                                 QStringLiteral("dialogDeposited"), dialog));
    content->addWidget(tripLabel(QStringLiteral("Expenses: ") + q(dialogMoney(totalExpenses(expenses_))),
                                 QStringLiteral("dialogExpenses"), dialog));
    if (!goods_.empty())
        content->addWidget(tripLabel(QStringLiteral("Return Goods: %1 products (%2 items)")
                                         .arg(goods_.lines.size())
                                         .arg(goods_.totalItems()),
                                     QStringLiteral("dialogReturnGoods"), dialog, QStringLiteral("color: #1976D2;")));
    content->addWidget(tripDivider(dialog));
    // Stricter than the box on the page: a shortage of 0.30 is Balanced and green there, but red
    // here, because this line turns at zero and not at half a rupee.
    const ShortageLine line = dialogShortageLine(shortage());
    content->addWidget(tripLabel(q(line.text), QStringLiteral("dialogShortage"), dialog,
                                 QStringLiteral("font-weight: bold; color: %1;").arg(line.red ? kRed : kGreen)));
    connect(dialog->addButton(QStringLiteral("closeTripCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    auto* confirm = dialog->addButton(QStringLiteral("closeTripConfirm"), QStringLiteral("Confirm Close"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: #388E3C; color: white; }"));
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->openWith([this] { finishClose(); }, [this] { emit closeEnded(false); });
}

// Second half of the close, run after the confirmation. closing_ was cleared when the dialog
// opened, so it is set again here and keeps the button off while the goods move. If this fails,
// the next attempt starts over with closeTrip and reads the van again rather than reusing goods_.
void TripCloseScreen::finishClose() {
    if (!trip_ || closing_) return;
    closing_ = true;
    render();
    const std::string noteText = note_->toPlainText().toStdString();
    runAsync(
        this,
        [vans = ctx_.vans, trips = ctx_.trips, local = ctx_.localStorage, trip = *trip_, goods = goods_,
         damages = damages_, expenses = expenses_,
         note = noteText.empty() ? std::nullopt : std::optional<std::string>(noteText), deposited = deposited()] {
            if (!vans || !trips || !local) throw std::runtime_error("the trip services are not available");
            try {
                closeWithReturn(*vans, *trips, *local, trip, goods, damages, expenses, note, deposited);
            } catch (const CloseRefused& e) {
                // An empty optional means the close went through; a text is the refusal. Other
                // exceptions pass through to the error callback.
                return std::optional<std::string>(e.what());
            }
            return std::optional<std::string>();
        },
        [this](std::optional<std::string> refused) {
            closing_ = false;
            if (refused) {
                render();
                showWarning(this, q(*refused));
                emit closeEnded(false);
                return;
            }
            // The success message and the signal come before the page is closed. It closes itself
            // only while it is the top page, so a page opened over it in the meantime is not
            // disturbed.
            showSuccess(this, QStringLiteral("Trip closed successfully!"));
            emit closeEnded(true);
            if (ctx_.navigator && ctx_.navigator->isTop(this)) close(true);
        },
        [this](const QString& error) {
            // Rendering turns the button back on, so the user can try again with the expenses,
            // damages and deposit still in place.
            closing_ = false;
            render();
            showError(this, QStringLiteral("Error: ") + error);
            emit closeEnded(false);
        });
}

}  // namespace tallyvo

#include "moc_trip_close_screen.cpp"
