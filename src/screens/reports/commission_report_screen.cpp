/*
 * Shows the commissions of a date range, for one salesman or all, in three tabs of expandable
 * cards, each under a summary. The constructor builds the widgets, draws them empty and then
 * starts the reads. A choice of salesman goes through chooseSalesman to loadReport, which reads
 * and partitions the records in one function given to runLoad and stores them in tabs_ in another.
 * Drawing works from tabs_ alone: render sets the counts, fillTab the figures, and addCards makes
 * cards in batches, with shown_ remembering how far each list has got.
 */
#include "screens/reports/commission_report_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

#include "components/card_list.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/reports/range_field.h"
#include "screens/reports/report_charts.h"
#include "screens/reports/reports_ui.h"
#include "services/firestore_service.h"
#include "utils/formats.h"
#include "services/service_log.h"

namespace tallyvo {

namespace {

// The parts in which the tabs differ. The colour serves both the headline figure and the tab's
// cards, and `empty` is the text given to its card list.
struct CommissionTab {
    const char* title;
    const char* totalLabel;
    const char* empty;
    QColor colour;
};

// Indexed by tab number. The order must match the list in render() and the choices in fillTab()
// and addCards(); changing one alone would put records under another tab's title.
const CommissionTab kCommissionTabs[] = {
    {"Pending", "Pending Commission", "No pending commissions", report_charts::kOrange},
    {"Earned", "Earned Commission", "No earned commissions", report_charts::kGreen},
    {"Dismissed", "Dismissed Commission", "No dismissed commissions", report_charts::kRed},
};

const QColor kCommissionGrey(0x42, 0x42, 0x42);

QString commissionMoney(double v) { return q(fmt::moneyWhole(v)); }

// A label above its value (the value in `colour`, or the ordinary text
// colour without one).
QWidget* commissionDetailRow(const QString& label, const QString& value, const QString& name, const QColor& colour,
                   QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(1);
    col->addWidget(reports_ui::label(label, {}, box, reports_ui::kGreyText, false, 11));
    auto* v = reports_ui::label(value, name, box, colour, false, 13);
    // Setting a style sheet replaces the whole of the old one, so the weight is appended to what
    // the label already carries.
    v->setStyleSheet(v->styleSheet() + QStringLiteral("font-weight: 600;"));
    col->addWidget(v);
    return box;
}

// A summary figure: its label above its value.
QWidget* commissionSummaryItem(const QString& label, const QString& name, const QColor& colour, bool compact,
                     QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(reports_ui::label(label, {}, box, reports_ui::kGreyText, false, compact ? 11 : 12));
    // The value starts empty. Its object name is the only link to it afterwards: fillTab() looks
    // it up by that name for each refill.
    col->addWidget(reports_ui::label({}, name, box, colour, true, compact ? 14 : 18));
    return box;
}

// Searches all descendants of `root`. A name without a match is passed over silently, so the names
// built in the constructor and in fillTab() must stay the same.
void setCommissionLabel(QWidget* root, const QString& name, const QString& text) {
    if (auto* l = root->findChild<QLabel*>(name)) l->setText(text);
}

}  // namespace

// ---- One commission --------------------------------------------------------

CommissionCard::CommissionCard(const CommissionModel& c, const QColor& colour, const QString& name,
                               const std::map<std::string, std::string>& productNames, QWidget* parent)
    : QFrame(parent), commission_(c), colour_(colour) {
    // The name is the stem of the child widgets' names and also the selector in restyle(), so it
    // has to be set before the card is styled.
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(8);

    auto* head = new QHBoxLayout;
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    auto* salesman = new report_charts::CutLabel(q(c.salesmanName), this);
    salesman->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px;"));
    who->addWidget(salesman);
    auto* inv = new report_charts::CutLabel(
        q("Inv: " + c.invoiceNumber + " • " + fmt::dateWithBs(c.saleDate)), this);
    inv->setObjectName(name + QStringLiteral("Invoice"));
    inv->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    who->addWidget(inv);
    head->addLayout(who, 1);
    auto* amounts = new QVBoxLayout;
    amounts->setSpacing(2);
    // This is the whole commission even on the pending tab, whose headline counts only what is
    // still due: a partial record of 100 with 60 pending shows 100 here and adds 60 to the
    // headline.
    auto* total = reports_ui::label(commissionMoney(c.totalCommission), name + QStringLiteral("Amount"), this, colour, true, 15);
    total->setAlignment(Qt::AlignRight);
    amounts->addWidget(total);
    auto* badge = reports_ui::tag(q(commission_report::statusBadge(c.status)), name + QStringLiteral("Status"), colour,
                                  this);
    amounts->addWidget(badge, 0, Qt::AlignRight);
    head->addLayout(amounts);
    auto* arrow = reports_ui::label(QStringLiteral("▾"), name + QStringLiteral("Arrow"), this, reports_ui::kGreyText, false,
                                    16);
    // toggle() casts this back to a QLabel without a check, so the arrow must remain one.
    arrow_ = arrow;
    head->addWidget(arrow);
    col->addLayout(head);

    // All that an expanded card adds sits in this one widget, so that toggle() has a single thing
    // to show or hide.
    details_ = new QWidget(this);
    details_->setObjectName(name + QStringLiteral("Details"));
    auto* d = new QVBoxLayout(details_);
    d->setContentsMargins(0, 0, 0, 0);
    d->setSpacing(8);
    auto* line = new QFrame(details_);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    d->addWidget(line);
    // Puts two detail rows side by side; the equal stretch gives each half of the width.
    auto pair = [&](QWidget* a, QWidget* b) {
        auto* r = new QHBoxLayout;
        r->addWidget(a, 1);
        r->addWidget(b, 1);
        d->addLayout(r);
    };
    // The sale total is added up from its two parts just as summarize() does it, which keeps the
    // cards in step with the tab's Total Sales.
    pair(commissionDetailRow(QStringLiteral("Total Sale"), commissionMoney(c.commissionableAmount + c.nonCommissionableAmount),
                   name + QStringLiteral("TotalSale"), QColor(), details_),
         commissionDetailRow(QStringLiteral("Margin Met"), c.profitMarginMet ? QStringLiteral("Yes ✓") : QStringLiteral("No ✗"),
                   name + QStringLiteral("Margin"), c.profitMarginMet ? report_charts::kGreen : report_charts::kRed,
                   details_));
    pair(commissionDetailRow(QStringLiteral("Commissionable"), commissionMoney(c.commissionableAmount),
                   name + QStringLiteral("Commissionable"), report_charts::kGreen, details_),
         commissionDetailRow(QStringLiteral("Non-Commission"), commissionMoney(c.nonCommissionableAmount),
                   name + QStringLiteral("NonCommission"), report_charts::kGrey, details_));
    // A record without amounts per product gets no breakdown box at all, rather than an empty one.
    if (!c.productCommissions.empty()) {
        auto* box = new QFrame(details_);
        box->setObjectName(name + QStringLiteral("Breakdown"));
        // The selector names this frame because QLabel is itself a QFrame: a plain QFrame rule
        // would also give the labels inside the background and rounded corners.
        box->setStyleSheet(QStringLiteral("QFrame#%1 { background: #F5F5F5; border-radius: 6px; }").arg(box->objectName()));
        auto* b = new QVBoxLayout(box);
        b->setContentsMargins(10, 8, 10, 8);
        b->setSpacing(4);
        b->addWidget(reports_ui::label(QStringLiteral("Product Commission Breakdown"), {}, box, QColor(), true, 12));
        for (const auto& [product, amount] : c.productCommissions) {
            auto* r = new QHBoxLayout;
            r->addWidget(reports_ui::label(QStringLiteral("●"), {}, box, colour, false, 8));
            r->addWidget(new report_charts::CutLabel(q(commission_report::productLabel(productNames, product)), box), 1);
            r->addWidget(reports_ui::label(commissionMoney(amount), {}, box, QColor(), false, 12));
            b->addLayout(r);
        }
        auto* sep = new QFrame(box);
        sep->setFrameShape(QFrame::HLine);
        sep->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
        b->addWidget(sep);
        auto* r = new QHBoxLayout;
        // Taken from the record, not summed from the rows above it.
        r->addWidget(reports_ui::label(QStringLiteral("Total Commission"), {}, box, QColor(), true, 12), 1);
        r->addWidget(reports_ui::label(commissionMoney(c.totalCommission), {}, box, colour, true, 12));
        b->addLayout(r);
        d->addWidget(box);
    }
    // The split into paid and pending appears only once something has been paid; the total at the
    // head of the card is there in either case.
    if (c.paidCommission > 0)
        pair(commissionDetailRow(QStringLiteral("Paid"), commissionMoney(c.paidCommission), name + QStringLiteral("Paid"),
                       report_charts::kGreen, details_),
             commissionDetailRow(QStringLiteral("Pending"), commissionMoney(c.pendingCommission), name + QStringLiteral("Pending"),
                       report_charts::kOrange, details_));
    col->addWidget(details_);
    // Hidden explicitly, so that Qt leaves it hidden when the card itself is shown.
    details_->hide();
    restyle();
}

// The state is flipped first, since the details, the arrow and the border are all derived from it.
void CommissionCard::toggle() {
    expanded_ = !expanded_;
    details_->setVisible(expanded_);
    static_cast<QLabel*>(arrow_)->setText(expanded_ ? QStringLiteral("▴") : QStringLiteral("▾"));
    restyle();
}

// Acts on the press, without waiting for the release. Presses on plain labels inside the card
// arrive here as well, because Qt hands a mouse event that a child ignores to its parent.
void CommissionCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) toggle();
    QFrame::mousePressEvent(event);
}

