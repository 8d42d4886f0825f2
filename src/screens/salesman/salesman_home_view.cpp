/*
 * Builds the salesman's home as a column of Qt cards from one HomeState. The constructor makes an
 * empty column; showState clears it and builds the cards afresh, so nothing is updated in place
 * and a card shows just the state it was built from. Each builder takes its figures from that
 * state, asks the shared rules for derived values and texts, and adds colours, layout and object
 * names. Buttons leave the view through the context's navigator or the page helpers, and are left
 * out where their target is not registered, except for the tier details button.
 */
#include "screens/salesman/salesman_home_view.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

#include "components/menu_parts.h"
#include "components/qt_text.h"
#include "components/role_menus.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "core/route_table.h"
#include "screens/salesman/salesman_ui.h"
#include "screens/salesman/tier_progress.h"

namespace tallyvo {

namespace {

using salesman::Growth;
using salesman::growthOf;
using salesman::homeThresholds;
using salesman::kTrendDays;
using salesman::PaymentSplit;
using salesman::paymentSplit;
using salesman::recentSaleTitle;
using salesman::TierStanding;
using salesman::tierStanding;
using salesman::TierThresholds;
using salesman::TrendAxis;
using salesman::trendAxis;
using salesman::trendDayLabel;

// Colours carry meaning across cards: in the payment and comparison cards green stands for cash
// and growth, orange for credit and red for a decline.
const QColor kHomeGreen(0x38, 0x8E, 0x3C);
const QColor kHomeOrange(0xF5, 0x7C, 0x00);
const QColor kHomeAmber(0xFF, 0xA0, 0x00);
const QColor kHomeBlue(0x19, 0x76, 0xD2);
const QColor kHomeRed(0xD3, 0x2F, 0x2F);
const QColor kHomePurple(0x8E, 0x24, 0xAA);

// Alpha runs from 0 to 255, so the 25 used behind the growth text is about a tenth opaque.
QString rgba(const QColor& c, int alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QString compactRupees(double v) { return q(fmt::compact(v, fmt::kCompactRupees)); }

// The rank colours of the best products, in rank order.
QColor rankColour(std::size_t i) {
    const QColor colours[] = {kHomeBlue, kHomeGreen, kHomeOrange, kHomePurple, kHomeRed};
    // The remainder makes a sixth rank start again at blue instead of reading past the array. The
    // 5 must stay equal to the number of colours.
    return colours[i % 5];
}

// A label that ends in "…" when its text does not fit.
class ElidingLabel : public QLabel {
public:
    ElidingLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
        setToolTip(text);
        // Ignoring the width hint lets the layout decide the width. Otherwise a long name would
        // ask for room for its whole text and push the row wider instead of being shortened.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
    }
    // Once the label has been resized, text() may hold the shortened form, so the whole name has
    // to be read from here.
    QString fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // Shortening starts from full_ and not from the text on show, so a label that grows again
        // gets its letters back. Setting text here does not change the width, because the size
        // policy ignores the hint.
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

// A light grey track filled to a share of its width with a fading colour.
class ShareBar : public QWidget {
public:
    ShareBar(double share, QColor colour, QWidget* parent) : QWidget(parent), share_(share), colour_(colour) {
        setFixedHeight(12);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // Returns the share as it was given; limiting it to 0..1 happens only when painting.
    double share() const { return share_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xEE, 0xEE, 0xEE));
        p.drawRoundedRect(rect(), 6, 6);
        // The track is painted first and the filled part over it. A negative share ends as width 0
        // and leaves the bare track, and a share above 1 stops at the right edge.
        const double w = width() * std::clamp(share_, 0.0, 1.0);
        if (w <= 0) return;
        // The gradient spans the filled part and not the whole track, so a short bar also fades
        // from full colour to 60 % at its own end.
        QLinearGradient g(0, 0, w, 0);
        g.setColorAt(0, colour_);
        QColor faded = colour_;
        faded.setAlphaF(0.6);
        g.setColorAt(1, faded);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(0, 0, w, height()), 6, 6);
    }

private:
    double share_;
    QColor colour_;
};

QLabel* valueLabel(const QString& text, const QColor& colour, const QString& objectName, QWidget* parent,
                   int pixelSize = 16) {
    // The parent widget owns the label and deletes it with the card; the layout it is put into
    // later only places it.
    auto* l = new QLabel(text, parent);
    l->setObjectName(objectName);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: bold;").arg(colour.name()).arg(pixelSize));
    return l;
}

QLabel* greyLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    return l;
}

