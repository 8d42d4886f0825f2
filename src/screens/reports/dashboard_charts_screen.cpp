/*
 * Draws one year's trading as a scrolling page of figure cards, charts, ranked lists and a monthly
 * table, all from the single value figures_. Choosing a year or refreshing calls loadData, whose
 * first read goes through apply into render, which rebuilds the whole page. When the best products
 * are not ready, a spinner holds their place and a second read follows; placeBestProducts then
 * swaps in the list alone, or the page is drawn again if it cannot. The signal firstFiguresShown
 * marks the first drawing, and loaded marks the end of a load, failed or not.
 */
#include "screens/reports/dashboard_charts_screen.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/card_list.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/reports/report_charts.h"
#include "screens/reports/reports_ui.h"
#include "services/firestore_service.h"

namespace tallyvo {

using namespace dashboard;
using report_charts::CutLabel;
using report_charts::ShareTrack;

namespace {

// Local names for the shared report colours, so the cards, charts and table here follow a change
// made there.
const QColor& kSalesGreen = report_charts::kGreen;
const QColor& kPurchaseOrange = report_charts::kOrange;
const QColor& kExpenseRed = report_charts::kRed;
const QColor& kProfitBlue = report_charts::kBlue;
const QColor& kGreyLine = report_charts::kGrey;

// Picked by rank modulo 8, so a ninth product takes the first colour again.
const QColor kProductColours[8] = {QColor(0x43, 0xA0, 0x47), QColor(0x1E, 0x88, 0xE5), QColor(0xFB, 0x8C, 0x00),
                                   QColor(0x8E, 0x24, 0xAA), QColor(0xD8, 0x1B, 0x60), QColor(0x00, 0xAC, 0xC1),
                                   QColor(0xF4, 0x51, 0x1E), QColor(0x6D, 0x4C, 0x41)};
// These also lie behind the white rank number in the customer list, so a replacement must be dark
// enough to read white on.
const QColor kCustomerColours[8] = {QColor(0x0D, 0x47, 0xA1), QColor(0x1B, 0x5E, 0x20), QColor(0xE6, 0x51, 0x00),
                                    QColor(0x4A, 0x14, 0x8C), QColor(0xB7, 0x1C, 0x1C), QColor(0x00, 0x60, 0x64),
                                    QColor(0xBF, 0x36, 0x0C), QColor(0x3E, 0x27, 0x23)};

QString dashMoney(double v) { return q(fmt::moneyWhole(v)); }

// The labels are made from the whole set of ticks at once, because axisNums formats them together.
QStringList dashboardAxisTexts(const std::vector<double>& values) {
    QStringList out;
    for (const std::string& t : axisNums(values)) out << q(t);
    return out;
}
// Zero counts as a profit and is blue; a loss is red.
QColor profitColour(double v) { return v >= 0 ? kProfitBlue : kExpenseRed; }

QStringList monthInitials() {
    QStringList l;
    for (int m = 0; m < 12; ++m) l << QString::fromLatin1(monthInitial(m));
    return l;
}

QLabel* dashSection(const QString& glyph, const QString& text, const QString& name, QWidget* parent) {
    auto* l = reports_ui::label(glyph + QStringLiteral("  ") + text, name, parent, QColor(0x21, 0x21, 0x21), true, 16);
    l->setContentsMargins(0, 8, 0, 0);
    return l;
}

// A line over the months with a faint shading between it and `floor`.
QLineSeries* shadedLine(QChart* chart, const Months& values, const QColor& colour, double width,
                        const QList<qreal>& dashes, bool shaded, double floor, const QString& name) {
    auto* line = new QLineSeries;
    line->setName(name);
    line->setObjectName(name);
    // The month's index, 0 to 11, is the x value, which the axis range and the hover text both
    // rely on.
    for (int m = 0; m < 12; ++m) line->append(m, values[static_cast<std::size_t>(m)]);
    // The area gets point series of its own, leaving the visible line free to be added, styled and
    // hovered separately. Two points are enough for the lower edge, as the floor is level from
    // month 0 to month 11.
    if (shaded) {
        auto* upper = new QLineSeries;
        auto* lower = new QLineSeries;
        for (int m = 0; m < 12; ++m) upper->append(m, values[static_cast<std::size_t>(m)]);
        lower->append(0, floor);
        lower->append(11, floor);
        auto* area = new QAreaSeries(upper, lower);
        QColor fill = colour;
        fill.setAlphaF(0.1);
        area->setBrush(fill);
        area->setPen(Qt::NoPen);
        // Added before the line, so that the line is drawn over its own shading. The chart takes
        // ownership of the series given to it.
        chart->addSeries(area);
    }
    QPen pen(colour);
    pen.setWidthF(width);
    if (!dashes.isEmpty()) {
        // Qt counts dashes in pen widths.
        QList<qreal> pattern;
        for (qreal d : dashes) pattern << d / width;
        pen.setDashPattern(pattern);
    }
    line->setPen(pen);
    chart->addSeries(line);
    return line;
}

// Call this after every series is in the chart, since it attaches just those it finds there. The
// axes must join the chart before a series can be attached to them. Shaded areas are series too
// and need both axes, or they would not follow the same scale as their lines.
void attachAll(QChart* chart, QAbstractAxis* x, QAbstractAxis* y) {
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
}

// Tries 18 pixels and goes down one at a time until the text fits the width. It stops at 9, so a
// very long amount can still be wider than its card.
QLabel* kpiValueLabel(const QString& text, const QColor& colour, int width, QWidget* parent, const QString& name) {
    auto* l = reports_ui::label(text, name, parent, colour, true);
    QFont f = l->font();
    int px = 18;
    f.setPixelSize(px);
    // The value shrinks until it fits its card.
    while (px > 9 && QFontMetrics(f).horizontalAdvance(text) > width) f.setPixelSize(--px);
    f.setBold(true);
    l->setFont(f);
    // This replaces the label's whole style sheet with the colour alone; a font size left in the
    // sheet would win over the one just set.
    l->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    return l;
}

}  // namespace

// The year is put into figures_ as well, so that titles have a year to show if the very first read
// fails and the page is drawn from empty figures.
DashboardChartsScreen::DashboardChartsScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Dashboard Charts"), parent), selectedYear_(clock::now().year()) {
    setObjectName(QStringLiteral("dashboardChartsScreen"));
    figures_.year = selectedYear_;
    yearBox_ = new QComboBox(this);
    yearBox_->setObjectName(QStringLiteral("dashboardYear"));
    yearBox_->setMinimumWidth(90);
    yearBox_->setStyleSheet(QStringLiteral("QComboBox { color: white; background: transparent; border: 1px solid "
                                           "rgba(255,255,255,120); border-radius: 4px; padding: 2px 6px; }"
                                           "QComboBox QAbstractItemView { color: black; background: white; }"));
    appBar()->addAction(yearBox_);
    // The signal activated comes from the user's choice and not from setCurrentIndex, so refilling
    // the box does not start another load.
    connect(yearBox_, &QComboBox::activated, this, [this](int index) { chooseYear(yearBox_->itemData(index).toInt()); });
    appBar()->addIconAction(QStringLiteral("dashboardRefresh"), QStringLiteral("\u21BB"), QStringLiteral("Refresh"),
                            [this] { loadData(); });

