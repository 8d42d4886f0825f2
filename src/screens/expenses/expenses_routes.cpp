/*
 * Makes the expense screens reachable by path, by registry page and by console number. Each entry
 * is a factory that builds a new screen per call, and the std::any argument is ignored.
 */
#include <QString>

#include "components/role_menus.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/expenses/expense_entry_screen.h"
#include "screens/expenses/expense_list_screen.h"
#include "screens/screen_routes.h"

namespace tallyvo {

void registerExpensesRoutes(RouteTable& routes) {
    routes.add(QStringLiteral("/expenses"),
               [](AppContext& ctx, const std::any&) -> QWidget* { return new ExpenseListScreen(ctx); });
    // ExpenseListScreen::openNewExpense pushes this exact path, so the two must change together.
    routes.add(QStringLiteral("/expenses/new"),
               [](AppContext& ctx, const std::any&) -> QWidget* { return new ExpenseEntryScreen(ctx); });
}

void registerExpensesPages(PageRegistry& pages) {
    pages.add(page::expenseList, [](AppContext& ctx, const std::any&) -> QWidget* { return new ExpenseListScreen(ctx); });
}

void registerExpensesConsolePages(ConsolePageTable& pages) {
    pages.add(5, [](AppContext& ctx) -> QWidget* { return new ExpenseListScreen(ctx); });
    pages.add(41, [](AppContext& ctx) -> QWidget* { return new ExpenseEntryScreen(ctx); });
}

}  // namespace tallyvo