QFrame* figureCard(const QString& icon, const QString& value, const QString& label, const QColor& colour,
                   const QString& name, QWidget* parent) {
    QFrame* c = salesman_ui::card(parent, name + QStringLiteral("Card"));
    // The cast is unchecked and relies on salesman_ui::card giving its frame a QVBoxLayout. The
    // other cards here rely on the same, so a different layout there would break them all.
    auto* column = static_cast<QVBoxLayout*>(c->layout());
    column->setSpacing(4);
    auto* glyph = new QLabel(icon, c);
    glyph->setStyleSheet(QStringLiteral("color: %1; font-size: 22px;").arg(colour.name()));
    column->addWidget(glyph);
    // One name yields two object names: "todaySales" becomes "todaySalesCard" for the frame and
    // "todaySalesValue" for the number.
    column->addWidget(valueLabel(value, colour, name + QStringLiteral("Value"), c, 22));
    column->addWidget(greyLabel(label, c));
    return c;
}

// Labels of a category axis must differ; rounding can make two alike.
QString uniqueLabel(QString label, const QStringList& used) {
    while (used.contains(label)) label += QChar(0x200B);
    // The added character is a zero-width space: a second "1K" looks the same on screen but
    // compares as different, and a third gets two of them.
    return label;
}

}  // namespace

SalesmanHomeView::SalesmanHomeView(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("salesmanHomeView"));
    // Giving the layout this widget as its parent installs it at once. It stays empty until the
    // first showState.
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(14);
}

void SalesmanHomeView::showState(const HomeState& s) {
    // The old cards must go before new ones are added, or each refresh would append a second set
    // below the first. Widgets from an earlier state should therefore not be held on to across
    // calls.
    clearLayout(column_);
    column_->addWidget(figureRow(s));
    column_->addWidget(tierCard(s));
    column_->addWidget(trendCard(s));
    // Without product lines this month the card is left out entirely, while the recent sales
    // section stays and shows a message when it is empty.
    if (!s.figures.topProductNames.empty()) column_->addWidget(topProductsCard(s));
    column_->addWidget(paymentCard(s));
    column_->addWidget(comparisonCard(s));
    column_->addWidget(quickActions());
    column_->addWidget(recentSales(s));
}

// Four tiles in two rows. The top row comes from the sales figures and the bottom row from the
// customer figures, and the periods differ: sales are today's, commission is the month's.
QWidget* SalesmanHomeView::figureRow(const HomeState& s) {
    const AppLocalizations& t = salesman_ui::texts(ctx_);
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    grid->addWidget(figureCard(QStringLiteral("🛒"), compactRupees(s.figures.todaySales), t.text(Txt::todaysSales),
                               kHomeGreen, QStringLiteral("todaySales"), box),
                    0, 0);
    grid->addWidget(figureCard(QStringLiteral("👛"), compactRupees(s.figures.monthCommission), t.text(Txt::commission),
                               kHomeOrange, QStringLiteral("commission"), box),
                    0, 1);
    grid->addWidget(figureCard(QStringLiteral("💳"), compactRupees(s.customers.outstanding), t.text(Txt::outstanding),
                               kHomeAmber, QStringLiteral("outstanding"), box),
                    1, 0);
    // A head count is shown in full, unlike the three amounts, which go through the compact rupee
    // format.
    grid->addWidget(figureCard(QStringLiteral("👥"), QString::number(s.customers.count), t.text(Txt::customers),
                               kHomeBlue, QStringLiteral("customers"), box),
                    1, 1);
    return box;
}

