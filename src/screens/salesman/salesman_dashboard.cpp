/*
 * Builds a salesman's home page and fits it to the window: a wide frame with sidebar, top bar and
 * embedded pages, or a narrow one inside a role shell. A single homeBody_ holds the banners and
 * figures, and applyWidth() moves it into whichever frame fits, building that frame when it is
 * first needed. loadDashboardData() reads in the background, falls back to the device's copies if
 * the database fails, and puts the result in state_, which showFigures() draws once no load is
 * running. Signals about sync, trips, language and the page stack refresh the banners, relabel the
 * page or start a new load.
 */
#include "screens/sales/needs_attention_panel.h"
#include "screens/salesman/salesman_dashboard.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>

#include "components/app_bar.h"
#include "components/async_call.h"
#include "components/card_list.h"
#include "components/desktop_frame.h"
#include "components/menu_parts.h"
#include "components/qt_text.h"
#include "components/role_based_shell.h"
#include "components/role_menus.h"
#include "components/snack_bar.h"
#include "components/sync_status_indicator.h"
#include "core/app_context.h"
#include "core/first_field.h"
#include "core/navigator.h"
#include "core/route_table.h"
#include "core/session_actions.h"
#include "core/theme.h"
#include "l10n/language_provider.h"
#include "screens/salesman/salesman_ui.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/location_service.h"
#include "services/service_log.h"
#include "services/trip_service.h"

namespace tallyvo {

// The strip under the top bar (wide) or at the head of the home (narrow).
class SyncBannerStrip : public QWidget {
public:
    SyncBannerStrip(AppContext& ctx, const QString& name, QWidget* parent) : QWidget(parent), ctx_(ctx) {
        setObjectName(name);
        setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 10, 8);
        icon_ = new QLabel(this);
        icon_->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
        row->addWidget(icon_);
        text_ = new QLabel(this);
        text_->setObjectName(QStringLiteral("syncBannerText"));
        text_->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
        row->addWidget(text_, 1);
        syncNow_ = new QPushButton(QStringLiteral("Sync Now"), this);
        syncNow_->setObjectName(QStringLiteral("syncNowButton"));
        syncNow_->setCursor(Qt::PointingHandCursor);
        syncNow_->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none;"
                                               " font-weight: bold; text-decoration: underline; }"));
        // The sync source is looked up at the time of the click, since the context may have none.
        connect(syncNow_, &QPushButton::clicked, this, [this] {
            if (ctx_.syncStatus) ctx_.syncStatus->forceSyncNow();
        });
        row->addWidget(syncNow_);
        // One height whatever it says, its place kept while hidden where it
        // may show: coming or going it never moves the page under the pointer.
        icon_->setText(QStringLiteral("⟳"));
        text_->setText(QStringLiteral("Syncing data..."));
        // Measured while icon, text and button are all in place. refresh() hides the button for
        // some kinds of banner, and a height taken then could come out smaller.
        setFixedHeight(sizeHint().height());
        hide();
    }

    // `allowed`: the layout shows this strip at all.
    void refresh(bool allowed) {
        const salesman::SyncBanner b =
            ctx_.syncStatus ? salesman::syncBannerFor(ctx_.syncStatus->isOnline(), ctx_.syncStatus->isSyncing(),
                                                      ctx_.syncStatus->pendingSyncCount(),
                                                      ctx_.syncStatus->syncProgress())
                            : salesman::SyncBanner{};
        // sizePolicy() returns a copy, so the change counts only once it is set back. In the
        // layout where the strip is not allowed, the flag is off and its space is given up.
        QSizePolicy policy = sizePolicy();
        policy.setRetainSizeWhenHidden(allowed);
        setSizePolicy(policy);
        setVisible(allowed && b.kind != salesman::SyncBannerKind::None);
        // Set again, a style sheet polishes the strip again: only when its colour changes.
        const QString sheet = QStringLiteral("#%1 { background: %2; }").arg(objectName(), q(b.colour));
        if (styleSheet() != sheet) setStyleSheet(sheet);
        text_->setText(q(b.text));
        syncNow_->setVisible(b.syncNow);
        switch (b.kind) {
            case salesman::SyncBannerKind::Offline: icon_->setText(QStringLiteral("☁̸")); break;
            case salesman::SyncBannerKind::Syncing: icon_->setText(QStringLiteral("⟳")); break;
            case salesman::SyncBannerKind::Pending: icon_->setText(QStringLiteral("⇧")); break;
            case salesman::SyncBannerKind::None: icon_->clear(); break;
        }
    }

private:
    // Held by reference, so the context has to outlive the strip.
    AppContext& ctx_;
    QLabel* icon_;
    QLabel* text_;
    QPushButton* syncNow_;
};

