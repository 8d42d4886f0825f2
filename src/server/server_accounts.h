#pragma once
// The account layer as the server runs it: the sessions behind request
// tokens, and the sign-in operations offered to clients, with failed
// sign-ins limited per address on top of the layer's own limit per account.
//
// Sign-up: "createEmailAccount" also answers a sign-up token, a session
// that is worth a principal without role or business until the account's
// user document exists; the rules then let it write only that document.

#include <chrono>
#include <memory>
#include <string>

#include "platform/accounts/code_sender.h"
#include "platform/accounts/local_account_store.h"
#include "platform/database/postgres_document_db.h"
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

// The server's account options: the installation-wide owner codes retired.
LocalAccountOptions serverAccountOptions();

// Sessions and sign-in over the given account layer.
std::unique_ptr<ServerAccounts> makeServerAccounts(LocalAccountStore& store, AddressLimit limit = {});

// The account layer kept in the server's own database, with the sessions and
// sign-in over it. Without a code sender the phone way answers "not
// configured".
std::unique_ptr<ServerAccounts> makeServerAccounts(PostgresDocumentDatabase& db,
                                                   std::shared_ptr<CodeSender> sender = nullptr);

}  // namespace tallyvo::server
