/*
 * Signs people in on two levels, a company account by e-mail or phone and then a staff member on
 * top of it, and keeps both across restarts. Every sign-in swaps the tokens in memory, ends the
 * sessions they replace, stores the new ones, makes the user current and settles which business he
 * belongs to. The mutex guards the fields in memory and is released before calls to the account,
 * database and credential layers, so a step works on copies taken under the lock. restoreSession()
 * rebuilds the same state from stored tokens at start-up. Sign-up runs createAccount() first, then
 * createUserProfile() or discardCreatedAccount(), tied together by the last created uid.
 */
#include "services/auth_service.h"

#include <QUuid>

#include <sodium.h>

#include <cctype>
#include <future>
#include <memory>
#include <thread>

#include "models/date_time.h"
#include "platform/database/document_db.h"
#include "platform/device/credential_store.h"
#include "services/audit_service.h"
#include "services/service_log.h"

namespace tallyvo {

namespace {

// Registered during static initialisation, so that a queued signal connection can carry an
// AuthState between threads.
const int kAuthStateType = qRegisterMetaType<tallyvo::AuthState>("tallyvo::AuthState");

std::string messageOf(const std::exception& e) { return e.what(); }

}  // namespace

// Five letters, then three digits, such as "QWZAB407": 26^5 * 10^3, about 11.9 billion codes.
// randombytes_uniform(26) gives 0 to 25 without modulo bias, so 0 becomes 'A' and 25 becomes 'Z'.
// sodium_init() returns 1 when it has already run, hence only a negative result is a failure.
std::string newStaffCode() {
    if (sodium_init() < 0) throw std::runtime_error("no secure random source");
    std::string code;
    for (int i = 0; i < 5; ++i) code += static_cast<char>('A' + randombytes_uniform(26));
    for (int i = 0; i < 3; ++i) code += static_cast<char>('0' + randombytes_uniform(10));
    return code;
}

// Accepts exactly the form newStaffCode() makes. "ABCDE123" passes; "ABCD1234" fails at index 4,
// where '1' is below 'A'; lower-case letters and surrounding spaces fail too.
bool isStaffCodeForm(std::string_view code) {
    if (code.size() != 8) return false;
    for (std::size_t i = 0; i < 8; ++i) {
        const char c = code[i];
        if (i < 5 ? (c < 'A' || c > 'Z') : (c < '0' || c > '9')) return false;
    }
    return true;
}

// Works on a copy of the user, writes the new code to his document first and changes the copies in
// memory only once that write succeeded. A failed write therefore leaves the old code in use
// everywhere.
std::string AuthService::renewOwnStaffCode() {
    const std::optional<UserModel> user = currentUser();
    if (!user || user->role != UserRole::owner) throw std::runtime_error("only an owner renews his own staff code");
    std::string code;
    // At most four draws: attempts 0, 1 and 2 go round again on PermissionDenied, attempt 3 passes
    // it on. Another database error is passed on at once.
    for (int attempt = 0;; ++attempt) {
        code = newStaffCode();
        try {
            db_.collection("users").doc(user->id).update(Json{{"staffCode", code}});
            break;
        } catch (const DatabaseError& e) {
            // Another user of the business holds it: one in billions, so draw again.
            if (e.code() != DatabaseError::Code::PermissionDenied || attempt >= 3) throw;
        }
    }
    {
        std::lock_guard lock(mutex_);
        // The lock was free during the write, so somebody else may be current by now; comparing
        // ids keeps the code off another person's record.
        if (currentUser_ && currentUser_->id == user->id) currentUser_->staffCode = code;
        if (staffUser_ && staffUser_->id == user->id) staffUser_->staffCode = code;
    }
    // The database already holds the new code, so trouble with the credential store is only logged
    // and the caller still gets the code. Nothing is remembered here unless a staff sign-in was
    // remembered before.
    try {
        if (const auto remembered = rememberedStaffSignIn())
            rememberStaffSignIn({code, remembered->phone});
    } catch (const std::exception& e) {
        logLine(std::string("Error remembering the new staff code: ") + e.what());
    }
    return code;
}

// Counts a missing, null or empty businessId as none, and so does a document that is not an
// object. A value of another type, such as a number, counts as present, so a caller that needs
// text must check for it.
bool hasNoBusinessId(const Json& document) {
    if (!document.is_object()) return true;
    auto it = document.find("businessId");
    return it == document.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty());
}