namespace {

const QString kSalesmanBlue = QString::fromLatin1(theme::kPrimary);

// One row of the sidebar. An empty page marks the home view, which is this dashboard itself and
// needs no page to be registered.
struct SalesmanView {
    QString icon;
    QString label;  // English only, but for "Dashboard"
    QString page;   // "" for the home view
};

// The position in this list is the index used by selectView(), sidebarItems_ and views_. Home must
// stay at 0, the top bar opens 3 for "My Customers" and 6 for "Orders", and kViewCount must match
// the number of entries, because buildSidebar() and labelSidebar() index the list by it. A new
// entry at the end leaves the other numbers alone.
const std::vector<SalesmanView>& salesmanViews() {
    static const std::vector<SalesmanView> views = {
        {QStringLiteral("▦"), QStringLiteral("Dashboard"), {}},
        {QStringLiteral("📈"), QStringLiteral("Analytics"), page::salesmanAnalytics},
        {QStringLiteral("🛒"), QStringLiteral("My Sales"), page::salesList},
        {QStringLiteral("👥"), QStringLiteral("My Customers"), page::salesmanCustomers},
        {QStringLiteral("💰"), QStringLiteral("Performance"), page::performance},
        {QStringLiteral("💳"), QStringLiteral("Credit Report"), page::creditReport},
        {QStringLiteral("🛍"), QStringLiteral("Orders"), page::orderList},
    };
    return views;
}

// Both styles share padding and font size, so a row keeps its place when it is selected; weight
// and background tell them apart. The selected row has no hover rule, as its background is already
// lit.
QString salesmanRowStyle(bool selected) {
    return selected ? QStringLiteral("QPushButton { color: white; font-weight: bold; text-align: left;"
                                     " background: rgba(255, 255, 255, 40); border: none; border-radius: 0;"
                                     " padding: 10px 18px; font-size: 14px; }")
                    : QStringLiteral("QPushButton { color: white; text-align: left; background: transparent;"
                                     " border: none; border-radius: 0; padding: 10px 18px; font-size: 14px; }"
                                     "QPushButton:hover { background: rgba(255, 255, 255, 18); }");
}

// pixelSize sets the size of the button's text: 18 where a single glyph is the whole button, 11
// where a caption stands under an icon, as in the top bar.
QToolButton* whiteToolButton(const QString& name, const QString& text, const QString& tip, QWidget* parent,
                             int pixelSize) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: %1px; border: none; padding: 4px 10px; }"
                                    "QToolButton:hover { background: rgba(255, 255, 255, 38); border-radius: 6px; }")
                         .arg(pixelSize));
    return b;
}

// Moves a widget into a layout, out of wherever it was.
void moveInto(QWidget* widget, QVBoxLayout* layout) {
    // A widget already under the target is left alone, since a move would hide it and show it
    // again for nothing.
    if (!widget || !layout || widget->parentWidget() == layout->parentWidget()) return;
    // Taking a new parent also takes the widget out of its old layout. It hides the widget as
    // well, which is why show() has to follow.
    widget->setParent(layout->parentWidget());
    layout->addWidget(widget);
    widget->show();
}

// What one load reads and works out, off the UI thread.
struct HomeLoad {
    salesman::HomeFigures figures;
    // Empty when the customers could not be read; the caller then keeps the figures it already
    // has.
    std::optional<salesman::CustomerFigures> customers;
    // The reason the customer read failed, or the whole database read when fromDevice is set. A
    // failed tier read does not show here, it is just logged.
    QString customersError;
    std::optional<std::vector<IncentiveTierConfig>> tiers;  // only when the month has tiers
    bool fromDevice = false;  // the database could not be read
};

// Works out the home from the sales, customers and receipts stored on the device. It leaves tiers
// unset, so the dashboard keeps those it has.
HomeLoad readHomeFromDevice(const LocalStorageService& local, const std::string& salesmanId) {
    const salesman::DeviceHome home = salesman::deviceHome(local.getAllSales(), local.getAllCustomers(),
                                                           local.getAllReceipts(), salesmanId,
                                                           salesman::HomePeriods::at(clock::now()));
    HomeLoad out;
    out.figures = home.figures;
    out.customers = home.customers;
    return out;
}

// Reads the home in three steps with different weight. The sales come first and may throw, which
// sends the caller to the device's copies; customers and tiers are caught one by one, so losing
// either still leaves the sales figures usable.
HomeLoad readHome(FirestoreService& fs, const std::string& salesmanId) {
    HomeLoad out;
    const salesman::HomePeriods periods = salesman::HomePeriods::at(clock::now());
    SalesQuery recent;
    recent.salesmanId = salesmanId;
    recent.startDate = periods.readFrom();
    const std::vector<SalesModel> sales = fs.getSales(recent);
    std::vector<SalesModel> newest;
    // With fewer than kRecentCount sales in the period, a second query without a start date,
    // limited to kRecentCount, reaches further back so the recent sales can still be filled.
    // Otherwise that query is saved and newest stays empty.
    if (sales.size() < salesman::kRecentCount) {
        SalesQuery last;
        last.salesmanId = salesmanId;
        last.limit = static_cast<int>(salesman::kRecentCount);
        newest = fs.getSales(last);
    }
    out.figures = salesman::homeFigures(sales, newest, periods);
    try {
        out.customers = salesman::customerFigures(fs.getCustomers(salesmanId));
    } catch (const std::exception& e) {
        out.customersError = QString::fromUtf8(e.what());
    }
    try {
        // Month and year come from the same instant as the sales periods. Asking the clock again
        // could, around midnight at a month's end, pair one month's figures with another month's
        // tiers.
        const auto config = fs.getIncentiveConfig(salesmanId, periods.now.month(), periods.now.year());
        if (config && !config->tiers.empty()) out.tiers = salesman::byTarget(config->tiers);
    } catch (const std::exception& e) {
        logLine(std::string("Error loading incentive tiers: ") + e.what());
    }
    return out;
}

}  // namespace

