#include <QString>

#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/screen_routes.h"
#include "screens/trucks/truck_list_screen.h"

namespace tallyvo {

// The trip screen and the truck dialog open from the list's profile.
void registerTrucksRoutes(RouteTable&) {}

void registerTrucksPages(PageRegistry&) {}

void registerTrucksConsolePages(ConsolePageTable& pages) {
    pages.add(45, [](AppContext& ctx) -> QWidget* { return new TruckListScreen(ctx); });
}

}  // namespace tallyvo
