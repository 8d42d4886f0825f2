#pragma once
// Answers one request of the wire protocol (platform/database/remote_protocol.h) for
// the principal its session token names. Safe to call from several threads.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/database/postgres_document_db.h"
#include "platform/database/remote_protocol.h"
#include "server/access_rules.h"
#include "server/posting_runner.h"
#include "server/server_log.h"

namespace tallyvo::server {

// Turns the tokens of a request into the principal they belong to; none
// when the session is missing, expired, revoked or forged.
class SessionResolver {
public:
    virtual ~SessionResolver() = default;
    virtual std::optional<Principal> resolve(const std::string& token, const std::string& staffToken) = 0;
};

// The sign-in operations the server offers (the account layer behind it).
// Each takes the request and the peer's address and answers the result map.
class AccountGateway {
public:
    virtual ~AccountGateway() = default;
    // Whether the operation is one of the gateway's.
    virtual bool handles(const std::string& op) const = 0;
    virtual Json call(const std::string& op, const Json& request, const std::string& peer) = 0;
};

// One live query of a client; dropping it ends the query.
class Subscription {
public:
    virtual ~Subscription() = default;
};

class RequestHandler {
public:
    RequestHandler(PostgresDocumentDatabase& db, SessionResolver& sessions, AccountGateway* accounts = nullptr);

    // The answer to one request; never raises.
    Json handle(const Json& request, const std::string& peer);

    // Sends a frame to the client of a subscription.
    using Push = std::function<void(Json frame)>;
    // Runs work on one of the server's worker threads.
    using Post = std::function<void(std::function<void()> work)>;
    // "listen" {"sub", "query"}: checks the principal and the query as
    // "query" does (raising DatabaseError), then pushes {"sub", "docs"} at
    // once and whenever the result changes, and {"sub", "error", "message"}
    // as the last frame when the query can no longer be answered (the
    // session ended, say). The session is checked again at least every
    // sessionRecheck.
    std::shared_ptr<Subscription> subscribe(const Json& request, Push push, Post post,
                                            std::chrono::seconds sessionRecheck = std::chrono::seconds(30));

    // A request that takes at least this long is logged as slow.
    void setSlowRequestLimit(std::chrono::milliseconds limit) { slowRequest_ = limit; }
    // A "query" answer holds at most this many documents and, past the
    // first, this many bytes of them (tests make pages small).
    void setPageLimits(std::size_t rows, std::size_t bytes) {
        pageRows_ = rows;
        pageBytes_ = bytes;
    }

private:
    Json dispatch(const std::string& op, const Json& request, const std::string& peer);
    Principal principalOf(const Json& request);
    Json get(const Principal& who, const Json& request);
    Json query(const Principal& who, const Json& request);
    Json read(const Principal& who, const Json& request);
    Json held(const Principal& who, const Json& request);
    std::vector<std::pair<std::string, std::string>> readableDocs(const Principal& who, const Json& docSpecs);
    Json aggregate(const Principal& who, const Json& request);
    Json commit(const Principal& who, const Json& request);
    Json posting(const Principal& who, const Json& request);
    std::set<std::string> expenseDaysOf(const std::vector<Write>& writes);
    void refreshExpenseDays(const Principal& who, const std::set<std::string>& days);
    static std::string requestName(const Json& request);
    void logFailure(const Json& request, const std::string& peer, const DatabaseError& e);
    friend class LiveSubscription;

    PostgresDocumentDatabase& db_;
    SessionResolver& sessions_;
    AccountGateway* accounts_;
    AccessRules rules_;
    PostingRunner postings_;
    std::chrono::milliseconds slowRequest_{1000};
    std::size_t pageRows_ = remote::kPageRows;
    std::size_t pageBytes_ = remote::kPageBytes;
    LineLimiter refusedLines_;
    LineLimiter slowLines_{1};
};

}  // namespace tallyvo::server
