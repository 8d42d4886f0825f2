/*
 * Fills three lookup tables with the supplier screens: routes by path, pages by page key and
 * console pages by number. An entry is a small factory that builds a new screen when it is called
 * and gives it no parent, so whoever asks for the screen must take ownership. Arguments come as a
 * std::any, and only the detail and form routes read theirs.
 */
#include <QString>

#include "components/role_menus.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/screen_routes.h"
#include "screens/suppliers/supplier_detail_screen.h"
#include "screens/suppliers/supplier_form_screen.h"
#include "screens/suppliers/supplier_ledger_screen.h"
#include "screens/suppliers/supplier_list_screen.h"
#include "screens/suppliers/supplier_payment_entry_screen.h"

namespace tallyvo {

void registerSuppliersRoutes(RouteTable& routes) {
    routes.add(QStringLiteral("/suppliers"), [](AppContext& ctx, const std::any&) -> QWidget* {
        return new SupplierListScreen(ctx);
    });
    // A detail screen makes no sense without a supplier, so its argument is a required one, while
    // the form route below accepts an absent one.
    routes.add(QStringLiteral("/suppliers/detail"), [](AppContext& ctx, const std::any& args) -> QWidget* {
        return new SupplierDetailScreen(ctx, requiredRouteArg<SupplierModel>(args));
    });
    routes.add(QStringLiteral("/suppliers/form"), [](AppContext& ctx, const std::any& args) -> QWidget* {
        return new AddSupplierScreen(ctx, optionalRouteArg<SupplierModel>(args));
    });
}

void registerSuppliersPages(PageRegistry& pages) {
    pages.add(page::supplierList, [](AppContext& ctx, const std::any&) -> QWidget* {
        return new SupplierListScreen(ctx);
    });
    pages.add(page::supplierPaymentEntry, [](AppContext& ctx, const std::any&) -> QWidget* {
        return new SupplierPaymentEntryScreen(ctx);
    });
    // The purchase entry's "Add Supplier": finishes with the new SupplierModel.
    pages.add(page::supplierForm, [](AppContext& ctx, const std::any&) -> QWidget* {
        // Builds SupplierFormScreen while the form route above builds AddSupplierScreen, so the
        // two entries have to be changed separately.
        return new SupplierFormScreen(ctx);
    });
}

void registerSuppliersConsolePages(ConsolePageTable& pages) {
    // These numbers are lookup keys and not positions: the gaps are harmless, but a changed number
    // changes what opens the screen.
    pages.add(4, [](AppContext& ctx) -> QWidget* { return new SupplierListScreen(ctx); });
    pages.add(27, [](AppContext& ctx) -> QWidget* { return new SupplierLedgerScreen(ctx); });
    pages.add(39, [](AppContext& ctx) -> QWidget* { return new SupplierFormScreen(ctx); });
    pages.add(46, [](AppContext& ctx) -> QWidget* { return new SupplierPaymentEntryScreen(ctx); });
}

}  // namespace tallyvo
