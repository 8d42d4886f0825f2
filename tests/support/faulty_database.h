#pragma once
// A database that can be made to fail a commit: it forwards to a real one,
// and a transaction or batch whose writes touch `failOn` fails as a commit
// failure would, after its body ran. One whose writes touch
// `loseAnswerOnce` commits and then fails as a lost answer would (once).
// Queries of `failQueriesOn` fail as an unreachable back end would.

#include <functional>
#include <string>
#include <vector>

#include "platform/database/backend_support.h"
#include "platform/database/document_db.h"

namespace tallyvo::testing {

class FaultyDatabase final : public DocumentDatabase {
public:
    explicit FaultyDatabase(DocumentDatabase& inner) : inner_(inner) {}
    std::string failOn;          // collection path; empty: never fail
    std::string failOnDocument;  // "collection/id": only writes of that document fail
    std::string loseAnswerOnce;  // collection path; cleared when it has struck
    std::string failQueriesOn;   // collection path; empty: never fail

    DocumentSnapshot getDocument(const DocumentRef& doc) override { return inner_.getDocument(doc); }
    QuerySnapshot runQuery(const Query& query) override {
        if (!failQueriesOn.empty() && query.collectionPath() == failQueriesOn)
            throw DatabaseError(DatabaseError::Code::Unavailable, "injected read failure");
        return inner_.runQuery(query);
    }
    void commit(std::vector<Write> writes) override {
        check(writes);
        const bool lose = touches(writes, loseAnswerOnce);
        inner_.commit(std::move(writes));
        if (lose) loseAnswer();
    }
    // As the shared server does, a transaction's after-commit writes are
    // committed with it, so they land even when its answer is lost.
    bool commitsAfterWrites() const override { return true; }
    void transact(const std::function<void(Transaction&)>& body) override {
        bool lose = false;
        std::vector<Transaction::AfterWrite> after;
        inner_.transact([&](Transaction& t) {
            body(t);
            check(t.writes());
            lose = touches(t.writes(), loseAnswerOnce);
            after = t.afterWrites();
        });
        // Unless the inner back end committed them inside its transaction.
        if (docdb::takeAfterWritesCommitted(after)) after.clear();
        for (const auto& a : after) {
            try {
                inner_.commit({a.write});
            } catch (const std::exception& e) {
                if (a.onFailure) a.onFailure(e);
            }
        }
        if (lose) loseAnswer();
    }
    ListenerRegistration listen(const Query& query, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(query, std::move(onNext), std::move(onError));
    }

private:
    static bool touches(const std::vector<Write>& writes, const std::string& path) {
        for (const auto& w : writes)
            if (!path.empty() && w.collectionPath == path) return true;
        return false;
    }
    void loseAnswer() {
        loseAnswerOnce.clear();
        throw DatabaseError(DatabaseError::Code::Unavailable, "connection lost before the answer");
    }
    void check(const std::vector<Write>& writes) const {
        for (const auto& w : writes)
            if ((!failOn.empty() && w.collectionPath == failOn) ||
                (!failOnDocument.empty() && w.collectionPath + "/" + w.id == failOnDocument))
                throw DatabaseError(DatabaseError::Code::Unavailable, "injected commit failure");
    }
    DocumentDatabase& inner_;
};

}  // namespace tallyvo::testing
