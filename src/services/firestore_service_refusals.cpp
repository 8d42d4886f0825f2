/*
 * Keeps records that the books refused until someone resolves them: it stores, drops, lists and
 * watches them. The two writes go out through _post as named postings, each with a local body that
 * calls its "Here" method, and those methods do their work in transactions. Storing goes by the
 * record's id, so a repeat neither writes nor notifies again. The two reads build the same query,
 * narrowed to one salesman when an id is given.
 */
#include <algorithm>

#include "services/firestore_service.h"
#include "services/notice_sender.h"
#include "services/posting_support.h"
#include "services/service_error.h"
#include "services/service_log.h"
#include "utils/formats.h"

namespace tallyvo {

namespace {
// The dropRefusal handler in firestore_service_requests.cpp spells this collection name out
// itself, so a rename has to reach both places.
constexpr const char* kRefused = "refused_records";
}  // namespace

// True when this call stored the record, false when one with the same id was already kept.
bool FirestoreService::recordRefusal(const RefusedRecord& refused) {
    return _post("recordRefusal", Json{{"refused", refused.toJson()}}, [&] {
        return Json(_recordRefusalHere(refused));
    }).get<bool>();
}

void FirestoreService::dropRefusal(const std::string& id) {
    _post("dropRefusal", Json{{"id", id}}, [&] {
        _dropRefusalHere(id);
        return Json();
    });
}

ListenerRegistration FirestoreService::watchRefusedRecords(const std::optional<std::string>& salesmanId,
                                                          std::function<void(std::vector<RefusedRecord>)> onNext) {
    Query q = _scoped(kRefused, Scope::Always);
    if (salesmanId) q = q.where("salesmanId", "==", *salesmanId);
    return q.snapshots(
        [onNext = std::move(onNext)](const QuerySnapshot& snap) {
            // onNext runs inside the try as well, so a throw from reading the records or from the
            // callback costs this one snapshot and is logged instead of leaving the handler.
            try {
                onNext(_toRecords<RefusedRecord>(snap));
            } catch (const std::exception& e) {
                logLine(std::string("[Refused] Could not read the refused records: ") + e.what());
            }
        },
        [](const DatabaseError& e) { logLine(std::string("[Refused] Watching the refused records stopped: ") + e.what()); });
}

// Reads once and returns the records by ascending refusedAt; the sort is stable, so equal times
// keep the order the query gave.
std::vector<RefusedRecord> FirestoreService::getRefusedRecords(const std::optional<std::string>& salesmanId) {
    Query q = _scoped(kRefused, Scope::Always);
    if (salesmanId) q = q.where("salesmanId", "==", *salesmanId);
    std::vector<RefusedRecord> out = _toRecords<RefusedRecord>(q.get());
    // A handful per business: ordered here rather than by an index.
    std::stable_sort(out.begin(), out.end(),
                     [](const RefusedRecord& a, const RefusedRecord& b) { return a.refusedAt < b.refusedAt; });
    return out;
}

bool FirestoreService::_recordRefusalHere(const RefusedRecord& refused) {
    const std::string businessId = _currentBusinessId();
    // The id is the document's key and what makes a repeat harmless, so an empty one is refused
    // before the transaction starts.
    if (refused.id.empty()) throw ServiceError("A refused record needs its id");
    // The notice names customer and salesman as their records do, never as
    // the refused record's free text has them.
    std::string customerName = "a customer not on record", salesmanName = "Someone not on record";
    const bool stored = _db.runTransaction([&](Transaction& t) {
        std::vector<DocumentRef> peeks;
        if (!refused.customerId.empty()) peeks.push_back(_doc("customers", refused.customerId));
        if (!refused.salesmanId.empty()) peeks.push_back(_doc("users", refused.salesmanId));
        // Only the refused record itself decides the write and is read with get; customer and
        // salesman are peeked at, since they do no more than word the notice.
        t.prefetch({_doc(kRefused, refused.id)}, {}, peeks);
        // Already kept: the false leads to the early return below, so no second notice goes out.
        if (t.get(_doc(kRefused, refused.id)).exists()) return false;
        if (!refused.customerId.empty())
            if (const DocumentSnapshot c = t.peek(_doc("customers", refused.customerId)); c.exists())
                customerName = read::text(c.data(), "name", customerName);
        if (!refused.salesmanId.empty())
            if (const DocumentSnapshot u = t.peek(_doc("users", refused.salesmanId)); u.exists())
                salesmanName = read::text(u.data(), "name", salesmanName);
        Json map = refused.toJson();
        // Set after toJson so that the current business and the time of writing replace whatever
        // the record carried under these keys.
        map["businessId"] = businessId;
        map["updatedAt"] = clock::now().toIso();
        t.set(_doc(kRefused, refused.id), map);
        return true;
    });
    if (!stored) return false;
    // Reached only after the transaction has stored the record, so no notice speaks of a record
    // that was not kept. Without a sender the record stays stored and is just logged. A sale
    // labelled 17 with neither party found reads "Someone not on record's sale 17 to a customer
    // not on record (...) was refused: ...".
    if (NoticeSender* notices = noticeSender_) {
        const std::string what = refused.isSale() ? "sale " + refused.label : "receipt";
        notices->sendToRole("Needs Attention",
                            salesmanName + "'s " + what + " to " + customerName + " (" +
                                fmt::money(refused.amount) + ") was refused: " + refused.reason,
                            refused.isSale() ? "sales" : "receipt",
                            Json{{"refusedId", refused.id},
                                 {"kind", refused.kind},
                                 {"label", refused.label},
                                 {"salesmanName", salesmanName},
                                 {"customerName", customerName},
                                 {"amount", refused.amount},
                                 {"reason", refused.reason}},
                            UserRole::owner);
    }
    logLine("[Refused] " + refused.kind + " " + refused.id + " kept for attention: " + refused.reason);
    return true;
}

// An id with no document is no error: the existence check makes a second drop do nothing.
void FirestoreService::_dropRefusalHere(const std::string& id) {
    _db.runTransaction([&](Transaction& t) {
        t.prefetch({_doc(kRefused, id)});
        if (t.get(_doc(kRefused, id)).exists()) t.remove(_doc(kRefused, id));
    });
}

}  // namespace tallyvo
