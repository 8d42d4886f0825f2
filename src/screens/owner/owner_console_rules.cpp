/*
 * Decides what the owner console offers: its sidebar, drawer, quick actions, tabs and accountant
 * cards, along with the sync banner and a few page rules. Each menu is a fixed list built on first
 * use, and a matching offered function copies out the entries that pass isOffered for the given
 * page table and user. The sidebar and drawer then go through dropEmptyHeadings, which must run
 * after that filter because only then is it known which captions have lost their entries. Page
 * numbers tie the lists together, and the drawer also refers to tabs by position.
 */
#include "screens/owner/owner_console_rules.h"

#include "core/access_policy.h"
#include "core/console_pages.h"
#include "utils/formats.h"

namespace tallyvo::console {

// The order of the tests is the priority: offline hides syncing, and syncing hides the pending
// count. With no connection and 5 items waiting, the offline text is shown and the 5 is not
// mentioned. A pending count of 0 or less, when online and idle, gives the default state.
BannerState bannerFor(bool online, bool syncing, int pending) {
    if (!online)
        return {BannerKind::Offline, QStringLiteral("You're offline — data saved locally"),
                QStringLiteral("#F44336"), false};
    if (syncing) return {BannerKind::Syncing, QStringLiteral("Syncing data..."), QStringLiteral("#FFC107"), false};
    if (pending > 0)
        return {BannerKind::Pending, QString::number(pending) + QStringLiteral(" items pending sync"),
                QStringLiteral("#FF9800"), true};
    return {};
}

// Pages 12 and 25 count as one screen in either order; any other two pages match only when their
// numbers are equal.
bool sameScreen(int a, int b) {
    if (a == b) return true;
    return (a == 12 && b == 25) || (a == 25 && b == 12);
}

// These nine numbers are exactly the pages in quickActions, so a new entry form has to be added in
// both places.
bool isEntryForm(int page) { return (page >= 35 && page <= 42) || page == 46; }

// Both conditions must hold: the page exists in this console's table and the access policy lets
// the user open it. A missing user is handed on to the policy, which makes that decision.
bool isOffered(int page, const ConsolePageTable& table, const std::optional<UserModel>& user) {
    return table.contains(page) && mayOpenConsolePage(page, user);
}

// A label with a text id is looked up by that id; one without is looked up by its English wording,
// so rewording such a label also changes its lookup key.
QString Label::in(const AppLocalizations& texts) const {
    return translated ? texts.text(*translated) : texts.translate(english);
}

namespace {

using SK = SidebarEntry::Kind;

// The literals hold symbols outside ASCII, so they are decoded as UTF-8 explicitly.
SidebarEntry item(const char* english, int page, const char* icon, std::optional<Txt> t = std::nullopt) {
    return {SK::Item, {QString::fromUtf8(english), t}, page, QString::fromUtf8(icon)};
}
SidebarEntry caption(const char* text) { return {SK::Caption, {QString::fromUtf8(text), {}}, -1, {}}; }

// Keeps a caption (or gap) only when an entry of `isContent` follows it
// before the next caption or gap.
template <class E, class IsHeading>
std::vector<E> dropEmptyHeadings(std::vector<E> entries, IsHeading isHeading) {
    std::vector<E> out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (isHeading(entries[i])) {
            // Looking one entry ahead is enough, since a heading directly before another heading,
            // or at the end, has nothing under it. For caption A, caption B, item, A is dropped
            // and B stays.
            const bool hasContent = i + 1 < entries.size() && !isHeading(entries[i + 1]);
            if (!hasContent) continue;
        }
        out.push_back(entries[i]);
    }
    return out;
}

}  // namespace

