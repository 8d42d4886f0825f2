#include <QString>

#include <optional>

#include "core/app_context.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "models/route_model.h"
#include "screens/routes/route_form_screen.h"
#include "screens/routes/route_list_screen.h"
#include "screens/screen_routes.h"

namespace tallyvo {

void registerRoutesRoutes(RouteTable& routes) {
    routes.add(QStringLiteral("/routes"),
               [](AppContext& ctx, const std::any&) -> QWidget* { return new RouteListScreen(ctx); });
    routes.add(QStringLiteral("/routes/form"), [](AppContext& ctx, const std::any& args) -> QWidget* {
        return new RouteFormScreen(ctx, optionalRouteArg<RouteModel>(args));
    });
}

void registerRoutesPages(PageRegistry&) {}

void registerRoutesConsolePages(ConsolePageTable& pages) {
    pages.add(18, [](AppContext& ctx) -> QWidget* { return new RouteListScreen(ctx); });
}

}  // namespace tallyvo
