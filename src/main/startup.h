#pragma once
// Start-up: brings up the platform in a fixed order and makes the shared
// service objects once. The root view (MainWindow) then adds the objects it
// makes itself and shows the first page.

#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/app_context.h"

namespace tallyvo {

class AccountStore;
class AuditService;
class AuthService;
class DocumentDatabase;
class CommissionService;
class Connectivity;
class CredentialStore;
class FirestoreService;
class IncentiveService;
class LocalStorageService;
class NotificationService;
class Preferences;
class ProductService;
class RouteService;
class TripService;
class VanService;

// An error of the database back end at start-up, with its code.
class CloudError : public std::runtime_error {
public:
    CloudError(std::string code, const std::string& message)
        : std::runtime_error(message), code_(std::move(code)) {}
    const std::string& code() const { return code_; }

private:
    std::string code_;
};

// The platform facilities start-up brings up, in this order. Each may
// throw; tests replace them.
struct StartupSteps {
    // Guarded together: a CloudError other than "duplicate-app" stops start-up.
    std::function<void()> initCloudApp;
    std::function<void()> enableNetwork;
    // What runs, for the log line once the database is reached.
    std::function<std::string()> describeDatabase;
    // Each failure is logged and start-up goes on.
    std::function<void()> initStore;
    std::function<void(NotificationService&)> initNotifications;
    std::function<void(LocalStorageService&)> initLocalStorage;
    // Where session tokens and the SMS gateway's token are kept.
    std::function<std::unique_ptr<CredentialStore>()> makeCredentials;
    // Where accounts live and codes are sent from, over the database.
    std::function<std::unique_ptr<AccountStore>(DocumentDatabase&, CredentialStore&)> makeAccounts;
    // The network reports the synchroniser follows.
    std::function<std::unique_ptr<Connectivity>()> makeConnectivity;

    // The real facilities over the data folder.
    static StartupSteps real(const std::filesystem::path& dataFolder);
};

// The shared objects made by start-up, in the order they are made, and
// destroyed in reverse.
class AppServices {
public:
    AppServices();
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    std::filesystem::path dataFolder;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<LocalStorageService> localStorage;
    std::unique_ptr<CredentialStore> credentials;
    std::unique_ptr<AccountStore> accounts;
    // The one session of the application: the data services scope by it and
    // the screens sign in through it. Null when the database cannot open.
    std::unique_ptr<AuthService> auth;
    // Until the database opens: nobody signed in, the device's business.
    std::unique_ptr<Session> deviceSession;
    std::unique_ptr<NotificationService> notifications;
    std::unique_ptr<FirestoreService> firestore;
    std::unique_ptr<AuditService> audit;
    std::unique_ptr<CommissionService> commissions;
    std::unique_ptr<IncentiveService> incentives;
    std::unique_ptr<ProductService> products;
    std::unique_ptr<VanService> vans;
    std::unique_ptr<RouteService> routes;
    std::unique_ptr<TripService> trips;
    std::unique_ptr<Connectivity> connectivity;

    // The session the screens read (the auth service when there is one).
    const Session* session() const;

    // The objects above, for the root view to complete and hand to screens.
    AppContext context() const;
};

// Runs start-up over `dataFolder`. Throws the CloudError that stops it;
// every other failure is logged.
std::unique_ptr<AppServices> startUp(const std::filesystem::path& dataFolder,
                                     const StartupSteps& steps);

// The data folder from the command line (--data-dir <folder>), else the
// default rule of applicationDataFolder(). Also moves the process's data
// folder so that the database opens there.
std::filesystem::path chooseDataFolder(const QStringList& arguments);

}  // namespace tallyvo
