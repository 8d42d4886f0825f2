#pragma once
// Runs the postings clients ask for ("posting" requests) with the program's
// own posting code (services/posting_requests.h), for the principal: over
// the principal's business only, as the principal, each in one PostgreSQL
// transaction that locks what it reads. Who may ask for which posting is
// the rights table's (platform/rights/rights_table.h).

#include <string>

#include "platform/database/postgres_document_db.h"
#include "server/access_rules.h"

namespace tallyvo::server {

class PostingRunner {
public:
    explicit PostingRunner(PostgresDocumentDatabase& db) : db_(db) {}

    // {"output": value} or {"refusal": the posting's own refusal, which the
    // client raises as a ServiceError with that text}. Raises
    // "permission-denied" for a posting the principal's role may not ask
    // for (or one made out for someone else), "invalid-argument" for an
    // unknown one or a malformed input.
    Json run(const Principal& who, const std::string& name, const Json& input);

private:
    PostgresDocumentDatabase& db_;
};

}  // namespace tallyvo::server
