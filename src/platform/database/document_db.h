#pragma once
// Document database: collections of documents addressed by path, with
// queries, transactions, write batches and live queries.
//
// Paths alternate collection and document ids: "sales/abc" is a document,
// "notifications/u1/items" a sub-collection. A document may live under a
// parent document that was never written. Collection ids match
// [A-Za-z_][A-Za-z0-9_]*; document ids are non-empty text without "/" or NUL,
// not "." or "..", at most 1500 bytes. Bad paths raise "invalid-argument".
//
// Values are Json (insertion-ordered maps, whole numbers kept apart from
// reals). The database's timestamp value is the binary value made by
// makeTimestamp() (models/record_json.h): a value kind of its own.
//
// Field transforms are sentinel values placed in the data of set, merge-set
// or update (top level or inside nested maps, never inside lists):
//   FieldValue::serverTimestamp()  the commit time, as a timestamp value
//   FieldValue::increment(n)       stored number + n; an absent or
//                                  non-numeric value counts as 0; whole +
//                                  whole stays whole (a real when it would
//                                  overflow), anything else gives a real
// A transform reads the value at its own path in the document as it stood
// before that write (for a plain set: absent). Sentinels are binary values
// with reserved subtypes and are never stored.
//
// Query semantics (the same for every back end):
//   - operators ==, >, >=, <= on one top-level field each;
//   - values order by kind: null < flag < number < timestamp < text < bytes
//     < list < map; >, >=, <= only match values of the operand's kind;
//   - numbers compare numerically across whole and real (2 == 2.0);
//   - text compares by code point (UTF-8 bytes);
//   - a document without a filtered or ordered field is left out; a stored
//     null is kept and sorts first;
//   - the final order is the document id, in the direction of the last
//     orderBy (ascending without orderBy); limit applies after ordering;
//   - lists compare element by element, maps by their keys in text order
//     and then the values.
//
// Change order: every stored document carries the database's version of
// its last write, from one counter per database that grows with each
// written document, in commit order (a reader that sees a version sees every
// lower one). changedAfter(v) asks for the documents written after v, in
// that order, with the filters' conditions; it takes no orderBy. A
// device pulls by it, so no clock of any machine decides what it misses.
//
// Calls are synchronous and may be made from several threads at once.
// Objects here hold a plain pointer to their database, which must outlive them.

#include <compare>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "models/record_json.h"

namespace tallyvo {

class DocumentDatabase;
class CollectionRef;
class DocumentRef;
class Query;
class Transaction;

// ---- Errors --------------------------------------------------------------------
class DatabaseError : public std::runtime_error {
public:
    enum class Code {
        NotFound,            // "not-found": update of a missing document
        InvalidArgument,     // "invalid-argument": bad path, field, operator, value
        FailedPrecondition,  // "failed-precondition": e.g. a write inside a running transaction
        Aborted,             // "aborted": a transaction lost to a concurrent one
        Unavailable,         // "unavailable": the back end cannot be reached
        DataLoss,            // "data-loss": stored data is unreadable
        PermissionDenied,    // "permission-denied": the server's rules refuse the request
        Unauthenticated,     // "unauthenticated": no valid session behind the request
        ResourceExhausted,   // "resource-exhausted": a connection holds as much as the server allows
        Internal,            // "internal": anything else
    };
    DatabaseError(Code code, const std::string& message);
    Code code() const { return code_; }
    // The code's text, e.g. "not-found".
    std::string_view codeName() const { return codeName(code_); }
    static std::string_view codeName(Code code);

private:
    Code code_;
};

// ---- Field transforms ---------------------------------------------------------
inline constexpr std::uint8_t kServerTimestampSubtype = 0x53;
inline constexpr std::uint8_t kIncrementSubtype = 0x49;

struct FieldValue {
    static Json serverTimestamp();
    static Json increment(std::int64_t by);
    static Json increment(int by) { return increment(static_cast<std::int64_t>(by)); }
    static Json increment(double by);
    static bool isServerTimestamp(const Json& value);
    static bool isIncrement(const Json& value);
    // Any sentinel above.
    static bool isTransform(const Json& value);
};

// ---- Snapshots ----------------------------------------------------------------
class DocumentSnapshot {
public:
    DocumentSnapshot() = default;
    DocumentSnapshot(std::string path, std::string id, std::optional<Json> data, std::int64_t version = 0)
        : path_(std::move(path)), id_(std::move(id)), data_(std::move(data)), version_(version) {}

