#pragma once
// The shared back end of the document database: one PostgreSQL schema per
// database instance, all documents in one table.
//
// A row holds the collection path, its group (the last collection id), the
// document id, the owning business, a version (from one sequence, so it also
// orders commits), the document as CBOR and the order-preserving sort key of
// every top-level field (hex text in a jsonb map). Queries run in SQL over
// those keys; an index over the group's rows is made for each query shape the
// first time it runs. A commit reads and writes its documents in a few
// statements, whatever their number, sent in two round trips (a large
// commit sends them one at a time).
//
// Live queries hear this process's commits at once and other processes'
// through NOTIFY on the instance's channel, so every server process over one
// database sees every change.
//
// Writers lock the paths they touch (advisory locks, in path order), so a
// commit never half-applies and two commits of one document run one after
// the other. Transactions lock each document before reading it; the
// optimistic form (commitChecked) lets a remote client read without locks
// and have its reads checked at commit.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/database/document_backend.h"

namespace tallyvo {

// A stored document with what optimistic clients and access rules need.
struct StoredDocument {
    std::string collectionPath;
    std::string id;
    std::int64_t version = 0;  // 0: missing
    std::optional<std::string> business;
    std::optional<Json> data;  // nullopt: missing
};

// A page of a query's documents, and where the next one starts.
struct StoredPage {
    std::vector<StoredDocument> docs;
    // The order's stored sort keys and the id of the last document (its
    // version alone in change order); empty on the last page.
    std::vector<std::string> next;
    std::size_t bytes = 0;  // the documents' stored size
};

// A read that must still hold when a checked commit applies.
struct ReadCheck {
    std::string collectionPath;
    std::string id;
    std::int64_t version = 0;  // 0: the document must still be missing
};

// A query whose result (ids and versions, in order) must still hold.
struct QueryCheck {
    Query query;
    std::optional<std::string> business;  // the business the query was limited to
    std::vector<std::pair<std::string, std::int64_t>> result;
};

// Decides, inside the commit and with the document locked, whether a write
// may go ahead; returns the business stored on the row. Raises to refuse.
using WriteGuard = std::function<std::optional<std::string>(
    const Write& write, const StoredDocument& before, const std::optional<Json>& after)>;

// A commit of its own made right after a checked commit, on the same
// connection, its locks and reads sent in the other's last round trip. It
// never undoes the first; its failure is left in `failure`.
struct FollowUpCommit {
    std::vector<Write> writes;
    WriteGuard guard;
    std::optional<DatabaseError> failure;
};

// Whether the committing reader may see a document (one it may not see, it
// read as missing).
using ReadFilter = std::function<bool(const StoredDocument& doc)>;

class PostgresDocumentDatabase final : public DocumentDatabase {
public:
    // Connects with a libpq connection string and makes the instance's
    // schema when missing. The instance name must match
    // [A-Za-z_][A-Za-z0-9_]*. Raises "unavailable" when the server cannot be
    // reached.
    PostgresDocumentDatabase(std::string conninfo, std::string_view instance);
    ~PostgresDocumentDatabase() override;

    // While set, every call raises "unavailable" (tests of the callers'
    // fall-backs).
    void setUnavailable(bool unavailable);
    // The plan a pooled connection runs for a query (made once for any
    // values, sequential scans discouraged), so it shows whether an index
    // serves the query (diagnostics and tests).
    std::string explainQuery(const Query& query);
    void prepareIndexes(const std::vector<IndexShape>& shapes, const IndexProgress& progress = {}) override;
    // Also drops the indexes of listed shapes another listed index serves.
    void planIndexes(const std::vector<IndexShape>& shapes) override;
    std::string explainAggregate(const Query& query, const Aggregation& aggregation);
    // Removes the instance's schema and everything in it (tests).
    void dropInstance();

    // ---- Versioned access (the server) ----
    StoredDocument getStored(const std::string& collectionPath, const std::string& id);
    // The query limited to rows of one business when given.
    std::vector<StoredDocument> queryStored(const Query& query, const std::optional<std::string>& business);
    // A page of the query (limited to one business when given): after the
    // cursor of the page before (none: from the first), at most `maxRows`
    // documents, fewer once they hold `maxBytes` (never none while any
    // remain). The query's own limit counts from the cursor. A cursor of
    // the wrong shape raises "invalid-argument".
    StoredPage queryPage(const Query& query, const std::optional<std::string>& business,
                         const std::vector<std::string>& after, std::size_t maxRows, std::size_t maxBytes);
    // The aggregation limited to rows of one business when given.
    std::vector<AggregateGroup> aggregateStored(const Query& query, const Aggregation& aggregation,
                                                const std::optional<std::string>& business);
    std::vector<AggregateGroup> runAggregate(const Query& query, const Aggregation& aggregation) override;
    // Documents (by collection path and id; missing ones with version 0)
    // and queries (each limited to its business when given), read in one
    // round trip.
    struct StoredReads {
        std::vector<StoredDocument> docs;
        std::vector<std::vector<StoredDocument>> queries;
    };
    StoredReads readStored(const std::vector<std::pair<std::string, std::string>>& docs,
                           const std::vector<std::pair<Query, std::optional<std::string>>>& queries);
    // Applies the writes in one PostgreSQL transaction when every check still
    // holds, else raises "aborted". The guard, when given, sees each document
    // before and after its writes. A document `visible` refuses counts as
    // missing to every read check. Returns the commit's
    // highest version.
    std::int64_t commitChecked(const std::vector<ReadCheck>& reads, const std::vector<QueryCheck>& queries,
                               std::vector<Write> writes, const WriteGuard& guard = {},
                               const ReadFilter& visible = {}, FollowUpCommit* followUp = nullptr);
    // Writes of one business that were not read first (a posting's notices
    // and audit entries): whole-document sets are not read at all, their
    // locks taken and the rows written in the commit's one round trip, and
    // a stored row of another business (or of none) is left as it is and
    // fails the commit "permission-denied"; a commit with any other write
    // reads its documents under their locks first, refused alike.
    void commitFor(const std::string& business, std::vector<Write> writes);
    // True when any row carries the business.
    bool businessExists(const std::string& business);
    // Calls onChange at once and after every commit that touches the
    // collection, this process's or another's (on the notifier thread, one
    // call at a time). When onChange raises DatabaseError the watch ends and
    // onError is told.
    [[nodiscard]] ListenerRegistration watch(const std::string& collectionPath, std::function<void()> onChange,
                                             ErrorCallback onError = {});

    // A transaction of one business's posting (the server's): documents of
    // another business read as missing and its queries keep to the
    // business's rows; every write stores the business, and one to another
    // business's document is refused ("permission-denied"). Locks as
    // transact() does, and reads what the body names ahead in a few round
    // trips. Commits the body's after-commit writes itself (a single one in
    // the transaction's last round trip), their failures to their handlers.
    void transactFor(const std::string& business, const std::function<void(Transaction&)>& body);

    TALLYVO_DOCUMENT_BACKEND_OVERRIDES

    struct Impl;

private:
    void transactLocked(const std::function<void(Transaction&)>& body, const std::optional<std::string>& business,
                        const WriteGuard& guard, std::vector<Transaction::AfterWrite>* after = nullptr,
                        FollowUpCommit* followUp = nullptr);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tallyvo