// The border is 1.5px wide in both states and merely transparent when collapsed, so opening a card
// does not shift its contents. When expanded it takes the card's colour at an alpha of 77 out of
// 255, about 30%.
void CommissionCard::restyle() {
    const QString border = expanded_ ? QStringLiteral("rgba(%1,%2,%3,77)")
                                           .arg(colour_.red())
                                           .arg(colour_.green())
                                           .arg(colour_.blue())
                                     : QStringLiteral("transparent");
    // Limited by object name so that the labels inside, which are QFrames too, do not each get a
    // border.
    setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 10px; border: 1.5px solid %2; }")
                      .arg(objectName(), border));
}

// ---- The report ------------------------------------------------------------

CommissionReportScreen::CommissionReportScreen(AppContext& ctx, QWidget* parent)
    : SalesmanRangeReport(ctx, QStringLiteral("Commission Report"), parent) {
    setObjectName(QStringLiteral("commissionReportScreen"));
    // The body gives up its own margins so that the tab bar reaches both edges; the filters and
    // the tab pages set their own 16 at the sides.
    bodyLayout()->setContentsMargins(0, 0, 0, 0);
    bodyLayout()->setSpacing(0);

    tabBar_ = new QTabBar(body());
    tabBar_->setObjectName(QStringLiteral("commissionTabs"));
    tabBar_->setExpanding(true);
    tabBar_->setDrawBase(false);
    tabBar_->setStyleSheet(QStringLiteral(
        "QTabBar { background: #1976D2; }"
        "QTabBar::tab { background: #1976D2; color: rgba(255,255,255,180); padding: 10px 6px; border: none;"
        " border-bottom: 3px solid transparent; }"
        "QTabBar::tab:selected { color: white; font-weight: bold; border-bottom: 3px solid white; }"));
    // Only the bare titles for now; render() rewrites them with the record counts.
    for (int i = 0; i < 3; ++i) tabBar_->addTab(QString::fromUtf8(kCommissionTabs[i].title));
    bodyLayout()->addWidget(tabBar_);

    auto* filters = new QWidget(body());
    filters->setObjectName(QStringLiteral("commissionFilters"));
    auto* row = new QHBoxLayout(filters);
    row->setContentsMargins(16, 10, 16, 6);
    row->setSpacing(12);
    auto* rangeCol = new QVBoxLayout;
    rangeCol->setSpacing(2);
    rangeCol->addWidget(reports_ui::label(QStringLiteral("Date Range"), {}, filters, reports_ui::kGreyText, false, 12));
    rangeCol->addWidget(makeRangeField(QStringLiteral("commissionRange"), filters));
    row->addLayout(rangeCol, 3);
    auto* salesmanCol = new QVBoxLayout;
    salesmanCol->setSpacing(2);
    salesmanCol->addWidget(reports_ui::label(QStringLiteral("Salesman"), {}, filters, reports_ui::kGreyText, false, 12));
    salesmanBox_ = new QComboBox(filters);
    salesmanBox_->setObjectName(QStringLiteral("commissionSalesman"));
    // Entry 0 means no filter, which puts salesmen_[i] at entry i + 1. loadSalesmen() and
    // chooseSalesman() both count on this offset.
    salesmanBox_->addItem(QStringLiteral("All Salesmen"));
    // With its width hint ignored, the box takes its 2 parts of 5 of the row from the stretch
    // factors, and a long name cannot push the date range aside.
    salesmanBox_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    salesmanBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    salesmanBox_->setMinimumContentsLength(8);
    // `activated` is sent for a user's choice only. With currentIndexChanged, the calls to
    // setCurrentIndex and the refilling of the box in this class would start further loads.
    connect(salesmanBox_, &QComboBox::activated, this, [this](int i) { chooseSalesman(i); });
    salesmanCol->addWidget(salesmanBox_);
    row->addLayout(salesmanCol, 2);
    bodyLayout()->addWidget(filters);

    // The busy page is page 0 and the tabs are page 1; loadReport() passes these same indexes to
    // runLoad, so the order of the two addWidget calls matters.
    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));
    pages_ = new QStackedWidget(stack_);
    // The three pages are alike but for the spec. Each object name ends in the tab number, which
    // fillTab() uses to form the names again.
    for (int t = 0; t < 3; ++t) {
        const CommissionTab& spec = kCommissionTabs[t];
        auto* page = new QWidget(pages_);
        page->setObjectName(QStringLiteral("commissionTab%1").arg(t));
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(16, 6, 16, 0);
        col->setSpacing(10);
        auto* summary = reports_ui::card(QStringLiteral("commissionSummary%1").arg(t), page);
        auto* s = new QVBoxLayout(summary);
        s->setContentsMargins(14, 12, 14, 12);
        auto* first = new QHBoxLayout;
        first->addWidget(commissionSummaryItem(QStringLiteral("Total Sales"), QStringLiteral("summaryTotalSales%1").arg(t),
                                     kCommissionGrey, false, summary),
                         1);
        auto* bar = new QFrame(summary);
        bar->setFrameShape(QFrame::VLine);
        bar->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
        first->addWidget(bar);
        first->addWidget(commissionSummaryItem(QString::fromUtf8(spec.totalLabel), QStringLiteral("summaryCommission%1").arg(t),
                                     spec.colour, false, summary),
                         1);
        s->addLayout(first);
        auto* line = new QFrame(summary);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
        s->addWidget(line);
        auto* second = new QHBoxLayout;
        second->addWidget(commissionSummaryItem(QStringLiteral("Commissionable"), QStringLiteral("summaryCommissionable%1").arg(t),
                                      report_charts::kGreen, true, summary),
                          1);
        second->addWidget(commissionSummaryItem(QStringLiteral("Non-Commission"), QStringLiteral("summaryNonCommission%1").arg(t),
                                      report_charts::kGrey, true, summary),
                          1);
        second->addWidget(commissionSummaryItem(QStringLiteral("Avg. Rate"), QStringLiteral("summaryAvgRate%1").arg(t),
                                      report_charts::kBlue, true, summary),
                          1);
        s->addLayout(second);
        col->addWidget(summary);
        summaries_[static_cast<std::size_t>(t)] = summary;
        auto* list = new CardList(QString::fromUtf8(spec.empty), page);
        list->setObjectName(QStringLiteral("commissionList%1").arg(t));
        list->emptyLabel()->setObjectName(QStringLiteral("commissionEmpty%1").arg(t));
        col->addWidget(list, 1);
        lists_[static_cast<std::size_t>(t)] = list;
        QScrollBar* scroll = list->scrollArea()->verticalScrollBar();
        // Asks for more cards within 200 pixels of the end: with a maximum of 5000, from 4800 on.
        // New cards lengthen the list and so move that point down. Once all records have cards,
        // addCards() finds nothing left to do, so repeated signals do no harm.
        connect(scroll, &QScrollBar::valueChanged, this, [this, scroll, t](int value) {
            if (value >= scroll->maximum() - 200) addCards(t);
        });
        pages_->addWidget(page);
    }
    stack_->addWidget(pages_);
    bodyLayout()->addWidget(stack_, 1);
    // The index can be passed straight on because tabs and pages were added in the same order.
    connect(tabBar_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);

    // Draws the empty report first, with a count of 0 on each tab. It writes to the range field,
    // the tab bar, the summaries and the lists, so all of them must exist by now. The two reads
    // after it do not wait for each other.
    render();
    loadSalesmen();
    loadReport();
}

