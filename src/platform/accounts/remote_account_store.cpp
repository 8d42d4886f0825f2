/*
 * Turns each account operation into a JSON request with an "op" name, sends it over the shared
 * server connection and converts the answer into session structs or an AccountError. Requests go
 * through call(), which sorts out failures; sessionOf and staffOf then check the shape of what
 * came back. Successful sign-ins and resumes finish in useTokens, which keeps the connection's
 * tokens and the copies held here equal. The mutex guards those copies and is taken only around
 * the token change, not during an exchange.
 */
#include "platform/accounts/remote_account_store.h"

#include "platform/accounts/account_errors.h"
#include "platform/accounts/account_fields.h"
#include "platform/database/remote_document_db.h"

namespace tallyvo {

namespace {

using accounts::textOf;
using AccountCode = AccountError::Code;

// A sign-in passes null here when the answer has no "session", so a missing session raises
// Unavailable instead of giving an empty struct. The resume methods filter null out beforehand,
// because there it means "no session".
AccountSession sessionOf(const Json& s) {
    if (!s.is_object()) throw AccountError(AccountCode::Unavailable, "The account service gave an unreadable answer");
    AccountSession out;
    out.uid = textOf(s, "uid");
    out.token = textOf(s, "token");
    out.deviceToken = textOf(s, "deviceToken");
    // Any provider text other than "phone", an empty one included, counts as email.
    out.provider = textOf(s, "provider") == "phone" ? AccountProvider::phone : AccountProvider::email;
    out.user = s.value("user", Json::object());
    // Only uid and token are required; an empty deviceToken is let through.
    if (out.uid.empty() || out.token.empty())
        throw AccountError(AccountCode::Unavailable, "The account service gave an unreadable answer");
    return out;
}

StaffSession staffOf(const Json& s) {
    if (!s.is_object() || textOf(s, "token").empty())
        throw AccountError(AccountCode::Unavailable, "The account service gave an unreadable answer");
    return StaffSession{textOf(s, "token"), s.value("user", Json::object())};
}

}  // namespace

// Only a reference is kept, so the connection must outlive this store.
RemoteAccountStore::RemoteAccountStore(RemoteDocumentDatabase& server) : server_(server) {}

// Failures arrive in two ways: the exchange itself throws DatabaseError, or it succeeds and the
// answer holds an "error" key. Both leave here as AccountError, so callers need no second handler
// for them.
Json RemoteAccountStore::call(Json request) {
    Json answer;
    try {
        answer = server_.exchange(std::move(request));
    } catch (const DatabaseError& e) {
        throw AccountError(AccountCode::Unavailable,
                           "The account service is unavailable (" + std::string(e.codeName()) + ")");
    }
    auto error = answer.find("error");
    if (error == answer.end()) return answer;
    const std::string name = textOf(answer, "accountError");
    // Without an "accountError" name the failure is not an account refusal: it becomes
    // Unavailable, and its own message is replaced by the general one below.
    const AccountCode code = name.empty() ? AccountCode::Unavailable : accountErrorOfName(name);
    std::string message = textOf(answer, "message");
    if (message.empty() || name.empty()) message = "The account service is unavailable";
    throw AccountError(code, message);
}

// The caller must hold mutex_; it is not recursive, so locking again in here would deadlock. The
// connection gets the strings before they are moved from; the other order would hand it moved-from
// values.
void RemoteAccountStore::useTokens(std::string account, std::string staff) {
    server_.setTokens(account, staff);
    accountToken_ = std::move(account);
    staffToken_ = std::move(staff);
}

std::string RemoteAccountStore::createEmailAccount(std::string_view email, std::string_view password) {
    const Json made = call(Json{{"op", "createEmailAccount"}, {"email", email}, {"password", password}});
    const std::string uid = textOf(made, "uid");
    if (uid.empty()) throw AccountError(AccountCode::Unavailable, "The account service gave an unreadable answer");
    std::lock_guard lock(mutex_);
    // Someone signed in (an owner adding a user) keeps their own session.
    if (accountToken_.empty()) server_.setTokens(textOf(made, "signUpToken"));
    return uid;
}

AccountSession RemoteAccountStore::signInWithEmail(std::string_view email, std::string_view password) {
    AccountSession s =
        sessionOf(call(Json{{"op", "signInWithEmail"}, {"email", email}, {"password", password}}).value("session", Json()));
    std::lock_guard lock(mutex_);
    // The empty staff token drops any staff session held under the previous account.
    useTokens(s.token, "");
    return s;
}

std::string RemoteAccountStore::sendPhoneCode(std::string_view phoneNumber) {
    const std::string id = textOf(call(Json{{"op", "sendPhoneCode"}, {"phone", phoneNumber}}), "verificationId");
    if (id.empty()) throw AccountError(AccountCode::Unavailable, "The account service gave an unreadable answer");
    return id;
}

AccountSession RemoteAccountStore::verifyPhoneCode(std::string_view verificationId, std::string_view code) {
    AccountSession s = sessionOf(
        call(Json{{"op", "verifyPhoneCode"}, {"verificationId", verificationId}, {"code", code}}).value("session", Json()));
    std::lock_guard lock(mutex_);
    useTokens(s.token, "");
    return s;
}

std::optional<AccountSession> RemoteAccountStore::resumeSession(std::string_view token) {
    if (token.empty()) return std::nullopt;
    const Json answer = call(Json{{"op", "resumeSession"}, {"token", token}});
    const Json session = answer.value("session", Json());
    if (session.is_null()) return std::nullopt;
    AccountSession s = sessionOf(session);
    std::lock_guard lock(mutex_);
    // Replacing the tokens also clears the staff token, so an unchanged account is left alone.
    // With "A" and staff "S" held, resuming "A" keeps "S", while an answer with "B" leaves "B" and
    // no staff.
    if (s.token != accountToken_) useTokens(s.token, "");
    return s;
}

std::optional<AccountSession> RemoteAccountStore::resumeDeviceSession(std::string_view deviceToken) {
    if (deviceToken.empty()) return std::nullopt;
    const Json session = call(Json{{"op", "resumeDeviceSession"}, {"token", deviceToken}}).value("session", Json());
    if (session.is_null()) return std::nullopt;
    AccountSession s = sessionOf(session);
    std::lock_guard lock(mutex_);
    // A device session alone reaches no record: requests carry it only so
    // that a refusal says so rather than "sign in".
    if (s.token != accountToken_) useTokens(s.token, "");
    return s;
}

StaffSession RemoteAccountStore::signInStaff(std::string_view accountToken, std::string_view staffCode,
                                             std::string_view phoneNumber) {
    StaffSession s = staffOf(call(Json{{"op", "signInStaff"},
                                       {"token", accountToken},
                                       {"staffCode", staffCode},
                                       {"phone", phoneNumber}})
                                 .value("staff", Json()));
    std::lock_guard lock(mutex_);
    // The account token passed in becomes the held one too, so the pair on the connection belongs
    // together even if another account was held before.
    useTokens(std::string(accountToken), s.token);
    return s;
}

std::optional<StaffSession> RemoteAccountStore::resumeStaffSession(std::string_view accountToken,
                                                                   std::string_view staffToken) {
    if (accountToken.empty() || staffToken.empty()) return std::nullopt;
    const Json answer =
        call(Json{{"op", "resumeStaffSession"}, {"token", accountToken}, {"staffToken", staffToken}});
    const Json staff = answer.value("staff", Json());
    if (staff.is_null()) return std::nullopt;
    StaffSession s = staffOf(staff);
    std::lock_guard lock(mutex_);
    useTokens(std::string(accountToken), s.token);
    return s;
}

bool RemoteAccountStore::removeAccountWithoutProfile(std::string_view uid) {
    const Json answer = call(Json{{"op", "removeAccountWithoutProfile"}, {"uid", uid}});
    // An answer without "removed" counts as not removed.
    return answer.value("removed", false);
}

void RemoteAccountStore::endSession(std::string_view token) {
    if (token.empty()) return;
    {
        std::lock_guard lock(mutex_);
        // Ending the account session drops the staff token with it, while ending the staff session
        // keeps the account. A token matching neither changes nothing here but is still sent to
        // the server to be ended.
        if (token == accountToken_) useTokens("", "");
        else if (token == staffToken_) useTokens(accountToken_, "");
    }
    // The tokens went from the requests first: nothing more is sent under the ended session.
    call(Json{{"op", "endSession"}, {"session", token}});
}

void RemoteAccountStore::revokeSessionsOf(std::string_view) {}

}  // namespace tallyvo
