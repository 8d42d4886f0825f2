#include "platform/database/backend_support.h"

#include <algorithm>
#include <cstdio>

namespace tallyvo::docdb {

namespace {
// The databases whose transactions the thread is inside, innermost last.
thread_local std::vector<const void*> tlsTransactionOwners;
}  // namespace

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
    return h;
}

std::string hex16(std::uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

void addShape(std::vector<std::string>& shape, const std::vector<std::string>& fields) {
    for (const auto& f : fields)
        if (std::find(shape.begin(), shape.end(), f) == shape.end()) shape.push_back(f);
}

SqlFilters sqlFilters(const Query& query, const KeyExpr& keyExpr, const BindKey& bind, const EqualKey& equal) {
    SqlFilters c;
    // Where a field is bounded on the other side by a value of the same
    // kind, that bound keeps the range within the kind already; a kind
    // condition the index cannot serve would be computed again each row.
    const auto boundedOtherSide = [&](const Filter& f, char kind) {
        const bool lower = f.op != FilterOp::LessOrEqual;
        return std::any_of(query.filters().begin(), query.filters().end(), [&](const Filter& o) {
            return o.field == f.field && o.op != FilterOp::Equal && (o.op != FilterOp::LessOrEqual) != lower &&
                   sortKey(o.value)[0] == kind;
        });
    };
    for (const auto& f : query.filters()) {
        const std::string expr = keyExpr(f.field);
        const std::string key = sortKey(f.value);
        // A range stays within its value's kind, as sort keys begin with it.
        const std::string kindLow(1, key[0]);
        const std::string kindHigh(1, static_cast<char>(key[0] + 1));
        const bool kindHeld = f.op != FilterOp::Equal && boundedOtherSide(f, key[0]);
        switch (f.op) {
            case FilterOp::Equal:
                c.conditions += " AND " + expr + (equal ? equal(key) : "=" + bind(key));
                c.eqFields.push_back(f.field);
                break;
            case FilterOp::GreaterThan:
                c.conditions += " AND " + expr + ">" + bind(key);
                if (!kindHeld) c.conditions += " AND " + expr + "<" + bind(kindHigh);
                c.rangeFields.push_back(f.field);
                break;
            case FilterOp::GreaterOrEqual:
                c.conditions += " AND " + expr + ">=" + bind(key);
                if (!kindHeld) c.conditions += " AND " + expr + "<" + bind(kindHigh);
                c.rangeFields.push_back(f.field);
                break;
            case FilterOp::LessOrEqual:
                c.conditions += " AND " + expr + "<=" + bind(key);
                if (!kindHeld) c.conditions += " AND " + expr + ">=" + bind(kindLow);
                c.rangeFields.push_back(f.field);
                break;
        }
        c.filtered.insert(f.field);
    }
    return c;
}

SqlOrder sqlOrder(const Query& query, const KeyExpr& keyExpr, const std::set<std::string>& filtered,
                  const KeyExpr& presentExpr) {
    SqlOrder o;
    if (const auto after = query.changedAfterVersion()) {
        // A whole number from the caller, never text: safe inline.
        o.conditions = " AND version > " + std::to_string(*after);
        o.clause = "version";
        o.fields.push_back(kVersionEntry);
        return o;
    }
    Direction last = Direction::Ascending;
    for (const auto& by : query.orders()) {
        const std::string expr = keyExpr(by.field);
        if (!filtered.count(by.field))
            o.conditions += " AND " + (presentExpr ? presentExpr(by.field) : expr) + " IS NOT NULL";
        o.clause += expr + (by.direction == Direction::Descending ? " DESC, " : ", ");
        last = by.direction;
        o.fields.push_back(by.field);
    }
    o.clause += last == Direction::Descending ? "id DESC" : "id";
    return o;
}

std::vector<std::string> readShape(const SqlFilters& filters, const SqlOrder& order) {
    std::vector<std::string> shape;
    addShape(shape, filters.eqFields);
    addShape(shape, order.fields);
    addShape(shape, filters.rangeFields);
    // Equality alone, in id order: only an index of exactly these keys
    // hands the rows over in that order (a longer one would be passed over
    // for a walk of the whole collection in id order).
    if (!shape.empty() && order.fields.empty() && filters.rangeFields.empty()) shape.push_back(kIdOrderEntry);
    return shape;
}

std::vector<std::string> aggregateShape(const SqlFilters& filters, const Aggregation& aggregation) {
    std::vector<std::string> shape;
    addShape(shape, filters.eqFields);
    addShape(shape, filters.rangeFields);
    // A group after a range gains nothing from the index (the range's rows
    // come in its own order and are grouped apart), and an index holding it
    // stands between the range's key and the id, so a list or export read
    // a page at a time in that key's order would sort the whole range again
    // for each page: such an aggregation asks for the range's index alone.
    if (aggregation.groupBy && *aggregation.groupBy != kDocumentIdGroup && filters.rangeFields.empty())
        addShape(shape, {*aggregation.groupBy});
    for (const auto& f : aggregation.sums) addShape(shape, {"#" + f});
    return shape;
}

TransactionMark::TransactionMark(const void* owner) : owner_(owner) { tlsTransactionOwners.push_back(owner); }

TransactionMark::~TransactionMark() { end(); }

void TransactionMark::end() {
    if (!active_) return;
    active_ = false;
    auto& owners = tlsTransactionOwners;
    const auto it = std::find(owners.rbegin(), owners.rend(), owner_);
    if (it != owners.rend()) owners.erase(std::next(it).base());
}

bool TransactionMark::inside(const void* owner) {
    const auto& owners = tlsTransactionOwners;
    return std::find(owners.begin(), owners.end(), owner) != owners.end();
}

void checkNotInTransaction(const void* owner) {
    if (TransactionMark::inside(owner))
        throw DatabaseError(DatabaseError::Code::FailedPrecondition,
                            "write through the transaction, not the database, inside a transaction");
}

void BackendGate::checkAvailable() const {
    if (unavailable_.load()) throw DatabaseError(DatabaseError::Code::Unavailable, "the database cannot be reached");
}

void BackendGate::setUnavailable(bool unavailable) {
    unavailable_.store(unavailable);
    if (unavailable) live.refreshAll();
}

ListenerRegistration BackendGate::listen(const Query& query, LiveQueryHub::Fetch fetch, SnapshotCallback onNext,
                                         ErrorCallback onError) {
    return live.addQuery(
        query,
        [this, fetch = std::move(fetch)](const Query& q) {
            checkAvailable();
            return fetch(q);
        },
        std::move(onNext), std::move(onError));
}

namespace {
thread_local std::vector<Write> committedAfter;
}  // namespace

void noteAfterWritesCommitted(const std::vector<Transaction::AfterWrite>& after) {
    committedAfter.clear();
    for (const auto& a : after) committedAfter.push_back(a.write);
}

bool takeAfterWritesCommitted(const std::vector<Transaction::AfterWrite>& after) {
    const bool same = !committedAfter.empty() && committedAfter.size() == after.size() &&
                      std::equal(after.begin(), after.end(), committedAfter.begin(), [](const auto& a, const Write& w) {
                          return a.write.kind == w.kind && a.write.collectionPath == w.collectionPath &&
                                 a.write.id == w.id && a.write.data == w.data;
                      });
    committedAfter.clear();
    return same;
}

}  // namespace tallyvo::docdb
