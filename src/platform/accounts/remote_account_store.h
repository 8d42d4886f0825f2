#pragma once
// The account layer of a shared server (tallyvo-server), over the server
// connection of RemoteDocumentDatabase. It also keeps the connection's
// request tokens in step with the sessions: a sign-in or a resumed session
// makes its tokens the ones every request carries, ending it clears them.
//
// Sign-up: a new e-mail account comes with a sign-up token from the server;
// while no company session is held, requests carry it, so the new account
// may write its own user document (and nothing else).

#include <mutex>
#include <string>

#include "platform/accounts/account_store.h"

namespace tallyvo {

class RemoteDocumentDatabase;

class RemoteAccountStore final : public AccountStore {
public:
    explicit RemoteAccountStore(RemoteDocumentDatabase& server);

    std::string createEmailAccount(std::string_view email, std::string_view password) override;
    AccountSession signInWithEmail(std::string_view email, std::string_view password) override;
    std::string sendPhoneCode(std::string_view phoneNumber) override;
    AccountSession verifyPhoneCode(std::string_view verificationId, std::string_view code) override;
    std::optional<AccountSession> resumeSession(std::string_view token) override;
    std::optional<AccountSession> resumeDeviceSession(std::string_view deviceToken) override;
    StaffSession signInStaff(std::string_view accountToken, std::string_view staffCode,
                             std::string_view phoneNumber) override;
    std::optional<StaffSession> resumeStaffSession(std::string_view accountToken,
                                                   std::string_view staffToken) override;
    // Only under the sign-up token of that account (the server checks).
    bool removeAccountWithoutProfile(std::string_view uid) override;
    void endSession(std::string_view token) override;
    // The server refuses every request of a disabled or deleted user at
    // once, so nothing is left to revoke from here.
    void revokeSessionsOf(std::string_view uid) override;

private:
    // The answer's result; an error answer raises its AccountError.
    Json call(Json request);
    void useTokens(std::string account, std::string staff);

    RemoteDocumentDatabase& server_;
    std::mutex mutex_;
    std::string accountToken_;
    std::string staffToken_;
};

}  // namespace tallyvo