void CommissionReportScreen::loadSalesmen() {
    readSalesmen(
        [this] {
            while (salesmanBox_->count() > 1) salesmanBox_->removeItem(1);
            // The entries are added in the order of salesmen_, after the loop above has removed
            // everything but "All Salesmen", so a repeated read does not list anyone twice.
            for (const UserModel& u : salesmen_) salesmanBox_->addItem(q(u.name), q(u.id));
            // Refilling loses the box's selection, so it is looked up again by id, as the position
            // may have changed: a match at i = 2 selects entry 3.
            if (selected_) {
                for (std::size_t i = 0; i < salesmen_.size(); ++i)
                    if (salesmen_[i].id == selected_->id) salesmanBox_->setCurrentIndex(static_cast<int>(i) + 1);
            }
        },
        // Only logged: the filter then offers "All Salesmen" alone.
        [](const QString& e) { logLine("Error loading salesmen: " + e.toStdString()); });
}

// Entry 0 and any index out of range mean all salesmen. With four salesmen, index 4 picks
// salesmen_[3], while 5 or -1 clears the choice.
void CommissionReportScreen::chooseSalesman(int index) {
    if (index <= 0 || index > static_cast<int>(salesmen_.size()))
        selected_.reset();
    else
        selected_.emplace(salesmen_[static_cast<std::size_t>(index - 1)]);
    // After a user's choice the box already stands at the index; this brings it into line when the
    // call comes from code. An index out of range sets it back to entry 0.
    if (salesmanBox_->currentIndex() != index) salesmanBox_->setCurrentIndex(selected_ ? index : 0);
    loadReport();
}

