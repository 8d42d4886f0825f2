#pragma once
// What the owner console shows, without widgets: the width rule, the
// connectivity banner, the sidebar, top bar, drawer, quick actions and tabs
// as tables of page numbers, and which of their entries a user is offered.

#include <QString>

#include <optional>
#include <vector>

#include "l10n/app_localizations.h"
#include "models/user_model.h"

namespace tallyvo {

class ConsolePageTable;

namespace console {

// The desktop frame above 800 logical pixels; the narrow layout at 800 and below.
constexpr int kNarrowUpTo = 800;
constexpr bool isWide(int windowWidth) { return windowWidth > kNarrowUpTo; }

// ---- Connectivity banner -------------------------------------------------

enum class BannerKind { None, Offline, Syncing, Pending };

struct BannerState {
    BannerKind kind = BannerKind::None;
    QString text;      // "" for None
    QString colour;    // strip colour, "" for None
    bool syncNow = false;  // the "Sync Now" button shows
    bool operator==(const BannerState&) const = default;
};

// The first matching row: offline, then a synchronisation running, then
// records pending; online and idle with nothing pending shows no strip.
BannerState bannerFor(bool online, bool syncing, int pending);

// ---- Page numbers ----------------------------------------------------------

// Pages 12 ("Customer Report") and 25 ("Customer Ledger") show one screen:
// moving between them keeps the screen shown.
bool sameScreen(int a, int b);
// The entry forms of the top bar (35-42, 46).
bool isEntryForm(int page);
// A page is offered when the table holds its screen and the policy lets the
// user open it.
bool isOffered(int page, const ConsolePageTable& table, const std::optional<UserModel>& user);

// A label in the current language: its named text, else its English form
// looked up in the screen texts.
struct Label {
    QString english;
    std::optional<Txt> translated;
    QString in(const AppLocalizations& texts) const;
};

// ---- Desktop sidebar and top bar -------------------------------------------

struct SidebarEntry {
    enum class Kind { Item, Caption, Gap };
    Kind kind = Kind::Item;
    Label label;  // captions and gaps: English only ("" for a gap)
    int page = -1;
    QString icon;
};

// All 45 entries (39 items), top to bottom.
const std::vector<SidebarEntry>& sidebarEntries();
// The entries offered: items whose page is offered, and the captions and the
// gap that still have an offered item under them.
std::vector<SidebarEntry> offeredSidebar(const ConsolePageTable& table,
                                         const std::optional<UserModel>& user);
// An item is highlighted exactly when the shown page is its number.
constexpr bool isSelectedItem(int itemPage, int selectedPage) { return itemPage == selectedPage; }

struct QuickAction {
    QString label;
    int page = -1;
    QString icon;
};

// The nine entry forms, left to right on the top bar and in grid order on
// the narrow layout's quick-action sheet.
const std::vector<QuickAction>& quickActions();
std::vector<QuickAction> offeredQuickActions(const ConsolePageTable& table,
                                             const std::optional<UserModel>& user);

// ---- Narrow layout ------------------------------------------------------------

struct TabEntry {
    Label label;
    int page = -1;         // the body's screen
    bool appBar = true;    // tab 1 has none
    bool floatingButton = false;
};

// Tabs 0 Dashboard, 1 Analytics, 2 Settings, 3 Transactions.
const std::vector<TabEntry>& tabs();

struct DrawerEntry {
    enum class Kind { Row, Caption, Divider, Logout };
    Kind kind = Kind::Row;
    Label label;
    int page = -1;  // a row that opens a screen as a page of its own
    int tab = -1;   // a row that selects a tab
};

// All drawer entries below the header, top to bottom.
const std::vector<DrawerEntry>& drawerEntries();
// Rows whose page (or whose tab's page) is offered, the captions and the
// divider with offered rows under them, and "Logout".
std::vector<DrawerEntry> offeredDrawer(const ConsolePageTable& table,
                                       const std::optional<UserModel>& user);

// ---- Accountant home ----------------------------------------------------------

struct AccountantCard {
    QString title;
    int page = -1;
    QString icon;
    QString colour;
};

// The six cards in grid order.
const std::vector<AccountantCard>& accountantCards();
std::vector<AccountantCard> offeredAccountantCards(const ConsolePageTable& table,
                                                   const std::optional<UserModel>& user);

// The amount in whole rupees, in the program's money form: "Rs.1,235".
QString wholeRupees(double amount);
// Net profit is blue at 0 and above, red below.
QString netProfitColour(double netProfit);

}  // namespace console
}  // namespace tallyvo
