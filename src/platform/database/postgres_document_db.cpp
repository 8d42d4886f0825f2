#include "platform/database/stored_form.h"
#include "platform/database/postgres_document_db.h"

#include "platform/database/remote_protocol.h"

#include <libpq-fe.h>
#include <sodium.h>
#include <poll.h>
#include <unistd.h>

#include "platform/database/backend_support.h"
#include "platform/database/live_queries.h"
#include "platform/database/round_trips.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace tallyvo {

// Named, not file-private: the back end's own classes hold them.
namespace postgres_detail {

struct Param {
    std::string value;
    bool binary = false;
    bool null = false;
    static Param text(std::string v) { return Param{std::move(v), false, false}; }
    static Param bytes(const std::vector<std::uint8_t>& v) {
        return Param{std::string(v.begin(), v.end()), true, false};
    }
    static Param optionalText(const std::optional<std::string>& v) {
        return v ? Param{*v, false, false} : Param{"", false, true};
    }
};

// A statement and its bound parameters.
struct Statement {
    std::string sql;
    std::vector<Param> params;
    bool plain = false;  // no parameters, never prepared (BEGIN, COMMIT)
};

}  // namespace postgres_detail

namespace {

using postgres_detail::Param;
using postgres_detail::Statement;

using Code = DatabaseError::Code;

constexpr int kMaxTries = 5;
constexpr std::size_t kMaxIndexes = 256;

using docdb::fnv1a;
using docdb::RoundTripTimer;

void appendHex(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const std::size_t at = out.size();
    out.resize(at + bytes.size() * 2);
    char* p = out.data() + at;
    for (unsigned char c : bytes) {
        *p++ = kDigits[c >> 4];
        *p++ = kDigits[c & 0xF];
    }
}

std::string hex(std::string_view bytes) {
    std::string out;
    appendHex(out, bytes);
    return out;
}

// Element types of the arrays sent.
constexpr std::uint32_t kTextType = 25;
constexpr std::uint32_t kByteaType = 17;
constexpr std::uint32_t kJsonbType = 3802;

// A one-dimensional array parameter in PostgreSQL's binary form
// (nullopt: NULL): the values are neither quoted here nor parsed there.
Param binaryArray(std::uint32_t elementType, const std::vector<std::optional<std::string>>& items) {
    std::string out;
    auto put32 = [&out](std::uint32_t v) {
        const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
        out.append(b, 4);
    };
    const bool nulls = std::any_of(items.begin(), items.end(), [](const auto& i) { return !i; });
    std::size_t bytes = 20 + 5 * items.size();
    for (const auto& item : items) bytes += item ? item->size() : 0;
    out.reserve(bytes);
    put32(1);  // dimensions
    put32(nulls ? 1 : 0);
    put32(elementType);
    put32(static_cast<std::uint32_t>(items.size()));
    put32(1);  // lower bound
    const bool jsonb = elementType == kJsonbType;
    for (const auto& item : items) {
        if (!item) {
            put32(0xFFFFFFFFu);
            continue;
        }
        put32(static_cast<std::uint32_t>(item->size() + (jsonb ? 1 : 0)));
        if (jsonb) out.push_back('\x01');  // jsonb's binary form: a version byte, then the text
        out += *item;
    }
    return Param{std::move(out), true, false};
}

std::string unhex(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw DatabaseError(DatabaseError::Code::DataLoss, "unreadable value key");
    };
    if (text.size() % 2) throw DatabaseError(DatabaseError::Code::DataLoss, "unreadable value key");
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2)
        out.push_back(static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1])));
    return out;
}

Param textArray(const std::vector<std::optional<std::string>>& items) { return binaryArray(kTextType, items); }

// ---- Stored form ------------------------------------------------------------

using docdb::decodeDocument;
using docdb::encodeDocument;

// A list's, map's or bytes' sort key longer than this is stored as its
// first kKeyHead bytes and a digest of the whole (exactly kKeyHead + 32
// bytes, so never a whole key): equality stays exact and order holds on
// those first bytes, and a sale's lines no longer put kilobytes of key into
// its row and every index entry. Rows written before keep whole keys, which
// an equality still matches (conditionsOf).
constexpr std::size_t kWholeKeyMax = 63;
constexpr std::size_t kKeyHead = 32;

std::string storedKey(std::string key) {
    if (key.size() <= kWholeKeyMax || docdb::isGroupKey(key)) return key;
    [[maybe_unused]] static const int sodiumReady = sodium_init();
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr,
                       0);
    key.resize(kKeyHead);
    key.append(reinterpret_cast<const char*>(digest), sizeof digest);
    return key;
}

// The sort key of every top-level field a query may name, as hex text
// (lower-case hex keeps the byte order under the "C" collation).
// Written as JSON text directly: plain names and hex digits need no escaping.
std::string sortKeys(const Json& doc) {
    std::string out = "{";
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (!docdb::isPlainName(it.key())) continue;
        if (out.size() > 1) out += ',';
        out += '"';
        out += it.key();
        out += "\":\"";
        appendHex(out, storedKey(docdb::sortKey(it.value())));
        out += '"';
    }
    return out + "}";
}

std::optional<std::string> businessOf(const Json& doc) {
    auto it = doc.find("businessId");
    if (it != doc.end() && it->is_string()) return it->get<std::string>();
    return std::nullopt;
}

// ---- Connections --------------------------------------------------------------

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string_view cell(PGresult* r, int row, int col) {
    return {PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col))};
}

std::int64_t int8Cell(PGresult* r, int row, int col) {
    const auto* p = reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, col));
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

Statement plainStatement(std::string sql) { return Statement{std::move(sql), {}, true}; }

// Above this many bytes of statements a round trip sends them one by one:
// a pipeline whose results come back while it is still being sent could
// block both ends.
constexpr std::size_t kPipelineBytes = 32 * 1024;

class Connection {
public:
    explicit Connection(const std::string& conninfo) {
        conn_ = PQconnectdb(conninfo.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            DatabaseError error(Code::Unavailable,
                                std::string("cannot reach the database: ") + PQerrorMessage(conn_));
            PQfinish(conn_);
            throw error;
        }
        // Every query shape gets an index of its own; a table whose
        // statistics lag behind its growth would otherwise be read whole.
        // Plans are made once per statement: planning each run again cost
        // more than running it.
        exec("SET client_min_messages = warning; SET enable_seqscan = off; SET plan_cache_mode = force_generic_plan");
    }
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool broken() const { return poisoned_ || PQstatus(conn_) != CONNECTION_OK; }
    bool inTransaction() const { return beginPending_ || PQtransactionStatus(conn_) != PQTRANS_IDLE; }

    // The transaction begins with the next statement, in its round trip.
    void beginWithNext() { beginPending_ = true; }
    // Forgets a BEGIN not sent yet (the transaction ends before it began).
    void dropPendingBegin() { beginPending_ = false; }

    // A statement without parameters (no value ever goes into its text).
    void exec(const std::string& sql) {
        if (beginPending_) {
            runAll({plainStatement(sql)});
            return;
        }
        Result r = [&] {
            RoundTripTimer timed;
            return Result(PQexec(conn_, sql.c_str()));
        }();
        check(r.get(), sql);
    }

    // A prepared statement with bound parameters; binary results.
    Result run(const std::string& sql, const std::vector<Param>& params) {
        if (beginPending_) return std::move(runAll({Statement{sql, params}}).front());
        const std::string& name = prepare(sql);
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        bind(params, values, lengths, formats);
        Result r = [&] {
            RoundTripTimer timed;
            return Result(PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(),
                                         lengths.data(), formats.data(), 1));
        }();
        check(r.get(), sql);
        return r;
    }

    // The statements in order, in one round trip; their results in order
    // (an empty one for a plain statement). Raises the first failure; the
    // statements after it do not run.
    std::vector<Result> runAll(std::vector<Statement> statements) {
        if (beginPending_) {
            beginPending_ = false;
            statements.insert(statements.begin(), plainStatement("BEGIN"));
            auto results = runAll(std::move(statements));
            results.erase(results.begin());
            return results;
        }
        std::vector<Result> results;
        results.reserve(statements.size());
        if (statements.size() == 1 || bytesOf(statements) > kPipelineBytes) {
            for (const auto& st : statements) {
                if (st.plain) {
                    exec(st.sql);
                    results.emplace_back();
                } else {
                    results.push_back(run(st.sql, st.params));
                }
            }
            return results;
        }
        return pipeline(statements);
    }

    // Two groups of statements in one round trip, each ended by its own sync
    // point, so a failure in the first does not stop the second (which
    // runs in whatever transaction state the first left). Raises the
    // first group's failure; the second's is handed back.
    struct TwoResults {
        std::vector<Result> first, second;
        std::optional<DatabaseError> secondFailure;
    };
    TwoResults runTwo(std::vector<Statement> first, std::vector<Statement> second) {
        TwoResults out;
        if (beginPending_) {
            beginPending_ = false;
            first.insert(first.begin(), plainStatement("BEGIN"));
            out = runTwo(std::move(first), std::move(second));
            out.first.erase(out.first.begin());
            return out;
        }
        if (bytesOf(first) + bytesOf(second) > kPipelineBytes) {
            out.first = runAll(std::move(first));
            try {
                out.second = runAll(std::move(second));
            } catch (const DatabaseError& e) {
                out.secondFailure = e;
            }
            return out;
        }
        auto segments = pipelineGroups({&first, &second});
        check(segments[0]);
        out.first = std::move(segments[0].results);
        out.second = std::move(segments[1].results);
        try {
            check(segments[1]);
        } catch (const DatabaseError& e) {
            out.secondFailure = e;
        }
        return out;
    }

