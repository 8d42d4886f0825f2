/*
 * Shows the sales of a date range as expandable cards under a summary, with two ways of loading. A
 * salesman's sales come from the device store and are filtered in memory, then replaced by a merge
 * with the cloud's when online; other users get database totals and a first page, then further
 * pages, a profit pass and a live subscription. Slow work runs through runAsync on copied values,
 * and its callbacks write the results into the screen. Three counters discard late answers:
 * generation_ for a whole load, pagesVersion_ for a replaced list and figuresRun_ for the summary.
 * filtered_ is the list the cards are built from, so code that replaces it must rebuild the cards
 * as well.
 */
#include "components/message_fallback.h"
#include "components/qt_text.h"
#include "screens/sales/needs_attention_panel.h"
#include "screens/sales/sales_list_screen.h"

#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "utils/debt_settlement.h"
#include "components/async_call.h"
#include "components/expandable_card.h"
#include "components/filter_sheet.h"
#include "components/paged_cards.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "platform/device/link_opener.h"
#include "screens/sales/sales_pages.h"
#include "services/firestore_service.h"
#include "services/sales_by_page.h"
#include "services/local_storage_service.h"
#include "services/message_service.h"
#include "services/service_log.h"
#include "services/session.h"
#include "services/sync_service.h"
#include "services/whatsapp_service.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo {

namespace {



// A sale returned whole and owing nothing reads "RETURNED", never "PAID".
const char* statusColour(const SalesModel& sale) {
    // Tested before paymentStatus, because a returned sale can still carry a status such as paid,
    // which would turn it green.
    if (settlement::statusLabel(sale) == "RETURNED") return kBlue;
    switch (sale.paymentStatus) {
    case PaymentStatus::paid: return kGreen;
    case PaymentStatus::partial: return kOrange;
    case PaymentStatus::credit: return kRed;
    }
    // Reached only by a value outside the three enumerators; it is coloured like unpaid credit
    // rather than left without a colour.
    return kRed;
}

QString statusText(const SalesModel& sale) { return QString::fromStdString(settlement::statusLabel(sale)); }

}  // namespace

// Carries results from a worker back to the screen. Each load fills only its own part: a
// salesman's load leaves salesmen empty, and loadPeople fills nothing but customers and salesmen.
struct SalesListScreen::Loaded {
    std::vector<SalesModel> sales;
    std::vector<ProductModel> products;
    std::vector<CustomerModel> customers;
    std::vector<UserModel> salesmen;
};

// What an office load needs before it can draw anything. The products travel with the first page
// because the profit pass and the card details look them up.
struct SalesListScreen::FirstPage {
    SalesTotals totals;
    SalesPage page;
    std::vector<ProductModel> products;
};

// Builds the widgets first and loads last, since rebuild() and loadData() write straight into the
// labels and list_. The starting range runs from the first day of the current month to now.
SalesListScreen::SalesListScreen(AppContext& ctx, SalesListHooks hooks, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Sales List"), parent), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("salesListScreen"));
    const DateTime now = clock::now();
    start_ = DateTime::local(now.year(), now.month(), 1);
    end_ = now;

    filterButton_ = appBar()->addIconAction(QStringLiteral("filterButton"), QStringLiteral("⚲"),
                                            QStringLiteral("Filter"), [this] { showFilterSheet(); });
    appBar()->addRefreshAction(QStringLiteral("refreshButton"), [this] { loadData(); });

    content_ = new QWidget(body());
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    bodyLayout()->addWidget(content_, 1);

    // Refused sales stand apart from the listed ones and their figures.
    auto* attention = new NeedsAttentionPanel(ctx_, content_);
    column->addWidget(attention);
    connect(attention, &NeedsAttentionPanel::resolved, this, [this] { loadData(); });

    // Summary card.
    auto* summary = new QFrame(content_);
    summary->setObjectName(QStringLiteral("summaryCard"));
    summary->setProperty("card", true);
    auto* grid = new QGridLayout(summary);
    // Adds one captioned figure to the grid and returns its value label. Only the fourth figure
    // hands back its caption too, because that caption switches between "Sales" and "Profit".
    auto figure = [&](int row, int col, const QString& label, const QString& name, QLabel** labelOut = nullptr) {
        auto* box = new QVBoxLayout;
        auto* l = new QLabel(label, summary);
        l->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
        auto* v = new QLabel(summary);
        v->setObjectName(name);
        v->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
        box->addWidget(l);
        box->addWidget(v);
        grid->addLayout(box, row, col);
        if (labelOut) *labelOut = l;
        return v;
    };
    total_ = figure(0, 0, QStringLiteral("Total Sales"), QStringLiteral("summaryTotal"));
    cash_ = figure(0, 1, QStringLiteral("Cash"), QStringLiteral("summaryCash"));
    credit_ = figure(1, 0, QStringLiteral("Credit"), QStringLiteral("summaryCredit"));
    fourth_ = figure(1, 1, QStringLiteral("Profit"), QStringLiteral("summaryFourth"), &fourthLabel_);
    fourthLabel_->setObjectName(QStringLiteral("summaryFourthLabel"));
    count_ = new QLabel(summary);
    count_->setObjectName(QStringLiteral("summaryCount"));
    count_->setStyleSheet(QStringLiteral("color: #757575;"));
    grid->addWidget(count_, 2, 0, 1, 2);
    column->addWidget(summary);

    // "Show more", or scrolling near the end, brings the next step of cards
    // (and reads the pages behind it).
    list_ = new PagedCards(QStringLiteral("🧾\nNo sales found"), content_,
                           {.pageSize = kCardStep,
                            .trigger = PagedCards::Trigger::showMoreButton,
                            .scrollAsks = true,
                            .backToTop = false,
                            .asked = [this] { readAhead(); }});
    column->addWidget(list_, 1);

    // The order matters: the user decides which load runs, and rebuild() draws an empty list with
    // zero figures so the screen is complete while loadData() is still working.
    readUser();
    rebuild();
    loadData();
}

