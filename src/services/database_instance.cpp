#include "services/database_instance.h"

#include "platform/accounts/local_account_store.h"
#include "platform/accounts/remote_account_store.h"
#include "platform/database/remote_document_db.h"
#include "platform/database/sqlite_document_db.h"
#include "platform/device/connectivity.h"
#include "platform/device/installation_settings.h"
#include "platform/device/server_connectivity.h"
#include "services/index_shapes.h"
#include "services/service_log.h"

namespace tallyvo {

DocumentDatabase& getFirestoreInstance() {
    static const std::unique_ptr<DocumentDatabase> instance = []() -> std::unique_ptr<DocumentDatabase> {
        const auto settings = InstallationSettings::load(installationSettingsFile());
        if (!settings.serverAddress.empty())
            return std::make_unique<RemoteDocumentDatabase>(serverUrl(settings.serverAddress),
                                                            std::chrono::seconds(30),
                                                            RemoteDocumentDatabase::Start::inBackground);
        const auto folder = applicationDataFolder();
        if (folder.empty())
            throw DatabaseError(DatabaseError::Code::Unavailable, "no application data folder");
        auto db = std::make_unique<SqliteDocumentDatabase>(folder, settings.databaseInstance);
        // An index a page's read asks for is then the listed one serving it.
        // A database holding a firm's books gets them all at start-up, off
        // the window's thread (prepareIndexesAtStart); a new one makes them
        // as its small tables are first read, or a restore builds them in
        // one go when it ends: kept up to date through a restore's every
        // write, they would make it many times slower.
        db->planIndexes(indexShapes());
        return db;
    }();
    return *instance;
}

bool holdsBooksToIndex(DocumentDatabase& db) {
    if (!dynamic_cast<SqliteDocumentDatabase*>(&db)) return false;
    try {
        return !db.collection("sales").limit(1).get().empty();
    } catch (const std::exception& e) {
        logLine(std::string("Indexes not prepared, made as queries ask: ") + e.what());
        return false;
    }
}

std::string databaseDescription() {
    const auto settings = InstallationSettings::load(installationSettingsFile());
    if (!settings.serverAddress.empty()) return "Tallyvo server at " + serverUrl(settings.serverAddress);
    return "embedded database in " + applicationDataFolder().string();
}

std::string serverUrl(const std::string& address) {
    if (address.rfind("ws://", 0) == 0 || address.rfind("wss://", 0) == 0) return address;
    return "ws://" + address;
}

std::unique_ptr<AccountStore> makeAccountStore(DocumentDatabase& db, std::shared_ptr<CodeSender> sender) {
    if (auto* remote = dynamic_cast<RemoteDocumentDatabase*>(&db)) return std::make_unique<RemoteAccountStore>(*remote);
    return std::make_unique<LocalAccountStore>(db, std::move(sender));
}

std::unique_ptr<Connectivity> makeConnectivity(DocumentDatabase& db) {
    if (auto* remote = dynamic_cast<RemoteDocumentDatabase*>(&db)) return std::make_unique<ServerConnectivity>(*remote);
    return std::make_unique<SystemConnectivity>();
}

}  // namespace tallyvo
