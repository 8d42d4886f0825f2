#pragma once
// The one logout of the application: signs out, then leaves the sign-in
// page as the only page, so no page of the signed-out user stays alive.

namespace tallyvo {

struct AppContext;

void signOutToLogin(AppContext& ctx);

}  // namespace tallyvo
