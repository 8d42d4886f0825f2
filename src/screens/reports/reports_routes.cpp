/*
 * Ties the report screens to the places they are opened from. One function fills the page registry
 * under page keys, another fills the console table under numbers, and the route function has
 * nothing to add. What is stored is a factory, so a screen is built only when its factory runs,
 * with the context handed over at that moment.
 */
#include "components/role_menus.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/reports/commission_report_screen.h"
#include "screens/reports/customer_ledger_screen.h"
#include "screens/reports/dashboard_charts_screen.h"
#include "screens/reports/dead_stock_report_screen.h"
#include "screens/reports/data_export_screen.h"
#include "screens/reports/outstanding_aging_report_screen.h"
#include "screens/reports/payment_reminders_screen.h"
#include "screens/reports/product_profit_report_screen.h"
#include "screens/reports/profit_loss_screen.h"
#include "screens/reports/trip_report_screen.h"
#include "screens/reports/van_stock_report_screen.h"
#include "screens/reports/salesman_analytics_screen.h"
#include "screens/screen_routes.h"

namespace tallyvo {

void registerReportsRoutes(RouteTable&) {}

// These factories ignore the std::any argument, so a value passed by the opener has no effect on
// the screen. They pass no parent either, so the caller has to take ownership of the returned
// widget.
void registerReportsPages(PageRegistry& pages) {
    pages.add(page::customerLedger, [](AppContext& ctx, const std::any&) -> QWidget* {
        return new CustomerLedgerScreen(ctx);
    });
    pages.add(page::productProfitReport, [](AppContext& ctx, const std::any&) -> QWidget* {
        return new ProductProfitReportScreen(ctx);
    });
    pages.add(page::vanStockReport, [](AppContext& ctx, const std::any&) -> QWidget* {
        return new VanStockReportScreen(ctx);
    });
    pages.add(page::commissionReport, [](AppContext& ctx, const std::any&) -> QWidget* {
        return new CommissionReportScreen(ctx);
    });
    pages.add(page::salesmanAnalytics, [](AppContext& ctx, const std::any&) -> QWidget* {
        return new SalesmanAnalyticsScreen(ctx);
    });
}

// The number is the key of the console page, not its position in this list: 19 stands before 13,
// and 43 before 33. Changing a number moves the screen to another key.
void registerReportsConsolePages(ConsolePageTable& pages) {
    pages.add(0, [](AppContext& ctx) -> QWidget* { return new DashboardChartsScreen(ctx); });
    pages.add(1, [](AppContext& ctx) -> QWidget* { return new SalesmanAnalyticsScreen(ctx); });
    pages.add(10, [](AppContext& ctx) -> QWidget* { return new CommissionReportScreen(ctx); });
    pages.add(11, [](AppContext& ctx) -> QWidget* { return new ProductProfitReportScreen(ctx); });
    pages.add(12, [](AppContext& ctx) -> QWidget* { return new CustomerLedgerScreen(ctx); });
    pages.add(19, [](AppContext& ctx) -> QWidget* { return new VanStockReportScreen(ctx); });
    pages.add(13, [](AppContext& ctx) -> QWidget* { return new DataExportScreen(ctx); });
    pages.add(23, [](AppContext& ctx) -> QWidget* { return new OutstandingAgingReportScreen(ctx); });
    // The customer ledger is registered under 12 as well; each key builds a separate screen with
    // its own state.
    pages.add(25, [](AppContext& ctx) -> QWidget* { return new CustomerLedgerScreen(ctx); });
    pages.add(29, [](AppContext& ctx) -> QWidget* { return new ProfitLossScreen(ctx); });
    pages.add(30, [](AppContext& ctx) -> QWidget* { return new PaymentRemindersScreen(ctx); });
    pages.add(43, [](AppContext& ctx) -> QWidget* { return new TripReportScreen(ctx); });
    pages.add(33, [](AppContext& ctx) -> QWidget* { return new DeadStockReportScreen(ctx); });
}

}  // namespace tallyvo