    const std::string& id() const { return id_; }
    const std::string& path() const { return path_; }  // "sales/abc"
    bool exists() const { return data_.has_value(); }
    // The stored map; an empty map when the document does not exist.
    const Json& data() const;
    // Moves the map out (an empty map when missing), for a snapshot read
    // only to be turned into a record.
    Json takeData();
    // One top-level field, or nullptr when missing (a stored null is a value).
    const Json* get(std::string_view field) const;
    // The version of the document's last write (see "Change order"); 0 when
    // missing or not told.
    std::int64_t version() const { return version_; }

private:
    std::string path_;
    std::string id_;
    std::optional<Json> data_;
    std::int64_t version_ = 0;
};

class QuerySnapshot {
public:
    QuerySnapshot() = default;
    explicit QuerySnapshot(std::vector<DocumentSnapshot> docs) : docs_(std::move(docs)) {}
    const std::vector<DocumentSnapshot>& docs() const { return docs_; }
    std::vector<DocumentSnapshot> takeDocs() && { return std::move(docs_); }
    std::size_t size() const { return docs_.size(); }
    bool empty() const { return docs_.empty(); }

private:
    std::vector<DocumentSnapshot> docs_;
};

// ---- Writes -------------------------------------------------------------------
class SetOptions {
public:
    SetOptions() = default;
    // Merge the given keys into the document (nested maps deeply, lists
    // replaced); the document is created when missing.
    static SetOptions merge() {
        SetOptions o;
        o.merge_ = true;
        return o;
    }
    bool isMerge() const { return merge_; }

private:
    bool merge_ = false;
};

enum class WriteKind { Set, Merge, Update, Delete };

// A document's data in the stored form (CBOR), made before the transaction
// that sets it (docdb::storedForm): a long run of new documents (a restore)
// is then checked and encoded beside the writer's thread, not on it.
using StoredForm = std::shared_ptr<const std::vector<std::uint8_t>>;

// One write as a back end receives it. Writes of one commit apply in order,
// each over the result of the ones before.
struct Write {
    WriteKind kind = WriteKind::Set;
    std::string collectionPath;  // "notifications/u1/items"
    std::string id;
    Json data;  // a map; unused for Delete
    StoredForm stored = nullptr;  // a Set's data in its stored form instead of `data`
};

// ---- Queries ------------------------------------------------------------------
enum class FilterOp { Equal, GreaterThan, GreaterOrEqual, LessOrEqual };
enum class Direction { Ascending, Descending };

struct Filter {
    std::string field;
    FilterOp op = FilterOp::Equal;
    Json value;
};
struct Order {
    std::string field;
    Direction direction = Direction::Ascending;
};

// ---- Aggregates -----------------------------------------------------------------
// Count and sums of the documents a query matches, optionally grouped by one
// top-level field, computed by the back end without sending the documents
// (the same for every back end):
//   - the query may hold filters only (no order, no limit);
//   - count counts every matching document;
//   - a sum adds the field's finite number (whole or real, added as a real);
//     a missing field, a stored null, any other kind and a non-finite
//     number add nothing;
//   - grouped, a document whose group field is missing, or holds bytes, a
//     list or a map, is left out; groups are formed by value as queries
//     compare them (2 and 2.0 share one) and come in ascending value order;
//   - ungrouped, the answer is always one group (count 0 when nothing matches);
//   - grouped by kDocumentIdGroup, each document is its own group, its value
//     the document id.
inline constexpr std::string_view kDocumentIdGroup = "__name__";
struct Aggregation {
    std::vector<std::string> sums;  // top-level field names
    std::optional<std::string> groupBy;
};
struct AggregateGroup {
    // The group's value: null, a flag, a timestamp, text, or a number as a
    // real; null when ungrouped.
    Json value;
    std::int64_t count = 0;
    std::vector<double> sums;  // in the order of Aggregation::sums
};

// ---- Indexes ------------------------------------------------------------------
// An index a query or aggregation wants (docdb::readShape, aggregateShape):
// the collection id (a path's last segment) and its entries in order.
struct IndexShape {
    std::string collection;
    std::vector<std::string> entries;
    auto operator<=>(const IndexShape&) const = default;
};
// Shapes made so far, of all.
using IndexProgress = std::function<void(std::size_t done, std::size_t total)>;

// A shape's entries: fields (keys), "@version" (the change order), "#field"
// (a number an aggregation sums) and, last, "@id" when the read is in id
// order alone (equality filters only).
inline const std::string kIdOrderEntry = "@id";

// What an index of a shape holds, before the document id: its keys and
// "@version". Summed numbers are left out: neither back end reads a total
// from the index alone (SQLite reads expressions from the row, PostgreSQL
// scans an expression index with the row), so they would only cost writes.
std::vector<std::string> indexColumns(const std::vector<std::string>& entries);

// True when an index of `index`'s columns serves a read of `shape`: the
// shape's columns lead the index in their order (a column placed after them
// only sorts ties), or, for a read in id order alone, are the whole index,
// whose id then follows them.
bool indexServes(const std::vector<std::string>& index, const std::vector<std::string>& shape);

// The fewest indexes that serve every shape given (by collection, their
// columns): one per key no other key extends, and one per key a read in id
// order alone wants. Every index costs each write of its collection.
std::vector<IndexShape> servingIndexes(const std::vector<IndexShape>& shapes);

// Live query handle. Dropping it (or remove()) ends the subscription; once
// remove() returns no further callback runs (unless called from within a
// callback, which then is the last one).
class ListenerRegistration {
public:
    struct Control {
        virtual ~Control() = default;
        virtual void remove() = 0;
    };
    ListenerRegistration() = default;
    explicit ListenerRegistration(std::shared_ptr<Control> control) : control_(std::move(control)) {}
    ListenerRegistration(ListenerRegistration&&) noexcept = default;
    ListenerRegistration& operator=(ListenerRegistration&& other) noexcept;
    ListenerRegistration(const ListenerRegistration&) = delete;
    ListenerRegistration& operator=(const ListenerRegistration&) = delete;
    ~ListenerRegistration() { remove(); }
    void remove();
    bool active() const { return control_ != nullptr; }

private:
    std::shared_ptr<Control> control_;
};

using SnapshotCallback = std::function<void(const QuerySnapshot&)>;
using ErrorCallback = std::function<void(const DatabaseError&)>;

class Query {
public:
    Query() = default;
    Query(DocumentDatabase* db, std::string collectionPath);

