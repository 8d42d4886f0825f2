/*
 * Gives the service tests a real SQLite document store under a temporary directory and a session
 * whose identity the test sets by hand. The service in the fixture is built on that store and on
 * the fake session, so a change made through the session's setters or through setBusiness reaches
 * it without rebuilding anything. Raw reads and writes go straight to the store and bypass the
 * service, which lets a test plant documents or inspect what was really saved. A derived fixture
 * that overrides SetUp must call this one first, because the store and the service do not exist
 * before it.
 */
#pragma once
// A session double and a fixture with a fresh embedded database per test.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "models/user_model.h"
#include "platform/database/sqlite_document_db.h"
#include "services/audit_service.h"
#include "services/firestore_service.h"
#include "services/session.h"

namespace tallyvo::testing {

class FakeSession final : public Session {
public:
    std::optional<UserModel> currentUser() const override {
        std::lock_guard lock(mutex_);
        return current_;
    }
    std::optional<UserModel> staffUser() const override {
        std::lock_guard lock(mutex_);
        return staff_;
    }
    std::string cachedBusinessId() const override {
        std::lock_guard lock(mutex_);
        // Once a cache is attached it decides alone: an empty value in it is returned as it is,
        // without falling back to cached_.
        return cache_ ? cache_->value() : cached_;
    }

    void setCurrentUser(std::optional<UserModel> user) {
        std::lock_guard lock(mutex_);
        current_ = std::move(user);
    }
    void setStaffUser(std::optional<UserModel> user) {
        std::lock_guard lock(mutex_);
        staff_ = std::move(user);
    }
    void setCachedBusinessId(std::string id) {
        std::lock_guard lock(mutex_);
        cached_ = std::move(id);
    }
    // Reads the cached business through the device's preference-backed cache.
    void useCache(const CachedBusinessId* cache) {
        std::lock_guard lock(mutex_);
        cache_ = cache;
    }

private:
    mutable std::mutex mutex_;
    std::optional<UserModel> current_;
    std::optional<UserModel> staff_;
    std::string cached_;
    // Not owned; the cache passed in must live as long as the session may be asked for the
    // business.
    const CachedBusinessId* cache_ = nullptr;
};

inline UserModel makeUser(std::string id, std::string businessId, UserRole role = UserRole::owner,
                          std::string name = "Owner") {
    UserModel u;
    u.id = std::move(id);
    u.name = std::move(name);
    u.businessId = std::move(businessId);
    u.role = role;
    u.createdAt = DateTime::local(2025, 1, 1);
    u.updatedAt = DateTime::local(2025, 1, 1);
    return u;
}

class DataTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "testdb");
        fs_ = std::make_unique<FirestoreService>(*db_, session_);
    }

    // The current user's business decides; no user means the cached one.
    void setBusiness(const std::string& businessId) {
        session_.setCurrentUser(makeUser("owner1", businessId));
    }

    // Writes a raw document (test data as another device would have left it).
    void put(const std::string& collection, const std::string& id, const Json& data) {
        db_->collection(collection).doc(id).set(data);
    }
    Json stored(const std::string& collection, const std::string& id) {
        // A missing document comes back as a null Json, so is_null() tells "not stored" from
        // "stored".
        auto snap = db_->collection(collection).doc(id).get();
        return snap.exists() ? snap.data() : Json();
    }

    // Members are destroyed in reverse order, so the service goes first, then the database, and
    // the directory with its files last.
    QTemporaryDir dir_;
    FakeSession session_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<FirestoreService> fs_;
};

template <class R>
std::vector<std::string> idsOf(const std::vector<R>& records) {
    std::vector<std::string> ids;
    for (const auto& r : records) ids.push_back(r.id);
    return ids;
}
template <class R>
std::vector<std::string> sortedIdsOf(const std::vector<R>& records) {
    auto ids = idsOf(records);
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace tallyvo::testing