private:
    // Sends one statement of a pipeline (preparing it first when new);
    // true when a prepare went ahead of it.
    bool send(const Statement& st, std::vector<std::string>& fresh) {
        bool prepared = false;
        int ok = 0;
        if (st.plain) {
            ok = PQsendQueryParams(conn_, st.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1);
        } else {
            auto it = prepared_.find(st.sql);
            if (it == prepared_.end()) {
                const std::string name = "s" + std::to_string(nextName_++);
                if (PQsendPrepare(conn_, name.c_str(), st.sql.c_str(), 0, nullptr) != 1) lost(st.sql);
                it = prepared_.emplace(st.sql, name).first;
                fresh.push_back(st.sql);
                prepared = true;
            }
            std::vector<const char*> values;
            std::vector<int> lengths, formats;
            bind(st.params, values, lengths, formats);
            ok = PQsendQueryPrepared(conn_, it->second.c_str(), static_cast<int>(st.params.size()), values.data(),
                                     lengths.data(), formats.data(), 1);
        }
        if (ok != 1) lost(st.sql);
        return prepared;
    }

    const std::string& prepare(const std::string& sql) {
        auto it = prepared_.find(sql);
        if (it == prepared_.end()) {
            const std::string name = "s" + std::to_string(nextName_++);
            RoundTripTimer timed;
            Result p(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr));
            check(p.get(), sql);
            it = prepared_.emplace(sql, name).first;
        }
        return it->second;
    }

    static void bind(const std::vector<Param>& params, std::vector<const char*>& values, std::vector<int>& lengths,
                     std::vector<int>& formats) {
        values.resize(params.size());
        lengths.resize(params.size());
        formats.resize(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            values[i] = params[i].null ? nullptr : params[i].value.data();
            lengths[i] = static_cast<int>(params[i].value.size());
            formats[i] = params[i].binary ? 1 : 0;
        }
    }

    // A connection left in an unknown state is closed, never reused.
    [[noreturn]] void lost(const std::string& what) {
        poisoned_ = true;
        throw DatabaseError(Code::Unavailable, what + ": the database connection was lost");
    }

    static std::size_t bytesOf(const std::vector<Statement>& statements) {
        std::size_t bytes = 0;
        for (const auto& st : statements) {
            bytes += st.sql.size();
            for (const auto& p : st.params) bytes += p.value.size();
        }
        return bytes;
    }

    // One group of a pipeline: its results, and its first failure.
    struct Segment {
        std::vector<Result> results;
        Result failure;
        std::string failed;
    };

    // The groups in one round trip, each ended by a sync point of its own.
    std::vector<Segment> pipelineGroups(const std::vector<const std::vector<Statement>*>& groups) {
        RoundTripTimer timed;
        if (PQenterPipelineMode(conn_) != 1) lost("pipeline");
        std::vector<std::string> fresh;  // prepared in this round trip
        std::vector<std::vector<std::size_t>> prepares(groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g) {
            for (std::size_t i = 0; i < groups[g]->size(); ++i)
                if (send((*groups[g])[i], fresh)) prepares[g].push_back(i);
            if (PQpipelineSync(conn_) != 1) lost("pipeline");
        }
        std::vector<Segment> segments(groups.size());
        bool failed = false;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            collect(*groups[g], prepares[g], segments[g]);
            failed = failed || segments[g].failure;
        }
        if (PQexitPipelineMode(conn_) != 1) lost("pipeline");
        // A statement prepared in a failed round trip may not exist.
        if (failed)
            for (const auto& sql : fresh) prepared_.erase(sql);
        return segments;
    }

    std::vector<Result> pipeline(const std::vector<Statement>& statements) {
        auto segments = pipelineGroups({&statements});
        check(segments[0]);
        return std::move(segments[0].results);
    }

    // Reads one group's results up to and including its sync point.
    void collect(const std::vector<Statement>& statements, const std::vector<std::size_t>& prepares, Segment& out) {
        out.results.resize(statements.size());
        std::size_t nextPrepare = 0;
        for (std::size_t i = 0; i < statements.size(); ++i) {
            const bool withPrepare = nextPrepare < prepares.size() && prepares[nextPrepare] == i;
            for (int step = withPrepare ? 0 : 1; step < 2; ++step) {
                Result r(PQgetResult(conn_));
                if (!r) lost(statements[i].sql);
                // Each statement's results end with a null one.
                while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
                const auto status = PQresultStatus(r.get());
                if (status == PGRES_PIPELINE_ABORTED) continue;
                if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
                    if (!out.failure) {
                        out.failure = std::move(r);
                        out.failed = statements[i].sql;
                    }
                    continue;
                }
                if (step == 1) out.results[i] = std::move(r);
            }
            if (withPrepare) ++nextPrepare;
        }
        Result sync(PQgetResult(conn_));
        if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) lost("pipeline");
    }

    // Raises a group's failure, if it had one.
    void check(const Segment& segment) {
        if (segment.failure) check(segment.failure.get(), segment.failed);
    }

    // Statement texts carry no values, so they may go into the message.
    void check(PGresult* r, const std::string& what) {
        const auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const std::string sqlState = state ? state : "";
        const std::string message = (r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
        Code code = Code::Internal;
        if (broken() || sqlState.rfind("08", 0) == 0 || sqlState.rfind("57P", 0) == 0 ||
            sqlState.rfind("53", 0) == 0)
            code = Code::Unavailable;
        else if (sqlState == "TV403")
            code = Code::PermissionDenied;
        else if (sqlState == "40001" || sqlState == "40P01" || sqlState == "23505")
            code = Code::Aborted;
        else if (sqlState == "XX001" || sqlState == "XX002")
            code = Code::DataLoss;
        throw DatabaseError(code, what + ": " + message);
    }

    PGconn* conn_ = nullptr;
    std::unordered_map<std::string, std::string> prepared_;
    std::uint64_t nextName_ = 0;
    bool beginPending_ = false;
    bool poisoned_ = false;
};

// ---- Query translation ----------------------------------------------------------

// Field names are checked against a strict pattern before they get here.
std::string keyExpr(const std::string& field) { return "(keys->>'" + field + "') COLLATE \"C\""; }
// Whether a document holds an ordered field, in a form no index holds: as
// the key expression, the planner could serve the test from an index
// leading with that field and pick it over the one whose walk gives the
// order (receipts ordered by their date, then a customer no filter named,
// were read through the customer's index and sorted, a page at a time).
std::string presentExpr(const std::string& field) { return "(keys->>'" + field + "' || '')"; }
std::string numberExpr(const std::string& schema, const std::string& field) {
    return schema + ".tv_num(keys->>'" + field + "')";
}

struct CompiledQuery {
    std::string group;
    std::string sql;
    std::vector<Param> params;
    std::vector<std::string> indexFields;
};

// The number a top-level field adds to a sum, from its key (a top-level
// number's key is its kind byte, the order-preserving bits of its double and
// the remainder of a whole number): the double rebuilt exactly from sign,
// exponent and fraction; NULL for any other kind and for a non-finite number.
// Immutable so that indexes may hold it. PL/pgSQL, not SQL: a SQL body with
// sub-selects runs a sub-plan per row, which made a year's sum nine times
// slower than the same sum here.
std::string numberFunctionSql(const std::string& schema) {
    return "CREATE OR REPLACE FUNCTION " + schema +
           ".tv_num(k text) RETURNS float8 LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $f$"
           " DECLARE o int8; raw int8; e int; m int8; r float8;"
           " BEGIN"
           "  IF left(k, 2) <> '30' OR length(k) < 18 THEN RETURN NULL; END IF;"
           "  o := ('x' || substr(k, 3, 16))::bit(64)::int8;"
           "  raw := CASE WHEN o < 0 THEN o # (-9223372036854775807 - 1) ELSE ~o END;"
           "  e := ((raw >> 52) & 2047)::int;"
           "  m := raw & 4503599627370495;"
           "  IF e = 2047 THEN RETURN NULL; END IF;"
           "  IF e = 0 THEN r := m::float8 * 2.2250738585072014e-308::float8 / 4503599627370496::float8;"
           "  ELSE r := (m + 4503599627370496)::float8 / 4503599627370496::float8 * power(2::float8, e - 1023);"
           "  END IF;"
           "  IF raw < 0 THEN RETURN -r; END IF;"
           "  RETURN r;"
           " END $f$";
}

// Raises "permission-denied" (SQLSTATE TV403) unless a commit's upsert wrote
// every row it was given: a row it skipped is another business's document,
// which a posting's write of a path it never read must not touch.
std::string allWrittenFunctionSql(const std::string& schema) {
    return "CREATE FUNCTION " + schema +
           ".tv_all_written(written int8, expected int8) RETURNS int8 LANGUAGE plpgsql AS $f$"
           " BEGIN IF written <> expected THEN"
           "  RAISE EXCEPTION 'a document of another business' USING ERRCODE = 'TV403';"
           " END IF; RETURN written; END $f$";
}

// Raises "aborted" (SQLSTATE 40001, so the transaction's body runs again)
// unless every document a transaction peeked at still stands: one removed
// meanwhile must fail the posting that named it, as reading it would have.
std::string stillThereFunctionSql(const std::string& schema) {
    return "CREATE FUNCTION " + schema +
           ".tv_still_there(standing int8, named int8) RETURNS int8 LANGUAGE plpgsql AS $f$"
           " BEGIN IF standing <> named THEN"
           "  RAISE EXCEPTION 'a document the transaction named is gone' USING ERRCODE = '40001';"
           " END IF; RETURN standing; END $f$";
}

// The WHERE clause of a query's filters (and its business), with its parameters.
struct Conditions {
    std::string group;
    std::string where;
    std::vector<Param> params;
    docdb::SqlFilters filters;

    std::string bind(std::string value) {
        params.push_back(Param::text(std::move(value)));
        return "$" + std::to_string(params.size());
    }
};

Conditions conditionsOf(const Query& q, const std::optional<std::string>& business) {
    Conditions c;
    c.params.push_back(Param::text(q.collectionPath()));
    // The group (a checked plain name) lets the planner use the group's own indexes.
    c.group = docdb::splitCollectionPath(q.collectionPath()).back();
    c.where = "parent=$1 AND grp='" + c.group + "'";
    if (business) c.where += " AND business=" + c.bind(*business);
    c.filters = docdb::sqlFilters(
        q, keyExpr, [&c](const std::string& key) { return c.bind(hex(storedKey(key))); },
        [&c](const std::string& key) {
            std::string stored = storedKey(key);
            if (stored == key) return "=" + c.bind(hex(key));
            return "=ANY(ARRAY[" + c.bind(hex(stored)) + ", " + c.bind(hex(key)) + "])";
        });
    c.where += c.filters.conditions;
    return c;
}

CompiledQuery compile(const Query& q, const std::string& table, const std::optional<std::string>& business,
                      const std::string& columns) {
    CompiledQuery c;
    Conditions cond = conditionsOf(q, business);
    const docdb::SqlOrder order = docdb::sqlOrder(q, keyExpr, cond.filters.filtered, presentExpr);
    c.group = cond.group;
    c.sql = "SELECT " + columns + " FROM " + table + " WHERE " + cond.where + order.conditions + " ORDER BY " +
            order.clause;
    if (q.limitCount()) c.sql += " LIMIT " + std::to_string(*q.limitCount());
    c.params = std::move(cond.params);
    c.indexFields = docdb::readShape(cond.filters, order);
    return c;
}

// A page of a query: its rows after the cursor (the order's sort keys and
// the id of the row before, or the version in change order), with the
// order's keys of each row selected after the data so the next cursor is
// the stored keys themselves. The first key's bound lets the index start
// at the cursor; the whole cursor then passes over the ties, compared as
// one row when all directions are alike (one order field, or none).
CompiledQuery compilePage(const Query& q, const std::string& table, const std::optional<std::string>& business,
                          const std::vector<std::string>& after) {
    CompiledQuery c;
    Conditions cond = conditionsOf(q, business);
    const docdb::SqlOrder order = docdb::sqlOrder(q, keyExpr, cond.filters.filtered, presentExpr);
    std::string columns = "id, version, business, data";
    std::string cursor;
    if (q.changedAfterVersion()) {
        if (!after.empty()) cursor = " AND version > " + cond.bind(after.front()) + "::int8";
    } else {
        const auto& orders = q.orders();
        for (const auto& by : orders) columns += ", keys->>'" + by.field + "'";
        if (!after.empty()) {
            const Direction last = orders.empty() ? Direction::Ascending : orders.back().direction;
            bool alike = true;
            for (const auto& by : orders) alike = alike && by.direction == last;
            std::vector<std::string> exprs;
            for (const auto& by : orders) exprs.push_back(keyExpr(by.field));
            exprs.push_back("id");
            std::vector<std::string> values;
            for (const auto& v : after) values.push_back(cond.bind(v));
            // The first key's own bound starts the index's walk at the
            // cursor, whatever keys the serving index holds between the
            // order's; the comparison below then only passes over the ties.
            if (!orders.empty())
                cursor = " AND " + exprs[0] + (orders[0].direction == Direction::Descending ? "<=" : ">=") + values[0];
            if (alike) {
                std::string left, right;
                for (std::size_t i = 0; i < exprs.size(); ++i) {
                    left += (i ? ", " : "") + exprs[i];
                    right += (i ? ", " : "") + values[i];
                }
                cursor += " AND (" + left + ") " + (last == Direction::Descending ? "<" : ">") + " (" + right + ")";
            } else {
                // Each key decides in its own direction once the ones before it tie.
                std::string any;
                for (std::size_t i = 0; i < exprs.size(); ++i) {
                    const Direction d = i < orders.size() ? orders[i].direction : last;
                    std::string term;
                    for (std::size_t j = 0; j < i; ++j) term += exprs[j] + "=" + values[j] + " AND ";
                    term += exprs[i] + (d == Direction::Descending ? "<" : ">") + values[i];
                    any += (i ? " OR (" : "(") + term + ")";
                }
                cursor += " AND (" + any + ")";
            }
        }
    }
    c.group = cond.group;
    c.sql = "SELECT " + columns + " FROM " + table + " WHERE " + cond.where + order.conditions + cursor +
            " ORDER BY " + order.clause;
    if (q.limitCount()) c.sql += " LIMIT " + std::to_string(*q.limitCount());
    c.params = std::move(cond.params);
    c.indexFields = docdb::readShape(cond.filters, order);
    return c;
}

