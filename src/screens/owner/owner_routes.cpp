/*
 * Fills the app's tables with what the owner's side offers: the "/owner" route, a registry entry
 * that builds AccountantDashboard, and the source of the menu drawn beside framed pages.
 * ownerMenu() works from the console page table and the signed-in user, and its items name the
 * same "/owner" route together with a page number.
 */
#include <QString>

#include "components/role_menus.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_args.h"
#include "core/route_table.h"
#include "screens/owner/accountant_dashboard.h"
#include "screens/owner/owner_console_rules.h"
#include "screens/owner/owner_dashboard.h"
#include "services/session.h"
#include "l10n/language_provider.h"
#include "screens/screen_routes.h"

namespace tallyvo {

namespace {

// The owner's menu beside framed pages: his console's sidebar, each item
// leaving the console on its page.
std::vector<MenuItem> ownerMenu(AppContext& ctx) {
    std::vector<MenuItem> items;
    // With no page table there is nothing to list, so the menu is empty.
    if (!ctx.consolePages) return items;
    const AppLocalizations& texts =
        ctx.language ? ctx.language->texts() : AppLocalizations::forDisplay(QStringLiteral("en"));
    const auto user = ctx.session ? ctx.session->currentUser() : std::nullopt;
    for (const console::SidebarEntry& e : console::offeredSidebar(*ctx.consolePages, user)) {
        MenuItem item;
        if (e.kind == console::SidebarEntry::Kind::Item) {
            item.icon = e.icon;
            item.label = e.label.in(texts);
            item.routeName = QStringLiteral("/owner");
            item.consolePage = e.page;
        } else {
            // Captions get no route or page, and their text stays English while item labels follow
            // the chosen language.
            item.caption = true;
            item.label = e.label.english;  // "" for the gap
        }
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

void registerOwnerRoutes(RouteTable& routes) {
    routes.add(QStringLiteral("/owner"), [](AppContext& ctx, const std::any& args) -> QWidget* {
        // The pointer form of any_cast gives null for empty or differently typed arguments instead
        // of throwing, so a plain "/owner" opens page 0.
        const auto* first = std::any_cast<ConsolePageArgs>(&args);
        return new OwnerDashboard(ctx, first ? first->page : 0);
    });
    setOwnerMenuSource(ownerMenu);
}

void registerOwnerPages(PageRegistry& pages) {
    pages.add(page::accountantDashboard, [](AppContext& ctx, const std::any&) -> QWidget* {
        return new AccountantDashboard(ctx);
    });
}

void registerOwnerConsolePages(ConsolePageTable&) {}

}  // namespace tallyvo
