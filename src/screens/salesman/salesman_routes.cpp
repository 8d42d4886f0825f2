#include "components/role_menus.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/salesman/credit_report_screen.h"
#include "screens/screen_routes.h"

namespace tallyvo {

void registerSalesmanRoutes(RouteTable&) {}

void registerSalesmanPages(PageRegistry& pages) {
    pages.add(page::creditReport, [](AppContext& ctx, const std::any&) -> QWidget* {
        return new CreditReportScreen(ctx);
    });
}

void registerSalesmanConsolePages(ConsolePageTable&) {}

}  // namespace tallyvo