    // The order of the pages matters: loadData switches to index 0 for the busy page, and render
    // to index 1 for the content.
    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));
    scroll_ = new QScrollArea(stack_);
    scroll_->setObjectName(QStringLiteral("dashboardScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stack_->addWidget(scroll_);
    bodyLayout()->addWidget(stack_, 1);
    // No years are known yet, so the box starts with the selected year alone; apply fills it again
    // once the figures arrive.
    fillYears();
    loadData();
}

// The year is stored first because loadData copies it into the read it starts.
void DashboardChartsScreen::chooseYear(int year) {
    selectedYear_ = year;
    loadData();
}

// Every figure shows from the kept figures and the database's sums; only
// while the months' product figures are not kept do the best products
// follow from a pass over the year's sale lines behind them.
void DashboardChartsScreen::loadData() {
    stack_->setCurrentIndex(0);
    FirestoreService* db = ctx_.firestore;
    // The year wanted and the current year are copied out here, so the reading function does not
    // touch the screen's members.
    const int wanted = selectedYear_;
    const int current = clock::now().year();
    // The first read and the one for the best products both go under generation_, so they count as
    // one line of requests in which a newer load takes over.
    report_charts::runNewest(
        this, generation_,
        [db, wanted, current] {
            if (!db) throw std::runtime_error("no database");
            return dashboard::loadFirst(*db, wanted, current);
        },
        [this, db](dashboard::Load l) {
            // Books kept before some figures have them kept once behind the page.
            const bool whole = l.productsShown && !l.monthsToKeep;
            // Passes a copy, because the second read goes on from this same load. When anything is
            // still to be done the products count as pending and the spinner is drawn in their
            // place.
            apply(l, !whole);
            emit firstFiguresShown();
            if (whole) {
                emit loaded();
                return;
            }
            // Works on its own copy of the first load, hence mutable: addBestProducts completes it
            // and the result comes back whole.
            report_charts::runNewest(
                this, generation_,
                [db, l]() mutable {
                    dashboard::addBestProducts(*db, l);
                    return l;
                },
                [this](dashboard::Load full) {
                    // Only the best products are new: the rest of the page stays as drawn.
                    if (!placeBestProducts(full)) apply(std::move(full), false);
                    emit loaded();
                },
                [this](const QString& error) {
                    // The other figures are already on the page and stay. Pending has to be
                    // cleared as well, since render checks it first and would draw the spinner
                    // again.
                    productsPending_ = false;
                    productsFailed_ = true;
                    render();
                    showError(this, QStringLiteral("Error: ") + error);
                    emit loaded();
                });
        },
        [this](const QString& error) {
            // Draws from the figures still held. Without this the stack would stay on the busy
            // page that loadData switched to.
            render();
            showError(this, QStringLiteral("Error: ") + error);
            emit loaded();
        });
}

// The selected year follows the year the figures are for, and must be set before fillYears, which
// selects it in the box. Clearing the failed flag removes an earlier load's message.
void DashboardChartsScreen::apply(dashboard::Load l, bool productsPending) {
    figures_ = std::move(l.figures);
    productsPending_ = productsPending;
    productsFailed_ = false;
    selectedYear_ = figures_.year;
    fillYears();
    render();
}

// Puts the finished product list where the spinner stands and leaves the rest of the page, with
// its scroll position, alone. It returns false, having changed nothing, if no list is awaited, the
// spinner or layout is not found, or the year differs; the caller then draws the whole page.
bool DashboardChartsScreen::placeBestProducts(const dashboard::Load& full) {
    QWidget* content = scroll_->widget();
    auto* busy = content ? content->findChild<QWidget*>(QStringLiteral("topProductsBusy")) : nullptr;
    auto* column = content ? qobject_cast<QVBoxLayout*>(content->layout()) : nullptr;
    if (!productsPending_ || !busy || !column || full.figures.year != figures_.year) return false;
    const int at = column->indexOf(busy);
    if (at < 0) return false;
    figures_ = full.figures;
    productsPending_ = false;
    // The list goes in at the spinner's index, pushing the spinner one place down; deleting the
    // spinner then takes it out of the layout, so the sections below keep their order.
    column->insertWidget(at, rankedList(figures_.topProducts, false, content));
    delete busy;
    return true;
}

void DashboardChartsScreen::fillYears() {
    // Clearing and refilling the box changes its current index, and the blocker keeps those
    // changes from being signalled.
    const QSignalBlocker block(yearBox_);
    yearBox_->clear();
    std::vector<int> years = figures_.years;
    if (years.empty()) years.push_back(selectedYear_);
    for (int y : years) yearBox_->addItem(QString::number(y), y);
    // findData gives -1 for a year that is not listed, and the box then falls back to its first
    // entry.
    yearBox_->setCurrentIndex(std::max(0, yearBox_->findData(selectedYear_)));
}

// Builds a complete new page beside the old one and swaps it in at the end. It reads just figures_
// and the two product flags, so those must be set before the call.
void DashboardChartsScreen::render() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("dashboardContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 4, 8);
    col->setSpacing(10);
    const QString year = QString::number(figures_.year);
    col->addWidget(kpiRow(content));
    col->addWidget(dashSection(QStringLiteral("\U0001F4C8"), QStringLiteral("Sales Trend (%1)").arg(year),
                                QStringLiteral("trendTitle"), content));
    col->addWidget(trendChart(content));
    col->addWidget(dashSection(QStringLiteral("\u2605"), QStringLiteral("Top Products"), {}, content));
    // Three states share this place: a spinner while the list is awaited, a message if reading it
    // failed, else the list. The spinner's object name is what placeBestProducts searches for.
    if (productsPending_) {
        auto* busy = new Spinner(kSalesGreen, 28, content);
        busy->setObjectName(QStringLiteral("topProductsBusy"));
        col->addWidget(busy, 0, Qt::AlignHCenter);
    } else if (productsFailed_) {
        auto* box = reports_ui::label(QStringLiteral("Top products could not be read"),
                                      QStringLiteral("productNotRead"), content, reports_ui::kGreyText, false, 13);
        box->setAlignment(Qt::AlignCenter);
        box->setMinimumHeight(60);
        col->addWidget(box);
    } else {
        col->addWidget(rankedList(figures_.topProducts, false, content));
    }
    col->addWidget(dashSection(QStringLiteral("\u263A"), QStringLiteral("Top Customers"), {}, content));
    col->addWidget(rankedList(figures_.topCustomers, true, content));
    // With a single year there is nothing to compare, so the section is left out with its title.
    if (figures_.yearlySales.size() >= 2) {
        col->addWidget(dashSection(QStringLiteral("\u21C4"), QStringLiteral("Year-over-Year Comparison"),
                                    QStringLiteral("comparisonTitle"), content));
        col->addWidget(comparisonChart(content));
    }
    col->addWidget(dashSection(QStringLiteral("\u2637"), QStringLiteral("Monthly Breakdown"), {}, content));
    col->addWidget(monthlyTable(content));
    col->addStretch();
    // takeWidget hands the old page over to the caller, so it has to be deleted here. On the first
    // drawing it returns null, which delete accepts.
    delete scroll_->takeWidget();
    scroll_->setWidget(content);
    stack_->setCurrentIndex(1);
}

// The cards have a fixed width and sit in a strip that scrolls sideways, so a narrow window does
// not squeeze them.
QWidget* DashboardChartsScreen::kpiRow(QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("kpiRow"));
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    auto* strip = new QWidget(area);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const QColor purple(0x7B, 0x1F, 0xA2), teal(0x00, 0x79, 0x6B), indigo(0x30, 0x3F, 0x9F);
    struct Kpi {
        QString glyph, label, value;
        QColor colour;
    };
    const Kpi kpis[] = {
        {QStringLiteral("\u2197"), QStringLiteral("Revenue"), dashMoney(figures_.totalSales), kSalesGreen},
        {QStringLiteral("\u26CD"), QStringLiteral("Purchases"), dashMoney(figures_.totalPurchases), kPurchaseOrange},
        {QStringLiteral("\u2261"), QStringLiteral("Expenses"), dashMoney(figures_.totalExpenses), kExpenseRed},
        {QStringLiteral("\u00B1"), QStringLiteral("Profit"), dashMoney(figures_.netProfit), profitColour(figures_.netProfit)},
        {QStringLiteral("\u2248"), QStringLiteral("Avg/Month"), dashMoney(figures_.avgMonthly), purple},
        {QStringLiteral("\u2605"), QStringLiteral("Best: ") + q(figures_.bestMonthName), dashMoney(figures_.bestMonthValue),
         teal},
        {QStringLiteral("#"), QStringLiteral("Transactions"), QString::number(figures_.totalInvoices), indigo},
        // Revenue is net of them; this card says by how much.
        {QStringLiteral("↩"), QStringLiteral("Returns"), dashMoney(figures_.totalReturns), kExpenseRed},
    };
    constexpr int kCardWidth = 150;
    for (int i = 0; i < static_cast<int>(std::size(kpis)); ++i) {
        const Kpi& k = kpis[i];
        auto* card = new QFrame(strip);
        card->setObjectName(QStringLiteral("kpi%1").arg(i));
        card->setFixedSize(kCardWidth, 84);
        // The rule names the card's own id, so the border and background do not spread to the
        // labels inside it.
        card->setStyleSheet(QStringLiteral("QFrame#kpi%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                                .arg(i)
                                .arg(tinted(k.colour, 22), k.colour.name()));
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(10, 8, 10, 8);
        c->setSpacing(2);
        auto* head = new QHBoxLayout;
        head->setSpacing(4);
        head->addWidget(reports_ui::label(k.glyph, {}, card, k.colour, true, 14));
        auto* label = new CutLabel(k.label, card);
        label->setObjectName(QStringLiteral("kpiLabel%1").arg(i));
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(k.colour.darker(130).name()));
        head->addWidget(label, 1);
        c->addLayout(head);
        c->addStretch();
        // The card's 150 pixels less the 10 pixel margin on each side leave 130 for the value,
        // which is the width it is shrunk to.
        c->addWidget(kpiValueLabel(k.value, k.colour, kCardWidth - 20, card, QStringLiteral("kpiValue%1").arg(i)));
        row->addWidget(card);
    }
    row->addStretch();
    area->setWidget(strip);
    // Leaves room for the horizontal scroll bar below the cards' 84 pixels, so that the bar does
    // not cover them when it appears.
    area->setFixedHeight(84 + area->horizontalScrollBar()->sizeHint().height() + 2);
    return area;
}

