#pragma once
// Runs the postings clients ask for ("posting" requests) with the program's
// own posting code (services/posting_requests.h), for the principal: over
// the principal's business only, as the principal, each in one PostgreSQL
// transaction that locks what it reads. Who may ask for which posting is
// the rights table's (platform/rights/rights_table.h).

#include <QThreadPool>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/database/postgres_document_db.h"
#include "models/user_model.h"
#include "server/access_rules.h"

namespace tallyvo {
class AuditService;
class Session;
}  // namespace tallyvo

namespace tallyvo::server {

class PostingRunner {
public:
    explicit PostingRunner(PostgresDocumentDatabase& db);
    // Waits for the notices and audit entries of postings already answered.
    ~PostingRunner();
    PostingRunner(const PostingRunner&) = delete;
    PostingRunner& operator=(const PostingRunner&) = delete;

    // {"output": value} or {"refusal": the posting's own refusal, which the
    // client raises as a ServiceError with that text}. Raises
    // "permission-denied" for a posting the principal's role may not ask
    // for (or one made out for someone else), "invalid-argument" for an
    // unknown one or a malformed input.
    Json run(const Principal& who, const std::string& name, const Json& input);

private:
    struct Run;
    UserModel userFor(const Principal& who);
    PostgresDocumentDatabase& db_;
    std::mutex usersMutex_;
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point, UserModel>> users_;
    std::unique_ptr<Session> nobody_;
    // Entries are written in posting order, after the answer.
    std::unique_ptr<AuditService> audit_;
    QThreadPool notices_;
};

}  // namespace tallyvo::server
