#include <QString>

#include "components/role_menus.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/owner/accountant_dashboard.h"
#include "screens/owner/owner_dashboard.h"
#include "screens/screen_routes.h"

namespace tallyvo {

void registerOwnerRoutes(RouteTable& routes) {
    routes.add(QStringLiteral("/owner"), [](AppContext& ctx, const std::any&) -> QWidget* {
        return new OwnerDashboard(ctx);
    });
}

void registerOwnerPages(PageRegistry& pages) {
    pages.add(page::accountantDashboard, [](AppContext& ctx, const std::any&) -> QWidget* {
        return new AccountantDashboard(ctx);
    });
}

void registerOwnerConsolePages(ConsolePageTable&) {}

}  // namespace tallyvo
