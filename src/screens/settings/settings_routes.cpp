#include <any>

#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/screen_routes.h"
#include "screens/settings/backup_restore_screen.h"

namespace tallyvo {

void registerSettingsRoutes(RouteTable&) {}

void registerSettingsPages(PageRegistry&) {}

void registerSettingsConsolePages(ConsolePageTable& pages) {
    pages.add(28, [](AppContext& ctx) -> QWidget* { return new BackupRestoreScreen(ctx); });
}

}  // namespace tallyvo
