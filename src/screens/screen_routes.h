#pragma once
// Every area registers its pages here, through three functions defined in
// its own screens/<area>/<area>_routes.cpp: named routes, pages opened by
// class name from menus (components/role_menus.h), and owner-console pages
// by number (core/console_pages.h). An area adds entries only for screens
// it has built.

namespace tallyvo {

class ConsolePageTable;
class PageRegistry;
class RouteTable;

// All named pages of the application, and the not-found page.
void registerScreenRoutes(RouteTable& routes);
// All pages opened by class name.
void registerScreenPages(PageRegistry& pages);
// All owner-console pages.
void registerConsolePages(ConsolePageTable& pages);

void registerAuthRoutes(RouteTable& routes);
void registerAuthPages(PageRegistry& pages);
void registerAuthConsolePages(ConsolePageTable& pages);
void registerMaintenanceRoutes(RouteTable& routes);
void registerMaintenancePages(PageRegistry& pages);
void registerMaintenanceConsolePages(ConsolePageTable& pages);
void registerOwnerRoutes(RouteTable& routes);
void registerOwnerPages(PageRegistry& pages);
void registerOwnerConsolePages(ConsolePageTable& pages);
void registerSalesRoutes(RouteTable& routes);
void registerSalesPages(PageRegistry& pages);
void registerSalesConsolePages(ConsolePageTable& pages);
void registerOrdersRoutes(RouteTable& routes);
void registerOrdersPages(PageRegistry& pages);
void registerOrdersConsolePages(ConsolePageTable& pages);
void registerCustomersRoutes(RouteTable& routes);
void registerCustomersPages(PageRegistry& pages);
void registerCustomersConsolePages(ConsolePageTable& pages);
void registerProductsRoutes(RouteTable& routes);
void registerProductsPages(PageRegistry& pages);
void registerProductsConsolePages(ConsolePageTable& pages);
void registerInventoryRoutes(RouteTable& routes);
void registerInventoryPages(PageRegistry& pages);
void registerInventoryConsolePages(ConsolePageTable& pages);
void registerStaffRoutes(RouteTable& routes);
void registerStaffPages(PageRegistry& pages);
void registerStaffConsolePages(ConsolePageTable& pages);
void registerReportsRoutes(RouteTable& routes);
void registerReportsPages(PageRegistry& pages);
void registerReportsConsolePages(ConsolePageTable& pages);
void registerSalesmanRoutes(RouteTable& routes);
void registerSalesmanPages(PageRegistry& pages);
void registerSalesmanConsolePages(ConsolePageTable& pages);
void registerSuppliersRoutes(RouteTable& routes);
void registerSuppliersPages(PageRegistry& pages);
void registerSuppliersConsolePages(ConsolePageTable& pages);
void registerPurchasesRoutes(RouteTable& routes);
void registerPurchasesPages(PageRegistry& pages);
void registerPurchasesConsolePages(ConsolePageTable& pages);
void registerExpensesRoutes(RouteTable& routes);
void registerExpensesPages(PageRegistry& pages);
void registerExpensesConsolePages(ConsolePageTable& pages);
void registerTrucksRoutes(RouteTable& routes);
void registerTrucksPages(PageRegistry& pages);
void registerTrucksConsolePages(ConsolePageTable& pages);
void registerSettingsRoutes(RouteTable& routes);
void registerSettingsPages(PageRegistry& pages);
void registerSettingsConsolePages(ConsolePageTable& pages);
void registerRoutesRoutes(RouteTable& routes);
void registerRoutesPages(PageRegistry& pages);
void registerRoutesConsolePages(ConsolePageTable& pages);

}  // namespace tallyvo