QWidget* SalesmanHomeView::tierCard(const HomeState& s) {
    const AppLocalizations& t = salesman_ui::texts(ctx_);
    QFrame* c = salesman_ui::card(this, QStringLiteral("tierCard"));
    auto* column = static_cast<QVBoxLayout*>(c->layout());
    auto* header = new QHBoxLayout;
    header->addWidget(salesman_ui::heading(t.text(Txt::monthlyPerformance), c), 1);
    auto* details = new QPushButton(t.text(Txt::details), c);
    details->setObjectName(QStringLiteral("tierDetails"));
    details->setProperty("flat", true);
    // The navigator is tested at the click and not while building, so the button is there even
    // without one and then does nothing.
    connect(details, &QPushButton::clicked, this, [this] {
        if (ctx_.navigator) ctx_.navigator->push(QStringLiteral("/salesman/performance"));
    });
    header->addWidget(details);
    column->addLayout(header);
    auto* current = new QLabel(t.text(Txt::currentSales) + QStringLiteral(": ") + compactRupees(s.figures.monthSales), c);
    current->setObjectName(QStringLiteral("tierCurrentSales"));
    current->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
    column->addWidget(current);
    // homeThresholds takes targets by position, so the state's tiers must already be sorted by
    // target. An empty list gives the default targets and the card still has a full bar to draw.
    const TierStanding standing = tierStanding(homeThresholds(s.tiers), s.figures.monthSales);
    const TierThresholds& th = standing.targets;
    // The three texts must stand in the same order as the targets, as they are matched to them by
    // position.
    column->addWidget(makeTierProgress(standing, {compactRupees(th.t1), compactRupees(th.t2), compactRupees(th.t3)},
                                       false, c));
    return c;
}

