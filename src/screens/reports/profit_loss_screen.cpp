/*
 * Shows the profit and loss report as one page that is rebuilt from kept state on each change. A
 * load fills ledger_, computePL turns it into report_ for the current view, and render replaces
 * the page's widgets from report_. A change of view or year starts at computePL, or stays short of
 * it while hasTotal_ is false, which also leaves out the summary cards and the footer. The stack
 * holds the busy page at index 0 and the report at index 1, and loadData and render switch between
 * them.
 */
#include "screens/reports/profit_loss_screen.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>
#include <tuple>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/reports/report_charts.h"
#include "screens/reports/reports_ui.h"
#include "services/firestore_service.h"

namespace tallyvo {

using profit_loss::Row;

namespace {

// References to the shared chart colours, so a figure has the same colour in cards, table and
// bars. Red serves expenses, returns and losses alike.
const QColor& kRevenueBlue = report_charts::kBlue;
const QColor& kBoughtOrange = report_charts::kOrange;
const QColor& kSpentRed = report_charts::kRed;
const QColor& kGainGreen = report_charts::kGreen;
const QColor& kPlGrey = report_charts::kGrey;

QString plMoney(double v) { return q(fmt::moneyWhole(v)); }
// Zero counts as a gain, the same boundary as Row::isProfit.
QColor netColour(double v) { return v >= 0 ? kGainGreen : kSpentRed; }

// One cell of the table's five equal columns.
QLabel* plCell(const QString& text, const QString& name, const QColor& colour, bool bold, bool right, int px,
             QWidget* parent) {
    auto* l = reports_ui::label(text, name, parent, colour, bold, px);
    l->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // Ignoring the text's own width lets the equal stretch factors alone set the columns. Header,
    // rows and footer are separate layouts and line up only because of this.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // An ignored width hint would let the layout squeeze the cell to nothing; this is the floor.
    l->setMinimumWidth(20);
    return l;
}

QLabel* plChip(const QString& text, const QString& name, const QColor& colour, QWidget* parent) {
    return reports_ui::tag(text, name, colour, parent);
}

}  // namespace

// The selected year starts as the current one and may be moved by a load. The toggle button, the
// stack and the page column must all exist before loadData runs, since it and the render that
// follows use them.
ProfitLossScreen::ProfitLossScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Profit & Loss"), parent), selectedYear_(clock::now().year()) {
    setObjectName(QStringLiteral("profitLossScreen"));
    toggle_ = appBar()->addIconAction(QStringLiteral("plViewToggle"), QStringLiteral("\U0001F4C5"),
                                      QStringLiteral("Switch to Yearly"), [this] { setYearly(!yearly_); });
    appBar()->addIconAction(QStringLiteral("plRefresh"), QStringLiteral("\u21BB"), QStringLiteral("Refresh"),
                            [this] { loadData(); });

    stack_ = new QStackedWidget(body());
    // Added first so that it gets index 0, which loadData selects.
    stack_->addWidget(makeBusyPage(stack_));
    page_ = new QWidget(stack_);
    pageColumn_ = new QVBoxLayout(page_);
    pageColumn_->setContentsMargins(0, 0, 0, 0);
    pageColumn_->setSpacing(8);
    stack_->addWidget(page_);
    bodyLayout()->addWidget(stack_, 1);
    loadData();
}

// Ledger, report and selected year stay as they are until new records arrive, so a failed refresh
// loses nothing.
void ProfitLossScreen::loadData() {
    stack_->setCurrentIndex(0);
    // Copied into locals so that the work below captures the pointer and the year by value and
    // touches no member of the screen.
    FirestoreService* db = ctx_.firestore;
    const int current = clock::now().year();
    report_charts::runNewest(
        this, generation_,
        [db, current] {
            // Raised inside the work, as a failed read is, so both end in the error handler.
            if (!db) throw std::runtime_error("no database");
            return profit_loss::load(*db, current);
        },
        [this](profit_loss::Ledger ledger) {
            ledger_ = std::move(ledger);
            // Must come before computePL, which builds the monthly report for this year. With 2024
            // selected and records only in 2023 and 2022, the choice falls to 2023.
            selectedYear_ = profit_loss::chooseYear(ledger_.years, selectedYear_);
            computePL();
            emit loaded();
        },
        [this](const QString& error) {
            // Only render, not computePL: an earlier report is drawn again unchanged, and after a
            // failed first load the page has just its controls and the table header. It also takes
            // the busy page away.
            render();
            showError(this, QStringLiteral("Error: ") + error);
            emit loaded();
        });
}

