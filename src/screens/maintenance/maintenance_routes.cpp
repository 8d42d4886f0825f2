/*
 * Adds the one maintenance route, whose factory builds a new names page per call and ignores the
 * route argument; the page and console hooks register nothing.
 */
#include <QString>

#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/maintenance/list_names_screen.h"
#include "screens/screen_routes.h"

namespace tallyvo {

void registerMaintenanceRoutes(RouteTable& routes) {
    routes.add(QStringLiteral("/temp-names"), [](AppContext& ctx, const std::any&) -> QWidget* {
        return new ListNamesScreen(ctx);
    });
}

void registerMaintenancePages(PageRegistry&) {}

void registerMaintenanceConsolePages(ConsolePageTable&) {}

}  // namespace tallyvo
