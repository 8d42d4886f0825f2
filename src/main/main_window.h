#pragma once
// The root view: the one main window. It completes the shared objects with
// those it makes itself (the language, the navigator), holds the route
// table and opens "/" (the gate).

#include <QMainWindow>

#include <memory>
#include <string>

#include "core/app_context.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"

class QStackedWidget;

namespace tallyvo {

class AppServices;
class DailyReminder;
class DesktopNotifier;
class LanguageProvider;
class LiveTexts;
class Navigator;
class NotificationServiceFeed;
class SyncService;
class SyncServiceStatus;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `services` must outlive the window.
    explicit MainWindow(AppServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    AppContext& context() { return ctx_; }
    Navigator& navigator() { return *navigator_; }

protected:
    // Unsaved input in any page is asked about first, as leaving a page is.
    void closeEvent(QCloseEvent* event) override;

private:
    bool closeAsked_ = false;  // "Discard" chosen: the next close goes through
    AppContext ctx_;
    RouteTable routes_;
    PageRegistry pageRegistry_;
    ConsolePageTable consolePages_;
    std::unique_ptr<LanguageProvider> language_;
    std::unique_ptr<LiveTexts> liveTexts_;  // ends before the language it follows
    std::unique_ptr<SyncService> sync_;
    std::unique_ptr<SyncServiceStatus> syncStatus_;
    std::unique_ptr<NotificationServiceFeed> notificationFeed_;
    std::unique_ptr<DesktopNotifier> notifier_;
    std::unique_ptr<DailyReminder> dailyReminder_;
    // The user the per-user services were last set for ("" for none).
    std::string signedInUserId_;
    QStackedWidget* pages_;
    Navigator* navigator_;
};

}  // namespace tallyvo