SalesListScreen::~SalesListScreen() {
    // Waits for a delivery in flight, so none reaches a half-destroyed screen.
    liveSales_.remove();
}

// Reads the user again at each load, so a changed session takes effect on refresh. Without a
// session or a signed-in user, user_ stays empty.
void SalesListScreen::readUser() {
    user_.reset();
    if (ctx_.session)
        if (auto u = ctx_.session->currentUser()) user_.emplace(std::move(*u));
}

// Both role tests are false when user_ is empty, so such a screen takes the office path and shows
// no "Edit" button.
bool SalesListScreen::isSalesman() const { return user_ && user_->role == UserRole::salesman; }
bool SalesListScreen::isOwner() const { return user_ && user_->role == UserRole::owner; }

// Starts the whole screen over for the current user and range. Raising generation_ makes callbacks
// of earlier loads that compare it drop their results, so a slow answer for an old range cannot
// overwrite a newer one.
void SalesListScreen::loadData() {
    readUser();
    liveSales_.remove();
    const int generation = ++generation_;
    if (isSalesman()) {
        LocalStorageService* local = ctx_.localStorage;
        const DateTime start = start_;
        const DateTime end = end_;
        const std::string me = user_->id;
        // The worker gets copies and the store pointer, not the screen, so the range and user it
        // reads for stay fixed even if start_ or end_ changes meanwhile.
        runAsync(
            this,
            [local, me, start, end] {
                if (local == nullptr) throw std::runtime_error("the device store is not available");
                Loaded d;
                d.sales = sales_list::cachedSalesOf(local->getAllSales(), me, start, end);
                d.products = local->getAllProducts();
                d.customers = local->getAllCustomers();
                return d;
            },
            [this, generation, me](Loaded d) {
                if (generation != generation_) return;
                showLoaded(std::move(d));
                // The cloud is asked only after the cached list is shown, because refreshFromCloud
                // merges into all_, which showLoaded has just filled. Offline, the cached list
                // simply stays.
                if (ctx_.sync && ctx_.sync->isOnline()) refreshFromCloud(me);
            },
            [this](const QString& e) { showError(this, QStringLiteral("Error loading data: ") + e); });
        return;
    }
    loadPeople();
    loadOffice();
}

// Built from shownFilters_, not filters_, so the pages, totals, profit pass and live subscription
// all describe the same list while the user is still changing choices in the sheet. The payment
// status is not part of the query; callers pass it beside it.
SalesQuery SalesListScreen::officeQuery() const {
    SalesQuery query;
    query.salesmanId = shownFilters_.salesmanId;
    query.customerId = shownFilters_.customerId;
    query.startDate = start_;
    query.endDate = sales_list::rangeEndBound(end_);
    return query;
}