// An aggregation: the group's key (when grouped), the count, then each sum;
// its index holds the filtered fields, the group and the summed numbers.
CompiledQuery compileAggregate(const Query& q, const Aggregation& a, const std::string& schema,
                               const std::string& table, const std::optional<std::string>& business) {
    CompiledQuery c;
    Conditions cond = conditionsOf(q, business);
    std::string select;
    const bool byId = a.groupBy && *a.groupBy == kDocumentIdGroup;
    if (byId) {
        select = "id, ";
    } else if (a.groupBy) {
        const std::string expr = keyExpr(*a.groupBy);
        cond.where += " AND " + expr + "<" + cond.bind(hex(docdb::kGroupableBelow));
        select = expr + ", ";
    }
    select += "count(*)";
    for (const auto& f : a.sums) select += ", coalesce(sum(" + numberExpr(schema, f) + "), 0)";
    c.group = cond.group;
    c.sql = "SELECT " + select + " FROM " + table + " WHERE " + cond.where;
    if (a.groupBy) c.sql += " GROUP BY 1 ORDER BY 1";
    c.params = std::move(cond.params);
    c.indexFields = docdb::aggregateShape(cond.filters, a);
    return c;
}

double float8Cell(PGresult* r, int row, int col) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(int8Cell(r, row, col)));
}

QuerySnapshot toSnapshot(const std::vector<StoredDocument>& docs) {
    std::vector<DocumentSnapshot> out;
    out.reserve(docs.size());
    for (const auto& d : docs) out.emplace_back(d.collectionPath + "/" + d.id, d.id, d.data, d.version);
    return QuerySnapshot(std::move(out));
}

}  // namespace

struct PostgresDocumentDatabase::Impl {
    std::string conninfo;
    std::string schema;  // quoted
    std::string table;   // quoted schema.documents
    std::string instance;
    docdb::BackendGate gate;
    // A connection comes back with its transaction rolled back; a broken one is dropped.
    docdb::ConnectionPool<Connection> pool{[this] { return std::make_unique<Connection>(conninfo); },
                                           [](Connection& c) {
                                               c.dropPendingBegin();
                                               if (!c.broken() && c.inTransaction()) {
                                                   try {
                                                       c.exec("ROLLBACK");
                                                   } catch (...) {
                                                   }
                                               }
                                               return !c.broken();
                                           }};

    std::mutex indexMutex;
    // Each index known, by name: its group and entries.
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> indexes;
    // The indexes the program's reads are served by (planIndexes), by group.
    std::map<std::string, std::vector<std::vector<std::string>>> planned;

    // Documents follow-up commits wrote, as written, by path (see guessedFollowUp).
    std::mutex lastWrittenMutex;
    std::map<std::string, StoredDocument> lastWritten;

    // Commits of other processes reach live queries through NOTIFY on the
    // instance's channel; each payload names its origin, so a process skips
    // its own (it has told its listeners already).
    std::string channel;
    std::string origin = DocumentDatabase::generateId();
    std::thread watcher;
    int wakePipe[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    // The first attempt to hear the channel has ended, well or not.
    std::mutex firstListenMutex;
    std::condition_variable firstListenCv;
    bool firstListenDone = false;

    struct Lease : docdb::ConnectionPool<Connection>::Lease {
        explicit Lease(Impl& impl) : docdb::ConnectionPool<Connection>::Lease(impl.pool) {}
    };

    std::int64_t lockKey(const std::string& path) const {
        return static_cast<std::int64_t>(fnv1a(instance + "\n" + path));
    }

    // Taken by a commit as it draws its versions and held to its end, so
    // versions follow commit order: a reader that sees one sees every lower
    // one (a device's pull in change order misses nothing). Held only for
    // the commit's last round trip.
    std::string versionsLock() const {
        return "WITH l AS MATERIALIZED (SELECT pg_advisory_xact_lock((" + std::to_string(lockKey("\nversions")) +
               ")::int8))";
    }

    void createSchema() {
        Lease c(*this);
        c->exec("BEGIN");
        c->run("SELECT pg_advisory_xact_lock($1::int8)", {Param::text(std::to_string(lockKey("\nschema")))});
        c->exec("CREATE SCHEMA IF NOT EXISTS " + schema);
        c->exec("CREATE SEQUENCE IF NOT EXISTS " + schema + ".versions");
        c->exec("CREATE TABLE IF NOT EXISTS " + table +
                "(parent text COLLATE \"C\" NOT NULL, id text COLLATE \"C\" NOT NULL, grp text COLLATE \"C\" NOT NULL,"
                " business text COLLATE \"C\", version bigint NOT NULL,"
                " data bytea NOT NULL, keys jsonb NOT NULL, PRIMARY KEY(parent, id))");
        c->exec("CREATE INDEX IF NOT EXISTS documents_business ON " + table + "(business, parent)");
        // Replaced when an older server made it in SQL: the same numbers, so
        // the indexes that hold it stay valid.
        Result made = c->run("SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
                             " JOIN pg_language l ON l.oid = p.prolang"
                             " WHERE n.nspname = $1 AND p.proname = 'tv_num' AND l.lanname = 'plpgsql'",
                             {Param::text(instance)});
        if (PQntuples(made.get()) == 0) c->exec(numberFunctionSql(schema));
        made = c->run("SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
                      " WHERE n.nspname = $1 AND p.proname = 'tv_all_written'",
                      {Param::text(instance)});
        if (PQntuples(made.get()) == 0) c->exec(allWrittenFunctionSql(schema));
        made = c->run("SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
                      " WHERE n.nspname = $1 AND p.proname = 'tv_still_there'",
                      {Param::text(instance)});
        if (PQntuples(made.get()) == 0) c->exec(stillThereFunctionSql(schema));
        c->exec("COMMIT");
        // Large documents (a sale with its lines) are compressed on every
        // write; lz4 does it in about a third of the time of the default.
        // Changed once (the change locks the table); a server built without
        // lz4 keeps the default.
        try {
            Result r = c->run("SELECT 1 FROM pg_attribute WHERE attrelid = $1::regclass AND attname = 'data'"
                              " AND attcompression = 'l'",
                              {Param::text(table)});
            if (PQntuples(r.get()) == 0)
                c->exec("ALTER TABLE " + table +
                        " ALTER COLUMN data SET COMPRESSION lz4, ALTER COLUMN keys SET COMPRESSION lz4");
        } catch (const DatabaseError&) {
        }
    }

    static std::string indexName(const std::string& group, const std::vector<std::string>& fields) {
        std::string joined = group + "/";
        for (const auto& f : fields) joined += f + "/";
        return "x_" + group.substr(0, 40) + "_" + docdb::hex16(fnv1a(joined));
    }

    // One index per group and query shape no index serves yet (the planned
    // one serving it, when there is one), over that group's rows only, so a
    // write maintains only the indexes of its own collection group.
    void ensureIndex(const std::string& group, const std::vector<std::string>& wanted) {
        std::vector<std::string> fields = indexColumns(wanted);
        if (fields.empty() || docdb::TransactionMark::inside(this)) return;
        {
            std::lock_guard lock(indexMutex);
            for (const auto& [name, index] : indexes)
                if (index.first == group && indexServes(index.second, wanted)) return;
            if (indexes.size() >= kMaxIndexes) return;
            if (const auto plan = planned.find(group); plan != planned.end())
                for (const auto& entries : plan->second)
                    if (indexServes(entries, wanted)) {
                        fields = entries;
                        break;
                    }
        }
        const std::string name = indexName(group, fields);
        std::string sql = "CREATE INDEX IF NOT EXISTS \"" + name + "\" ON " + table + "(parent";
        for (const auto& f : fields)
            sql += ", " + (f == docdb::kVersionEntry ? std::string("version")
                           : f[0] == '#'             ? numberExpr(schema, f.substr(1))
                                                     : keyExpr(f));
        sql += ", id) WHERE grp='" + group + "'";
        Lease c(*this);
        c->exec("BEGIN");
        c->run("SELECT pg_advisory_xact_lock($1::int8)", {Param::text(std::to_string(lockKey("\nindex")))});
        c->exec(sql);
        c->exec("COMMIT");
        std::lock_guard lock(indexMutex);
        indexes[name] = {group, fields};
    }

    void planIndexes(const std::vector<IndexShape>& shapes) {
        std::map<std::string, std::vector<std::vector<std::string>>> plan;
        for (auto& index : servingIndexes(shapes)) plan[index.collection].push_back(std::move(index.entries));
        std::lock_guard lock(indexMutex);
        planned = std::move(plan);
    }

    // Drops the indexes of listed shapes that another listed index serves
    // (made one a shape by earlier versions): each costs every write.
    void dropServedIndexes(const std::vector<IndexShape>& shapes) {
        std::set<std::string> serving;
        for (const auto& index : servingIndexes(shapes)) serving.insert(indexName(index.collection, index.entries));
        std::set<std::string> drop;
        // Earlier versions named a shape's own index by its entries, sums included.
        for (const auto& shape : shapes) {
            std::vector<std::string> entries = shape.entries;
            std::erase(entries, kIdOrderEntry);
            if (!entries.empty() && !serving.count(indexName(shape.collection, entries)))
                drop.insert(indexName(shape.collection, entries));
        }
        if (drop.empty()) return;
        Lease c(*this);
        Result present = c->run("SELECT indexname FROM pg_indexes WHERE schemaname = $1", {Param::text(instance)});
        std::vector<std::string> found;
        for (int i = 0; i < PQntuples(present.get()); ++i)
            if (std::string name(cell(present.get(), i, 0)); drop.count(name)) found.push_back(std::move(name));
        if (found.empty()) return;
        c->exec("BEGIN");
        c->run("SELECT pg_advisory_xact_lock($1::int8)", {Param::text(std::to_string(lockKey("\nindex")))});
        for (const auto& name : found) c->exec("DROP INDEX IF EXISTS " + schema + ".\"" + name + "\"");
        c->exec("COMMIT");
        std::lock_guard lock(indexMutex);
        for (const auto& name : found) indexes.erase(name);
    }

    // The plan a pooled connection runs: made once, for any values, so
    // shown here without them; a read planned for its values (`forRead`)
    // is shown planned so, for its own.
    std::string explain(const CompiledQuery& compiled, const Query* forRead = nullptr) {
        Lease c(*this);
        // A name of its own each time: a prepared statement outlives a failed call.
        static std::atomic<std::uint64_t> next{0};
        const std::string name = "tallyvo_explain_" + std::to_string(next++);
        c->exec("BEGIN");
        std::optional<PlannedForItsValues> planned;
        if (forRead) planned.emplace(*c, *forRead);
        const bool ownValues = forRead && wholeBusinessInOrder(*forRead);
        c->exec("PREPARE " + name + " AS " + compiled.sql);
        std::string call = "EXPLAIN EXECUTE " + name + "(";
        for (std::size_t i = 0; i < compiled.params.size(); ++i) {
            const Param& p = compiled.params[i];
            call += i ? ", " : "";
            if (!ownValues || p.null || p.binary) {
                call += "NULL";
                continue;
            }
            call += "'";
            for (char ch : p.value) call += ch == '\'' ? std::string("''") : std::string(1, ch);
            call += "'";
        }
        Result r = c->run(call + ")", {});
        std::string plan;
        for (int i = 0; i < PQntuples(r.get()); ++i) plan += std::string(cell(r.get(), i, 0)) + "\n";
        c->exec("DEALLOCATE " + name);
        c->exec("COMMIT");
        return plan;
    }

    // ---- Reads ----
    StoredDocument load(Connection& c, const std::string& parent, const std::string& id) {
        docdb::splitCollectionPath(parent);
        docdb::checkDocumentId(id);
        Result r = c.run("SELECT version, business, data FROM " + table + " WHERE parent=$1 AND id=$2",
                         {Param::text(parent), Param::text(id)});
        StoredDocument d{parent, id, 0, std::nullopt, std::nullopt};
        if (PQntuples(r.get()) == 1) {
            d.version = int8Cell(r.get(), 0, 0);
            if (!PQgetisnull(r.get(), 0, 1)) d.business = std::string(cell(r.get(), 0, 1));
            d.data = decodeDocument(PQgetvalue(r.get(), 0, 2), PQgetlength(r.get(), 0, 2));
        }
        return d;
    }

    // Several documents in one statement, in the order asked (missing ones
    // with version 0).
    Statement loadManyStatement(const std::vector<std::pair<std::string, std::string>>& keys) const {
        std::vector<std::optional<std::string>> parents, ids;
        for (const auto& [parent, id] : keys) {
            docdb::splitCollectionPath(parent);
            docdb::checkDocumentId(id);
            parents.emplace_back(parent);
            ids.emplace_back(id);
        }
        // One primary-key probe per key: the LIMIT keeps the planner from
        // turning this into a join that reads the whole key index.
        return Statement{"SELECT t.parent, t.id, t.version, t.business, t.data FROM unnest($1::text[], $2::text[])"
                         " AS k(p, i) CROSS JOIN LATERAL (SELECT parent, id, version, business, data FROM " +
                             table + " d WHERE d.parent = k.p COLLATE \"C\" AND d.id = k.i COLLATE \"C\" LIMIT 1) t",
                         {textArray(parents), textArray(ids)}};
    }

    static std::vector<StoredDocument> loaded(PGresult* r, const std::vector<std::pair<std::string, std::string>>& keys) {
        std::vector<StoredDocument> out;
        std::map<std::string, std::vector<std::size_t>> where;
        for (const auto& [parent, id] : keys) {
            where[parent + "/" + id].push_back(out.size());
            out.push_back(StoredDocument{parent, id, 0, std::nullopt, std::nullopt});
        }
        for (int row = 0; row < PQntuples(r); ++row) {
            const std::string path = std::string(cell(r, row, 0)) + "/" + std::string(cell(r, row, 1));
            auto it = where.find(path);
            if (it == where.end()) continue;
            StoredDocument& found = out[it->second.front()];
            found.version = int8Cell(r, row, 2);
            if (!PQgetisnull(r, row, 3)) found.business = std::string(cell(r, row, 3));
            found.data = decodeDocument(PQgetvalue(r, row, 4), PQgetlength(r, row, 4));
            for (std::size_t i = 1; i < it->second.size(); ++i) out[it->second[i]] = found;
        }
        return out;
    }

    std::vector<StoredDocument> loadMany(Connection& c, const std::vector<std::pair<std::string, std::string>>& keys) {
        if (keys.empty()) return {};
        const Statement st = loadManyStatement(keys);
        Result r = c.run(st.sql, st.params);
        return loaded(r.get(), keys);
    }

    // A business's records in an order (the feed, a list's or an export's
    // page), at most a page of them, are planned for the read's own values:
    // a plan made for any values guesses a business holds a few dozen
    // records and sorts all of them for a page of the newest, where the
    // values' plan walks the order's index and stops at the page. Planning
    // costs a millisecond; a read narrowed by another key keeps its one plan,
    // which uses that key's index.
    static bool wholeBusinessInOrder(const Query& q) {
        if (!q.limitCount() || q.orders().empty()) return false;
        for (const auto& f : q.filters())
            if (f.field != "businessId" && f.field != q.orders().front().field) return false;
        return true;
    }
    // Such a read also sorts nothing while an index gives its order: its
    // planner, guessing from a young table's statistics that a business
    // holds a row or two, would as soon read them through another index
    // and sort the rest of the period, a page at a time (receipts in
    // order of date and customer went through the customer's index).
    class PlannedForItsValues {
    public:
        PlannedForItsValues(Connection& c, const Query& q) : c_(wholeBusinessInOrder(q) ? &c : nullptr) {
            if (c_) c_->exec("SET plan_cache_mode = force_custom_plan; SET enable_sort = off");
        }
        ~PlannedForItsValues() {
            if (!c_) return;
            try {
                c_->exec("SET plan_cache_mode = force_generic_plan; RESET enable_sort");
            } catch (const DatabaseError&) {
                // A failed transaction's rollback takes the setting back with it.
            }
        }
        PlannedForItsValues(const PlannedForItsValues&) = delete;
        PlannedForItsValues& operator=(const PlannedForItsValues&) = delete;

    private:
        Connection* c_;
    };

    std::vector<StoredDocument> query(Connection& c, const Query& q, const std::optional<std::string>& business,
                                      bool mayIndex) {
        docdb::splitCollectionPath(q.collectionPath());
        const CompiledQuery compiled = compile(q, table, business, "id, version, business, data");
        if (mayIndex) ensureIndex(compiled.group, compiled.indexFields);
        PlannedForItsValues planned(c, q);
        Result r = c.run(compiled.sql, compiled.params);
        return rows(r.get(), q.collectionPath());
    }

    // At most `maxRows` rows after the cursor, fewer once they hold
    // `maxBytes` of documents; the cursor after the last when more follow.
    StoredPage queryPage(Connection& c, const Query& q, const std::optional<std::string>& business,
                         const std::vector<std::string>& after, std::size_t maxRows, std::size_t maxBytes) {
        docdb::splitCollectionPath(q.collectionPath());
        if (!after.empty() && after.size() != (q.changedAfterVersion() ? 1 : q.orders().size() + 1))
            throw DatabaseError(Code::InvalidArgument, "bad page cursor");
        if (q.changedAfterVersion() && !after.empty() &&
            (after.front().empty() || after.front().size() > 19 ||
             after.front().find_first_not_of("0123456789") != std::string::npos))
            throw DatabaseError(Code::InvalidArgument, "bad page cursor");
        maxRows = std::max<std::size_t>(maxRows, 1);
        // One row more than the page tells whether another follows.
        std::int64_t want = static_cast<std::int64_t>(maxRows) + 1;
        if (q.limitCount()) want = std::min(want, *q.limitCount());
        const Query limited = q.limit(want);
        const CompiledQuery compiled = compilePage(limited, table, business, after);
        ensureIndex(compiled.group, compiled.indexFields);
        PlannedForItsValues planned(c, limited);
        Result r = c.run(compiled.sql, compiled.params);
        PGresult* res = r.get();
        const int found = PQntuples(res);
        StoredPage page;
        std::size_t bytes = 0;
        int taken = 0;
        while (taken < found && static_cast<std::size_t>(taken) < maxRows && (taken == 0 || bytes < maxBytes)) {
            bytes += static_cast<std::size_t>(PQgetlength(res, taken, 3));
            ++taken;
        }
        page.docs.reserve(static_cast<std::size_t>(taken));
        for (int i = 0; i < taken; ++i) {
            StoredDocument d;
            d.collectionPath = q.collectionPath();
            d.id = std::string(cell(res, i, 0));
            d.version = int8Cell(res, i, 1);
            if (!PQgetisnull(res, i, 2)) d.business = std::string(cell(res, i, 2));
            d.data = decodeDocument(PQgetvalue(res, i, 3), PQgetlength(res, i, 3));
            page.docs.push_back(std::move(d));
        }
        page.bytes = bytes;
        if (taken < found) {
            const int last = taken - 1;
            if (q.changedAfterVersion()) {
                page.next.push_back(std::to_string(int8Cell(res, last, 1)));
            } else {
                for (int k = 0; k < static_cast<int>(q.orders().size()); ++k)
                    page.next.emplace_back(cell(res, last, 4 + k));
                page.next.emplace_back(cell(res, last, 0));
            }
        }
        return page;
    }

    std::vector<AggregateGroup> aggregate(Connection& c, const Query& q, const Aggregation& a,
                                          const std::optional<std::string>& business) {
        const CompiledQuery compiled = compileAggregate(q, a, schema, table, business);
        ensureIndex(compiled.group, compiled.indexFields);
        Result r = c.run(compiled.sql, compiled.params);
        std::vector<AggregateGroup> out;
        const int first = a.groupBy ? 1 : 0;
        for (int row = 0; row < PQntuples(r.get()); ++row) {
            AggregateGroup g;
            if (a.groupBy && *a.groupBy == kDocumentIdGroup) g.value = std::string(cell(r.get(), row, 0));
            else if (a.groupBy) g.value = docdb::groupValueOfKey(unhex(cell(r.get(), row, 0)));
            g.count = int8Cell(r.get(), row, first);
            for (std::size_t i = 0; i < a.sums.size(); ++i)
                g.sums.push_back(float8Cell(r.get(), row, first + 1 + static_cast<int>(i)));
            out.push_back(std::move(g));
        }
        return out;
    }

    // The documents a query statement (columns id, version, business, data) found.
    static std::vector<StoredDocument> rows(PGresult* r, const std::string& collectionPath) {
        std::vector<StoredDocument> docs;
        const int count = PQntuples(r);
        docs.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            StoredDocument d;
            d.collectionPath = collectionPath;
            d.id = std::string(cell(r, i, 0));
            d.version = int8Cell(r, i, 1);
            if (!PQgetisnull(r, i, 2)) d.business = std::string(cell(r, i, 2));
            d.data = decodeDocument(PQgetvalue(r, i, 3), PQgetlength(r, i, 3));
            docs.push_back(std::move(d));
        }
        return docs;
    }

