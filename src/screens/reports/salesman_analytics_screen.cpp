/*
 * Shows one salesman's sales for a date range and reads them again when the salesman or the range
 * changes. The constructor builds the widgets once, draws them with zero figures, then lets
 * checkUserRole() settle whose sales to load: an owner gets a list to choose from, another user is
 * shown his own. Both ways lead to loadAnalytics(), which reads sales and receipts in the
 * background and keeps the computed result in figures_. render() draws from figures_ and range_,
 * so it can be repeated once the widgets exist.
 */
#include "screens/reports/salesman_analytics_screen.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>


#include "components/card_list.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/reports/range_field.h"
#include "screens/reports/report_charts.h"
#include "screens/reports/reports_ui.h"
#include "services/firestore_service.h"
#include "services/session.h"
#include "utils/formats.h"

namespace tallyvo {

namespace {

const QColor kAnalyticsPurple(0x7B, 0x1F, 0xA2);

struct AnalyticsMetric {
    const char* title;
    const char* icon;
    QColor colour;
};

// The order is tied to render(), which writes revenue, cash, credit and commission into values_[0]
// to values_[3]. A further metric also needs the card loop and placeCards() changed, as both count
// on four.
const AnalyticsMetric kAnalyticsMetrics[] = {
    {"Total Sales", "🛒", report_charts::kBlue},
    {"Cash Collected", "💵", report_charts::kGreen},
    {"Credit Given", "💳", report_charts::kOrange},
    {"Commission", "$", kAnalyticsPurple},
};

QString analyticsMoney(double v) { return q(fmt::moneyWhole(v)); }

}  // namespace

SalesmanAnalyticsScreen::SalesmanAnalyticsScreen(AppContext& ctx, QWidget* parent)
    : SalesmanRangeReport(ctx, QStringLiteral("Salesman Analytics"), parent) {
    setObjectName(QStringLiteral("salesmanAnalyticsScreen"));
    bodyLayout()->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(body());
    scroll->setObjectName(QStringLiteral("analyticsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the sideways bar off the page has to fit the width it gets, which is why the labels
    // below can be cut or squeezed.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    scroll->setWidget(page);
    bodyLayout()->addWidget(scroll, 1);

    // The choices.
    auto* choices = reports_ui::card(QStringLiteral("analyticsChoices"), page);
    auto* choiceCol = new QVBoxLayout(choices);
    choiceCol->setContentsMargins(12, 10, 12, 12);
    salesmanCaption_ = reports_ui::label(QStringLiteral("Select Salesman"), QStringLiteral("analyticsSalesmanLabel"),
                                              choices, reports_ui::kGreyText, false, 12);
    choiceCol->addWidget(salesmanCaption_);
    salesmanBox_ = new QComboBox(choices);
    salesmanBox_->setObjectName(QStringLiteral("analyticsSalesman"));
    // The box asks for room for about eight characters whatever the names are, so a long name does
    // not widen the page.
    salesmanBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    salesmanBox_->setMinimumContentsLength(8);
    choiceCol->addWidget(salesmanBox_);
    // activated comes only from the user's own pick, so filling the box or setting its index in
    // code does not start a load.
    connect(salesmanBox_, &QComboBox::activated, this, [this](int i) { chooseSalesman(i); });
    // Only an owner chooses whose figures he sees.
    salesmanCaption_->hide();
    salesmanBox_->hide();
    choiceCol->addWidget(reports_ui::label(QStringLiteral("Date Range"), {}, choices, reports_ui::kGreyText, false, 12));
    choiceCol->addWidget(makeRangeField(QStringLiteral("analyticsRange"), choices));
    col->addWidget(choices);

    stack_ = new QStackedWidget(page);
    auto* figures = new QWidget(stack_);
    auto* figCol = new QVBoxLayout(figures);
    figCol->setContentsMargins(0, 0, 0, 0);
    figCol->setSpacing(12);

    grid_ = new QGridLayout;
    grid_->setSpacing(12);
    for (int i = 0; i < 4; ++i) {
        const AnalyticsMetric& m = kAnalyticsMetrics[i];
        auto* card = reports_ui::card(QStringLiteral("metricCard%1").arg(i), figures);
        card->setMinimumHeight(96);
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(8, 8, 8, 8);
        c->setSpacing(2);
        auto* icon = reports_ui::label(QString::fromUtf8(m.icon), {}, card, m.colour, false, 22);
        auto* title = new report_charts::CutLabel(QString::fromUtf8(m.title), card);
        title->setObjectName(QStringLiteral("metricTitle%1").arg(i));
        title->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
        auto* value = reports_ui::label({}, QStringLiteral("metricValue%1").arg(i), card, m.colour);
        // Ignored lets the card be narrower than its number; the text then has to shrink to the
        // label, instead of the label pushing the grid wider.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        value->setMinimumWidth(20);
        // render() fills only the subtitles of cards 0 and 2; the other two stay blank.
        auto* sub = new report_charts::CutLabel({}, card);
        sub->setObjectName(QStringLiteral("metricSub%1").arg(i));
        sub->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px;"));
        sub->setMinimumHeight(15);  // an empty line too, so the four cards line up
        for (QLabel* l : {static_cast<QLabel*>(icon), static_cast<QLabel*>(title), value, static_cast<QLabel*>(sub)}) {
            l->setAlignment(Qt::AlignCenter);
            c->addWidget(l);
        }
        cards_.push_back(card);
        values_.push_back(value);
        subtitles_.push_back(sub);
    }
    figCol->addLayout(grid_);
    // The four values shrink together until each fits its card.
    report_charts::fitTogether(figures, QList<QLabel*>(values_.begin(), values_.end()), 18);
    // Kept because render() sends this widget a resize event to have the values fitted again.
    figuresPage_ = figures;

    auto* breakdown = reports_ui::card(QStringLiteral("paymentBreakdown"), figures);
    auto* bCol = new QVBoxLayout(breakdown);
    bCol->setContentsMargins(14, 12, 14, 12);
    bCol->setSpacing(10);
    bCol->addWidget(reports_ui::label(QStringLiteral("Payment Breakdown"), {}, breakdown, QColor(), true, 15));
    bar_ = new QWidget(breakdown);
    bar_->setObjectName(QStringLiteral("breakdownBar"));
    auto* barRow = new QHBoxLayout(bar_);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(0);
    paid_ = reports_ui::label({}, QStringLiteral("paidSegment"), bar_);
    credit_ = reports_ui::label({}, QStringLiteral("creditSegment"), bar_);
    paid_->setStyleSheet(QStringLiteral("background: #388E3C; color: white; font-weight: bold; padding: 8px;"
                                        "border-top-left-radius: 6px; border-bottom-left-radius: 6px;"));
    credit_->setStyleSheet(QStringLiteral("background: #F57C00; color: white; font-weight: bold; padding: 8px;"
                                          "border-top-right-radius: 6px; border-bottom-right-radius: 6px;"));
    for (QLabel* l : {paid_, credit_}) {
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumWidth(1);
        // With the text width ignored, the stretch factors set in render() decide the split, and a
        // long text cannot distort it.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        barRow->addWidget(l, 1);
    }
    bCol->addWidget(bar_);
    rate_ = reports_ui::label({}, QStringLiteral("collectionRate"), breakdown, QColor(), false, 14);
    bCol->addWidget(rate_);
    figCol->addWidget(breakdown);

    topCard_ = reports_ui::card(QStringLiteral("topProductsCard"), figures);
    topRows_ = new QVBoxLayout(topCard_);
    topRows_->setContentsMargins(14, 12, 14, 12);
    topRows_->setSpacing(8);
    figCol->addWidget(topCard_);
    figCol->addStretch(1);

    // The order matters: the figures become index 0 and the busy page index 1, the two numbers
    // loadAnalytics() passes to runLoad().
    stack_->addWidget(figures);
    stack_->addWidget(makeBusyPage(stack_));
    col->addWidget(stack_, 1);

    // The cards enter the grid only here. The role check comes last, since it may start a load
    // that needs every widget in place.
    placeCards();
    render();
    checkUserRole();
}

void SalesmanAnalyticsScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    placeCards();
}

// The 32 is the page's left and right margin of 16 each. A body 632 wide leaves exactly 600 and
// gets two columns, 633 gets four.
void SalesmanAnalyticsScreen::placeCards() {
    // Four in a row when there is room (more than 600 pixels), else two.
    const int columns = body()->width() - 32 > 600 ? 4 : 2;
    // columns_ starts at 0, so the first call always fills the grid; later calls do work only when
    // the count changes.
    if (columns == columns_) return;
    columns_ = columns;
    // removeWidget() takes a card out of the layout without deleting it, so the same cards can be
    // placed again.
    for (QWidget* c : cards_) grid_->removeWidget(c);
    // With two columns, card 3 lands in row 1, column 1; with four, in row 0, column 3.
    for (int i = 0; i < static_cast<int>(cards_.size()); ++i) grid_->addWidget(cards_[i], i / columns, i % columns);
    // Going from four columns to two, columns 2 and 3 must drop to stretch 0, or they would keep
    // half the width while empty.
    for (int c = 0; c < 4; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
}

void SalesmanAnalyticsScreen::checkUserRole() {
    // A missing session is treated like one with nobody signed in.
    const auto user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    if (!user) return;  // nobody signed in: every figure stays 0
    if (user->role == UserRole::owner) {
        isOwner_ = true;
        salesmanBox_->show();
        salesmanCaption_->show();
        loadSalesmen();
        return;
    }
    isOwner_ = false;
    // For anyone but an owner the selection is his own account, and the salesman box stays hidden.
    selected_.emplace(*user);
    loadAnalytics();
}

// Fills the box and selects the first salesman. With an empty list nothing gets selected, and
// loadAnalytics() returns without reading.
void SalesmanAnalyticsScreen::loadSalesmen() {
    readSalesmen(
        [this] {
            salesmanBox_->clear();
            // Box rows follow the order of salesmen_, which lets chooseSalesman() use a row number
            // as an index into the list.
            for (const UserModel& u : salesmen_) salesmanBox_->addItem(q(u.name), q(u.id));
            if (!salesmen_.empty()) {
                selected_.emplace(salesmen_.front());
                salesmanBox_->setCurrentIndex(0);
            }
            loadAnalytics();
        },
        [this](const QString& e) { showError(this, QStringLiteral("Error loading salesmen: ") + e); });
}

// Serves both the box and callers in code. An index outside the list, such as the -1 of an empty
// box, changes nothing.
void SalesmanAnalyticsScreen::chooseSalesman(int index) {
    if (index < 0 || index >= static_cast<int>(salesmen_.size())) return;
    selected_.emplace(salesmen_[static_cast<std::size_t>(index)]);
    // Brings the box in line when the choice came from code; this does not emit activated, so
    // there is no second load.
    if (salesmanBox_->currentIndex() != index) salesmanBox_->setCurrentIndex(index);
    loadAnalytics();
}

void SalesmanAnalyticsScreen::loadAnalytics() {
    if (!selected_) return;
    SalesQuery query;
    query.salesmanId = selected_->id;
    query.startDate = range_.start;
    query.endDate = range_.end;
    // Only the newest load shows its figures: one overtaken by a change of
    // salesman or range is dropped.
    runLoad(
        stack_, 1, 0,
        [query](FirestoreService& fs) {
            ReceiptQuery receipts;
            receipts.salesmanId = query.salesmanId;
            receipts.startDate = query.startDate;
            receipts.endDate = query.endDate;
            double collected = 0.0;
            // Receipts are summed apart from the sales, for the same salesman and dates; the sum
            // enters the collection rate but not the cash card.
            for (const ReceiptModel& r : fs.getReceipts(receipts)) collected += r.amount;
            return salesman_analytics::compute(fs.getSales(query), collected);
        },
        [this](salesman_analytics::Figures f) { figures_ = std::move(f); }, QStringLiteral("Error: "));
}

// Runs before any load and again from setRange() ahead of the reload, so it draws whatever
// figures_ holds at that time, zeros at first.
void SalesmanAnalyticsScreen::render() {
    rangeField_->setRange(range_);
    const auto& f = figures_;
    values_[0]->setText(analyticsMoney(f.revenue));
    values_[1]->setText(analyticsMoney(f.cash));
    values_[2]->setText(analyticsMoney(f.credit));
    values_[3]->setText(analyticsMoney(f.commission));
    subtitles_[0]->setFullText(QStringLiteral("%1 invoices").arg(f.salesCount));
    subtitles_[2]->setFullText(QStringLiteral("%1 credit sales").arg(f.creditCount));
    // The tooltip repeats the amount in case the label is too narrow for it.
    for (QLabel* v : values_) v->setToolTip(v->text());
    // New texts: fit the values again, as a resize would.
    QResizeEvent refit(figuresPage_->size(), figuresPage_->size());
    // sendEvent() delivers at once and does not take ownership, so an event on the stack will do.
    QCoreApplication::sendEvent(figuresPage_, &refit);

    paid_->setText(QStringLiteral("Paid: %1").arg(f.paidCount));
    credit_->setText(QStringLiteral("Credit: %1").arg(f.creditCount));
    const auto [paidShare, creditShare] = salesman_analytics::breakdownShares(f);
    // The cast holds because the constructor gave the bar a QHBoxLayout, with the paid segment at
    // 0 and the credit one at 1.
    auto* row = static_cast<QHBoxLayout*>(bar_->layout());
    // 3 paid and 1 credit split the bar three quarters to one; with no sales it is 1 to 1.
    row->setStretch(0, paidShare);
    row->setStretch(1, creditShare);
    const std::string rate = salesman_analytics::collectionRateText(f);
    // The text is empty only without sales, and the line is hidden then.
    rate_->setVisible(!rate.empty());
    rate_->setText(QStringLiteral("Collection Rate: ") + q(rate));

    // takeAt() hands over the item but leaves its widget alive, so both are deleted, the widget
    // first as it is reached through the item. The heading goes too and is built anew below.
    while (QLayoutItem* item = topRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    topCard_->setVisible(!f.topProducts.empty());
    if (f.topProducts.empty()) return;
    topRows_->addWidget(reports_ui::label(QStringLiteral("Top Products"), {}, topCard_, QColor(), true, 15));
    for (std::size_t i = 0; i < f.topProducts.size(); ++i) {
        const auto& p = f.topProducts[i];
        auto* line = new QWidget(topCard_);
        auto* r = new QHBoxLayout(line);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(10);
        auto* rank = reports_ui::label(QString::number(i + 1), {}, line, QColor(Qt::white), true, 12);
        rank->setFixedSize(26, 26);
        rank->setAlignment(Qt::AlignCenter);
        // setStyleSheet() replaces the whole sheet, so the white bold text set by label() is
        // carried over. A radius of 13 on a 26 pixel square makes a circle.
        rank->setStyleSheet(rank->styleSheet() + QStringLiteral("background: #1976D2; border-radius: 13px;"));
        r->addWidget(rank);
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        auto* name = new report_charts::CutLabel(q(p.name), line);
        name->setObjectName(QStringLiteral("topName%1").arg(i));
        name->setStyleSheet(QStringLiteral("font-weight: 500;"));
        names->addWidget(name);
        names->addWidget(reports_ui::label(QStringLiteral("Qty: ") + q(fmt::quantity(p.quantity)),
                                           QStringLiteral("topQty%1").arg(i), line, reports_ui::kGreyText, false, 12));
        // The names take all the spare width, which pushes the revenue to the right edge.
        r->addLayout(names, 1);
        r->addWidget(reports_ui::label(analyticsMoney(p.revenue), QStringLiteral("topRevenue%1").arg(i), line, QColor(), true, 14));
        topRows_->addWidget(line);
    }
}

}  // namespace tallyvo

#include "moc_salesman_analytics_screen.cpp"