// The customers and salesmen of the filter sheet and the message actions,
// read beside the sales.
void SalesListScreen::loadPeople() {
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs] {
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            // The customers are read on a second thread while this one reads the salesmen, so the
            // two waits overlap. result() then blocks until the customers have arrived.
            auto customers = QtConcurrent::run([fs] { return fs->getCustomers(); });
            Loaded d;
            d.salesmen = fs->getUsersByRole(UserRole::salesman);
            d.customers = customers.result();
            return d;
        },
        [this](Loaded d) {
            customers_ = std::move(d.customers);
            salesmen_ = std::move(d.salesmen);
        },
        // The sales' own load reports a database that cannot be reached.
        [](const QString& e) { logLine("Error loading customers and salesmen: " + e.toStdString()); },
        AsyncOptions{.busy = false});
}

// The summary the database sums and the newest page of sales under the
// applied filters; the profit and the next page follow behind them.
void SalesListScreen::loadOffice() {
    liveSales_.remove();
    sumsReady_ = false;
    // Forgets the size of the removed subscription. Otherwise watchLive could find the new window
    // equal to the old one and return without subscribing again.
    window_ = 0;
    // This is where the sheet's choices take effect; it has to come before officeQuery(), which
    // reads shownFilters_.
    shownFilters_ = filters_;
    const int generation = generation_;
    FirestoreService* fs = ctx_.firestore;
    const SalesQuery query = officeQuery();
    const auto status = shownFilters_.status;
    runAsync(
        this,
        [fs, query, status] {
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            FirstPage p;
            p.totals = getSalesTotals(*fs, query, status);
            p.page = getSalesPage(*fs, query, status, std::nullopt, kCardStep);
            p.products = fs->getProducts();
            return p;
        },
        [this, generation](FirstPage p) {
            if (generation != generation_) return;
            showFirstPage(std::move(p));
        },
        [this](const QString& e) { showError(this, QStringLiteral("Error loading data: ") + e); });
}

// Puts a new first page on screen and starts what follows it. The products must be in place before
// refreshFigures, which copies them for the profit, and the totals before it too, as it is told
// not to read them again.
void SalesListScreen::showFirstPage(FirstPage p) {
    products_.clear();
    for (auto& product : p.products) products_.emplace(product.id, std::move(product));
    filtered_ = std::move(p.page.sales);
    next_ = std::move(p.page.next);
    // A page read left over from an earlier load returns without clearing this flag, so it is
    // cleared here; otherwise readAhead would stay blocked for the new list.
    pageInFlight_ = false;
    ++pagesVersion_;
    showTotals(p.totals);
    rebuildCards(true);
    refreshFigures(false);
    emit firstPageShown();
    watchLive();
    readAhead();
}

// Writes the four figures the database can sum and marks them shown. The profit is set apart from
// these, and maybeLoaded waits for both.
void SalesListScreen::showTotals(const SalesTotals& totals) {
    total_->setText(money(totals.total));
    cash_->setText(money(totals.cash));
    credit_->setText(money(totals.credit));
    count_->setText(QString::number(totals.count) + QStringLiteral(" transactions"));
    totalsShown_ = true;
}

// Reads the page after the last one read while the list holds less than a
// page beyond the cards asked for.
void SalesListScreen::readAhead() {
    if (isSalesman() || pageInFlight_ || ctx_.firestore == nullptr ||
        !sales_list::wantsNextPage(filtered_.size(), list_->wanted(), kCardStep,
                                   next_.has_value()))
        return;
    pageInFlight_ = true;
    FirestoreService* fs = ctx_.firestore;
    const int generation = generation_;
    // Kept beside the generation because a live change replaces the list within the same load: the
    // generation still matches then, but the cursor this page was read from is out of date.
    const int version = pagesVersion_;
    // Dereferencing next_ relies on wantsNextPage having declined a list that has no next cursor.
    runAsync(
        this,
        [fs, query = officeQuery(), status = shownFilters_.status, after = *next_] {
            return getSalesPage(*fs, query, status, after, kCardStep);
        },
        [this, generation, version](SalesPage page) {
            // Returns before touching pageInFlight_, since by now the flag may belong to a page of
            // the newer load.
            if (generation != generation_) return;
            pageInFlight_ = false;
            // Pages replaced meanwhile (a live change) are read again from their own end.
            if (version == pagesVersion_) {
                // Remembers the old length so that only the new sales get cards; the existing
                // cards are left alone and keep their open details.
                const std::size_t from = filtered_.size();
                filtered_.insert(filtered_.end(), std::make_move_iterator(page.sales.begin()),
                                 std::make_move_iterator(page.sales.end()));
                next_ = std::move(page.next);
                list_->setMoreComing(next_.has_value());
                list_->append(cardsFrom(from));
                // The list has grown, so the live window may have to grow with it; watchLive
                // returns early when its size is unchanged.
                watchLive();
            }
            readAhead();
            maybeLoaded();
        },
        [this, generation](const QString& e) {
            if (generation != generation_) return;
            // The flag is cleared but readAhead is not called, so a failing database is not asked
            // again in a loop. next_ is unchanged, and a later request from the list tries the
            // same page once more.
            pageInFlight_ = false;
            showError(this, QStringLiteral("Error loading data: ") + e);
            maybeLoaded();
        },
        AsyncOptions{.busy = false});
}

