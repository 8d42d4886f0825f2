#pragma once
// Who is using the application: the company account signed in by e-mail and
// password or by phone with a one-time code, the staff member identified by
// staff code and phone, and the sessions that carry both across restarts.
//
// One instance serves the whole application; it is the Session every data
// service reads, so a sign-in, a sign-out or a newly settled business
// reaches them all at once. Calls are synchronous and safe from any thread;
// slow ones (every sign-in) belong off the user-interface thread. Changes
// are announced by authStateChanged, emitted from the thread that made them
// (queued to receivers living elsewhere).
//
// The accounts themselves live behind AccountStore: nothing here assumes
// they are in the local file. Session tokens are kept in the credential
// store, never in the preferences.

#include <QMetaType>
#include <QObject>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "models/enums.h"
#include "models/user_model.h"
#include "platform/accounts/account_store.h"
#include "services/session.h"

namespace tallyvo {

class AuditService;
class CredentialStore;
class DocumentDatabase;
class Preferences;

// How the company account came in.
enum class SignInMethod { none, email, phone };

// Everything an observer needs to route the application.
struct AuthState {
    // The restore of the stored sessions has finished.
    bool isInitialized = false;
    std::optional<UserModel> currentUser;
    std::optional<UserModel> staffUser;
    SignInMethod accountMethod = SignInMethod::none;
    std::string accountUid;  // "" when no company account is signed in
};

// Credential-store names of the sessions' tokens: the staff member's, the
// company account's own user's (kept only until a staff member signs in on
// the device) and the device's (which only signs staff in).
inline constexpr std::string_view kStaffSessionName = "staff_user_id";
inline constexpr std::string_view kCompanySessionName = "company_session";
inline constexpr std::string_view kDeviceSessionName = "device_session";
// Credential-store names of the remembered staff sign-in.
inline constexpr std::string_view kRememberedStaffCodeName = "staff_code";
inline constexpr std::string_view kRememberedStaffPhoneName = "staff_phone";

// The last typed staff sign-in, as it was sent (trimmed, nothing else changed).
struct RememberedStaff {
    std::string staffCode;
    std::string phone;
};

// Collections stamped with a new business, in this order.
inline constexpr std::string_view kBusinessStampedCollections[] = {
    "users",  "products", "customers", "sales",  "purchases",        "orders",
    "suppliers", "expenses", "routes", "van_transactions", "stock_adjustments"};

// A new staff code: five capital letters and three digits (e.g. "KTRWB508"),
// drawn from the system's secure random source.
std::string newStaffCode();
// Whether `code` has that form.
bool isStaffCodeForm(std::string_view code);

class AuthService : public QObject, public Session {
    Q_OBJECT
public:
    // Nothing is read until restoreSession().
    AuthService(AccountStore& accounts, DocumentDatabase& db, CredentialStore& credentials,
                Preferences* preferences, QObject* parent = nullptr);
    ~AuthService() override;

    // ---- Session ----
    std::optional<UserModel> currentUser() const override;
    std::optional<UserModel> staffUser() const override;
    std::string cachedBusinessId() const override;

    AuthState state() const;
    bool isInitialized() const;

    // Set by sign-up while it creates an account and its profile; sign-ins
    // reported meanwhile leave the current user alone.
    bool isSigningUp() const;
    void setSigningUp(bool signingUp);

    // Calls `onState` at once with the current state, then on every change
    // (in `context`'s thread). Call it from `context`'s thread.
    QMetaObject::Connection observe(QObject* context, std::function<void(const AuthState&)> onState);

    // Run once at start-up: restores the company session and, under it, the
    // staff session from the credential store; sets isInitialized and
    // notifies. Never raises.
    void restoreSession();

    // ---- Sign-in ----
    // True when the company account is signed in; its user is then current
    // (unless a staff member already is).
    bool signInWithEmail(const std::string& email, const std::string& password);
    // Sends a code to the number; calls onCodeSent with the verification
    // identifier, or onError with a message to show. Returns after either.
    void signInWithPhone(const std::string& phoneNumber,
                         const std::function<void(const std::string& verificationId)>& onCodeSent,
                         const std::function<void(const std::string& message)>& onError);
    // True when the code was accepted and the phone account's user is current.
    bool verifyOTP(const std::string& verificationId, const std::string& code);
    // Staff code and phone within the signed-in company account's business;
    // the staff member, carrying its business, or none.
    std::optional<UserModel> authenticateStaff(const std::string& staffCode,
                                               const std::string& phoneNumber);

