#include "components/role_menus.h"

#include <QDebug>

#include <exception>
#include <optional>

#include "core/app_context.h"
#include "core/navigator.h"
#include "core/page_registry.h"
#include "core/route_args.h"
#include "core/route_table.h"
#include "l10n/app_localizations.h"
#include "l10n/language_provider.h"
#include "services/session.h"

namespace tallyvo {
namespace {

struct Row {
    const char* icon;
    std::optional<Txt> text;  // none: the English label, looked up in the screen texts
    const char* english;
    const QString* page;
    const char* route;
};

constexpr const char* kNoRoute = "";

Row pageRow(const char* icon, Txt text, const QString& target) {
    return {icon, text, "", &target, kNoRoute};
}
Row routeRow(const char* icon, Txt text, const char* route) {
    return {icon, text, "", nullptr, route};
}

std::vector<MenuItem> build(const std::vector<Row>& rows, const AppLocalizations& texts) {
    std::vector<MenuItem> items;
    items.reserve(rows.size());
    for (const Row& r : rows) {
        items.push_back({QString::fromUtf8(r.icon),
                         r.text ? texts.text(*r.text) : texts.translate(QString::fromUtf8(r.english)),
                         r.page ? *r.page : QString(), QString::fromUtf8(r.route)});
    }
    return items;
}

// Several labels share one page on purpose ("Customer Entry" opens the
// customer list, "Customer Profit" the ledger, and so on).
const std::vector<Row>& salesmanMenu() {
    static const std::vector<Row> rows = {
        routeRow("▦", Txt::dashboard, "/salesman"),
        pageRow("☺", Txt::customerEntry, page::customerList),
        pageRow("⊕", Txt::salesEntry, page::salesEntry),
        pageRow("☰", Txt::salesList, page::salesList),
        pageRow("☷", Txt::customerList, page::customerList),
        pageRow("✎", Txt::orderEntry, page::orderList),
        pageRow("⛁", Txt::orderView, page::orderList),
        pageRow("⛟", Txt::vanStockView, page::vanStockReport),
        pageRow("¤", Txt::commissionView, page::commission),
        pageRow("◎", Txt::salesTarget, page::performance),
        pageRow("✉", Txt::receiptEntry, page::receiptEntry),
    };
    return rows;
}

const std::vector<Row>& storekeeperMenu() {
    static const std::vector<Row> rows = {
        routeRow("▦", Txt::dashboard, "/storekeeper"),
        pageRow("⛁", Txt::orderView, page::orderList),
        pageRow("▤", Txt::stockView, page::productList),
        pageRow("⛟", Txt::vanStockView, page::vanLoading),
        pageRow("⇪", Txt::vanLoading, page::vanLoading),
        pageRow("☑", Txt::stockCounting, page::productList),
        pageRow("⇩", Txt::vanStockUnload, page::vanReturn),
        pageRow("⇅", Txt::stockAdjustment, page::stockAdjustment),
        {"☑", std::nullopt, "My Counting Tasks", nullptr, "/stock-counting/list"},
    };
    return rows;
}

const std::vector<Row>& accountantMenu() {
    static const std::vector<Row> rows = {
        routeRow("▦", Txt::dashboard, "/owner"),
        pageRow("⊕", Txt::salesEntry, page::salesEntry),
        routeRow("⛍", Txt::purchaseEntry, "/purchases"),
        pageRow("☰", Txt::salesList, page::salesList),
        routeRow("☷", Txt::purchaseList, "/purchases"),
        pageRow("☺", Txt::customerList, page::customerList),
        pageRow("✎", Txt::orderEntry, page::orderList),
        pageRow("⛁", Txt::orderView, page::orderList),
        pageRow("▤", Txt::stockView, page::productList),
        pageRow("⛟", Txt::vanStockView, page::vanLoading),
        pageRow("☑", Txt::stockCounting, page::productList),
        pageRow("✉", Txt::receiptEntry, page::receiptEntry),
        {"₨", std::nullopt, "Supplier Payment", &page::supplierPaymentEntry, kNoRoute},
        pageRow("¤", Txt::commissionView, page::commissionReport),
        pageRow("≣", Txt::expenses, page::expenseList),
        routeRow("◎", Txt::salesTargetView, "/owner"),
        pageRow("☻", Txt::suppliers, page::supplierList),
        pageRow("↗", Txt::productProfit, page::productProfitReport),
        pageRow("▥", Txt::customerProfit, page::customerLedger),
        pageRow("¤", Txt::salesProfit, page::commissionReport),
        routeRow("⌂", Txt::bankEntry, "/owner"),
        routeRow("⇄", Txt::cashFlow, "/owner"),
        routeRow("▮", Txt::profitAndLoss, "/owner"),
        routeRow("⚖", Txt::balanceSheet, "/owner"),
    };
    return rows;
}

const Row kMore{"⋯", Txt::more, "", nullptr, kNoRoute};

const std::vector<Row>& salesmanBar() {
    static const std::vector<Row> rows = {
        routeRow("⌂", Txt::home, "/salesman"),
        pageRow("⊕", Txt::newSale, page::salesEntry),
        pageRow("☺", Txt::customers, page::customerList),
        pageRow("⛁", Txt::orders, page::orderList),
        pageRow("✉", Txt::receiptEntry, page::receiptEntry),
    };
    return rows;
}

const std::vector<Row>& storekeeperBar() {
    static const std::vector<Row> rows = {
        routeRow("⌂", Txt::home, "/storekeeper"),
        pageRow("⇪", Txt::loadVan, page::vanLoading),
        pageRow("⇩", Txt::returnStock, page::vanReturn),
        pageRow("▤", Txt::stock, page::productList),
        kMore,
    };
    return rows;
}

const std::vector<Row>& accountantBar() {
    static const std::vector<Row> rows = {
        routeRow("⌂", Txt::home, "/owner"),
        pageRow("⊕", Txt::sales, page::salesEntry),
        pageRow("≣", Txt::expenses, page::expenseList),
        pageRow("◔", Txt::reports, page::commissionReport),
        kMore,
    };
    return rows;
}

}  // namespace

std::vector<MenuItem> menuItemsForRole(UserRole role, const AppLocalizations& texts) {
    switch (role) {
        case UserRole::salesman: return build(salesmanMenu(), texts);
        case UserRole::storekeeper: return build(storekeeperMenu(), texts);
        case UserRole::accountant:
        case UserRole::owner: break;
    }
    return build(accountantMenu(), texts);
}

std::vector<MenuItem> bottomNavItemsForRole(UserRole role, const AppLocalizations& texts) {
    switch (role) {
        case UserRole::salesman: return build(salesmanBar(), texts);
        case UserRole::storekeeper: return build(storekeeperBar(), texts);
        case UserRole::accountant:
        case UserRole::owner: break;
    }
    return build(accountantBar(), texts);
}

QString roleDisplayName(UserRole role, const AppLocalizations& texts) {
    Txt name = Txt::accountant;
    switch (role) {
        case UserRole::owner: name = Txt::owner; break;
        case UserRole::accountant: name = Txt::accountant; break;
        case UserRole::storekeeper: name = Txt::storekeeper; break;
        case UserRole::salesman: name = Txt::salesman; break;
    }
    return texts.text(name) + QLatin1Char(' ') + texts.text(Txt::dashboard);
}

QString menuText(const QString& label) {
    QString text = label;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

bool isMenuItemAvailable(const AppContext& ctx, const MenuItem& item) {
    if (item.caption) return true;
    if (!item.page.isEmpty()) return ctx.pages && ctx.pages->contains(item.page);
    if (!item.routeName.isEmpty())
        return ctx.navigator && ctx.navigator->routes().contains(item.routeName);
    return true;  // "More"
}

void openMenuItem(AppContext& ctx, const MenuItem& item) {
    if (item.caption || !ctx.navigator) return;
    if (!item.page.isEmpty()) {
        const PageFactory* factory = ctx.pages ? ctx.pages->find(item.page) : nullptr;
        if (!factory) return;
        QWidget* page = nullptr;
        try {
            page = (*factory)(ctx, std::any());
        } catch (const std::exception& e) {
            qWarning().noquote() << "Cannot open" << item.page << ":" << e.what();
        }
        if (page) ctx.navigator->pushPage(page, true);
        return;
    }
    if (item.routeName.isEmpty()) return;
    if (item.consolePage >= 0) {
        ctx.navigator->clearAndPush(item.routeName, ConsolePageArgs{item.consolePage});
        return;
    }
    if (item.routeName == QStringLiteral("/salesman")) {
        // The route takes the salesman's id and name; an entry carries none,
        // so give it the signed-in salesman rather than an empty home.
        SalesmanArgs args;
        if (ctx.session)
            if (const auto user = ctx.session->currentUser()) {
                args.salesmanId = user->id;
                args.salesmanName = user->name;
            }
        ctx.navigator->push(item.routeName, args);
        return;
    }
    ctx.navigator->push(item.routeName);
}

namespace {
OwnerMenuSource& ownerMenuSource() {
    static OwnerMenuSource source;
    return source;
}

OwnerMenuSource& salesmanMenuSource() {
    static OwnerMenuSource source;
    return source;
}
}  // namespace

void setOwnerMenuSource(OwnerMenuSource source) { ownerMenuSource() = std::move(source); }
void setSalesmanMenuSource(OwnerMenuSource source) { salesmanMenuSource() = std::move(source); }

std::vector<MenuItem> sidebarMenuFor(AppContext& ctx) {
    const auto user = ctx.session ? ctx.session->currentUser() : std::nullopt;
    if (!user) return {};
    if (user->role == UserRole::owner) return ownerMenuSource() ? ownerMenuSource()(ctx) : std::vector<MenuItem>{};
    if (user->role == UserRole::salesman && salesmanMenuSource()) return salesmanMenuSource()(ctx);
    const AppLocalizations& texts =
        ctx.language ? ctx.language->texts() : AppLocalizations::forDisplay(QStringLiteral("en"));
    std::vector<MenuItem> items;
    for (MenuItem& item : menuItemsForRole(user->role, texts))
        if (isMenuItemAvailable(ctx, item)) items.push_back(std::move(item));
    return items;
}

}  // namespace tallyvo