// Gives the sidebar's entries as menu items, in the same order and with the same test for pages
// that exist, so a menu built from them offers the same views.
std::vector<MenuItem> salesmanSidebarMenu(AppContext& ctx) {
    const AppLocalizations& t = salesman_ui::texts(ctx);
    std::vector<MenuItem> items;
    const auto& views = salesmanViews();
    for (std::size_t i = 0; i < views.size(); ++i) {
        const SalesmanView& v = views[i];
        if (!v.page.isEmpty() && !salesman_ui::hasPage(ctx, v.page)) continue;
        MenuItem item;
        item.icon = v.icon;
        item.label = i == 0 ? t.text(Txt::dashboard) : v.label;
        // The home has no page of its own and is reached by its route; the other entries are
        // opened by page.
        if (v.page.isEmpty())
            item.routeName = QStringLiteral("/salesman");
        else
            item.page = v.page;
        items.push_back(item);
    }
    return items;
}

// Builds the home body and its banners, but neither frame: which one is needed depends on the
// window's width, which applyWidth() reads at the first show event. The services in the context
// are optional, so each is tested before it is connected.
SalesmanDashboard::SalesmanDashboard(AppContext& ctx, SalesmanArgs salesman, QWidget* parent)
    : QWidget(parent), ctx_(ctx), salesman_(std::move(salesman)) {
    setObjectName(QStringLiteral("salesmanDashboard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    homeBody_ = new QStackedWidget(this);
    homeBody_->setObjectName(QStringLiteral("salesmanHomeBody"));
    // Index 0 is the busy page and index 1, added further down, the scrolling home; showFigures()
    // relies on this order.
    homeBody_->addWidget(makeBusyPage(homeBody_));
    auto* scroll = new QScrollArea(homeBody_);
    scroll->setObjectName(QStringLiteral("salesmanHomeScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    inner->setObjectName(QStringLiteral("salesmanHomeInner"));
    auto* homeColumn = new QVBoxLayout(inner);
    homeColumn->setContentsMargins(16, 16, 16, 16);
    homeColumn->setSpacing(12);
    narrowSyncBanner_ = new SyncBannerStrip(ctx_, QStringLiteral("narrowSyncBanner"), inner);
    homeColumn->addWidget(narrowSyncBanner_);
    figuresError_ = new QLabel(inner);
    figuresError_->setObjectName(QStringLiteral("figuresNotUpdated"));
    figuresError_->setWordWrap(true);
    figuresError_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(QLatin1String(kOrange)));
    figuresError_->hide();
    homeColumn->addWidget(figuresError_);
    // Also sets startTrip_, activeTrip_ and endTrip_, which refreshBanners() uses without a test,
    // so it has to run before the signals below are connected.
    tripBanner_ = buildTripBanner(inner);
    homeColumn->addWidget(tripBanner_);
    homeColumn->addWidget(new NeedsAttentionPanel(ctx_, inner));
    homeView_ = new SalesmanHomeView(ctx_, inner);
    homeColumn->addWidget(homeView_);
    homeColumn->addStretch(1);
    scroll->setWidget(inner);
    homeBody_->addWidget(scroll);
    // The body belongs to no frame yet. It stays hidden until moveInto() puts it into one and
    // shows it.
    homeBody_->hide();

    if (ctx_.language) connect(ctx_.language, &LanguageProvider::localeChanged, this, &SalesmanDashboard::retranslate);
    if (ctx_.syncStatus) {
        // Starting points for afterSyncChange(), taken before the signal is connected. Without
        // them the first change could pass for a return to the network or a finished upload.
        wasOnline_ = ctx_.syncStatus->isOnline();
        pendingAtRest_ = ctx_.syncStatus->pendingSyncCount();
        connect(ctx_.syncStatus, &SyncStatusSource::changed, this, &SalesmanDashboard::afterSyncChange);
    }
    if (ctx_.trips) connect(ctx_.trips, &TripService::changed, this, &SalesmanDashboard::refreshBanners);
    if (ctx_.navigator) connect(ctx_.navigator, &Navigator::stackChanged, this, &SalesmanDashboard::afterStackChange);
    showFigures();

    QTimer::singleShot(0, this, [this] {
        // The location permission is handled in the background, with nothing to do on success and
        // no error handler, so its outcome does not hold up the loads below.
        runAsync(
            this, [] { LocationService().handlePermission(); }, [] {}, {}, AsyncOptions{.busy = false});
        // A sync that fails to start is logged and must not keep the two loads after it from
        // running.
        try {
            if (ctx_.syncStatus && ctx_.syncStatus->isOnline()) ctx_.syncStatus->forceSyncNow();
        } catch (const std::exception& e) {
            logLine(std::string("Pre-fetch error: ") + e.what());
        }
        loadDashboardData();
        loadActiveTrip();
    });
}

// ---- Loading -------------------------------------------------------------------

void SalesmanDashboard::loadDashboardData() {
    // With no database there is nothing to read. The page leaves the busy state and loaded() is
    // still sent, so a listener is not left waiting.
    if (!ctx_.firestore) {
        loading_ = false;
        showFigures();
        emit loaded();
        return;
    }
    // Refresh pressed twice gives the loads 1 and 2. The answer to 1 no longer matches generation_
    // and is dropped, so an older read cannot overwrite a newer one or end its busy state early.
    const int generation = ++generation_;
    loading_ = true;
    showFigures();
    runAsync(
        this,
        [fs = ctx_.firestore, local = ctx_.localStorage, id = salesman_.salesmanId] {
            try {
                // Works on captured copies of the services' handles and the id, and not on the
                // dashboard, whose fields change in the two handlers further down.
                return readHome(*fs, id);
            } catch (const std::exception& e) {
                // Offline the home shows what the device holds, never zeros.
                if (!local) throw;
                logLine(std::string("Dashboard load error: ") + e.what());
                HomeLoad out = readHomeFromDevice(*local, id);
                // This text also switches on the "Figures not updated" label, so figures taken
                // from the device are announced as such, although their customer part is filled.
                out.customersError = QString::fromUtf8(e.what());
                out.fromDevice = true;
                return out;
            }
        },
        [this, generation](HomeLoad load) {
            if (generation != generation_) return;  // a newer load is running
            // Figures read from the database stay until the next good read;
            // before any, the device's own copies stand in for them.
            if (!load.fromDevice || !readOnce_) {
                // Parts the read could not supply are empty and leave the earlier values in state_
                // as they are.
                if (load.tiers) state_.tiers = std::move(*load.tiers);
                state_.figures = std::move(load.figures);
                if (load.customers) state_.customers = *load.customers;
                // Say the first read happens offline: the device's figures are shown and readOnce_
                // stays false, so a second offline read may replace them. After a good database
                // read it is true, and later device figures no longer get past the test above.
                readOnce_ = !load.fromDevice;
                viewStale_ = true;
            }
            // Offline, the figures of the last good read stay, and say so.
            figuresError_->setVisible(!load.customersError.isEmpty());
            figuresError_->setText(QStringLiteral("Figures not updated: ") + load.customersError);
            // Cleared before showFigures(), which draws nothing while a load is marked as running.
            loading_ = false;
            showFigures();
            emit loaded();
        },
        [this, generation](const QString& error) {
            // Reached when the database read fails and there is no device storage to fall back on.
            // state_ is not touched, so the figures already shown stay, with the label above them
            // giving the reason.
            if (generation != generation_) return;
            logLine("Dashboard load error: " + error.toStdString());
            figuresError_->setText(QStringLiteral("Figures not updated: ") + error);
            figuresError_->show();
            loading_ = false;
            showFigures();
            emit loaded();
        },
        AsyncOptions{.busy = false});
}

// covered_ remembers whether another page lay on top at the last change. Opening a receipt sets
// it; closing the receipt finds the home on top with covered_ set, loads once and clears it. A
// further change with the home still on top loads nothing. Changes while the dashboard is not on
// the stack are passed over.
void SalesmanDashboard::afterStackChange() {
    if (!ctx_.navigator || !ctx_.navigator->contains(this)) return;
    const bool top = ctx_.navigator->isTop(this);
    // Back from a page opened over the home (a sale, a receipt): its
    // figures are read again.
    if (top && covered_) loadDashboardData();
    covered_ = !top;
}

// Called at both ends of a load. At the start it just turns to the busy page; a retranslate() in
// between leaves viewStale_ set, and the drawing happens when the load ends.
void SalesmanDashboard::showFigures() {
    // While a load runs the busy page covers the view: it is drawn once the figures are in.
    if (viewStale_ && !loading_) {
        homeView_->showState(state_);
        viewStale_ = false;
    }
    homeBody_->setCurrentIndex(loading_ ? 0 : 1);
}

// ---- Layouts ---------------------------------------------------------------------

void SalesmanDashboard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyWidth();
}

// Resizes before the first show are ignored: the page may not sit in its final window yet, and a
// frame could be built for a width that does not last.
void SalesmanDashboard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (placed_) applyWidth();
}

void SalesmanDashboard::applyWidth() {
    // The window's width decides, not the dashboard's own, which can be smaller than the window
    // around it.
    const bool wide = framedAt(window()->width());
    // Most steps of a drag stay on the same side of the limit and end here, so the body is moved
    // only when the layout really changes.
    if (placed_ && wide == wide_) return;
    placed_ = true;
    wide_ = wide;
    SidebarScope::mark(this, wide_);
    if (wide_) {
        // A frame is built once and afterwards just hidden and shown, so the pages opened in the
        // wide layout survive a spell in the narrow one.
        if (!wideFrame_) buildWide();
        if (narrowFrame_) narrowFrame_->hide();
        moveInto(homeBody_, wideHomeHolder_);
        wideFrame_->show();
    } else {
        if (!narrowFrame_) buildNarrow();
        if (wideFrame_) wideFrame_->hide();
        moveInto(homeBody_, narrowHolder_);
        narrowFrame_->show();
    }
    // Which sync strip may show depends on wide_, so the banners are refreshed after each switch.
    refreshBanners();
}

// Puts the sidebar on the left and, beside it, the top bar, the sync strip and the stack of views.
// The home body is not placed here: applyWidth() moves it into wideHomeHolder_ right after.
void SalesmanDashboard::buildWide() {
    wideFrame_ = new QWidget(this);
    wideFrame_->setObjectName(QStringLiteral("salesmanWideLayout"));
    auto* row = new QHBoxLayout(wideFrame_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar(wideFrame_));
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar(wideFrame_));
    wideSyncBanner_ = new SyncBannerStrip(ctx_, QStringLiteral("syncBanner"), wideFrame_);
    column->addWidget(wideSyncBanner_);
    content_ = new QStackedWidget(wideFrame_);
    content_->setObjectName(QStringLiteral("salesmanContent"));
    // Ignored takes the pages' size hints out of the sum, so a page that asks for much room cannot
    // force the window to grow.
    content_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* homePage = new QWidget(content_);
    homePage->setObjectName(QStringLiteral("salesmanHomePage"));
    wideHomeHolder_ = new QVBoxLayout(homePage);
    wideHomeHolder_->setContentsMargins(0, 0, 0, 0);
    // Added first, so that the home is index 0, the number selectView() uses for it.
    content_->addWidget(homePage);
    column->addWidget(content_, 1);
    row->addLayout(column, 1);
    layout()->addWidget(wideFrame_);
    // Needs content_ and the sidebar to exist. A view chosen before this frame was built was just
    // noted in selectedIndex_ and is opened now; with 0 it marks the home row and starts no second
    // load.
    selectView(selectedIndex_);
}

