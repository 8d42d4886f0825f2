/*
 * Builds audit entries, stores them, and reads them back with near repeats folded into one.
 * makeEntry() runs on the calling thread and fixes user, business and time there; only the write
 * can come later. log() stores before it returns, post() queues the write on a single background
 * thread, and entryFor() leaves the writing to its caller. A service built with a Hold has no such
 * thread and passes its entries to that callback instead.
 */
#include "services/audit_service.h"

#include <QThreadPool>

#include "models/enums.h"
#include "platform/database/document_db.h"
#include "services/session.h"

namespace tallyvo {

namespace {

constexpr const char* kAuditCollection = "audit_logs";
// Entries of one change closer than this many whole seconds are one change.
constexpr std::int64_t kFoldSeconds = 5;

// Text that parses gives its date-time, a timestamp value its date-time,
// anything else the current time.
DateTime entryTime(const Json& map) {
    // makeEntry() writes its time as "createdAt"; entries with a "timestamp" are read as well.
    const Json* v = read::find(map, Key("timestamp", "createdAt"));
    if (v == nullptr) return clock::now();
    if (v->is_string()) {
        auto d = DateTime::parse(v->get_ref<const std::string&>());
        return d ? *d : clock::now();
    }
    if (auto ts = timestampOf(*v)) {
        if (auto d = ts->toDateTime()) return *d;
    }
    return clock::now();
}

}  // namespace

AuditLogEntry AuditLogEntry::fromJson(const Json& map) {
    AuditLogEntry e;
    e.id = read::text(map, "id", "");
    e.action = read::text(map, "action", "");
    e.module = read::text(map, "module", "");
    e.targetId = read::text(map, "targetId", "");
    e.targetName = read::text(map, "targetName", "");
    e.details = read::text(map, "details", "");
    if (const Json* c = read::find(map, "changes")) {
        // An entry without "changes" keeps the member's default, but one holding something other
        // than a map raises.
        if (!c->is_object()) throw RecordReadError("changes", "not a map");
        e.changes = *c;
    }
    (void)read::optText(map, "userId");  // must be text when present
    e.userName = read::text(map, "userName", "Unknown");
    e.userRole = read::text(map, "userRole", "");
    e.timestamp = entryTime(map);
    return e;
}

// An entry ready to be written. The reference already has its id, so the data can carry the same
// id before anything is stored.
struct AuditService::Pending {
    DocumentRef ref;
    Json data;
};

AuditService::AuditService(DocumentDatabase& db, const Session& session)
    : db_(db), session_(session), writer_(std::make_unique<QThreadPool>()) {
    // One writer keeps the entries in call order.
    writer_->setMaxThreadCount(1);
}

// writer_ stays null here, so post() has to take its hold_ branch before it gets to the writer,
// and flush() has nothing to wait for.
AuditService::AuditService(DocumentDatabase& db, const Session& session, Hold hold)
    : db_(db), session_(session), hold_(std::move(hold)) {}

// The queued tasks use this object through `this`, so they must finish before its members go.
AuditService::~AuditService() { flush(); }

AuditService::Pending AuditService::makeEntry(const std::string& action, const Session* session,
                                              const std::optional<std::string>& details,
                                              const std::string& module,
                                              const std::string& targetId,
                                              const std::string& targetName) {
    // A session passed in replaces the service's own for both the user and the business of the
    // entry.
    const Session& who = session != nullptr ? *session : session_;
    const std::optional<UserModel> user = actingUserOf(who);
    const std::string businessId = currentBusinessIdOf(who);
    DocumentRef ref = db_.collection(kAuditCollection).doc();
    Json m = Json::object();
    m["id"] = ref.id();
    m["action"] = action;
    m["module"] = module;
    m["targetId"] = targetId;
    m["targetName"] = targetName;
    m["details"] = details.value_or("");
    m["changes"] = Json::object();
    // Without an acting user the entry is still made, under the name "System" with an unknown id
    // and role.
    m["userId"] = user ? user->id : std::string("unknown");
    m["userName"] = user ? user->name : std::string("System");
    m["userRole"] = user ? std::string(enumName(user->role)) : std::string("unknown");
    // Taken when the entry is made, so a queued entry shows the time of the change and not of the
    // write. getLogs() sorts on this field.
    m["createdAt"] = clock::now().toIso();
    // Keeps each business's activity to itself in a shared database.
    m["businessId"] = businessId;
    return Pending{std::move(ref), std::move(m)};
}

// Nothing may escape from here: on the writer's thread there is no caller left to catch it.
void AuditService::store(const Pending& entry) noexcept {
    try {
        if (hold_) {
            hold_(entry.ref.collectionPath(), entry.ref.id(), entry.data);
            return;
        }
        entry.ref.set(entry.data);
    } catch (...) {
        // The audit log never fails the change it records.
    }
}

void AuditService::log(const std::string& action, const Session* session,
                       const std::optional<std::string>& details, const std::string& module,
                       const std::string& targetId, const std::string& targetName) {
    // Making the entry can raise too, for example while the session is read, and the catch inside
    // store() does not cover that.
    try {
        store(makeEntry(action, session, details, module, targetId, targetName));
    } catch (...) {
    }
}

void AuditService::post(const std::string& action, const Session* session,
                        const std::optional<std::string>& details, const std::string& module,
                        const std::string& targetId, const std::string& targetName) {
    try {
        // Shared because the task outlives this call and its function object has to be copyable.
        auto entry = std::make_shared<Pending>(
            makeEntry(action, session, details, module, targetId, targetName));
        if (hold_) {
            store(*entry);
            return;
        }
        writer_->start([this, entry] { store(*entry); });
    } catch (...) {
    }
}

// Stores nothing, so the caller can write the entry together with its own changes. Unlike log()
// and post(), it lets an error from makeEntry() through.
std::pair<DocumentRef, Json> AuditService::entryFor(const std::string& action, const Session* session,
                                                   const std::optional<std::string>& details,
                                                   const std::string& module, const std::string& targetId,
                                                   const std::string& targetName) {
    Pending entry = makeEntry(action, session, details, module, targetId, targetName);
    return {std::move(entry.ref), std::move(entry.data)};
}

void AuditService::flush() {
    if (writer_) writer_->waitForDone();
}

std::vector<AuditLogEntry> AuditService::getLogs(std::int64_t limit,
                                                 const AuditLogFilter& filter) {
    std::vector<AuditLogEntry> kept;
    if (limit <= 0) return kept;
    Query q = db_.collection(kAuditCollection);
    // Entries carry their business so that each business reads its own;
    // without a business none are read.
    q = q.where("businessId", "==", currentBusinessIdOf(session_));
    if (filter.module) q = q.where("module", "==", *filter.module);
    if (filter.userId) q = q.where("userId", "==", *filter.userId);
    if (filter.action) q = q.where("action", "==", *filter.action);
    // The limit counts stored entries, before folding: with a limit of 50 and 3 repeats among
    // them, 47 come back even if older ones exist.
    q = q.orderBy("createdAt", Direction::Descending).limit(limit);

    const QuerySnapshot snap = q.get();
    for (const auto& doc : snap.docs()) {
        AuditLogEntry entry = AuditLogEntry::fromJson(doc.data());
        bool repeat = false;
        for (const auto& k : kept) {
            // Action, module and target make two entries the same change; user and details play no
            // part. Since the newest come first, the newest of a group is the one kept.
            if (k.action != entry.action || k.module != entry.module ||
                k.targetId != entry.targetId)
                continue;
            std::int64_t diff = k.timestamp.toEpochMicros() - entry.timestamp.toEpochMicros();
            if (diff < 0) diff = -diff;
            // The division drops the fraction: 4.9 s apart gives 4 and folds, 5.0 s gives 5 and
            // does not. Only kept entries are compared, so of three at 8, 4 and 0 s the middle one
            // folds into the first, while the last is 8 s from it and stays.
            if (diff / DateTime::kMicrosPerSecond < kFoldSeconds) {
                repeat = true;
                break;
            }
        }
        if (!repeat) kept.push_back(std::move(entry));
    }
    return kept;
}

}  // namespace tallyvo