AuthService::AuthService(AccountStore& accounts, DocumentDatabase& db, CredentialStore& credentials,
                         Preferences* preferences, QObject* parent)
    : QObject(parent), accounts_(accounts), db_(db), credentials_(credentials), cache_(preferences) {
    (void)kAuthStateType;
}

AuthService::~AuthService() = default;

// ---- State -------------------------------------------------------------------

std::optional<UserModel> AuthService::currentUser() const {
    std::lock_guard lock(mutex_);
    return currentUser_;
}

std::optional<UserModel> AuthService::staffUser() const {
    std::lock_guard lock(mutex_);
    return staffUser_;
}

std::string AuthService::cachedBusinessId() const { return cache_.value(); }

// Copies all the parts under one lock, so a reader can't get the user of one sign-in with the
// account method of another.
AuthState AuthService::state() const {
    std::lock_guard lock(mutex_);
    return AuthState{initialized_, currentUser_, staffUser_, accountMethod_, accountUid_};
}

bool AuthService::isInitialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

bool AuthService::isSigningUp() const {
    std::lock_guard lock(mutex_);
    return signingUp_;
}

// While this is set, onAccountChanged() ignores account changes, so a half-made account does not
// become the current user.
void AuthService::setSigningUp(bool signingUp) {
    std::lock_guard lock(mutex_);
    signingUp_ = signingUp;
}

// Calls onState once straight away, in the caller's thread, so an observer needs no separate first
// read. Later calls come through the signal and end when context is destroyed.
QMetaObject::Connection AuthService::observe(QObject* context,
                                             std::function<void(const AuthState&)> onState) {
    onState(state());
    return connect(this, &AuthService::authStateChanged, context,
                   [onState = std::move(onState)](const AuthState& s) { onState(s); });
}

// state() takes the lock itself, so call this only after releasing it. Slots then also run without
// the lock and may query the service.
void AuthService::notify() { emit authStateChanged(state()); }

std::string AuthService::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::optional<AccountError::Code> AuthService::lastFailure() const {
    std::lock_guard lock(mutex_);
    return lastFailure_;
}

// Message and code change together. An empty message with no code clears the last failure; a
// message without a code means the error did not come from the account layer.
void AuthService::setError(std::string message, std::optional<AccountError::Code> code) {
    std::lock_guard lock(mutex_);
    lastError_ = std::move(message);
    lastFailure_ = code;
}

void AuthService::setAuditService(AuditService* audit) {
    // Only the pointer is kept, so the audit service must outlive its use here. With null,
    // refusals are logged but not audited.
    std::lock_guard lock(mutex_);
    audit_ = audit;
}

void AuthService::setProfileWriteLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    profileWriteLimit_ = limit;
}

// Logs and records a refused sign-in. The account layer's messages carry no
// code, password, token or number.
void AuthService::refuse(const std::string& logPrefix, const std::exception& error,
                         const std::string& what) {
    logLine(logPrefix + messageOf(error));
    // The pointer form of dynamic_cast gives null for other exceptions instead of throwing, which
    // leaves the failure code empty.
    const auto* accountError = dynamic_cast<const AccountError*>(&error);
    setError(messageOf(error), accountError ? std::optional(accountError->code()) : std::nullopt);
    AuditService* audit = nullptr;
    {
        // Copied out so that the lock is not held during post(), which receives this same object
        // as its session.
        std::lock_guard lock(mutex_);
        audit = audit_;
    }
    // Only refusals by the account layer become audit entries; other exceptions stay in the log.
    // post() rather than log() keeps the sign-in from waiting for the entry to be stored.
    if (audit != nullptr && accountError != nullptr)
        audit->post("sign_in_refused", this, what + ": " + messageOf(error), "auth", "", "");
}

// Never throws for a failing store, so sign-out and start-up can carry on to their next step.
void AuthService::forgetCredential(std::string_view name) {
    try {
        credentials_.remove(name);
    } catch (const std::exception& e) {
        logLine("Error removing a stored session: " + messageOf(e));
    }
}

// ---- The remembered staff sign-in ---------------------------------------------