QWidget* DashboardChartsScreen::trendChart(QWidget* parent) {
    auto* card = reports_ui::card(QStringLiteral("trendCard"), parent);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(8, 8, 8, 8);
    auto* legend = new QHBoxLayout;
    legend->addStretch();
    // The legend is made of labels beside the chart, in the same colours that the lines are given
    // below.
    for (const auto& [name, colour] : {std::pair{QStringLiteral("Sales"), kSalesGreen},
                                       std::pair{QStringLiteral("Purchases"), kPurchaseOrange},
                                       std::pair{QStringLiteral("Profit"), kProfitBlue}}) {
        legend->addWidget(reports_ui::label(QStringLiteral("\u25CF ") + name, {}, card, colour, false, 12));
        legend->addSpacing(10);
    }
    legend->addStretch();
    col->addLayout(legend);

    const Axis axis = trendAxis(figures_);
    QChart* chart = report_charts::plainChart();
    // Each line is shaded down to zero and not to the bottom of the scale, so in a loss month the
    // profit shading lies above its line. Profit is dashed to set it apart from the two solid
    // lines.
    QLineSeries* lines[3] = {
        shadedLine(chart, figures_.sales, kSalesGreen, 2.5, {}, true, 0.0, QStringLiteral("Sales")),
        shadedLine(chart, figures_.purchases, kPurchaseOrange, 2.5, {}, true, 0.0, QStringLiteral("Purchases")),
        shadedLine(chart, figures_.profit, kProfitBlue, 2.5, {6, 4}, true, 0.0, QStringLiteral("Profit")),
    };
    auto* x = report_charts::bottomLabels(monthInitials(), this);
    x->setRange(0, 11);
    // The bottom of the scale is worked out with the top, because profit can fall below zero.
    auto* y = report_charts::valueAxis(axis.bottom, axis.top, axis.step, dashboardAxisTexts, true,
                                       this);
    attachAll(chart, x, y);
    auto* view = report_charts::chartView(chart, QStringLiteral("trendChart"), 240, card);
    // The hover text works from this copy, so it keeps matching the drawn lines even after
    // figures_ has been replaced.
    const Figures f = figures_;
    for (QLineSeries* line : lines) {
        // The view is the connection's context, so the handler goes when the chart is deleted with
        // its page.
        connect(line, &QLineSeries::hovered, view, [f](const QPointF& point, bool state) {
            if (!state) {
                QToolTip::hideText();
                return;
            }
            // The pointer is usually between two months, so x is rounded to the nearest: 3.4 gives
            // index 3 and 3.6 gives index 4. The clamp keeps the index within the twelve values at
            // either end of the line.
            const int m = std::clamp(static_cast<int>(std::lround(point.x())), 0, 11);
            // Hovering over one line shows the month's sales, purchases and profit together.
            const std::pair<const char*, std::pair<const Months*, QColor>> entries[] = {
                {"Sales", {&f.sales, kSalesGreen}},
                {"Purchases", {&f.purchases, kPurchaseOrange}},
                {"Profit", {&f.profit, kProfitBlue}}};
            QStringList parts;
            for (const auto& [name, v] : entries)
                parts << QStringLiteral("<span style='color:%1'><b>%2: %3</b><br>%4</span>")
                             .arg(v.second.name(), QString::fromLatin1(name), dashMoney((*v.first)[static_cast<std::size_t>(m)]),
                                  QString::fromLatin1(monthShort(m)));
            QToolTip::showText(QCursor::pos(), parts.join(QStringLiteral("<br>")));
        });
    }
    col->addWidget(view);
    return card;
}

