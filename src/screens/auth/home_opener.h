#pragma once
// Where a sign-in ends: the signed-in user's home in place of the sign-in
// pages.

namespace tallyvo {

struct AppContext;
struct UserModel;

namespace sign_in {

// Replaces the top page by the user's home, or every page when `clearAll`
// holds (the one-time code page leaves nothing below the home).
void openHome(AppContext& ctx, const UserModel& user, bool clearAll);

}  // namespace sign_in
}  // namespace tallyvo
