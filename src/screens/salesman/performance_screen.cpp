/*
 * Shows one salesman's sales, earnings and tier progress for a chosen month and year. Picking a
 * month or year, or refreshing, leads to loadData(), which reads the standing through runAsync and
 * keeps the answer in standing_ and tiers_. showStanding() then clears content_ and builds its
 * widgets anew from those two fields, by way of the view that performanceView() works out. A
 * counter, generation_, drops answers that a newer request has overtaken. The constructor has to
 * make the pickers, content_ and both pages of stack_ before its first showStanding(), which uses
 * them.
 */
#include "screens/salesman/performance_screen.h"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/menu_parts.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/salesman/performance_rules.h"
#include "screens/salesman/salesman_ui.h"
#include "screens/salesman/tier_progress.h"
#include "services/session.h"

namespace tallyvo {

namespace {

using salesman::byTarget;
using salesman::monthNames;
using salesman::PerformanceView;
using salesman::performanceView;
using salesman::ProgressCard;
using salesman::TierStanding;
using salesman::tierStanding;

// Blue marks sales and purple marks commission, both in the progress cards and in the two lines of
// the next-level box, so a change here keeps those pairs matched.
const QColor kPerformanceBlue(0x19, 0x76, 0xD2);
const QColor kPerformancePurple(0x8E, 0x24, 0xAA);

// The label's own sheet adds to the sheets of its parents. Inside the summary card, whose sheet
// turns labels white, a style with just a font size therefore still gives white text. The name may
// be empty for a label that needs no lookup.
QLabel* plainLabel(const QString& text, const QString& name, const QString& style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setStyleSheet(style);
    l->setWordWrap(true);
    return l;
}

// Needs salesman_ui::card() to give the frame a QVBoxLayout: the static_cast below does not check
// it. The graph card in showStanding() rests on the same rule.
QWidget* progressCard(const ProgressCard& c, const QColor& colour, const QString& name, QWidget* parent) {
    QFrame* card = salesman_ui::card(parent, name);
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    auto* header = new QHBoxLayout;
    header->addWidget(salesman_ui::heading(q(c.title), card), 1);
    // The tick wins over the percentage: with check set, percentText is not looked at. With
    // neither, the title has the header to itself.
    if (c.check)
        header->addWidget(plainLabel(QStringLiteral("✔"), QStringLiteral("progressCheck"),
                                     QStringLiteral("color: #388E3C; font-size: 18px; font-weight: bold;"), card));
    else if (!c.percentText.empty())
        header->addWidget(plainLabel(q(c.percentText), QStringLiteral("progressPercent"),
                                     QStringLiteral("color: %1; font-weight: bold;").arg(colour.name()), card));
    column->addLayout(header);
    auto* bar = new QProgressBar(card);
    bar->setObjectName(QStringLiteral("progressBar"));
    // A thousand steps keep a tenth of a percent visible: a fill of 0.4537 gives 453.7, cut to
    // step 453. The fill must already lie in 0..1, since QProgressBar ignores a value outside its
    // range.
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(c.fill * 1000));
    bar->setTextVisible(false);
    bar->setFixedHeight(10);
    // The groove is the card's colour at alpha 26 of 255, about a tenth, under a chunk in full
    // colour. Each arg() fills the lowest marker still left, so the calls must keep the order red,
    // green, blue, name.
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(%1, %2, %3, 26); border: none; border-radius: 5px; }"
                                      "QProgressBar::chunk { background: %4; border-radius: 5px; }")
                           .arg(colour.red())
                           .arg(colour.green())
                           .arg(colour.blue())
                           .arg(colour.name()));
    column->addWidget(bar);
    auto* footer = new QHBoxLayout;
    footer->addWidget(plainLabel(q(c.current), QStringLiteral("progressCurrent"), QStringLiteral("font-weight: 600;"), card), 1);
    footer->addWidget(plainLabel(q(c.footer), QStringLiteral("progressFooter"),
                                 c.footerGrey ? QStringLiteral("color: #757575;") : QStringLiteral("color: #424242;"), card));
    column->addLayout(footer);
    return card;
}

}  // namespace

