#pragma once
// The one session the whole application shares: who is signed in, and the
// business the device last settled on. Every service that scopes by business
// or names the acting user reads it here, at each use, so a sign-out or a
// sign-in to another business reaches them all at once.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "models/user_model.h"

namespace tallyvo {

class Preferences;

// Preference key of the business settled on this device.
inline constexpr std::string_view kCurrentBusinessIdKey = "current_business_id";

class Session {
public:
    virtual ~Session() = default;
    // The person the application works for (the staff member after a staff
    // sign-in), or none. Implementations must be safe to call from any thread.
    virtual std::optional<UserModel> currentUser() const = 0;
    // The person identified by staff code and phone, or none.
    virtual std::optional<UserModel> staffUser() const = 0;
    // The business identifier cached on this device; "" when none.
    virtual std::string cachedBusinessId() const = 0;
};

// The current business: the current user's own business when it has one,
// else the one cached on the device (possibly "").
std::string currentBusinessIdOf(const Session& session);

// Who an action is recorded under: the staff user, else the current user.
std::optional<UserModel> actingUserOf(const Session& session);

// The device's cached business identifier, held in memory and in the
// preference store. The session owns one and calls settle() whenever it
// settles a user's business, so readers see the new value at once.
class CachedBusinessId {
public:
    // Reads the preference at once; a missing key or a store failure gives "".
    explicit CachedBusinessId(Preferences* preferences);

    std::string value() const;
    // Reads the preference again (same failure rule as construction).
    void reload();
    // Writes the preference (its failure reaches the caller, and the value
    // held stays unchanged), then holds the new value.
    void settle(const std::string& businessId);

private:
    Preferences* preferences_;
    mutable std::mutex mutex_;
    std::string value_;
};

}  // namespace tallyvo