// Serves both rankings. The kind goes into the object names, which count from 0, while the rank on
// screen counts from 1. An empty list gives a message box that names the year instead of a card.
QWidget* DashboardChartsScreen::rankedList(const std::vector<RankedItem>& list, bool customers, QWidget* parent) {
    const QString kind = customers ? QStringLiteral("customer") : QStringLiteral("product");
    if (list.empty()) {
        auto* box = reports_ui::label(QStringLiteral("No %1 data for %2").arg(kind).arg(figures_.year),
                                      QStringLiteral("%1NoData").arg(kind), parent, reports_ui::kGreyText, false, 13);
        box->setAlignment(Qt::AlignCenter);
        box->setMinimumHeight(60);
        box->setStyleSheet(box->styleSheet() + QStringLiteral("background: #F5F5F5; border-radius: 8px;"));
        return box;
    }
    auto* card = reports_ui::card(QStringLiteral("%1List").arg(kind), parent);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(8);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The palettes have eight entries each, and the remainder keeps the index inside them
        // however long the list is.
        const QColor colour = customers ? kCustomerColours[i % 8] : kProductColours[i % 8];
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        if (customers) {
            auto* rank = reports_ui::label(QString::number(i + 1), {}, card, Qt::white, true, 11);
            // A square of 22 pixels with a corner radius of 11 comes out as a circle.
            rank->setFixedSize(22, 22);
            rank->setAlignment(Qt::AlignCenter);
            rank->setStyleSheet(rank->styleSheet() +
                                QStringLiteral("background: %1; border-radius: 11px;").arg(colour.name()));
            row->addWidget(rank);
        } else {
            auto* rank = reports_ui::label(QString::number(i + 1), {}, card, reports_ui::kGreyText, true, 11);
            rank->setFixedWidth(18);
            row->addWidget(rank);
        }
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        auto* name = new CutLabel(q(list[i].name), card);
        name->setObjectName(QStringLiteral("%1Name%2").arg(kind).arg(i));
        names->addWidget(name);
        if (customers) {
            // Customers alone get a second line, with their share as a percentage to one decimal.
            names->addWidget(reports_ui::label(q(fmt::fixed(share(list, i), 1)) + QStringLiteral("% share"),
                                               QStringLiteral("customerShare%1").arg(i), card, reports_ui::kGreyText,
                                               false, 11));
        }
        row->addLayout(names, 3);
        // The bar's length is worked out from the whole list, so each entry is drawn in relation
        // to the others.
        auto* bar = new ShareTrack(barLength(list, i), colour, card);
        bar->setObjectName(QStringLiteral("%1Bar%2").arg(kind).arg(i));
        row->addWidget(bar, 3);
        auto* value = reports_ui::label(dashMoney(list[i].value), QStringLiteral("%1Value%2").arg(kind).arg(i), card, colour,
                                        true, 12);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(90);
        row->addWidget(value);
        col->addLayout(row);
    }
    return card;
}

