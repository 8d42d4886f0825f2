#pragma once
// A database whose chosen queries wait until opened (a slow read), while
// every other query passes: a load overtaken by a later one.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/database/document_db.h"

namespace tallyvo::test {

class QueryGate final : public DocumentDatabase {
public:
    explicit QueryGate(DocumentDatabase& inner) : inner_(inner) {}
    DocumentSnapshot getDocument(const DocumentRef& doc) override { return inner_.getDocument(doc); }
    QuerySnapshot runQuery(const Query& query) override {
        pass(query);
        return inner_.runQuery(query);
    }
    std::vector<AggregateGroup> runAggregate(const Query& query, const Aggregation& aggregation) override {
        pass(query);
        return inner_.runAggregate(query, aggregation);
    }
    void commit(std::vector<Write> writes) override { inner_.commit(std::move(writes)); }
    void transact(const std::function<void(Transaction&)>& body) override { inner_.transact(body); }
    ListenerRegistration listen(const Query& q, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(q, std::move(onNext), std::move(onError));
    }
    // From now on, the queries `holds` picks wait.
    void close(std::function<bool(const Query&)> holds) {
        std::lock_guard lock(mutex_);
        holds_ = std::move(holds);
        closed_ = true;
    }
    // Queries of `collection` whose lower bound starts with `prefix` (one period).
    void close(const std::string& collection, const std::string& prefix) {
        close([collection, prefix](const Query& query) {
            if (query.collectionPath() != collection) return false;
            for (const Filter& f : query.filters())
                if (f.op == FilterOp::GreaterOrEqual && f.value.is_string() &&
                    f.value.get_ref<const std::string&>().rfind(prefix, 0) == 0)
                    return true;
            return false;
        });
    }
    // Queries of `collection` asking `field` == `value`; with `value` empty,
    // those without a condition on `field`.
    void close(const std::string& collection, const std::string& field, const std::string& value) {
        close([collection, field, value](const Query& query) {
            if (query.collectionPath() != collection) return false;
            for (const Filter& f : query.filters())
                if (f.field == field) return f.op == FilterOp::Equal && f.value == Json(value);
            return value.empty();
        });
    }
    void waitForAQuery() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ > 0; });
    }
    // Whether a held query waits now: for a page whose held read starts
    // from a step the window's thread hands over, which waitForAQuery would
    // block.
    bool anyWaiting() {
        std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }
    void open() {
        std::lock_guard lock(mutex_);
        closed_ = false;
        changed_.notify_all();
    }

private:
    // Waits while the gate is closed to the query.
    void pass(const Query& query) {
        if (!held(query)) return;
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !closed_; });
    }
    bool held(const Query& query) {
        std::lock_guard lock(mutex_);
        return closed_ && holds_(query);
    }
    DocumentDatabase& inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<bool(const Query&)> holds_;
    bool closed_ = false;
    int waiting_ = 0;
};

}  // namespace tallyvo::test
