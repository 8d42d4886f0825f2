/*
 * Holds one user in memory and answers the session queries from it, without checking any
 * credentials. A default-constructed session has no user until signIn runs.
 */
#include "support/bench_session.h"

#include <utility>

namespace tallyvo::bench {

BenchSession::BenchSession(const std::string& businessId, const std::string& uid, UserRole role, bool remembered) {
    signIn(businessId, uid, role, remembered);
}

std::optional<UserModel> BenchSession::currentUser() const { return user_; }
std::optional<UserModel> BenchSession::staffUser() const { return std::nullopt; }
std::string BenchSession::cachedBusinessId() const { return remembered_; }

void BenchSession::signIn(const std::string& businessId, const std::string& uid, UserRole role, bool remembered) {
    UserModel u;
    u.id = uid;
    u.name = "Owner";
    u.businessId = businessId;
    u.role = role;
    user_.emplace(std::move(u));
    // Signing in again without `remembered` clears the business an earlier call kept.
    remembered_ = remembered ? businessId : "";
}

}  // namespace tallyvo::bench
