/*
 * Checks the rules behind the owner console and its notification panel as plain functions, without
 * opening a window. The console half feeds page tables and user roles into the menu functions and
 * compares what is left of the sidebar, drawer, quick actions and cards. The panel half turns
 * trucks and audit log entries into alerts, segments, groups and visible parts, with the current
 * time passed in so that results do not depend on the day of the run. Many tests walk a table of
 * cases, most of them set around the limits where a result changes.
 */
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

#include <set>

#include "core/console_pages.h"
#include "l10n/app_localizations.h"
#include "screens/owner/notification_overlay_rules.h"
#include "screens/owner/owner_console_rules.h"

namespace tallyvo {
namespace {

UserModel as(UserRole role) {
    UserModel u;
    u.id = "u1";
    u.role = role;
    return u;
}

// A page counts as existing once its number is added. The builders return null because the menu
// tests depend on which numbers are present, not on the widgets.
ConsolePageTable tableOf(std::initializer_list<int> numbers) {
    ConsolePageTable t;
    for (int n : numbers) t.add(n, [](AppContext&) -> QWidget* { return nullptr; });
    return t;
}

// Registers 0 to 47 inclusive, so anything left out of a menu with this table is left out because
// of the user or the menu's own list, not for want of a page.
ConsolePageTable fullTable() {
    ConsolePageTable t;
    for (int n = 0; n <= 47; ++n) t.add(n, [](AppContext&) -> QWidget* { return nullptr; });
    return t;
}

TEST(ConsoleRules, WidthRuleAndScreenSharing) {
    // The limit itself is still narrow: 800 is not wide, 801 is.
    EXPECT_FALSE(console::isWide(800));
    EXPECT_TRUE(console::isWide(801));
    // Pages 12 and 25 share a screen in either direction, and a page shares one with itself.
    EXPECT_TRUE(console::sameScreen(12, 25));
    EXPECT_TRUE(console::sameScreen(25, 12));
    EXPECT_TRUE(console::sameScreen(7, 7));
    EXPECT_FALSE(console::sameScreen(12, 13));
    for (int p : {35, 36, 37, 38, 39, 40, 41, 42, 46}) EXPECT_TRUE(console::isEntryForm(p)) << p;
    // These are mostly the direct neighbours of the entry forms: 34 and 43 lie just outside 35 to
    // 42, while 45 and 47 enclose the single form 46.
    for (int p : {0, 34, 43, 45, 47}) EXPECT_FALSE(console::isEntryForm(p)) << p;
}

TEST(ConsoleRules, BannerRowsInOrder) {
    using K = console::BannerKind;
    struct Case {
        bool online, syncing;
        int pending;
        K kind;
        const char* text;
        bool syncNow;
    };
    // The rows fix the precedence. Being offline wins over syncing and over any pending count,
    // syncing wins over pending, and the count shows only when online and idle. That last state is
    // also the one that offers the sync button, so 9 pending items during a sync give "Syncing
    // data..." without it.
    const Case cases[] = {
        {true, false, 0, K::None, "", false},
        {false, false, 5, K::Offline, "You're offline — data saved locally", false},
        {false, true, 0, K::Offline, "You're offline — data saved locally", false},
        {true, true, 9, K::Syncing, "Syncing data...", false},
        {true, false, 1, K::Pending, "1 items pending sync", true},
        {true, false, 12, K::Pending, "12 items pending sync", true},
    };
    for (const Case& c : cases) {
        const auto s = console::bannerFor(c.online, c.syncing, c.pending);
        EXPECT_EQ(s.kind, c.kind) << c.text;
        EXPECT_EQ(s.text, QString::fromUtf8(c.text));
        EXPECT_EQ(s.syncNow, c.syncNow) << c.text;
    }
}

TEST(ConsoleRules, FullTablesForTheOwner) {
    const auto owner = std::optional<UserModel>(as(UserRole::owner));
    const ConsolePageTable table = fullTable();
    const auto sidebar = console::offeredSidebar(table, owner);
    // The 45 entries are 39 items plus 6 that open no page, such as captions and gaps.
    EXPECT_EQ(sidebar.size(), 45u);
    int items = 0;
    std::set<int> pages;
    for (const auto& e : sidebar)
        if (e.kind == console::SidebarEntry::Kind::Item) {
            ++items;
            pages.insert(e.page);
        }
    EXPECT_EQ(items, 39);
    EXPECT_EQ(pages.size(), 39u);  // no two items share a number
    EXPECT_EQ(console::offeredQuickActions(table, owner).size(), 9u);
    // The drawer: 36 rows, 4 captions, the divider and "Logout"; no admin tools.
    const auto drawer = console::offeredDrawer(table, owner);
    // Equal sizes mean that the owner loses no drawer row when every page exists. The loop below
    // then makes sure that the drawer does not list the given pages at all.
    EXPECT_EQ(drawer.size(), console::drawerEntries().size());
    for (const auto& e : drawer)
        for (int absent : {14, 21, 22, 43, 44, 45}) EXPECT_NE(e.page, absent);
}

TEST(ConsoleRules, MenusLeaveOutMissingAndRefusedPages) {
    // Only pages 0, 3, 6, 35 and 42 exist.
    const ConsolePageTable table = tableOf({0, 3, 6, 35, 42});
    const auto pagesOf = [](const auto& entries) {
        std::vector<int> out;
        for (const auto& e : entries) out.push_back(e.page);
        return out;
    };
    const auto owner = std::optional<UserModel>(as(UserRole::owner));
    const auto accountant = std::optional<UserModel>(as(UserRole::accountant));

    // Owner: Dashboard, the MANAGEMENT caption with Products and Users; the
    // other captions and the gap before the missing Settings go.
    const auto sidebar = console::offeredSidebar(table, owner);
    // A caption carries page -1. It stays only because an item beneath it survived, which is why
    // one -1 is left here.
    EXPECT_EQ(pagesOf(sidebar), (std::vector<int>{0, -1, 3, 6}));
    EXPECT_EQ(sidebar[1].label.english, "MANAGEMENT");
    // Accountant: Users is owner-only.
    EXPECT_EQ(pagesOf(console::offeredSidebar(table, accountant)), (std::vector<int>{0, -1, 3}));
    EXPECT_EQ(pagesOf(console::offeredQuickActions(table, accountant)), (std::vector<int>{35, 42}));

    const auto drawer = console::offeredDrawer(table, accountant);
    std::vector<QString> labels;
    for (const auto& e : drawer) labels.push_back(e.label.english);
    // Of the five pages, the accountant keeps 0, 3, 35 and 42, and Users (6) is refused. Each
    // caption shown has a surviving row below it. The empty label is the divider, which stays
    // together with "Logout" although neither depends on the page table.
    EXPECT_EQ(labels, (std::vector<QString>{"Dashboard", "MANAGEMENT", "Products", "SALES & PURCHASES",
                                            "Receipt Entry", "REPORTS & ANALYTICS", "Dashboard Charts",
                                            "", "Logout"}));

    // Storekeepers and salesmen are offered nothing.
    for (UserRole r : {UserRole::storekeeper, UserRole::salesman}) {
        EXPECT_TRUE(console::offeredSidebar(fullTable(), as(r)).empty());
        EXPECT_TRUE(console::offeredQuickActions(fullTable(), as(r)).empty());
        EXPECT_TRUE(console::offeredAccountantCards(fullTable(), as(r)).empty());
    }
    // With nobody signed in, even a full table offers nothing.
    EXPECT_TRUE(console::offeredSidebar(fullTable(), std::nullopt).empty());
}

TEST(ConsoleRules, EveryLabelTheTextTablesHoldShowsInNepali) {
    const auto& en = AppLocalizations::load(QStringLiteral("en"));
    const auto& ne = AppLocalizations::load(QStringLiteral("ne"));
    std::map<QString, QString> nepaliOf;
    // Pairs both languages by text index, keyed by the English wording. If two texts share the
    // same English, the later index overwrites the earlier one, and a label with that wording is
    // held to the later Nepali form.
    for (std::size_t i = 0; i < kTextCount; ++i)
        nepaliOf[en.text(static_cast<Txt>(i))] = ne.text(static_cast<Txt>(i));
    // A named text shows its named Nepali form; every other label its screen
    // text: no menu row, drawer row or tab is left in English.
    const auto check = [&](const console::Label& label, const char* where) {
        const auto it = nepaliOf.find(label.english);
        if (it != nepaliOf.end()) EXPECT_EQ(label.in(ne), it->second) << where << ": " << label.english.toStdString();
        // This also covers labels missing from the map: one Latin letter in the Nepali form is
        // enough to fail, so an untranslated label cannot slip through.
        EXPECT_FALSE(label.in(ne).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            << where << ": " << label.english.toStdString();
        EXPECT_EQ(label.in(en), label.english) << where;
    };
    // Sidebar captions and gaps are skipped here, whereas the drawer loop below does check its
    // captions and leaves out only the divider.
    for (const auto& e : console::sidebarEntries())
        if (e.kind == console::SidebarEntry::Kind::Item) check(e.label, "sidebar");
    for (const auto& e : console::drawerEntries())
        if (e.kind != console::DrawerEntry::Kind::Divider) check(e.label, "drawer");
    for (const auto& t : console::tabs()) check(t.label, "tab");
    EXPECT_EQ(console::tabs()[0].label.in(ne), QStringLiteral("ड्यासबोर्ड"));
    EXPECT_EQ(console::tabs()[1].label.in(ne), QStringLiteral("विश्लेषण"));
}

TEST(ConsoleRules, AccountantFigures) {
    EXPECT_EQ(console::wholeRupees(0), "Rs.0");
    // Amounts are rounded to whole rupees and grouped by threes, so 1234.6 becomes 1,235 and
    // 123456.4 becomes 123,456. A half is rounded away from zero, and the minus sign stands before
    // the currency: -500.5 gives -Rs.501.
    EXPECT_EQ(console::wholeRupees(1234.6), "Rs.1,235");
    EXPECT_EQ(console::wholeRupees(123456.4), "Rs.123,456");
    EXPECT_EQ(console::wholeRupees(-500.5), "-Rs.501");
    // Zero takes the colour of a profit; a loss of a single paisa already changes it.
    EXPECT_EQ(console::netProfitColour(0), console::netProfitColour(10));
    EXPECT_NE(console::netProfitColour(-0.01), console::netProfitColour(0));
    const auto cards = console::offeredAccountantCards(fullTable(), as(UserRole::accountant));
    std::vector<QString> titles;
    for (const auto& c : cards) titles.push_back(c.title);
    EXPECT_EQ(titles, (std::vector<QString>{"Expenses", "Sales Orders", "Purchases (Bills)", "Export Data",
                                            "Staff Profiles", "Recent Transactions"}));
}

// ---- The notification panel ----------------------------------------------------

DateTime at(int day, int hour = 12, int minute = 0) { return DateTime::local(2025, 3, day, hour, minute); }

// The id doubles as the target name, so a short id is enough to recognise an entry in the results.
AuditLogEntry entry(const char* id, const char* module, const char* action = "created") {
    AuditLogEntry e;
    e.id = id;
    e.module = module;
    e.action = action;
    e.targetName = id;
    return e;
}

TEST(OverlayRules, ModuleTable) {
    struct Case {
        const char* module;
        const char* label;
        int page;
    };
    const Case cases[] = {
        {"sale", "Sales", 16},         {"purchase", "Purchases", 17}, {"product", "Products", 3},
        {"customer", "Customers", 15}, {"supplier", "Suppliers", 4},  {"expense", "Expenses", 5},
        {"receipt", "Receipts", 16},   {"order", "Orders", 7},        {"sales_return", "Returns", 24},
        {"supplier_payment", "Supplier Payment", 0}, {"monthly_closing", "Monthly Closing", 0},
    };
    // Sales and receipts lead to the same page, 16. Supplier payments and monthly closings have a
    // label of their own but page 0.
    for (const Case& c : cases) {
        const auto info = overlay::moduleInfo(c.module);
        EXPECT_EQ(info.label, QString::fromUtf8(c.label)) << c.module;
        EXPECT_EQ(info.page, c.page) << c.module;
    }
    // An unknown module gets the same icon as a monthly closing and must not look like a sale.
    EXPECT_EQ(overlay::moduleInfo("x").icon, overlay::moduleInfo("monthly_closing").icon);
    EXPECT_NE(overlay::moduleInfo("sale").icon, overlay::moduleInfo("x").icon);
    EXPECT_NE(overlay::actionColour("created"), overlay::actionColour("deleted"));
    EXPECT_EQ(overlay::actionColour("archived"), overlay::actionColour("restored"));
}

TEST(OverlayRules, VehicleAlertDayCountsAndUrgency) {
    const DateTime now = at(10);
    // Takes an offset in hours and returns the moment that far from now; negative values lie in
    // the past.
    const auto micros = [&](std::int64_t hours) { return now.addMicros(hours * 3600 * DateTime::kMicrosPerSecond); };
    struct Case {
        std::int64_t hoursAhead;
        bool alert;
        std::int64_t days;
        const char* subtitle;
        bool error;
    };
    // Day counts are whole days cut towards zero. 7 * 24 + 23 = 191 hours is 7.96 days, so it
    // counts as 7 and still alerts, while 192 hours is 8 and does not. For the same reason 23
    // hours on either side of now gives 0, "Expires today!", and -30 hours is -1.25 days, hence
    // -1. There is no lower limit: a date 400 days past still alerts.
    const Case cases[] = {
        {7 * 24 + 23, true, 7, "Expires in 7 days", false},
        {8 * 24, false, 0, "", false},
        {23, true, 0, "Expires today!", true},
        {-23, true, 0, "Expires today!", true},
        {-30, true, -1, "Expired 1 day ago", true},
        {-24 * 400, true, -400, "Expired 400 days ago", true},
        {48, true, 2, "Expires in 2 days", false},
        {24, true, 1, "Expires in 1 day", false},
    };
    for (const Case& c : cases) {
        TruckModel t;
        t.name = "Tata";
        t.insuranceExpiryDate = micros(c.hoursAhead);
        const auto alerts = overlay::vehicleAlerts({t}, now);
        // Only the insurance date is set, so the truck gives one alert at most. The size must be
        // asserted first, as alerts[0] is read below.
        ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u) << c.hoursAhead;
        if (!c.alert) continue;
        EXPECT_EQ(alerts[0].days, c.days) << c.hoursAhead;
        EXPECT_EQ(alerts[0].kind, "Insurance");
        const auto u = overlay::urgencyOf(alerts[0].days);
        EXPECT_EQ(u.subtitle, QString::fromUtf8(c.subtitle));
        EXPECT_EQ(u.errorMark, c.error);
    }
    // Colours: red at 0 and below, orange 1-3, amber 4-7.
    EXPECT_EQ(overlay::urgencyOf(0).colour, overlay::urgencyOf(-3).colour);
    EXPECT_EQ(overlay::urgencyOf(1).colour, overlay::urgencyOf(3).colour);
    EXPECT_EQ(overlay::urgencyOf(4).colour, overlay::urgencyOf(7).colour);
    EXPECT_NE(overlay::urgencyOf(3).colour, overlay::urgencyOf(4).colour);
    EXPECT_NE(overlay::urgencyOf(0).colour, overlay::urgencyOf(1).colour);
}

TEST(OverlayRules, AlertsAreOrderedByDayCountAcrossTrucksAndKinds) {
    const DateTime now = at(10);
    TruckModel a;
    a.name = "A";
    a.insuranceExpiryDate = now.addDays(5);
    a.renewalExpiryDate = now.addDays(-2);
    a.nextServiceDate = now.addDays(3);
    TruckModel b;
    b.name = "B";
    b.renewalExpiryDate = now.addDays(3);
    b.nextServiceDate = now.addDays(30);
    // Truck A gives insurance 5, renewal -2 and service 3; truck B gives renewal 3 and service 30.
    // The 30 is beyond the seven-day limit and drops out, and the rest sorts to -2, 3, 3, 5. In
    // the tie at 3, truck A comes first, as it does in the input.
    const auto alerts = overlay::vehicleAlerts({a, b}, now);
    std::vector<std::pair<std::string, QString>> order;
    for (const auto& al : alerts) order.emplace_back(al.vehicleName, al.kind);
    EXPECT_EQ(order, (std::vector<std::pair<std::string, QString>>{
                         {"A", "Renewal"}, {"A", "Service"}, {"B", "Renewal"}, {"A", "Insurance"}}));
}

TEST(OverlayRules, TimeAgo) {
    const DateTime now = at(20, 12, 0);
    struct Case {
        DateTime when;
        const char* text;
    };
    // Each unit is cut down, not rounded: 12:01 on the day before is 23 h 59 min ago and reads
    // "23h ago", and 13:00 on the 13th is 6 days 23 hours ago and reads "6d ago". At exactly seven
    // days the text turns into a date, day first and without leading zeros. A moment in the future
    // reads "Just now" rather than a negative age.
    const Case cases[] = {
        {at(20, 12, 5), "Just now"},  // in the future
        {now.addMicros(-59 * DateTime::kMicrosPerSecond), "Just now"},
        {at(20, 11, 59), "1m ago"},
        {at(20, 11, 1), "59m ago"},
        {at(20, 11, 0), "1h ago"},
        {at(19, 12, 1), "23h ago"},
        {at(19, 12, 0), "1d ago"},
        {at(13, 13, 0), "6d ago"},
        {at(13, 12, 0), "13/3/2025"},
        {DateTime::local(2024, 1, 5, 9), "5/1/2024"},
    };
    for (const Case& c : cases) EXPECT_EQ(overlay::timeAgo(c.when, now), QString::fromUtf8(c.text)) << c.text;
}

TEST(OverlayRules, SegmentsFilteringAndGrouping) {
    const std::vector<AuditLogEntry> logs = {entry("1", "sale"), entry("2", "receipt"), entry("3", "sale"),
                                             entry("4", "monthly_closing"), entry("5", "receipt")};
    // Default alerts are enough, since segments use only how many there are.
    std::vector<overlay::VehicleAlert> alerts(3);

    // "All" counts alerts and logs together, 3 + 5 = 8. The vehicle segment follows, then one
    // segment for each module found in the logs, here in the order in which they first appear.
    const auto segments = overlay::segmentsOf(alerts, logs);
    std::vector<std::pair<std::string, int>> got;
    for (const auto& s : segments) got.emplace_back(s.key, s.count);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                       {"all", 8}, {"vehicle", 3}, {"sale", 2}, {"receipt", 2}, {"monthly_closing", 1}}));
    EXPECT_EQ(segments[4].label, "Monthly Closing");
    EXPECT_EQ(overlay::segmentsOf({}, logs)[1].key, "sale");  // no "Vehicle" without alerts

    const auto ids = [](const std::vector<AuditLogEntry>& list) {
        std::string s;
        for (const auto& e : list) s += e.id;
        return s;
    };
    EXPECT_EQ(ids(overlay::filteredLogs(logs, "all")), "12345");
    // The "vehicle" key does not filter the logs. Hiding them under that segment is left to
    // panelPartsFor, which reports no activity part for it.
    EXPECT_EQ(ids(overlay::filteredLogs(logs, "vehicle")), "12345");
    EXPECT_EQ(ids(overlay::filteredLogs(logs, "receipt")), "25");
    EXPECT_EQ(ids(overlay::filteredLogs(logs, "order")), "");

    // Entries of one module are gathered even when others lie between them, and they keep their
    // log order: 1 and 3 form the sale group around receipt 2.
    const auto groups = overlay::groupedLogs(logs);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].module, "sale");
    EXPECT_EQ(ids(groups[0].entries), "13");
    EXPECT_EQ(ids(groups[1].entries), "25");
    EXPECT_EQ(ids(groups[2].entries), "4");
}