// The summary of the applied filters again: the totals (when asked) from
// the database, and the profit, which needs every sale's lines, added up
// behind what is shown ("…" until then).
void SalesListScreen::refreshFigures(bool totalsToo) {
    const int run = ++figuresRun_;
    // Allows loaded to be emitted once more, when this run's figures are shown.
    loadedSent_ = false;
    profitShown_ = false;
    fourthLabel_->setText(QStringLiteral("Profit"));
    fourth_->setText(QStringLiteral("…"));
    FirestoreService* fs = ctx_.firestore;
    const SalesQuery query = officeQuery();
    const auto status = shownFilters_.status;
    if (totalsToo) {
        totalsShown_ = false;
        runAsync(
            this, [fs, query, status] { return getSalesTotals(*fs, query, status); },
            [this, run](SalesTotals totals) {
                if (run != figuresRun_) return;
                showTotals(totals);
                maybeLoaded();
            },
            [](const QString& e) { logLine("Error summing sales: " + e.toStdString()); }, AsyncOptions{.busy = false});
    }
    // Until the pass ends, sums_ does not describe the current list, so followLive must start the
    // pass again instead of adjusting it.
    sumsReady_ = false;
    // The worker gets its own copy of products_, so the screen can replace the map while a long
    // range is still being added up.
    runAsync(
        this,
        [fs, query, status, products = products_] {
            // Each sale's share, summed in the list's order as the summary of the listed sales is.
            sales_list::RangeSums sums;
            forEachSale(*fs, query, status, [&](const SalesModel& sale) { sums.put(sale, products); });
            return sums;
        },
        [this, run](sales_list::RangeSums sums) {
            if (run != figuresRun_) return;
            // The sums are kept, not just the profit taken from them: followLive later adjusts
            // them, which spares a new pass over the range for each change.
            sums_ = std::move(sums);
            sumsReady_ = true;
            fourth_->setText(money(sums_.summary().profit));
            profitShown_ = true;
            maybeLoaded();
        },
        [this, run](const QString& e) {
            if (run == figuresRun_) showError(this, QStringLiteral("Error loading data: ") + e);
        },
        AsyncOptions{.busy = false});
}

// Emits loaded at most once per run, when the totals and profit are both shown and no page is
// being read. Each callback that completes one of these calls it, so the order in which they
// finish does not matter.
void SalesListScreen::maybeLoaded() {
    if (loadedSent_ || !totalsShown_ || !profitShown_ || pageInFlight_) return;
    loadedSent_ = true;
    emit loaded();
}

// Replaces a salesman's cached list with one merged from the cloud's sales and the cached ones. A
// failure is only logged, and the cached list stays on screen.
void SalesListScreen::refreshFromCloud(const std::string& salesmanId) {
    const int generation = generation_;
    FirestoreService* fs = ctx_.firestore;
    const DateTime start = start_;
    const DateTime end = end_;
    // Copied here on the screen's thread, so the merge does not read all_ while the screen may be
    // changing it.
    const std::vector<SalesModel> cached = all_;
    runAsync(
        this,
        [fs, salesmanId, start, end, cached] {
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            SalesQuery query;
            query.salesmanId = salesmanId;
            query.startDate = start;
            query.endDate = sales_list::rangeEndBound(end);
            return sales_list::mergeCloudRefresh(fs->getSales(query), cached);
        },
        [this, generation](std::vector<SalesModel> sales) {
            if (generation != generation_) return;
            all_ = std::move(sales);
            applyFilters();
            emit loaded();
        },
        [](const QString& e) { logLine("Background sales refresh error: " + e.toStdString()); },
        AsyncOptions{.busy = false});
}

