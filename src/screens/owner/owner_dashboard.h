#pragma once
// The owner's console ("/owner"): on wide windows a sidebar and a top bar
// around a page area that shows one page of the console page table; on
// narrow ones three tabs, a drawer and a quick-action sheet whose screens
// open as pages of their own. Every menu is drawn from the page table and
// the access policy, and a page is checked again when it is chosen.

#include <QPointer>
#include <QWidget>

#include <any>
#include <optional>

#include "components/form_completion.h"
#include "models/user_model.h"
#include "screens/owner/notification_overlay.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tallyvo {

struct AppContext;

// Opens a console page's screen as a page of its own above the current one,
// when the table holds it and the signed-in user may open it.
void pushConsolePage(AppContext& ctx, int page);

class OwnerDashboard : public QWidget, public EmbeddedFormHost {
    Q_OBJECT
public:
    // Opens on `firstPage` when the user is offered it, else on the dashboard.
    explicit OwnerDashboard(AppContext& ctx, int firstPage = 0, QWidget* parent = nullptr);
    ~OwnerDashboard() override;

    int selectedPage() const { return selectedPage_; }
    int selectedTab() const { return selectedTab_; }
    bool isWide() const { return wide_; }
    // The widget in the page area (wide layout) or the tab's body (narrow).
    QWidget* shownPage() const { return shown_; }

    // Shows a page in the page area; a page the user may not open is never
    // built and the shown page stays.
    void selectPage(int page);
    void selectTab(int tab);
    // Opens a page's screen as a page of its own above the console.
    void pushPage(int page);

    void openDrawer();
    void closeDrawer();
    bool isDrawerOpen() const;
    void openQuickActions();
    void closeQuickActions();

    void openNotificationPanel();
    NotificationOverlay* notificationPanel() const { return panel_; }

    // An embedded form is done: back to the page shown before it.
    void formFinished(QWidget* form, const std::any& result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<UserModel> user() const;
    bool offered(int page) const;
    QWidget* buildPage(int page, QWidget* parent);
    void applyWidth();
    void switchLayout();
    void takeBackMovedPage();
    void rebuild(bool keepPages);
    QWidget* buildDesktop(QWidget* keptPage);
    QWidget* buildSidebar(QWidget* parent);
    QWidget* buildTopBar(QWidget* parent);
    QWidget* buildBanner(QWidget* parent);
    QWidget* buildMobile(QWidget* keptBody);
    QWidget* buildDrawer(QWidget* parent);
    QWidget* buildQuickActions(QWidget* parent);
    QWidget* makeBell(QWidget* parent);
    void showInPageArea(QWidget* page);
    void updateBanner();
    void updateHighlight();
    void placeFloating();
    void closeNotificationPanel();
    void navigateFromPanel(int page);
    void logout();
    void firstFrameSync();

    AppContext& ctx_;
    int selectedPage_ = 0;
    int selectedTab_ = 0;
    // The page to return to when an embedded form is done.
    int beforeForm_ = 0;
    bool wide_ = true;
    bool built_ = false;

    QWidget* content_ = nullptr;
    QPointer<QWidget> shown_;
    int shownNumber_ = -1;  // the page (wide) or tab page (narrow) of shown_
    QVBoxLayout* pageArea_ = nullptr;
    QWidget* banner_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QPushButton* bannerSyncNow_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QWidget* drawer_ = nullptr;
    QWidget* sheet_ = nullptr;
    QWidget* fab_ = nullptr;
    QWidget* mobileBody_ = nullptr;
    QPointer<NotificationOverlay> panel_;
    // A page of the wide page area that narrowing put above the console as
    // a page of its own; widening takes it back while it is still on top.
    QPointer<QWidget> movedOut_;
    int movedOutNumber_ = -1;
    QPointer<QWidget> watchedWindow_;
};

}  // namespace tallyvo
