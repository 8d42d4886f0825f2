#pragma once
// The audit log: who created or changed which business record, and when.
// Writing never disturbs the operation that caused it; reading folds
// repeats of one change made within a few seconds.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/date_time.h"
#include "models/record_json.h"
#include "platform/database/document_db.h"

class QThreadPool;

namespace tallyvo {

class DocumentDatabase;
class Session;

// One stored audit entry, as the activity log reads it.
struct AuditLogEntry {
    std::string id;
    std::string action;
    std::string module;
    std::string targetId;
    std::string targetName;
    std::string details;
    Json changes = Json::object();
    std::string userName = "Unknown";
    std::string userRole;
    DateTime timestamp;

    static AuditLogEntry fromJson(const Json& map);
};

struct AuditLogFilter {
    std::optional<std::string> module;
    std::optional<std::string> userId;
    std::optional<std::string> action;
};

class AuditService {
public:
    // Reads keep to the session's current business; entries are made under
    // the session handed to log()/post(), else this one.
    AuditService(DocumentDatabase& db, const Session& session);
    // Entries logged or posted are handed to `hold` (collection path, id,
    // data) at once instead of being written: the shared server writes a
    // posting's entries with its notices, after its answer.
    using Hold = std::function<void(const std::string& collectionPath, const std::string& id, Json data)>;
    AuditService(DocumentDatabase& db, const Session& session, Hold hold);
    ~AuditService();  // waits for entries still being written
    AuditService(const AuditService&) = delete;
    AuditService& operator=(const AuditService&) = delete;

    // Writes one entry under a generated id and waits for it; never raises.
    void log(const std::string& action, const Session* session,
             const std::optional<std::string>& details, const std::string& module,
             const std::string& targetId, const std::string& targetName);

    // The same, returning at once: the entry (its user and time) is made now
    // and stored in the background, in call order.
    void post(const std::string& action, const Session* session,
              const std::optional<std::string>& details, const std::string& module,
              const std::string& targetId, const std::string& targetName);

    // The entry as a document to write with the change it records, in the
    // change's own transaction or batch, so it is stored exactly when the
    // change is: its reference and data.
    std::pair<DocumentRef, Json> entryFor(const std::string& action, const Session* session,
                                          const std::optional<std::string>& details, const std::string& module,
                                          const std::string& targetId, const std::string& targetName);

    // Blocks until every posted entry has been written or dropped.
    void flush();

    // The latest `limit` entries, newest first, repeats folded. Failures
    // reach the caller.
    std::vector<AuditLogEntry> getLogs(std::int64_t limit, const AuditLogFilter& filter = {});

private:
    struct Pending;
    Pending makeEntry(const std::string& action, const Session* session,
                      const std::optional<std::string>& details, const std::string& module,
                      const std::string& targetId, const std::string& targetName);
    void store(const Pending& entry) noexcept;

    DocumentDatabase& db_;
    const Session& session_;
    std::unique_ptr<QThreadPool> writer_;
    Hold hold_;
};

}  // namespace tallyvo
