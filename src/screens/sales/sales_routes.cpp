#include "components/role_menus.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/sales/sales_pages.h"
#include "screens/screen_routes.h"

namespace tallyvo {

namespace {
constexpr int kConsoleSalesEntry = 35;
}  // namespace

void registerSalesRoutes(RouteTable& routes) {
    routes.add(QStringLiteral("/sales/new"), [](AppContext& ctx, const std::any&) -> QWidget* {
        return makeSalesEntryScreen(ctx);
    });
}

void registerSalesPages(PageRegistry& pages) {
    pages.add(page::salesEntry, [](AppContext& ctx, const std::any&) -> QWidget* { return makeSalesEntryScreen(ctx); });
}

void registerSalesConsolePages(ConsolePageTable& pages) {
    pages.add(kConsoleSalesEntry, [](AppContext& ctx) -> QWidget* { return makeSalesEntryScreen(ctx); });
}

}  // namespace tallyvo