void CommissionReportScreen::loadReport() {
    // The range and the id are copied here, and the reading function captures those copies and not
    // `this`. It therefore reads with the filters as they were when the load began, whatever is
    // chosen meanwhile.
    const report_range::Range range = range_;
    std::optional<std::string> salesmanId;
    if (selected_) salesmanId = selected_->id;
    // Only the newest load shows its lists: one overtaken by a change of
    // salesman or range is dropped.
    runLoad(
        stack_, 0, 1,
        [range, salesmanId](FirestoreService& fs) {
            // The records are read outside the try block: if this fails, the exception leaves the
            // function and no tabs are returned, unlike a failure to read the names.
            commission_report::Tabs tabs =
                commission_report::partition(fs.getCommissionsBetween(range.start, range.end, salesmanId));
            // Names only: a failed read leaves the breakdowns' products unnamed.
            try {
                for (const ProductModel& p : fs.getProducts()) tabs.productNames[p.id] = p.name;
            } catch (const std::exception& e) {
                // Caught here so that the records already read are still returned. Products
                // without an entry then show as "Unknown product"; names stored before the failure
                // are kept.
                logLine(std::string("Error loading product names: ") + e.what());
            }
            // Records and names travel together in one value, and tabs_ is replaced as a whole by
            // the next function, so the cards never pair new records with the names of an earlier
            // load.
            return tabs;
        },
        [this](commission_report::Tabs tabs) { tabs_ = std::move(tabs); }, QStringLiteral("Error loading report: "));
}