    // A query's ids and versions only (what a checked commit compares).
    Statement versionsStatement(const Query& q, const std::optional<std::string>& business) const {
        docdb::splitCollectionPath(q.collectionPath());
        CompiledQuery compiled = compile(q, table, business, "id, version");
        return Statement{std::move(compiled.sql), std::move(compiled.params)};
    }

    static std::vector<std::pair<std::string, std::int64_t>> versions(PGresult* r) {
        std::vector<std::pair<std::string, std::int64_t>> out;
        for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(std::string(cell(r, i, 0)), int8Cell(r, i, 1));
        return out;
    }

    // ---- Locks ----
    // A document's advisory lock is keyed by PostgreSQL's hash of the
    // instance and its path, so a statement can lock the rows it finds
    // (lockKey above keys the instance's own schema and index locks).
    std::string pathLockPrefix() const { return instance + "\n"; }
    static std::string pathLockKey(const std::string& keyed) { return "hashtextextended(" + keyed + ", 0)"; }

    // The statement taking the advisory locks of the paths not yet held, in
    // key order; counts them as held (`held` tells paths apart by lockKey).
    std::optional<Statement> lockStatement(const std::vector<std::string>& paths, std::set<std::int64_t>& held) const {
        std::vector<std::optional<std::string>> wanted;
        for (const auto& p : paths)
            if (held.insert(lockKey(p)).second) wanted.emplace_back(p);
        if (wanted.empty()) return std::nullopt;
        return Statement{"SELECT pg_advisory_xact_lock(k) FROM (SELECT DISTINCT " + pathLockKey("$2 || p") +
                             " AS k FROM unnest($1::text[]) AS t(p)) l ORDER BY k",
                         {textArray(wanted), Param::text(pathLockPrefix())}};
    }

    // The query run once, locking each row it finds; answers their ids and versions.
    Statement lockingQueryStatement(const Query& q, const std::optional<std::string>& business) const {
        CompiledQuery compiled = compile(q, table, business, "parent, id, version");
        const std::string prefix = "$" + std::to_string(compiled.params.size() + 1);
        compiled.params.push_back(Param::text(pathLockPrefix()));
        return Statement{"SELECT r.id, r.version FROM (" + compiled.sql + ") r CROSS JOIN LATERAL"
                             " pg_advisory_xact_lock(" + pathLockKey(prefix + " || r.parent || '/' || r.id") + ") l",
                         std::move(compiled.params)};
    }

    void lockPaths(Connection& c, const std::vector<std::string>& paths, std::set<std::int64_t>& held) {
        if (auto st = lockStatement(paths, held)) c.run(st->sql, st->params);
    }

    // ---- Writes ----
    // What a commit still has to send once its documents are read: the
    // writes in at most two statements, and the collections they touch.
    struct WritePlan {
        std::vector<Statement> statements;
        bool versioned = false;  // statement `versionAt` answers the commit's highest version
        std::size_t versionAt = 0;
        std::set<std::string> touched;
        std::vector<StoredDocument> written;  // as stored (version 0: not known yet), when asked for
    };