// Follows the newest sales of the pages read (in whole pages), so a sale
// posted or changed on another device shows without a refresh.
void SalesListScreen::watchLive() {
    FirestoreService* fs = ctx_.firestore;
    if (fs == nullptr) return;
    const int window = static_cast<int>(sales_list::liveWindow(filtered_.size(), kCardStep));
    if (window == window_) return;
    liveSales_.remove();
    window_ = window;
    const int generation = generation_;
    QPointer<SalesListScreen> self(this);
    liveSales_ = watchNewestSales(*fs, officeQuery(), shownFilters_.status, window,
                                  [self, generation, window](std::vector<SalesModel> sales) {
        // Deliveries come on the database's thread; the list changes on ours.
        SalesListScreen* target = self.data();
        if (target == nullptr) return;
        QMetaObject::invokeMethod(
            target,
            [self, generation, window, sales = std::move(sales)]() mutable {
                // Checked again on the screen's thread, because the call may have waited in the
                // event queue while the screen closed, a new load began or the window grew.
                if (!self || generation != self->generation_ || window != self->window_) return;
                self->followLive(std::move(sales), window);
            },
            Qt::QueuedConnection);
    });
}

// Replaces the listed sales with a live delivery, then brings the cards, the next cursor and the
// figures into line with it.
void SalesListScreen::followLive(std::vector<SalesModel> sales, int window) {
    if (sales_list::sameSales(sales, filtered_)) return;  // keeps open cards open
    // A full window may have pushed read sales past its end: they come again
    // with the next page.
    next_.reset();
    // A full delivery means more sales may follow, so paging resumes after its last one: with a
    // window of 200, 200 sales give a cursor. With 150, the range ended inside the window and
    // next_ stays empty.
    if (!sales.empty() && sales.size() >= static_cast<std::size_t>(window)) next_ = cursorAfter(sales.back());
    filtered_ = std::move(sales);
    // Any page now being read started from the old list's end; the new version makes readAhead
    // drop it and read from the new cursor.
    ++pagesVersion_;
    rebuildCards(false);
    // A pass still running may have counted sales as they were before this change, so it cannot be
    // adjusted. Totals and profit are both read afresh.
    if (!sumsReady_) {
        refreshFigures(true);  // the range's pass is still under way: it starts again
        readAhead();
        return;
    }
    // The figures move by what changed: sales the delivery no longer holds
    // are read one by one, as the list would list them.
    const int run = ++figuresRun_;
    loadedSent_ = false;
    totalsShown_ = false;
    profitShown_ = false;
    using Readings = std::vector<std::pair<std::string, std::optional<SalesModel>>>;
    // Applies the delivered sales to the sums and returns the ids it cannot settle from the
    // delivery alone. With none left, the figures can be shown at once without asking the
    // database.
    std::vector<std::string> missing = sums_.follow(filtered_, static_cast<std::size_t>(window), products_);
    if (missing.empty()) {
        showSums();
    } else {
        FirestoreService* fs = ctx_.firestore;
        runAsync(
            this,
            [fs, query = officeQuery(), status = shownFilters_.status, missing = std::move(missing)] {
                Readings now;
                for (const auto& id : missing) now.emplace_back(id, getListedSale(*fs, query, status, id));
                return now;
            },
            [this, run, generation = generation_](Readings now) {
                // Compared with the generation, not the run: after another live change these
                // readings still belong in sums_ and are settled, but only the newest run may
                // write them to the labels.
                if (generation != generation_) return;  // read under other filters or dates
                for (const auto& [id, sale] : now) sums_.settle(id, sale, products_);
                if (run == figuresRun_) showSums();
            },
            [this, run](const QString& e) {
                if (run == figuresRun_) showError(this, QStringLiteral("Error loading data: ") + e);
            },
            AsyncOptions{.busy = false});
    }
    readAhead();
}

// After a live change all figures come from sums_, unlike a first load, where the database
// supplies the totals and sums_ only the profit.
void SalesListScreen::showSums() {
    const auto sum = sums_.summary();
    showTotals(SalesTotals{sum.total, sum.cash, sum.credit, sum.count});
    fourth_->setText(money(sum.profit));
    profitShown_ = true;
    maybeLoaded();
}

// Shows a salesman's cached data. The products go in before applyFilters, because its summary
// looks them up; salesmen_ ends up empty, as this load does not fill it.
void SalesListScreen::showLoaded(Loaded d) {
    products_.clear();
    for (auto& p : d.products) products_.emplace(p.id, std::move(p));
    all_ = std::move(d.sales);
    customers_ = std::move(d.customers);
    salesmen_ = std::move(d.salesmen);
    applyFilters();
    emit loaded();
}

