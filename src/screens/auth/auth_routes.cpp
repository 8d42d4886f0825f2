/*
 * Fills the route table with the factories of the sign-in pages. The "/" factory has two forms:
 * with an auth service the gate reads that service and follows its change signal; without one it
 * reads the local session, and no signal is connected to redraw it. The other factories build
 * their page from the context, and "/otp-verify" also takes arguments.
 */
#include <QString>

#include "core/app_context.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_args.h"
#include "core/route_table.h"
#include "platform/device/installation_settings.h"
#include "screens/auth/auth_gate.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/otp_verification_screen.h"
#include "screens/auth/signup_screen.h"
#include "screens/auth/staff_login_screen.h"
#include "screens/screen_routes.h"
#include "services/auth_service.h"
#include "services/session.h"

namespace tallyvo {

void registerAuthRoutes(RouteTable& routes) {
    routes.add(QStringLiteral("/"), [](AppContext& ctx, const std::any&) -> QWidget* {
        if (ctx.auth) {
            AuthService* auth = ctx.auth;
            auto* gate = new AuthGate(ctx, [auth] { return gateInputOf(auth->state()); });
            // Queued: the state may change on a sign-in's worker thread.
            QObject::connect(auth, &AuthService::authStateChanged, gate, &AuthGate::refresh,
                             Qt::QueuedConnection);
            return gate;
        }
        // No database: nobody can be signed in.
        return new AuthGate(ctx, [&ctx] {
            // phoneAccount stays false here, so a current user without a staff user is sent to
            // "/staff-login". ctx is held by reference and read at each call, so it must outlive
            // the gate.
            GateInput in;
            in.initialized = true;
            if (ctx.session) {
                in.currentUser = ctx.session->currentUser();
                in.staffIdentified = ctx.session->staffUser().has_value();
            }
            return in;
        });
    });
    routes.add(QStringLiteral("/login"),
               [](AppContext& ctx, const std::any&) -> QWidget* { return new LoginScreen(ctx); });
    routes.add(QStringLiteral("/staff-login"),
               [](AppContext& ctx, const std::any&) -> QWidget* { return new StaffLoginScreen(ctx); });
    routes.add(QStringLiteral("/otp-verify"), [](AppContext& ctx, const std::any& args) -> QWidget* {
        // The caller must pass OtpArgs, as the login page does: the id and number can't be
        // recovered here.
        return new OTPVerificationScreen(ctx, requiredRouteArg<OtpArgs>(args));
    });
    routes.add(QStringLiteral("/signup"), [](AppContext& ctx, const std::any&) -> QWidget* {
        return new SignupScreen(ctx);
    });
}

void registerAuthPages(PageRegistry&) {}

void registerAuthConsolePages(ConsolePageTable&) {}

}  // namespace tallyvo