    // In a commit's last round trip, before its writes: the peeked documents'
    // removal locks taken shared (peeks of one document do not queue on
    // each other, nor on its other writers, but wait for its removal), then
    // a check that each still stands in the business. So a removal and a posting that peeked
    // at the removed record never both commit: the removal's own check of
    // what names the record runs under its lock, after the posting's
    // commit; a posting after the removal fails here and runs again.
    void keepPeeked(WritePlan& out, const std::vector<std::pair<std::string, std::string>>& peeked,
                    const std::string& business) const {
        if (peeked.empty() || out.statements.empty()) return;
        std::vector<std::optional<std::string>> paths, parents, ids;
        for (const auto& [parent, id] : peeked) {
            paths.emplace_back(removalKey(parent + "/" + id));
            parents.emplace_back(parent);
            ids.emplace_back(id);
        }
        std::vector<Statement> front;
        front.push_back(Statement{"SELECT pg_advisory_xact_lock_shared(k) FROM (SELECT DISTINCT " + pathLockKey("$2 || p") +
                                      " AS k FROM unnest($1::text[]) AS t(p)) l ORDER BY k",
                                  {textArray(paths), Param::text(pathLockPrefix())}});
        // One primary-key probe each, as loadManyStatement (a plain join
        // would read the whole key index).
        front.push_back(Statement{"SELECT " + schema + ".tv_still_there(count(*), $3::int8) FROM unnest($1::text[],"
                                      " $2::text[]) AS k(p, i) CROSS JOIN LATERAL (SELECT 1 FROM " + table +
                                      " d WHERE d.parent = k.p COLLATE \"C\" AND d.id = k.i COLLATE \"C\""
                                      " AND d.business = $4 LIMIT 1) t",
                                  {textArray(parents), textArray(ids), Param::text(std::to_string(peeked.size())),
                                   Param::text(business)}});
        out.statements.insert(out.statements.begin(), std::make_move_iterator(front.begin()),
                              std::make_move_iterator(front.end()));
        out.versionAt += front.size();
    }


    // The lock a removal takes beside its document's, and a posting that
    // only peeked at the document takes shared as it commits (keepPeeked):
    // so the two never both stand, while writers that only change the
    // document (a receipt, a credit sale) keep the peekers waiting for nothing.
    static std::string removalKey(const std::string& path) { return path + "\nremoval"; }
    static std::vector<std::string> removalKeys(const std::vector<Write>& writes) {
        std::vector<std::string> out;
        for (const auto& w : writes)
            if (w.kind == WriteKind::Delete) out.push_back(removalKey(w.collectionPath + "/" + w.id));
        return out;
    }

    static std::vector<std::string> writePaths(const std::vector<Write>& writes) {
        std::vector<std::string> paths;
        for (const auto& w : writes) {
            docdb::splitCollectionPath(w.collectionPath);
            docdb::checkDocumentId(w.id);
            paths.push_back(w.collectionPath + "/" + w.id);
        }
        return paths;
    }

