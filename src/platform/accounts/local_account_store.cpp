/*
 * Runs sign-in and sessions on the local document database. Accounts, sessions, one-time codes and
 * failure counters each have a collection, and profiles are read from "users". A successful
 * company sign-in ends in openCompanySessions, whose device token later admits staff; resuming a
 * session reads the user again. Tokens go to the caller while the database holds their hashes as
 * document ids. Public methods wrap the Unguarded ones, which do the work and may let database
 * errors through.
 */
#include "platform/accounts/local_account_store.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "models/date_time.h"
#include "platform/accounts/account_fields.h"
#include "platform/accounts/code_sender.h"
#include "platform/database/document_db.h"

namespace tallyvo {

namespace {

using accounts::textOf;
using AccountCode = AccountError::Code;

// One text for an unknown address and a wrong password, so the answer does not tell which it was.
const char* const kInvalidEmailOrPassword = "Invalid email or password";
const char* const kInvalidStaff = "Invalid staff code or phone number";
const char* const kRetiredOwnerCode =
    "This staff code is no longer valid. Sign in with the company e-mail and password and take a new staff code.";
const char* const kLocked = "Too many failed attempts. Please wait a few minutes and try again.";

// Stored times are milliseconds since the epoch, while the options give durations in seconds;
// hence the factors of 1000 below.
std::int64_t nowMs() { return clock::now().toEpochMillis(); }

std::string trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// Anything missing or not an integer reads as 0. A session without "expiresAt" therefore counts as
// expired, and an attempt record without "lockedUntil" as not locked.
std::int64_t wholeOf(const Json& map, const char* key) {
    if (!map.is_object()) return 0;
    auto it = map.find(key);
    return it != map.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// sodium_bin2hex also writes a terminating NUL, so the buffer takes 2n + 1 characters and the last
// one is dropped afterwards.
std::string toHex(const unsigned char* data, std::size_t size) {
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, size);
    out.pop_back();
    return out;
}

// BLAKE2b of the text, optionally keyed; hex.
std::string hashHex(std::string_view text, std::string_view key = {}) {
    // A 32-byte digest gives 64 hex characters. Changing this size or the hash would orphan stored
    // sessions, codes and counters, because their document ids are derived from it.
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(),
                       key.empty() ? nullptr : reinterpret_cast<const unsigned char*>(key.data()),
                       key.size());
    return toHex(out, sizeof out);
}

// 32 random bytes encode to 43 URL-safe characters without padding.
std::string randomToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string out(sodium_base64_ENCODED_LEN(sizeof bytes, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, sizeof bytes, variant);
    // The encoded length includes the NUL terminator, so the string is cut at it; otherwise the
    // hash of the returned token would cover an extra byte.
    out.resize(out.find('\0'));
    return out;
}

// The result has two characters per random byte: 16 bytes give a 32-character salt, which fits the
// key length BLAKE2b accepts.
std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    return toHex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

// randombytes_uniform draws evenly from 0 to 999999. Leading zeros are restored to keep six
// digits: 42 becomes "000042".
std::string sixDigitCode() {
    const std::uint32_t n = randombytes_uniform(1'000'000);
    std::string s = std::to_string(n);
    return std::string(6 - s.size(), '0') + s;
}

// The sizes must be compared first because sodium_memcmp reads the same length from both sides.
// Its running time does not depend on where the texts differ.
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Sign-up and sign-in both use this, because the database lookup matches the address exactly.
// Going through unsigned char keeps std::tolower defined for bytes above 127.
std::string normaliseEmail(std::string_view email) {
    std::string e = trim(email);
    std::transform(e.begin(), e.end(), e.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

// Expects an address already normalised. This checks shape only, not whether the mailbox exists.
bool plausibleEmail(const std::string& e) {
    if (e.size() > 254) return false;
    if (std::any_of(e.begin(), e.end(), [](unsigned char c) { return std::isspace(c) || c < 0x20; }))
        return false;
    const auto at = e.find('@');
    if (at == std::string::npos || at == 0 || e.find('@', at + 1) != std::string::npos) return false;
    const auto dot = e.find('.', at + 2);
    return dot != std::string::npos && dot + 1 < e.size();
}

// The number as given, without spaces and dashes; "" when it is no number.
std::string normaliseCodePhone(std::string_view phone) {
    // Unlike normaliseStaffPhone, this keeps the country prefix, so the same number with and
    // without "+977" counts as two different phones.
    std::string out;
    for (char c : trim(phone))
        if (c != ' ' && c != '-') out.push_back(c);
    std::size_t digits = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // A plus sign is accepted only in first place and is not counted as a digit.
        if (i == 0 && out[i] == '+') continue;
        if (!std::isdigit(static_cast<unsigned char>(out[i]))) return {};
        ++digits;
    }
    // "+977 980-1234567" becomes "+9779801234567", which has 13 digits and passes the 7 to 15
    // range.
    return digits >= 7 && digits <= 15 ? out : std::string();
}

// These names are stored in accounts and sessions and compared when read back, so they must not
// change while old rows exist.
std::string providerName(AccountProvider p) { return p == AccountProvider::phone ? "phone" : "email"; }

}  // namespace

// The sender may be null; phone codes are then refused as NotConfigured while e-mail sign-in still
// works.
LocalAccountStore::LocalAccountStore(DocumentDatabase& db, std::shared_ptr<CodeSender> sender,
                                     LocalAccountOptions options)
    : db_(db), sender_(std::move(sender)), options_(options) {
    // libsodium must be ready before the random and hashing calls below. A repeated initialisation
    // returns 1, so only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    if (options_.passwordOps == 0) options_.passwordOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    if (options_.passwordMemory == 0) options_.passwordMemory = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    // Has to come after the cost defaults are filled in, because hashPassword uses them. The hash
    // of a random token stands in when an account has no password hash to check.
    dummyHash_ = hashPassword(randomToken());
}

// ---- Passwords ---------------------------------------------------------------

std::string LocalAccountStore::hashPassword(std::string_view password) const {
    // The resulting string carries its own salt and cost settings. Changing the options affects
    // new hashes only; existing ones still verify.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), options_.passwordOps,
                              options_.passwordMemory, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw AccountError(AccountCode::Unavailable, "Not enough memory to protect the password");
    return out;
}

bool LocalAccountStore::verifyPassword(const std::string& hash, std::string_view password) const {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// ---- Users and sessions ------------------------------------------------------

std::optional<Json> LocalAccountStore::readUser(const std::string& uid) {
    // An empty uid names no document, so it is answered before a reference is built.
    if (uid.empty()) return std::nullopt;
    DocumentSnapshot snap = db_.collection("users").doc(uid).get();
    if (!snap.exists()) return std::nullopt;
    Json user = snap.data();
    // The document's identifier replaces whatever the stored map may hold under "id".
    user["id"] = snap.id();
    return user;
}

// The throwing counterpart of readUser for sign-in. It tells a missing profile from a disabled
// one, whereas resuming a session answers both with nothing.
Json LocalAccountStore::requireUser(const std::string& uid) {
    auto user = readUser(uid);
    if (!user) throw AccountError(AccountCode::NoProfile, "No user profile found for this account");
    if (isDisabledUser(*user)) throw AccountError(AccountCode::UserDisabled, "This user is disabled");
    return *user;
}

std::string LocalAccountStore::openSession(const std::string& kind, const std::string& uid,
                                           const std::string& provider,
                                           const std::string& accountUid,
                                           const std::string& businessId,
                                           std::int64_t lifetimeSeconds, const std::string& pairedToken) {
    // The plain token exists only in the return value; a lost token cannot be recovered from the
    // stored row.
    const std::string token = randomToken();
    const std::int64_t now = nowMs();
    Json s = Json::object();
    s["kind"] = kind;
    s["uid"] = uid;
    s["provider"] = provider;
    s["accountUid"] = accountUid;
    s["businessId"] = businessId;
    // The account session a device session was opened with, as its hash.
    if (!pairedToken.empty()) s["paired"] = hashHex(pairedToken);
    s["createdAt"] = now;
    // The expiry is fixed at opening, and resuming the session does not move it. A lifetime of 60
    // seconds gives now + 60000.
    s["expiresAt"] = now + lifetimeSeconds * 1000;
    db_.collection(kSessionsCollection).doc(hashHex(token)).set(s);
    return token;
}

// Looks a session up by the token's hash. The kind must match too, so a staff token cannot pass as
// an account or device token; a mismatch leaves the row in place.
std::optional<Json> LocalAccountStore::readSession(std::string_view token, std::string_view kind) {
    if (token.empty()) return std::nullopt;
    DocumentRef ref = db_.collection(kSessionsCollection).doc(hashHex(token));
    DocumentSnapshot snap = ref.get();
    if (!snap.exists() || textOf(snap.data(), "kind") != kind) return std::nullopt;
    // A session is already expired at the exact millisecond of "expiresAt". Its row is cleaned up
    // here, on the first lookup after that.
    if (wholeOf(snap.data(), "expiresAt") <= nowMs()) {
        ref.remove();
        return std::nullopt;
    }
    return snap.data();
}

// The hash leads straight to the row, so the kind of session does not matter and need not be
// known.
void LocalAccountStore::endSessionUnguarded(std::string_view token) {
    if (token.empty()) return;
    db_.collection(kSessionsCollection).doc(hashHex(token)).remove();
}

// Collects the rows to delete first and commits them as one batch.
void LocalAccountStore::revokeSessionsOfUnguarded(std::string_view uid) {
    if (uid.empty()) return;
    CollectionRef sessions = db_.collection(kSessionsCollection);
    WriteBatch batch = db_.batch();
    // "uid" finds the user's own sessions, and "accountUid" the staff sessions opened under that
    // user's company account.
    for (const char* field : {"uid", "accountUid"}) {
        const QuerySnapshot found = sessions.where(field, "==", std::string(uid)).get();
        for (const DocumentSnapshot& doc : found.docs()) batch.remove(sessions.doc(doc.id()));
    }
    batch.commit();
}

// An account session ("account") or a device session ("device", which
// names itself as the device's token too).
std::optional<AccountSession> LocalAccountStore::resumeUnguarded(std::string_view token, const char* kind) {
    auto session = readSession(token, kind);
    if (!session) return std::nullopt;
    const std::string uid = textOf(*session, "uid");
    // Reading the user again means that disabling or deleting a user takes effect at the next
    // resume, not at the session's expiry.
    auto user = readUser(uid);
    if (!user || isDisabledUser(*user)) {
        // The session is removed for good: enabling the user again later does not bring it back.
        endSession(token);
        return std::nullopt;
    }
    // Compared as string_view so that the characters count, not the pointers.
    const std::string device = std::string_view(kind) == "device" ? std::string(token) : std::string();
    return AccountSession{uid, std::string(token), device,
                          textOf(*session, "provider") == "phone" ? AccountProvider::phone : AccountProvider::email,
                          std::move(*user)};
}

// The caller must pass a user already checked by requireUser, as nothing is verified here.
AccountSession LocalAccountStore::openCompanySessions(const std::string& uid, AccountProvider provider, Json user) {
    const std::string token =
        openSession("account", uid, providerName(provider), "", "", options_.accountSessionSeconds);
    // Opened second because it records the account token's hash as "paired", which a staff sign-in
    // uses to end the account session.
    const std::string device = openSession("device", uid, providerName(provider), "", textOf(user, "businessId"),
                                           options_.accountSessionSeconds, token);
    return AccountSession{uid, token, device, provider, std::move(user)};
}

// The device kind is tried first, and a token of another kind simply falls through. Staff sign-in
// and resume both accept either token this way.
std::optional<AccountSession> LocalAccountStore::companyOf(std::string_view token) {
    if (auto device = resumeUnguarded(token, "device")) return device;
    return resumeUnguarded(token, "account");
}

// ---- Failed attempts ---------------------------------------------------------

void LocalAccountStore::checkNotLocked(const std::string& attemptId) {
    // Called before credentials are looked at, so during a lock even correct ones are refused.
    DocumentSnapshot snap = db_.collection(kAttemptsCollection).doc(attemptId).get();
    if (snap.exists() && wholeOf(snap.data(), "lockedUntil") > nowMs())
        throw AccountError(AccountCode::TooManyAttempts, kLocked);
}

// Counts one more failure and, from the configured limit on, sets a lock that doubles each time.
// The count outlives the lock: the next failure after waiting gives a longer one, until
// clearFailures removes the record.
void LocalAccountStore::recordFailure(const std::string& attemptId) {
    const std::int64_t now = nowMs();
    DocumentRef ref = db_.collection(kAttemptsCollection).doc(attemptId);
    // Reading and writing the count in one transaction keeps parallel failures from overwriting
    // each other.
    db_.runTransaction([&](Transaction& t) {
        DocumentSnapshot snap = t.get(ref);
        const std::int64_t failures = (snap.exists() ? wholeOf(snap.data(), "failures") : 0) + 1;
        std::int64_t lockedUntil = 0;
        if (failures >= options_.failuresBeforeLock) {
            // With a limit of 5 and a first lock of 60 seconds, the fifth failure locks for 60
            // seconds and the seventh for 60 << 2 = 240, up to maxLockSeconds. The cap of 20 keeps
            // the shift bounded however high the count climbs.
            const std::int64_t doublings = std::min<std::int64_t>(failures - options_.failuresBeforeLock, 20);
            const std::int64_t seconds =
                std::min(options_.firstLockSeconds << doublings, options_.maxLockSeconds);
            lockedUntil = now + seconds * 1000;
        }
        Json m = Json::object();
        m["failures"] = failures;
        m["lockedUntil"] = lockedUntil;
        t.set(ref, m);
    });
}

// Removing the record resets both the count and the length of the next lock.
void LocalAccountStore::clearFailures(const std::string& attemptId) {
    db_.collection(kAttemptsCollection).doc(attemptId).remove();
}

// ---- E-mail accounts ---------------------------------------------------------

std::string LocalAccountStore::createEmailAccountUnguarded(std::string_view email, std::string_view password) {
    const std::string e = normaliseEmail(email);
    if (!plausibleEmail(e)) throw AccountError(AccountCode::InvalidEmail, "Please enter a valid email");
    // The length is counted in bytes, so a character outside ASCII counts more than once.
    if (password.size() < kMinPasswordLength)
        throw AccountError(AccountCode::WeakPassword, "Password must be at least 6 characters");
    // Hashing is slow on purpose, so it is done before the transaction rather than inside it.
    const std::string hash = hashPassword(password);
    CollectionRef accounts = db_.collection(kAccountsCollection);
    // The check for an existing address and the insert share one transaction, so that two sign-ups
    // at once do not both create the address.
    return db_.runTransaction([&](Transaction& t) {
        if (!t.get(accounts.where("email", "==", e).limit(1)).empty())
            throw AccountError(AccountCode::EmailInUse, "Email may already be in use");
        // The generated document id becomes the uid, which is also the id expected for the profile
        // in "users".
        DocumentRef ref = accounts.doc();
        Json a = Json::object();
        a["provider"] = "email";
        a["email"] = e;
        a["passwordHash"] = hash;
        a["phone"] = "";
        a["createdAt"] = nowMs();
        t.set(ref, a);
        return ref.id();
    });
}

AccountSession LocalAccountStore::signInWithEmailUnguarded(std::string_view email, std::string_view password) {
    const std::string e = normaliseEmail(email);
    // The prefix keeps this counter apart from the send and staff counters, which share the same
    // collection.
    const std::string attemptId = hashHex("email|" + e);
    checkNotLocked(attemptId);
    QuerySnapshot found = db_.collection(kAccountsCollection).where("email", "==", e).limit(1).get();
    // Phone accounts are stored with an empty e-mail, so an empty input must not count as a match.
    const bool known = !e.empty() && !found.empty();
    const std::string hash = known ? textOf(found.docs()[0].data(), "passwordHash") : dummyHash_;
    const bool ok = verifyPassword(hash.empty() ? dummyHash_ : hash, password) && known && !hash.empty();
    if (!ok) {
        // Unknown addresses are counted too, so they become locked just as existing ones do.
        recordFailure(attemptId);
        throw AccountError(AccountCode::InvalidCredentials, kInvalidEmailOrPassword);
    }
    clearFailures(attemptId);
    const std::string uid = found.docs()[0].id();
    // requireUser throws before any session is opened. The failures are already cleared by then,
    // because the password itself was right.
    return openCompanySessions(uid, AccountProvider::email, requireUser(uid));
}

// ---- Phone accounts ----------------------------------------------------------

std::string LocalAccountStore::sendPhoneCodeUnguarded(std::string_view phoneNumber) {
    if (!sender_)
        throw AccountError(AccountCode::NotConfigured, "Phone sign-in is not set up on this installation");
    const std::string phone = normaliseCodePhone(phoneNumber);
    if (phone.empty()) throw AccountError(AccountCode::InvalidPhone, "Please enter a valid phone number");

    const std::int64_t now = nowMs();
    DocumentRef limit = db_.collection(kAttemptsCollection).doc(hashHex("send|" + phone));
    // Decides and counts in one transaction. A refused request writes nothing, so asking again too
    // early does not prolong the wait.
    const bool allowed = db_.runTransaction([&](Transaction& t) {
        DocumentSnapshot snap = t.get(limit);
        const Json d = snap.exists() ? snap.data() : Json::object();
        std::int64_t windowStart = wholeOf(d, "windowStart");
        std::int64_t count = wholeOf(d, "windowCount");
        // The existence test lets the first request for a number through without a waiting time.
        if (snap.exists() && now - wholeOf(d, "lastSentAt") < options_.secondsBetweenSends * 1000)
            return false;
        // The window opens with a send and is replaced by a new one once an hour has passed; it
        // does not slide.
        if (now - windowStart >= 3600 * 1000) {
            windowStart = now;
            count = 0;
        }
        // With sendsPerHour at 5, stored counts 0 to 4 pass and the sixth request finds 5 and is
        // refused. Sends are counted before delivery, so a failed delivery uses up a place as
        // well.
        if (count >= options_.sendsPerHour) return false;
        Json m = Json::object();
        m["lastSentAt"] = now;
        m["windowStart"] = windowStart;
        m["windowCount"] = count + 1;
        t.set(limit, m);
        return true;
    });
    if (!allowed)
        throw AccountError(AccountCode::RateLimited,
                           "Too many codes requested for this number. Please try again later.");

    const std::string code = sixDigitCode();
    const std::string verificationId = randomToken();
    // A fresh salt keys the hash, so equal codes in two rows have different hashes.
    const std::string salt = randomHex(16);
    DocumentRef ref = db_.collection(kCodesCollection).doc(hashHex(verificationId));
    Json c = Json::object();
    c["phone"] = phone;
    c["salt"] = salt;
    c["codeHash"] = hashHex(code, salt);
    c["expiresAt"] = now + options_.codeLifetimeSeconds * 1000;
    c["tries"] = 0;
    c["used"] = false;
    // Stored before sending, so that a code that reaches the phone can be verified at once.
    ref.set(c);
    try {
        sender_->sendCode(phone, code);
    } catch (const std::exception& e) {
        // An undelivered code is withdrawn, and the caller gets no verification identifier for it.
        ref.remove();
        throw AccountError(AccountCode::SendFailed, e.what());
    }
    return verificationId;
}

AccountSession LocalAccountStore::verifyPhoneCodeUnguarded(std::string_view verificationId, std::string_view code) {
    // The transaction returns its outcome instead of throwing, so that the increased "tries" is
    // kept; the errors are raised after it.
    enum class Outcome { ok, missing, expired, exhausted, wrong };
    const std::int64_t now = nowMs();
    const std::string typed = trim(code);
    std::string phone;
    DocumentRef ref;
    // Without an identifier the reference stays unset, and the conditional below skips the
    // transaction.
    if (!verificationId.empty()) ref = db_.collection(kCodesCollection).doc(hashHex(verificationId));
    const Outcome outcome = verificationId.empty() ? Outcome::missing : db_.runTransaction([&](Transaction& t) {
        DocumentSnapshot snap = t.get(ref);
        if (!snap.exists()) return Outcome::missing;
        const Json& d = snap.data();
        // A used code is reported as missing, which ends in the same message as a wrong one.
        if (auto used = d.find("used"); used != d.end() && used->is_boolean() && used->get<bool>())
            return Outcome::missing;
        if (wholeOf(d, "expiresAt") <= now) return Outcome::expired;
        const std::int64_t tries = wholeOf(d, "tries");
        // Tested before the comparison, so the right code is refused too once the tries are spent.
        // With codeTries at 3, stored values 0, 1 and 2 still allow a comparison.
        if (tries >= options_.codeTries) return Outcome::exhausted;
        Json change = Json::object();
        if (!sameText(hashHex(typed, textOf(d, "salt")), textOf(d, "codeHash"))) {
            change["tries"] = tries + 1;
            t.update(ref, change);
            return Outcome::wrong;
        }
        phone = textOf(d, "phone");
        // Marked in the same transaction that accepted the code, so that it works once.
        change["used"] = true;
        t.update(ref, change);
        return Outcome::ok;
    });
    switch (outcome) {
        case Outcome::ok: break;
        case Outcome::expired:
            throw AccountError(AccountCode::CodeExpired, "The code has expired. Please request a new one.");
        case Outcome::exhausted: throw AccountError(AccountCode::TooManyAttempts, kLocked);
        case Outcome::missing:
        case Outcome::wrong: throw AccountError(AccountCode::InvalidCode, "Invalid OTP. Please try again.");
    }

    CollectionRef accounts = db_.collection(kAccountsCollection);
    // Finds the account for the number or creates it, in one transaction so that two first
    // sign-ins do not make two accounts.
    const std::string uid = db_.runTransaction([&](Transaction& t) {
        QuerySnapshot found =
            t.get(accounts.where("provider", "==", "phone").where("phone", "==", phone).limit(1));
        if (!found.empty()) return found.docs()[0].id();
        DocumentRef created = accounts.doc();
        Json a = Json::object();
        a["provider"] = "phone";
        a["email"] = "";
        a["passwordHash"] = "";
        a["phone"] = phone;
        a["createdAt"] = now;
        t.set(created, a);
        return created.id();
    });
    // The account row is already saved here, so if the profile is missing and requireUser throws,
    // the next sign-in finds the same uid.
    return openCompanySessions(uid, AccountProvider::phone, requireUser(uid));
}

// ---- Staff -------------------------------------------------------------------

StaffSession LocalAccountStore::signInStaffUnguarded(std::string_view accountToken, std::string_view staffCode,
                                            std::string_view phoneNumber) {
    auto account = companyOf(accountToken);
    if (!account) throw AccountError(AccountCode::SessionInvalid, "Please sign in to the company account again");
    // Taken from the user just read, not from the session row, so a change of business applies at
    // once.
    const std::string businessId = textOf(account->user, "businessId");
    if (businessId.empty())
        throw AccountError(AccountCode::NoBusiness, "The company account has no business yet");

    const std::string code = trim(staffCode);
    const std::string phone = normaliseStaffPhone(trim(phoneNumber));
    // Counted per number and per code, so neither can be guessed for the other.
    const std::string phoneAttempts = hashHex("staff-phone|" + businessId + "|" + phone);
    // Including the business keeps failures in one business from locking the same code in another.
    const std::string codeAttempts = hashHex("staff-code|" + businessId + "|" + code);
    checkNotLocked(phoneAttempts);
    checkNotLocked(codeAttempts);

    // The database narrows by code and business; the phone is compared here, because stored
    // numbers are normalised only for comparison. The first matching document wins.
    std::optional<Json> match;
    if (!code.empty() && !phone.empty()) {
        QuerySnapshot found = db_.collection("users")
                                  .where("staffCode", "==", code)
                                  .where("businessId", "==", businessId)
                                  .get();
        for (const DocumentSnapshot& doc : found.docs()) {
            if (normaliseStaffPhone(textOf(doc.data(), "phone")) != phone) continue;
            match = doc.data();
            (*match)["id"] = doc.id();
            break;
        }
    }
    // A disabled user counts as a failure on both counters, though the error names the real reason
    // because code and phone did match.
    if (!match || isDisabledUser(*match)) {
        recordFailure(phoneAttempts);
        recordFailure(codeAttempts);
        if (match) throw AccountError(AccountCode::UserDisabled, "This user is disabled");
        throw AccountError(AccountCode::InvalidCredentials, kInvalidStaff);
    }
    // Applies to owners alone, and only after code and phone have matched. The typed code is
    // raised to upper case, so the configured list must be in upper case. A refusal here neither
    // adds to the failure counters nor clears them.
    if (textOf(*match, "role") == "owner" && !options_.retiredOwnerCodes.empty()) {
        std::string upper = code;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const auto& retired : options_.retiredOwnerCodes)
            if (upper == retired)
                throw AccountError(AccountCode::InvalidCredentials, kRetiredOwnerCode);
    }
    clearFailures(phoneAttempts);
    clearFailures(codeAttempts);
    // The device now works for the person signed in, no longer for the
    // company account's own user.
    if (auto device = readSession(accountToken, "device")) {
        // "paired" already is the hashed document id, so it must not be hashed again. When the
        // caller passed an account token, the lookup by device kind finds nothing and that session
        // stays open.
        const std::string paired = textOf(*device, "paired");
        if (!paired.empty()) db_.collection(kSessionsCollection).doc(paired).remove();
    }
    // The account's uid is stored with the staff session so that revoking the company account's
    // sessions reaches this one as well.
    const std::string token = openSession("staff", textOf(*match, "id"), "staff", account->uid,
                                          businessId, options_.staffSessionSeconds);
    return StaffSession{token, std::move(*match)};
}

std::optional<StaffSession> LocalAccountStore::resumeStaffSessionUnguarded(std::string_view accountToken,
                                                                  std::string_view staffToken) {
    // Without a live company session the result is empty but the staff session is kept, so it can
    // resume once the company session is back.
    auto session = readSession(staffToken, "staff");
    if (!session) return std::nullopt;
    auto account = companyOf(accountToken);
    if (!account) return std::nullopt;
    const std::string businessId = textOf(account->user, "businessId");
    auto user = readUser(textOf(*session, "uid"));
    // The account, the session and the staff member must all agree on one non-empty business.
    // Moving the staff member to another business thus ends the session here.
    const bool valid = !businessId.empty() && textOf(*session, "businessId") == businessId && user &&
                       !isDisabledUser(*user) && textOf(*user, "businessId") == businessId;
    if (!valid) {
        endSession(staffToken);
        return std::nullopt;
    }
    return StaffSession{std::string(staffToken), std::move(*user)};
}

// ---- Removing an account whose sign-up did not finish -------------------------

bool LocalAccountStore::removeAccountWithoutProfileUnguarded(std::string_view uid) {
    if (uid.empty()) return false;
    DocumentRef account = db_.collection(kAccountsCollection).doc(uid);
    DocumentRef user = db_.collection("users").doc(uid);
    // One transaction: a profile written meanwhile keeps its account.
    return db_.runTransaction([&](Transaction& t) {
        DocumentSnapshot a = t.get(account);
        // Any user document, even a disabled one, protects the account from removal.
        if (!a.exists() || t.get(user).exists()) return false;
        // Phone accounts are left alone; a later sign-in with the same number finds them again.
        if (textOf(a.data(), "provider") != providerName(AccountProvider::email)) return false;
        t.remove(account);
        return true;
    });
}

// ---- Public face: database failures become "unavailable" ---------------------
// Their texts name document paths, which here are hashes of tokens; none of
// that may reach a log line.

namespace {
// Runs the body and translates DatabaseError only; an AccountError passes through unchanged. This
// also makes nested calls harmless, as when resumeUnguarded calls the public endSession. The
// return type follows the body, so void bodies work too.
template <class F>
auto guarded(F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const DatabaseError& e) {
        throw AccountError(AccountError::Code::Unavailable,
                           "The account service is unavailable (" + std::string(e.codeName()) + ")");
    }
}
}  // namespace

