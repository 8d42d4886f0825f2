/*
 * Adds the caller's actions to an app bar and, when asked, a logout button after them. Pressing it
 * opens a confirmation and returns at once; the sign-out runs later, from the dialog's callback.
 */
#include "components/custom_app_bar.h"

#include <QPointer>

#include "components/dialogs.h"
#include "core/app_context.h"
#include "core/session_actions.h"

namespace tallyvo {

CustomAppBar::CustomAppBar(AppContext& ctx, const QString& title, bool showLogout,
                           const QList<QWidget*>& actions, QWidget* parent)
    : AppBar(title, parent), ctx_(ctx) {
    for (QWidget* action : actions) addAction(action);
    if (showLogout)
        addIconAction(QStringLiteral("appBarLogout"), QStringLiteral("⎋"), QStringLiteral("Logout"),
                      [this] { confirmLogout(); });
}

void CustomAppBar::confirmLogout() {
    // The dialog belongs to the window and can outlive the bar, so the callback tests a QPointer,
    // which turns null when the bar is destroyed.
    QPointer<CustomAppBar> self(this);
    // Parented to the window, not the bar, whose white text it would inherit.
    askConfirmation(window(), QStringLiteral("logoutDialog"), QStringLiteral("Logout"),
                    QStringLiteral("Are you sure you want to logout?"), QStringLiteral("Cancel"),
                    QStringLiteral("Logout"), [self] {
                        if (self) signOutToLogin(self->ctx_);
                    });
}

}  // namespace tallyvo

#include "moc_custom_app_bar.cpp"
