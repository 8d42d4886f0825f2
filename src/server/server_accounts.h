#pragma once
// The account layer as the server runs it: the sessions behind request
// tokens, and the sign-in operations offered to clients, with failed
// sign-ins limited per address on top of the layer's own limit per account.

#include <chrono>
#include <memory>
#include <string>

#include "platform/account_store.h"
#include "platform/postgres_document_db.h"
#include "server/request_handler.h"

namespace tallyvo::server {

struct AddressLimit {
    int failures = 20;                                   // failed sign-ins allowed per address ...
    std::chrono::seconds window = std::chrono::minutes(15);  // ... within this time
};

class ServerAccounts {
public:
    virtual ~ServerAccounts() = default;
    virtual SessionResolver& sessions() = 0;
    virtual AccountGateway* gateway() = 0;
};

// Sessions and sign-in over the given account layer.
std::unique_ptr<ServerAccounts> makeServerAccounts(AccountStore& store, AddressLimit limit = {});

// The account layer kept in the server's own database (no SMS gateway: the
// phone way answers "not configured"), with the sessions and sign-in over it.
std::unique_ptr<ServerAccounts> makeServerAccounts(PostgresDocumentDatabase& db);

// The wire name of an account error ("invalid-credentials").
std::string accountErrorName(AccountError::Code code);

}  // namespace tallyvo::server