QWidget* SalesmanDashboard::buildSidebar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("salesmanSidebar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedWidth(theme::kSidebarWidth);
    bar->setStyleSheet(QStringLiteral("#salesmanSidebar { background: %1; }").arg(kSalesmanBlue));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* firm = nullptr;
    column->addWidget(menuHeader(bar, QStringLiteral("salesmanSidebar"), &firm, &sidebarName_));
    firm->setText(QStringLiteral("Zorbani Suppliers"));
    sidebarName_->setText(q(salesman_.salesmanName));
    column->addWidget(whiteDivider(bar));
    QVBoxLayout* list = nullptr;
    column->addWidget(blueScrollList(bar, &list), 1);
    // One slot for each view, left null where the page does not exist. Slot and view index
    // therefore stay equal even when rows are missing, and labelSidebar() and updateHighlight()
    // skip the nulls.
    sidebarItems_.assign(kViewCount, nullptr);
    const auto& views = salesmanViews();
    for (int i = 0; i < kViewCount; ++i) {
        const SalesmanView& v = views[static_cast<std::size_t>(i)];
        if (!v.page.isEmpty() && !salesman_ui::hasPage(ctx_, v.page)) continue;
        auto* b = new QPushButton(list->parentWidget());
        b->setObjectName(QStringLiteral("salesmanView%1").arg(i));
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The row number is captured by value, as the loop has moved on by the time of the click.
        connect(b, &QPushButton::clicked, this, [this, i] { selectView(i); });
        list->addWidget(b);
        sidebarItems_[static_cast<std::size_t>(i)] = b;
    }
    list->addStretch(1);
    column->addWidget(whiteDivider(bar));
    auto* footer = new QWidget(bar);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(8, 6, 8, 6);
    auto* language = whiteToolButton(QStringLiteral("salesmanLanguage"), QStringLiteral("अ/A"),
                                     QStringLiteral("Change Language"), footer, 18);
    connect(language, &QToolButton::clicked, this, [this] {
        if (!ctx_.language) return;
        // Switches between the two languages: "en" becomes "ne", and whatever else is set becomes
        // "en". The rows get their new text through localeChanged and retranslate(), not here.
        const bool english = ctx_.language->languageCode() == QStringLiteral("en");
        ctx_.language->setLocale(english ? QStringLiteral("ne") : QStringLiteral("en"));
    });
    auto* logout = whiteToolButton(QStringLiteral("salesmanLogout"), QStringLiteral("⏻"), QStringLiteral("Logout"),
                                   footer, 18);
    // Signs out at once, without asking.
    connect(logout, &QToolButton::clicked, this, [this] { signOutToLogin(ctx_); });
    footerRow->addStretch(1);
    footerRow->addWidget(language);
    footerRow->addStretch(1);
    footerRow->addWidget(logout);
    footerRow->addStretch(1);
    column->addWidget(footer);
    // Runs once the rows exist, as it gives them their text and, through updateHighlight(), their
    // style.
    labelSidebar();
    return bar;
}

