#include "main/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QStackedWidget>
#include <QSystemTrayIcon>

#include "components/daily_reminder.h"
#include "components/desktop_frame.h"
#include "components/form_completion.h"
#include "components/form_keys.h"
#include "components/service_feeds.h"
#include "components/snack_bar.h"
#include "core/navigator.h"
#include "components/live_texts.h"
#include "l10n/language_provider.h"
#include "main/startup.h"
#include "platform/device/connectivity.h"
#include "platform/device/desktop_notifier.h"
#include "screens/screen_routes.h"
#include "services/audit_service.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"
#include "services/notification_service.h"
#include "services/sync_service.h"
#include "services/trip_service.h"

namespace tallyvo {

MainWindow::MainWindow(AppServices& services, QWidget* parent)
    : QMainWindow(parent), ctx_(services.context()) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tallyvo"));
    resize(1280, 800);
    setMinimumSize(360, 480);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) installFormKeys(*app);

    // Audit entries of the data layer start with the root view.
    if (ctx_.firestore && ctx_.audit) ctx_.firestore->setAuditService(ctx_.audit);
    // The synchroniser belongs to the root view: it starts now and is
    // stopped before the services go.
    if (ctx_.localStorage && ctx_.firestore) {
        sync_ = std::make_unique<SyncService>(*ctx_.localStorage, *ctx_.firestore,
                                              services.connectivity.get());
        ctx_.sync = sync_.get();
        syncStatus_ = std::make_unique<SyncServiceStatus>(*sync_);
        ctx_.syncStatus = syncStatus_.get();
    }
    if (ctx_.notifications) {
        notificationFeed_ = std::make_unique<NotificationServiceFeed>(*ctx_.notifications);
        ctx_.notificationFeed = notificationFeed_.get();
        if (QSystemTrayIcon::isSystemTrayAvailable())
            notifier_ = std::make_unique<TrayNotifier>(windowIcon(), QStringLiteral("Tallyvo"));
        connect(ctx_.notifications, &NotificationService::newUnreadEntry, this,
                [this](const QString&, const QString&, const QString& title, const QString& body,
                       const QString&) {
                    if (notifier_) notifier_->show(title, body);
                });
    }
    // Beside the tray notifier it shows through; it lives as long as the window.
    dailyReminder_ = std::make_unique<DailyReminder>(notifier_.get());
    ctx_.dailyReminder = dailyReminder_.get();
    if (ctx_.auth) {
        ctx_.auth->observe(this, [this](const AuthState& state) {
            const std::string id = state.currentUser ? state.currentUser->id : std::string();
            if (id == signedInUserId_) return;
            const bool someoneLeft = !signedInUserId_.empty();
            signedInUserId_ = id;
            // Nothing of the user who left stays for the next one: his trip
            // would take the next user's sales and receipts, and his
            // reminder would keep showing.
            if (someoneLeft) {
                if (ctx_.trips) ctx_.trips->forgetTrip();
                if (dailyReminder_) dailyReminder_->cancel();
                // A message still showing was the last user's.
                if (auto* bar = findChild<QWidget*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly)) bar->hide();
            }
            // Every role's records come at sign-in, not only where a home
            // screen asks for them.
            if (!id.empty() && sync_) sync_->syncForSignIn();
            // New inbox entries of whoever is signed in pop up on the desktop.
            if (NotificationService* notifications = ctx_.notifications) {
                if (id.empty())
                    notifications->stopWatching();
                else
                    notifications->watchSignedInUser(id);
            }
        });
    }

    language_ = std::make_unique<LanguageProvider>(ctx_.preferences);
    ctx_.language = language_.get();
    liveTexts_ = std::make_unique<LiveTexts>(*language_);

    registerScreenRoutes(routes_);
    registerScreenPages(pageRegistry_);
    ctx_.pages = &pageRegistry_;
    registerConsolePages(consolePages_);
    ctx_.consolePages = &consolePages_;
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("pages"));
    setCentralWidget(pages_);
    navigator_ = new Navigator(ctx_, routes_, pages_, this);
    ctx_.navigator = navigator_;
    useDesktopFrame(*navigator_, ctx_);
    connect(navigator_, &Navigator::routeRefused, this, [this] {
        showError(this, QStringLiteral("That page is not available for your role."));
    });

    navigator_->push(QStringLiteral("/"));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closeAsked_ && askBeforeClosing(ctx_, [this] {
            closeAsked_ = true;
            close();
        })) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

MainWindow::~MainWindow() {
    // Pages go before the objects they use.
    delete pages_;
    pages_ = nullptr;
    if (ctx_.notifications) ctx_.notifications->stopWatching();
    syncStatus_.reset();
    if (sync_) sync_->dispose();
    sync_.reset();
}

}  // namespace tallyvo

#include "moc_main_window.cpp"