// A salesman's sales are all in memory, so they are filtered from all_ and redrawn. Others hold
// only the pages read so far, so filtering those would miss sales further on and the database has
// to be asked again.
void SalesListScreen::applyFilters() {
    if (!isSalesman()) {
        // The office list reads again under the filters.
        liveSales_.remove();
        // Drops pages and totals still being read under the previous filters.
        ++generation_;
        loadOffice();
        return;
    }
    filtered_ = sales_list::applyFilters(all_, filters_);
    rebuild();
}

// A salesman's summary, from his listed sales.
void SalesListScreen::rebuild() {
    const auto sum = sales_list::summarize(filtered_, products_);
    total_->setText(money(sum.total));
    cash_->setText(money(sum.cash));
    credit_->setText(money(sum.credit));
    // In this summary the fourth figure counts the sales and no profit is shown. The constructor
    // also calls this for office users, whose caption refreshFigures later turns to "Profit".
    fourthLabel_->setText(QStringLiteral("Sales"));
    fourth_->setText(QString::number(sum.count));
    count_->setText(QString::number(sum.count) + QStringLiteral(" transactions"));
    rebuildCards(true);
}

// Redraws the cards after filtered_ was replaced. The dot on the button follows filters_, the
// choices in the sheet, and next_ tells the list whether more sales can still be read.
void SalesListScreen::rebuildCards(bool firstStep) {
    filterButton_->setText(filters_.any() ? QStringLiteral("⚲•") : QStringLiteral("⚲"));
    list_->setMoreComing(next_.has_value());
    if (firstStep) list_->show(cardsFrom(0));
    else list_->reshow(cardsFrom(0));
}

// Returns functions that build cards on demand. Each holds an index into filtered_, not a sale, so
// appending keeps them valid, while replacing filtered_ requires new makers at once.
std::vector<PagedCards::Maker> SalesListScreen::cardsFrom(std::size_t from) {
    std::vector<PagedCards::Maker> cards;
    // The min keeps the unsigned subtraction from wrapping: 250 sales from 100 reserve 150 places,
    // and a start of 300 reserves 0.
    cards.reserve(filtered_.size() - std::min(from, filtered_.size()));
    for (std::size_t i = from; i < filtered_.size(); ++i)
        cards.push_back([this, i](QWidget*) { return buildCard(filtered_[i]); });
    return cards;
}

QWidget* SalesListScreen::buildCard(const SalesModel& sale) {
    // The details are built from the sale as listed when the card is opened.
    auto* card = new ExpandableCard(QStringLiteral("saleCard"), list_->host(), QStringLiteral("saleDetails"),
                                    [this, id = sale.id](QWidget* at) -> QWidget* {
                                        // Looked up by id because filtered_ may have been replaced
                                        // or reallocated since the card was made. A sale no longer
                                        // listed gives no details.
                                        for (const auto& s : filtered_)
                                            if (s.id == id) return buildDetails(s, at);
                                        return nullptr;
                                    });
    QVBoxLayout* column = card->column();
    card->addHead({.title = q(sale.invoiceNumber),
                   .titleName = QStringLiteral("saleInvoice"),
                   .date = sale.saleDate,
                   .dateName = QStringLiteral("saleDate"),
                   .amount = sale.totalAmount,
                   .amountName = QStringLiteral("saleTotal"),
                   .status = statusText(sale),
                   .statusName = QStringLiteral("saleStatus"),
                   .statusColour = QColor(QString::fromLatin1(statusColour(sale)))});

    auto* who = new QLabel(QStringLiteral("👤 ") + withNepali(sale.customerName, sale.customerNameNepali), card);
    who->setObjectName(QStringLiteral("saleCustomer"));
    column->addWidget(who);
    auto* products = new QLabel(q(sales_list::productSummary(sale)), card);
    products->setObjectName(QStringLiteral("saleProducts"));
    products->setStyleSheet(QStringLiteral("color: #616161;"));
    column->addWidget(products);
    return card;
}

