#pragma once
// Runs the postings clients ask for ("posting" requests) with the program's
// own posting code (services/posting_requests.h), for the principal: over
// the principal's business only, as the principal, each in one PostgreSQL
// transaction that locks what it reads. Who may ask for which posting is
// the rights table's (platform/rights/rights_table.h).

#include <QThreadPool>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>
#include <string>

#include "platform/database/postgres_document_db.h"
#include "models/user_model.h"
#include "server/access_rules.h"


namespace tallyvo::server {

class PostingRunner {
public:
    explicit PostingRunner(PostgresDocumentDatabase& db);
    // Waits for the notices of postings already answered.
    ~PostingRunner();
    PostingRunner(const PostingRunner&) = delete;
    PostingRunner& operator=(const PostingRunner&) = delete;

    // {"output": value} or {"refusal": the posting's own refusal, which the
    // client raises as a ServiceError with that text}. Raises
    // "permission-denied" for a posting the principal's role may not ask
    // for (or one made out for someone else), "invalid-argument" for an
    // unknown one or a malformed input.
    Json run(const Principal& who, const std::string& name, const Json& input);

    // The principal's user document, read at most once a second.
    UserModel userFor(const Principal& who);

private:
    struct Run;
    struct Afterwards;
    // Queues what a posting left to write; one writer takes every waiting
    // posting's share into one commit.
    void writeLater(std::shared_ptr<Afterwards> work);
    void writeWaiting();
    void write(const std::vector<std::shared_ptr<Afterwards>>& batch);
    std::vector<Write> noticeWrites(const Afterwards& work, std::vector<std::string>& newInboxes);
    std::vector<std::string> recipientsOf(const std::string& business, const std::string& role);

    PostgresDocumentDatabase& db_;
    std::mutex usersMutex_;
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point, UserModel>> users_;
    // Audit entries and notices are written after the answer, in posting order.
    std::mutex waitingMutex_;
    std::deque<std::shared_ptr<Afterwards>> waiting_;
    bool writing_ = false;
    QThreadPool writer_;
    // Read on the writer's thread only: a role's users, for a second, and
    // the inboxes known to exist.
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point, std::vector<std::string>>> recipients_;
    std::set<std::string> inboxes_;
};

}  // namespace tallyvo::server