QWidget* SalesmanDashboard::buildTopBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("salesmanTopBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(theme::kAppBarHeight);
    // Ignored in width, so the row of buttons does not set a least width for the window.
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    bar->setStyleSheet(QStringLiteral("#salesmanTopBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(kSalesmanBlue, QString::fromLatin1(theme::kPrimaryDark)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(4);
    // Adds one button, in the order of the calls. An action that is not available adds nothing and
    // leaves no gap. The name is used for lookup, and the label serves as both caption and
    // tooltip.
    const auto action = [&](const char* name, const QString& icon, const QString& label, bool available,
                            std::function<void()> onClick) {
        if (!available) return;
        auto* b = whiteToolButton(QLatin1String(name), label, label, bar, 11);
        b->setIcon(glyphIcon(icon));
        b->setIconSize(QSize(26, 26));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        connect(b, &QToolButton::clicked, this, std::move(onClick));
        row->addWidget(b);
    };
    action("topBarSale", QStringLiteral("🛒"), QStringLiteral("Sale"),
           ctx_.navigator && ctx_.navigator->routes().contains(QStringLiteral("/sales/new")), [this] {
               if (ctx_.navigator) ctx_.navigator->push(QStringLiteral("/sales/new"));
           });
    // The receipt entry on top, as "Collect" does.
    action("topBarReceipt", QStringLiteral("💵"), QStringLiteral("Receipt"), salesman_ui::hasPage(ctx_, page::receiptEntry),
           [this] { salesman_ui::openPage(ctx_, page::receiptEntry); });
    // The 3 here and the 6 below are positions in salesmanViews(): both open inside this frame
    // with the sidebar following, while the receipt entry is opened through openPage().
    action("topBarCustomers", QStringLiteral("👥"), QStringLiteral("Customers"),
           salesman_ui::hasPage(ctx_, page::salesmanCustomers), [this] { selectView(3); });
    action("topBarOrders", QStringLiteral("🛍"), QStringLiteral("Orders"), salesman_ui::hasPage(ctx_, page::orderList),
           [this] { selectView(6); });
    row->addStretch(1);
    // The desktop's pull-to-refresh, as on the narrow layout's app bar.
    action("topBarRefresh", QStringLiteral("⟳"), QStringLiteral("Refresh"), true, [this] { loadDashboardData(); });
    // The records waiting on the device show here too while offline, when
    // the banner only says so.
    if (ctx_.syncStatus) row->addWidget(new SyncStatusIndicator(*ctx_.syncStatus, bar));
    return bar;
}

// Wraps the home in the role shell, whose app bar carries the title and the refresh action.
// narrowHolder_ is the layout of body, so moveInto() puts the home inside the shell.
void SalesmanDashboard::buildNarrow() {
    narrowFrame_ = new QWidget(this);
    narrowFrame_->setObjectName(QStringLiteral("salesmanNarrowLayout"));
    auto* column = new QVBoxLayout(narrowFrame_);
    column->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("salesmanShellBody"));
    narrowHolder_ = new QVBoxLayout(body);
    narrowHolder_->setContentsMargins(0, 0, 0, 0);
    // retranslate() puts the same title together again after a language change; the two have to
    // stay alike.
    const QString title = salesman_ui::texts(ctx_).text(Txt::welcome) + QStringLiteral(", ") + q(salesman_.salesmanName);
    shell_ = new RoleBasedShell(ctx_, UserRole::salesman, title, body, narrowFrame_);
    // The desktop's pull-to-refresh.
    shell_->appBar()->addRefreshAction(QStringLiteral("refreshHome"), [this] { loadDashboardData(); });
    column->addWidget(shell_);
    layout()->addWidget(narrowFrame_);
}

// Makes both the start button and the green strip of a running trip up front. refreshBanners()
// then shows one and hides the other, so no widget is built when a trip starts or ends.
QWidget* SalesmanDashboard::buildTripBanner(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("tripBanner"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    startTrip_ = new QPushButton(QStringLiteral("▶  Start New Trip"), box);
    startTrip_->setObjectName(QStringLiteral("startTripButton"));
    startTrip_->setMinimumHeight(44);
    // The single arg() fills both places marked %1, text and border, so they share one colour. The
    // disabled rule greys the button while a trip cannot be started.
    startTrip_->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: %1; border: 2px solid %1; border-radius: 10px; font-weight: bold; }"
        "QPushButton:disabled { color: #9E9E9E; border-color: #BDBDBD; }")
                                  .arg(kSalesmanBlue));
    connect(startTrip_, &QPushButton::clicked, this, &SalesmanDashboard::startTrip);
    column->addWidget(startTrip_);

    activeTrip_ = new QWidget(box);
    activeTrip_->setObjectName(QStringLiteral("activeTripStrip"));
    activeTrip_->setAttribute(Qt::WA_StyledBackground);
    activeTrip_->setStyleSheet(QStringLiteral("#activeTripStrip { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                              " stop:0 #43A047, stop:1 #1B5E20); border-radius: 12px; }"));
    auto* row = new QHBoxLayout(activeTrip_);
    row->setContentsMargins(14, 10, 10, 10);
    auto* icon = new QLabel(QStringLiteral("🚚"), activeTrip_);
    icon->setStyleSheet(QStringLiteral("color: white; font-size: 22px;"));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Trip Active"), activeTrip_);
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 15px;"));
    texts->addWidget(title);
    auto* sub = new QLabel(QStringLiteral("Sales & receipts are being tracked"), activeTrip_);
    sub->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 220); font-size: 12px;"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    endTrip_ = new QPushButton(QStringLiteral("End Trip"), activeTrip_);
    endTrip_->setObjectName(QStringLiteral("endTripButton"));
    endTrip_->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #1B5E20; border-radius: 8px;"
                                           " padding: 6px 14px; font-weight: bold; }"));
    connect(endTrip_, &QPushButton::clicked, this, &SalesmanDashboard::endTrip);
    row->addWidget(endTrip_);
    column->addWidget(activeTrip_);
    return box;
}