// Opens on the current month and year. No standing has been read at this point, so the first
// showStanding() puts up the "No data available" text, and the deferred loadData() then turns to
// the busy page.
PerformanceScreen::PerformanceScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("My Performance"), parent) {
    setObjectName(QStringLiteral("performanceScreen"));
    const DateTime now = clock::now();
    month_ = now.month();
    year_ = now.year();
    appBar()->addRefreshAction(QStringLiteral("performanceRefresh"), [this] { loadData(); });
    bodyLayout()->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(body());
    // The order of adding matters: the busy page becomes index 0 and the scroll area index 1, the
    // numbers loadData() and showStanding() switch between.
    stack_->addWidget(makeBusyPage(stack_));
    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    auto* monthRow = new QHBoxLayout;
    monthRow->addWidget(plainLabel(QStringLiteral("Month:"), QStringLiteral("monthLabel"), QStringLiteral("font-weight: bold;"), inner));
    monthBox_ = new QComboBox(inner);
    monthBox_->setObjectName(QStringLiteral("performanceMonth"));
    // Box index and month differ by one: January is index 0 and month 1, so month 7 is selected as
    // index 6.
    for (std::size_t i = 0; i < monthNames().size(); ++i) monthBox_->addItem(q(monthNames()[i]), static_cast<int>(i + 1));
    monthBox_->setCurrentIndex(month_ - 1);
    // Choosing the month already shown reads it again.
    connect(monthBox_, &QComboBox::activated, this, [this](int index) { changeMonth(index + 1); });
    monthRow->addWidget(monthBox_);
    // Earlier years stay reachable: in January a salesman looks back at December.
    yearBox_ = new QComboBox(inner);
    yearBox_->setObjectName(QStringLiteral("performanceYear"));
    // Newest year first, so index 0 is the current year and is selected from the start. In 2026
    // the list runs 2026, 2025, 2024, 2023. The std::min covers a clock set before kFirstYear:
    // with 2022 the loop still adds that one year instead of leaving the box empty.
    for (int y = year_; y >= std::min(kFirstYear, year_); --y) yearBox_->addItem(QString::number(y), y);
    connect(yearBox_, &QComboBox::activated, this, [this](int index) { changeYear(yearBox_->itemData(index).toInt()); });
    monthRow->addWidget(yearBox_);
    monthRow->addStretch(1);
    column->addLayout(monthRow);
    // A layout of its own under the month row: showStanding() can empty it without touching the
    // pickers.
    content_ = new QVBoxLayout;
    content_->setSpacing(14);
    column->addLayout(content_);
    column->addStretch(1);
    scroll->setWidget(inner);
    stack_->addWidget(scroll);
    stack_->setCurrentIndex(1);
    bodyLayout()->addWidget(stack_);
    showStanding();
    // Runs once control is back in the event loop, so whoever made the page has had the chance to
    // connect to loaded(). With this as context the call is dropped if the page is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { loadData(); });
}

// A month outside 1..12 changes nothing and starts no read.
void PerformanceScreen::changeMonth(int month) {
    if (month < 1 || month > 12) return;
    month_ = month;
    // setCurrentIndex() does not emit activated, which comes from a user's choice, so moving the
    // box here does not lead back into changeMonth().
    monthBox_->setCurrentIndex(month - 1);
    loadData();
}

void PerformanceScreen::changeYear(int year) {
    if (year < 1) return;
    year_ = year;
    // findData() gives -1 for a year the box does not list, so the index is tested before it is
    // used.
    if (const int i = yearBox_->findData(year); i >= 0) yearBox_->setCurrentIndex(i);
    loadData();
}