// The order here is the order of the menu, and a caption covers the items up to the next caption
// or gap. The list is never changed after it is built, so callers may hold the reference.
const std::vector<SidebarEntry>& sidebarEntries() {
    static const std::vector<SidebarEntry> entries = {
        item("Dashboard", 0, "▦", Txt::dashboard),
        caption("MANAGEMENT"),
        item("Products", 3, "▣", Txt::products),
        item("Customers", 15, "☺", Txt::customers),
        item("Suppliers", 4, "⛟", Txt::suppliers),
        item("Users", 6, "♟"),
        caption("SALES & PURCHASES"),
        item("Recent Transactions", 32, "⇅"),
        item("Orders", 7, "✎", Txt::orders),
        item("Sales", 16, "₨", Txt::sales),
        item("Purchases", 17, "⊕", Txt::purchases),
        item("Sales Returns", 24, "↩"),
        item("Expenses", 5, "⊖", Txt::expenses),
        caption("INVENTORY"),
        item("Godown Stock", 8, "▤"),
        item("Van Stock", 19, "⛟"),
        item("Stock Counting", 20, "✓", Txt::stockCounting),
        item("Routes", 18, "⇄"),
        item("Low Stock Alerts", 26, "⚠"),
        caption("REPORTS & ANALYTICS"),
        item("Analytics", 1, "◔"),
        item("Locations", 9, "⌖"),
        item("Commissions", 10, "%"),
        item("Product Profit", 11, "▲", Txt::productProfit),
        item("Customer Report", 12, "☰"),
        item("Outstanding Aging", 23, "⌛"),
        item("Customer Ledger", 25, "≡"),
        item("Supplier Ledger", 27, "≣"),
        item("Profit & Loss", 29, "±", Txt::profitAndLoss),
        item("Payment Reminders", 30, "◉"),
        item("Price History", 31, "↗"),
        item("Dead Stock", 33, "⌧"),
        item("Trip Reports", 43, "⚐"),
        item("Vehicle Management", 45, "⚒"),
        caption("ADMIN TOOLS"),
        item("Staff Profiles", 44, "♙"),
        item("Export Data", 13, "⇩"),
        item("Targets & Tiers", 14, "◎"),
        item("Backup & Restore", 28, "⟲"),
        item("Import Products", 21, "⇪"),
        item("Import Customers", 22, "⇪"),
        item("Activity Log", 34, "☷"),
        item("Monthly Closing", 47, "▥"),
        {SK::Gap, {}, -1, {}},
        item("Settings", 2, "⚙", Txt::settings),
    };
    return entries;
}

std::vector<SidebarEntry> offeredSidebar(const ConsolePageTable& table,
                                         const std::optional<UserModel>& user) {
    std::vector<SidebarEntry> kept;
    // Captions and the gap have page -1 and skip the access test; they are all kept for now and
    // sorted out below.
    for (const SidebarEntry& e : sidebarEntries())
        if (e.kind != SK::Item || isOffered(e.page, table, user)) kept.push_back(e);
    // The gap counts as a heading, so it disappears together with Settings when that page is
    // refused.
    return dropEmptyHeadings(std::move(kept), [](const SidebarEntry& e) { return e.kind != SK::Item; });
}

const std::vector<QuickAction>& quickActions() {
    static const std::vector<QuickAction> actions = {
        {QStringLiteral("Sale"), 35, QStringLiteral("₨")},
        {QStringLiteral("Purchase"), 36, QStringLiteral("⊕")},
        {QStringLiteral("Product"), 37, QStringLiteral("▣")},
        {QStringLiteral("Customer"), 38, QStringLiteral("☺")},
        {QStringLiteral("Supplier"), 39, QStringLiteral("⛟")},
        {QStringLiteral("Return"), 40, QStringLiteral("↩")},
        {QStringLiteral("Expense"), 41, QStringLiteral("⊖")},
        {QStringLiteral("Receipt"), 42, QStringLiteral("✉")},
        {QStringLiteral("Payment"), 46, QStringLiteral("⇧")},
    };
    return actions;
}

std::vector<QuickAction> offeredQuickActions(const ConsolePageTable& table,
                                             const std::optional<UserModel>& user) {
    std::vector<QuickAction> out;
    for (const QuickAction& a : quickActions())
        if (isOffered(a.page, table, user)) out.push_back(a);
    return out;
}

// The position in this list is the tab number that tabRow entries in the drawer use. Moving or
// inserting a tab here means changing those numbers too.
const std::vector<TabEntry>& tabs() {
    static const std::vector<TabEntry> entries = {
        {{QStringLiteral("Dashboard"), Txt::dashboard}, 0, true, true},
        {{QStringLiteral("Analytics"), std::nullopt}, 1, false, false},
        {{QStringLiteral("Settings"), Txt::settings}, 2, true, false},
        // The feed carries its own title bar, as Analytics does.
        {{QStringLiteral("Transactions"), std::nullopt}, 32, false, false},
    };
    return entries;
}

namespace {

using DK = DrawerEntry::Kind;

DrawerEntry row(const char* english, int page, std::optional<Txt> t = std::nullopt) {
    return {DK::Row, {QString::fromUtf8(english), t}, page, -1};
}
// A row leads either to a page or to a tab; the unused one is -1, and offeredDrawer tells them
// apart by tab being 0 or more.
DrawerEntry tabRow(const char* english, int tab, std::optional<Txt> t) {
    return {DK::Row, {QString::fromUtf8(english), t}, -1, tab};
}
DrawerEntry drawerCaption(const char* text) { return {DK::Caption, {QString::fromUtf8(text), {}}, -1, -1}; }

}  // namespace

