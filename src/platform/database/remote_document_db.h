#pragma once
// The document database of a shared server (tallyvo-server), reached over
// one WebSocket connection (platform/database/remote_protocol.h). Every request
// carries the session tokens given with setTokens(); the server decides what
// they may reach.
//
// Transactions are optimistic: reads return versions, the commit carries
// them, and when the server answers "aborted" the body runs again after a
// short random pause, at most kTransactionRuns times in all; transactions of
// one connection take turns. What a body reads ahead (Transaction::prefetch)
// comes in one request, and its later gets of the same documents and
// queries are answered from that.
//
// A query's answer comes a page at a time (remote_protocol.h, "query"):
// get() gathers the pages, forEach() hands each on as it arrives.
//
// Live queries are pushed by the server: it sends a query's result at once
// and again whenever it changes. A lost connection is opened again with
// growing pauses (a quarter second doubling up to 15 seconds); the live
// queries are then asked for again, so they deliver whatever changed
// meanwhile. While the connection is down every call raises "unavailable"
// at once. Needs a running Q(Core)Application.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/database/document_backend.h"

namespace tallyvo {

class RemoteDocumentDatabase final : public DocumentDatabase {
public:
    enum class Start {
        waitForServer,  // the constructor raises "unavailable" when the server does not answer in time
        inBackground,   // the constructor returns at once and keeps trying to connect
    };
    // Connects to "ws://host:port" (or "wss://").
    explicit RemoteDocumentDatabase(const std::string& url,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(30),
                                    Start start = Start::waitForServer);
    ~RemoteDocumentDatabase() override;

    // The tokens every request carries from now on; live queries are asked
    // for again under them.
    void setTokens(std::string token, std::string staffToken = {});

    // One request with the session tokens added; the answer's result map.
    // An error answer raises its DatabaseError.
    Json call(Json request);
    // One request with the session tokens added; the whole answer, an error
    // answer included. Raises "unavailable" when no answer comes.
    Json exchange(Json request);

    // Whether the connection is open now.
    bool connected() const;
    // Called with the new state whenever the connection opens or is lost,
    // on the connection's own thread (keep it short; never call the
    // database from it).
    void setConnectionObserver(std::function<void(bool connected)> observer);

    // How often a transaction body runs before "aborted" reaches the caller.
    static constexpr int kTransactionRuns = 25;

    TALLYVO_DOCUMENT_BACKEND_OVERRIDES
    // A page at a time, each handed on as it comes (the next already asked for).
    void runQueryEach(const Query& query, const std::function<void(const DocumentSnapshot&)>& each) override;
    std::vector<AggregateGroup> runAggregate(const Query& query, const Aggregation& aggregation) override;
    // One "read" request for as many as the server takes at once.
    ReadResults readTogether(const std::vector<DocumentRef>& docs, const std::vector<Query>& queries) override;
    // One "held" request for as many as the server takes at once.
    std::vector<bool> heldElsewhere(const std::vector<DocumentRef>& docs) override;
    // Sent as one "posting" request; the server runs it.
    Json runPosting(const std::string& name, const Json& input, const std::function<Json()>& here) override;
    // A transaction's after-commit writes go with its commit request.
    bool commitsAfterWrites() const override { return true; }
    // Without waiting for the connection's turn: one chunk's commit is
    // worked on by the server and PostgreSQL while the next one's reads travel.
    void transactBeside(const std::function<void(Transaction&)>& body) override;
    std::size_t transactionsAtOnce() const override { return 2; }

    struct Impl;

private:
    void shutDown();
    void transactRuns(const std::function<void(Transaction&)>& body);
    std::shared_ptr<Impl> impl_;
};

}  // namespace tallyvo
