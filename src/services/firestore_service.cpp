/*
 * Gives the posting code its shared groundwork over one database and session: business-scoped
 * queries and stamps, audit entries, invoice numbers and day figures. The current business id is
 * worked out from the session at each use, so scopes, stamps and document ids follow it. Audit
 * entries can be posted on their own or written inside the caller's transaction or batch. Day
 * figures are sent as increments merged into the day's document, either at once or after a
 * transaction commits, and their failures are logged instead of reaching the posting.
 */
#include "services/firestore_service.h"

#include <cstdio>
#include <exception>

#include "services/audit_service.h"
#include "services/service_log.h"
#include "services/session.h"

namespace tallyvo {

namespace {

constexpr const char* kCounters = "counters";
constexpr const char* kDailyStats = "daily_stats";

// UTC dates are turned to local time first, so a record made near midnight counts on the local
// calendar day; the zero padding keeps the text sortable by date.
std::string dayText(const DateTime& date) {
    const DateTime local = date.isUtc() ? date.toLocal() : date;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.year(), local.month(), local.day());
    return buf;
}

}  // namespace

FirestoreService::FirestoreService(DocumentDatabase& db, const Session& session)
    : _db(db), _auth(session) {
    logDetail("[FirestoreService] Loaded cached businessId: \"" + session.cachedBusinessId() + "\"");
}

void FirestoreService::setAuditService(AuditService* auditService) { auditService_ = auditService; }

AuditService* FirestoreService::auditService() const { return auditService_; }

std::string FirestoreService::_currentBusinessId() const { return currentBusinessIdOf(_auth); }

void FirestoreService::_audit(const std::string& action, const std::string& module,
                              const std::string& targetId, const std::string& targetName,
                              const std::optional<std::string>& details) const {
    // The pointer is read once into a local, so the null check and the call use the same service
    // even if setAuditService runs in between.
    if (AuditService* audit = auditService_) audit->post(action, &_auth, details, module, targetId, targetName);
}

namespace {
// A template because Transaction and WriteBatch share only the form of their set() call; the entry
// becomes part of the caller's own writes, so it is stored only if they are.
template <class Writes>
void writeAuditEntry(AuditService* audit, const Session& session, DocumentDatabase& db, Writes& writes,
                     const std::string& action, const std::string& module, const std::string& targetId,
                     const std::string& targetName, const std::optional<std::string>& details) {
    if (audit == nullptr) return;
    std::optional<std::pair<DocumentRef, Json>> entry;
    try {
        // Only building the entry is guarded: if that throws, the change goes ahead without a log
        // entry, while an error from the set() below still reaches the caller.
        entry = audit->entryFor(action, &session, details, module, targetId, targetName);
    } catch (...) {
        return;  // the log never stops the change it records
    }
    writes.set(db.collection("audit_logs").doc(entry->first.id()), entry->second);
}
}  // namespace

void FirestoreService::_auditIn(Transaction& t, const std::string& action, const std::string& module,
                                const std::string& targetId, const std::string& targetName,
                                const std::optional<std::string>& details) const {
    writeAuditEntry(auditService_.load(), _auth, _db, t, action, module, targetId, targetName, details);
}

void FirestoreService::_auditIn(WriteBatch& b, const std::string& action, const std::string& module,
                                const std::string& targetId, const std::string& targetName,
                                const std::optional<std::string>& details) const {
    writeAuditEntry(auditService_.load(), _auth, _db, b, action, module, targetId, targetName, details);
}

// Scope::None returns the whole collection, across businesses, so a caller that asks for it must
// narrow the query itself.
Query FirestoreService::_scoped(std::string_view collection, Scope scope) const {
    Query q = _db.collection(collection);
    if (scope == Scope::None) return q;
    // Without a current business a read must not span every business.
    return q.where("businessId", "==", _currentBusinessId());
}

DocumentRef FirestoreService::_doc(std::string_view collection, const std::string& id) const {
    return _db.collection(collection).doc(id);
}

// Overwrites any business id already in the map, unlike _stampBusinessIfEmpty.
void FirestoreService::_stampBusiness(Json& map) const { map["businessId"] = _currentBusinessId(); }

