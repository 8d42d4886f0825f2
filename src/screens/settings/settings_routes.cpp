/*
 * Connects the settings screens to the application's tables by handing over factories, so a screen
 * is built only when its factory is called. The two notification screens are registered under page
 * names and the others under console numbers; the route table gets no entries.
 */
#include <any>

#include "components/role_menus.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/screen_routes.h"
#include "screens/settings/backup_restore_screen.h"
#include "screens/settings/monthly_closing_screen.h"
#include "screens/settings/notification_inbox_screen.h"
#include "screens/settings/notification_settings_screen.h"
#include "screens/settings/settings_screen.h"

namespace tallyvo {

void registerSettingsRoutes(RouteTable&) {}

void registerSettingsPages(PageRegistry& pages) {
    pages.add(page::notificationInbox,
              [](AppContext& ctx, const std::any&) -> QWidget* { return new NotificationInboxScreen(ctx); });
    pages.add(page::notificationSettings,
              [](AppContext& ctx, const std::any&) -> QWidget* { return new NotificationSettingsScreen(ctx); });
}

// The number is the key of the console page, so it has to agree with whatever number the rest of
// the console uses for it.
void registerSettingsConsolePages(ConsolePageTable& pages) {
    pages.add(2, [](AppContext& ctx) -> QWidget* { return new SettingsScreen(ctx); });
    pages.add(28, [](AppContext& ctx) -> QWidget* { return new BackupRestoreScreen(ctx); });
    pages.add(47, [](AppContext& ctx) -> QWidget* { return new MonthlyClosingScreen(ctx); });
}

}  // namespace tallyvo