void PerformanceScreen::loadData() {
    const auto user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    if (!user || !ctx_.incentives) return;  // nobody to read for
    // Each read gets its own number. Pick March and then April at once: March holds 1, April 2,
    // and when March's answer comes 1 no longer equals generation_ and is dropped, whichever of
    // the two finishes first. loading_ then stays set until April's answer.
    const int generation = ++generation_;
    loading_ = true;
    stack_->setCurrentIndex(0);
    runAsync(
        this,
        [incentives = ctx_.incentives, id = user->id, month = month_, year = year_] {
            // Works on copies of the id, month and year taken when the read began, so a later pick
            // cannot change what this read asks for.
            return incentives->getMonthStanding(id, month, year);
        },
        [this, generation](MonthStanding standing) {
            if (generation != generation_) return;
            // The month's own tiers, none when it has none.
            tiers_ = standing.targets ? byTarget(standing.targets->tiers) : std::vector<IncentiveTierConfig>{};
            // Moved only after the tiers have been taken out of it; the other way round they would
            // be read from an emptied standing.
            standing_ = std::move(standing);
            // Cleared before showStanding(), which picks the busy page or the content by this
            // flag.
            loading_ = false;
            showStanding();
            emit loaded();
        },
        [this, generation](const QString& error) {
            if (generation != generation_) return;
            // A failed read ends the busy state too, and loaded() follows as after a good one, so
            // a listener is not left waiting.
            loading_ = false;
            showStanding();
            showError(this, QStringLiteral("Error loading performance data: ") + error);
            emit loaded();
        },
        AsyncOptions{.busy = false});
}

