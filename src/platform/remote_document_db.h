#pragma once
// The document database of a shared server (tallyvo-server), reached over
// one WebSocket connection (platform/remote_protocol.h). Every request
// carries the session tokens given with setTokens(); the server decides what
// they may reach.
//
// Transactions are optimistic: reads return versions, the commit carries
// them, and when the server answers "aborted" the body runs again, at most
// five times in all; transactions of one connection take turns. Live queries poll the server once a second and deliver
// when the result changed. Needs a running Q(Core)Application.

#include <chrono>
#include <memory>
#include <string>

#include "platform/document_db.h"

namespace tallyvo {

class RemoteDocumentDatabase final : public DocumentDatabase {
public:
    // Connects to "ws://host:port" (or "wss://"); raises "unavailable" when
    // the server does not answer within the timeout.
    explicit RemoteDocumentDatabase(const std::string& url,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~RemoteDocumentDatabase() override;

    void setTokens(std::string token, std::string staffToken = {});

    // One request with the session tokens added; the answer's result map.
    // An error answer raises its DatabaseError.
    Json call(Json request);

    DocumentSnapshot getDocument(const DocumentRef& doc) override;
    QuerySnapshot runQuery(const Query& query) override;
    void commit(std::vector<Write> writes) override;
    void transact(const std::function<void(Transaction&)>& body) override;
    ListenerRegistration listen(const Query& query, SnapshotCallback onNext,
                                ErrorCallback onError) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tallyvo