TEST(OverlayRules, WhatThePanelBodyShows) {
    const std::vector<AuditLogEntry> logs = {entry("1", "sale")};
    const std::vector<overlay::VehicleAlert> alerts(2);
    struct Case {
        const char* key;
        bool withAlerts, withLogs;
        bool empty, vehicle, activity;
    };
    // The empty flag speaks of the whole panel, not of the chosen segment. With alerts and a sale
    // log present, "order" matches nothing, so neither part shows, yet empty stays false. It is
    // true only in the row with neither alerts nor logs.
    const Case cases[] = {
        {"all", false, false, true, false, false},
        {"all", true, false, false, true, false},   // alerts only: "All" shows the vehicle part
        {"all", true, true, false, true, true},
        {"vehicle", true, true, false, true, false},
        {"sale", true, true, false, false, true},
        {"order", true, true, false, false, false},
        {"all", false, true, false, false, true},
    };
    for (const Case& c : cases) {
        const auto p = overlay::panelPartsFor(c.key, c.withAlerts ? alerts : std::vector<overlay::VehicleAlert>{},
                                              c.withLogs ? logs : std::vector<AuditLogEntry>{});
        EXPECT_EQ(p.empty, c.empty) << c.key << c.withAlerts << c.withLogs;
        EXPECT_EQ(p.vehiclePart, c.vehicle) << c.key << c.withAlerts << c.withLogs;
        EXPECT_EQ(p.activityPart, c.activity) << c.key << c.withAlerts << c.withLogs;
    }
}

}  // namespace
}  // namespace tallyvo
