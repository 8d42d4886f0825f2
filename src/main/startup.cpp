/*
 * Makes the application's shared services in dependency order and takes them down in reverse.
 * startUp runs the replaceable steps, then builds each service from references to those made
 * before it, so the order of the statements matters. If the database cannot be opened, it returns
 * early with only preferences, local storage and a session with nobody signed in; otherwise its
 * last act is to restore the saved session. chooseDataFolder has to run before startUp, because it
 * sets the process's data folder in which the database opens.
 */
#include "main/startup.h"

#include <QDir>
#include <QString>

#include <exception>

#include "platform/accounts/account_store.h"
#include "platform/accounts/code_sender.h"
#include "platform/accounts/local_account_store.h"
#include "platform/database/document_db.h"
#include "platform/database/sqlite_document_db.h"
#include "platform/device/connectivity.h"
#include "platform/device/credential_store.h"
#include "platform/device/installation_settings.h"
#include "platform/device/preferences.h"
#include "services/audit_service.h"
#include "services/auth_service.h"
#include "services/commission_service.h"
#include "services/database_instance.h"
#include "services/firestore_service.h"
#include "services/incentive_service.h"
#include "services/local_storage_service.h"
#include "services/notification_service.h"
#include "services/product_service.h"
#include "services/route_service.h"
#include "services/service_log.h"
#include "services/session.h"
#include "services/trip_service.h"
#include "services/van_service.h"

