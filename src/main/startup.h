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

class AuditService;
class FirestoreService;
class LocalStorageService;
class Preferences;
class Session;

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
    // Each failure is logged and start-up goes on.
    std::function<void()> initStore;
    std::function<void()> initNotifications;
    std::function<void(LocalStorageService&)> initLocalStorage;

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
    std::unique_ptr<Session> session;
    std::unique_ptr<FirestoreService> firestore;
    std::unique_ptr<AuditService> audit;
    // The further services are made here as their areas are built:
    // CommissionService, IncentiveService, ProductService, VanService,
    // RouteService, TripService (in that order, after AuditService).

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
