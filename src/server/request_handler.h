#pragma once
// Answers one request of the wire protocol (platform/remote_protocol.h) for
// the principal its session token names. Safe to call from several threads.

#include <functional>
#include <optional>
#include <string>

#include "platform/postgres_document_db.h"
#include "server/access_rules.h"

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

class RequestHandler {
public:
    RequestHandler(PostgresDocumentDatabase& db, SessionResolver& sessions, AccountGateway* accounts = nullptr);

    // The answer to one request; never raises.
    Json handle(const Json& request, const std::string& peer);

private:
    Json dispatch(const std::string& op, const Json& request, const std::string& peer);
    Principal principalOf(const Json& request);
    Json get(const Principal& who, const Json& request);
    Json query(const Principal& who, const Json& request);
    Json commit(const Principal& who, const Json& request);

    PostgresDocumentDatabase& db_;
    SessionResolver& sessions_;
    AccountGateway* accounts_;
    AccessRules rules_;
};

}  // namespace tallyvo::server
