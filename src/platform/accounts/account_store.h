#pragma once
// The account layer: who may sign in, and the sessions that prove it.
//
// Company accounts sign in by e-mail and password or by phone with a
// one-time code; staff then identify themselves by staff code and phone
// within the company account's business. Every sign-in gives an opaque
// session token: the caller keeps it (in the credential store), the layer
// keeps only its hash, with expiry and revocation.
//
// Three kinds of session:
//   account  the company account's own user, held while he stays signed in;
//            a staff sign-in through the device session ends it
//   device   given with every company sign-in and kept by the device; its
//            one use is staff sign-in on that device (a request carrying it
//            alone reaches no record on a server)
//   staff    the person signed in by staff code and phone, valid only under
//            a live device (or account) session of the same business
//
// Callers depend on this interface only: the embedded implementation keeps
// accounts in the local database, a shared server runs the same layer on its
// side. The account of a sign-in is tied to the user document "users"/{uid};
// a missing or disabled user is refused on every way in.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "models/record_json.h"

namespace tallyvo {

enum class AccountProvider { email, phone };

// A signed-in company account.
struct AccountSession {
    std::string uid;
    std::string token;  // opaque; the layer keeps only its hash
    std::string deviceToken;  // the device session of a sign-in; "" when resumed
    AccountProvider provider = AccountProvider::email;
    Json user;          // the user document, with "id" set to its identifier
};

// A staff member identified within the company account's business.
struct StaffSession {
    std::string token;
    Json user;  // the user document, with "id" set
};

class AccountError : public std::runtime_error {
public:
    enum class Code {
        InvalidCredentials,  // unknown account, wrong password, staff code or phone
        EmailInUse,
        InvalidEmail,
        WeakPassword,
        InvalidPhone,
        InvalidCode,       // unknown, used or wrong one-time code
        CodeExpired,
        TooManyAttempts,   // locked for a while after repeated failures
        RateLimited,       // too many codes sent to one number
        NotConfigured,     // no SMS gateway on this installation
        SendFailed,
        UserDisabled,
        NoProfile,         // the account has no user document
        NoBusiness,        // staff sign-in under an account without a business
        SessionInvalid,    // missing, expired or revoked company session
        Unavailable,
    };
    // `what()` is a message fit to show; it never carries a code, password,
    // token or phone number.
    AccountError(Code code, const std::string& message) : std::runtime_error(message), code_(code) {}
    Code code() const { return code_; }

private:
    Code code_;
};

// The minimum length of a password.
inline constexpr std::size_t kMinPasswordLength = 6;

class AccountStore {
public:
    virtual ~AccountStore() = default;

    // Creates an e-mail account and returns its uid; nobody is signed in by it.
    virtual std::string createEmailAccount(std::string_view email, std::string_view password) = 0;
    virtual AccountSession signInWithEmail(std::string_view email, std::string_view password) = 0;

    // Sends a one-time code to the number and returns the verification
    // identifier that goes with it.
    virtual std::string sendPhoneCode(std::string_view phoneNumber) = 0;
    // Signs the phone account in (creating it on first use).
    virtual AccountSession verifyPhoneCode(std::string_view verificationId, std::string_view code) = 0;

    // The session behind a token, with its user read afresh; none when the
    // session is missing, expired or revoked, or its user missing or disabled.
    virtual std::optional<AccountSession> resumeSession(std::string_view token) = 0;

    // The device session behind a token (its token and the account's user,
    // read afresh); none when missing, expired, revoked, or its user missing
    // or disabled.
    virtual std::optional<AccountSession> resumeDeviceSession(std::string_view deviceToken) = 0;

    // Staff code and phone within the business of the company account whose
    // device (or account) session token is given; the account's own session
    // opened with that device session ends.
    virtual StaffSession signInStaff(std::string_view accountToken, std::string_view staffCode,
                                     std::string_view phoneNumber) = 0;
    // A staff session, valid only under a live company session of the same
    // business.
    virtual std::optional<StaffSession> resumeStaffSession(std::string_view accountToken,
                                                           std::string_view staffToken) = 0;

    // Removes an e-mail account that has no user document yet: a sign-up
    // whose profile could not be written. An account with a user document
    // (or an unknown uid) is left alone and false returned.
    virtual bool removeAccountWithoutProfile(std::string_view uid) = 0;

    // Ends one session of either kind; an unknown token is no error.
    virtual void endSession(std::string_view token) = 0;
    // Ends every session of the user, and the staff sessions opened under
    // the user's company account.
    virtual void revokeSessionsOf(std::string_view uid) = 0;
};

// Staff phone as compared: trimmed, every space removed, a leading "+977"
// dropped.
std::string normaliseStaffPhone(std::string_view phone);

// A user document counts as disabled when "enabled" (or, when that is
// missing or null, "isActive") is present and not true.
bool isDisabledUser(const Json& user);

}  // namespace tallyvo
