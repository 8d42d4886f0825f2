#include "components/role_menus.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/reports/customer_ledger_screen.h"
#include "screens/reports/outstanding_aging_report_screen.h"
#include "screens/reports/payment_reminders_screen.h"
#include "screens/screen_routes.h"

namespace tallyvo {

void registerReportsRoutes(RouteTable&) {}

void registerReportsPages(PageRegistry& pages) {
    pages.add(page::customerLedger, [](AppContext& ctx, const std::any&) -> QWidget* {
        return new CustomerLedgerScreen(ctx);
    });
}

void registerReportsConsolePages(ConsolePageTable& pages) {
    pages.add(12, [](AppContext& ctx) -> QWidget* { return new CustomerLedgerScreen(ctx); });
    pages.add(23, [](AppContext& ctx) -> QWidget* { return new OutstandingAgingReportScreen(ctx); });
    pages.add(25, [](AppContext& ctx) -> QWidget* { return new CustomerLedgerScreen(ctx); });
    pages.add(30, [](AppContext& ctx) -> QWidget* { return new PaymentRemindersScreen(ctx); });
}

}  // namespace tallyvo
