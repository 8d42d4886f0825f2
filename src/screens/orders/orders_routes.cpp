#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/screen_routes.h"

namespace tallyvo {

void registerOrdersRoutes(RouteTable&) {}

void registerOrdersPages(PageRegistry&) {}

void registerOrdersConsolePages(ConsolePageTable&) {}

}  // namespace tallyvo