    // The writes applied in order to the documents as they stand (`before`,
    // by path, read with every written path locked). With `sameBusinessOnly`
    // a stored row of another business (or of none) is left as it is and
    // the statement fails "permission-denied": for paths set without being
    // read, which `before` holds as missing.
    WritePlan plan(const std::vector<Write>& writes, const WriteGuard& guard,
                   const std::map<std::string, StoredDocument>& before, bool keepWritten = false,
                   bool sameBusinessOnly = false) const {
        const Json commitTime = makeTimestamp(Timestamp::fromDateTime(clock::now()));
        const std::vector<std::string> paths = writePaths(writes);
        struct State {
            const StoredDocument* before;
            std::optional<Json> after;
            std::optional<std::string> business;
        };
        std::map<std::string, State> state;
        std::vector<std::string> order;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            const Write& w = writes[i];
            auto it = state.find(paths[i]);
            if (it == state.end()) {
                const StoredDocument& d = before.at(paths[i]);
                // A set replaces the whole document: what stood before is not copied.
                it = state.emplace(paths[i], State{&d, w.kind == WriteKind::Set ? std::nullopt : d.data, std::nullopt})
                         .first;
                order.push_back(paths[i]);
            }
            State& s = it->second;
            s.after = docdb::applyWrite(std::move(s.after), w, commitTime);
            if (guard) {
                s.business = guard(w, *s.before, s.after);
            } else if (s.after) {
                auto own = businessOf(*s.after);
                s.business = own ? own : s.before->business;
            }
        }
        WritePlan out;
        std::vector<std::optional<std::string>> upParents, upIds, upBusinesses, upData, upKeys, upGroups, delParents,
            delIds;
        for (const auto& path : order) {
            const State& s = state.at(path);
            out.touched.insert(s.before->collectionPath);
            if (s.after) {
                upParents.emplace_back(s.before->collectionPath);
                upIds.emplace_back(s.before->id);
                upBusinesses.push_back(s.business);
                const auto bytes = encodeDocument(*s.after);
                upData.emplace_back(std::string(bytes.begin(), bytes.end()));
                // Read back from its stored form, so it is exactly what a later read finds.
                if (keepWritten)
                    out.written.push_back(StoredDocument{s.before->collectionPath, s.before->id, 0, s.business,
                                                         decodeDocument(bytes.data(), bytes.size())});
                upKeys.emplace_back(sortKeys(*s.after));
                upGroups.emplace_back(docdb::splitCollectionPath(s.before->collectionPath).back());
            } else if (s.before->version != 0) {
                delParents.emplace_back(s.before->collectionPath);
                delIds.emplace_back(s.before->id);
            }
        }
        if (!upIds.empty()) {
            const std::size_t rows = upIds.size();
            Statement upsert{versionsLock() + ", u AS (INSERT INTO " + table +
                                 " AS t(parent, id, grp, business, version, data, keys)"
                                 " SELECT p, i, g, b, nextval('" + schema + ".versions'), d, k"
                                 " FROM l, unnest($1::text[], $2::text[], $3::text[], $4::bytea[], $5::jsonb[],"
                                 " $6::text[]) AS u(p, i, b, d, k, g)"
                                 " ON CONFLICT(parent, id) DO UPDATE SET business=excluded.business,"
                                 " version=excluded.version, data=excluded.data, keys=excluded.keys" +
                                 std::string(sameBusinessOnly
                                                 ? " WHERE t.business IS NOT DISTINCT FROM excluded.business"
                                                   " RETURNING version) SELECT max(version), " + schema +
                                                       ".tv_all_written(count(*), $7::int8) FROM u"
                                                 : keepWritten
                                                       // Each row's version, for the writes kept.
                                                       ? " RETURNING parent, id, version) SELECT parent, id, version FROM u"
                                                       : " RETURNING version) SELECT max(version) FROM u"),
                             {textArray(upParents), textArray(upIds), textArray(upBusinesses),
                              binaryArray(kByteaType, upData), binaryArray(kJsonbType, upKeys), textArray(upGroups)}};
            if (sameBusinessOnly) upsert.params.push_back(Param::text(std::to_string(rows)));
            out.versionAt = out.statements.size();
            out.statements.push_back(std::move(upsert));
            out.versioned = true;
        }
        if (!delIds.empty()) {
            out.statements.push_back(Statement{"DELETE FROM " + table +
                                                   " t USING unnest($1::text[], $2::text[]) AS k(p, i)"
                                                   " WHERE t.parent = k.p COLLATE \"C\" AND t.id = k.i COLLATE \"C\"",
                                               {textArray(delParents), textArray(delIds)}});
        }
        return out;
    }

    // Locks and reads the written documents, then plans the writes (the
    // transaction's own body read some of them already).
    WritePlan apply(Connection& c, const std::vector<Write>& writes, const WriteGuard& guard,
                    std::set<std::int64_t>& held) {
        WriteReads reads = readsFor(writes, held);
        auto results = c.runAll(std::move(reads.statements));
        return plan(writes, guard, beforeOf(results, reads.keys));
    }

    // The same, without reading again when the transaction read (and
    // locked) every written document already. With `setsUnread` (a guard
    // that asks only that a stored document be the business's), a path the
    // transaction first writes with a whole-document set is not read at all:
    // its lock is taken in the commit's round trip and the upsert leaves
    // another business's row alone and fails (a new sale's lines, an audit
    // entry: one round trip less).
    WritePlan applyKnown(Connection& c, const std::vector<Write>& writes, const WriteGuard& guard,
                         std::set<std::int64_t>& held, std::map<std::string, StoredDocument> known,
                         bool setsUnread = false) {
        const std::vector<std::string> paths = writePaths(writes);
        std::map<std::string, StoredDocument> before;
        std::vector<std::string> unread;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            if (before.count(paths[i])) continue;
            if (const auto it = known.find(paths[i]); it != known.end()) {
                before.emplace(paths[i], std::move(it->second));
                continue;
            }
            // What a set leaves does not depend on what stood before; a later
            // removal in the same commit would.
            const bool removedLater = std::any_of(writes.begin() + static_cast<std::ptrdiff_t>(i), writes.end(),
                                                  [&](const Write& w) {
                                                      return w.kind == WriteKind::Delete &&
                                                             w.collectionPath + "/" + w.id == paths[i];
                                                  });
            if (!setsUnread || writes[i].kind != WriteKind::Set || removedLater) return apply(c, writes, guard, held);
            unread.push_back(paths[i]);
            before.emplace(paths[i], StoredDocument{writes[i].collectionPath, writes[i].id, 0, std::nullopt,
                                                    std::nullopt});
        }
        if (unread.empty()) return plan(writes, guard, before);
        WritePlan out = plan(writes, guard, before, false, true);
        if (auto lock = lockStatement(unread, held)) {
            out.statements.insert(out.statements.begin(), std::move(*lock));
            ++out.versionAt;
        }
        return out;
    }

    // The statements that lock the written paths not yet held and read the
    // written documents (the last statement), and the documents' keys.
    struct WriteReads {
        std::vector<Statement> statements;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    WriteReads readsFor(const std::vector<Write>& writes, std::set<std::int64_t>& held) const {
        const std::vector<std::string> paths = writePaths(writes);
        WriteReads out;
        std::set<std::string> seen;
        for (std::size_t i = 0; i < writes.size(); ++i)
            if (seen.insert(paths[i]).second) out.keys.emplace_back(writes[i].collectionPath, writes[i].id);
        std::vector<std::string> locked = paths;
        for (auto& k : removalKeys(writes)) locked.push_back(std::move(k));
        if (auto lock = lockStatement(locked, held)) out.statements.push_back(std::move(*lock));
        if (!out.keys.empty()) out.statements.push_back(loadManyStatement(out.keys));
        return out;
    }

    // The written documents as those statements found them, by path.
    static std::map<std::string, StoredDocument> beforeOf(const std::vector<Result>& results,
                                                         const std::vector<std::pair<std::string, std::string>>& keys) {
        std::map<std::string, StoredDocument> before;
        if (!keys.empty())
            for (auto& d : loaded(results.back().get(), keys)) before.emplace(d.collectionPath + "/" + d.id, std::move(d));
        return before;
    }

    // Runs work(connection, held locks) in one PostgreSQL transaction: its
    // first statement goes with the BEGIN, its write plan with the NOTIFY and
    // the COMMIT. Then tells live queries about the touched collections.
    // Returns the commit's highest version (0 when it wrote nothing).
    template <class Work>
    std::int64_t writeTransaction(Work&& work, FollowUpCommit* followUp = nullptr) {
        gate.checkAvailable();
        docdb::checkNotInTransaction(this);
        std::set<std::string> touched, followUpTouched;
        std::int64_t highest = 0;
        {
            Lease c(*this);
            c->beginWithNext();
            std::set<std::int64_t> held;
            docdb::TransactionMark mark(this);
            std::vector<Result> results;
            bool versioned = false;
            std::size_t versionAt = 0;
            std::optional<Connection::TwoResults> two;
            std::vector<std::pair<std::string, std::string>> followUpKeys;
            std::optional<GuessedFollowUp> guess;
            try {
                WritePlan planned = work(*c, held);
                mark.end();
                touched = std::move(planned.touched);
                versioned = planned.versioned;
                versionAt = planned.versionAt;
                std::vector<Statement> statements = committing(std::move(planned.statements), touched);
                if (followUp && !followUp->writes.empty() && (guess = guessedFollowUp(*followUp))) {
                    // The follow-up's whole transaction goes in the same round trip.
                    two = c->runTwo(std::move(statements), std::move(guess->statements));
                    results = std::move(two->first);
                } else if (followUp && !followUp->writes.empty()) {
                    // The follow-up's transaction begins, locks and reads in the same round trip.
                    std::set<std::int64_t> followUpHeld;
                    WriteReads reads = readsFor(followUp->writes, followUpHeld);
                    followUpKeys = std::move(reads.keys);
                    reads.statements.insert(reads.statements.begin(), plainStatement("BEGIN"));
                    two = c->runTwo(std::move(statements), std::move(reads.statements));
                    results = std::move(two->first);
                } else {
                    results = c->runAll(std::move(statements));
                }
            } catch (...) {
                mark.end();
                throw;  // the lease rolls back
            }
            if (versioned && PQntuples(results[versionAt].get()) == 1 && !PQgetisnull(results[versionAt].get(), 0, 0))
                highest = int8Cell(results[versionAt].get(), 0, 0);
            if (two && guess) {
                if (!settleGuess(*c, *followUp, *two, *guess, followUpTouched)) {
                    // Not as remembered: the follow-up reads it under its lock after all.
                    try {
                        std::set<std::int64_t> followUpHeld;
                        WriteReads reads = readsFor(followUp->writes, followUpHeld);
                        reads.statements.insert(reads.statements.begin(), plainStatement("BEGIN"));
                        Connection::TwoResults again;
                        again.second = c->runAll(std::move(reads.statements));
                        finishFollowUp(*c, *followUp, again, reads.keys, followUpTouched);
                    } catch (const DatabaseError& e) {
                        followUp->failure = e;
                    }
                }
            } else if (two) {
                finishFollowUp(*c, *followUp, *two, followUpKeys, followUpTouched);
            }
        }
        notify(touched);
        notify(followUpTouched);
        return highest;
    }

    // The follow-up commit, begun and read by the first commit's last round
    // trip; a failure is kept in it (the lease rolls back what is left).
    void finishFollowUp(Connection& c, FollowUpCommit& followUp, Connection::TwoResults& two,
                        const std::vector<std::pair<std::string, std::string>>& keys, std::set<std::string>& touched) {
        if (two.secondFailure) {
            followUp.failure = std::move(two.secondFailure);
            return;
        }
        try {
            WritePlan planned = plan(followUp.writes, followUp.guard, beforeOf(two.second, keys), true);
            auto results = c.runAll(committing(std::move(planned.statements), planned.touched));
            if (planned.versioned) rememberAll(std::move(planned.written), results[planned.versionAt].get());
            touched = std::move(planned.touched);
        } catch (const DatabaseError& e) {
            followUp.failure = e;
        } catch (const std::exception&) {
            followUp.failure = DatabaseError(Code::Internal, "the follow-up commit failed");
        }
    }

    // A follow-up commit of documents this process wrote last (a day's
    // figures, a product's month, a customer's year, after each posting):
    // its whole transaction in the first commit's last round trip, the
    // writes applied only if every document still has the version written
    // then (checked under their locks; one changed fails them all, and the
    // follow-up reads them under the locks after all).
    struct GuessedFollowUp {
        std::vector<Statement> statements;  // BEGIN, the locks, the writes, NOTIFY, COMMIT
        std::size_t writeAt = 0;
        std::vector<StoredDocument> after;
        std::set<std::string> touched;
    };
    std::optional<GuessedFollowUp> guessedFollowUp(const FollowUpCommit& followUp) {
        const std::vector<std::string> all = writePaths(followUp.writes);
        std::vector<std::string> paths;
        std::map<std::string, StoredDocument> before;
        {
            std::lock_guard lock(lastWrittenMutex);
            for (const auto& p : all) {
                if (before.count(p)) continue;
                const auto it = lastWritten.find(p);
                if (it == lastWritten.end()) return std::nullopt;
                before.emplace(p, it->second);
                paths.push_back(p);
            }
        }
        WritePlan planned;
        try {
            planned = plan(followUp.writes, followUp.guard, before, true);
        } catch (const std::exception&) {
            return std::nullopt;  // the read under the lock decides
        }
        if (planned.written.size() != paths.size()) return std::nullopt;
        GuessedFollowUp out;
        std::vector<std::optional<std::string>> parents, ids, businesses, data, keys, versions;
        for (auto& w : planned.written) {
            const auto bytes = encodeDocument(*w.data);
            parents.emplace_back(w.collectionPath);
            ids.emplace_back(w.id);
            businesses.push_back(w.business);
            data.emplace_back(std::string(bytes.begin(), bytes.end()));
            keys.emplace_back(sortKeys(*w.data));
            versions.emplace_back(std::to_string(before.at(w.collectionPath + "/" + w.id).version));
            out.after.push_back(std::move(w));
        }
        std::set<std::int64_t> held;
        out.statements.push_back(plainStatement("BEGIN"));
        if (auto lock = lockStatement(paths, held)) out.statements.push_back(std::move(*lock));
        out.writeAt = out.statements.size();
        out.statements.push_back(Statement{
            versionsLock() + ", w AS (UPDATE " + table + " t SET business=u.b, version=nextval('" + schema +
                ".versions'), data=u.d, keys=u.k"
                " FROM l, unnest($1::text[], $2::text[], $3::text[], $4::bytea[], $5::jsonb[], $6::text[])"
                " AS u(p, i, b, d, k, v) WHERE t.parent = u.p COLLATE \"C\" AND t.id = u.i COLLATE \"C\""
                " AND t.version = u.v::int8 RETURNING t.parent, t.id, t.version)"
                " SELECT w.parent, w.id, w.version FROM w, (SELECT " + schema +
                ".tv_still_there(count(*), $7::int8) FROM w) c",
            {textArray(parents), textArray(ids), textArray(businesses), binaryArray(kByteaType, data),
             binaryArray(kJsonbType, keys), textArray(versions), Param::text(std::to_string(paths.size()))}});
        out.touched = std::move(planned.touched);
        if (auto announcement = announce(out.touched)) out.statements.push_back(std::move(*announcement));
        out.statements.push_back(plainStatement("COMMIT"));
        return out;
    }

    // Each written document's version as a statement answered them
    // (parent, id, version rows), remembered for the next follow-up.
    void rememberAll(std::vector<StoredDocument> written, PGresult* rows) {
        std::map<std::string, std::int64_t> versions;
        for (int r = 0; r < PQntuples(rows); ++r)
            versions[std::string(PQgetvalue(rows, r, 0)) + "/" + PQgetvalue(rows, r, 1)] = int8Cell(rows, r, 2);
        for (auto& w : written) {
            const std::string path = w.collectionPath + "/" + w.id;
            const auto it = versions.find(path);
            if (it == versions.end()) {
                forget(path);
                continue;
            }
            w.version = it->second;
            remember(std::move(w));
        }
    }

    // True when the guessed follow-up wrote; false when a document had
    // changed meanwhile or the attempt failed (rolled back: nothing written).
    bool settleGuess(Connection& c, FollowUpCommit& followUp, Connection::TwoResults& two, GuessedFollowUp& guess,
                     std::set<std::string>& touched) {
        if (two.secondFailure || PQntuples(two.second[guess.writeAt].get()) != static_cast<int>(guess.after.size())) {
            for (const auto& w : guess.after) forget(w.collectionPath + "/" + w.id);
            if (two.secondFailure) {
                try {
                    c.exec("ROLLBACK");
                } catch (const DatabaseError& e) {
                    followUp.failure = e;
                    return true;  // the connection is gone: nothing more to try on it
                }
            }
            return false;
        }
        rememberAll(std::move(guess.after), two.second[guess.writeAt].get());
        touched = std::move(guess.touched);
        return true;
    }

    void remember(StoredDocument written) {
        std::lock_guard lock(lastWrittenMutex);
        if (lastWritten.size() >= 1024) lastWritten.clear();
        lastWritten[written.collectionPath + "/" + written.id] = std::move(written);
    }

    void forget(const std::string& path) {
        std::lock_guard lock(lastWrittenMutex);
        lastWritten.erase(path);
    }

    // A plan's writes followed by the NOTIFY and the COMMIT.
    std::vector<Statement> committing(std::vector<Statement> writes, const std::set<std::string>& touched) const {
        if (auto announcement = announce(touched)) writes.push_back(std::move(*announcement));
        writes.push_back(plainStatement("COMMIT"));
        return writes;
    }

    void notify(const std::set<std::string>& touched) { gate.live.changed(touched); }

    // Delivered to the other processes when the transaction commits.
    std::optional<Statement> announce(const std::set<std::string>& touched) const {
        if (touched.empty()) return std::nullopt;
        std::string payload = origin;
        for (const auto& path : touched) payload += "\n" + path;
        // NOTIFY payloads are limited to 8000 bytes: "*" means everything.
        if (payload.size() > 7900) payload = origin + "\n*";
        return Statement{"SELECT pg_notify($1, $2)", {Param::text(channel), Param::text(payload)}};
    }

    void heard(std::string_view payload) {
        const auto first = payload.find('\n');
        if (first == std::string_view::npos || payload.substr(0, first) == origin) return;
        std::set<std::string> paths;
        std::size_t start = first + 1;
        while (start <= payload.size()) {
            const auto end = std::min(payload.find('\n', start), payload.size());
            const std::string path(payload.substr(start, end - start));
            if (path == "*") {
                gate.live.refreshAll();
                return;
            }
            if (!path.empty()) paths.insert(path);
            start = end + 1;
        }
        gate.live.changed(paths);
    }

    void waitForWake(int fd, int timeoutMs) {
        pollfd fds[2] = {{wakePipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
        ::poll(fds, fd >= 0 ? 2 : 1, timeoutMs);
    }

    void watch() {
        bool missed = false;
        while (!stopping.load()) {
            PGconn* conn = PQconnectdb(conninfo.c_str());
            if (PQstatus(conn) == CONNECTION_OK) {
                PGresult* r = PQexec(conn, ("LISTEN \"" + channel + "\"").c_str());
                const bool listening = PQresultStatus(r) == PGRES_COMMAND_OK;
                PQclear(r);
                // Changes made while the channel was not heard reach nobody.
                if (listening && missed) gate.live.refreshAll();
                firstListenEnded();
                while (listening && !stopping.load() && PQstatus(conn) == CONNECTION_OK) {
                    waitForWake(PQsocket(conn), 5000);
                    if (!PQconsumeInput(conn)) break;
                    while (PGnotify* n = PQnotifies(conn)) {
                        heard(n->extra ? std::string_view(n->extra) : std::string_view());
                        PQfreemem(n);
                    }
                }
            }
            PQfinish(conn);
            firstListenEnded();
            missed = true;
            if (!stopping.load()) waitForWake(-1, 1000);
        }
    }

    void startWatching() {
        channel = "tallyvo_" + docdb::hex16(fnv1a(instance));
        if (::pipe(wakePipe) != 0) throw DatabaseError(Code::Internal, "cannot make a pipe");
        watcher = std::thread([this] { watch(); });
        // A live query made right after opening must hear other processes'
        // commits from then on, so wait (briefly) until the channel is heard.
        std::unique_lock lock(firstListenMutex);
        firstListenCv.wait_for(lock, std::chrono::seconds(5), [this] { return firstListenDone; });
    }

    void firstListenEnded() {
        {
            std::lock_guard lock(firstListenMutex);
            if (firstListenDone) return;
            firstListenDone = true;
        }
        firstListenCv.notify_all();
    }

    void stopWatching() {
        stopping.store(true);
        if (wakePipe[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] auto n = ::write(wakePipe[1], &byte, 1);
        }
        if (watcher.joinable()) watcher.join();
        for (int& fd : wakePipe) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }
};

// ---- Transaction reads ------------------------------------------------------------
namespace {

std::vector<std::pair<std::string, std::int64_t>> versionsOf(const std::vector<StoredDocument>& docs) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    out.reserve(docs.size());
    for (const auto& d : docs) out.emplace_back(d.id, d.version);
    return out;
}

// Locks each document before reading it, so the transaction's reads stay
// true until it commits. Limited to a business, documents of another read as
// missing and queries keep to its rows. What prefetch() read (locked, so it
// still holds) answers the body's later gets.
class LockingReader final : public TransactionReader {
public:
    LockingReader(PostgresDocumentDatabase::Impl& impl, Connection& c, std::set<std::int64_t>& held,
                  std::optional<std::string> business = std::nullopt)
        : impl_(impl), c_(c), held_(held), business_(std::move(business)) {}

    DocumentSnapshot get(const DocumentRef& doc) override {
        const std::string path = doc.path();
        if (auto it = docs_.find(path); it != docs_.end()) return snapshotOf(doc, it->second);
        const std::vector<std::pair<std::string, std::string>> keys{{doc.collectionPath(), doc.id()}};
        std::vector<Statement> statements;
        if (auto lock = impl_.lockStatement({path}, held_)) statements.push_back(std::move(*lock));
        statements.push_back(impl_.loadManyStatement(keys));
        auto results = c_.runAll(std::move(statements));
        const StoredDocument d = PostgresDocumentDatabase::Impl::loaded(results.back().get(), keys).front();
        known_[path] = d;
        return snapshotOf(doc, d);
    }

    QuerySnapshot get(const Query& query) override {
        const std::string key = keyOf(query);
        if (auto it = queries_.find(key); it != queries_.end()) return toSnapshot(it->second);
        return toSnapshot(settle({query}, runQueries({query}, {})).front());
    }

    // Read without its lock, and not held to the commit (nor written from:
    // takeKnown() leaves it out).
    DocumentSnapshot peek(const DocumentRef& doc) override {
        const std::string path = doc.path();
        if (auto it = docs_.find(path); it != docs_.end()) return snapshotOf(doc, it->second);
        if (auto it = peeked_.find(path); it != peeked_.end()) return snapshotOf(doc, it->second);
        const std::vector<std::pair<std::string, std::string>> keys{{doc.collectionPath(), doc.id()}};
        auto results = c_.runAll({impl_.loadManyStatement(keys)});
        const StoredDocument d = PostgresDocumentDatabase::Impl::loaded(results.back().get(), keys).front();
        peeked_[path] = d;
        return snapshotOf(doc, d);
    }

    // The documents locked and read, and the queries run, locked and run
    // again until they stand still, in a few round trips whatever their
    // number; the peeks read unlocked in the first.
    void prefetch(const std::vector<DocumentRef>& docs, const std::vector<Query>& queries,
                  const std::vector<DocumentRef>& peeks) override {
        std::vector<std::pair<std::string, std::string>> keys;
        std::vector<std::string> paths;
        for (const auto& d : docs)
            if (!docs_.count(d.path()) && std::find(paths.begin(), paths.end(), d.path()) == paths.end()) {
                keys.emplace_back(d.collectionPath(), d.id());
                paths.push_back(d.path());
            }
        std::vector<std::pair<std::string, std::string>> peekKeys;
        std::vector<std::string> peekPaths;
        for (const auto& d : peeks)
            if (!docs_.count(d.path()) && !peeked_.count(d.path()) &&
                std::find(paths.begin(), paths.end(), d.path()) == paths.end() &&
                std::find(peekPaths.begin(), peekPaths.end(), d.path()) == peekPaths.end()) {
                peekKeys.emplace_back(d.collectionPath(), d.id());
                peekPaths.push_back(d.path());
            }
        std::vector<Query> wanted;
        for (const auto& q : queries)
            if (!queries_.count(keyOf(q))) wanted.push_back(q);
        if (keys.empty() && wanted.empty() && peekKeys.empty()) return;
        // The documents locked and read, and the queries' first run, in one round trip.
        std::vector<Statement> statements;
        const std::size_t peekAt = statements.size();
        if (!peekKeys.empty()) statements.push_back(impl_.loadManyStatement(peekKeys));
        if (auto lock = impl_.lockStatement(paths, held_)) statements.push_back(std::move(*lock));
        const std::size_t loadAt = statements.size();
        if (!keys.empty()) statements.push_back(impl_.loadManyStatement(keys));
        // Each query twice: once taking the locks of the rows it finds, then
        // again under them; when both found the same, the result holds.
        const std::size_t queriesAt = statements.size();
        for (const auto& q : wanted) {
            statements.push_back(impl_.lockingQueryStatement(q, business_));
            statements.push_back(queryStatement(q));
        }
        auto results = c_.runAll(std::move(statements));
        if (!peekKeys.empty()) {
            auto found = PostgresDocumentDatabase::Impl::loaded(results[peekAt].get(), peekKeys);
            for (std::size_t i = 0; i < peekKeys.size(); ++i) peeked_[peekPaths[i]] = std::move(found[i]);
        }
        if (!keys.empty()) {
            auto found = PostgresDocumentDatabase::Impl::loaded(results[loadAt].get(), keys);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                known_[paths[i]] = found[i];
                docs_[paths[i]] = std::move(found[i]);
            }
        }
        if (wanted.empty()) return;
        std::vector<std::vector<StoredDocument>> again;
        bool still = true;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const auto locked = PostgresDocumentDatabase::Impl::versions(results[queriesAt + 2 * i].get());
            again.push_back(
                PostgresDocumentDatabase::Impl::rows(results[queriesAt + 2 * i + 1].get(), wanted[i].collectionPath()));
            for (const auto& [id, version] : locked) held_.insert(impl_.lockKey(wanted[i].collectionPath() + "/" + id));
            still = still && versionsOf(again[i]) == locked;
        }
        if (!still) {
            settle(wanted, std::move(again));
            return;
        }
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            for (const auto& d : again[i]) known_[d.collectionPath + "/" + d.id] = d;
            queries_[keyOf(wanted[i])] = std::move(again[i]);
        }
    }

    // Every document read so far (locked, so still as read), by path.
    // Handed over once the body is done, so the commit's plan copies no document.
    std::map<std::string, StoredDocument> takeKnown() { return std::move(known_); }

    // The documents peeked at and found standing in the business, that were
    // never read locked: what a commit checks again (keepPeeked). The
    // invoice counter only grows and is never removed, so it is left out.
    std::vector<std::pair<std::string, std::string>> peekedStanding() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& [path, d] : peeked_)
            if (d.version != 0 && d.business == business_ && !docs_.count(path) && !known_.count(path) &&
                d.collectionPath != "counters")
                out.emplace_back(d.collectionPath, d.id);
        return out;
    }

    // Query shapes read here, for indexes made once the transaction is over.
    const std::vector<std::pair<std::string, std::vector<std::string>>>& shapes() const { return shapes_; }