    // op is "==", ">", ">=" or "<=". Field names match [A-Za-z_][A-Za-z0-9_]*.
    Query where(std::string_view field, std::string_view op, Json value) const;
    Query where(std::string_view field, FilterOp op, Json value) const;
    Query orderBy(std::string_view field, Direction direction = Direction::Ascending) const;
    Query limit(std::int64_t count) const;  // count > 0
    // Documents written after that version, oldest change first (version >= 0;
    // no orderBy with it).
    Query changedAfter(std::int64_t version) const;

    QuerySnapshot get() const;
    // The same documents, in the same order, handed to `each` one at a time.
    // The embedded back end reads each as it is handed over, so a long result
    // is never held whole; others may read the whole result first. An
    // exception from `each` ends the reading and passes on.
    void forEach(const std::function<void(const DocumentSnapshot&)>& each) const;
    // The count and sums of what the query matches (see "Aggregates").
    std::vector<AggregateGroup> aggregate(const Aggregation& aggregation) const;
    // Delivers the first result at once, then a fresh result after every
    // commit that touches the collection. Callbacks run on a thread of the
    // database, one at a time; marshal to the user-interface thread yourself.
    // An error is delivered to onError and ends the subscription.
    [[nodiscard]] ListenerRegistration snapshots(SnapshotCallback onNext,
                                                 ErrorCallback onError = {}) const;

    DocumentDatabase& database() const { return *db_; }
    const std::string& collectionPath() const { return path_; }
    const std::vector<Filter>& filters() const { return filters_; }
    const std::vector<Order>& orders() const { return orders_; }
    std::optional<std::int64_t> limitCount() const { return limit_; }
    std::optional<std::int64_t> changedAfterVersion() const { return changedAfter_; }

protected:
    DocumentDatabase* db_ = nullptr;
    std::string path_;

private:
    std::vector<Filter> filters_;
    std::vector<Order> orders_;
    std::optional<std::int64_t> limit_;
    std::optional<std::int64_t> changedAfter_;
};

class CollectionRef : public Query {
public:
    CollectionRef() = default;
    CollectionRef(DocumentDatabase* db, std::string path);  // validates

    const std::string& id() const { return id_; }  // last segment
    const std::string& path() const { return path_; }
    DocumentRef doc(std::string_view id) const;
    // A reference with a fresh generated id; nothing is written.
    DocumentRef doc() const;
    // Sets the data under a fresh generated id and returns its reference.
    DocumentRef add(const Json& data) const;

private:
    std::string id_;
};

class DocumentRef {
public:
    DocumentRef() = default;
    DocumentRef(DocumentDatabase* db, std::string collectionPath, std::string id);  // validates