// Builds the opened part of a card: people and amounts, profit for users who are not salesmen, the
// product lines and the action buttons.
QWidget* SalesListScreen::buildDetails(const SalesModel& sale, QWidget* parent) {
    auto* box = new CardDetails(QStringLiteral("saleDetails"), parent, false);
    QVBoxLayout* column = box->column();
    auto row = [box](const QString& label, const QString& value, const QString& name, const char* colour = nullptr) {
        box->addRow(label, value, name, colour);
    };
    row(QStringLiteral("Salesman"), q(sale.salesmanName), QStringLiteral("detailSalesman"));
    row(QStringLiteral("Cash Received"), money(sale.cashReceived), QStringLiteral("detailCash"));
    row(QStringLiteral("Credit Amount"), money(sale.creditAmount), QStringLiteral("detailCredit"));
    if (!isSalesman()) {
        box->addRule();
        const double profit = sales_list::saleProfit(sale, products_);
        const double margin = sales_list::profitMargin(sale, products_);
        // Zero counts as a gain: a sale that exactly covers its cost is shown in green, and only a
        // loss in red.
        row(QStringLiteral("Profit"), money(profit), QStringLiteral("detailProfit"), profit >= 0 ? kGreen : kRed);
        row(QStringLiteral("Profit Margin"), q(fmt::fixed(margin, 1)) + QStringLiteral("%"),
            QStringLiteral("detailMargin"), margin >= 0 ? kGreen : kRed);
    }
    box->addRule();
    row(QStringLiteral("Created By"), q(sale.createdByRole), QStringLiteral("detailCreatedBy"));
    box->addHeading(QStringLiteral("Products:"));
    for (const auto& l : sale.lineItems) {
        auto* line = new QHBoxLayout;
        auto* name = new QLabel(withNepali(l.productName, l.productNameNepali) + QStringLiteral(" x") +
                                    q(fmt::quantityIn(l.quantity, l.sellingUnit)),
                                box);
        name->setObjectName(QStringLiteral("detailLine"));
        // The discount is taken once from the whole line, not from each unit: 3 at 50 with a
        // discount of 10 gives 140.
        auto* value = new QLabel(money(l.quantity * l.unitPrice - l.discount), box);
        line->addWidget(name, 1);
        line->addWidget(value);
        column->addLayout(line);
    }
    box->addRule();

    auto* actions = new QHBoxLayout;
    auto action = [&](const char* name, const QString& text, std::function<void()> run) {
        auto* b = new QPushButton(text, box);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty("flat", true);
        connect(b, &QPushButton::clicked, this, std::move(run));
        actions->addWidget(b);
    };
    LinkOpener* opener = hooks_.opener ? hooks_.opener : &desktopLinkOpener();
    // The actions capture the sale by value, since the reference points into filtered_, whose
    // contents may be replaced while the card is open.
    action("printButton", QStringLiteral("Print"), [this, sale, opener] { printSaleInvoice(this, sale, opener); });
    action("shareButton", QStringLiteral("Share"), [this, sale] { shareSaleInvoice(this, sale, hooks_.choosePdfPath); });
    action("smsButton", QStringLiteral("SMS"), [this, sale] { messageCustomer(sale, false); });
    action("whatsAppButton", QStringLiteral("WhatsApp"), [this, sale] { messageCustomer(sale, true); });
    if (isOwner()) action("editButton", QStringLiteral("Edit"), [this, sale] { editSale(sale); });
    actions->addStretch(1);
    column->addLayout(actions);
    return box;
}

// Sends the invoice by WhatsApp or SMS. The customer is taken from customers_ when present;
// otherwise he is read by id first, for example when loadPeople has not finished or has failed.
void SalesListScreen::messageCustomer(const SalesModel& sale, bool whatsapp) {
    std::optional<CustomerModel> known;
    for (const auto& c : customers_)
        if (c.id == sale.customerId) {
            known = c;
            break;
        }
    LinkOpener* opener = hooks_.opener ? hooks_.opener : &desktopLinkOpener();
    auto send = [this, sale, whatsapp, opener](const std::optional<CustomerModel>& c) {
        if (!c || c->phone.empty()) {
            showMessage(this, QStringLiteral("Customer phone not available"));
            return;
        }
        try {
            std::string unsent;
            const bool opened = whatsapp
                                    ? WhatsAppService::shareInvoice(*opener, c->phone, sale, &unsent)
                                    : MessageService::sendSalesInvoice(*opener, sale, *c, c->outstandingBalance, &unsent);
            // When the link could not be opened, the prepared text is shown with the phone number,
            // so the user can still send it by hand.
            if (!opened)
                showUnsentMessage(this, whatsapp ? MessageChannel::whatsApp : MessageChannel::sms, q(c->phone),
                                  q(unsent));
        } catch (const std::exception& e) {
            logLine(std::string(whatsapp ? "WhatsApp share error: " : "SMS send error: ") + e.what());
        }
    };
    if (known) {
        send(known);
        return;
    }
    FirestoreService* fs = ctx_.firestore;
    const std::string id = sale.customerId;
    runAsync(
        this,
        [fs, id]() -> std::optional<CustomerModel> {
            try {
                if (fs == nullptr) throw std::runtime_error("the database is not available");
                return fs->getCustomerById(id);
            } catch (const std::exception& e) {
                // A failed read becomes an empty customer, so send answers it with the same "phone
                // not available" message as a missing number. That is why the error callback below
                // can be empty.
                logLine("Error fetching customer " + id + ": " + e.what());
                return std::nullopt;
            }
        },
        send, {}, AsyncOptions{.busy = false});
}