// ---- Views -------------------------------------------------------------------------

void SalesmanDashboard::selectView(int index) {
    // An index outside the list is ignored, and so is a view whose page does not exist: the
    // current view stays as it is.
    if (index < 0 || index >= kViewCount) return;
    const SalesmanView& v = salesmanViews()[static_cast<std::size_t>(index)];
    if (!v.page.isEmpty() && !salesman_ui::hasPage(ctx_, v.page)) return;
    // Has to be worked out before selectedIndex_ is overwritten. Going from view 2 to 0 gives true
    // and reads the figures again; choosing the home while on it gives false.
    const bool backHome = index == 0 && selectedIndex_ != 0;
    selectedIndex_ = index;
    // Until the wide frame is built there is nothing to switch, so the choice is just remembered
    // and buildWide() opens it.
    if (!content_) return;
    if (index == 0) {
        content_->setCurrentIndex(0);
        // Sales made in another view since count at once.
        if (backHome) loadDashboardData();
    } else {
        // A page is made when first opened and then kept, so coming back finds it as it was left.
        // The QPointer turns null if the page is destroyed, and the next visit makes a new one.
        QPointer<QWidget>& view = views_[index];
        if (!view) {
            view = salesman_ui::makePage(ctx_, v.page);
            if (!view) return;
            content_->addWidget(view);
        }
        content_->setCurrentWidget(view);
        // The keyboard goes on in the view chosen, not in the menu.
        focusFirstField(view);
    }
    updateHighlight();
}

