/*
 * Ties the customer screens to three lookup tables: route paths, page ids and console numbers.
 * Each entry holds a factory, so a screen is built only when its entry is opened, and anew each
 * time. The screens are created without a parent, which leaves placing and owning them to whoever
 * called the factory.
 */
#include <QString>

#include "components/role_menus.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/customers/bulk_customer_import_screen.h"
#include "screens/customers/customer_form_screen.h"
#include "screens/customers/customer_list_screen.h"
#include "screens/customers/customer_profile_screen.h"
#include "screens/customers/receipt_entry_screen.h"
#include "screens/screen_routes.h"

namespace tallyvo {

void registerCustomersRoutes(RouteTable& routes) {
    routes.add(QStringLiteral("/customers"), [](AppContext& ctx, const std::any&) -> QWidget* {
        return new CustomerListScreen(ctx);
    });
    routes.add(QStringLiteral("/customers/form"), [](AppContext& ctx, const std::any& args) -> QWidget* {
        return new CustomerFormScreen(ctx, optionalRouteArg<CustomerModel>(args));
    });
    // The profile cannot exist without a customer, since its constructor takes a CustomerModel by
    // value; hence the required argument here, where the form takes an optional one.
    routes.add(QStringLiteral("/customers/profile"), [](AppContext& ctx, const std::any& args) -> QWidget* {
        return new CustomerProfileScreen(ctx, requiredRouteArg<CustomerModel>(args));
    });
}

// These factories ignore the argument they are handed, so nothing passed on opening reaches the
// screen.
void registerCustomersPages(PageRegistry& pages) {
    pages.add(page::customerList, [](AppContext& ctx, const std::any&) -> QWidget* {
        return new CustomerListScreen(ctx);
    });
    pages.add(page::receiptEntry, [](AppContext& ctx, const std::any&) -> QWidget* {
        return new ReceiptEntryScreen(ctx);
    });
}

// Console factories receive no argument, so the form at 38 opens without a customer. The integers
// are the lookup keys and must stay in step with whatever asks for them.
void registerCustomersConsolePages(ConsolePageTable& pages) {
    pages.add(15, [](AppContext& ctx) -> QWidget* { return new CustomerListScreen(ctx); });
    pages.add(22, [](AppContext& ctx) -> QWidget* { return new BulkCustomerImportScreen(ctx); });
    pages.add(38, [](AppContext& ctx) -> QWidget* { return new CustomerFormScreen(ctx); });
    pages.add(42, [](AppContext& ctx) -> QWidget* { return new ReceiptEntryScreen(ctx); });
}

}  // namespace tallyvo