    const std::string& id() const { return id_; }
    const std::string& collectionPath() const { return parent_; }
    std::string path() const { return parent_ + "/" + id_; }
    CollectionRef parent() const;
    CollectionRef collection(std::string_view id) const;
    DocumentDatabase& database() const { return *db_; }

    DocumentSnapshot get() const;
    // Replaces the whole document (or merges, with SetOptions::merge()).
    void set(const Json& data, SetOptions options = {}) const;
    // Replaces the given top-level keys; "not-found" when the document is missing.
    void update(const Json& data) const;
    // Removes the document; its sub-collections stay.
    void remove() const;

private:
    DocumentDatabase* db_ = nullptr;
    std::string parent_;
    std::string id_;
};

// ---- Batches and transactions -------------------------------------------------
// All writes or none. An empty batch commits successfully.
class WriteBatch {
public:
    explicit WriteBatch(DocumentDatabase* db) : db_(db) {}
    WriteBatch& set(const DocumentRef& doc, const Json& data, SetOptions options = {});
    WriteBatch& update(const DocumentRef& doc, const Json& data);
    WriteBatch& remove(const DocumentRef& doc);
    void commit();
    std::size_t size() const { return writes_.size(); }

private:
    DocumentDatabase* db_;
    std::vector<Write> writes_;
};

// Reads a back end offers inside a transaction.
class TransactionReader {
public:
    virtual ~TransactionReader() = default;
    virtual DocumentSnapshot get(const DocumentRef& doc) = 0;
    virtual QuerySnapshot get(const Query& query) = 0;
    // Reads these together ahead of the body's own gets (what they read
    // counts as read; `peeks` as peek() reads them); a back end far away
    // answers those gets from it. By default nothing is read ahead.
    virtual void prefetch(const std::vector<DocumentRef>& docs, const std::vector<Query>& queries,
                          const std::vector<DocumentRef>& peeks) {
        (void)docs;
        (void)queries;
        (void)peeks;
    }
    // A document as it stands, which a locking back end neither locks nor
    // holds to its commit; by default an ordinary read.
    virtual DocumentSnapshot peek(const DocumentRef& doc) { return get(doc); }
};

// The body's view of a running transaction: reads first (documents by
// reference, and queries), then writes, which are held and applied at commit.
// A read after a write raises "invalid-argument".
class Transaction {
public:
    using Failure = std::function<void(const std::exception& error)>;
    struct AfterWrite {
        Write write;
        Failure onFailure;
    };

    explicit Transaction(TransactionReader& reader) : reader_(reader) {}
    DocumentSnapshot get(const DocumentRef& doc);
    QuerySnapshot get(const Query& query);
    // The documents and queries the body is about to read (and the
    // documents it is about to peek at), read in one go where that saves
    // round trips to a server.
    void prefetch(const std::vector<DocumentRef>& docs, const std::vector<Query>& queries = {},
                  const std::vector<DocumentRef>& peeks = {});
    // A document read only to refuse early (the customer a sale names must
    // exist), not to write from: where the back end locks what a
    // transaction reads, this one is not locked, so transactions that only
    // check the same document do not queue behind one another. Its answer
    // may be older than the commit; never write a figure derived from it.
    DocumentSnapshot peek(const DocumentRef& doc);
    // The data is taken (moved in when the caller gives it up).
    Transaction& set(const DocumentRef& doc, Json data, SetOptions options = {});
    // The same as set(doc, data) for the data `stored` was made from.
    Transaction& set(const DocumentRef& doc, StoredForm stored);
    Transaction& update(const DocumentRef& doc, Json data);
    Transaction& remove(const DocumentRef& doc);
    // A write committed on its own right after the transaction commits (over
    // the server, in the same round trip): it is not undone with the
    // transaction and takes none of its locks. Its failure goes to
    // onFailure, never to the caller of runTransaction.
    Transaction& afterCommit(const DocumentRef& doc, const Json& data, SetOptions options, Failure onFailure);

    // For back ends.
    std::vector<Write>& writes() { return writes_; }
    const std::vector<AfterWrite>& afterWrites() const { return after_; }

private:
    TransactionReader& reader_;
    std::vector<Write> writes_;
    std::vector<AfterWrite> after_;
};

// ---- The database -------------------------------------------------------------
class DocumentDatabase {
public:
    virtual ~DocumentDatabase() = default;
    DocumentDatabase() = default;
    DocumentDatabase(const DocumentDatabase&) = delete;
    DocumentDatabase& operator=(const DocumentDatabase&) = delete;