std::string LocalAccountStore::createEmailAccount(std::string_view email, std::string_view password) {
    return guarded([&] { return createEmailAccountUnguarded(email, password); });
}
AccountSession LocalAccountStore::signInWithEmail(std::string_view email, std::string_view password) {
    return guarded([&] { return signInWithEmailUnguarded(email, password); });
}
std::string LocalAccountStore::sendPhoneCode(std::string_view phoneNumber) {
    return guarded([&] { return sendPhoneCodeUnguarded(phoneNumber); });
}
AccountSession LocalAccountStore::verifyPhoneCode(std::string_view verificationId, std::string_view code) {
    return guarded([&] { return verifyPhoneCodeUnguarded(verificationId, code); });
}
std::optional<AccountSession> LocalAccountStore::resumeSession(std::string_view token) {
    return guarded([&] { return resumeUnguarded(token, "account"); });
}
StaffSession LocalAccountStore::signInStaff(std::string_view accountToken, std::string_view staffCode,
                                            std::string_view phoneNumber) {
    return guarded([&] { return signInStaffUnguarded(accountToken, staffCode, phoneNumber); });
}
std::optional<AccountSession> LocalAccountStore::resumeDeviceSession(std::string_view deviceToken) {
    return guarded([&] { return resumeUnguarded(deviceToken, "device"); });
}
std::optional<StaffSession> LocalAccountStore::resumeStaffSession(std::string_view accountToken,
                                                                  std::string_view staffToken) {
    return guarded([&] { return resumeStaffSessionUnguarded(accountToken, staffToken); });
}
bool LocalAccountStore::removeAccountWithoutProfile(std::string_view uid) {
    return guarded([&] { return removeAccountWithoutProfileUnguarded(uid); });
}
void LocalAccountStore::endSession(std::string_view token) {
    guarded([&] { endSessionUnguarded(token); });
}
void LocalAccountStore::revokeSessionsOf(std::string_view uid) {
    guarded([&] { revokeSessionsOfUnguarded(uid); });
}

