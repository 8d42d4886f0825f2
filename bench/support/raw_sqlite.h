#pragma once
// What the benchmarks against hand-written SQLite share: a signed-in owner
// for the data service, and the few calls of the raw baselines.

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "models/user_model.h"
#include "services/session.h"

namespace tallyvo::bench {

class BenchSession final : public Session {
public:
    std::optional<UserModel> currentUser() const override { return user_; }
    std::optional<UserModel> staffUser() const override { return std::nullopt; }
    std::string cachedBusinessId() const override { return ""; }
    void signIn(const std::string& businessId) {
        UserModel u;
        u.id = "owner";
        u.businessId = businessId;
        u.role = UserRole::owner;
        user_.emplace(std::move(u));
    }

private:
    std::optional<UserModel> user_;
};

inline void exec(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}
inline sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    return s;
}
inline void bind(sqlite3_stmt* s, int i, const std::string& t) {
    sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

}  // namespace tallyvo::bench
