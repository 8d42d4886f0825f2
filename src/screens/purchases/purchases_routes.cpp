/*
 * Ties the purchase list and the purchase entry to the route paths and console page numbers that
 * open them; every opening builds a new screen on the AppContext it is handed.
 */
#include <QString>

#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/purchases/purchase_entry_screen.h"
#include "screens/purchases/purchase_list_screen.h"
#include "screens/screen_routes.h"

namespace tallyvo {

void registerPurchasesRoutes(RouteTable& routes) {
    routes.add(QStringLiteral("/purchases"), [](AppContext& ctx, const std::any&) -> QWidget* {
        return new PurchaseListScreen(ctx);
    });
    // args may carry a PurchaseModel, which goes to the entry; console page 36 builds the same
    // screen without one.
    routes.add(QStringLiteral("/purchases/new"), [](AppContext& ctx, const std::any& args) -> QWidget* {
        return new PurchaseEntryScreen(ctx, optionalRouteArg<PurchaseModel>(args));
    });
}

// The office menus reach both screens through "/purchases".
void registerPurchasesPages(PageRegistry&) {}

void registerPurchasesConsolePages(ConsolePageTable& pages) {
    pages.add(17, [](AppContext& ctx) -> QWidget* { return new PurchaseListScreen(ctx); });
    pages.add(36, [](AppContext& ctx) -> QWidget* { return new PurchaseEntryScreen(ctx); });
}

}  // namespace tallyvo
