#include "core/session_actions.h"

#include <QString>

#include "core/app_context.h"
#include "core/navigator.h"

namespace tallyvo {

void signOutToLogin(AppContext& ctx) {
    if (ctx.navigator) ctx.navigator->clearAndPush(QStringLiteral("/login"));
}

}  // namespace tallyvo
