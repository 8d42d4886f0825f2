#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/inventory/stock_adjustment_approval_screen.h"
#include "screens/inventory/stock_adjustment_screen.h"
#include "screens/inventory/stock_counting_list_screen.h"
#include "screens/inventory/stock_counting_task_screen.h"
#include "screens/screen_routes.h"

namespace tallyvo {

void registerInventoryRoutes(RouteTable& routes) {
    routes.add("/stock-adjustment/approval",
               [](AppContext& ctx, const std::any&) -> QWidget* { return new StockAdjustmentApprovalScreen(ctx); });
    routes.add("/stock-counting/tasks",
               [](AppContext& ctx, const std::any&) -> QWidget* { return new StockCountingTaskScreen(ctx); });
    routes.add("/stock-counting/list",
               [](AppContext& ctx, const std::any&) -> QWidget* { return new StockCountingListScreen(ctx); });
}

void registerInventoryPages(PageRegistry& pages) {
    pages.add(QStringLiteral("StockAdjustmentScreen"),
              [](AppContext& ctx, const std::any&) -> QWidget* { return new StockAdjustmentScreen(ctx); });
}

void registerInventoryConsolePages(ConsolePageTable& console) {
    console.add(20, [](AppContext& ctx) -> QWidget* { return new StockCountingTaskScreen(ctx); });
}

}  // namespace tallyvo