void PerformanceScreen::showStanding() {
    stack_->setCurrentIndex(loading_ ? 0 : 1);
    clearLayout(content_);
    // The month box's parent is the widget inside the scroll area, the same one that carries
    // content_, so the new widgets scroll along with the pickers.
    QWidget* host = monthBox_->parentWidget();
    if (!standing_) {
        auto* none = plainLabel(QStringLiteral("No data available for this month"), QStringLiteral("noPerformanceData"),
                                QStringLiteral("color: #757575;"), host);
        none->setAlignment(Qt::AlignCenter);
        content_->addWidget(none);
        return;
    }
    const SalesmanPerformance& p = standing_->performance;
    const PerformanceView v = performanceView(p, standing_->nextTier, tiers_);

    auto* summary = new QFrame(host);
    summary->setObjectName(QStringLiteral("performanceSummary"));
    summary->setAttribute(Qt::WA_StyledBackground);
    // The name in the selector keeps the blue background to the frame itself; a bare background
    // rule would also reach the labels inside. The QLabel rule is meant for those children.
    summary->setStyleSheet(QStringLiteral("#performanceSummary { background: %1; border-radius: 12px; }"
                                          " QLabel { color: white; }")
                               .arg(kPerformanceBlue.name()));
    auto* sColumn = new QVBoxLayout(summary);
    sColumn->setContentsMargins(18, 16, 18, 16);
    auto* sRow = new QHBoxLayout;
    for (const auto& [caption, value, name] :
         {std::tuple{QStringLiteral("Total Sales"), v.totalSales, QStringLiteral("perfTotalSales")},
          std::tuple{QStringLiteral("Earnings (Comm+Bonus)"), v.earnings, QStringLiteral("perfEarnings")}}) {
        auto* box = new QVBoxLayout;
        box->addWidget(plainLabel(caption, QString(), QStringLiteral("font-size: 12px;"), summary));
        box->addWidget(plainLabel(q(value), name, QStringLiteral("font-size: 20px; font-weight: bold;"), summary));
        sRow->addLayout(box, 1);
    }
    sColumn->addLayout(sRow);
    auto* badge = plainLabel(QStringLiteral("★ ") + q(v.badge), QStringLiteral("perfTierBadge"),
                             QStringLiteral("background: rgba(255, 255, 255, 50); border-radius: 8px; padding: 6px;"
                                            " font-weight: bold;"),
                             summary);
    badge->setAlignment(Qt::AlignCenter);
    sColumn->addWidget(badge);
    content_->addWidget(summary);

    content_->addWidget(salesman_ui::heading(QStringLiteral("Progress Tracker"), host, 17));
    // Without tiers there is nothing to measure against, so the page ends with this text, and the
    // graph, the cards and the next level below are skipped.
    if (v.noTargets) {
        auto* none = plainLabel(QStringLiteral("No targets set for this month"), QStringLiteral("noTargets"),
                                QStringLiteral("color: #757575; font-size: 14px;"), host);
        none->setAlignment(Qt::AlignCenter);
        content_->addWidget(none);
        return;
    }
    if (v.graph) {
        QFrame* graph = salesman_ui::card(host, QStringLiteral("tierGraphCard"));
        auto* gColumn = static_cast<QVBoxLayout*>(graph->layout());
        gColumn->addWidget(plainLabel(QStringLiteral("Tier Progress"), QString(),
                                      QStringLiteral("color: #757575; font-size: 12px; font-weight: bold;"), graph));
        gColumn->addWidget(plainLabel(QStringLiteral("Current Sales: ") + q(fmt::compact(p.totalSales, fmt::kCompactRupees)),
                                      QStringLiteral("graphCurrentSales"), QStringLiteral("font-weight: 600;"), graph));
        // The position on the graph comes from the raw sales amount, not from the shortened text
        // above it, so rounding in the label cannot move the mark.
        const TierStanding s = tierStanding(*v.graph, p.totalSales);
        const auto amount = [](double t) { return q(fmt::compact(t, fmt::kCompactAmount)); };
        gColumn->addWidget(makeTierProgress(s, {amount(v.graph->t1), amount(v.graph->t2), amount(v.graph->t3)}, true, graph));
        content_->addWidget(graph);
    }
    content_->addWidget(progressCard(v.sales, kPerformanceBlue, QStringLiteral("salesProgressCard"), host));
    if (v.commission)
        content_->addWidget(progressCard(*v.commission, kPerformancePurple, QStringLiteral("commissionProgressCard"), host));
    if (v.topTierReached) {
        auto* top = plainLabel(QStringLiteral("You've reached the top tier! Great job!"), QStringLiteral("topTierReached"),
                               QStringLiteral("color: #388E3C; font-weight: bold; font-size: 15px;"), host);
        top->setAlignment(Qt::AlignCenter);
        content_->addWidget(top);
    }
    if (v.next) {
        auto* next = new QFrame(host);
        next->setObjectName(QStringLiteral("nextLevelCard"));
        next->setAttribute(Qt::WA_StyledBackground);
        next->setStyleSheet(QStringLiteral("#nextLevelCard { background: #EEEEEE; border-radius: 12px; }"));
        auto* nColumn = new QVBoxLayout(next);
        nColumn->setContentsMargins(16, 14, 16, 14);
        nColumn->addWidget(plainLabel(q(v.next->title), QStringLiteral("nextLevelTitle"),
                                      QStringLiteral("font-weight: bold; font-size: 15px;"), next));
        nColumn->addWidget(plainLabel(QStringLiteral("Requirements to reach next tier:"), QString(), QString(), next));
        // Either requirement may be missing from the view; its line is then left out and the
        // reward line moves up.
        if (v.next->sell)
            nColumn->addWidget(plainLabel(QStringLiteral("→ ") + q(*v.next->sell), QStringLiteral("nextLevelSell"),
                                          QStringLiteral("color: %1;").arg(kPerformanceBlue.name()), next));
        if (v.next->earn)
            nColumn->addWidget(plainLabel(QStringLiteral("→ ") + q(*v.next->earn), QStringLiteral("nextLevelEarn"),
                                          QStringLiteral("color: %1;").arg(kPerformancePurple.name()), next));
        nColumn->addWidget(plainLabel(q(v.next->reward), QStringLiteral("nextLevelReward"),
                                      QStringLiteral("color: #388E3C; font-weight: bold;"), next));
        content_->addWidget(next);
    }
}

}  // namespace tallyvo

#include "moc_performance_screen.cpp"