std::optional<RememberedStaff> AuthService::rememberedStaffSignIn() const {
    std::optional<std::string> code = credentials_.read(kRememberedStaffCodeName);
    std::optional<std::string> phone = credentials_.read(kRememberedStaffPhoneName);
    // The two halves are stored separately and count only as a pair: a code without its phone
    // number is read as nothing remembered.
    if (!code || !phone) return std::nullopt;
    return RememberedStaff{std::move(*code), std::move(*phone)};
}

// Errors of the store reach the caller, unlike in forgetStaffSignIn().
void AuthService::rememberStaffSignIn(const RememberedStaff& staff) {
    credentials_.write(kRememberedStaffCodeName, staff.staffCode);
    credentials_.write(kRememberedStaffPhoneName, staff.phone);
}

void AuthService::forgetStaffSignIn() {
    forgetCredential(kRememberedStaffCodeName);
    forgetCredential(kRememberedStaffPhoneName);
}

// ---- The account road --------------------------------------------------------

void AuthService::onAccountChanged(const std::optional<AccountSession>& account, bool announce) {
    {
        std::lock_guard lock(mutex_);
        // Both early returns also skip the business step and the notification.
        if (signingUp_) return;
        // A staff member, once identified, stays the current user.
        if (staffUser_) return;
        if (account) {
            UserModel user = UserModel::fromJson(account->user);
            // The uid of the session wins over whatever id the user data carries, since it names
            // the user document used below.
            user.id = account->uid;
            currentUser_.emplace(std::move(user));
        } else {
            currentUser_.reset();
        }
    }
    // Done after the lock is released, because _ensureBusinessId() takes it again. If it fails the
    // user stays signed in, only without a settled business.
    if (account) {
        try {
            _ensureBusinessId(account->uid);
        } catch (const std::exception& e) {
            logLine("Error loading user data: " + messageOf(e));
        }
    }
    // restoreSession() passes false and announces once itself, so observers don't see its
    // intermediate states.
    if (announce) notify();
}

// Takes over a company sign-in in a fixed order: tokens in memory, old sessions ended, new ones
// stored, and the user announced last, when observers can already rely on the tokens.
void AuthService::adoptAccount(const AccountSession& account) {
    std::string previous, previousDevice;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(accountToken_, account.token);
        previousDevice = std::exchange(deviceToken_, account.deviceToken);
        accountUid_ = account.uid;
        accountMethod_ = account.provider == AccountProvider::phone ? SignInMethod::phone : SignInMethod::email;
    }
    for (const auto& [old, now] : {std::pair{previous, account.token}, std::pair{previousDevice, account.deviceToken}}) {
        // On a first sign-in the old token is empty and there is nothing to end. A token handed
        // out again must be kept, as ending it would end the session just adopted.
        if (old.empty() || old == now) continue;
        try {
            accounts_.endSession(old);
        } catch (const std::exception& e) {
            logLine("Error ending the previous session: " + messageOf(e));
        }
    }
    try {
        credentials_.write(kCompanySessionName, account.token);
        if (!account.deviceToken.empty()) credentials_.write(kDeviceSessionName, account.deviceToken);
    } catch (const std::exception& e) {
        // Signed in for this run; the next start asks again.
        logLine("Error storing the session: " + messageOf(e));
    }
    onAccountChanged(account, true);
}

// True means signed in for this run, even if storing the session failed, because adoptAccount()
// only logs that.
bool AuthService::signInWithEmail(const std::string& email, const std::string& password) {
    try {
        AccountSession account = accounts_.signInWithEmail(email, password);
        setError("", std::nullopt);
        adoptAccount(account);
        return true;
    } catch (const std::exception& e) {
        refuse("Error signing in with email: ", e, "E-mail sign-in refused");
        return false;
    }
}

// Signs nobody in yet: it only requests the code, and the id given to onCodeSent has to come back
// through verifyOTP(). Either callback may be empty, and the one that applies runs before this
// returns.
void AuthService::signInWithPhone(const std::string& phoneNumber,
                                  const std::function<void(const std::string&)>& onCodeSent,
                                  const std::function<void(const std::string&)>& onError) {
    std::string verificationId;
    try {
        verificationId = accounts_.sendPhoneCode(phoneNumber);
    } catch (const std::exception& e) {
        logLine("Error sending the sign-in code: " + messageOf(e));
        const auto* accountError = dynamic_cast<const AccountError*>(&e);
        setError(messageOf(e), accountError ? std::optional(accountError->code()) : std::nullopt);
        // An exception with an empty text would give the user a blank message, so a general one
        // takes its place.
        if (onError) onError(e.what()[0] != '\0' ? messageOf(e) : std::string("Verification failed"));
        return;
    }
    setError("", std::nullopt);
    if (onCodeSent) onCodeSent(verificationId);
}