QWidget* SalesmanHomeView::trendCard(const HomeState& s) {
    QFrame* c = salesman_ui::card(this, QStringLiteral("trendCard"));
    auto* column = static_cast<QVBoxLayout*>(c->layout());
    column->addWidget(salesman_ui::heading(QStringLiteral("Sales Trend (Last 30 Days)"), c));

    auto* line = new QLineSeries;
    auto* floor = new QLineSeries;
    // The x value is the slot in dailySales, so the oldest day is at the left and the last 24
    // hours are at x = 29.
    for (int x = 0; x < kTrendDays; ++x) line->append(x, s.figures.dailySales[static_cast<std::size_t>(x)]);
    // The lower edge of the filled area is a straight line at zero, so two points, one at each
    // end, are enough.
    floor->append(0, 0);
    floor->append(kTrendDays - 1, 0);
    auto* area = new QAreaSeries(line, floor);
    area->setObjectName(QStringLiteral("trendSeries"));
    QPen pen(kHomeGreen);
    pen.setWidthF(2.5);
    area->setPen(pen);
    QColor fill = kHomeGreen;
    fill.setAlphaF(0.1);
    area->setBrush(fill);

    auto* chart = new QChart;
    // The chart takes over the series here. This has to come before the axes are attached, since a
    // series can only be attached to axes within the same chart.
    chart->addSeries(area);
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(0, 4, 4, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);

    const TrendAxis axis = trendAxis(s.figures.dailySales);
    auto* xAxis = new QCategoryAxis;
    // Category labels would otherwise be centred between two values; here each must stand at its
    // own day or grid line.
    xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Steps of 5 hit the days for which trendDayLabel returns text, from "30" at x = 0 to "5" at x
    // = 25. The range goes on to 29, so the last label stands a little before the right edge.
    for (int x = 0; x < kTrendDays; x += 5) xAxis->append(q(trendDayLabel(x)), x);
    xAxis->setRange(0, kTrendDays - 1);
    xAxis->setGridLineVisible(false);
    xAxis->setLineVisible(false);
    auto* yAxis = new QCategoryAxis;
    yAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    std::vector<double> ticks;
    // Repeated adding can drift slightly above the true value, and the small tolerance keeps a
    // line that should fall on the top. For a best day of 1,000 the ticks are 0, 250, 500, 750 and
    // 1,000; 1,250 is past the top of 1,150.
    for (double v = 0; v <= axis.top + 1e-9; v += axis.interval) ticks.push_back(v);
    // The ticks are formatted together in one call and then read back by index, so there must be
    // one text for each tick.
    const std::vector<std::string> texts = fmt::axisLabels(ticks, fmt::kCompactAxis);
    QStringList used;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const QString label = uniqueLabel(q(texts[i]), used);
        used << label;
        // A category axis refuses a repeated label and a value that is not above the one before,
        // so the ticks go in ascending order with labels already made unique.
        yAxis->append(label, ticks[i]);
    }
    // The range ends at the top and not at the last tick, which leaves 15 % of space above the
    // best day.
    yAxis->setRange(0, axis.top);
    yAxis->setLineVisible(false);
    QPen grid(QColor(0xE0, 0xE0, 0xE0));
    grid.setWidthF(0.5);
    yAxis->setGridLinePen(grid);
    QFont small = font();
    small.setPixelSize(10);
    xAxis->setLabelsFont(small);
    yAxis->setLabelsFont(small);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    // Both axes must belong to the chart by now. Without attaching, the area would not be drawn to
    // the ranges set above.
    area->attachAxis(xAxis);
    area->attachAxis(yAxis);

    // The view takes ownership of the chart, and the card owns the view, so clearing the card
    // releases the whole chart.
    auto* view = new QChartView(chart, c);
    view->setObjectName(QStringLiteral("trendChart"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(180);
    view->setFrameShape(QFrame::NoFrame);
    column->addWidget(view);
    return c;
}

QWidget* SalesmanHomeView::topProductsCard(const HomeState& s) {
    QFrame* c = salesman_ui::card(this, QStringLiteral("topProductsCard"));
    auto* column = static_cast<QVBoxLayout*>(c->layout());
    column->addWidget(salesman_ui::heading(QStringLiteral("Top Products (This Month)"), c));
    const auto& values = s.figures.topProductValues;
    // The empty case is needed because max_element would return the end of the list, which must
    // not be read.
    const double largest = values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    for (std::size_t i = 0; i < s.figures.topProductNames.size(); ++i) {
        const QColor colour = rankColour(i);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* rank = greyLabel(QString::number(i + 1), c);
        rank->setFixedWidth(16);
        row->addWidget(rank);
        auto* name = new ElidingLabel(q(s.figures.topProductNames[i]), c);
        // Object names count from 0, while the rank shown beside them counts from 1.
        name->setObjectName(QStringLiteral("topProductName%1").arg(i));
        // The rank and the amount take their own widths, and the name and bar share what is left
        // at 3 to 5. Both ignore their width hints, so the bars start at the same place when the
        // amounts are equally wide.
        row->addWidget(name, 3);
        // Bars are measured against the best product and not against the month's total: 5,000 and
        // 2,000 give shares of 1 and 0.4. When no product has positive revenue, the bars stay
        // empty.
        auto* bar = new ShareBar(largest > 0 ? values[i] / largest : 0.0, colour, c);
        bar->setObjectName(QStringLiteral("topProductBar%1").arg(i));
        row->addWidget(bar, 5);
        auto* value = valueLabel(q(fmt::moneyWhole(values[i])), colour, QStringLiteral("topProductValue%1").arg(i), c, 13);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(84);
        row->addWidget(value);
        column->addLayout(row);
    }
    return c;
}

QWidget* SalesmanHomeView::paymentCard(const HomeState& s) {
    QFrame* c = salesman_ui::card(this, QStringLiteral("paymentCard"));
    auto* column = static_cast<QVBoxLayout*>(c->layout());
    column->addWidget(salesman_ui::heading(QStringLiteral("Payment Breakdown (This Month)"), c));
    const PaymentSplit split = paymentSplit(s.figures);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(0);
    const auto segment = [c](const QString& name, const QString& text, const QColor& colour, const char* radius) {
        auto* l = new QLabel(text, c);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        l->setFixedHeight(40);
        // With the width hint ignored, the two parts divide the bar by their weights alone.
        // Otherwise the longer word Credit would take extra room.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        l->setStyleSheet(QStringLiteral("background: %1; color: white; font-size: 11px; font-weight: bold; %2")
                             .arg(colour.name(), QLatin1String(radius)));
        return l;
    };
    // The weight becomes the stretch factor, so weights of 63 and 36 split the width in that
    // ratio. Only the outer corners are rounded and the spacing is 0, which makes the two labels
    // look like one bar.
    bar->addWidget(segment(QStringLiteral("paymentCashSegment"), QStringLiteral("Cash\n") + q(split.cashPercent),
                           kHomeGreen, "border-top-left-radius: 8px; border-bottom-left-radius: 8px;"),
                   split.cashWeight);
    bar->addWidget(segment(QStringLiteral("paymentCreditSegment"), QStringLiteral("Credit\n") + q(split.creditPercent),
                           kHomeOrange, "border-top-right-radius: 8px; border-bottom-right-radius: 8px;"),
                   split.creditWeight);
    column->addLayout(bar);
    auto* amounts = new QHBoxLayout;
    // Both tuples need exactly the same element types, because the loop runs over one braced list
    // of them.
    for (const auto& [label, value, colour, name] :
         {std::tuple{QStringLiteral("Cash Collected"), split.cash, kHomeGreen, QStringLiteral("cashCollectedValue")},
          std::tuple{QStringLiteral("Credit Given"), split.credit, kHomeOrange, QStringLiteral("creditGivenValue")}}) {
        auto* box = new QVBoxLayout;
        box->addWidget(greyLabel(label, c));
        box->addWidget(valueLabel(q(fmt::moneyWhole(value)), colour, name, c));
        amounts->addLayout(box, 1);
    }
    column->addLayout(amounts);
    return c;
}

