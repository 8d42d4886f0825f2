#pragma once
// The frame around the accountant's, the storekeeper's and (on narrow
// windows) the salesman's home page: an app bar with the sync chip, the bell
// and logout; the role's menu as a sidebar on wide windows, or as a drawer
// with a bottom bar on narrow ones. Pages it opens are pushed over it.

#include <QString>
#include <QWidget>

#include <vector>

#include "components/role_menus.h"
#include "models/enums.h"

class QCheckBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tallyvo {

class AppBar;
class NotificationBell;
struct AppContext;

// Wide (sidebar) from 768 logical pixels; below, drawer and bottom bar.
inline constexpr int kShellWideFrom = 768;
inline bool shellIsWide(int windowWidth) { return windowWidth >= kShellWideFrom; }

class RoleBasedShell : public QWidget {
    Q_OBJECT
public:
    // How long after opening the shell stores the messaging token.
    static constexpr int kTokenDelayMs = 500;

    // The shell takes `body` as its content.
    RoleBasedShell(AppContext& ctx, UserRole role, const QString& title, QWidget* body,
                   QWidget* parent = nullptr);

    UserRole role() const { return role_; }
    AppBar* appBar() const { return appBar_; }
    QWidget* body() const { return body_; }
    NotificationBell* bell() const { return bell_; }
    void setTitle(const QString& title);

    bool isWide() const { return wide_; }
    void openDrawer();
    void closeDrawer();
    bool isDrawerOpen() const;

    // The entries shown: the role's tables without those whose page or
    // route is not built yet.
    const std::vector<MenuItem>& menuItems() const { return menu_; }
    const std::vector<MenuItem>& bottomItems() const { return bottom_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool isAvailable(const MenuItem& item) const;
    void applyWidth();
    void retranslate();
    void fillMenu(QVBoxLayout* list, const QString& prefix, bool inDrawer);
    void fillBottomBar();
    void tapBottom(int index);
    void openItem(const MenuItem& item);
    void openPage(const QString& pageName);
    void logout();
    void subscribeUnreadCount();
    void saveToken();

    AppContext& ctx_;
    UserRole role_;
    bool wide_ = true;
    std::vector<MenuItem> menu_;
    std::vector<MenuItem> bottom_;

    AppBar* appBar_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    NotificationBell* bell_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QLabel* sidebarName_ = nullptr;
    QLabel* sidebarRole_ = nullptr;
    QVBoxLayout* sidebarList_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QWidget* drawer_ = nullptr;  // scrim and panel, over the whole shell
    QLabel* drawerRole_ = nullptr;
    QVBoxLayout* drawerList_ = nullptr;
    QLabel* languageLabel_ = nullptr;
    QCheckBox* languageSwitch_ = nullptr;
};

}  // namespace tallyvo