void FirestoreService::_stampBusinessIfEmpty(Json& map) const {
    const auto it = map.find("businessId");
    // A missing key, a null and an empty string all count as empty; any other value is kept,
    // whichever business it names.
    const bool has = it != map.end() && !it->is_null() &&
                     !(it->is_string() && it->get_ref<const std::string&>().empty());
    if (has) return;
    const std::string businessId = _currentBusinessId();
    if (!businessId.empty()) map["businessId"] = businessId;
}

void FirestoreService::_stampTime(Json& map) { map["updatedAt"] = clock::now().toIso(); }

// ---- Invoice counter ------------------------------------------------------------

std::string FirestoreService::_getNextInvoiceNumberHere() {
    const std::string businessId = _currentBusinessId();
    const DocumentRef counter =
        _doc(kCounters, businessId.empty() ? std::string("invoice_number") : "invoice_" + businessId);
    // Reading and raising the counter share one transaction, so two callers at once do not get the
    // same number. It commits before the number is returned, so a number whose invoice is never
    // saved leaves a gap.
    const std::int64_t number = _db.runTransaction([&](Transaction& t) -> std::int64_t {
        const DocumentSnapshot snap = t.get(counter);
        if (!snap.exists()) {
            t.set(counter, Json{{"current", 1}});
            return 1;
        }
        const std::int64_t next = read::whole(snap.data(), "current", 0) + 1;
        t.update(counter, Json{{"current", next}});
        return next;
    });
    char buf[32];
    // Four digits is a minimum width: a stored "current" of 41 gives INV-0042, and 10000 follows
    // 9999 as INV-10000.
    std::snprintf(buf, sizeof buf, "INV-%04lld", static_cast<long long>(number));
    return buf;
}

// ---- Day statistics -------------------------------------------------------------

std::pair<DocumentRef, Json> FirestoreService::_dailyStatsWrite(const DateTime& date,
                                                                const StatIncrements& increments) const {
    const std::string businessId = _currentBusinessId();
    // Postings of one business on one local day share one document, whose id ends in this text,
    // such as "_2025-03-05".
    const std::string day = dayText(date);
    Json data = Json::object();
    data["businessId"] = businessId;
    data["date"] = day;
    data["updatedAt"] = clock::now().toIso();
    // Increments let postings add to a figure without reading it first. Whole numbers go as
    // integers and the rest as doubles, so counts do not turn into fractions. One value that is no
    // number throws here, before anything is written, so none of the day's keys change.
    for (const auto& [key, by] : increments) {
        if (by.is_number_integer())
            data[key] = FieldValue::increment(by.get<std::int64_t>());
        else if (by.is_number())
            data[key] = FieldValue::increment(by.get<double>());
        else
            throw std::invalid_argument("increment of \"" + key + "\" is not a number");
    }
    return {_doc(kDailyStats, businessId + "_" + day), std::move(data)};
}

namespace {
void logStatsFailure(const std::exception& e) { logLine(std::string("[DailyStats] Error updating stats: ") + e.what()); }
}  // namespace

void FirestoreService::_updateDailyStats(const DateTime& date,
                                         const StatIncrements& increments) noexcept {
    try {
        auto [doc, data] = _dailyStatsWrite(date, increments);
        // The merge keeps the figures this call does not name; a plain set would replace the whole
        // day document.
        doc.set(data, SetOptions::merge());
    } catch (const std::exception& e) {
        logStatsFailure(e);
    } catch (...) {
        logLine("[DailyStats] Error updating stats: unknown error");
    }
}

// The data is built now but handed to the transaction to write after its commit, so a posting that
// fails adds nothing to the day. logStatsFailure goes along as the handler for a write that fails
// later, when the catch below can no longer see it.
void FirestoreService::_updateDailyStatsAfter(Transaction& t, const DateTime& date,
                                              const StatIncrements& increments) const noexcept {
    try {
        auto [doc, data] = _dailyStatsWrite(date, increments);
        t.afterCommit(doc, data, SetOptions::merge(), logStatsFailure);
    } catch (const std::exception& e) {
        logStatsFailure(e);
    }
}

}  // namespace tallyvo