// Redraws everything from range_ and tabs_ and reads nothing itself. The count in a tab's title is
// that of its records, not of the cards made so far: 250 records show as 250 although only 100
// cards exist at first.
void CommissionReportScreen::render() {
    rangeField_->setRange(range_);
    // Same order as kCommissionTabs, as both are indexed by t below.
    const std::vector<CommissionModel>* lists[] = {&tabs_.pending, &tabs_.earned, &tabs_.dismissed};
    for (int t = 0; t < 3; ++t) {
        tabBar_->setTabText(t, QStringLiteral("%1 (%2)").arg(QString::fromUtf8(kCommissionTabs[t].title)).arg(lists[t]->size()));
        fillTab(t);
    }
}

// Rebuilds one tab from its first record. The summary disappears for an empty list, leaving just
// the list's own text.
void CommissionReportScreen::fillTab(int t) {
    const auto i = static_cast<std::size_t>(t);
    const std::vector<CommissionModel>& list = t == 0 ? tabs_.pending : t == 1 ? tabs_.earned : tabs_.dismissed;
    QWidget* summary = summaries_[i];
    summary->setVisible(!list.empty());
    const commission_report::Summary s = commission_report::summarize(list);
    // The figures are written even while the summary is hidden, so none from an earlier load are
    // left behind in it.
    setCommissionLabel(summary, QStringLiteral("summaryTotalSales%1").arg(t), commissionMoney(s.totalSales));
    setCommissionLabel(summary, QStringLiteral("summaryCommission%1").arg(t), commissionMoney(commission_report::tabTotal(s, t == 0)));
    setCommissionLabel(summary, QStringLiteral("summaryCommissionable%1").arg(t), commissionMoney(s.commissionable));
    setCommissionLabel(summary, QStringLiteral("summaryNonCommission%1").arg(t), commissionMoney(s.nonCommissionable));
    setCommissionLabel(summary, QStringLiteral("summaryAvgRate%1").arg(t), q(commission_report::rateText(s.averageRate)));
    lists_[i]->clear(list.empty());
    // Must go back to 0 along with the cleared list and before addCards(), which carries on from
    // this count; otherwise the first records of the new list would get no cards.
    shown_[i] = 0;
    addCards(t);
}

void CommissionReportScreen::addCards(int t) {
    // Cards are made a hundred at a time, as the list scrolls down.
    const auto i = static_cast<std::size_t>(t);
    const std::vector<CommissionModel>& list = t == 0 ? tabs_.pending : t == 1 ? tabs_.earned : tabs_.dismissed;
    // shown_ is both the number of cards made and the index of the next record. For 250 records,
    // successive calls make cards 0-99, 100-199 and 200-249; after that `end` equals the count and
    // the loop does not run. An empty list makes none.
    const std::size_t end = std::min(list.size(), shown_[i] + 100);
    // The running index also goes into the card's name, which keeps the names unique within a tab,
    // as in commissionCard0_0. Each card is created with the list's host as its parent, and by
    // Qt's rules a parent deletes its children.
    for (; shown_[i] < end; ++shown_[i])
        lists_[i]->add(new CommissionCard(list[shown_[i]], kCommissionTabs[t].colour,
                                          QStringLiteral("commissionCard%1_%2").arg(t).arg(shown_[i]),
                                          tabs_.productNames, lists_[i]->host()));
}

}  // namespace tallyvo

#include "moc_commission_report_screen.cpp"
