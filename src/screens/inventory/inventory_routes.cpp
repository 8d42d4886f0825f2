/*
 * Fills three lookup tables with small factories that build the inventory screens: one keyed by
 * path, one by page constant, one by console number. Each factory makes a fresh screen without a
 * parent, so whoever calls it has to place it in a widget tree or delete it. The same screen may
 * sit in more than one table, so a new constructor argument has to be followed up in each of them.
 */
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "components/role_menus.h"
#include "screens/inventory/godown_stock_screen.h"
#include "screens/inventory/low_stock_alerts_screen.h"
#include "screens/inventory/stock_adjustment_approval_screen.h"
#include "screens/inventory/stock_adjustment_screen.h"
#include "screens/inventory/stock_counting_list_screen.h"
#include "screens/inventory/stock_counting_task_screen.h"
#include "screens/inventory/storekeeper_dashboard.h"
#include "screens/inventory/van_move_screen.h"
#include "screens/screen_routes.h"

namespace tallyvo {

// The factories leave the std::any argument unnamed because none of these screens takes a start
// value from its caller.
void registerInventoryRoutes(RouteTable& routes) {
    routes.add("/storekeeper",
               [](AppContext& ctx, const std::any&) -> QWidget* { return new StorekeeperDashboard(ctx); });
    routes.add("/inventory/godown",
               [](AppContext& ctx, const std::any&) -> QWidget* { return new GodownStockScreen(ctx); });
    routes.add("/van/loading", [](AppContext& ctx, const std::any&) -> QWidget* { return new VanLoadingScreen(ctx); });
    routes.add("/van/return", [](AppContext& ctx, const std::any&) -> QWidget* { return new VanReturnScreen(ctx); });
    routes.add("/stock-adjustment/approval",
               [](AppContext& ctx, const std::any&) -> QWidget* { return new StockAdjustmentApprovalScreen(ctx); });
    routes.add("/stock-counting/tasks",
               [](AppContext& ctx, const std::any&) -> QWidget* { return new StockCountingTaskScreen(ctx); });
    routes.add("/stock-counting/list",
               [](AppContext& ctx, const std::any&) -> QWidget* { return new StockCountingListScreen(ctx); });
}

// The van screens are also reachable by path, while the adjustment screen is registered here only.
void registerInventoryPages(PageRegistry& pages) {
    pages.add(page::stockAdjustment,
              [](AppContext& ctx, const std::any&) -> QWidget* { return new StockAdjustmentScreen(ctx); });
    pages.add(page::vanLoading, [](AppContext& ctx, const std::any&) -> QWidget* { return new VanLoadingScreen(ctx); });
    pages.add(page::vanReturn, [](AppContext& ctx, const std::any&) -> QWidget* { return new VanReturnScreen(ctx); });
}

// The numbers are lookup keys, not positions, so their order here means nothing, but changing one
// changes which number opens the screen.
void registerInventoryConsolePages(ConsolePageTable& console) {
    console.add(8, [](AppContext& ctx) -> QWidget* { return new GodownStockScreen(ctx); });
    console.add(26, [](AppContext& ctx) -> QWidget* { return new LowStockAlertsScreen(ctx); });
    console.add(20, [](AppContext& ctx) -> QWidget* { return new StockCountingTaskScreen(ctx); });
}

}  // namespace tallyvo