QWidget* DashboardChartsScreen::comparisonChart(QWidget* parent) {
    auto* card = reports_ui::card(QStringLiteral("comparisonCard"), parent);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(8, 8, 8, 8);
    const QColor colours[3] = {kGreyLine, kProfitBlue, kSalesGreen};
    auto* legend = new QHBoxLayout;
    legend->addStretch();
    QChart* chart = report_charts::plainChart();
    int i = 0;
    for (const auto& [year, months] : figures_.yearlySales) {
        // The colour follows the year's place in the list, and the fourth year starts over with
        // the first colour.
        const QColor colour = colours[i++ % 3];
        legend->addWidget(reports_ui::label(QStringLiteral("\u25CF"), {}, card, colour, false, 14));
        legend->addWidget(reports_ui::label(QString::number(year), QStringLiteral("comparisonYear%1").arg(year), card,
                                            QColor(0x21, 0x21, 0x21), true, 12));
        legend->addSpacing(12);
        // The year being viewed stands out by a solid line, 3 wide and shaded; the others are 1.5
        // wide, dashed and unshaded.
        const bool shown = year == figures_.year;
        shadedLine(chart, months, colour, shown ? 3.0 : 1.5, shown ? QList<qreal>{} : QList<qreal>{4, 3}, shown, 0.0,
                   QString::number(year));
    }
    legend->addStretch();
    col->addLayout(legend);
    const Axis axis = comparisonAxis(figures_);
    auto* x = report_charts::bottomLabels(monthInitials(), this);
    x->setRange(0, 11);
    // This chart draws sales alone, so its scale starts at 0, unlike the trend chart's.
    auto* y = report_charts::valueAxis(0, axis.top, axis.step, dashboardAxisTexts, true, this);
    attachAll(chart, x, y);
    col->addWidget(report_charts::chartView(chart, QStringLiteral("comparisonChart"), 220, card));
    return card;
}