private:
    // A query's identity in this transaction (field names are plain, values JSON).
    static std::string keyOf(const Query& q) {
        std::string key = q.collectionPath();
        for (const auto& f : q.filters()) {
            key += '\n';
            key += f.field;
            key += '\t';
            key += static_cast<char>('0' + static_cast<int>(f.op));
            key += f.value.dump();
        }
        for (const auto& o : q.orders()) {
            key += o.direction == Direction::Descending ? "\n-" : "\n+";
            key += o.field;
        }
        if (q.limitCount()) key += "\nlimit " + std::to_string(*q.limitCount());
        if (q.changedAfterVersion()) key += "\nafter " + std::to_string(*q.changedAfterVersion());
        return key;
    }

    DocumentSnapshot snapshotOf(const DocumentRef& doc, const StoredDocument& d) const {
        if (business_ && d.version != 0 && d.business != business_) return DocumentSnapshot(doc.path(), doc.id(), std::nullopt);
        return DocumentSnapshot(doc.path(), doc.id(), d.data);
    }

    std::vector<std::vector<StoredDocument>> runQueries(const std::vector<Query>& queries,
                                                        const std::vector<std::string>& lock) {
        std::vector<Statement> statements;
        if (auto st = impl_.lockStatement(lock, held_)) statements.push_back(std::move(*st));
        const std::size_t first = statements.size();
        for (const auto& q : queries) statements.push_back(queryStatement(q));
        auto results = c_.runAll(std::move(statements));
        std::vector<std::vector<StoredDocument>> out;
        for (std::size_t i = 0; i < queries.size(); ++i)
            out.push_back(PostgresDocumentDatabase::Impl::rows(results[first + i].get(), queries[i].collectionPath()));
        return out;
    }

    Statement queryStatement(const Query& q) {
        docdb::splitCollectionPath(q.collectionPath());
        CompiledQuery compiled = compile(q, impl_.table, business_, "id, version, business, data");
        shapes_.emplace_back(compiled.group, compiled.indexFields);
        return Statement{std::move(compiled.sql), std::move(compiled.params)};
    }

    // Locks what the queries found and runs them again until their results
    // stand still.
    std::vector<std::vector<StoredDocument>> settle(const std::vector<Query>& queries,
                                                    std::vector<std::vector<StoredDocument>> found) {
        for (int round = 0; round < kMaxTries; ++round) {
            std::vector<std::string> paths;
            for (std::size_t i = 0; i < queries.size(); ++i)
                for (const auto& d : found[i]) paths.push_back(d.collectionPath + "/" + d.id);
            auto again = runQueries(queries, paths);
            bool still = true;
            for (std::size_t i = 0; i < queries.size() && still; ++i) still = versionsOf(again[i]) == versionsOf(found[i]);
            if (still) {
                for (std::size_t i = 0; i < queries.size(); ++i) {
                    queries_[keyOf(queries[i])] = again[i];
                    for (const auto& d : again[i]) known_[d.collectionPath + "/" + d.id] = d;
                }
                return again;
            }
            found = std::move(again);
        }
        throw DatabaseError(Code::Aborted, "the query's result kept changing");
    }

    PostgresDocumentDatabase::Impl& impl_;
    Connection& c_;
    std::set<std::int64_t>& held_;
    const std::optional<std::string> business_;
    std::map<std::string, StoredDocument> docs_;
    std::map<std::string, StoredDocument> peeked_;
    std::map<std::string, std::vector<StoredDocument>> queries_;
    std::map<std::string, StoredDocument> known_;
    std::vector<std::pair<std::string, std::vector<std::string>>> shapes_;
};

}  // namespace

// ---- Public face ------------------------------------------------------------------

PostgresDocumentDatabase::PostgresDocumentDatabase(std::string conninfo, std::string_view instance)
    : impl_(std::make_unique<Impl>()) {
    if (!docdb::isPlainName(instance))
        throw DatabaseError(Code::InvalidArgument, "bad database instance name");
    impl_->conninfo = std::move(conninfo);
    impl_->instance = std::string(instance);
    impl_->schema = "\"" + std::string(instance) + "\"";
    impl_->table = impl_->schema + ".documents";
    impl_->createSchema();
    impl_->startWatching();
}

PostgresDocumentDatabase::~PostgresDocumentDatabase() {
    impl_->stopWatching();
    impl_->gate.live.stop();
}

void PostgresDocumentDatabase::setUnavailable(bool unavailable) {
    impl_->gate.setUnavailable(unavailable);
}

void PostgresDocumentDatabase::prepareIndexes(const std::vector<IndexShape>& shapes, const IndexProgress& progress) {
    impl_->gate.checkAvailable();
    for (const auto& shape : shapes) {
        if (!docdb::isPlainName(shape.collection))
            throw DatabaseError(DatabaseError::Code::InvalidArgument, "bad collection id in an index shape");
        for (const auto& e : shape.entries)
            if (e != docdb::kVersionEntry && e != kIdOrderEntry && !docdb::isPlainName(e[0] == '#' ? std::string_view(e).substr(1) : std::string_view(e)))
                throw DatabaseError(DatabaseError::Code::InvalidArgument, "bad field in an index shape");
    }
    impl_->planIndexes(shapes);
    impl_->dropServedIndexes(shapes);
    const std::vector<IndexShape> serving = servingIndexes(shapes);
    std::size_t done = 0;
    if (progress) progress(done, serving.size());
    for (const auto& index : serving) {
        impl_->ensureIndex(index.collection, index.entries);
        if (progress) progress(++done, serving.size());
    }
}

