#pragma once
// The account layer as the server runs it: the sessions behind request
// tokens, and the sign-in operations offered to clients.

#include <memory>

#include "platform/postgres_document_db.h"
#include "server/request_handler.h"

namespace tallyvo::server {

class ServerAccounts {
public:
    virtual ~ServerAccounts() = default;
    virtual SessionResolver& sessions() = 0;
    virtual AccountGateway* gateway() = 0;
};

std::unique_ptr<ServerAccounts> makeServerAccounts(PostgresDocumentDatabase& db);

}  // namespace tallyvo::server
