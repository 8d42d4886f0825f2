/*
 * Fills the application's page tables by handing each table to the areas one after another. The
 * first function also installs the page shown for an unknown route, and that page is built when it
 * is needed from the context and the argument it is given. The three lists name the same areas in
 * the same order, so a new area needs a line in each of them, besides its declarations in the
 * header. Nothing is built here: the areas only add their entries to the table passed by
 * reference.
 */
#include "screens/screen_routes.h"

#include <QString>

#include <any>

#include "components/not_found_page.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"

namespace tallyvo {

void registerScreenRoutes(RouteTable& routes) {
    // The argument must hold a QString exactly: any_cast throws std::bad_any_cast for another
    // type, a std::string or a char pointer included.
    routes.setNotFound([](AppContext& ctx, const std::any& args) -> QWidget* {
        return new NotFoundPage(ctx, std::any_cast<QString>(args));
    });
    registerAuthRoutes(routes);
    registerMaintenanceRoutes(routes);
    registerOwnerRoutes(routes);
    registerSalesRoutes(routes);
    registerOrdersRoutes(routes);
    registerCustomersRoutes(routes);
    registerProductsRoutes(routes);
    registerInventoryRoutes(routes);
    registerStaffRoutes(routes);
    registerReportsRoutes(routes);
    registerSalesmanRoutes(routes);
    registerSuppliersRoutes(routes);
    registerPurchasesRoutes(routes);
    registerExpensesRoutes(routes);
    registerTrucksRoutes(routes);
    registerSettingsRoutes(routes);
    // Routes is the name of an area here, so the function name follows the same pattern as the
    // ones above.
    registerRoutesRoutes(routes);
}

void registerScreenPages(PageRegistry& pages) {
    registerAuthPages(pages);
    registerMaintenancePages(pages);
    registerOwnerPages(pages);
    registerSalesPages(pages);
    registerOrdersPages(pages);
    registerCustomersPages(pages);
    registerProductsPages(pages);
    registerInventoryPages(pages);
    registerStaffPages(pages);
    registerReportsPages(pages);
    registerSalesmanPages(pages);
    registerSuppliersPages(pages);
    registerPurchasesPages(pages);
    registerExpensesPages(pages);
    registerTrucksPages(pages);
    registerSettingsPages(pages);
    registerRoutesPages(pages);
}

void registerConsolePages(ConsolePageTable& pages) {
    registerAuthConsolePages(pages);
    registerMaintenanceConsolePages(pages);
    registerOwnerConsolePages(pages);
    registerSalesConsolePages(pages);
    registerOrdersConsolePages(pages);
    registerCustomersConsolePages(pages);
    registerProductsConsolePages(pages);
    registerInventoryConsolePages(pages);
    registerStaffConsolePages(pages);
    registerReportsConsolePages(pages);
    registerSalesmanConsolePages(pages);
    registerSuppliersConsolePages(pages);
    registerPurchasesConsolePages(pages);
    registerExpensesConsolePages(pages);
    registerTrucksConsolePages(pages);
    registerSettingsConsolePages(pages);
    registerRoutesConsolePages(pages);
}

}  // namespace tallyvo
