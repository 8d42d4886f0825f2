#include "server/posting_runner.h"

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

}  // namespace

Json PostingRunner::run(const Principal& who, const std::string& name, const Json& input) {
    const PostingHandler handler = findPostingHandler(name);
    if (handler == nullptr) throw DatabaseError(Code::InvalidArgument, "unknown posting");
    if (who.business.empty() || !rights::mayAskPosting(who.role, name))
        throw DatabaseError(Code::PermissionDenied, "not allowed");
    BusinessView view(db_, who.business);
    PrincipalSession session(userOf(db_, who));
    FirestoreService fs(view, session);
    AuditService audit(view, session);
    NotificationService notices(view, session);
    fs.setAuditService(&audit);
    fs.setNoticeSender(&notices);
    try {
        return Json{{"output", handler(fs, input)}};
    } catch (const DatabaseError&) {
        throw;
    } catch (const std::runtime_error& e) {
        // The posting's own refusals ("Product not found!"), worded for the user.
        return Json{{"refusal", e.what()}};
    }
}

}  // namespace tallyvo::server