QWidget* SalesmanHomeView::comparisonCard(const HomeState& s) {
    QFrame* c = salesman_ui::card(this, QStringLiteral("comparisonCard"));
    auto* column = static_cast<QVBoxLayout*>(c->layout());
    column->addWidget(salesman_ui::heading(QStringLiteral("Monthly Comparison"), c));
    const Growth g = growthOf(s.figures.monthSales, s.figures.lastMonthSales);
    // One flag decides the colour, the arrow and the triangle, so they cannot disagree with the
    // word in the text. With no sales last month this is the green, upward form with 0.0%.
    const QColor tone = g.up ? kHomeGreen : kHomeRed;
    auto* row = new QHBoxLayout;
    auto* current = new QVBoxLayout;
    current->addWidget(greyLabel(QStringLiteral("Current Month"), c));
    current->addWidget(valueLabel(q(fmt::moneyWhole(s.figures.monthSales)), kHomeBlue, QStringLiteral("currentMonthValue"), c));
    row->addLayout(current, 1);
    auto* arrow = new QLabel(g.up ? QStringLiteral("↗") : QStringLiteral("↘"), c);
    arrow->setObjectName(QStringLiteral("growthIcon"));
    arrow->setStyleSheet(QStringLiteral("color: %1; font-size: 26px;").arg(tone.name()));
    row->addWidget(arrow);
    auto* previous = new QVBoxLayout;
    previous->addWidget(greyLabel(QStringLiteral("Previous Month"), c));
    previous->addWidget(valueLabel(q(fmt::moneyWhole(s.figures.lastMonthSales)), QColor(0x42, 0x42, 0x42),
                                   QStringLiteral("previousMonthValue"), c));
    row->addSpacing(12);
    row->addLayout(previous, 1);
    column->addLayout(row);
    auto* strip = new QLabel((g.up ? QStringLiteral("▲ ") : QStringLiteral("▼ ")) + q(g.text), c);
    strip->setObjectName(QStringLiteral("growthText"));
    // The direction is also kept as a property, so it can be read without taking the text apart.
    strip->setProperty("up", g.up);
    strip->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 8px; font-weight: 600;")
                             .arg(rgba(tone, 25), tone.name()));
    column->addWidget(strip);
    return c;
}

QWidget* SalesmanHomeView::quickActions() {
    const AppLocalizations& t = salesman_ui::texts(ctx_);
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 0);
    column->addWidget(salesman_ui::heading(t.text(Txt::quickActions), box, 17));
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    // A tile fills in just one of page and route. An empty page is what marks it as a route, both
    // in the availability test and at the click.
    struct Tile {
        const char* name;
        QString icon;
        Txt label;
        QColor colour;
        QString page;   // a registered page, or
        QString route;  // a named route
    };
    const Tile tiles[] = {
        {"quickNewSale", QStringLiteral("🛒"), Txt::newSale, kHomeBlue, {}, QStringLiteral("/sales/new")},
        {"quickCollect", QStringLiteral("💵"), Txt::collect, kHomeGreen, page::receiptEntry, {}},
        {"quickCustomers", QStringLiteral("👥"), Txt::customers, kHomeBlue, page::salesmanCustomers, {}},
        {"quickOrders", QStringLiteral("🛍"), Txt::orders, kHomeOrange, page::orderList, {}},
        {"quickCredits", QStringLiteral("💳"), Txt::credits, kHomeRed, page::creditReport, {}},
        {"quickPerformance", QStringLiteral("📊"), Txt::performance, kHomePurple, {}, QStringLiteral("/salesman/performance")},
    };
    int i = 0;
    for (const Tile& tile : tiles) {
        // A tile whose target is not registered is skipped, and one that needs a route is also
        // skipped when there is no navigator.
        const bool available = tile.page.isEmpty()
                                   ? ctx_.navigator && ctx_.navigator->routes().contains(tile.route)
                                   : salesman_ui::hasPage(ctx_, tile.page);
        if (!available) continue;
        auto* b = new QToolButton(box);
        b->setObjectName(QLatin1String(tile.name));
        b->setText(t.text(tile.label));
        b->setIcon(glyphIcon(tile.icon, tile.colour));
        b->setIconSize(QSize(28, 28));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setFixedHeight(76);
        b->setCursor(Qt::PointingHandCursor);
        // The second colour is used twice, for the border and for the background under the
        // pointer, so hovering deepens the tint from 20 to 60.
        b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 12px;"
                                        " color: %3; font-size: 13px; font-weight: 600; }"
                                        "QToolButton:hover { background: %2; }")
                             .arg(rgba(tile.colour, 20), rgba(tile.colour, 60), tile.colour.name()));
        // Page and route are copied into the handler because the tiles array is local and gone by
        // the time of a click; references to it would dangle.
        connect(b, &QToolButton::clicked, this, [this, page = tile.page, route = tile.route] {
            if (!page.isEmpty())
                salesman_ui::openPage(ctx_, page);
            else if (ctx_.navigator)
                ctx_.navigator->push(route);
        });
        // The counter moves only for tiles that are shown, so a skipped one leaves no gap: without
        // the second tile, the third takes row 0, column 1. The fourth shown starts the second
        // row.
        grid->addWidget(b, i / 3, i % 3);
        ++i;
    }
    column->addLayout(grid);
    return box;
}

