/*
 * Turns the calls made on references, queries, batches and transactions into Write values and
 * Query copies, and hands them to the DocumentDatabase they came from. The docdb helpers then give
 * those values their meaning: applyWrite works out the document a write leaves behind, sortKey
 * turns a value into bytes whose order is the value order, and aggregateDocuments groups and sums
 * documents already read. The closing functions decide which indexes a set of query shapes needs.
 * Field transforms travel as tagged binary values until applyWrite resolves them against the old
 * document and the commit time. Bad input raises InvalidArgument, mostly before the database is
 * called.
 */
#include "platform/database/document_db.h"
#include "platform/database/backend_support.h"
#include "platform/database/stored_form.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include <QRandomGenerator>

namespace tallyvo {

namespace {

// The write of a set, whole or merged.
Write setWrite(const DocumentRef& doc, Json data, SetOptions options) {
    return Write{options.isMerge() ? WriteKind::Merge : WriteKind::Set, doc.collectionPath(), doc.id(), std::move(data)};
}

DatabaseError invalid(const std::string& message) {
    return DatabaseError(DatabaseError::Code::InvalidArgument, message);
}

// Copies the bytes out without their subtype. The value must be binary, which callers settle first
// through hasSubtype, since get_binary throws on anything else.
Json::binary_t::container_type bytesOf(const Json& value) {
    return static_cast<const Json::binary_t::container_type&>(value.get_binary());
}

// A binary value with no subtype at all matches nothing here, so plain bytes a caller stores are
// not taken for a transform.
bool hasSubtype(const Json& value, std::uint8_t subtype) {
    if (!value.is_binary()) return false;
    const auto& b = value.get_binary();
    return b.has_subtype() && b.subtype() == subtype;
}

}  // namespace

// ---- Errors --------------------------------------------------------------------

DatabaseError::DatabaseError(Code code, const std::string& message)
    : std::runtime_error(std::string(codeName(code)) + ": " + message), code_(code) {}

std::string_view DatabaseError::codeName(Code code) {
    switch (code) {
        case Code::NotFound: return "not-found";
        case Code::InvalidArgument: return "invalid-argument";
        case Code::FailedPrecondition: return "failed-precondition";
        case Code::Aborted: return "aborted";
        case Code::Unavailable: return "unavailable";
        case Code::DataLoss: return "data-loss";
        case Code::PermissionDenied: return "permission-denied";
        case Code::Unauthenticated: return "unauthenticated";
        case Code::ResourceExhausted: return "resource-exhausted";
        case Code::Internal: return "internal";
    }
    // Reached only by a code outside the enumeration. The switch has no default, so a compiler can
    // still warn when a new code is left without a name.
    return "internal";
}

// ---- Field transforms ---------------------------------------------------------

Json FieldValue::serverTimestamp() {
    // The subtype alone carries the meaning, so the payload stays empty. The actual time is put in
    // by resolve or resolveInPlace, which gives all such fields of one write the same commitTime.
    return Json::binary(Json::binary_t::container_type{}, kServerTimestampSubtype);
}

namespace {
// Packs the operand as one kind byte and eight bytes, lowest first. A whole 1 becomes 'i', 1 and
// seven zero bytes. incrementOperand reads the same layout, so the two must change together.
Json incrementValue(char kind, std::uint64_t bits) {
    Json::binary_t::container_type bytes(9);
    bytes[0] = static_cast<std::uint8_t>(kind);
    for (int i = 0; i < 8; ++i) bytes[1 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return Json::binary(std::move(bytes), kIncrementSubtype);
}

// The operand of an increment sentinel: a whole or a real number.
Json incrementOperand(const Json& sentinel) {
    const auto bytes = bytesOf(sentinel);
    // Any binary value with the increment subtype gets this far, also one that was not made by
    // FieldValue::increment, so the length is checked before the bytes are read.
    if (bytes.size() != 9) throw invalid("malformed increment");
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(bytes[1 + i]) << (8 * i);
    if (bytes[0] == 'i') return Json(static_cast<std::int64_t>(bits));
    if (bytes[0] == 'r') return Json(std::bit_cast<double>(bits));
    throw invalid("malformed increment");
}
}  // namespace

// The kind byte keeps whole and real operands apart: increment(1) can stay a whole number when
// added to one, while increment(1.0) makes the result a double. Negative steps survive the
// unsigned cast because the bits are cast back unchanged.
Json FieldValue::increment(std::int64_t by) { return incrementValue('i', static_cast<std::uint64_t>(by)); }
Json FieldValue::increment(double by) { return incrementValue('r', std::bit_cast<std::uint64_t>(by)); }
bool FieldValue::isServerTimestamp(const Json& value) { return hasSubtype(value, kServerTimestampSubtype); }
bool FieldValue::isIncrement(const Json& value) { return hasSubtype(value, kIncrementSubtype); }
bool FieldValue::isTransform(const Json& value) { return isServerTimestamp(value) || isIncrement(value); }

// ---- Snapshots ----------------------------------------------------------------

const Json& DocumentSnapshot::data() const {
    // A missing document yields this shared empty map, so the returned reference stays valid and
    // callers can iterate it without asking first whether the document exists.
    static const Json kEmpty = Json::object();
    return data_ ? *data_ : kEmpty;
}

// Moves the data out instead of copying it. Afterwards the held value is null and no longer a map,
// so get finds no field; read what is needed from the snapshot before calling this.
Json DocumentSnapshot::takeData() { return data_ ? std::move(*data_) : Json::object(); }

// Returns a pointer into the snapshot's own data, good only while the snapshot lives and its data
// has not been taken. nullptr means the field or the document is absent; a field stored as null
// gives a pointer to a null value.
const Json* DocumentSnapshot::get(std::string_view field) const {
    if (!data_ || !data_->is_object()) return nullptr;
    auto it = data_->find(field);
    return it == data_->end() ? nullptr : &*it;
}

// ---- Listener handle ----------------------------------------------------------

ListenerRegistration& ListenerRegistration::operator=(ListenerRegistration&& other) noexcept {
    // Without this test a self-assignment would remove the very listener it is meant to keep. The
    // listener held so far is removed before the new one is taken over, so a handle never stands
    // for two.
    if (this != &other) {
        remove();
        control_ = std::move(other.control_);
    }
    return *this;
}

void ListenerRegistration::remove() {
    // The control is moved out first, so a second call finds nothing to do, and the local keeps it
    // alive while its own remove runs.
    if (auto c = std::move(control_)) c->remove();
}

// ---- Queries ------------------------------------------------------------------

Query::Query(DocumentDatabase* db, std::string collectionPath)
    : db_(db), path_(std::move(collectionPath)) {}

Query Query::where(std::string_view field, std::string_view op, Json value) const {
    FilterOp parsed;
    if (op == "==") parsed = FilterOp::Equal;
    else if (op == ">") parsed = FilterOp::GreaterThan;
    else if (op == ">=") parsed = FilterOp::GreaterOrEqual;
    else if (op == "<=") parsed = FilterOp::LessOrEqual;
    else throw invalid("unsupported operator");
    return where(field, parsed, std::move(value));
}

// Builds a new query and leaves this one as it was, so a base query can be shared and refined in
// several ways. Checks run here, so a bad filter fails where it is written and not when the query
// runs.
Query Query::where(std::string_view field, FilterOp op, Json value) const {
    if (!docdb::isPlainName(field)) throw invalid("bad field name");
    // Looks inside maps and lists too. sortKey would also refuse a transform, but only once the
    // query is being run.
    docdb::checkNoTransforms(value);
    // A range stays within the kind of its value, and null has no second value to range over. NaN
    // sorts below every other number in the keys, so a range from it would silently take in all
    // numbers. Equality with either works, as it compares whole keys.
    if (op != FilterOp::Equal) {
        if (value.is_null()) throw invalid("null can only be compared with ==");
        if (value.is_number_float() && std::isnan(value.get<double>()))
            throw invalid("NaN can only be compared with ==");
    }
    Query q = *this;
    q.filters_.push_back(Filter{std::string(field), op, std::move(value)});
    return q;
}

Query Query::orderBy(std::string_view field, Direction direction) const {
    if (!docdb::isPlainName(field)) throw invalid("bad field name");
    // Change order sorts by version alone, and sqlOrder returns before it looks at the orders.
    // changedAfter makes the same check from its side, so the two exclude each other whichever is
    // called first.
    if (changedAfter_) throw invalid("a query in change order takes no other order");
    Query q = *this;
    q.orders_.push_back(Order{std::string(field), direction});
    return q;
}

Query Query::limit(std::int64_t count) const {
    // Zero is refused as well, so no limit is expressed by not calling this, never by a special
    // number.
    if (count <= 0) throw invalid("limit must be positive");
    Query q = *this;
    q.limit_ = count;
    return q;
}

Query Query::changedAfter(std::int64_t version) const {
    if (version < 0) throw invalid("a version is never negative");
    if (!orders_.empty()) throw invalid("a query in change order takes no other order");
    Query q = *this;
    q.changedAfter_ = version;
    return q;
}

QuerySnapshot Query::get() const { return db_->runQuery(*this); }

void Query::forEach(const std::function<void(const DocumentSnapshot&)>& each) const { db_->runQueryEach(*this, each); }

std::vector<AggregateGroup> Query::aggregate(const Aggregation& aggregation) const {
    docdb::checkAggregation(*this, aggregation);
    return db_->runAggregate(*this, aggregation);
}

ListenerRegistration Query::snapshots(SnapshotCallback onNext, ErrorCallback onError) const {
    return db_->listen(*this, std::move(onNext), std::move(onError));
}

// ---- References ---------------------------------------------------------------

CollectionRef::CollectionRef(DocumentDatabase* db, std::string path) : Query(db, std::move(path)) {
    // Reads path_ and not the parameter, which has been moved into the base by now. Splitting also
    // validates, so a path such as "users/u1", which ends at a document, throws here.
    id_ = docdb::splitCollectionPath(path_).back();
}

DocumentRef CollectionRef::doc(std::string_view id) const { return DocumentRef(db_, path_, std::string(id)); }
DocumentRef CollectionRef::doc() const { return DocumentRef(db_, path_, DocumentDatabase::generateId()); }

// The id is random and the write is a plain set, so nothing checks whether a document already
// stands there. The reference is returned only after the set has gone through; a failure throws
// and the id is lost.
DocumentRef CollectionRef::add(const Json& data) const {
    DocumentRef ref = doc();
    ref.set(data);
    return ref;
}

DocumentRef::DocumentRef(DocumentDatabase* db, std::string collectionPath, std::string id)
    : db_(db), parent_(std::move(collectionPath)), id_(std::move(id)) {
    // Called for its checks alone. As every DocumentRef passes through here, later code can join
    // the collection path and the id with "/" and split them again without ambiguity.
    docdb::splitCollectionPath(parent_);
    docdb::checkDocumentId(id_);
}

CollectionRef DocumentRef::parent() const { return CollectionRef(db_, parent_); }

CollectionRef DocumentRef::collection(std::string_view id) const {
    // The id is not checked on its own: the CollectionRef constructor splits and checks the whole
    // joined path. An id holding slashes is therefore accepted when the result is still a valid
    // collection path.
    return CollectionRef(db_, path() + "/" + std::string(id));
}

DocumentSnapshot DocumentRef::get() const { return db_->getDocument(*this); }

void DocumentRef::set(const Json& data, SetOptions options) const {
    db_->commit({setWrite(*this, data, options)});
}

void DocumentRef::update(const Json& data) const {
    db_->commit({Write{WriteKind::Update, parent_, id_, data}});
}

// The null data is never looked at, because applyWrite returns for a Delete before it requires a
// map.
void DocumentRef::remove() const { db_->commit({Write{WriteKind::Delete, parent_, id_, Json()}}); }

// ---- Batches and transactions -------------------------------------------------

WriteBatch& WriteBatch::set(const DocumentRef& doc, const Json& data, SetOptions options) {
    writes_.push_back(setWrite(doc, data, options));
    return *this;
}

WriteBatch& WriteBatch::update(const DocumentRef& doc, const Json& data) {
    writes_.push_back(Write{WriteKind::Update, doc.collectionPath(), doc.id(), data});
    return *this;
}

WriteBatch& WriteBatch::remove(const DocumentRef& doc) {
    writes_.push_back(Write{WriteKind::Delete, doc.collectionPath(), doc.id(), Json()});
    return *this;
}

void WriteBatch::commit() {
    // The writes leave the batch before the commit starts, so the batch is empty afterwards even
    // when the commit throws. Calling commit again does not send them twice, and a caller that
    // wants a retry has to add them anew.
    std::vector<Write> writes;
    writes.swap(writes_);
    db_->commit(std::move(writes));
}

DocumentSnapshot Transaction::get(const DocumentRef& doc) {
    // The buffered writes are not passed to the reader, so a read after a write could not take
    // them into account. The rule makes that an error for get, prefetch and peek alike. Writes
    // added with afterCommit do not count, as they are kept in after_.
    if (!writes_.empty()) throw invalid("a transaction must read before it writes");
    return reader_.get(doc);
}

QuerySnapshot Transaction::get(const Query& query) {
    if (!writes_.empty()) throw invalid("a transaction must read before it writes");
    return reader_.get(query);
}

void Transaction::prefetch(const std::vector<DocumentRef>& docs, const std::vector<Query>& queries,
                           const std::vector<DocumentRef>& peeks) {
    if (!writes_.empty()) throw invalid("a transaction must read before it writes");
    // With nothing to fetch the reader is not called at all, so callers may pass lists they built
    // without checking whether they came out empty.
    if (!docs.empty() || !queries.empty() || !peeks.empty()) reader_.prefetch(docs, queries, peeks);
}

DocumentSnapshot Transaction::peek(const DocumentRef& doc) {
    if (!writes_.empty()) throw invalid("a transaction must read before it writes");
    return reader_.peek(doc);
}

Transaction& Transaction::set(const DocumentRef& doc, Json data, SetOptions options) {
    writes_.push_back(setWrite(doc, std::move(data), options));
    return *this;
}

// Queues a document that storedForm has already checked and encoded. Its data stays null until
// expandStored decodes it; applyWrite needs that done first, or it refuses the write because null
// is not a map.
Transaction& Transaction::set(const DocumentRef& doc, StoredForm stored) {
    if (!stored) throw invalid("no document to set");
    writes_.push_back(Write{WriteKind::Set, doc.collectionPath(), doc.id(), Json(), std::move(stored)});
    return *this;
}

Transaction& Transaction::update(const DocumentRef& doc, Json data) {
    writes_.push_back(Write{WriteKind::Update, doc.collectionPath(), doc.id(), std::move(data)});
    return *this;
}

Transaction& Transaction::remove(const DocumentRef& doc) {
    writes_.push_back(Write{WriteKind::Delete, doc.collectionPath(), doc.id(), Json()});
    return *this;
}

Transaction& Transaction::afterCommit(const DocumentRef& doc, const Json& data, SetOptions options, Failure onFailure) {
    // Kept apart from writes_, so it is not part of the transaction's own writes. commitAfter
    // performs it later, and a failure then reaches onFailure instead of the code that ran the
    // transaction.
    after_.push_back(AfterWrite{setWrite(doc, data, options), std::move(onFailure)});
    return *this;
}

// ---- The database -------------------------------------------------------------

void DocumentDatabase::commitAfter(const std::vector<Transaction::AfterWrite>& after) {
    // Nothing is left to do when the database itself takes on such writes, or when this thread
    // noted exactly this list as already committed. The second test also clears the note, so it
    // can be used only once.
    if (after.empty() || commitsAfterWrites()) return;
    if (docdb::takeAfterWritesCommitted(after)) return;
    for (const auto& a : after) {
        // Each write is its own commit, so one failing does not hold back those after it. The
        // exception ends here: without an onFailure it goes unnoticed.
        try {
            commit({a.write});
        } catch (const std::exception& e) {
            if (a.onFailure) a.onFailure(e);
        }
    }
}

// Reads every matching document in full and groups in memory, so the cost grows with the documents
// matched and not with the number of groups.
std::vector<AggregateGroup> DocumentDatabase::runAggregate(const Query& query, const Aggregation& aggregation) {
    return docdb::aggregateDocuments(runQuery(query).docs(), aggregation);
}

// Results keep the order of the arguments, so docs[i] answers the i-th reference and queries[i]
// the i-th query. Each is a read of its own, and the first one that throws ends the whole call.
DocumentDatabase::ReadResults DocumentDatabase::readTogether(const std::vector<DocumentRef>& docs,
                                                             const std::vector<Query>& queries) {
    ReadResults out;
    out.docs.reserve(docs.size());
    for (const auto& d : docs) out.docs.push_back(getDocument(d));
    out.queries.reserve(queries.size());
    for (const auto& q : queries) out.queries.push_back(runQuery(q));
    return out;
}

CollectionRef DocumentDatabase::collection(std::string_view path) {
    return CollectionRef(this, std::string(path));
}

DocumentRef DocumentDatabase::doc(std::string_view path) {
    const auto slash = path.rfind('/');
    // The last slash parts the id from its collection: "users/u1/notes/n1" gives "users/u1/notes"
    // and "n1". Both halves are then checked by the DocumentRef constructor.
    if (slash == std::string_view::npos) throw invalid("not a document path");
    return DocumentRef(this, std::string(path.substr(0, slash)), std::string(path.substr(slash + 1)));
}

std::string DocumentDatabase::generateId() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string id(20, ' ');
    auto* rng = QRandomGenerator::system();
    // The bound is exclusive and equals the 62 characters of the alphabet, so the array's closing
    // zero is never picked. Both must change together. Twenty characters give about 119 random
    // bits, which is why add can do without looking for a clash.
    for (char& c : id) c = kAlphabet[rng->bounded(62)];
    return id;
}

// ---- Helpers ------------------------------------------------------------------
namespace docdb {

// Accepts ASCII letters, digits and underscores, not starting with a digit, whatever the locale.
// Field names are handed to the key expressions that sqlFilters and sqlOrder join into SQL text,
// so widening this set affects them too.
bool isPlainName(std::string_view name) {
    if (name.empty()) return false;
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!alpha(name[0])) return false;
    return std::all_of(name.begin(), name.end(),
                       [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

void checkDocumentId(std::string_view id) {
    // The length is counted in bytes, not characters. A slash would shift the segments of every
    // path holding the id, since splitCollectionPath tells collections from documents by position
    // alone.
    if (id.empty() || id.size() > 1500 || id == "." || id == ".." ||
        id.find('/') != std::string_view::npos || id.find('\0') != std::string_view::npos)
        throw invalid("bad document id");
}

std::vector<std::string> splitCollectionPath(std::string_view path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        // Empty segments are kept, so "a//b" gives three and fails on the empty id in the middle;
        // an empty path gives one empty segment and fails as a collection id.
        segments.emplace_back(path.substr(start, slash == std::string_view::npos ? path.npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // Collections and documents alternate, starting with a collection: "users/u1/notes" has three
    // segments and names a collection, "users/u1" has two and names a document.
    if (segments.size() % 2 == 0) throw invalid("not a collection path");
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i % 2 == 0) {
            if (!isPlainName(segments[i])) throw invalid("bad collection id");
        } else {
            checkDocumentId(segments[i]);
        }
    }
    return segments;
}

namespace {

// The first byte of every sort key, so these numbers set the order between kinds: null before
// flags, numbers, timestamps and so on. sqlFilters uses the byte plus one as the open upper end of
// a range, which needs a gap after each. kGroupableBelow in the header repeats the value of
// kBytes, so the two must stay equal.
enum Kind : std::uint8_t {
    kNull = 0x10,
    kFlag = 0x20,
    kNumber = 0x30,
    kTimestamp = 0x40,
    kText = 0x50,
    kBytes = 0x60,
    kList = 0x70,
    kMap = 0x80,
};

// Doubles as unsigned integers whose order is the numeric order; NaN first.
std::uint64_t orderedDouble(double d) {
    if (std::isnan(d)) return 0;
    if (d == 0) d = 0.0;  // -0 equals 0
    const auto bits = std::bit_cast<std::uint64_t>(d);
    // Positive numbers get the top bit set; negative ones are inverted in full, so that a larger
    // magnitude sorts lower. 1.0 is 0x3FF0000000000000 and becomes 0xBFF0000000000000, while -1.0
    // becomes 0x400FFFFFFFFFFFFF and sorts before it.
    return (bits & (1ULL << 63)) ? ~bits : bits | (1ULL << 63);
}

// Flipping the sign bit puts negative numbers first when compared as unsigned: -1 becomes
// 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000.
std::uint64_t orderedSigned(std::int64_t v) { return static_cast<std::uint64_t>(v) ^ (1ULL << 63); }

// Inside a list or map every element is followed by 0x00 0x01 and its 0x00
// bytes are written 0x00 0xFF, so element-by-element comparison survives
// concatenation. An element that is itself a list or map starts with its
// kind byte, never 0x00, so its end is seen without escaping it again: one
// level of escaping serves every depth and keys stay linear in the value.
// (A list or map of plain values keeps the key it always had.)
struct KeyWriter {
    std::string& out;

    void put(char c, bool nested) {
        out.push_back(c);
        if (nested && c == '\0') out.push_back(static_cast<char>(0xFF));
    }
    void put(const char* p, std::size_t n, bool nested) {
        if (!nested) {
            out.append(p, n);
            return;
        }
        for (std::size_t i = 0; i < n; ++i) put(p[i], true);
    }
    void putBigEndian(std::uint64_t v, int bytes, bool nested) {
        for (int i = bytes - 1; i >= 0; --i) put(static_cast<char>(v >> (8 * i)), nested);
    }
    // The end mark 0x00 0x01 sorts below an escaped zero byte, 0x00 0xFF, and below any other
    // byte, so in a list "a" comes before both "a" followed by a zero byte and "ab".
    void endElement() {
        out.push_back('\0');
        out.push_back('\1');
    }
    // A map key; the empty one as 0x00 0x02, apart from the end of its map.
    void putMapKey(const std::string& key) {
        if (key.empty()) {
            out.push_back('\0');
            out.push_back('\2');
        } else {
            put(key.data(), key.size(), true);
        }
        endElement();
    }

    // A number as its nearest double plus the exact remainder of a whole
    // number, so whole numbers beyond 2^53 still order and compare exactly.
    void putNumber(const Json& v, bool nested) {
        double d;
        std::int64_t rest = 0;
        if (v.is_number_float()) {
            d = v.get<double>();
        } else if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            d = static_cast<double>(u);
            // The difference is taken in 128 bits because the rounded double can lie outside the
            // integer's own range: the largest unsigned value rounds up to 2^64 and leaves -1. For
            // 2^53 + 1 the double is 2^53 and the rest is 1. A real number keeps rest 0, so 3 and
            // 3.0 get the same key.
            rest = static_cast<std::int64_t>(static_cast<__int128>(u) - static_cast<__int128>(d));
        } else {
            const auto i = v.get<std::int64_t>();
            d = static_cast<double>(i);
            rest = static_cast<std::int64_t>(static_cast<__int128>(i) - static_cast<__int128>(d));
        }
        out.push_back(static_cast<char>(kNumber));
        putBigEndian(orderedDouble(d), 8, nested);
        putBigEndian(orderedSigned(rest), 8, nested);
    }

    void value(const Json& v, bool nested) {
        switch (v.type()) {
            case Json::value_t::null: out.push_back(static_cast<char>(kNull)); return;
            case Json::value_t::boolean:
                out.push_back(static_cast<char>(kFlag));
                put(v.get<bool>() ? '\1' : '\0', nested);
                return;
            case Json::value_t::number_integer:
            case Json::value_t::number_unsigned:
            case Json::value_t::number_float: putNumber(v, nested); return;
            case Json::value_t::string: {
                const auto& text = v.get_ref<const std::string&>();
                out.push_back(static_cast<char>(kText));
                put(text.data(), text.size(), nested);
                return;
            }
            case Json::value_t::binary: {
                // Must come before the value is taken for plain bytes, or an unresolved transform
                // would get a key and be compared like stored data.
                if (FieldValue::isTransform(v)) throw invalid("a field transform is not a value");
                if (auto ts = timestampOf(v)) {
                    out.push_back(static_cast<char>(kTimestamp));
                    // Seconds may be negative for times before the epoch, hence the flipped sign
                    // bit. The nanoseconds follow in four bytes and decide only between equal
                    // seconds.
                    putBigEndian(orderedSigned(ts->seconds), 8, nested);
                    putBigEndian(static_cast<std::uint32_t>(ts->nanos), 4, nested);
                    return;
                }
                const auto& b = v.get_binary();
                out.push_back(static_cast<char>(kBytes));
                // Bytes with different subtypes thus never share a key, except that having none
                // counts the same as having subtype 0.
                put(static_cast<char>(b.has_subtype() ? b.subtype() : 0), nested);
                put(reinterpret_cast<const char*>(b.data()), b.size(), nested);
                return;
            }
            case Json::value_t::array:
                out.push_back(static_cast<char>(kList));
                for (const auto& e : v) {
                    value(e, true);
                    endElement();
                }
                return;
            case Json::value_t::object: {
                out.push_back(static_cast<char>(kMap));
                std::vector<Json::const_iterator> entries;
                entries.reserve(v.size());
                for (auto it = v.begin(); it != v.end(); ++it) entries.push_back(it);
                // Members may be held in the order they were added, so they are sorted by name
                // first: two maps with the same members get the same key however they were built.
                std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
                for (const auto& it : entries) {
                    putMapKey(it.key());
                    value(it.value(), true);
                    endElement();
                }
                return;
            }
            case Json::value_t::discarded: break;
        }
        throw invalid("unsupported value");
    }
};

// Whether the value holds a discarded value anywhere (what a failed
// lenient parse gives): stored, it would make its document unreadable.
bool holdsDiscarded(const Json& value) {
    if (value.is_discarded()) return true;
    if (value.is_structured())
        for (const auto& e : value)
            if (holdsDiscarded(e)) return true;
    return false;
}

// Whether the value nests more than `room` levels of maps and lists.
bool deeperThan(const Json& value, int room) {
    if (!value.is_structured()) return false;
    if (room == 0) return true;
    for (const auto& e : value)
        if (deeperThan(e, room - 1)) return true;
    return false;
}

}  // namespace

std::string sortKey(const Json& value) {
    std::string out;
    KeyWriter{out}.value(value, false);
    return out;
}

// Gives the key sortKey would give for the decoded value, into a buffer the caller can reuse.
void sortKeyOfStored(const std::uint8_t* first, const std::uint8_t* last, std::string& out) {
    out.clear();
    CborCursor c{first, last};
    std::uint8_t major = 0;
    std::uint64_t length = 0;
    // A CBOR text whose length fills the rest exactly can be copied behind its kind byte without
    // building a Json value. Anything else, including a text whose length does not match, goes
    // through fromCbor.
    if (c.head(major, length) && major == 3 && length == static_cast<std::uint64_t>(c.end - c.p)) {
        out.push_back(static_cast<char>(kText));
        out.append(reinterpret_cast<const char*>(c.p), static_cast<std::size_t>(length));
        return;
    }
    KeyWriter{out}.value(fromCbor(first, last), false);
}

void checkDocumentDepth(const Json& data) {
    if (deeperThan(data, kMaxDocumentDepth))
        throw invalid("a document may nest at most " + std::to_string(kMaxDocumentDepth) +
                      " levels of maps and lists");
}

std::uint8_t kindOf(const Json& value) { return static_cast<std::uint8_t>(sortKey(value)[0]); }

// ---- Aggregates -------------------------------------------------------------------

void checkAggregation(const Query& query, const Aggregation& aggregation) {
    // An order, a limit or a starting version would be ignored by the grouping or change what is
    // counted, so they are refused instead of dropped.
    if (!query.orders().empty() || query.limitCount() || query.changedAfterVersion())
        throw invalid("an aggregation takes a query of filters only");
    if (aggregation.sums.size() > kMaxAggregateSums) throw invalid("too many sums in one aggregation");
    for (const auto& f : aggregation.sums)
        if (!isPlainName(f)) throw invalid("bad field name");
    if (aggregation.groupBy && !isPlainName(*aggregation.groupBy)) throw invalid("bad field name");
}

// Only finite numbers are summed, since one NaN or infinity would spoil the total of its whole
// group. A document left out here is still counted in its group.
std::optional<double> summand(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    const double d = value.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

bool isGroupKey(std::string_view key) {
    return !key.empty() && static_cast<std::uint8_t>(key[0]) < kBytes;
}

// Turns a group's key back into a value, so it accepts only keys of whole values as sortKey writes
// them, without the escapes used inside lists and maps. The text case can therefore take
// everything after the kind byte as it stands.
Json groupValueOfKey(std::string_view key) {
    if (!isGroupKey(key)) throw invalid("not a group value");
    auto bigEndian = [&](std::size_t at, int bytes) {
        if (key.size() < at + static_cast<std::size_t>(bytes)) throw invalid("short value key");
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<std::uint8_t>(key[at + i]);
        return v;
    };
    switch (static_cast<std::uint8_t>(key[0])) {
        case kNull: return nullptr;
        case kFlag: return bigEndian(1, 1) != 0;
        case kNumber: {
            const std::uint64_t ordered = bigEndian(1, 8);
            // Undoes orderedDouble: 0xBFF0000000000000 has its top bit set, and clearing it gives
            // 1.0 again. The remainder behind these eight bytes is not read, so a whole number
            // beyond 2^53 comes back as its nearest double.
            const std::uint64_t bits = (ordered & (1ULL << 63)) ? ordered & ~(1ULL << 63) : ~ordered;
            return std::bit_cast<double>(bits);
        }
        case kTimestamp:
            return makeTimestamp(Timestamp{static_cast<std::int64_t>(bigEndian(1, 8) ^ (1ULL << 63)),
                                           static_cast<std::int32_t>(bigEndian(9, 4))});
        case kText: return std::string(key.substr(1));
    }
    throw invalid("not a group value");
}

std::vector<AggregateGroup> aggregateDocuments(const std::vector<DocumentSnapshot>& docs,
                                               const Aggregation& aggregation) {
    const std::size_t width = aggregation.sums.size();
    std::map<std::string, AggregateGroup> groups;
    // Without a grouping all documents fall into one group, made up front so that a query matching
    // nothing still returns one row of zero sums. With a grouping, no documents means no rows.
    if (!aggregation.groupBy) groups[""].sums.assign(width, 0.0);
    for (const auto& doc : docs) {
        std::string key;
        if (aggregation.groupBy && *aggregation.groupBy == kDocumentIdGroup) {
            key = sortKey(Json(doc.id()));
        } else if (aggregation.groupBy) {
            const Json* v = doc.get(*aggregation.groupBy);
            // Documents without the field, or holding bytes, a list or a map in it, belong to no
            // group and are counted nowhere.
            if (v == nullptr) continue;
            key = sortKey(*v);
            if (!isGroupKey(key)) continue;
        }
        // Grouping goes by sort key, so 3 and 3.0 meet in one group, and the map returns the
        // groups in value order. The value shown is rebuilt from the key, which makes every number
        // group a double.
        auto [it, fresh] = groups.try_emplace(key);
        AggregateGroup& g = it->second;
        if (fresh) {
            g.value = aggregation.groupBy ? groupValueOfKey(key) : Json();
            g.sums.assign(width, 0.0);
        }
        ++g.count;
        for (std::size_t i = 0; i < width; ++i)
            if (const Json* v = doc.get(aggregation.sums[i]))
                if (auto d = summand(*v)) g.sums[i] += *d;
    }
    std::vector<AggregateGroup> out;
    out.reserve(groups.size());
    for (auto& [key, g] : groups) out.push_back(std::move(g));
    return out;
}

void checkNoTransforms(const Json& value) {
    if (FieldValue::isTransform(value)) throw invalid("a field transform is not allowed here");
    if (value.is_structured())
        for (const auto& e : value) checkNoTransforms(e);
}

namespace {

bool isWholeValue(const Json& v) {
    return v.is_number_integer() ||
           (v.is_number_unsigned() &&
            v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

Json applyIncrement(const Json* base, const Json& sentinel) {
    const Json operand = incrementOperand(sentinel);
    if (base == nullptr || !base->is_number()) return operand;
    if (isWholeValue(*base) && operand.is_number_integer()) {
        // Whole plus whole stays whole while it fits in 64 bits. The largest signed value plus 1
        // overflows, so the sum falls through to doubles and gives about 9.22e18 instead of
        // wrapping to a negative number.
        std::int64_t sum;
        if (!__builtin_add_overflow(base->get<std::int64_t>(), operand.get<std::int64_t>(), &sum))
            return Json(sum);
    }
    return Json(base->get<double>() + operand.get<double>());
}

// A value as written, with transforms resolved against the value that stood
// at the same path before the write (base; nullptr when absent).
Json resolve(const Json& value, const Json* base, const Json& commitTime) {
    if (FieldValue::isServerTimestamp(value)) return commitTime;
    if (FieldValue::isIncrement(value)) return applyIncrement(base, value);
    if (value.is_array()) {
        // An element of a list has no earlier value to be matched with, so transforms are refused
        // anywhere inside it.
        checkNoTransforms(value);
        return value;
    }
    if (!value.is_object()) return value;
    // The keys of a map are distinct: appended in order, since looking each
    // up would cost the square of a large map's size.
    Json out = Json::object();
    auto& members = *out.get_ptr<Json::object_t*>();
    members.reserve(value.size());
    // When the old value was not a map, the members below it have no base, and an increment among
    // them simply becomes its operand.
    const Json* baseMap = base != nullptr && base->is_object() ? base : nullptr;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const Json* inner = nullptr;
        if (baseMap != nullptr) {
            auto found = baseMap->find(it.key());
            if (found != baseMap->end()) inner = &*found;
        }
        members.emplace_back(it.key(), resolve(it.value(), inner, commitTime));
    }
    return out;
}

// Changes target in place, going down only where both sides hold a map; anywhere else the patch
// value replaces the old one. Merging {a:{x:5}} into {a:{x:1,y:2}} gives {a:{x:5,y:2}}. Merging an
// empty map into an existing map changes nothing.
void mergeInto(Json& target, const Json& patch, const Json& commitTime) {
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        auto found = target.find(it.key());
        const bool present = found != target.end();
        if (it.value().is_object() && !FieldValue::isTransform(it.value()) && present && found->is_object()) {
            mergeInto(*found, it.value(), commitTime);
        } else {
            // Resolved into a value of its own before the assignment, since an increment still has
            // to read the old value that the assignment overwrites.
            Json resolved = resolve(it.value(), present ? &*found : nullptr, commitTime);
            if (present) *found = std::move(resolved);
            else target[it.key()] = std::move(resolved);
        }
    }
}

// As resolve with no base, in place.
void resolveInPlace(Json& value, const Json& commitTime) {
    if (FieldValue::isServerTimestamp(value)) {
        value = commitTime;
        return;
    }
    if (FieldValue::isIncrement(value)) {
        value = applyIncrement(nullptr, value);
        return;
    }
    if (value.is_array()) {
        checkNoTransforms(value);
        return;
    }
    if (!value.is_object()) return;
    for (auto it = value.begin(); it != value.end(); ++it) resolveInPlace(*it, commitTime);
}

}  // namespace

namespace {

// What a set's data holds that its writing must see, in one walk: a
// restore's commits set thousands of documents.
struct SetData {
    bool tooDeep = false, discarded = false, transforms = false;
};

// Collects in one pass what deeperThan, holdsDiscarded and checkNoTransforms would each walk the
// data for. It goes no deeper than the room given, so what lies below a level that is too deep is
// not reported; callers must look at tooDeep first.
void survey(const Json& value, int room, SetData& found) {
    if (value.is_discarded()) {
        found.discarded = true;
        return;
    }
    if (!value.is_structured()) {
        if (value.is_binary() && FieldValue::isTransform(value)) found.transforms = true;
        return;
    }
    if (room == 0) {
        found.tooDeep = true;
        return;
    }
    for (const auto& e : value) survey(e, room - 1, found);
}

}  // namespace

std::optional<Json> applyWrite(std::optional<Json> current, Write&& write, const Json& commitTime) {
    // Only a set of a map takes the short way. The inner call passes write by its name, which
    // makes it an lvalue, so it reaches the const overload and does not call itself.
    if (write.kind != WriteKind::Set || !write.data.is_object()) return applyWrite(std::move(current), write, commitTime);
    SetData found;
    survey(write.data, kMaxDocumentDepth, found);
    // The survey applies the same depth rule, so this call throws; it is made for its message.
    if (found.tooDeep) checkDocumentDepth(write.data);
    if (found.discarded) throw invalid("unsupported value");
    // A set's data becomes the document as it is: taken, not copied.
    Json doc = std::move(write.data);
    if (found.transforms) resolveInPlace(doc, commitTime);
    return doc;
}

StoredForm storedForm(const Json& data) {
    if (!data.is_object()) throw invalid("document data must be a map");
    SetData found;
    survey(data, kMaxDocumentDepth, found);
    if (found.tooDeep) checkDocumentDepth(data);
    if (found.discarded) throw invalid("unsupported value");
    // The bytes are encoded before any commit, when neither the commit time nor the old document
    // is known, so there is nothing a transform could be resolved against.
    if (found.transforms) throw invalid("a field transform is not allowed here");
    return std::make_shared<const std::vector<std::uint8_t>>(encodeDocument(data));
}

// Dropping the stored form afterwards makes a second call harmless and leaves the decoded data as
// the only copy that counts.
void expandStored(Write& write) {
    if (!write.stored) return;
    write.data = decodeDocument(write.stored->data(), write.stored->size());
    write.stored.reset();
}

void expandStored(std::vector<Write>& writes) {
    for (Write& w : writes) expandStored(w);
}

std::optional<Json> applyWrite(std::optional<Json> current, const Write& write,
                               const Json& commitTime) {
    // Comes before the checks on the data, as a delete carries none. An empty result means that no
    // document stands there after the write, and deleting a missing document is no error.
    if (write.kind == WriteKind::Delete) return std::nullopt;
    if (!write.data.is_object()) throw invalid("document data must be a map");
    // Comes before the other walks, which recurse to the bottom of the data: once it has passed,
    // their depth is bounded.
    checkDocumentDepth(write.data);
    if (holdsDiscarded(write.data)) throw invalid("unsupported value");
    switch (write.kind) {
        case WriteKind::Set: return resolve(write.data, nullptr, commitTime);
        case WriteKind::Merge: {
            // A merge creates the document when there is none, where an update throws NotFound.
            Json doc = current ? std::move(*current) : Json::object();
            mergeInto(doc, write.data, commitTime);
            return doc;
        }
        case WriteKind::Update: {
            if (!current)
                throw DatabaseError(DatabaseError::Code::NotFound,
                                    "no document to update: " + write.collectionPath + "/" + write.id);
            Json doc = std::move(*current);
            for (auto it = write.data.begin(); it != write.data.end(); ++it) {
                auto found = doc.find(it.key());
                const bool present = found != doc.end();
                // Each named field is replaced whole, though increments inside still see the old
                // values. Updating {a:{x:1,y:2}} with {a:{x:5}} gives {a:{x:5}}, where a merge
                // would have kept y.
                Json resolved = resolve(it.value(), present ? &*found : nullptr, commitTime);
                if (present) *found = std::move(resolved);
                else doc[it.key()] = std::move(resolved);
            }
            return doc;
        }
        case WriteKind::Delete: break;
    }
    return std::nullopt;
}

}  // namespace docdb

namespace {

// The size test has to come first, as std::equal reads as many entries as the prefix has.
bool leads(const std::vector<std::string>& prefix, const std::vector<std::string>& entries) {
    return prefix.size() <= entries.size() && std::equal(prefix.begin(), prefix.end(), entries.begin());
}

// The id-order entry counts only in the last place, where readShape puts it.
bool inIdOrder(const std::vector<std::string>& shape) { return !shape.empty() && shape.back() == kIdOrderEntry; }

}  // namespace

// Drops what a shape only notes: summed fields marked with "#" and the id-order entry. The version
// entry stays, since it stands for a column.
std::vector<std::string> indexColumns(const std::vector<std::string>& entries) {
    std::vector<std::string> columns;
    for (const auto& e : entries)
        if (!e.empty() && e[0] != '#' && e != kIdOrderEntry) columns.push_back(e);
    return columns;
}

bool indexServes(const std::vector<std::string>& index, const std::vector<std::string>& shape) {
    const auto have = indexColumns(index);
    const auto want = indexColumns(shape);
    // An index on (a, b) serves a shape of (a), whose columns it starts with. A shape of (a) in id
    // order needs the index on exactly (a), because the longer one hands its rows over by b before
    // the id.
    return inIdOrder(shape) ? have == want : leads(want, have);
}

std::vector<IndexShape> servingIndexes(const std::vector<IndexShape>& shapes) {
    struct Keys {
        // For one collection, `all` holds each distinct list of columns, and `exact` those that
        // some shape also wants in id order.
        std::set<std::vector<std::string>> all, exact;
    };
    std::map<std::string, Keys> byCollection;
    for (const auto& s : shapes) {
        auto columns = indexColumns(s.entries);
        if (columns.empty()) continue;
        auto& keys = byCollection[s.collection];
        // Has to happen before the next insert, which moves the columns away.
        if (inIdOrder(s.entries)) keys.exact.insert(columns);
        keys.all.insert(std::move(columns));
    }
    std::vector<IndexShape> out;
    for (const auto& [collection, keys] : byCollection)
        for (const auto& k : keys.all) {
            const bool extended = std::any_of(keys.all.begin(), keys.all.end(), [&](const auto& o) {
                return o.size() > k.size() && leads(k, o);
            });
            // A list that begins a longer one is left out, since the longer index serves it too,
            // unless it is needed exactly. The shapes (a) and (a, b) give just (a, b); adding (a)
            // in id order brings (a) back beside it.
            if (!extended || keys.exact.count(k)) out.push_back(IndexShape{collection, k});
        }
    return out;
}

}  // namespace tallyvo
