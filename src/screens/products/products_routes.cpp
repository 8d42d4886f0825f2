/*
 * Registers the product screens in three lookup tables: by route path, by page name and by console
 * number. Each entry holds a factory that builds a new screen on request and passes it no parent.
 * The profile is offered only as a route, while price history and bulk import have a page name and
 * a console number but no route here.
 */
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/products/bulk_product_import_screen.h"
#include "screens/products/product_form_screen.h"
#include "screens/products/product_list_screen.h"
#include "screens/products/product_price_history_screen.h"
#include "screens/products/product_profile_screen.h"
#include "screens/screen_routes.h"

namespace tallyvo {

void registerProductsRoutes(RouteTable& routes) {
    routes.add("/products", [](AppContext& ctx, const std::any&) -> QWidget* { return new ProductListScreen(ctx); });
    routes.add("/products/form", [](AppContext& ctx, const std::any& args) -> QWidget* {
        // A missing product opens the form for a new one.
        return new ProductFormScreen(ctx, optionalRouteArg<ProductModel>(args));
    });
    routes.add("/products/profile", [](AppContext& ctx, const std::any& args) -> QWidget* {
        // The profile cannot be opened without a ProductModel in the arguments, unlike the form
        // above.
        return new ProductProfileScreen(ctx, requiredRouteArg<ProductModel>(args));
    });
}

void registerProductsPages(PageRegistry& pages) {
    // Page factories take arguments but these ignore them, so the form opened by name starts
    // empty.
    pages.add(QStringLiteral("ProductListScreen"),
              [](AppContext& ctx, const std::any&) -> QWidget* { return new ProductListScreen(ctx); });
    pages.add(QStringLiteral("ProductPriceHistoryScreen"),
              [](AppContext& ctx, const std::any&) -> QWidget* { return new ProductPriceHistoryScreen(ctx); });
    pages.add(QStringLiteral("BulkProductImportScreen"),
              [](AppContext& ctx, const std::any&) -> QWidget* { return new BulkProductImportScreen(ctx); });
    pages.add(QStringLiteral("ProductFormScreen"),
              [](AppContext& ctx, const std::any&) -> QWidget* { return new ProductFormScreen(ctx, std::nullopt); });
}

void registerProductsConsolePages(ConsolePageTable& console) {
    console.add(3, [](AppContext& ctx) -> QWidget* { return new ProductListScreen(ctx); });
    console.add(21, [](AppContext& ctx) -> QWidget* { return new BulkProductImportScreen(ctx); });
    console.add(31, [](AppContext& ctx) -> QWidget* { return new ProductPriceHistoryScreen(ctx); });
    console.add(37, [](AppContext& ctx) -> QWidget* { return new ProductFormScreen(ctx, std::nullopt); });
}

}  // namespace tallyvo