QWidget* SalesmanHomeView::recentSales(const HomeState& s) {
    const AppLocalizations& t = salesman_ui::texts(ctx_);
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(salesman_ui::heading(t.text(Txt::recentSales), box, 17), 1);
    // The header button appears only if the sales list page is registered, so this one needs no
    // test at the click.
    if (salesman_ui::hasPage(ctx_, page::salesList)) {
        auto* all = new QPushButton(t.text(Txt::viewAll), box);
        all->setObjectName(QStringLiteral("viewAllSales"));
        all->setProperty("flat", true);
        connect(all, &QPushButton::clicked, this, [this] { salesman_ui::openPage(ctx_, page::salesList); });
        header->addWidget(all);
    }
    column->addLayout(header);
    // The message card takes the place of the list, and the early return still hands back the
    // section with its header.
    if (s.figures.recentSales.empty()) {
        QFrame* c = salesman_ui::card(box, QStringLiteral("noRecentSales"));
        auto* inner = static_cast<QVBoxLayout*>(c->layout());
        for (const QString& line : {QStringLiteral("🧾"), t.text(Txt::noRecentSales), t.text(Txt::createYourFirstSale)}) {
            auto* l = new QLabel(line, c);
            l->setAlignment(Qt::AlignCenter);
            l->setStyleSheet(QStringLiteral("color: #757575;"));
            inner->addWidget(l);
        }
        column->addWidget(c);
        return box;
    }
    int i = 0;
    for (const SalesModel& sale : s.figures.recentSales) {
        // The card's name carries the index, but the labels inside share their names across cards.
        // To find one sale's title, look up its card first.
        QFrame* c = salesman_ui::card(box, QStringLiteral("recentSale%1").arg(i++));
        c->layout()->setContentsMargins(12, 8, 12, 8);
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(QStringLiteral("🧾"), c);
        icon->setStyleSheet(QStringLiteral("font-size: 20px;"));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        // The order is the one homeFigures gave, newest first. The title holds number and names
        // and can be long, so it is shortened while the amount keeps its width.
        auto* title = new ElidingLabel(q(recentSaleTitle(sale)), c);
        title->setObjectName(QStringLiteral("recentSaleTitle"));
        title->setStyleSheet(QStringLiteral("font-weight: 600;"));
        texts->addWidget(title);
        // This counts the lines of the sale and not the pieces: one line of 12 pieces shows 1.
        auto* sub = greyLabel(QString::number(sale.lineItems.size()) + QStringLiteral(" ") + t.text(Txt::items), c);
        sub->setObjectName(QStringLiteral("recentSaleItems"));
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        row->addWidget(valueLabel(q(fmt::moneyWhole(sale.totalAmount)), kHomeGreen, QStringLiteral("recentSaleAmount"), c, 14));
        static_cast<QVBoxLayout*>(c->layout())->addLayout(row);
        column->addWidget(c);
    }
    return box;
}

}  // namespace tallyvo

#include "moc_salesman_home_view.cpp"