// Second half of the phone sign-in; from here on it takes the same path as the e-mail one.
bool AuthService::verifyOTP(const std::string& verificationId, const std::string& code) {
    try {
        AccountSession account = accounts_.verifyPhoneCode(verificationId, code);
        setError("", std::nullopt);
        adoptAccount(account);
        return true;
    } catch (const std::exception& e) {
        refuse("Error verifying OTP: ", e, "Phone sign-in refused");
        return false;
    }
}

// ---- The staff road ----------------------------------------------------------

std::optional<UserModel> AuthService::authenticateStaff(const std::string& staffCode,
                                                        const std::string& phoneNumber) {
    // Staff sign in through the device session; a device restored from
    // before it had one signs them in under the company account's own.
    std::string accountToken, deviceToken;
    {
        std::lock_guard lock(mutex_);
        deviceToken = deviceToken_;
        accountToken = deviceToken.empty() ? accountToken_ : deviceToken;
    }
    StaffSession staff;
    try {
        // Thrown inside the try so that a missing company sign-in is recorded and audited by
        // refuse() like any other refusal.
        if (accountToken.empty())
            throw AccountError(AccountError::Code::SessionInvalid,
                               "Please sign in to the company account first");
        staff = accounts_.signInStaff(accountToken, staffCode, phoneNumber);
    } catch (const std::exception& e) {
        refuse("Error authenticating staff: ", e, "Staff sign-in refused");
        return std::nullopt;
    }
    setError("", std::nullopt);

    UserModel user = UserModel::fromJson(staff.user);
    std::string previous, ownSession;
    {
        std::lock_guard lock(mutex_);
        // Tokens and users change under one lock. With a device token the company account's own
        // token is taken out here and ended below; without one the staff session was opened under
        // that very token, so it stays.
        previous = std::exchange(staffToken_, staff.token);
        // From now on the device works for the staff member only.
        if (!deviceToken.empty()) ownSession = std::exchange(accountToken_, {});
        staffUser_.emplace(user);
        currentUser_.emplace(user);
    }
    // The same staff token given again is turned into an empty string and skipped, otherwise the
    // new session would be ended along with the old.
    for (const std::string& ended : {previous == staff.token ? std::string() : previous, ownSession}) {
        if (ended.empty()) continue;
        try {
            accounts_.endSession(ended);
        } catch (const std::exception& e) {
            logLine("Error ending a previous session: " + messageOf(e));
        }
    }
    if (!ownSession.empty()) forgetCredential(kCompanySessionName);
    try {
        credentials_.write(kStaffSessionName, staff.token);
    } catch (const std::exception& e) {
        logLine("Error storing the staff session: " + messageOf(e));
    }
    // Observers hear of the staff member before the database work that follows, so a slow or
    // failing business step does not hold back the sign-in.
    notify();
    try {
        _ensureBusinessId(user.id);
    } catch (const std::exception& e) {
        logLine("Error authenticating staff: " + messageOf(e));
    }
    logLine("Staff authenticated successfully: " + user.name);
    // Read afresh rather than returning the local copy, which lacks a businessId settled just
    // above.
    return currentUser();
}

// ---- Start-up ----------------------------------------------------------------

