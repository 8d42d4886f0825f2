/*
 * Registers the order list and the order form as factories in three tables: named routes, pages
 * and numbered console pages. Each factory builds a new screen when called. Only the routes read
 * arguments; the page and console entries open the list without a salesman id.
 */
#include "components/role_menus.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_args.h"
#include "core/route_table.h"
#include "screens/orders/order_form_screen.h"
#include "screens/orders/order_list_screen.h"
#include "screens/screen_routes.h"

namespace tallyvo {

namespace {
constexpr int kConsoleOrders = 7;
}  // namespace

void registerOrdersRoutes(RouteTable& routes) {
    // The list takes a salesman id, or nothing for every order.
    routes.add(QStringLiteral("/orders"), [](AppContext& ctx, const std::any& args) -> QWidget* {
        return new OrderListScreen(ctx, optionalRouteArg<std::string>(args));
    });
    routes.add(QStringLiteral("/orders/form"), [](AppContext& ctx, const std::any& args) -> QWidget* {
        // Missing form arguments turn into a default OrderFormArgs.
        return new OrderFormScreen(ctx, optionalRouteArg<OrderFormArgs>(args).value_or(OrderFormArgs{}));
    });
}

void registerOrdersPages(PageRegistry& pages) {
    pages.add(page::orderList, [](AppContext& ctx, const std::any&) -> QWidget* { return new OrderListScreen(ctx); });
}

void registerOrdersConsolePages(ConsolePageTable& pages) {
    pages.add(kConsoleOrders, [](AppContext& ctx) -> QWidget* { return new OrderListScreen(ctx); });
}

}  // namespace tallyvo
