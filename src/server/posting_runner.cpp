#include "server/posting_runner.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <time.h>

#include "models/app_notification.h"
#include "platform/database/round_trips.h"
#include "platform/rights/content_table.h"
#include "platform/rights/rights_table.h"
#include "server/posting_times.h"
#include "services/audit_service.h"
#include "services/commission_service.h"
#include "services/firestore_service.h"
#include "services/notification_service.h"
#include "services/posting_requests.h"
#include "services/service_log.h"
#include "services/session.h"

namespace tallyvo::server {

namespace {

using Code = DatabaseError::Code;

// The database as one business's posting sees it: documents of other
// businesses read as missing, queries keep to the business's rows, and every
// write stores the business (one to another business's document is refused).
class BusinessView final : public DocumentDatabase {
public:
    BusinessView(PostgresDocumentDatabase& db, std::string business) : db_(db), business_(std::move(business)) {}

    DocumentSnapshot getDocument(const DocumentRef& doc) override {
        const StoredDocument d = db_.getStored(doc.collectionPath(), doc.id());
        if (d.version != 0 && d.business != std::optional<std::string>(business_))
            return DocumentSnapshot(doc.path(), doc.id(), std::nullopt);
        return DocumentSnapshot(doc.path(), doc.id(), d.data);
    }
    QuerySnapshot runQuery(const Query& query) override {
        std::vector<DocumentSnapshot> out;
        for (auto& d : db_.queryStored(query, business_))
            out.emplace_back(d.collectionPath + "/" + d.id, d.id, std::move(d.data));
        return QuerySnapshot(std::move(out));
    }
    std::vector<AggregateGroup> runAggregate(const Query& query, const Aggregation& aggregation) override {
        return db_.aggregateStored(query, aggregation, business_);
    }
    void commit(std::vector<Write> writes) override { db_.commitFor(business_, std::move(writes)); }
    void transact(const std::function<void(Transaction&)>& body) override { db_.transactFor(business_, body); }
    // transactFor commits them, the single one in the transaction's last round trip.
    bool commitsAfterWrites() const override { return true; }
    ListenerRegistration listen(const Query&, SnapshotCallback, ErrorCallback) override {
        throw DatabaseError(Code::FailedPrecondition, "postings do not listen");
    }

private:
    PostgresDocumentDatabase& db_;
    const std::string business_;
};

// The principal as the posting code's session: the signed-in user, in the
// role and business the server knows for him.
class PrincipalSession final : public Session {
public:
    explicit PrincipalSession(UserModel user) : user_(std::move(user)) {}
    std::optional<UserModel> currentUser() const override { return user_; }
    std::optional<UserModel> staffUser() const override { return std::nullopt; }
    std::string cachedBusinessId() const override { return user_.businessId; }

private:
    UserModel user_;
};

UserModel userOf(PostgresDocumentDatabase& db, const Principal& who) {
    UserModel user;
    const StoredDocument stored = db.getStored("users", who.uid);
    if (stored.data && stored.business == std::optional<std::string>(who.business)) {
        try {
            Json map = *stored.data;
            map["id"] = who.uid;
            user = UserModel::fromJson(map);
        } catch (const std::exception&) {
            user = UserModel();
        }
    }
    // What the session says counts, whatever the document holds.
    user.id = who.uid;
    user.businessId = who.business;
    user.role = read::enumByName<UserRole>(Json{{"role", who.role}}, "role");
    return user;
}

// Notices a posting sends, held until its answer has gone.
struct HeldNotice {
    std::optional<std::string> userId;  // none: every user of `role`
    UserRole role = UserRole::owner;
    std::string title, body, category;
    Json data;
};
class HeldNotices final : public NoticeSender {
public:
    void sendToRole(const std::string& title, const std::string& body, const std::string& category,
                    const Json& data, UserRole role) override {
        held.push_back({std::nullopt, role, title, body, category, data});
    }
    void sendNotification(const std::string& userId, const std::string& title, const std::string& body,
                          const std::string& category, const Json& data) override {
        held.push_back({userId, UserRole::owner, title, body, category, data});
    }
    std::vector<HeldNotice> held;
};

constexpr std::size_t kMostPostingsPerWrite = 64;
// The writer gathers this long before it writes: each write is a commit
// that draws versions under the commit-order lock, and one a posting made
// the next posting wait for that lock and for the database (about 0.4 ms of
// a sale's 3.8 in `bench_server_posting`); gathered, the postings of a busy
// moment share one. A notice reaches its inbox that much later.
constexpr std::chrono::milliseconds kGatherFor{20};

// The calling thread's processor time: on a busy machine a posting's wall
// time is mostly waiting for a processor, which this leaves out.
std::chrono::nanoseconds threadCpuTime() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace

// What a posting leaves to write after its answer: its notices and any audit
// entry logged outside its transaction (its own entry is written with it),
// in its business.
struct PostingRunner::Afterwards {
    std::string business;
    std::vector<Write> audit;
    std::vector<HeldNotice> notices;
};

// One posting's run: the caller's view of the database and session, and the
// posting code over them. Its notices are held for later.
struct PostingRunner::Run {
    Run(PostgresDocumentDatabase& db, const Principal& who, UserModel user)
        : view(db, who.business),
          session(std::move(user)),
          audit(view, session,
                [this](const std::string& path, const std::string& id, Json data) {
                    after->audit.push_back(Write{WriteKind::Set, path, id, std::move(data)});
                }),
          fs(view, session) {
        after->business = who.business;
        fs.setAuditService(&audit);
        fs.setNoticeSender(&notices);
    }
    std::shared_ptr<Afterwards> after = std::make_shared<Afterwards>();
    BusinessView view;
    PrincipalSession session;
    AuditService audit;
    FirestoreService fs;
    HeldNotices notices;
};

PostingRunner::PostingRunner(PostgresDocumentDatabase& db) : db_(db) { writer_.setMaxThreadCount(1); }

PostingRunner::~PostingRunner() { writer_.waitForDone(); }

// The principal's user document is read at most once a second (it only
// names him in audit entries; role and business are the session's).
UserModel PostingRunner::userFor(const Principal& who) {
    const auto now = std::chrono::steady_clock::now();
    const std::string key = who.uid + '\n' + who.role + '\n' + who.business;
    {
        std::lock_guard lock(usersMutex_);
        const auto it = users_.find(key);
        if (it != users_.end() && now - it->second.first < std::chrono::seconds(1)) return it->second.second;
    }
    UserModel user = userOf(db_, who);
    std::lock_guard lock(usersMutex_);
    if (users_.size() >= 4096) users_.clear();
    users_[key] = {now, user};
    return user;
}

Json PostingRunner::run(const Principal& who, const std::string& name, const Json& input) {
    const PostingHandler handler = findPostingHandler(name);
    if (handler == nullptr) throw DatabaseError(Code::InvalidArgument, "unknown posting");
    if (who.business.empty() || !rights::mayAskPosting(who.role, name))
        throw DatabaseError(Code::PermissionDenied, "not allowed");
    // Every number of the input within its figure before any read or write.
    if (std::string refusal = rights::postingInputRefusal(name, input); !refusal.empty())
        return Json{{"refusal", refusal}};
    const auto started = std::chrono::steady_clock::now();
    const auto startedCpu = threadCpuTime();
    docdb::RoundTripLog trips;
    std::optional<docdb::ScopedRoundTripLog> timingTrips;
    RequestTiming* timing = currentRequestTiming();
    if (timing != nullptr) timingTrips.emplace(trips);
    Run run(db_, who, userFor(who));
    Json answer;
    try {
        answer = Json{{"output", handler(run.fs, input)}};
    } catch (const DatabaseError&) {
        throw;
    } catch (const std::runtime_error& e) {
        // The posting's own refusals ("Product not found!"), worded for the user.
        answer = Json{{"refusal", e.what()}};
    }
    run.after->notices = std::move(run.notices.held);
    if (!run.after->audit.empty() || !run.after->notices.empty()) writeLater(run.after);
    if (timing != nullptr) {
        timing->isPosting = true;
        timing->posting = std::chrono::steady_clock::now() - started;
        timing->postingCpu = threadCpuTime() - startedCpu;
        timing->roundTrips = trips.trips.size();
        for (std::size_t i = 0; i < trips.trips.size(); ++i)
            timing->trip[std::min<std::size_t>(i, timing->trip.size() - 1)] += trips.trips[i];
    }
    return answer;
}

void PostingRunner::writeLater(std::shared_ptr<Afterwards> work) {
    std::lock_guard lock(waitingMutex_);
    waiting_.push_back(std::move(work));
    if (writing_) return;
    writing_ = true;
    writer_.start([this] { writeWaiting(); });
}

void PostingRunner::writeWaiting() {
    std::this_thread::sleep_for(kGatherFor);
    while (true) {
        std::vector<std::shared_ptr<Afterwards>> batch;
        {
            std::lock_guard lock(waitingMutex_);
            if (waiting_.empty()) {
                writing_ = false;
                return;
            }
            while (!waiting_.empty() && batch.size() < kMostPostingsPerWrite) {
                batch.push_back(std::move(waiting_.front()));
                waiting_.pop_front();
            }
        }
        write(batch);
    }
}

// The users of a role in a business, as notices to the role reach them.
std::vector<std::string> PostingRunner::recipientsOf(const std::string& business, const std::string& role) {
    const auto now = std::chrono::steady_clock::now();
    const std::string key = business + '\n' + role;
    const auto it = recipients_.find(key);
    if (it != recipients_.end() && now - it->second.first < std::chrono::seconds(1)) return it->second.second;
    std::vector<std::string> ids;
    const Query users = db_.collection("users").where("role", "==", role).where("businessId", "==", business);
    for (const auto& d : db_.queryStored(users, business)) ids.push_back(d.id);
    if (recipients_.size() >= 4096) recipients_.clear();
    recipients_[key] = {now, ids};
    return ids;
}

// A notice is an item in each recipient's inbox, the inbox made first when
// it does not exist yet (as NotificationService writes them).
std::vector<Write> PostingRunner::noticeWrites(const Afterwards& work, std::vector<std::string>& newInboxes) {
    std::vector<Write> writes;
    for (const auto& n : work.notices) {
        if (!n.data.is_null() && !n.data.is_object()) continue;
        const std::vector<std::string> to =
            n.userId ? std::vector<std::string>{*n.userId} : recipientsOf(work.business, std::string(enumName(n.role)));
        for (const auto& uid : to) {
            const std::string inboxKey = work.business + '/' + uid;
            if (!inboxes_.count(inboxKey) &&
                std::find(newInboxes.begin(), newInboxes.end(), inboxKey) == newInboxes.end()) {
                const StoredDocument inbox = db_.getStored("notifications", uid);
                // Another business's inbox is not this posting's to write into.
                if (inbox.version != 0 && inbox.business != std::optional<std::string>(work.business)) continue;
                if (inbox.version == 0)
                    writes.push_back(Write{WriteKind::Set, "notifications", uid,
                                           Json{{"createdAt", FieldValue::serverTimestamp()}}});
                newInboxes.push_back(inboxKey);
            }
            AppNotification entry;
            entry.id = newUuid();
            entry.title = n.title;
            entry.body = n.body;
            entry.category = n.category;
            entry.createdAt = clock::now();
            entry.data = n.data.is_object() ? n.data : Json::object();
            writes.push_back(Write{WriteKind::Set, "notifications/" + uid + "/items", entry.id, entry.toJson()});
        }
    }
    return writes;
}

// Each business's share of the waiting postings in one commit. Should that
// fail, each part is written on its own, so one refused notice (an inbox of
// another business) loses nothing else.
void PostingRunner::write(const std::vector<std::shared_ptr<Afterwards>>& batch) {
    std::map<std::string, std::vector<const Afterwards*>> byBusiness;
    for (const auto& w : batch) byBusiness[w->business].push_back(w.get());
    for (const auto& [business, works] : byBusiness) {
        std::vector<Write> all;
        std::vector<std::string> newInboxes;
        std::vector<std::vector<Write>> parts;
        try {
            for (const Afterwards* w : works) {
                parts.push_back(w->audit);
                parts.push_back(noticeWrites(*w, newInboxes));
            }
            for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
            // New entries and items, set without a read: one round trip.
            if (!all.empty()) db_.commitFor(business, std::move(all));
            inboxes_.insert(newInboxes.begin(), newInboxes.end());
            continue;
        } catch (const std::exception& e) {
            logLine(std::string("[Postings] Writing audit entries and notices together failed: ") + e.what());
        }
        for (auto& part : parts) {
            try {
                if (!part.empty()) db_.commitFor(business, std::move(part));
            } catch (const std::exception& e) {
                logLine(std::string("[Postings] An audit entry or notice was not written: ") + e.what());
            }
        }
    }
}

}  // namespace tallyvo::server
