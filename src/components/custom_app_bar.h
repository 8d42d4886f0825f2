#pragma once
// The title bar of several pages, with an optional confirmed sign-out.

#include <QList>
#include <QString>

#include "components/app_bar.h"

namespace tallyvo {

struct AppContext;

class CustomAppBar : public AppBar {
    Q_OBJECT
public:
    // `actions` come first, in order; with `showLogout` the sign-out button
    // (objectName "appBarLogout", tooltip "Logout") follows them.
    CustomAppBar(AppContext& ctx, const QString& title, bool showLogout,
                 const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);

    // Asks "Are you sure you want to logout?" (dialog "logoutDialog"); on
    // "Logout" signs out and leaves the sign-in page as the only page.
    void confirmLogout();

private:
    AppContext& ctx_;
};

}  // namespace tallyvo
