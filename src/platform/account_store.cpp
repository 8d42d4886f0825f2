/*
 * Holds the small stateless rules of the account layer: how staff phones are compared, when a user
 * document counts as disabled, and how error codes turn into wire names and back. The two name
 * functions share one table of codes, so the switch and the table have to be extended together.
 */
#include "platform/account_store.h"

#include "platform/account_errors.h"

namespace tallyvo {

// Whitespace goes first so that a spaced prefix is still recognised: "+977 980 123" becomes
// "+977980123" and then "980123". Dashes stay.
std::string normaliseStaffPhone(std::string_view phone) {
    std::string out;
    for (char c : phone)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    if (out.rfind("+977", 0) == 0) out.erase(0, 4);
    return out;
}

// A value that is not an object is treated as disabled, so a malformed document does not let its
// user in.
bool isDisabledUser(const Json& user) {
    if (!user.is_object()) return true;
    const Json* flag = nullptr;
    if (auto it = user.find("enabled"); it != user.end() && !it->is_null()) flag = &*it;
    else if (auto it2 = user.find("isActive"); it2 != user.end() && !it2->is_null()) flag = &*it2;
    // With neither flag set the user counts as enabled.
    if (flag == nullptr) return false;
    // Only a JSON true enables; the text "true" or the number 1 disables.
    return !(flag->is_boolean() && flag->get<bool>());
}

namespace {
using Code = AccountError::Code;
// The reverse lookup walks this list, so a code left out of it would come back as Unavailable.
constexpr Code kAllCodes[] = {
    Code::InvalidCredentials, Code::EmailInUse,  Code::InvalidEmail,   Code::WeakPassword,   Code::InvalidPhone,
    Code::InvalidCode,        Code::CodeExpired, Code::TooManyAttempts, Code::RateLimited,   Code::NotConfigured,
    Code::SendFailed,         Code::UserDisabled, Code::NoProfile,      Code::NoBusiness,    Code::SessionInvalid,
    Code::Unavailable,
};
}  // namespace

std::string accountErrorName(AccountError::Code code) {
    switch (code) {
        case Code::InvalidCredentials: return "invalid-credentials";
        case Code::EmailInUse: return "email-in-use";
        case Code::InvalidEmail: return "invalid-email";
        case Code::WeakPassword: return "weak-password";
        case Code::InvalidPhone: return "invalid-phone";
        case Code::InvalidCode: return "invalid-code";
        case Code::CodeExpired: return "code-expired";
        case Code::TooManyAttempts: return "too-many-attempts";
        case Code::RateLimited: return "rate-limited";
        case Code::NotConfigured: return "not-configured";
        case Code::SendFailed: return "send-failed";
        case Code::UserDisabled: return "user-disabled";
        case Code::NoProfile: return "no-profile";
        case Code::NoBusiness: return "no-business";
        case Code::SessionInvalid: return "session-invalid";
        case Code::Unavailable: return "unavailable";
    }
    return "unavailable";
}

AccountError::Code accountErrorOfName(std::string_view name) {
    for (Code code : kAllCodes)
        if (accountErrorName(code) == name) return code;
    return Code::Unavailable;
}

}  // namespace tallyvo
