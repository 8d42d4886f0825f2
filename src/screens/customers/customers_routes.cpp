#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/screen_routes.h"

namespace tallyvo {

void registerCustomersRoutes(RouteTable&) {}

void registerCustomersPages(PageRegistry&) {}

void registerCustomersConsolePages(ConsolePageTable&) {}

}  // namespace tallyvo