void AuthService::restoreSession() {
    // The order matters: device session, the account's own session, the staff session on top, and
    // then the combinations that may not stay. Each part needs what the earlier ones found.
    try {
        const std::string deviceToken = credentials_.read(kDeviceSessionName).value_or("");
        std::optional<AccountSession> device;
        if (!deviceToken.empty()) {
            // An empty answer means the token is no longer good and it is forgotten. An exception
            // goes to the outer catch instead and leaves it stored for the next start.
            device = accounts_.resumeDeviceSession(deviceToken);
            if (device) {
                std::lock_guard lock(mutex_);
                deviceToken_ = deviceToken;
                accountUid_ = device->uid;
                accountMethod_ = device->provider == AccountProvider::phone ? SignInMethod::phone
                                                                            : SignInMethod::email;
            } else {
                forgetCredential(kDeviceSessionName);
            }
        }
        const std::string accountToken = credentials_.read(kCompanySessionName).value_or("");
        bool ownSession = false;
        if (!accountToken.empty()) {
            std::optional<AccountSession> account = accounts_.resumeSession(accountToken);
            if (account) {
                ownSession = true;
                {
                    std::lock_guard lock(mutex_);
                    accountToken_ = account->token;
                    accountUid_ = account->uid;
                    accountMethod_ = account->provider == AccountProvider::phone ? SignInMethod::phone
                                                                                 : SignInMethod::email;
                }
                onAccountChanged(account, false);
            } else {
                forgetCredential(kCompanySessionName);
            }
        }
        const std::string staffToken = credentials_.read(kStaffSessionName).value_or("");
        // Prefers the device token, the same choice authenticateStaff() makes, since a staff
        // session is resumed together with its company session.
        const std::string companyToken = device ? deviceToken : accountToken;
        if (!staffToken.empty()) {
            std::optional<StaffSession> staff;
            if (!companyToken.empty()) staff = accounts_.resumeStaffSession(companyToken, staffToken);
            if (!staff) {
                // Expired, revoked, of another business, or no company account.
                accounts_.endSession(staffToken);
                forgetCredential(kStaffSessionName);
            } else {
                UserModel user = UserModel::fromJson(staff->user);
                {
                    std::lock_guard lock(mutex_);
                    staffToken_ = staff->token;
                    // Replaces the company user that the own session may have set above; once
                    // staffUser_ is set, onAccountChanged() no longer changes the current user.
                    staffUser_.emplace(user);
                    currentUser_.emplace(user);
                }
                logLine("Restored staff session: " + user.name);
                _ensureBusinessId(user.id);
            }
        }
        // With a device session, staff plus own session drops the own one, and either of them
        // alone is left as it is. With neither, an e-mail account waits for the staff step, while
        // a phone account is signed out.
        if (device) {
            bool staffIn = false;
            {
                std::lock_guard lock(mutex_);
                staffIn = staffUser_.has_value();
            }
            if (staffIn && ownSession) {
                // Never both: the device works for the staff member.
                {
                    std::lock_guard lock(mutex_);
                    accountToken_.clear();
                }
                accounts_.endSession(accountToken);
                forgetCredential(kCompanySessionName);
            } else if (!staffIn && !ownSession) {
                if (device->provider == AccountProvider::email) {
                    // The company account is in; the staff step comes next.
                    onAccountChanged(device, false);
                } else {
                    // A phone account works only under its own session.
                    {
                        std::lock_guard lock(mutex_);
                        deviceToken_.clear();
                        accountUid_.clear();
                        accountMethod_ = SignInMethod::none;
                    }
                    accounts_.endSession(deviceToken);
                    forgetCredential(kDeviceSessionName);
                }
            }
        }
    } catch (const std::exception& e) {
        logLine("Error restoring session: " + messageOf(e));
    }
    bool signedIn = false;
    {
        std::lock_guard lock(mutex_);
        // Set even when restoring failed, so that whoever waits for start-up gets an answer and
        // can show the sign-in.
        initialized_ = true;
        // A staff token does not count by itself: without a company or device token nobody is
        // signed in.
        signedIn = !accountToken_.empty() || !deviceToken_.empty();
    }
    // The remembered staff sign-in belongs to a live company session only:
    // an expired one must not hand the next company sign-in to that person.
    if (!signedIn) forgetStaffSignIn();
    notify();
}

// ---- Sign-up -----------------------------------------------------------------

std::optional<std::string> AuthService::createAccount(const std::string& email, const std::string& password) {
    try {
        std::string uid = accounts_.createEmailAccount(email, password);
        // The uid kept here is the permit for createUserProfile() or discardCreatedAccount(). The
        // error fields are cleared directly because setError() would take the lock already held.
        std::lock_guard lock(mutex_);
        lastCreatedUid_ = uid;
        lastError_.clear();
        lastFailure_.reset();
        return uid;
    } catch (const std::exception& e) {
        logLine("Error creating account: " + messageOf(e));
        const auto* accountError = dynamic_cast<const AccountError*>(&e);
        setError(messageOf(e), accountError ? std::optional(accountError->code()) : std::nullopt);
        return std::nullopt;
    }
}

