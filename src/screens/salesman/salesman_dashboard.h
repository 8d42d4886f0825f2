#pragma once
// The salesman's home ("/salesman"). Wider than 800 pixels: its own blue
// sidebar of seven views, a top bar of quick actions, the sync banner and a
// content area showing the home view or one of the other views in place
// (each made when first chosen). Narrower: the role shell around the home
// view. The figures are read when the page opens, on refresh and after a
// trip is closed; the banners follow the synchroniser and the trip service.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "components/role_menus.h"
#include "core/route_args.h"
#include "screens/salesman/salesman_home_view.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

struct AppContext;
class RoleBasedShell;
class SyncBannerStrip;

// The wide home's sidebar as the page sidebar's menu: the same entries in
// the same order, so a page opened from the home keeps its list beside it
// (the dashboard opens the home, each other entry its page).
std::vector<MenuItem> salesmanSidebarMenu(AppContext& ctx);

class SalesmanDashboard : public QWidget {
    Q_OBJECT
public:
    // The sidebar's views, by index.
    static constexpr int kViewCount = 7;

    SalesmanDashboard(AppContext& ctx, SalesmanArgs salesman, QWidget* parent = nullptr);

    const SalesmanArgs& salesman() const { return salesman_; }
    bool isWide() const { return wide_; }
    bool isLoading() const { return loading_; }
    const HomeState& state() const { return state_; }
    int selectedIndex() const { return selectedIndex_; }
    // The wide layout's view: shows it (made on first choice) and marks its
    // sidebar item.
    void selectView(int index);
    // The view made for an index, or null.
    QWidget* viewAt(int index) const;
    RoleBasedShell* shell() const { return shell_; }

    void loadDashboardData();

signals:
    // A load has finished, with or without new figures.
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyWidth();
    void buildWide();
    void buildNarrow();
    QWidget* buildSidebar(QWidget* parent);
    QWidget* buildTopBar(QWidget* parent);
    QWidget* buildTripBanner(QWidget* parent);
    void updateHighlight();
    void labelSidebar();
    void retranslate();
    void showFigures();
    void refreshBanners();
    void loadActiveTrip();
    void startTrip();
    void endTrip();
    void afterSyncChange();
    void afterStackChange();

    AppContext& ctx_;
    SalesmanArgs salesman_;
    HomeState state_;
    bool loading_ = true;
    bool readOnce_ = false;  // the database's figures have been shown
    // The view is built again only when what it draws changed: its charts
    // cost the window's thread tens of milliseconds each time.
    bool viewStale_ = true;
    int generation_ = 0;
    int selectedIndex_ = 0;
    bool wide_ = true;
    bool placed_ = false;
    // The opening look for an active trip has answered; a start waits for it.
    bool tripLoadAnswered_ = false;
    bool tripLoadRunning_ = false;
    bool starting_ = false;
    bool wasOnline_ = false;
    // A page is open over the home; coming back reloads the figures.
    bool covered_ = false;
    // The pending count between synchronisations; a fall means records
    // reached the database and the figures are read again.
    int pendingAtRest_ = 0;

    // Moves between the two layouts: the spinner or the scrolling home.
    QStackedWidget* homeBody_ = nullptr;
    SalesmanHomeView* homeView_ = nullptr;
    QLabel* figuresError_ = nullptr;
    SyncBannerStrip* narrowSyncBanner_ = nullptr;
    QWidget* tripBanner_ = nullptr;
    QPushButton* startTrip_ = nullptr;
    QWidget* activeTrip_ = nullptr;
    QPushButton* endTrip_ = nullptr;

    QWidget* wideFrame_ = nullptr;
    QVBoxLayout* wideHomeHolder_ = nullptr;
    QStackedWidget* content_ = nullptr;
    std::map<int, QPointer<QWidget>> views_;
    std::vector<QPushButton*> sidebarItems_;
    QLabel* sidebarName_ = nullptr;
    SyncBannerStrip* wideSyncBanner_ = nullptr;

    QWidget* narrowFrame_ = nullptr;
    QVBoxLayout* narrowHolder_ = nullptr;
    RoleBasedShell* shell_ = nullptr;
};

}  // namespace tallyvo