    // Gives the signed-in owner a new random staff code in place of his own
    // and returns it (the remembered sign-in follows). Raises the database's
    // error; a code another user holds is drawn again.
    std::string renewOwnStaffCode();

    // ---- The remembered staff sign-in ----
    // Both entries, or none when either is missing. Raises
    // CredentialStoreError when the store cannot be read.
    std::optional<RememberedStaff> rememberedStaffSignIn() const;
    // Writes both entries; raises CredentialStoreError on failure.
    void rememberStaffSignIn(const RememberedStaff& staff);
    // Removes both entries. Never raises (a failure is logged).
    void forgetStaffSignIn();

    // The message of the latest refusal (e.g. "Invalid email or password",
    // the lock-out notice); "" after a success.
    std::string lastError() const;
    std::optional<AccountError::Code> lastFailure() const;

    // ---- Sign-up ----
    // A new e-mail account's uid; the signed-in account is left as it is.
    std::optional<std::string> createAccount(const std::string& email, const std::string& password);
    // Writes "users"/{user.id} whole and makes the user current; only for the
    // account createAccount just made. False on failure or after the time limit.
    bool createUserProfile(const UserModel& user);
    void setProfileWriteLimit(std::chrono::milliseconds limit);
    // Removes the account createAccount just made while it has no profile, so
    // a sign-up that could not finish leaves nothing behind. Never raises;
    // true when the account was removed.
    bool discardCreatedAccount();
    // A fresh identifier for a new business ("businesses" is not written).
    std::string newBusinessId() const;

    // Ends both sessions, clears both users and forgets the remembered
    // staff sign-in, so the next company sign-in asks who is working; the
    // cached business stays.
    void signOut();

    // Ends every session of a user (a deleted or disabled user).
    void revokeSessionsOf(const std::string& userId);

#ifdef TALLYVO_DEBUG_SIGN_IN
    // Development builds only: an in-memory user of the role becomes current.
    void debugLogin(UserRole role);
#endif

    // ---- Business assignment ----
    // Settles the current user's business and the device's cached copy; an
    // owner without one gets a new identifier, stamped on the documents that
    // have none. Errors of the user update reach the caller.
    void _ensureBusinessId(const std::string& userId);
    // Stamps the identifier on every document of kBusinessStampedCollections
    // that has none. Never raises.
    void _migrateBusinessId(const std::string& businessId);

    // Where refused sign-ins are recorded; none (the default) skips that.
    void setAuditService(AuditService* audit);

signals:
    void authStateChanged(const tallyvo::AuthState& state);

private:
    void notify();
    // The account layer reported a signed-in account (or none).
    void onAccountChanged(const std::optional<AccountSession>& account, bool announce);
    void adoptAccount(const AccountSession& account);
    void refuse(const std::string& logPrefix, const std::exception& error, const std::string& what);
    void setError(std::string message, std::optional<AccountError::Code> code);
    void forgetCredential(std::string_view name);

    AccountStore& accounts_;
    DocumentDatabase& db_;
    CredentialStore& credentials_;
    CachedBusinessId cache_;

    mutable std::mutex mutex_;
    std::optional<UserModel> currentUser_;
    std::optional<UserModel> staffUser_;
    bool initialized_ = false;
    bool signingUp_ = false;
    SignInMethod accountMethod_ = SignInMethod::none;
    std::string accountUid_;
    std::string accountToken_;
    std::string deviceToken_;
    std::string staffToken_;
    std::string lastCreatedUid_;
    std::string lastError_;
    std::optional<AccountError::Code> lastFailure_;
    std::chrono::milliseconds profileWriteLimit_{10'000};
    AuditService* audit_ = nullptr;
};

// True when the document's "businessId" is missing, null or "".
bool hasNoBusinessId(const Json& document);

}  // namespace tallyvo

Q_DECLARE_METATYPE(tallyvo::AuthState)
