#pragma once
// What the user administration and the commission and incentive pages
// share: the check on opening that the signed-in user may use the page, and
// the page shown in its place when not.

#include <QString>

#include <optional>
#include <string_view>

#include "models/user_model.h"

class QWidget;

namespace tallyvo {

struct AppContext;

namespace staff_ui {

// The signed-in user, or none.
std::optional<UserModel> signedInUser(const AppContext& ctx);
// Whether the signed-in user may perform the named action (core/access_policy.h).
bool allowed(const AppContext& ctx, std::string_view action);
// Whether the signed-in user may open the owner console's page `page`.
bool consolePageAllowed(const AppContext& ctx, int page);
// A centred message in place of a page the user may not open
// (objectName "accessRefused").
QWidget* refusedPage(QWidget* parent, const QString& text);
// The current business, "" when none (or no database).
std::string currentBusiness(const AppContext& ctx);

inline const QString kOwnerOnly = QStringLiteral("Only the owner can open this page.");
inline const QString kOwnerOrAccountant = QStringLiteral("Only the owner or the accountant can open this page.");
inline const QString kNoBusiness = QStringLiteral("No business is selected: sign in to a business first.");

}  // namespace staff_ui
}  // namespace tallyvo