void PostgresDocumentDatabase::planIndexes(const std::vector<IndexShape>& shapes) {
    impl_->planIndexes(shapes);
    impl_->gate.checkAvailable();
    impl_->dropServedIndexes(shapes);
}

std::string PostgresDocumentDatabase::explainQuery(const Query& query) {
    impl_->gate.checkAvailable();
    const CompiledQuery compiled = compile(query, impl_->table, std::nullopt, "id, version, business, data");
    impl_->ensureIndex(compiled.group, compiled.indexFields);
    return impl_->explain(compiled, &query);
}

void PostgresDocumentDatabase::dropInstance() {
    Impl::Lease c(*impl_);
    c->exec("DROP SCHEMA IF EXISTS " + impl_->schema + " CASCADE");
    std::lock_guard lock(impl_->indexMutex);
    impl_->indexes.clear();
    std::lock_guard written(impl_->lastWrittenMutex);
    impl_->lastWritten.clear();
}

StoredDocument PostgresDocumentDatabase::getStored(const std::string& collectionPath, const std::string& id) {
    impl_->gate.checkAvailable();
    Impl::Lease c(*impl_);
    return impl_->load(*c, collectionPath, id);
}

std::vector<StoredDocument> PostgresDocumentDatabase::queryStored(const Query& query,
                                                                  const std::optional<std::string>& business) {
    impl_->gate.checkAvailable();
    Impl::Lease c(*impl_);
    return impl_->query(*c, query, business, true);
}

StoredPage PostgresDocumentDatabase::queryPage(const Query& query, const std::optional<std::string>& business,
                                               const std::vector<std::string>& after, std::size_t maxRows,
                                               std::size_t maxBytes) {
    impl_->gate.checkAvailable();
    Impl::Lease c(*impl_);
    return impl_->queryPage(*c, query, business, after, maxRows, maxBytes);
}

std::vector<AggregateGroup> PostgresDocumentDatabase::aggregateStored(const Query& query,
                                                                      const Aggregation& aggregation,
                                                                      const std::optional<std::string>& business) {
    impl_->gate.checkAvailable();
    docdb::checkAggregation(query, aggregation);
    Impl::Lease c(*impl_);
    return impl_->aggregate(*c, query, aggregation, business);
}

std::vector<AggregateGroup> PostgresDocumentDatabase::runAggregate(const Query& query, const Aggregation& aggregation) {
    return aggregateStored(query, aggregation, std::nullopt);
}

std::string PostgresDocumentDatabase::explainAggregate(const Query& query, const Aggregation& aggregation) {
    impl_->gate.checkAvailable();
    const CompiledQuery compiled = compileAggregate(query, aggregation, impl_->schema, impl_->table, std::nullopt);
    impl_->ensureIndex(compiled.group, compiled.indexFields);
    return impl_->explain(compiled);
}

PostgresDocumentDatabase::StoredReads PostgresDocumentDatabase::readStored(
    const std::vector<std::pair<std::string, std::string>>& docs,
    const std::vector<std::pair<Query, std::optional<std::string>>>& queries) {
    impl_->gate.checkAvailable();
    std::vector<Statement> statements;
    if (!docs.empty()) statements.push_back(impl_->loadManyStatement(docs));
    for (const auto& [query, business] : queries) {
        CompiledQuery compiled = compile(query, impl_->table, business, "id, version, business, data");
        impl_->ensureIndex(compiled.group, compiled.indexFields);
        statements.push_back(Statement{std::move(compiled.sql), std::move(compiled.params)});
    }
    StoredReads out;
    if (statements.empty()) return out;
    Impl::Lease c(*impl_);
    auto results = c->runAll(std::move(statements));
    std::size_t next = 0;
    if (!docs.empty()) out.docs = Impl::loaded(results[next++].get(), docs);
    for (const auto& [query, business] : queries) out.queries.push_back(Impl::rows(results[next++].get(), query.collectionPath()));
    return out;
}

std::int64_t PostgresDocumentDatabase::commitChecked(const std::vector<ReadCheck>& reads,
                                                     const std::vector<QueryCheck>& queries,
                                                     std::vector<Write> writes, const WriteGuard& guard,
                                                     const ReadFilter& visible, FollowUpCommit* followUp) {
    for (const auto& q : queries) {
        const CompiledQuery compiled = compile(q.query, impl_->table, q.business, "id");
        impl_->ensureIndex(compiled.group, compiled.indexFields);
    }
    return impl_->writeTransaction([&](Connection& c, std::set<std::int64_t>& held) {
        // One round trip: lock everything the commit read or writes, then
        // read the documents and run the queries again under those locks.
        std::vector<std::string> paths;
        for (const auto& r : reads) paths.push_back(r.collectionPath + "/" + r.id);
        for (const auto& q : queries)
            for (const auto& [id, version] : q.result) paths.push_back(q.query.collectionPath() + "/" + id);
        const std::vector<std::string> written = Impl::writePaths(writes);
        paths.insert(paths.end(), written.begin(), written.end());
        for (auto& k : Impl::removalKeys(writes)) paths.push_back(std::move(k));
        std::vector<std::pair<std::string, std::string>> keys;
        std::map<std::string, std::size_t> keyOf;
        auto want = [&](const std::string& parent, const std::string& id) {
            if (keyOf.emplace(parent + "/" + id, keys.size()).second) keys.emplace_back(parent, id);
        };
        for (const auto& r : reads) want(r.collectionPath, r.id);
        for (const auto& w : writes) want(w.collectionPath, w.id);

        std::vector<Statement> statements;
        if (auto lock = impl_->lockStatement(paths, held)) statements.push_back(std::move(*lock));
        const std::size_t loadAt = statements.size();
        if (!keys.empty()) statements.push_back(impl_->loadManyStatement(keys));
        const std::size_t queriesAt = statements.size();
        for (const auto& q : queries) statements.push_back(impl_->versionsStatement(q.query, q.business));
        auto results = c.runAll(std::move(statements));

        std::vector<StoredDocument> current;
        if (!keys.empty()) current = Impl::loaded(results[loadAt].get(), keys);
        for (const auto& r : reads) {
            const StoredDocument& now = current[keyOf.at(r.collectionPath + "/" + r.id)];
            // A document the reader may not see is missing to it, whatever
            // version the check claims: the answer tells nothing about it.
            const std::int64_t seen = now.version != 0 && visible && !visible(now) ? 0 : now.version;
            if (seen != r.version)
                throw DatabaseError(Code::Aborted, "a document read by the transaction has changed");
        }
        for (std::size_t i = 0; i < queries.size(); ++i)
            if (Impl::versions(results[queriesAt + i].get()) != queries[i].result)
                throw DatabaseError(Code::Aborted, "a query read by the transaction has changed");
        std::map<std::string, StoredDocument> before;
        for (const auto& path : written) before.emplace(path, current[keyOf.at(path)]);
        return impl_->plan(writes, guard, before);
    }, followUp);
}

bool PostgresDocumentDatabase::businessExists(const std::string& business) {
    impl_->gate.checkAvailable();
    Impl::Lease c(*impl_);
    Result r = c->run("SELECT 1 FROM " + impl_->table + " WHERE business=$1 LIMIT 1", {Param::text(business)});
    return PQntuples(r.get()) > 0;
}

ListenerRegistration PostgresDocumentDatabase::watch(const std::string& collectionPath,
                                                     std::function<void()> onChange, ErrorCallback onError) {
    docdb::splitCollectionPath(collectionPath);
    return impl_->gate.live.add(collectionPath, std::move(onChange), std::move(onError));
}

DocumentSnapshot PostgresDocumentDatabase::getDocument(const DocumentRef& doc) {
    const StoredDocument d = getStored(doc.collectionPath(), doc.id());
    return DocumentSnapshot(doc.path(), doc.id(), d.data);
}

QuerySnapshot PostgresDocumentDatabase::runQuery(const Query& query) {
    return toSnapshot(queryStored(query, std::nullopt));
}

void PostgresDocumentDatabase::commit(std::vector<Write> writes) {
    impl_->gate.checkAvailable();
    if (writes.empty()) return;
    impl_->writeTransaction(
        [&](Connection& c, std::set<std::int64_t>& held) { return impl_->apply(c, writes, {}, held); });
}

void PostgresDocumentDatabase::transact(const std::function<void(Transaction&)>& body) {
    transactLocked(body, std::nullopt, {}, nullptr);
}

namespace {
// A stored document is written only by its own business; every row written carries it.
WriteGuard businessOnly(const std::string& business) {
    return [business](const Write&, const StoredDocument& before,
                      const std::optional<Json>&) -> std::optional<std::string> {
        if (before.version != 0 && before.business != std::optional<std::string>(business))
            throw DatabaseError(Code::PermissionDenied, "not allowed");
        return business;
    };
}
}  // namespace

void PostgresDocumentDatabase::commitFor(const std::string& business, std::vector<Write> writes) {
    impl_->gate.checkAvailable();
    if (writes.empty()) return;
    const WriteGuard guard = businessOnly(business);
    impl_->writeTransaction([&](Connection& c, std::set<std::int64_t>& held) {
        return impl_->applyKnown(c, writes, guard, held, {}, true);
    });
}

void PostgresDocumentDatabase::transactFor(const std::string& business,
                                           const std::function<void(Transaction&)>& body) {
    const WriteGuard guard = businessOnly(business);
    std::vector<Transaction::AfterWrite> after;
    FollowUpCommit followUp{{}, guard, std::nullopt};
    transactLocked(body, business, guard, &after, &followUp);
    // They went together, as one commit begun in the transaction's last
    // round trip (a sale's day, product-month and customer-year figures:
    // one round trip more, where each in a commit of its own took two).
    if (followUp.failure)
        for (auto& a : after)
            if (a.onFailure) a.onFailure(*followUp.failure);
}

void PostgresDocumentDatabase::transactLocked(const std::function<void(Transaction&)>& body,
                                              const std::optional<std::string>& business, const WriteGuard& guard,
                                              std::vector<Transaction::AfterWrite>* after, FollowUpCommit* followUp) {
    std::vector<std::pair<std::string, std::vector<std::string>>> shapes;
    for (int attempt = 1;; ++attempt) {
        try {
            if (followUp) followUp->writes.clear();
            impl_->writeTransaction(
                [&](Connection& c, std::set<std::int64_t>& held) {
                    LockingReader reader(*impl_, c, held, business);
                    Transaction transaction(reader);
                    body(transaction);
                    shapes = reader.shapes();
                    if (after) {
                        *after = transaction.afterWrites();
                        if (followUp)
                            for (const auto& a : *after) followUp->writes.push_back(a.write);
                    }
                    docdb::expandStored(transaction.writes());
                    // A business's transaction (transactFor) guards only that.
                    const auto peeked = reader.peekedStanding();
                    Impl::WritePlan planned = impl_->applyKnown(c, transaction.writes(), guard, held,
                                                                reader.takeKnown(), business.has_value());
                    if (business) impl_->keepPeeked(planned, peeked, *business);
                    return planned;
                },
                followUp);
            break;
        } catch (const DatabaseError& e) {
            // Locks taken in read order may meet in a deadlock, which
            // PostgreSQL breaks by failing one side: run that one again.
            if (e.code() != Code::Aborted || attempt >= kMaxTries) throw;
        }
    }
    // Indexes are never made inside a transaction; the next one finds them.
    for (const auto& [group, fields] : shapes) impl_->ensureIndex(group, fields);
}

ListenerRegistration PostgresDocumentDatabase::listen(const Query& query, SnapshotCallback onNext,
                                                      ErrorCallback onError) {
    return impl_->gate.listen(
        query,
        [impl = impl_.get()](const Query& q) {
            Impl::Lease c(*impl);
            return toSnapshot(impl->query(*c, q, std::nullopt, true));
        },
        std::move(onNext), std::move(onError));
}

}  // namespace tallyvo