    CollectionRef collection(std::string_view path);
    DocumentRef doc(std::string_view path);
    WriteBatch batch() { return WriteBatch(this); }

    // Runs body(Transaction&) and commits its writes atomically; returns what
    // the body returns. An exception from the body aborts the transaction and
    // reaches the caller unchanged. The body may be run again after a
    // conflict on back ends that need it, so it must have no outside effects.
    template <class F>
    auto runTransaction(F&& body) -> std::invoke_result_t<F&, Transaction&> {
        return runIn(body, false);
    }
    // The same, for a transaction whose documents no other transaction of
    // this process touches meanwhile (a restore's chunk, each of its own
    // records): it need not wait for the others' turns, so a back end across
    // a network works on one while the next one's requests travel
    // (transactionsAtOnce).
    template <class F>
    auto runTransactionBeside(F&& body) -> std::invoke_result_t<F&, Transaction&> {
        return runIn(body, true);
    }
    // How many such transactions are worth running at once: one where each
    // keeps this process busy throughout (embedded), more where most of a
    // transaction's time is spent in another process.
    virtual std::size_t transactionsAtOnce() const { return 1; }

    // Commits each after-commit write on its own, unless the back end did.
    void commitAfter(const std::vector<Transaction::AfterWrite>& after);

    // Connects a back end that has a network; nothing for the embedded one.
    virtual void enableNetwork() {}

    // Gives back the memory kept for reads that are over (cached pages, the
    // mapped file), as after a sign-out; later reads take it again.
    virtual void releaseReadMemory() {}

    // A posting: one operation named by its service method ("createSale")
    // with its input, run where the database is. The embedded and PostgreSQL
    // back ends run `here` in this process; the shared server's client sends
    // the name and input, and the server runs the same posting code for the
    // caller's business and user. Answers {"output": value} or, for a
    // posting the service itself refused, {"refusal": text}. `here`'s own
    // exceptions reach the caller unchanged.
    virtual Json runPosting(const std::string& name, const Json& input, const std::function<Json()>& here) {
        (void)name;
        (void)input;
        return Json{{"output", here()}};
    }

    // 20 random letters and digits from a cryptographically strong source.
    static std::string generateId();

    // Makes the indexes of these shapes where missing, so no query waits for
    // its index to be built over a large collection (costly then: never on
    // the window's thread). A shared server's client leaves it to the server.
    virtual void prepareIndexes(const std::vector<IndexShape>& shapes, const IndexProgress& progress = {}) {
        (void)shapes;
        (void)progress;
    }
    // The shapes the program's reads ask for, without making anything: an
    // index made as a read first asks is then the one serving it among
    // servingIndexes(shapes), so no shape gets an index of its own that
    // another serves.
    virtual void planIndexes(const std::vector<IndexShape>& shapes) { (void)shapes; }

