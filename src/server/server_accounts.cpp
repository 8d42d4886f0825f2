/*
 * Turns the tokens of a request into a principal and runs the account operations, both over one
 * LocalAccountStore. A full principal is remembered under its pair of tokens, and the gateway
 * holds a reference to that memory so that an operation ending a session can drop it there too.
 * Failed sign-ins are counted per peer, and a peer at the limit is answered before the store is
 * asked. The gateway answers account errors as a map; the session side answers them with no
 * principal, except unavailability, which it raises. The remembered principals and the failure
 * times each have their own mutex, and neither is held during a store call.
 */
#include "server/server_accounts.h"

#include "platform/device/installation_settings.h"

#include <deque>
#include <iterator>
#include <unordered_map>
#include <map>
#include <mutex>

#include "platform/accounts/account_errors.h"
#include "platform/accounts/local_account_store.h"
#include "platform/database/remote_protocol.h"

namespace tallyvo::server {

namespace {

using AccountCode = AccountError::Code;
using Clock = std::chrono::steady_clock;

// A missing field and one that is not text both read as empty, so callers need to test for
// emptiness only.
std::string textOf(const Json& m, const char* key) {
    auto it = m.find(key);
    return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A user without a text "id" is no principal. A missing role or business is let through as empty
// text, and resolve() then does not remember the result.
std::optional<Principal> principalOf(const Json& user) {
    Principal p{textOf(user, "id"), textOf(user, "role"), textOf(user, "businessId")};
    if (p.uid.empty()) return std::nullopt;
    return p;
}

// A session's principal is remembered for a second, so the requests of one
// posting or one screen look it up once. A session ended through this server
// is forgotten at once; one ended elsewhere (another server process, a user
// disabled) is refused at most that second later, and so is an expired one.
class StoreSessions final : public SessionResolver {
public:
    static constexpr auto kRemember = std::chrono::seconds(1);

    explicit StoreSessions(LocalAccountStore& store) : store_(store) {}

    std::optional<Principal> resolve(const std::string& token, const std::string& staffToken) override {
        const auto now = Clock::now();
        // The line break keeps the two tokens apart so that forget() can cut the key again: tokens
        // "a" and "b" give "a\nb", and "a" alone gives "a\n".
        const std::string key = token + '\n' + staffToken;
        {
            // Held for the map only. The store is asked without the lock, so a slow lookup does
            // not stall other requests; two threads missing the same key both ask, and the later
            // one overwrites the entry.
            std::lock_guard lock(mutex_);
            auto it = remembered_.find(key);
            if (it != remembered_.end() && now < it->second.until) return it->second.who;
        }
        auto who = lookUp(token, staffToken);
        // Only a full principal: a sign-up session's changes as its profile is written.
        if (who && !who->role.empty() && !who->business.empty()) {
            std::lock_guard lock(mutex_);
            // Expired entries go first. If the map is still full of live ones it is emptied, which
            // costs fresh lookups but ends no session.
            if (remembered_.size() >= kMaxRemembered) {
                for (auto it = remembered_.begin(); it != remembered_.end();)
                    it = now < it->second.until ? std::next(it) : remembered_.erase(it);
                if (remembered_.size() >= kMaxRemembered) remembered_.clear();
            }
            // The second counts from `now`, taken before the lookup, so a slow store shortens the
            // time an answer is remembered and never stretches it.
            remembered_[key] = Remembered{*who, now + kRemember};
        }
        return who;
    }

    // Forgets every remembered principal of a session that has ended.
    void forget(const std::string& token) {
        std::lock_guard lock(mutex_);
        for (auto it = remembered_.begin(); it != remembered_.end();) {
            // Each half is compared whole with the token, because a session may be either one:
            // ending "b" drops both "b\n" and "a\nb", but not "bc\n".
            const auto cut = it->first.find('\n');
            const bool named = it->first.compare(0, cut, token) == 0 || it->first.compare(cut + 1, std::string::npos, token) == 0;
            it = named ? remembered_.erase(it) : std::next(it);
        }
    }

    void forgetAll() {
        std::lock_guard lock(mutex_);
        remembered_.clear();
    }

private:
    static constexpr std::size_t kMaxRemembered = 10000;
    // Valid while the time is before `until`. An expired entry stays in the map until it is
    // overwritten, forgotten or swept out at the cap.
    struct Remembered {
        Principal who;
        Clock::time_point until;
    };

    // A staff token settles the matter: if its session cannot be resumed there is no fallback to
    // the other token alone. Without one, a full session is tried first, then a device session,
    // then a sign-up session, and the first one found decides.
    std::optional<Principal> lookUp(const std::string& token, const std::string& staffToken) {
        try {
            if (!staffToken.empty()) {
                auto staff = store_.resumeStaffSession(token, staffToken);
                return staff ? principalOf(staff->user) : std::nullopt;
            }
            if (auto account = store_.resumeSession(token)) return principalOf(account->user);
            if (auto device = store_.resumeDeviceSession(token)) {
                auto who = principalOf(device->user);
                if (who) who->deviceOnly = true;
                return who;
            }
            if (auto uid = store_.signUpAccount(token)) return Principal{*uid, "", ""};
            return std::nullopt;
        } catch (const AccountError& e) {
            // An unreachable store must not look like an ended session: nullopt would tell the
            // client it is signed out, while the raised error says the question could not be
            // answered.
            if (e.code() == AccountCode::Unavailable) throw DatabaseError(DatabaseError::Code::Unavailable, e.what());
            return std::nullopt;
        }
    }

    LocalAccountStore& store_;
    std::mutex mutex_;
    std::unordered_map<std::string, Remembered> remembered_;
};

// A user document as a reply carries it: staff codes stay on the server.
Json replyUser(Json user) {
    // A null user passes through unchanged; erasing a key from a value that is not an object would
    // raise.
    if (user.is_object()) user.erase("staffCode");
    return user;
}

Json sessionJson(const AccountSession& s) {
    Json out{{"uid", s.uid},
             {"token", s.token},
             {"provider", s.provider == AccountProvider::phone ? "phone" : "email"},
             {"user", replyUser(s.user)}};
    // Left out rather than sent empty, so the key is present only when there is a device token.
    if (!s.deviceToken.empty()) out["deviceToken"] = s.deviceToken;
    return out;
}

Json staffJson(const StaffSession& s) { return Json{{"token", s.token}, {"user", replyUser(s.user)}}; }

// Runs the account operations by name. handles() and the chain in run() must name the same
// operations, because run() treats whatever it does not recognise as "endSession".
class Gateway final : public AccountGateway {
public:
    Gateway(LocalAccountStore& store, StoreSessions& sessions, AddressLimit limit)
        : store_(store), sessions_(sessions), limit_(limit) {}

    bool handles(const std::string& op) const override {
        return op == "signInWithEmail" || op == "createEmailAccount" || op == "sendPhoneCode" ||
               op == "verifyPhoneCode" || op == "resumeSession" || op == "resumeDeviceSession" || op == "signInStaff" ||
               op == "resumeStaffSession" || op == "endSession" || op == "removeAccountWithoutProfile";
    }

    Json call(const std::string& op, const Json& request, const std::string& peer) override {
        const bool signIn = op == "signInWithEmail" || op == "verifyPhoneCode" || op == "signInStaff";
        // Checked before the store is asked, so even right credentials are refused until enough
        // failures have left the window. Resuming and ending sessions stay open to a blocked peer.
        if (signIn && blocked(peer))
            return error(AccountCode::TooManyAttempts, "Too many failed sign-ins from this address. Try again later.");
        try {
            return run(op, request);
        } catch (const AccountError& e) {
            // Only a wrong or expired proof counts against the address; other account errors, such
            // as Unavailable, do not. A successful sign-in does not clear the earlier failures.
            if (signIn && (e.code() == AccountCode::InvalidCredentials || e.code() == AccountCode::InvalidCode ||
                           e.code() == AccountCode::CodeExpired))
                fail(peer);
            return error(e.code(), e.what());
        }
    }

private:
    Json run(const std::string& op, const Json& request) {
        using remote::textField;
        const std::string token = textOf(request, "token");
        if (op == "signInWithEmail")
            return Json{{"session", sessionJson(store_.signInWithEmail(textField(request, "email"),
                                                                      textField(request, "password")))}};
        if (op == "createEmailAccount") {
            // The account comes first because the sign-up session is opened for its uid. The token
            // answered here is the one "removeAccountWithoutProfile" later checks.
            const std::string uid = store_.createEmailAccount(textField(request, "email"), textField(request, "password"));
            return Json{{"uid", uid}, {"signUpToken", store_.openSignUpSession(uid)}};
        }
        if (op == "sendPhoneCode") return Json{{"verificationId", store_.sendPhoneCode(textField(request, "phone"))}};
        if (op == "verifyPhoneCode")
            return Json{{"session", sessionJson(store_.verifyPhoneCode(textField(request, "verificationId"),
                                                                      textField(request, "code")))}};
        if (op == "resumeSession") {
            auto s = store_.resumeSession(token);
            // A session that cannot be resumed is answered as null, not as an error.
            return Json{{"session", s ? sessionJson(*s) : Json()}};
        }
        if (op == "resumeDeviceSession") {
            auto s = store_.resumeDeviceSession(token);
            return Json{{"session", s ? sessionJson(*s) : Json()}};
        }
        if (op == "signInStaff") {
            // A refused sign-in raises here, before anything is forgotten.
            const Json staff = staffJson(store_.signInStaff(token, textField(request, "staffCode"),
                                                            textField(request, "phone")));
            // The company account's own session, which this sign-in ended, is
            // known here only by its hash: forget every remembered principal.
            sessions_.forgetAll();
            return Json{{"staff", staff}};
        }
        if (op == "resumeStaffSession") {
            auto s = store_.resumeStaffSession(token, textOf(request, "staffToken"));
            return Json{{"staff", s ? staffJson(*s) : Json()}};
        }
        if (op == "removeAccountWithoutProfile") {
            // Only the holder of that account's sign-up session may take it back.
            const std::string& uid = textField(request, "uid");
            const auto owner = store_.signUpAccount(token);
            // The order of the tests matters: the store is asked to remove the account only once
            // the token is known to belong to that uid. A mismatch answers "removed" false rather
            // than an error.
            const bool removed = owner && *owner == uid && store_.removeAccountWithoutProfile(uid);
            if (removed) {
                // Only after a removal that worked; otherwise the holder keeps the sign-up session
                // and can go on with it.
                store_.endSession(token);
                sessions_.forget(token);
            }
            return Json{{"removed", removed}};
        }
        // endSession: the session named, which the caller holds.
        const std::string& ended = textField(request, "session");
        // The store comes first. In the other order, a request arriving between the two steps
        // could find the session still live and remember it again.
        store_.endSession(ended);
        sessions_.forget(ended);
        return Json::object();
    }

    // "error" knows two kinds: "unavailable" for a store that cannot answer, and "unauthenticated"
    // for the rest, too many attempts included. "accountError" names the exact cause.
    static Json error(AccountCode code, const std::string& message) {
        return Json{{"error", code == AccountCode::Unavailable ? "unavailable" : "unauthenticated"},
                    {"accountError", accountErrorName(code)},
                    {"message", message}};
    }

    // A sliding window: fail() appends, so the oldest times are in front and are dropped there.
    // With the default of 20 failures in 15 minutes, the next attempt is refused until the oldest
    // of the 20 is more than 15 minutes old.
    bool blocked(const std::string& peer) {
        std::lock_guard lock(mutex_);
        auto& times = failures_[peer];
        const auto now = Clock::now();
        while (!times.empty() && now - times.front() > limit_.window) times.pop_front();
        return static_cast<int>(times.size()) >= limit_.failures;
    }
    void fail(const std::string& peer) {
        std::lock_guard lock(mutex_);
        failures_[peer].push_back(Clock::now());
    }

    LocalAccountStore& store_;
    StoreSessions& sessions_;
    AddressLimit limit_;
    std::mutex mutex_;
    std::map<std::string, std::deque<Clock::time_point>> failures_;
};

class Accounts final : public ServerAccounts {
public:
    Accounts(LocalAccountStore& store, AddressLimit limit) : sessions_(store), gateway_(store, sessions_, limit) {}
    SessionResolver& sessions() override { return sessions_; }
    AccountGateway* gateway() override { return &gateway_; }

private:
    // Must stay declared before gateway_, which keeps a reference to it: members are built in this
    // order and destroyed in reverse.
    StoreSessions sessions_;
    Gateway gateway_;
};

// For a caller that has only a database: it owns the store as well. store_ has to stay ahead of
// accounts_, which refers to it throughout its life.
class OwnedAccounts final : public ServerAccounts {
public:
    OwnedAccounts(PostgresDocumentDatabase& db, std::shared_ptr<CodeSender> sender)
        : store_(db, std::move(sender), serverAccountOptions()), accounts_(store_, AddressLimit{}) {}
    SessionResolver& sessions() override { return accounts_.sessions(); }
    AccountGateway* gateway() override { return accounts_.gateway(); }

private:
    LocalAccountStore store_;
    Accounts accounts_;
};

}  // namespace

LocalAccountOptions serverAccountOptions() {
    LocalAccountOptions options;
    // Taken from a freshly made InstallationSettings, so its default codes are the ones retired.
    options.retiredOwnerCodes = InstallationSettings{}.sharedOwnerStaffCodes;
    return options;
}

// The store stays the caller's and must outlive the result, which keeps a reference to it.
std::unique_ptr<ServerAccounts> makeServerAccounts(LocalAccountStore& store, AddressLimit limit) {
    return std::make_unique<Accounts>(store, limit);
}

std::unique_ptr<ServerAccounts> makeServerAccounts(PostgresDocumentDatabase& db, std::shared_ptr<CodeSender> sender) {
    return std::make_unique<OwnedAccounts>(db, std::move(sender));
}

}  // namespace tallyvo::server
