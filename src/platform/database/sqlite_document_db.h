#pragma once
// The embedded back end of the document database: one SQLite file per
// database instance, in write-ahead-log mode with durable commits. A thread
// of the database copies a long log into the file while writers go on.
//
// Each collection id has its own table (named so that ids differing only in
// case stay apart; older files are migrated on opening); a document is stored as CBOR with
// its collection path and id. Queries run in SQL over order-preserving value
// keys; an index is made for a query shape the first time it runs unless one
// serves it already (the one of the program's list that serves it, when
// planned), so equality-plus-order queries never read the whole collection,
// or ahead of it (prepareIndexes) for the shapes the program lists.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/database/document_backend.h"

namespace tallyvo {

// The default database instance name.
inline constexpr std::string_view kDefaultDatabaseInstance = "mirvelo";

// The application's data folder (created when missing): the folder set by
// setApplicationDataFolder, else the environment variable TALLYVO_DATA_DIR,
// else the platform's application-data folder; empty when none is named.
std::filesystem::path applicationDataFolder();
// Moves the data folder for this process (the command line's --data-dir).
void setApplicationDataFolder(const std::filesystem::path& folder);

class SqliteDocumentDatabase final : public DocumentDatabase {
public:
    // Opens (creating when missing) "<folder>/<instance>.sqlite". The instance
    // name must match [A-Za-z_][A-Za-z0-9_]*. Raises DatabaseError
    // "unavailable" when the file cannot be opened.
    SqliteDocumentDatabase(const std::filesystem::path& folder,
                           std::string_view instance = kDefaultDatabaseInstance);
    ~SqliteDocumentDatabase() override;

    const std::filesystem::path& filePath() const;

    // While set, every call raises "unavailable" (tests of the callers'
    // fall-backs).
    void setUnavailable(bool unavailable);

    // Makes missing tables and serving indexes in one transaction a
    // collection, dropping indexes of listed shapes another one serves.
    void prepareIndexes(const std::vector<IndexShape>& shapes, const IndexProgress& progress = {}) override;
    void planIndexes(const std::vector<IndexShape>& shapes) override;
    // Every index shape a read or aggregation of any embedded database of
    // this process asked for (tests: each is one the program prepares).
    static std::set<IndexShape> indexShapesAsked();

    // SQLite's plan for a query, one step per line (diagnostics and tests).
    std::string explainQuery(const Query& query);
    std::string explainAggregate(const Query& query, const Aggregation& aggregation);
    std::vector<AggregateGroup> runAggregate(const Query& query, const Aggregation& aggregation) override;
    // Closes the idle connections: their page caches and mapped views of
    // the file go with them.
    void releaseReadMemory() override;
    // A connection held this long is closed as it comes back rather than
    // kept idle (0 closes every one; below 0, the default, keeps them).
    void setLongLeaseMs(std::int64_t ms);

    TALLYVO_DOCUMENT_BACKEND_OVERRIDES
    void runQueryEach(const Query& query, const std::function<void(const DocumentSnapshot&)>& each) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tallyvo