    // ---- Back-end interface (the reference classes call these) ----
    // True when transact() commits a transaction's after-commit writes itself.
    virtual bool commitsAfterWrites() const { return false; }
    virtual DocumentSnapshot getDocument(const DocumentRef& doc) = 0;
    virtual QuerySnapshot runQuery(const Query& query) = 0;
    virtual void runQueryEach(const Query& query, const std::function<void(const DocumentSnapshot&)>& each) {
        const QuerySnapshot all = runQuery(query);
        for (const auto& d : all.docs()) each(d);
    }
    // By default reads the matching documents and adds them up here; back
    // ends that can do it where the documents are override it. Called with
    // a checked aggregation.
    virtual std::vector<AggregateGroup> runAggregate(const Query& query, const Aggregation& aggregation);
    // Documents and query results read together, each list in the order
    // asked (a missing document reads as missing). By default one after
    // another; a back end across a network answers many in one round trip.
    struct ReadResults {
        std::vector<DocumentSnapshot> docs;
        std::vector<QuerySnapshot> queries;
    };
    virtual ReadResults readTogether(const std::vector<DocumentRef>& docs, const std::vector<Query>& queries);
    // Which of these documents another business holds, in the order asked:
    // a write to one is refused, while a read answers it as missing. Tells
    // no more than that write's refusal would. A back end whose reads show
    // every business's documents (embedded, in process) answers none.
    virtual std::vector<bool> heldElsewhere(const std::vector<DocumentRef>& docs) {
        return std::vector<bool>(docs.size(), false);
    }
    virtual void commit(std::vector<Write> writes) = 0;
    virtual void transact(const std::function<void(Transaction&)>& body) = 0;
    // runTransactionBeside's transaction; by default an ordinary one.
    virtual void transactBeside(const std::function<void(Transaction&)>& body) { transact(body); }
    virtual ListenerRegistration listen(const Query& query, SnapshotCallback onNext,
                                        ErrorCallback onError) = 0;

private:
    template <class F>
    auto runIn(F& body, bool beside) -> std::invoke_result_t<F&, Transaction&> {
        using R = std::invoke_result_t<F&, Transaction&>;
        // The run that committed is the last one; its after-commit writes count.
        std::vector<Transaction::AfterWrite> after;
        const auto run = [&](const std::function<void(Transaction&)>& once) {
            if (beside) transactBeside(once);
            else transact(once);
        };
        if constexpr (std::is_void_v<R>) {
            run([&](Transaction& t) {
                body(t);
                after = t.afterWrites();
            });
            commitAfter(after);
        } else {
            std::optional<R> result;
            run([&](Transaction& t) {
                result.emplace(body(t));
                after = t.afterWrites();
            });
            commitAfter(after);
            return std::move(*result);
        }
    }
};

// ---- Helpers shared by back ends ----------------------------------------------
namespace docdb {

// True for [A-Za-z_][A-Za-z0-9_]*.
bool isPlainName(std::string_view name);
// Raises "invalid-argument" unless the id is a valid document id.
void checkDocumentId(std::string_view id);
// Raises "invalid-argument" unless the path names a collection; returns its segments.
std::vector<std::string> splitCollectionPath(std::string_view path);

// The order-preserving byte key of a value: comparing two keys as bytes
// (memcmp, shorter first) gives the value order described above. Its length
// and the work to build it grow linearly with the value, at any depth.
std::string sortKey(const Json& value);
// sortKey of the value stored as CBOR (as encodeDocument writes it), into
// `out`: a text, what indexes mostly hold, straight from its bytes.
void sortKeyOfStored(const std::uint8_t* first, const std::uint8_t* last, std::string& out);
// The first byte of every key of the value's kind.
std::uint8_t kindOf(const Json& value);

// Applies one write to the document as it stands (nullopt: missing) and
// returns the new document (nullopt: deleted). Resolves transforms with
// commitTime. Raises "not-found" for an update of a missing document and
// "invalid-argument" for a misplaced transform. A set in its stored form is
// expanded first (expandStored), or written as it is.
std::optional<Json> applyWrite(std::optional<Json> current, const Write& write,
                               const Json& commitTime);
// The same, taking a set's data rather than copying it.
std::optional<Json> applyWrite(std::optional<Json> current, Write&& write, const Json& commitTime);

// Raises "invalid-argument" unless the aggregation fits the query (filters
// only, plain field names, at most kMaxAggregateSums sums).
inline constexpr std::size_t kMaxAggregateSums = 8;
void checkAggregation(const Query& query, const Aggregation& aggregation);
// The aggregation computed over documents read: the reference every back
// end's own computation must equal.
std::vector<AggregateGroup> aggregateDocuments(const std::vector<DocumentSnapshot>& docs,
                                               const Aggregation& aggregation);
// Whether a value with this sort key forms a group (null, flag, number,
// timestamp or text), and the value a group's key stands for.
bool isGroupKey(std::string_view key);
Json groupValueOfKey(std::string_view key);
// The sum a value adds: its finite number, else nothing.
std::optional<double> summand(const Json& value);

// Raises "invalid-argument" when a query value or stored value holds a transform.
void checkNoTransforms(const Json& value);

// A document nests at most this many levels of maps and lists, its own map
// counting as the first (the hosted database allowed 20).
inline constexpr int kMaxDocumentDepth = 128;
// Raises "invalid-argument" for document data nested deeper than that; every
// back end checks each write with it, so all refuse alike.
void checkDocumentDepth(const Json& data);

// `data` in the stored form, refused as a set of it would be ("invalid-argument"
// for no map, too deep, or a value no document holds); a field transform,
// resolved only at commit, is refused here too.
StoredForm storedForm(const Json& data);
// A set in its stored form made an ordinary one, for a back end that reads
// `data`.
void expandStored(Write& write);
void expandStored(std::vector<Write>& writes);

}  // namespace docdb

}  // namespace tallyvo
