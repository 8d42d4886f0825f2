/*
 * Implements the helpers shared by account store implementations: comparing staff phones, judging
 * whether a user is disabled, and translating error codes to and from their wire names. Nothing
 * here keeps state. Name lookup runs the forward switch over a list of codes, which keeps the
 * spelling of each name in one place.
 */
#include "platform/accounts/account_store.h"

#include "platform/accounts/account_errors.h"

namespace tallyvo {

// Stored and typed numbers must both pass through here before they are compared. A number starting
// "977" without the plus keeps those digits, and one with the prefix loses it once.
std::string normaliseStaffPhone(std::string_view phone) {
    std::string out;
    for (char c : phone)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    if (out.rfind("+977", 0) == 0) out.erase(0, 4);
    return out;
}

// "enabled" takes precedence: with "enabled" true and "isActive" false the user is enabled. A null
// "enabled" falls through to "isActive".
bool isDisabledUser(const Json& user) {
    if (!user.is_object()) return true;
    const Json* flag = nullptr;
    if (auto it = user.find("enabled"); it != user.end() && !it->is_null()) flag = &*it;
    else if (auto it2 = user.find("isActive"); it2 != user.end() && !it2->is_null()) flag = &*it2;
    if (flag == nullptr) return false;
    // The flag must be a boolean as well as true; any other kind of value disables the user.
    return !(flag->is_boolean() && flag->get<bool>());
}

namespace {
using AccountCode = AccountError::Code;
// A new code needs an entry here as well as a case in the switch, otherwise its name is read back
// as Unavailable.
constexpr AccountCode kAllCodes[] = {
    AccountCode::InvalidCredentials, AccountCode::EmailInUse,  AccountCode::InvalidEmail,   AccountCode::WeakPassword,   AccountCode::InvalidPhone,
    AccountCode::InvalidCode,        AccountCode::CodeExpired, AccountCode::TooManyAttempts, AccountCode::RateLimited,   AccountCode::NotConfigured,
    AccountCode::SendFailed,         AccountCode::UserDisabled, AccountCode::NoProfile,      AccountCode::NoBusiness,    AccountCode::SessionInvalid,
    AccountCode::Unavailable,
};
}  // namespace

std::string accountErrorName(AccountError::Code code) {
    switch (code) {
        case AccountCode::InvalidCredentials: return "invalid-credentials";
        case AccountCode::EmailInUse: return "email-in-use";
        case AccountCode::InvalidEmail: return "invalid-email";
        case AccountCode::WeakPassword: return "weak-password";
        case AccountCode::InvalidPhone: return "invalid-phone";
        case AccountCode::InvalidCode: return "invalid-code";
        case AccountCode::CodeExpired: return "code-expired";
        case AccountCode::TooManyAttempts: return "too-many-attempts";
        case AccountCode::RateLimited: return "rate-limited";
        case AccountCode::NotConfigured: return "not-configured";
        case AccountCode::SendFailed: return "send-failed";
        case AccountCode::UserDisabled: return "user-disabled";
        case AccountCode::NoProfile: return "no-profile";
        case AccountCode::NoBusiness: return "no-business";
        case AccountCode::SessionInvalid: return "session-invalid";
        case AccountCode::Unavailable: return "unavailable";
    }
    // Reached only by a value outside the enumerators, since the switch returns for each of them.
    return "unavailable";
}

// Compares against the names produced by accountErrorName; matching is exact and case-sensitive.
AccountError::Code accountErrorOfName(std::string_view name) {
    for (AccountCode code : kAllCodes)
        if (accountErrorName(code) == name) return code;
    return AccountCode::Unavailable;
}

}  // namespace tallyvo
