#include "services/database_instance.h"

#include "platform/installation_settings.h"
#include "platform/sqlite_document_db.h"

namespace tallyvo {

DocumentDatabase& getFirestoreInstance() {
    static SqliteDocumentDatabase instance = [] {
        const auto folder = applicationDataFolder();
        if (folder.empty())
            throw DatabaseError(DatabaseError::Code::Unavailable, "no application data folder");
        const auto settings = InstallationSettings::load(installationSettingsFile());
        return SqliteDocumentDatabase(folder, settings.databaseInstance);
    }();
    return instance;
}

}  // namespace tallyvo
