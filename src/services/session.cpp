/*
 * Resolves the current business and the acting user from a session, and keeps the device's
 * business id in memory beside the preference store. The mutex guards the held string alone; the
 * store is read and written outside it.
 */
#include "services/session.h"

#include <exception>

#include "platform/device/preferences.h"
#include "services/service_log.h"

namespace tallyvo {

std::string currentBusinessIdOf(const Session& session) {
    if (auto user = session.currentUser(); user && !user->businessId.empty())
        return user->businessId;
    return session.cachedBusinessId();
}

std::optional<UserModel> actingUserOf(const Session& session) {
    if (auto staff = session.staffUser()) return staff;
    return session.currentUser();
}

CachedBusinessId::CachedBusinessId(Preferences* preferences) : preferences_(preferences) {
    reload();
}

std::string CachedBusinessId::value() const {
    std::lock_guard lock(mutex_);
    return value_;
}

void CachedBusinessId::reload() {
    std::string loaded;
    if (preferences_ != nullptr) {
        try {
            loaded = preferences_->getString(kCurrentBusinessIdKey).value_or("");
        } catch (const std::exception& e) {
            logLine(std::string("Error reading cached businessId: ") + e.what());
        }
    }
    // Locked only for the assignment, so readers do not wait on the store; after a failed read the
    // empty text replaces the old value.
    std::lock_guard lock(mutex_);
    value_ = std::move(loaded);
}

void CachedBusinessId::settle(const std::string& businessId) {
    if (preferences_ != nullptr) preferences_->setString(kCurrentBusinessIdKey, businessId);
    std::lock_guard lock(mutex_);
    value_ = businessId;
}

}  // namespace tallyvo
