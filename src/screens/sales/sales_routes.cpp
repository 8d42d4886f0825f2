/*
 * Connects the sales screens to three registries: text routes, page identifiers and numbered
 * console pages. Each entry stores a factory that builds its screen from the AppContext when
 * called, so registering creates no widget. The two returns screens are registered here for the
 * console alone.
 */
#include "components/role_menus.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/sales/recent_transactions_screen.h"
#include "screens/sales/sales_list_screen.h"
#include "screens/sales/sales_pages.h"
#include "screens/sales/sales_return_entry_screen.h"
#include "screens/sales/sales_return_list_screen.h"
#include "screens/screen_routes.h"

namespace tallyvo {

namespace {
// Keys of the console page table. Each must differ from the others and equal the number by which
// the console asks for that page.
constexpr int kConsoleSalesList = 16;
constexpr int kConsoleSalesReturns = 24;
constexpr int kConsoleRecentTransactions = 32;
constexpr int kConsoleSalesEntry = 35;
constexpr int kConsoleReturnEntry = 40;
}  // namespace

void registerSalesRoutes(RouteTable& routes) {
    // The second parameter stays unnamed because these screens take no argument from the caller.
    // The spelled-out return type gives each factory the same signature whatever class it builds.
    routes.add(QStringLiteral("/sales/new"), [](AppContext& ctx, const std::any&) -> QWidget* {
        return makeSalesEntryScreen(ctx);
    });
    routes.add(QStringLiteral("/sales/list"), [](AppContext& ctx, const std::any&) -> QWidget* {
        return new SalesListScreen(ctx);
    });
}

void registerSalesPages(PageRegistry& pages) {
    pages.add(page::salesEntry, [](AppContext& ctx, const std::any&) -> QWidget* { return makeSalesEntryScreen(ctx); });
    pages.add(page::salesList, [](AppContext& ctx, const std::any&) -> QWidget* { return new SalesListScreen(ctx); });
}

void registerSalesConsolePages(ConsolePageTable& pages) {
    // Console factories receive the context alone, so a page opened this way cannot be given an
    // argument.
    pages.add(kConsoleSalesList, [](AppContext& ctx) -> QWidget* { return new SalesListScreen(ctx); });
    pages.add(kConsoleSalesReturns, [](AppContext& ctx) -> QWidget* { return new SalesReturnListScreen(ctx); });
    pages.add(kConsoleSalesEntry, [](AppContext& ctx) -> QWidget* { return makeSalesEntryScreen(ctx); });
    pages.add(kConsoleReturnEntry, [](AppContext& ctx) -> QWidget* { return new SalesReturnEntryScreen(ctx); });
    pages.add(kConsoleRecentTransactions, [](AppContext& ctx) -> QWidget* { return new RecentTransactionsScreen(ctx); });
}

}  // namespace tallyvo