// The heading, the twelve months and the total all go through addRow, which keeps their columns in
// line.
QWidget* DashboardChartsScreen::monthlyTable(QWidget* parent) {
    auto* card = reports_ui::card(QStringLiteral("monthlyTable"), parent);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Each row needs a colour for every cell and at most five cells, as colours and kinds are both
    // read by the cell's index. The row's name begins the names of its cells, as in month0Sales.
    auto addRow = [&](const QString& name, const QStringList& cells, const QList<QColor>& colours, bool bold,
                      const QString& background) {
        auto* row = new QWidget(card);
        row->setObjectName(name);
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; }").arg(name, background));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(10, 6, 10, 6);
        h->setSpacing(6);
        const char* const kinds[] = {"Month", "Sales", "Purchases", "Profit", "Count"};
        for (int c = 0; c < cells.size(); ++c) {
            auto* l = reports_ui::label(cells[c], name + QString::fromLatin1(kinds[c]), row, colours[c],
                                        bold || c == 3, 12);
            l->setAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            // Each row has a layout of its own, so columns line up only if the text has no say in
            // their width. Ignoring the size hint leaves that to the stretch factors, 3 for the
            // first four columns and 1 for the count.
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            l->setMinimumWidth(20);
            h->addWidget(l, c == 4 ? 1 : 3);
        }
        col->addWidget(row);
    };
    const QColor dark(0x21, 0x21, 0x21);
    addRow(QStringLiteral("monthHeader"),
           {QStringLiteral("Month"), QStringLiteral("Sales"), QStringLiteral("Purchases"), QStringLiteral("Profit"),
            QStringLiteral("Txn")},
           {dark, dark, dark, dark, dark}, true, QStringLiteral("#ECEFF1"));
    for (int m = 0; m < 12; ++m) {
        const QString name = QStringLiteral("month%1").arg(m);
        const QString shade = m % 2 ? QStringLiteral("#FAFAFA") : QStringLiteral("white");
        const QString month = QString::fromLatin1(monthShort(m));
        // A month without data shows dashes in grey, which sets it apart from one whose amounts
        // come to zero.
        if (!monthHasData(figures_, m)) {
            const QString dash = QStringLiteral("-");
            addRow(name, {month, dash, dash, dash, dash},
                   {reports_ui::kGreyText, reports_ui::kGreyText, reports_ui::kGreyText, reports_ui::kGreyText,
                    reports_ui::kGreyText},
                   false, shade);
            continue;
        }
        const auto i = static_cast<std::size_t>(m);
        addRow(name,
               {month, dashMoney(figures_.sales[i]), dashMoney(figures_.purchases[i]), dashMoney(figures_.profit[i]),
                QString::number(figures_.counts[i])},
               {Qt::black, kSalesGreen, kPurchaseOrange, profitColour(figures_.profit[i]), dark}, false, shade);
    }
    // The totals are taken from figures_ and not added up from the rows, so they agree with the
    // Revenue, Purchases, Profit and Transactions cards.
    addRow(QStringLiteral("monthTotal"),
           {QStringLiteral("TOTAL"), dashMoney(figures_.totalSales), dashMoney(figures_.totalPurchases), dashMoney(figures_.netProfit),
            QString::number(figures_.totalInvoices)},
           {dark, kSalesGreen, kPurchaseOrange, profitColour(figures_.netProfit), dark}, true, QStringLiteral("#E3F2FD"));
    return card;
}

}  // namespace tallyvo

#include "moc_dashboard_charts_screen.cpp"
