#include "screens/screen_routes.h"

#include <QString>

#include <any>

#include "components/not_found_page.h"
#include "core/route_table.h"

namespace tallyvo {

void registerScreenRoutes(RouteTable& routes) {
    routes.setNotFound([](AppContext& ctx, const std::any& args) -> QWidget* {
        return new NotFoundPage(ctx, std::any_cast<QString>(args));
    });
    registerAuthRoutes(routes);
    registerMaintenanceRoutes(routes);
}

void registerScreenPages(PageRegistry&) {}

}  // namespace tallyvo
