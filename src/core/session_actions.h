#pragma once
// The one logout of the application: signs out (which also forgets the
// remembered staff sign-in), then leaves the sign-in page as the only page,
// so no page of the signed-out user stays alive.

namespace tallyvo {

struct AppContext;

void signOutToLogin(AppContext& ctx);

}  // namespace tallyvo
