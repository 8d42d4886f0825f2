/*
 * Answers the owner question from the session's current user; without a session the answer is no.
 */
#include "screens/products/product_screen_support.h"

#include "core/app_context.h"
#include "services/session.h"

namespace tallyvo {

bool isOwnerSignedIn(const AppContext& ctx) {
    if (!ctx.session) return false;
    const auto user = ctx.session->currentUser();
    return user && user->role == UserRole::owner;
}

}  // namespace tallyvo
