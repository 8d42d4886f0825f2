#pragma once
// What the embedded and the shared SQL back ends handle alike: their pooled
// connections, whether the database may be reached, the write transaction a
// thread is inside, and the live queries that learn of both.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/database/document_db.h"
#include "platform/database/live_queries.h"

namespace tallyvo::docdb {

// After-commit writes a back end committed inside the transaction itself, on
// this thread: DocumentDatabase::commitAfter then leaves exactly those out,
// also when it is reached through a database that wraps the back end.
void noteAfterWritesCommitted(const std::vector<Transaction::AfterWrite>& after);
// True (and forgotten) when `after` is what was noted last on this thread.
bool takeAfterWritesCommitted(const std::vector<Transaction::AfterWrite>& after);

// FNV-1a: short stable names for index shapes and lock keys.
std::uint64_t fnv1a(std::string_view text);
// The hash as 16 hex digits, as index names carry it.
std::string hex16(std::uint64_t hash);

// Adds to a query's index shape the fields it does not name yet.
void addShape(std::vector<std::string>& shape, const std::vector<std::string>& fields);

// A query's filters as SQL conditions, alike on every SQL back end: each
// names a field's key expression and binds a sort key its own way (the
// binder returns the placeholder).
using KeyExpr = std::function<std::string(const std::string& field)>;
using BindKey = std::function<std::string(const std::string& sortKey)>;
// The right-hand side of an equality, its "=" included (a back end that
// stores some keys in another form may match either).
using EqualKey = std::function<std::string(const std::string& sortKey)>;

struct SqlFilters {
    std::string conditions;  // " AND …" for each filter
    std::vector<std::string> eqFields, rangeFields;
    std::set<std::string> filtered;
};
SqlFilters sqlFilters(const Query& query, const KeyExpr& keyExpr, const BindKey& bind,
                      const EqualKey& equal = {});

// A query's order: the ORDER BY list (the id last, in the last field's
// direction) and the conditions that keep out documents lacking an ordered
// field not filtered on.
struct SqlOrder {
    std::string clause;
    std::string conditions;
    std::vector<std::string> fields;
};
// `presentExpr`, when given, is the expression whose IS NOT NULL keeps out
// a document lacking an ordered field (by default the key expression).
SqlOrder sqlOrder(const Query& query, const KeyExpr& keyExpr, const std::set<std::string>& filtered,
                  const KeyExpr& presentExpr = nullptr);

// The index entry of a document's version column (a query in change order).
inline const std::string kVersionEntry = "@version";

// The index a read wants: equality fields, then the order, then ranges;
// "@id" last when it filters by equality alone (kIdOrderEntry).
std::vector<std::string> readShape(const SqlFilters& filters, const SqlOrder& order);
// The index an aggregation wants: equality fields, ranges, the group (only
// when no range comes before it), then the summed numbers ("#field", not
// made into the index: indexColumns).
std::vector<std::string> aggregateShape(const SqlFilters& filters, const Aggregation& aggregation);
// Only null, flag, number, timestamp and text values form groups: their sort
// keys sort below this one.
inline const std::string kGroupableBelow(1, static_cast<char>(0x60));

// Marks the calling thread as inside one database's transaction, so that the
// database refuses writes that bypass it. Marks nest (a transaction body may
// use another database).
class TransactionMark {
public:
    explicit TransactionMark(const void* owner);
    ~TransactionMark();
    TransactionMark(const TransactionMark&) = delete;
    TransactionMark& operator=(const TransactionMark&) = delete;
    // Ends the mark before the scope does (the commit's own statements run unmarked).
    void end();
    static bool inside(const void* owner);

private:
    const void* owner_;
    bool active_ = true;
};

// Raises FailedPrecondition when the thread is inside `owner`'s transaction.
void checkNotInTransaction(const void* owner);

// Connections opened on demand and kept for the next caller.
template <class Connection>
class ConnectionPool {
public:
    using Open = std::function<std::unique_ptr<Connection>()>;
    // Called as a connection comes back; false drops it (it broke).
    using Tidy = std::function<bool(Connection&)>;

    explicit ConnectionPool(Open open, Tidy tidy = {}) : open_(std::move(open)), tidy_(std::move(tidy)) {}

    class Lease {
    public:
        explicit Lease(ConnectionPool& pool) : pool_(pool) {
            {
                std::lock_guard lock(pool.mutex_);
                if (!pool.idle_.empty()) {
                    conn_ = std::move(pool.idle_.back());
                    pool.idle_.pop_back();
                }
            }
            if (!conn_) conn_ = pool.open_();
        }
        ~Lease() {
            if (pool_.tidy_ && !pool_.tidy_(*conn_)) return;
            std::lock_guard lock(pool_.mutex_);
            pool_.idle_.push_back(std::move(conn_));
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection& operator*() { return *conn_; }
        Connection* operator->() { return conn_.get(); }

    private:
        ConnectionPool& pool_;
        std::unique_ptr<Connection> conn_;
    };

    // Closes the connections nobody holds; a later lease opens a new one.
    void closeIdle() {
        std::vector<std::unique_ptr<Connection>> closing;
        {
            std::lock_guard lock(mutex_);
            closing.swap(idle_);
        }
    }

private:
    Open open_;
    Tidy tidy_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

// Whether the database may be reached (a test or the connection monitor
// says), and the live queries every back end runs alike.
class BackendGate {
public:
    // Raises Unavailable while the database is marked unreachable.
    void checkAvailable() const;
    // Live queries learn at once that the database went away.
    void setUnavailable(bool unavailable);

    // A live query: `fetch` runs now and after each change of the query's
    // collection, only while the database may be reached.
    ListenerRegistration listen(const Query& query, LiveQueryHub::Fetch fetch, SnapshotCallback onNext,
                                ErrorCallback onError);

    LiveQueryHub live;

private:
    std::atomic<bool> unavailable_{false};
};

}  // namespace tallyvo::docdb
