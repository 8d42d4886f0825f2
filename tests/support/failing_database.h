#pragma once
// The embedded database, but the queries of one collection can be made to
// fail, as an unreachable back end would, and those of others held until
// released (a slow back end).

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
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
        pass(query);
        return inner_.runQuery(query);
    }
    std::vector<AggregateGroup> runAggregate(const Query& query, const Aggregation& aggregation) override {
        pass(query);
        return inner_.runAggregate(query, aggregation);
    }
    void commit(std::vector<Write> writes) override {
        for (const Write& w : writes)
            if (w.collectionPath == failingWrites)
                throw DatabaseError(DatabaseError::Code::Unavailable, "backend unreachable");
        inner_.commit(std::move(writes));
    }
    void transact(const std::function<void(Transaction&)>& body) override { inner_.transact(body); }
    ListenerRegistration listen(const Query& q, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(q, std::move(onNext), std::move(onError));
    }
    std::string failing;
    std::function<bool(const Query&)> failingQuery;  // beside `failing`
    std::string failingWrites;                       // batches writing to it fail

    // Queries of the collection wait while it is held.
    void hold(const std::string& collection, bool held) {
        std::lock_guard lock(mutex_);
        if (held)
            held_.insert(collection);
        else
            held_.erase(collection);
        released_.notify_all();
    }

private:
    // Waits while the query's collection is held; throws where it fails.
    void pass(const Query& query) {
        {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [&] { return !held_.count(query.collectionPath()); });
        }
        if (query.collectionPath() == failing || (failingQuery && failingQuery(query)))
            throw DatabaseError(DatabaseError::Code::Unavailable, "backend unreachable");
    }
    DocumentDatabase& inner_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::string> held_;
};

}  // namespace tallyvo::test