void SalesListScreen::editSale(const SalesModel& sale) {
    if (ctx_.navigator == nullptr) return;
    // Reloads only when the entry screen reports a saved sale. The pointer form of any_cast gives
    // null for an empty or differently typed result instead of throwing, so leaving without saving
    // changes nothing.
    ctx_.navigator->pushPage(makeSalesEntryScreen(ctx_, sale), true, [this](const std::any& result) {
        if (const bool* saved = std::any_cast<bool>(&result); saved && *saved) loadData();
    });
}

// A new range needs a full load for both kinds of user: the lists held in memory cover only the
// old one.
void SalesListScreen::setRange(const DateTime& start, const DateTime& end) {
    start_ = start;
    end_ = end;
    loadData();
}

void SalesListScreen::selectDateRange() {
    pickDateRange(this, start_, end_, [this](const DateTime& first, const DateTime& last) { setRange(first, last); });
}

void SalesListScreen::showFilterSheet() {
    auto* sheet = new FilterSheet(
        this, QStringLiteral("Filter Sales"),
        QStringLiteral("Date Range\n") + q(fmt::ddMMyyyy(start_) + " - " + fmt::ddMMyyyy(end_)) + QStringLiteral("\n") +
            q(NepaliDateHelper::formatBSOnly(start_) + " - " + NepaliDateHelper::formatBSOnly(end_)),
        [this] { selectDateRange(); });
    // The boxes are filled from what the last load brought, so before the people have arrived they
    // offer only their "All" entry. Each item carries an id as data, which is what the filter
    // stores.
    auto* salesman = sheet->addChoice("salesmanFilter", QStringLiteral("Salesman"), QStringLiteral("All Salesmen"));
    for (const auto& u : salesmen_) salesman->addItem(q(u.name), q(u.id));
    auto* customer = sheet->addChoice("customerFilter", QStringLiteral("Customer"), QStringLiteral("All Customers"));
    for (const auto& c : customers_) customer->addItem(q(c.name), q(c.id));
    auto* status = sheet->addChoice("statusFilter", QStringLiteral("Payment Status"), QStringLiteral("All"));
    status->addItem(QStringLiteral("Paid"), static_cast<int>(PaymentStatus::paid));
    status->addItem(QStringLiteral("Partial"), static_cast<int>(PaymentStatus::partial));
    status->addItem(QStringLiteral("Credit"), static_cast<int>(PaymentStatus::credit));

    // The saved choices are set before the signals are connected, so filling and presetting the
    // boxes does not write back into filters_.
    FilterSheet::select(salesman, filters_.salesmanId);
    FilterSheet::select(customer, filters_.customerId);
    FilterSheet::select(status, filters_.status ? QVariant(static_cast<int>(*filters_.status)) : QVariant());

    // A choice is kept at once; the list follows only on "Apply".
    connect(salesman, &QComboBox::currentIndexChanged, this,
            [this, salesman] { filters_.salesmanId = FilterSheet::chosenText(salesman); });
    connect(customer, &QComboBox::currentIndexChanged, this,
            [this, customer] { filters_.customerId = FilterSheet::chosenText(customer); });
    connect(status, &QComboBox::currentIndexChanged, this, [this, status] {
        const QVariant v = status->currentData();
        // The "All" entry has no valid data and becomes an empty filter; the other entries carry
        // the enumerator as an int and are cast back.
        filters_.status = v.isValid() ? std::optional(static_cast<PaymentStatus>(v.toInt())) : std::nullopt;
    });

    sheet->openWithButtons([this] { applyFilters(); });
}

}  // namespace tallyvo

#include "moc_sales_list_screen.cpp"
