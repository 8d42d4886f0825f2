/*
 * Shows the day's sales, expenses and net profit above a grid of cards that open console pages.
 * The constructor builds the widgets, paints the starting zeros and then starts the first read;
 * later reads come from the refresh button or from callers of loadStats(). A read that succeeds
 * replaces figures_, which showFigures() paints into the three labels. loading_ lets one read run
 * at a time, and the spinner shows for the same span.
 */
#include "screens/owner/accountant_dashboard.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/role_based_shell.h"
#include "core/access_policy.h"
#include "core/app_context.h"
#include "core/console_pages.h"
#include "core/navigator.h"
#include "screens/owner/owner_console_rules.h"
#include "screens/owner/owner_dashboard.h"
#include "services/firestore_service.h"
#include "services/session.h"

namespace tallyvo {
namespace {

// A key the statistics lack counts as 0, and the lookup adds nothing to the map, as operator[]
// would.
double figure(const RealMap& m, const char* key) {
    const auto it = m.find(key);
    return it == m.end() ? 0.0 : it->second;
}

// Adds a caption with an empty value label below it and returns that label for paint() to fill.
// Each column gets the same stretch, so the figures share the width of the row.
QLabel* statColumn(QWidget* parent, QHBoxLayout* row, const QString& label, const QString& objectName) {
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* caption = new QLabel(label, parent);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    column->addWidget(caption);
    auto* value = new QLabel(parent);
    value->setObjectName(objectName);
    value->setAlignment(Qt::AlignCenter);
    column->addWidget(value);
    row->addLayout(column, 1);
    return value;
}

// The colour is also stored as a property, where it can be read without taking the style sheet
// apart.
void paint(QLabel* value, double amount, const QString& colour) {
    value->setText(console::wholeRupees(amount));
    value->setProperty("colour", colour);
    value->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: bold;").arg(colour));
}

}  // namespace

AccountantDashboard::AccountantDashboard(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("accountantDashboard"));
    // totalPurchases is held with the rest but has no label of its own.
    figures_ = {{"totalSales", 0.0}, {"totalExpenses", 0.0}, {"totalPurchases", 0.0}, {"netProfit", 0.0}};

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("accountantBody"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto* card = new QFrame(inner);
    card->setProperty("card", true);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    auto* headingRow = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Today's Financials"), card);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    headingRow->addWidget(heading, 1);
    spinner_ = new Spinner(QColor(0x19, 0x76, 0xD2), 18, card);
    spinner_->setObjectName(QStringLiteral("statsSpinner"));
    spinner_->hide();
    headingRow->addWidget(spinner_);
    // The desktop's pull-to-refresh.
    auto* refresh = new QToolButton(card);
    refresh->setObjectName(QStringLiteral("refreshStats"));
    refresh->setText(QStringLiteral("⟳"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, &AccountantDashboard::loadStats);
    headingRow->addWidget(refresh);
    cardColumn->addLayout(headingRow);
    auto* figuresRow = new QHBoxLayout;
    income_ = statColumn(card, figuresRow, QStringLiteral("Income (Sales)"), QStringLiteral("statIncome"));
    expenses_ = statColumn(card, figuresRow, QStringLiteral("Expenses"), QStringLiteral("statExpenses"));
    netProfit_ = statColumn(card, figuresRow, QStringLiteral("Net Profit"), QStringLiteral("statNetProfit"));
    cardColumn->addLayout(figuresRow);
    column->addWidget(card);

    auto* management = new QLabel(QStringLiteral("Financial Management"), inner);
    management->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    column->addWidget(management);

    auto* grid = new QGridLayout;
    grid->setSpacing(16);
    int i = 0;
    if (ctx_.consolePages) {
        // Without a page table there are no cards; without a session the cards are worked out for
        // no user.
        const auto user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
        for (const console::AccountantCard& c : console::offeredAccountantCards(*ctx_.consolePages, user)) {
            auto* button = new QToolButton(inner);
            button->setObjectName(QStringLiteral("accountantCard%1").arg(c.page));
            button->setText(c.icon + QStringLiteral("\n") + c.title);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setFixedHeight(120);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(QStringLiteral(
                "QToolButton { background: white; border: 1px solid #E0E0E0; border-radius: 12px;"
                " color: %1; font-size: 15px; font-weight: bold; }"
                "QToolButton:hover { background: #FAFAFA; }")
                                      .arg(c.colour));
            // The page number is captured by value, as `c` is gone once the loop ends.
            connect(button, &QToolButton::clicked, this, [this, page = c.page] { openCard(page); });
            // Two cards to a row: card 3, counted from 0, lands in row 1, column 1.
            grid->addWidget(button, i / 2, i % 2);
            ++i;
        }
    }
    column->addLayout(grid);
    column->addStretch(1);
    scroll->setWidget(inner);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    shell_ = new RoleBasedShell(ctx_, UserRole::accountant, QStringLiteral("Accountant Dashboard"), scroll, this);
    layout->addWidget(shell_);

    // The zeros are painted before the read starts, so the labels have text while it runs and also
    // when there is no data service.
    showFigures();
    loadStats();
}

void AccountantDashboard::loadStats() {
    // A refresh clicked during a read is dropped, not queued.
    if (!ctx_.firestore || loading_) return;
    loading_ = true;
    spinner_->show();
    // The reading step captures the service pointer alone; members and widgets are touched only in
    // the two steps that follow it.
    runAsync(
        this, [firestore = ctx_.firestore] { return firestore->getDashboardStats(); },
        [this](RealMap stats) {
            // The whole map is replaced, so a figure missing from the new statistics shows 0, not
            // its earlier value.
            figures_ = std::move(stats);
            // Both outcomes must clear loading_, or every later call of loadStats() would return
            // at once.
            loading_ = false;
            spinner_->hide();
            showFigures();
        },
        [this](const QString&) {
            // The figures shown stay; no message.
            loading_ = false;
            spinner_->hide();
        },
        AsyncOptions{.busy = false});
}

void AccountantDashboard::showFigures() {
    paint(income_, figure(figures_, "totalSales"), QStringLiteral("#4CAF50"));
    paint(expenses_, figure(figures_, "totalExpenses"), QStringLiteral("#F44336"));
    // Net profit is taken as delivered, not worked out from the two figures above, and its colour
    // depends on the amount.
    const double net = figure(figures_, "netProfit");
    paint(netProfit_, net, console::netProfitColour(net));
}

void AccountantDashboard::openCard(int page) { pushConsolePage(ctx_, page); }

}  // namespace tallyvo

#include "moc_accountant_dashboard.cpp"
