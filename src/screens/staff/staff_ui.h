#pragma once
// What the user administration and the commission and incentive pages
// share: the check on opening that the signed-in user may use the page, and
// the page shown in its place when not; the current business's database
// for their reads; the message page of their lists and the add button
// under them.

#include <QString>

#include <optional>
#include <string_view>

#include "models/user_model.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace tallyvo {

struct AppContext;
class FirestoreService;
class PageScaffold;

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
// Whether the owner console's page `consolePage` opens for the signed-in
// user, and with a business selected (without one every read would cover
// every business); when not, `page`'s body says why.
bool mayOpen(PageScaffold& page, const AppContext& ctx, int consolePage);
// The database for a read off the UI thread; throws without one or without
// a business selected.
FirestoreService& businessDatabase(FirestoreService* fs);

// A page of a list's stack that says what went wrong: a centred message
// (objectName `messageName`) in `colour`, under a large `icon` when one is
// given, and a "Retry" button (objectName `retryName`) when one is named.
struct MessagePage {
    QWidget* page;
    QLabel* message;
    QPushButton* retry;
};
MessagePage messagePage(QWidget* parent, const QString& messageName, const char* colour, const QString& icon = {},
                        const QString& retryName = {});
// The orange add button (objectName `name`) at the right of its own row,
// added to `layout`.
QPushButton* addButtonRow(QBoxLayout* layout, QWidget* parent, const QString& text, const QString& name);

inline const QString kOwnerOnly = QStringLiteral("Only the owner can open this page.");
inline const QString kOwnerOrAccountant = QStringLiteral("Only the owner or the accountant can open this page.");
inline const QString kNoBusiness = QStringLiteral("No business is selected: sign in to a business first.");

}  // namespace staff_ui
}  // namespace tallyvo
