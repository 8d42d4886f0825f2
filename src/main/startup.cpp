#include "main/startup.h"

#include <QDir>
#include <QString>

#include <exception>

#include "platform/document_db.h"
#include "platform/preferences.h"
#include "platform/sqlite_document_db.h"
#include "services/audit_service.h"
#include "services/database_instance.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/service_log.h"
#include "services/session.h"

namespace tallyvo {

namespace {

// The session until sign-in is wired: nobody signed in, the device's cached
// business.
class DeviceSession final : public Session {
public:
    explicit DeviceSession(Preferences* preferences) : cached_(preferences) {}
    std::optional<UserModel> currentUser() const override { return std::nullopt; }
    std::optional<UserModel> staffUser() const override { return std::nullopt; }
    std::string cachedBusinessId() const override { return cached_.value(); }

private:
    CachedBusinessId cached_;
};

}  // namespace

StartupSteps StartupSteps::real(const std::filesystem::path& dataFolder) {
    StartupSteps steps;
    steps.initCloudApp = [] {};
    steps.enableNetwork = [] {
        try {
            getFirestoreInstance();
        } catch (const DatabaseError& e) {
            throw CloudError(std::string(e.codeName()), e.what());
        }
    };
    steps.initStore = [dataFolder] {
        if (dataFolder.empty() || !QDir().mkpath(QString::fromStdString(dataFolder.string())))
            throw std::runtime_error("cannot create the data folder " + dataFolder.string());
    };
    steps.initNotifications = [] {};
    steps.initLocalStorage = [](LocalStorageService& storage) { storage.init(); };
    return steps;
}

AppServices::AppServices() = default;

AppServices::~AppServices() {
    // Reverse order of making.
    audit.reset();
    firestore.reset();
    session.reset();
    localStorage.reset();
    preferences.reset();
}

AppContext AppServices::context() const {
    AppContext ctx;
    ctx.preferences = preferences.get();
    ctx.localStorage = localStorage.get();
    ctx.firestore = firestore.get();
    ctx.audit = audit.get();
    ctx.session = session.get();
    return ctx;
}

std::unique_ptr<AppServices> startUp(const std::filesystem::path& dataFolder,
                                     const StartupSteps& steps) {
    try {
        steps.initCloudApp();
        logLine("Firebase initialized successfully");
        steps.enableNetwork();
        logLine("Firestore network enabled");
    } catch (const CloudError& e) {
        if (e.code() != "duplicate-app") throw;
        logLine("Firebase already initialized");
    } catch (const std::exception& e) {
        logLine(std::string("Firebase already initialized: ") + e.what());
    }

    try {
        steps.initStore();
    } catch (const std::exception& e) {
        logLine(std::string("Error initializing local store: ") + e.what());
    }
    try {
        steps.initNotifications();
    } catch (const std::exception& e) {
        logLine(std::string("Error initializing notifications: ") + e.what());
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

    services->session = std::make_unique<DeviceSession>(services->preferences.get());
    DocumentDatabase* db = nullptr;
    try {
        db = &getFirestoreInstance();
    } catch (const std::exception& e) {
        logLine(std::string("Error opening the database: ") + e.what());
    }
    if (db) {
        services->firestore = std::make_unique<FirestoreService>(*db, *services->session);
        services->audit = std::make_unique<AuditService>(*db, *services->session);
    }
    return services;
}

std::filesystem::path chooseDataFolder(const QStringList& arguments) {
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        QString value;
        if (arg == QLatin1String("--data-dir") && i + 1 < arguments.size())
            value = arguments[i + 1];
        else if (arg.startsWith(QLatin1String("--data-dir=")))
            value = arg.mid(static_cast<qsizetype>(qstrlen("--data-dir=")));
        if (!value.isEmpty()) {
            const std::filesystem::path folder(QDir(value).absolutePath().toStdString());
            setApplicationDataFolder(folder);
            break;
        }
    }
    return applicationDataFolder();
}

}  // namespace tallyvo
