/*
 * Registers how the salesman's screens are made, by route path and by page name. Each entry is a
 * factory that builds a new widget from the context when it is called, so nothing is constructed
 * during registration. Performance and commission are entered in both tables, so a change to how
 * they are built must be made in both places.
 */
#include <QString>

#include <optional>

#include "components/role_menus.h"
#include "core/app_context.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_args.h"
#include "core/route_table.h"
#include "screens/salesman/commission_screen.h"
#include "screens/salesman/credit_report_screen.h"
#include "screens/salesman/performance_screen.h"
#include "screens/salesman/salesman_customer_screen.h"
#include "screens/salesman/salesman_dashboard.h"
#include "screens/salesman/trip_close_screen.h"
#include "screens/screen_routes.h"
#include "services/session.h"

namespace tallyvo {

void registerSalesmanRoutes(RouteTable& routes) {
    routes.add(QStringLiteral("/salesman"), [](AppContext& ctx, const std::any& args) -> QWidget* {
        // Without arguments (a menu entry), the signed-in salesman's home.
        std::optional<SalesmanArgs> given = optionalRouteArg<SalesmanArgs>(args);
        // Given arguments win; the session is asked only when there are none. With nobody signed
        // in either, the dashboard gets a default SalesmanArgs instead of failing.
        if (!given && ctx.session)
            if (const auto user = ctx.session->currentUser()) given = SalesmanArgs{user->id, user->name};
        return new SalesmanDashboard(ctx, given.value_or(SalesmanArgs{}));
    });
    // Hands over the function itself, not a finished menu, so the menu can be built when it is
    // needed.
    setSalesmanMenuSource(salesmanSidebarMenu);
    routes.add(QStringLiteral("/salesman/performance"),
               [](AppContext& ctx, const std::any&) -> QWidget* { return new PerformanceScreen(ctx); });
    routes.add(QStringLiteral("/salesman/commission"),
               [](AppContext& ctx, const std::any&) -> QWidget* { return new CommissionScreen(ctx); });
}

void registerSalesmanPages(PageRegistry& pages) {
    // These factories ignore their arguments; the screens get the context alone.
    pages.add(page::performance, [](AppContext& ctx, const std::any&) -> QWidget* { return new PerformanceScreen(ctx); });
    pages.add(page::creditReport, [](AppContext& ctx, const std::any&) -> QWidget* {
        return new CreditReportScreen(ctx);
    });
    pages.add(page::commission, [](AppContext& ctx, const std::any&) -> QWidget* { return new CommissionScreen(ctx); });
    pages.add(page::salesmanCustomers,
              [](AppContext& ctx, const std::any&) -> QWidget* { return new SalesmanCustomerScreen(ctx); });
    pages.add(page::tripClose, [](AppContext& ctx, const std::any&) -> QWidget* { return new TripCloseScreen(ctx); });
}

void registerSalesmanConsolePages(ConsolePageTable&) {}

}  // namespace tallyvo