// Before the first successful load there is no ledger to compute from, and computePL would set
// hasTotal_ and present a total over no records. Redrawing alone still updates the toggle and the
// segments.
void ProfitLossScreen::setYearly(bool yearly) {
    yearly_ = yearly;
    if (hasTotal_) computePL();
    else render();
}

// Without a report the year is only remembered; loadData then prefers it when the records arrive.
void ProfitLossScreen::chooseYear(int year) {
    selectedYear_ = year;
    if (hasTotal_) computePL();
}

// The yearly report does not use selectedYear_, which therefore survives a visit to that view.
// Once set here, hasTotal_ stays true, even through a later failed load.
void ProfitLossScreen::computePL() {
    report_ = yearly_ ? profit_loss::yearly(ledger_, clock::now()) : profit_loss::monthly(ledger_, selectedYear_);
    hasTotal_ = true;
    render();
}

void ProfitLossScreen::render() {
    toggle_->setText(yearly_ ? QStringLiteral("\u25A6") : QStringLiteral("\U0001F4C5"));
    // Icon and tooltip name the view a click leads to, not the one shown.
    toggle_->setToolTip(yearly_ ? QStringLiteral("Switch to Monthly") : QStringLiteral("Switch to Yearly"));
    // The old widgets are deleted later because render can run inside a click on one of them: a
    // segment button calls setYearly, which ends here, and deleting the button at once would
    // destroy the sender during its own signal. The layout item is no QObject and can go
    // immediately.
    while (QLayoutItem* item = pageColumn_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    pageColumn_->addWidget(controlsBar(page_));
    if (hasTotal_) pageColumn_->addWidget(summaryCards(page_));
    // A null chart means there is nothing to draw, and the table moves up into its place.
    if (QWidget* c = chart(page_)) pageColumn_->addWidget(c);

    auto* header = new QWidget(page_);
    header->setObjectName(QStringLiteral("plHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("QWidget#plHeader { background: #EEEEEE; border-radius: 4px; }"));
    auto* hr = new QHBoxLayout(header);
    hr->setContentsMargins(10, 6, 10, 6);
    // The order must match the cells built in tableRow and footer, since columns are matched by
    // position only. The first is left-aligned and the rest are right-aligned, as the amounts are.
    const std::pair<const char*, QColor> heads[] = {{"Period", QColor(0x42, 0x42, 0x42)},
                                                    {"Revenue", kRevenueBlue},
                                                    {"Purchases", kBoughtOrange},
                                                    {"Expenses", kSpentRed},
                                                    {"Net Profit", QColor(0x42, 0x42, 0x42)}};
    for (int c = 0; c < 5; ++c)
        hr->addWidget(plCell(QString::fromLatin1(heads[c].first), {}, heads[c].second, true, c > 0, 12, header), 1);
    pageColumn_->addWidget(header);

    // The header and footer stay outside the scroll area, so they remain in view while the rows
    // scroll.
    auto* scroll = new QScrollArea(page_);
    scroll->setObjectName(QStringLiteral("plTable"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(scroll);
    auto* rc = new QVBoxLayout(rows);
    rc->setContentsMargins(0, 0, 0, 0);
    rc->setSpacing(0);
    for (std::size_t i = 0; i < report_.rows.size(); ++i)
        rc->addWidget(tableRow(report_.rows[i], static_cast<int>(i), rows));
    // Takes up spare height, so that a yearly table of two or three rows stays at the top instead
    // of spreading out.
    rc->addStretch();
    scroll->setWidget(rows);
    pageColumn_->addWidget(scroll, 1);
    if (hasTotal_) pageColumn_->addWidget(footer(page_));
    // Switched last, when the page is complete.
    stack_->setCurrentIndex(1);
}

QWidget* ProfitLossScreen::controlsBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto* segments = new QFrame(bar);
    segments->setObjectName(QStringLiteral("plToggle"));
    segments->setStyleSheet(QStringLiteral("QFrame#plToggle { border: 1px solid #BDBDBD; border-radius: 6px; }"));
    auto* sr = new QHBoxLayout(segments);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->setSpacing(0);
    for (const auto& [name, text, yearly] : {std::tuple{"plMonthly", "Monthly", false}, std::tuple{"plYearly", "Yearly", true}}) {
        auto* b = new QPushButton(QString::fromLatin1(text), segments);
        b->setObjectName(QString::fromLatin1(name));
        b->setCursor(Qt::PointingHandCursor);
        const bool on = yearly == yearly_;
        b->setStyleSheet(on ? QStringLiteral("QPushButton { background: #1976D2; color: white; font-weight: bold; "
                                             "border: none; border-radius: 5px; padding: 6px 16px; }")
                            : QStringLiteral("QPushButton { background: transparent; color: #757575; border: none; "
                                             "padding: 6px 16px; }"));
        // The value is copied into the lambda because the loop variable is gone by the time of the
        // click. Clicking the segment already on computes the same view again.
        connect(b, &QPushButton::clicked, this, [this, yearly = yearly] { setYearly(yearly); });
        sr->addWidget(b);
    }
    row->addWidget(segments);
    row->addStretch();
    // The yearly view covers the whole ledger, so it has no year to pick.
    if (!yearly_) {
        auto* years = new QComboBox(bar);
        years->setObjectName(QStringLiteral("plYear"));
        years->setMinimumWidth(90);
        std::vector<int> list = ledger_.years;
        // Until a load succeeds the ledger has no years; the picker then offers the selected one
        // rather than nothing.
        if (list.empty()) list.push_back(selectedYear_);
        for (int y : list) years->addItem(QString::number(y), y);
        // findData gives -1 for a year not in the list, which would leave the box blank; the first
        // entry, the newest year, is shown instead.
        years->setCurrentIndex(std::max(0, years->findData(selectedYear_)));
        // activated comes only from the user's own choice, so filling the box or setting its index
        // never starts a recompute.
        connect(years, &QComboBox::activated, this, [this, years](int index) {
            if (index >= 0) chooseYear(years->itemData(index).toInt());
        });
        row->addWidget(years);
    }
    return bar;
}

// Builds the four cards from the total row. The amount labels are collected on the way so that one
// font size can be found for all of them at the end.
QWidget* ProfitLossScreen::summaryCards(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QList<QLabel*> amounts;
    const Row& t = report_.total;
    const bool gain = t.netProfit >= 0;
    const struct {
        const char* name;
        QString label, glyph;
        double amount;
        QColor colour;
    } cards[] = {
        {"plRevenue", QStringLiteral("Revenue"), QStringLiteral("\u2197"), t.revenue, kRevenueBlue},
        {"plPurchases", QStringLiteral("Purchases"), QStringLiteral("\u26CD"), t.purchases, kBoughtOrange},
        {"plExpenses", QStringLiteral("Expenses"), QStringLiteral("\u2261"), t.expenses, kSpentRed},
        {"plNet", QStringLiteral("Net Profit"), gain ? QStringLiteral("\u2191") : QStringLiteral("\u2193"), t.netProfit,
         netColour(t.netProfit)},
    };
    for (const auto& c : cards) {
        const QString name = QString::fromLatin1(c.name);
        auto* card = new QFrame(box);
        card->setObjectName(name + QStringLiteral("Card"));
        // The selector names this one frame, such as QFrame#plNetCard, so it must match the object
        // name set above. QLabel is a QFrame too, and a selector without the name would draw the
        // border around the caption and amount as well.
        card->setStyleSheet(QStringLiteral("QFrame#%1Card { background: %2; border: 1px solid %3; border-radius: 8px; }")
                                .arg(name, tinted(c.colour, 20), c.colour.name()));
        auto* col = new QVBoxLayout(card);
        col->setContentsMargins(8, 6, 8, 6);
        col->setSpacing(2);
        auto* caption = new report_charts::CutLabel(c.glyph + QStringLiteral(" ") + c.label, card);
        caption->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 12px;").arg(c.colour.name()));
        col->addWidget(caption);
        auto* value = reports_ui::label(plMoney(c.amount), name, card, c.colour);
        // A long amount must not widen its card at the cost of the others; fitTogether shrinks the
        // text instead.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        value->setMinimumWidth(20);
        amounts << value;
        col->addWidget(value);
        row->addWidget(card, 1);
    }
    // Needs the finished list: the size starts at 16 px and drops for all four until the longest
    // amount fits.
    report_charts::fitTogether(box, amounts, 16);
    return box;
}

// Returns null when no row is active, and render then adds no chart. Otherwise each row becomes a
// group of three bars.
QWidget* ProfitLossScreen::chart(QWidget* parent) {
    const auto& rows = report_.rows;
    if (rows.empty() || !profit_loss::showChart(rows)) return nullptr;
    auto* series = new QBarSeries;
    series->setObjectName(QStringLiteral("plBars"));
    auto* revenue = new QBarSet(QStringLiteral("Revenue"));
    auto* purchases = new QBarSet(QStringLiteral("Purchases"));
    auto* net = new QBarSet(QStringLiteral("Net"));
    revenue->setColor(kRevenueBlue);
    purchases->setColor(kBoughtOrange);
    net->setColor(kGainGreen);
    // A bar set has one normal colour, so losses are shown by selecting their bars, which gives
    // them this one.
    net->setSelectedColor(kSpentRed);
    QStringList labels;
    // Net is drawn by size because the axis starts at zero: a loss of 300 becomes a bar 300 high,
    // told from a gain by its red colour.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        *revenue << r.revenue;
        *purchases << r.purchases;
        *net << std::fabs(r.netProfit);
        labels << (yearly_ ? q(r.label) : QString::fromLatin1(profit_loss::monthShortName(r.periodStart.month())));
    }
    for (QBarSet* s : {revenue, purchases, net}) {
        s->setBorderColor(Qt::transparent);
        series->append(s);
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].isProfit()) net->selectBar(static_cast<int>(i));
    // The width is the share of a category taken by the whole group of three bars, so 0.75 leaves
    // a quarter of each month as a gap.
    series->setBarWidth(yearly_ ? 0.5 : 0.75);

    QChart* chart = report_charts::plainChart();
    chart->addSeries(series);
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(150);
    chart->setAnimationEasingCurve(QEasingCurve::Linear);
    auto* x = new QBarCategoryAxis;
    x->append(labels);
    x->setGridLineVisible(false);
    x->setLineVisible(false);
    x->setTruncateLabels(false);
    QFont small = font();
    small.setPixelSize(10);
    x->setLabelsFont(small);
    // With 1000 as the largest value the axis ends at 1200 and has grid lines at 0, 250, 500, 750
    // and 1000.
    const profit_loss::Scale scale = profit_loss::chartScale(rows);
    auto* y = report_charts::valueAxis(0, scale.top, scale.step, {}, false, this);
    // Axes can be attached to the series only once both are on the chart, hence addSeries and
    // addAxis before attachAxis.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);

    auto* view = report_charts::chartView(chart, QStringLiteral("plChart"), 180, parent);
    // A copy, because report_ can be replaced while this view still waits for its deletion; the
    // tooltip keeps the figures its bars were drawn from.
    const std::vector<Row> shown = rows;
    // The view as context ends the connection with it. The two set pointers are only compared,
    // never read through.
    connect(series, &QBarSeries::hovered, view, [shown, revenue, purchases](bool status, int index, QBarSet* set) {
        if (!status || index < 0 || index >= static_cast<int>(shown.size())) {
            QToolTip::hideText();
            return;
        }
        const Row& r = shown[static_cast<std::size_t>(index)];
        const bool isRevenue = set == revenue;
        const bool isPurchases = set == purchases;
        const QString series = isRevenue ? QStringLiteral("Revenue") : isPurchases ? QStringLiteral("Purchases")
                                                                                   : QStringLiteral("Net");
        // The net keeps its sign here, unlike the height of its bar.
        const double amount = isRevenue ? r.revenue : isPurchases ? r.purchases : r.netProfit;
        QToolTip::showText(QCursor::pos(), q(r.label) + QStringLiteral("\n") + series + QStringLiteral(": ") +
                                               plMoney(amount));
    });
    return view;
}

QWidget* ProfitLossScreen::tableRow(const Row& row, int index, QWidget* parent) {
    const QString name = QStringLiteral("plRow%1").arg(index);
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setAttribute(Qt::WA_StyledBackground);
    // The name in the selector keeps the bottom line off the labels inside the row. Odd indexes
    // get the grey stripe.
    w->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-bottom: 1px solid #E0E0E0; }")
                         .arg(name, index % 2 ? QStringLiteral("#FAFAFA") : QStringLiteral("white")));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(10, 6, 10, 6);
    col->setSpacing(4);
    auto* line = new QHBoxLayout;
    // An inactive row shows dashes in grey and no chips. An active one shows every amount, zeros
    // included, so a month with nothing but expenses still prints its zero revenue.
    const bool active = row.active();
    line->addWidget(plCell(q(row.label), name + QStringLiteral("Label"), active ? Qt::black : kPlGrey, true, false, 12, w), 1);
    const QString dash = QStringLiteral("-");
    line->addWidget(plCell(active ? plMoney(row.revenue) : dash, name + QStringLiteral("Revenue"),
                         active ? kRevenueBlue : kPlGrey, false, true, 12, w), 1);
    line->addWidget(plCell(active ? plMoney(row.purchases) : dash, name + QStringLiteral("Purchases"),
                         active ? kBoughtOrange : kPlGrey, false, true, 12, w), 1);
    line->addWidget(plCell(active ? plMoney(row.expenses) : dash, name + QStringLiteral("Expenses"),
                         active ? kSpentRed : kPlGrey, false, true, 12, w), 1);
    line->addWidget(plCell(active ? plMoney(row.netProfit) : dash, name + QStringLiteral("Net"),
                         active ? netColour(row.netProfit) : kPlGrey, true, true, 12, w), 1);
    col->addLayout(line);
    if (active) {
        auto* chips = new QHBoxLayout;
        chips->setSpacing(6);
        chips->addWidget(plChip(QStringLiteral("%1 sales").arg(row.salesCount), name + QStringLiteral("Sales"),
                              kRevenueBlue, w));
        chips->addWidget(plChip(QStringLiteral("%1 purchases").arg(row.purchaseCount),
                              name + QStringLiteral("PurchaseCount"), kBoughtOrange, w));
        chips->addWidget(plChip(q(profit_loss::expenseCountText(row)), name + QStringLiteral("ExpenseCount"),
                              kSpentRed, w));
        chips->addStretch();
        // There is no margin without revenue, so such a row simply ends after its chips.
        if (const auto m = profit_loss::marginText(row))
            chips->addWidget(reports_ui::label(QStringLiteral("Margin: %1%").arg(q(*m)), name + QStringLiteral("Margin"),
                                               w, netColour(row.netProfit), false, 11));
        col->addLayout(chips);
        // Revenue is net of them; a line of its own says by how much.
        if (row.returns > 0) {
            auto* back = new QHBoxLayout;
            back->addWidget(plChip(QStringLiteral("Returns: ") + plMoney(row.returns), name + QStringLiteral("Returns"),
                                   kSpentRed, w));
            back->addStretch();
            col->addLayout(back);
        }
    }
    return w;
}

// The side margins equal those of the rows, which keeps the totals under their columns. Amounts
// are printed even when they are zero, with no dashes.
QWidget* ProfitLossScreen::footer(QWidget* parent) {
    const Row& t = report_.total;
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("plFooter"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("QWidget#plFooter { background: #F5F5F5; border-top: 2px solid #BDBDBD; }"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->addWidget(plCell(q(t.label), QStringLiteral("plTotalLabel"), Qt::black, true, false, 12, w), 1);
    line->addWidget(plCell(plMoney(t.revenue), QStringLiteral("plTotalRevenue"), kRevenueBlue, true, true, 12, w), 1);
    line->addWidget(plCell(plMoney(t.purchases), QStringLiteral("plTotalPurchases"), kBoughtOrange, true, true, 12, w), 1);
    line->addWidget(plCell(plMoney(t.expenses), QStringLiteral("plTotalExpenses"), kSpentRed, true, true, 12, w), 1);
    line->addWidget(plCell(plMoney(t.netProfit), QStringLiteral("plTotalNet"), netColour(t.netProfit), true, true, 14, w), 1);
    col->addLayout(line);
    auto* chips = new QHBoxLayout;
    // This stretch and the one at the end centre the chips.
    chips->addStretch();
    if (t.returns > 0)
        chips->addWidget(plChip(QStringLiteral("Sales Returns: ") + plMoney(t.returns), QStringLiteral("plTotalReturns"),
                              kSpentRed, w));
    // Coloured by its own sign, so a positive gross profit stays green beside a red net loss.
    chips->addWidget(plChip(QStringLiteral("Gross Profit: ") + plMoney(t.grossProfit), QStringLiteral("plGross"),
                          netColour(t.grossProfit), w));
    if (const auto m = profit_loss::marginText(t))
        chips->addWidget(plChip(QStringLiteral("Net Margin: %1%").arg(q(*m)), QStringLiteral("plNetMargin"),
                              netColour(t.netProfit), w));
    chips->addStretch();
    col->addLayout(chips);
    return w;
}

}  // namespace tallyvo

#include "moc_profit_loss_screen.cpp"