bool AuthService::createUserProfile(const UserModel& user) {
    logLine("[createUserProfile] Starting to create profile for user: " + user.id);
    std::chrono::milliseconds limit;
    {
        std::lock_guard lock(mutex_);
        // Only the account just created may be given a profile this way:
        // otherwise any caller could make any user current.
        if (user.id.empty() || user.id != lastCreatedUid_) {
            logLine("❌ [createUserProfile] Error creating user profile: not the account just created");
            return false;
        }
        limit = profileWriteLimit_;
    }
    // The write may outlive the wait; it then still lands later.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> result = done->get_future();
    DocumentRef ref = db_.collection("users").doc(user.id);
    const Json data = user.toJson();
    // The thread holds its own copies and uses no local of this call. It is detached because a
    // future from std::async would wait in its destructor and defeat the time limit.
    std::thread([ref, data, done] {
        try {
            ref.set(data);
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    }).detach();
    try {
        if (result.wait_for(limit) != std::future_status::ready)
            throw std::runtime_error("Firestore write timed out after 10 seconds");
        // Rethrows here whatever the write threw in the other thread, so a failed write and a
        // timeout end in the same handler.
        result.get();
    } catch (const std::exception& e) {
        logLine(std::string("❌ [createUserProfile] Error creating user profile: ") + e.what());
        if (const auto* db = dynamic_cast<const DatabaseError*>(&e)) {
            logLine("Database error code: " + std::string(db->codeName()));
            logLine(std::string("Database error message: ") + db->what());
        }
        return false;
    }
    logLine("[createUserProfile] ✅ Successfully created user document in Firestore");
    {
        std::lock_guard lock(mutex_);
        currentUser_.emplace(user);
        // The permit is spent only on success. After a failure it remains, so the caller can try
        // again or discard the account.
        lastCreatedUid_.clear();
    }
    notify();
    return true;
}

// Undoes createAccount() when no profile followed. The uid is taken out first, so a second call
// finds it empty and returns false without a request. A profile write that timed out may have
// landed since; then the account stays and the result is false.
bool AuthService::discardCreatedAccount() {
    std::string uid;
    {
        std::lock_guard lock(mutex_);
        uid = std::exchange(lastCreatedUid_, {});
    }
    if (uid.empty()) return false;
    try {
        const bool removed = accounts_.removeAccountWithoutProfile(uid);
        if (!removed) logLine("The new account has a profile after all; it stays: " + uid);
        return removed;
    } catch (const std::exception& e) {
        logLine("Error removing the new account: " + messageOf(e));
        return false;
    }
}

std::string AuthService::newBusinessId() const { return db_.collection("businesses").doc().id(); }

// ---- Sign-out ----------------------------------------------------------------

void AuthService::signOut() {
    forgetStaffSignIn();
    std::string accountToken, deviceToken, staffToken;
    {
        // Everything is cleared in one step before the sessions are ended, so other threads see
        // the sign-out at once and not half of it.
        std::lock_guard lock(mutex_);
        accountToken = std::exchange(accountToken_, {});
        deviceToken = std::exchange(deviceToken_, {});
        staffToken = std::exchange(staffToken_, {});
        accountUid_.clear();
        accountMethod_ = SignInMethod::none;
        currentUser_.reset();
        staffUser_.reset();
    }
    for (const std::string& token : {staffToken, accountToken, deviceToken}) {
        if (token.empty()) continue;
        // Caught per token: one session that can't be ended must not keep the others open or stop
        // the stored tokens from being removed.
        try {
            accounts_.endSession(token);
        } catch (const std::exception& e) {
            logLine("Error ending a session: " + messageOf(e));
        }
    }
    forgetCredential(kCompanySessionName);
    forgetCredential(kDeviceSessionName);
    forgetCredential(kStaffSessionName);
    notify();
}

// A failure is only logged; the caller is not told whether the sessions were ended.
void AuthService::revokeSessionsOf(const std::string& userId) {
    try {
        accounts_.revokeSessionsOf(userId);
    } catch (const std::exception& e) {
        logLine("Error revoking sessions: " + messageOf(e));
    }
}

#ifdef TALLYVO_DEBUG_SIGN_IN
// Makes a user current without any account, token or database document; for a role named "owner"
// the id is "debug_user_owner" and the name "Debug OWNER".
void AuthService::debugLogin(UserRole role) {
    const std::string name(enumName(role));
    std::string upper = name;
    // The cast matters because toupper is undefined for negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    UserModel user;
    user.id = "debug_user_" + name;
    user.name = "Debug " + upper;
    user.email = name + "@example.com";
    user.phone = "0000000000";
    user.role = role;
    user.isActive = true;
    user.createdAt = clock::now();
    user.updatedAt = clock::now();
    {
        std::lock_guard lock(mutex_);
        currentUser_.emplace(std::move(user));
    }
    notify();
}
#endif

// ---- Business assignment -----------------------------------------------------

void AuthService::_ensureBusinessId(const std::string& userId) {
    // The role and business come from the current user, while userId only names the document to
    // update. An existing business is just cached, a non-owner without one is left without, and an
    // owner gets one settled in the transaction below.
    std::optional<UserModel> user = currentUser();
    if (!user) return;

    if (!user->businessId.empty()) {
        if (cache_.value() != user->businessId) {
            cache_.settle(user->businessId);
            logLine("Cached existing businessId: " + user->businessId);
        }
        return;
    }
    // Only an owner's sign-in founds a business: the first staff member to
    // come in must not claim every unstamped record of a shared database.
    if (user->role != UserRole::owner) {
        logLine("No businessId for user: " + user->name);
        return;
    }

    // Drawn outside the transaction, so comparing it with the result tells whether this device's
    // identifier was the one written.
    const std::string fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    DocumentRef ref = db_.collection("users").doc(userId);
    // Conditional: a second sign-in of the same owner elsewhere takes the
    // identifier the first one wrote.
    const std::string settled = db_.runTransaction([&](Transaction& t) {
        DocumentSnapshot snap = t.get(ref);
        if (!snap.exists())
            throw DatabaseError(DatabaseError::Code::NotFound, "no user document to update");
        // If another device wrote "b1" first, "b1" is returned and nothing is updated. A
        // businessId that is not text is not accepted and gets replaced.
        if (!hasNoBusinessId(snap.data()) && snap.data()["businessId"].is_string())
            return snap.data()["businessId"].get<std::string>();
        Json change = Json::object();
        change["businessId"] = fresh;
        t.update(ref, change);
        return fresh;
    });
    if (settled == fresh) logLine("Auto-generating businessId: " + fresh + " for user: " + user->name);

    {
        std::lock_guard lock(mutex_);
        // Both copies are changed, since after a staff sign-in currentUser_ and staffUser_ are
        // separate objects for the same person.
        if (currentUser_) currentUser_->businessId = settled;
        if (staffUser_) staffUser_->businessId = settled;
    }
    cache_.settle(settled);
    logLine("Saved businessId to preferences: " + settled);
    // Only the device whose identifier was written stamps the old records; one that took over an
    // existing identifier leaves that to the first.
    if (settled == fresh) _migrateBusinessId(settled);
}

// Gives the business to every document that has none, one collection at a time. A collection that
// fails is logged and the rest still get their turn, so the migration may end partly done.
void AuthService::_migrateBusinessId(const std::string& businessId) {
    logLine("Starting businessId migration...");
    for (std::string_view name : kBusinessStampedCollections) {
        const std::string collection(name);
        try {
            CollectionRef ref = db_.collection(collection);
            // Read and stamp in one transaction: a document stamped meanwhile
            // by another device keeps its business.
            const std::size_t stamped = db_.runTransaction([&](Transaction& t) {
                QuerySnapshot all = t.get(Query(ref));
                // Counted inside the transaction, so a repeated run would start from zero. With
                // ten documents of which seven have a business, it returns 3.
                std::size_t count = 0;
                Json change = Json::object();
                change["businessId"] = businessId;
                for (const DocumentSnapshot& doc : all.docs()) {
                    if (!hasNoBusinessId(doc.data())) continue;
                    t.update(ref.doc(doc.id()), change);
                    ++count;
                }
                return count;
            });
            if (stamped > 0)
                logLine("  Migrated " + std::to_string(stamped) + " docs in \"" + collection + "\"");
        } catch (const std::exception& e) {
            logLine("  Error migrating \"" + collection + "\": " + messageOf(e));
        }
    }
    logLine("BusinessId migration complete.");
}

}  // namespace tallyvo

#include "moc_auth_service.cpp"