// Gives null both for a view not opened yet and for one whose page has since been destroyed. It
// looks with find(), so asking adds no entry to views_.
QWidget* SalesmanDashboard::viewAt(int index) const {
    const auto it = views_.find(index);
    return it == views_.end() ? nullptr : it->second.data();
}

void SalesmanDashboard::updateHighlight() {
    for (int i = 0; i < static_cast<int>(sidebarItems_.size()); ++i) {
        QPushButton* b = sidebarItems_[static_cast<std::size_t>(i)];
        if (!b) continue;
        const bool selected = i == selectedIndex_;
        // The property makes the selected state readable from outside; the look itself comes from
        // the style sheet set next.
        b->setProperty("selected", selected);
        b->setStyleSheet(salesmanRowStyle(selected));
    }
}

// Sets the rows' texts for the current language, both when the sidebar is built and after a
// change. Just the first label is translated, the others come from the list as they stand.
void SalesmanDashboard::labelSidebar() {
    const AppLocalizations& t = salesman_ui::texts(ctx_);
    const auto& views = salesmanViews();
    for (std::size_t i = 0; i < sidebarItems_.size(); ++i)
        if (QPushButton* b = sidebarItems_[i])
            b->setText(views[i].icon + QStringLiteral("   ") + (i == 0 ? t.text(Txt::dashboard) : views[i].label));
    updateHighlight();
}

