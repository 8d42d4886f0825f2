#include <QString>

#include "core/app_context.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/auth/auth_gate.h"
#include "screens/screen_routes.h"
#include "services/session.h"

namespace tallyvo {

void registerAuthRoutes(RouteTable& routes) {
    routes.add(QStringLiteral("/"), [](AppContext& ctx, const std::any&) -> QWidget* {
        return new AuthGate(ctx, [&ctx] {
            GateInput in;
            in.initialized = true;
            if (ctx.session) {
                in.currentUser = ctx.session->currentUser();
                in.staffIdentified = ctx.session->staffUser().has_value();
            }
            return in;
        });
    });
}

void registerAuthPages(PageRegistry&) {}

void registerAuthConsolePages(ConsolePageTable&) {}

}  // namespace tallyvo
