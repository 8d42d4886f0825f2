#include "core/session_actions.h"

#include <QString>

#include <exception>
#include <string>

#include "core/app_context.h"
#include "core/navigator.h"
#include "services/auth_service.h"
#include "services/service_log.h"
#include "services/sync_service.h"

namespace tallyvo {

void signOutToLogin(AppContext& ctx) {
    if (ctx.auth) {
        try {
            ctx.auth->signOut();
        } catch (const std::exception& e) {
            // Still signed in: the pages stay as they are.
            logLine(std::string("Error signing out: ") + e.what());
            return;
        }
    }
    // The user's pulled history leaves the device (off the window's thread).
    if (ctx.sync) ctx.sync->releaseDeviceRecords();
    if (ctx.navigator) ctx.navigator->clearAndPush(QStringLiteral("/login"));
}

}  // namespace tallyvo