// Works whichever frames exist: without a sidebar sidebarItems_ is empty, and shell_ is tested.
// Marking the view stale has the same figures drawn again in the new language without a new read.
void SalesmanDashboard::retranslate() {
    const AppLocalizations& t = salesman_ui::texts(ctx_);
    labelSidebar();
    if (shell_) shell_->setTitle(t.text(Txt::welcome) + QStringLiteral(", ") + q(salesman_.salesmanName));
    viewStale_ = true;
    showFigures();
}

// ---- Banners and the trip -----------------------------------------------------------

void SalesmanDashboard::refreshBanners() {
    // The wide strip exists once its frame has been built, the narrow one from the constructor on.
    // The narrow strip travels with the home body into the wide frame, so it has to be switched
    // off there or two strips would show.
    if (wideSyncBanner_) wideSyncBanner_->refresh(wide_);
    narrowSyncBanner_->refresh(!wide_);
    const std::optional<TripModel> trip = ctx_.trips ? ctx_.trips->activeTrip() : std::nullopt;
    // Four facts decide the banner: whether a trip is active, whether the service is loading,
    // whether the look for a trip has been answered, and whether a start is under way.
    const salesman::TripBanner b = salesman::tripBannerFor(trip.has_value(), ctx_.trips && ctx_.trips->isLoading(),
                                                           tripLoadAnswered_, starting_);
    startTrip_->setVisible(!b.active);
    startTrip_->setEnabled(b.startEnabled);
    startTrip_->setToolTip(tripLoadAnswered_ ? QString() : QStringLiteral("Looking for an active trip..."));
    activeTrip_->setVisible(b.active);
    // Ending a trip goes through the closing page, so without that page the button is not offered.
    endTrip_->setVisible(salesman_ui::hasPage(ctx_, page::tripClose));
}

void SalesmanDashboard::afterSyncChange() {
    const bool online = ctx_.syncStatus && ctx_.syncStatus->isOnline();
    // A look for the active trip that failed offline is tried again.
    if (online && !wasOnline_ && !tripLoadAnswered_) loadActiveTrip();
    wasOnline_ = online;
    // Counts are compared just between moments when no sync runs. With 3 records waiting, the
    // changes during a sync are passed over; when it ends at 0, 0 is less than 3 and the figures
    // are read again. A new record made offline takes the count from 0 to 1, which is noted but
    // loads nothing.
    if (ctx_.syncStatus && !ctx_.syncStatus->isSyncing()) {
        const int pending = ctx_.syncStatus->pendingSyncCount();
        if (online && pending < pendingAtRest_) loadDashboardData();
        pendingAtRest_ = pending;
    }
    refreshBanners();
}

void SalesmanDashboard::loadActiveTrip() {
    // One look at a time: a second call while one is running just refreshes the banners.
    if (!ctx_.trips || tripLoadRunning_) {
        refreshBanners();
        return;
    }
    tripLoadRunning_ = true;
    refreshBanners();
    runAsync(
        this, [trips = ctx_.trips, id = salesman_.salesmanId] { return trips->loadActiveTrip(id); },
        [this](bool answered) {
            tripLoadRunning_ = false;
            // Set on a real answer and not taken back here. After a look without one it stays
            // false, the start button keeps its "Looking for an active trip..." hint, and
            // afterSyncChange() tries again when the connection returns.
            if (answered) tripLoadAnswered_ = true;
            refreshBanners();
        },
        [this](const QString&) {
            tripLoadRunning_ = false;
            refreshBanners();
        },
        AsyncOptions{.busy = false});
}

void SalesmanDashboard::startTrip() {
    // Until the look for an active trip is answered, one may already be running, so no start is
    // allowed. starting_ stops a second click while the first start is still on its way.
    if (!ctx_.trips || starting_ || !tripLoadAnswered_) return;
    starting_ = true;
    refreshBanners();
    runAsync(
        this,
        [trips = ctx_.trips, id = salesman_.salesmanId, name = salesman_.salesmanName] {
            trips->startTrip(id, name);
        },
        [this] {
            // Cleared on success and on failure alike, before the banners are refreshed; left set,
            // it would block each later start at the test above.
            starting_ = false;
            refreshBanners();
            showSuccess(this, QStringLiteral("Trip started!"));
        },
        [this](const QString& error) {
            starting_ = false;
            refreshBanners();
            showError(this, QStringLiteral("Error: ") + error);
        },
        AsyncOptions{.busy = false});
}

void SalesmanDashboard::endTrip() {
    // The page may close after the dashboard is gone, so the callback holds a QPointer and tests
    // it.
    salesman_ui::openPage(ctx_, page::tripClose, [self = QPointer<SalesmanDashboard>(this)](const std::any& result) {
        // The pointer form of any_cast gives null for an empty result or another type instead of
        // throwing. Leaving the page without closing the trip therefore reads nothing again.
        const bool* closed = std::any_cast<bool>(&result);
        if (self && closed && *closed) self->loadDashboardData();
    });
}

}  // namespace tallyvo

#include "moc_salesman_dashboard.cpp"