// Opens a session of kind "signup" for an account that may still lack a profile. The resume
// methods ask for other kinds, so this token signs nobody in.
std::string LocalAccountStore::openSignUpSession(std::string_view uid) {
    return guarded([&] {
        // The account must exist; thrown inside guarded, this error reaches the caller as it is.
        if (uid.empty() || !db_.collection(kAccountsCollection).doc(uid).get().exists())
            throw AccountError(AccountCode::InvalidCredentials, kInvalidEmailOrPassword);
        return openSession("signup", std::string(uid), providerName(AccountProvider::email), "", "",
                           options_.signUpSessionSeconds);
    });
}

// Gives the uid behind a sign-up token for as long as the profile is missing.
std::optional<std::string> LocalAccountStore::signUpAccount(std::string_view token) {
    // The return type is spelled out because the branches return different types, which a lambda
    // cannot deduce.
    return guarded([&]() -> std::optional<std::string> {
        auto session = readSession(token, "signup");
        if (!session) return std::nullopt;
        const std::string uid = textOf(*session, "uid");
        // Once the user document exists the token yields nothing, even before it expires, so a
        // finished sign-up cannot be repeated with it.
        if (uid.empty() || readUser(uid)) return std::nullopt;
        return uid;
    });
}

}  // namespace tallyvo
