#include "services/database_instance.h"

#include "platform/sqlite_document_db.h"

namespace tallyvo {

DocumentDatabase& getFirestoreInstance() {
    static SqliteDocumentDatabase instance = [] {
        const auto folder = applicationDataFolder();
        if (folder.empty())
            throw DatabaseError(DatabaseError::Code::Unavailable, "no application data folder");
        return SqliteDocumentDatabase(folder, kDefaultDatabaseInstance);
    }();
    return instance;
}

}  // namespace tallyvo
