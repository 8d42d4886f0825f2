/*
 * Gives each test its own cache in a fresh temporary directory, and tallies a store's signals from
 * the moment a counter is attached to it.
 */
#pragma once
// Fixtures for the stores: a device cache beside the database and a counter
// of a store's notifications.

#include <QObject>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <string>

#include "data_test_support.h"
#include "support/faulty_database.h"
#include "services/local_storage_service.h"

namespace tallyvo::testing {

// Counts a store's changed() signals.
template <class Store>
class NotifyCount {
public:
    explicit NotifyCount(Store& store) {
        // With no context object the lambda runs in the emitting thread, and the counter must
        // outlive the store's last signal.
        QObject::connect(&store, &Store::changed, [this] { ++count_; });
    }
    int operator()() const { return count_; }
    // Reads and zeroes in one atomic step, so a signal arriving meanwhile falls to the next call.
    int take() { return count_.exchange(0); }

private:
    std::atomic<int> count_{0};
};

class StoreTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        ASSERT_TRUE(cacheDir_.isValid());
        cache_ = std::make_unique<LocalStorageService>(cacheDir_.path().toStdString());
        cache_->init();
    }

    // Declared before the cache, so it is destroyed after it and the directory outlasts its user.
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
