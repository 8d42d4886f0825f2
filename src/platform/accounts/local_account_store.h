#pragma once
// The account layer kept in the document database it is given, in
// collections of its own ("_auth_..."), which no business query names.
// Passwords are argon2id hashes; session tokens, verification identifiers
// and one-time codes are stored only as hashes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "platform/accounts/account_store.h"

namespace tallyvo {

class CodeSender;
class DocumentDatabase;

inline constexpr std::string_view kAccountsCollection = "_auth_accounts";
inline constexpr std::string_view kSessionsCollection = "_auth_sessions";
inline constexpr std::string_view kCodesCollection = "_auth_codes";
inline constexpr std::string_view kAttemptsCollection = "_auth_attempts";

struct LocalAccountOptions {
    // argon2id cost; 0 takes libsodium's interactive level. Tests lower it.
    unsigned long long passwordOps = 0;
    std::size_t passwordMemory = 0;
    std::int64_t accountSessionSeconds = 30LL * 24 * 3600;
    std::int64_t staffSessionSeconds = 7LL * 24 * 3600;
    std::int64_t signUpSessionSeconds = 3600;
    std::int64_t codeLifetimeSeconds = 300;
    int codeTries = 5;
    // Failed sign-ins before the first wait; each further failure doubles it.
    int failuresBeforeLock = 5;
    std::int64_t firstLockSeconds = 30;
    std::int64_t maxLockSeconds = 3600;
    // Codes sent to one number.
    std::int64_t secondsBetweenSends = 30;
    int sendsPerHour = 5;
    // Staff codes an installation once gave every new owner (upper case): an
    // owner's staff sign-in with one is refused, whatever the client; he
    // signs in with his e-mail and password and takes a code of his own.
    std::vector<std::string> retiredOwnerCodes;
};

class LocalAccountStore final : public AccountStore {
public:
    // Without a sender the phone way answers NotConfigured.
    LocalAccountStore(DocumentDatabase& db, std::shared_ptr<CodeSender> sender,
                      LocalAccountOptions options = {});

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
    bool removeAccountWithoutProfile(std::string_view uid) override;
    void endSession(std::string_view token) override;
    void revokeSessionsOf(std::string_view uid) override;

    // Sign-up over a server: the new account has no user document yet, so
    // no sign-in works for it. This session lets its holder write that
    // document (and nothing else, the server's rules decide); it lasts
    // signUpSessionSeconds.
    std::string openSignUpSession(std::string_view uid);
    // The account of a live sign-up session whose user document is still
    // missing; none otherwise.
    std::optional<std::string> signUpAccount(std::string_view token);

private:
    std::string createEmailAccountUnguarded(std::string_view email, std::string_view password);
    AccountSession signInWithEmailUnguarded(std::string_view email, std::string_view password);
    std::string sendPhoneCodeUnguarded(std::string_view phoneNumber);
    AccountSession verifyPhoneCodeUnguarded(std::string_view verificationId, std::string_view code);
    std::optional<AccountSession> resumeUnguarded(std::string_view token, const char* kind);
    // The company account behind a device or an account session.
    std::optional<AccountSession> companyOf(std::string_view token);
    // The account session and the device session of a company sign-in.
    AccountSession openCompanySessions(const std::string& uid, AccountProvider provider, Json user);
    StaffSession signInStaffUnguarded(std::string_view accountToken, std::string_view staffCode,
                                      std::string_view phoneNumber);
    std::optional<StaffSession> resumeStaffSessionUnguarded(std::string_view accountToken,
                                                            std::string_view staffToken);
    bool removeAccountWithoutProfileUnguarded(std::string_view uid);
    void endSessionUnguarded(std::string_view token);
    void revokeSessionsOfUnguarded(std::string_view uid);

    std::string hashPassword(std::string_view password) const;
    bool verifyPassword(const std::string& hash, std::string_view password) const;
    std::optional<Json> readUser(const std::string& uid);
    // The user behind a sign-in: raises NoProfile or UserDisabled.
    Json requireUser(const std::string& uid);
    std::string openSession(const std::string& kind, const std::string& uid,
                            const std::string& provider, const std::string& accountUid,
                            const std::string& businessId, std::int64_t lifetimeSeconds,
                            const std::string& pairedToken = {});
    std::optional<Json> readSession(std::string_view token, std::string_view kind);
    void checkNotLocked(const std::string& attemptId);
    void recordFailure(const std::string& attemptId);
    void clearFailures(const std::string& attemptId);

    DocumentDatabase& db_;
    std::shared_ptr<CodeSender> sender_;
    LocalAccountOptions options_;
    std::string dummyHash_;  // verified against for unknown e-mails, so timing tells nothing
};

}  // namespace tallyvo
