#include "server/posting_runner.h"

#include <chrono>
#include <memory>
#include <vector>

#include "platform/rights/rights_table.h"
#include "services/audit_service.h"
#include "services/firestore_service.h"
#include "services/notification_service.h"
#include "services/posting_requests.h"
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
    void commit(std::vector<Write> writes) override {
        if (!writes.empty()) db_.commitChecked({}, {}, std::move(writes), guard());
    }
    void transact(const std::function<void(Transaction&)>& body) override { db_.transactFor(business_, body); }
    // transactFor commits them, the single one in the transaction's last round trip.
    bool commitsAfterWrites() const override { return true; }
    ListenerRegistration listen(const Query&, SnapshotCallback, ErrorCallback) override {
        throw DatabaseError(Code::FailedPrecondition, "postings do not listen");
    }

private:
    WriteGuard guard() const {
        return [business = business_](const Write&, const StoredDocument& before,
                                      const std::optional<Json>&) -> std::optional<std::string> {
            if (before.version != 0 && before.business != std::optional<std::string>(business))
                throw DatabaseError(Code::PermissionDenied, "not allowed");
            return business;
        };
    }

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
class HeldNotices final : public NoticeSender {
public:
    void sendToRole(const std::string& title, const std::string& body, const std::string& category,
                    const Json& data, UserRole role) override {
        held_.push_back([=](NoticeSender& to) { to.sendToRole(title, body, category, data, role); });
    }
    void sendNotification(const std::string& userId, const std::string& title, const std::string& body,
                          const std::string& category, const Json& data) override {
        held_.push_back([=](NoticeSender& to) { to.sendNotification(userId, title, body, category, data); });
    }
    bool empty() const { return held_.empty(); }
    void sendTo(NoticeSender& to) {
        for (auto& n : held_) n(to);
    }

private:
    std::vector<std::function<void(NoticeSender&)>> held_;
};

}  // namespace

// One posting's run: the caller's view of the database and session, and the
// posting code over them. Its notices are sent after the answer has gone.
struct PostingRunner::Run {
    Run(PostgresDocumentDatabase& db, const Principal& who, UserModel user, AuditService& audit)
        : view(db, who.business), session(std::move(user)), fs(view, session) {
        fs.setAuditService(&audit);
        fs.setNoticeSender(&notices);
    }
    BusinessView view;
    PrincipalSession session;
    FirestoreService fs;
    HeldNotices notices;
};

namespace {
// The audit writer's own session: every entry names the session of its posting.
class NobodySession final : public Session {
public:
    std::optional<UserModel> currentUser() const override { return std::nullopt; }
    std::optional<UserModel> staffUser() const override { return std::nullopt; }
    std::string cachedBusinessId() const override { return {}; }
};
}  // namespace

PostingRunner::PostingRunner(PostgresDocumentDatabase& db)
    : db_(db), nobody_(std::make_unique<NobodySession>()), audit_(std::make_unique<AuditService>(db, *nobody_)) {
    notices_.setMaxThreadCount(2);
}

PostingRunner::~PostingRunner() {
    notices_.waitForDone();
    audit_.reset();  // writes what it still holds
}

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
    auto run = std::make_shared<Run>(db_, who, userFor(who), *audit_);
    Json answer;
    try {
        answer = Json{{"output", handler(run->fs, input)}};
    } catch (const DatabaseError&) {
        throw;
    } catch (const std::runtime_error& e) {
        // The posting's own refusals ("Product not found!"), worded for the user.
        answer = Json{{"refusal", e.what()}};
    }
    if (!run->notices.empty())
        notices_.start([run] {
            NotificationService sender(run->view, run->session);
            run->notices.sendTo(sender);
        });
    return answer;
}

}  // namespace tallyvo::server
