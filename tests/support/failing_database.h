#pragma once
// The embedded database, but the queries of one collection can be made to
// fail, as an unreachable back end would.

#include <string>
#include <utility>
#include <vector>

#include "platform/database/document_db.h"

namespace tallyvo::test {

class FailingDatabase final : public DocumentDatabase {
public:
    explicit FailingDatabase(DocumentDatabase& inner) : inner_(inner) {}
    DocumentSnapshot getDocument(const DocumentRef& doc) override { return inner_.getDocument(doc); }
    QuerySnapshot runQuery(const Query& query) override {
        if (query.collectionPath() == failing)
            throw DatabaseError(DatabaseError::Code::Unavailable, "backend unreachable");
        return inner_.runQuery(query);
    }
    void commit(std::vector<Write> writes) override { inner_.commit(std::move(writes)); }
    void transact(const std::function<void(Transaction&)>& body) override { inner_.transact(body); }
    ListenerRegistration listen(const Query& q, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(q, std::move(onNext), std::move(onError));
    }
    std::string failing;

private:
    DocumentDatabase& inner_;
};

}  // namespace tallyvo::test
