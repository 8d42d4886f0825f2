#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/screen_routes.h"

namespace tallyvo {

void registerSalesRoutes(RouteTable&) {}

void registerSalesPages(PageRegistry&) {}

void registerSalesConsolePages(ConsolePageTable&) {}

}  // namespace tallyvo
