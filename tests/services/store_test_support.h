#pragma once
// Fixtures for the stores: a device cache beside the database, a counter of
// a store's notifications, and a database that can be made to fail a commit.

#include <QObject>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <string>

#include "data_test_support.h"
#include "services/local_storage_service.h"

namespace tallyvo::testing {

// Counts a store's changed() signals.
template <class Store>
class NotifyCount {
public:
    explicit NotifyCount(Store& store) {
        QObject::connect(&store, &Store::changed, [this] { ++count_; });
    }
    int operator()() const { return count_; }
    int take() { return count_.exchange(0); }

private:
    std::atomic<int> count_{0};
};

// Forwards to a real database; a transaction or batch whose writes touch
// `failOn` fails as a commit failure would, after its body ran.
class FaultyDatabase final : public DocumentDatabase {
public:
    explicit FaultyDatabase(DocumentDatabase& inner) : inner_(inner) {}
    std::string failOn;  // collection path; empty: never fail

    DocumentSnapshot getDocument(const DocumentRef& doc) override { return inner_.getDocument(doc); }
    QuerySnapshot runQuery(const Query& query) override { return inner_.runQuery(query); }
    void commit(std::vector<Write> writes) override {
        check(writes);
        inner_.commit(std::move(writes));
    }
    void transact(const std::function<void(Transaction&)>& body) override {
        inner_.transact([&](Transaction& t) {
            body(t);
            check(t.writes());
        });
    }
    ListenerRegistration listen(const Query& query, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(query, std::move(onNext), std::move(onError));
    }

private:
    void check(const std::vector<Write>& writes) const {
        for (const auto& w : writes)
            if (!failOn.empty() && w.collectionPath == failOn)
                throw DatabaseError(DatabaseError::Code::Unavailable, "injected commit failure");
    }
    DocumentDatabase& inner_;
};

class StoreTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        ASSERT_TRUE(cacheDir_.isValid());
        cache_ = std::make_unique<LocalStorageService>(cacheDir_.path().toStdString());
        cache_->init();
    }

    QTemporaryDir cacheDir_;
    std::unique_ptr<LocalStorageService> cache_;
};

inline ProductModel makeProduct(std::string id, std::string name, std::int64_t godown = 0,
                                std::int64_t van = 0, std::string businessId = "B1") {
    ProductModel p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.businessId = std::move(businessId);
    p.godownStock = godown;
    p.vanStock = van;
    p.createdAt = DateTime::local(2025, 1, 1);
    p.updatedAt = p.createdAt;
    return p;
}

}  // namespace tallyvo::testing