namespace tallyvo {

namespace {

// The session while the database cannot open: nobody signed in, the
// device's cached business.
class DeviceSession final : public Session {
public:
    // Keeps using `preferences` after construction, so they must outlive this session;
    // ~AppServices resets them last.
    explicit DeviceSession(Preferences* preferences) : cached_(preferences) {}
    std::optional<UserModel> currentUser() const override { return std::nullopt; }
    std::optional<UserModel> staffUser() const override { return std::nullopt; }
    std::string cachedBusinessId() const override { return cached_.value(); }

private:
    CachedBusinessId cached_;
};

}  // namespace

// The lambdas that need the folder copy it, so the returned steps stay valid after the argument is
// gone.
StartupSteps StartupSteps::real(const std::filesystem::path& dataFolder) {
    StartupSteps steps;
    // Nothing to do here, but the step must still be set: calling an empty std::function throws,
    // and startUp would log that and skip enableNetwork.
    steps.initCloudApp = [] {};
    // The first use of the database, so a failure to open shows up here.
    steps.enableNetwork = [] {
        try {
            getFirestoreInstance();
        } catch (const DatabaseError& e) {
            // Translated so that startUp can judge by the code. A DatabaseError passed on as it is
            // would only be logged, whereas a CloudError can stop start-up.
            throw CloudError(std::string(e.codeName()), e.what());
        }
    };
    steps.describeDatabase = [] { return databaseDescription(); };
    steps.initStore = [dataFolder] {
        // mkpath also succeeds when the folder already exists, so only an empty path or a real
        // failure throws.
        if (dataFolder.empty() || !QDir().mkpath(QString::fromStdString(dataFolder.string())))
            throw std::runtime_error("cannot create the data folder " + dataFolder.string());
    };
    steps.initNotifications = [](NotificationService& notifications) { notifications.init(); };
    steps.initLocalStorage = [](LocalStorageService& storage) { storage.init(); };
    steps.makeCredentials = []() -> std::unique_ptr<CredentialStore> {
        // A desktop without a secret service (a bare X server, a container)
        // still runs; its sign-ins then last until the program ends.
        auto keychain = std::make_unique<KeychainCredentialStore>();
        // Only whether the read throws matters; the value is dropped. Trying it here settles the
        // choice of store before any account object holds a reference to it.
        try {
            (void)keychain->read("probe");
            return keychain;
        } catch (const std::exception& e) {
            logLine(std::string("Credential store unavailable, sessions are kept in memory: ") +
                    e.what());
            return std::make_unique<MemoryCredentialStore>();
        }
    };
    steps.makeAccounts = [](DocumentDatabase& db,
                            CredentialStore& credentials) -> std::unique_ptr<AccountStore> {
        // Loaded when the step runs, not when real() is called. The code sender gets the
        // credential store too, so that store has to exist first.
        const InstallationSettings settings = InstallationSettings::load(installationSettingsFile());
        // The shared server's own account layer when the database is a server's.
        return tallyvo::makeAccountStore(db, makeInstallationCodeSender(settings, credentials));
    };
    steps.makeConnectivity = []() -> std::unique_ptr<Connectivity> {
        // A shared server's connection, else the system's network reports.
        return tallyvo::makeConnectivity(getFirestoreInstance());
    };
    return steps;
}

AppServices::AppServices() = default;

// Services hold references or pointers to the ones made before them, so users go first: trips,
// routes and vans before firestore, and firestore before notifications and auth. A new service
// needs its reset at the matching place. The audit service goes before auth, which was handed a
// pointer to it, so auth's destructor must not use that pointer.
AppServices::~AppServices() {
    // Reverse order of making.
    connectivity.reset();
    trips.reset();
    routes.reset();
    vans.reset();
    products.reset();
    incentives.reset();
    commissions.reset();
    audit.reset();
    firestore.reset();
    notifications.reset();
    deviceSession.reset();
    auth.reset();
    accounts.reset();
    credentials.reset();
    localStorage.reset();
    preferences.reset();
}

// Null only while neither session has been made; after startUp one of the two exists.
const Session* AppServices::session() const {
    if (auth) return auth.get();
    return deviceSession.get();
}

// Hands out plain pointers that are valid only while this object lives. Without a database, auth
// and the data services are null here while session is still set, so users of the context have to
// allow for that.
AppContext AppServices::context() const {
    AppContext ctx;
    ctx.preferences = preferences.get();
    ctx.localStorage = localStorage.get();
    ctx.firestore = firestore.get();
    ctx.audit = audit.get();
    ctx.commissions = commissions.get();
    ctx.incentives = incentives.get();
    ctx.products = products.get();
    ctx.vans = vans.get();
    ctx.routes = routes.get();
    ctx.trips = trips.get();
    ctx.auth = auth.get();
    ctx.notifications = notifications.get();
    ctx.session = session();
    return ctx;
}

std::unique_ptr<AppServices> startUp(const std::filesystem::path& dataFolder,
                                     const StartupSteps& steps) {
    // The CloudError handler must stand before the general one: CloudError is itself a
    // std::exception, and in the other order no code could stop start-up.
    try {
        steps.initCloudApp();
        steps.enableNetwork();
        logLine("Database: " + (steps.describeDatabase ? steps.describeDatabase() : std::string("ready")));
    } catch (const CloudError& e) {
        // "duplicate-app" means the database is already open, which is no failure. The bare throw
        // passes any other CloudError on unchanged.
        if (e.code() != "duplicate-app") throw;
        logLine("Database already open");
    } catch (const std::exception& e) {
        // Not final: the database is asked for again below, and that attempt decides whether the
        // services are made.
        logLine(std::string("Database not reached yet: ") + e.what());
    }

    // Runs before the preferences and the local storage, which both get paths in this folder.
    try {
        steps.initStore();
    } catch (const std::exception& e) {
        logLine(std::string("Error initializing local store: ") + e.what());
    }
    auto services = std::make_unique<AppServices>();
    services->dataFolder = dataFolder;
    services->preferences = std::make_unique<Preferences>(dataFolder / "preferences.ini");
    services->localStorage = std::make_unique<LocalStorageService>(dataFolder.string());
    try {
        steps.initLocalStorage(*services->localStorage);
    } catch (const std::exception& e) {
        logLine(std::string("Error initializing local storage: ") + e.what());
    }

    // Stays null when opening fails, which is the sign for the short return below.
    DocumentDatabase* db = nullptr;
    try {
        db = &getFirestoreInstance();
    } catch (const std::exception& e) {
        logLine(std::string("Error opening the database: ") + e.what());
    }
    if (!db) {
        // Credentials, accounts, auth and all data services stay null on this path.
        services->deviceSession = std::make_unique<DeviceSession>(services->preferences.get());
        return services;
    }

    // The session comes first: the notification service and every data
    // service scope by it.
    services->credentials = steps.makeCredentials();
    services->accounts = steps.makeAccounts(*db, *services->credentials);
    services->auth = std::make_unique<AuthService>(*services->accounts, *db, *services->credentials,
                                                   services->preferences.get());
    services->notifications = std::make_unique<NotificationService>(*db, *services->auth);
    // A failed init keeps the object, so the services below still get a usable pointer to it.
    try {
        steps.initNotifications(*services->notifications);
    } catch (const std::exception& e) {
        logLine(std::string("Error initializing notifications: ") + e.what());
    }

    services->firestore = std::make_unique<FirestoreService>(*db, *services->auth);
    services->firestore->setNoticeSender(services->notifications.get());
    services->audit = std::make_unique<AuditService>(*db, *services->auth);
    // The audit service needs auth to be built and auth needs the audit service, so the second
    // link is set once both exist.
    services->auth->setAuditService(services->audit.get());
    services->commissions = std::make_unique<CommissionService>(*services->firestore);
    services->incentives = std::make_unique<IncentiveService>(*services->firestore);
    services->products =
        std::make_unique<ProductService>(*services->firestore, *services->localStorage);
    // Takes the product service by reference, so products must be made first.
    services->vans = std::make_unique<VanService>(*services->firestore, *services->products,
                                                  services->notifications.get());
    services->routes = std::make_unique<RouteService>(*services->firestore);
    services->trips = std::make_unique<TripService>(*services->firestore, *services->localStorage);

    try {
        // On failure connectivity stays null and start-up still completes.
        services->connectivity = steps.makeConnectivity();
    } catch (const std::exception& e) {
        logLine(std::string("Error watching the network: ") + e.what());
    }

    // Never raises; the gate shows its start screen until this is done.
    services->auth->restoreSession();
    return services;
}

// The first non-empty value wins. An empty "--data-dir=" or a final "--data-dir" with nothing
// after it is passed over, and the search goes on.
std::filesystem::path chooseDataFolder(const QStringList& arguments) {
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        QString value;
        // The next argument is taken whatever it looks like, even if it starts with dashes.
        if (arg == QLatin1String("--data-dir") && i + 1 < arguments.size())
            value = arguments[i + 1];
        else if (arg.startsWith(QLatin1String("--data-dir=")))
            value = arg.mid(static_cast<qsizetype>(qstrlen("--data-dir=")));
        if (!value.isEmpty()) {
            // Made absolute so that a later change of the working directory cannot move the data.
            const std::filesystem::path folder(QDir(value).absolutePath().toStdString());
            setApplicationDataFolder(folder);
            break;
        }
    }
    return applicationDataFolder();
}

}  // namespace tallyvo