// Page 12 and page 25 both appear as "Customer Ledger", the pair that sameScreen treats as equal.
// "Dashboard" is tab 0 and "Dashboard Charts" is page 0, so both pass or fail the same access
// test.
const std::vector<DrawerEntry>& drawerEntries() {
    static const std::vector<DrawerEntry> entries = {
        tabRow("Dashboard", 0, Txt::dashboard),
        drawerCaption("MANAGEMENT"),
        row("Products", 3, Txt::products),
        row("Customers", 15, Txt::customers),
        row("Suppliers", 4, Txt::suppliers),
        row("Users", 6),
        drawerCaption("SALES & PURCHASES"),
        tabRow("Recent Transactions", 3, std::nullopt),
        row("Orders", 7, Txt::orders),
        row("Sales", 16, Txt::sales),
        row("Purchases", 17, Txt::purchases),
        row("Expenses", 5, Txt::expenses),
        row("Sales Returns", 24),
        row("Receipt Entry", 42, Txt::receiptEntry),
        drawerCaption("INVENTORY"),
        row("Godown Stock", 8),
        row("Van Stock", 19),
        row("Stock Counting", 20, Txt::stockCounting),
        row("Routes", 18),
        row("Low Stock Alerts", 26),
        drawerCaption("REPORTS & ANALYTICS"),
        tabRow("Analytics", 1, std::nullopt),
        row("Dashboard Charts", 0),
        row("Locations", 9),
        row("Commissions", 10),
        row("Product Profit", 11, Txt::productProfit),
        row("Customer Ledger", 12),
        row("Outstanding Aging", 23),
        row("Customer Ledger", 25),
        row("Supplier Ledger", 27),
        row("Profit & Loss", 29, Txt::profitAndLoss),
        row("Payment Reminders", 30),
        row("Product Price History", 31),
        row("Dead Stock Report", 33),
        row("Export Data", 13),
        row("Backup & Restore", 28),
        row("Activity Log", 34),
        row("Monthly Closing", 47),
        {DK::Divider, {}, -1, -1},
        tabRow("Settings", 2, Txt::settings),
        {DK::Logout, {QStringLiteral("Logout"), std::nullopt}, -1, -1},
    };
    return entries;
}

std::vector<DrawerEntry> offeredDrawer(const ConsolePageTable& table,
                                       const std::optional<UserModel>& user) {
    std::vector<DrawerEntry> kept;
    for (const DrawerEntry& e : drawerEntries()) {
        // Logout is not a Row, so it is kept whatever the user may open.
        if (e.kind != DK::Row) {
            kept.push_back(e);
            continue;
        }
        // A tab row has no page of its own, so the tab's page is checked instead: "Recent
        // Transactions" is tab 3, which gives page 32. The index is not range-checked, so it must
        // stay below the number of tabs.
        const int page = e.tab >= 0 ? tabs()[static_cast<std::size_t>(e.tab)].page : e.page;
        if (isOffered(page, table, user)) kept.push_back(e);
    }
    // Logout is not a heading and always comes last, so the divider stays even when Settings is
    // refused, unlike the gap in the sidebar.
    return dropEmptyHeadings(std::move(kept), [](const DrawerEntry& e) {
        return e.kind == DK::Caption || e.kind == DK::Divider;
    });
}

const std::vector<AccountantCard>& accountantCards() {
    static const std::vector<AccountantCard> cards = {
        {QStringLiteral("Expenses"), 5, QStringLiteral("✉"), QStringLiteral("#FF9800")},
        {QStringLiteral("Sales Orders"), 7, QStringLiteral("✎"), QStringLiteral("#2196F3")},
        {QStringLiteral("Purchases (Bills)"), 17, QStringLiteral("⊕"), QStringLiteral("#009688")},
        {QStringLiteral("Export Data"), 13, QStringLiteral("⇩"), QStringLiteral("#9C27B0")},
        {QStringLiteral("Staff Profiles"), 44, QStringLiteral("♙"), QStringLiteral("#3F51B5")},
        {QStringLiteral("Recent Transactions"), 32, QStringLiteral("⇅"), QStringLiteral("#388E3C")},
    };
    return cards;
}

// The cards have no captions, so filtering them is enough and their order is unchanged.
std::vector<AccountantCard> offeredAccountantCards(const ConsolePageTable& table,
                                                   const std::optional<UserModel>& user) {
    std::vector<AccountantCard> out;
    for (const AccountantCard& c : accountantCards())
        if (isOffered(c.page, table, user)) out.push_back(c);
    return out;
}

QString wholeRupees(double amount) {
    return QString::fromStdString(fmt::moneyWhole(amount));
}

// Zero counts as a profit and gets the blue; a value that is not a number fails the comparison and
// gets the red.
QString netProfitColour(double netProfit) {
    return netProfit >= 0 ? QStringLiteral("#2196F3") : QStringLiteral("#F44336");
}

}  // namespace tallyvo::console
