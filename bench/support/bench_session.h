#pragma once
// The signed-in user a benchmark's data service runs as.

#include <optional>
#include <string>

#include "models/user_model.h"
#include "services/session.h"

namespace tallyvo::bench {

class BenchSession final : public Session {
public:
    BenchSession() = default;
    // Signed in as `uid` with `role` in `businessId`; `remembered` keeps
    // the business as the device's last one too, as a device that has
    // signed in before would.
    BenchSession(const std::string& businessId, const std::string& uid, UserRole role, bool remembered);

    std::optional<UserModel> currentUser() const override;
    std::optional<UserModel> staffUser() const override;
    std::string cachedBusinessId() const override;

    void signIn(const std::string& businessId, const std::string& uid = "owner", UserRole role = UserRole::owner,
                bool remembered = false);

private:
    std::optional<UserModel> user_;
    std::string remembered_;
};

}  // namespace tallyvo::bench
