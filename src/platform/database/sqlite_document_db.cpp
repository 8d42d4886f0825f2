#include "platform/database/stored_form.h"
#include "platform/database/sqlite_document_db.h"
#include "platform/database/sqlite_log_buffer.h"

#include "platform/database/backend_support.h"
#include "platform/database/live_queries.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

namespace tallyvo {

namespace {
std::mutex dataFolderMutex;
std::filesystem::path dataFolderOverride;
}  // namespace

void setApplicationDataFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(dataFolderMutex);
    dataFolderOverride = folder;
}

std::filesystem::path applicationDataFolder() {
    QString folder;
    {
        std::lock_guard lock(dataFolderMutex);
        folder = QString::fromStdString(dataFolderOverride.string());
    }
    if (folder.isEmpty()) folder = qEnvironmentVariable("TALLYVO_DATA_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) return {};
    QDir().mkpath(folder);
    return std::filesystem::path(folder.toStdString());
}

namespace {

using Code = DatabaseError::Code;

// Index shapes beyond this many per table (the listed ones included) are
// served without a new index.
constexpr std::size_t kMaxIndexesPerTable = 32;

// Every shape a read of any database here asked for.
std::mutex askedMutex;
std::set<IndexShape> askedShapes;

using docdb::fnv1a;

DatabaseError sqliteError(sqlite3* db, int rc, const std::string& what) {
    const int primary = rc & 0xFF;
    const std::string message = what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    switch (primary) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_NOMEM: return DatabaseError(Code::Unavailable, message);
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return DatabaseError(Code::DataLoss, message);
        default: return DatabaseError(Code::Internal, message);
    }
}

using docdb::decodeDocument;
using docdb::CborCursor;
using docdb::encodeDocument;

// The top-level fields of the last document tv_key or tv_num read on this
// thread, so that an index of several fields, or a sum of several, walks a
// row's map once (past its lines once), not once a field.
struct FieldMemo {
    // The row's bytes as far as its map was read, not the whole row: making
    // an index copied every row whole, a sixth of the making. Another row of
    // the same size with these bytes (its id among them) reads the same so
    // far, and what lies further is read from the row given.
    std::string bytes;
    std::size_t size = 0;
    bool broken = false;
    struct Field {
        std::size_t name, nameEnd, value, valueEnd;
    };
    std::vector<Field> fields;
    std::uint64_t left = 0;  // entries not read yet

    bool holds(const std::uint8_t* data, std::size_t n) const {
        return size == n && std::memcmp(bytes.data(), data, bytes.size()) == 0;
    }
    void read(const std::uint8_t* data, std::size_t n) {
        size = n;
        fields.clear();
        CborCursor c{data, data + n};
        std::uint8_t major;
        broken = !c.head(major, left) || major != 5;
        bytes.assign(reinterpret_cast<const char*>(data), broken ? n : static_cast<std::size_t>(c.p - data));
    }
    // The field's value as CBOR within `data` (the row held); none when
    // missing, or when the map breaks before it (then `broken`).
    std::optional<std::pair<const std::uint8_t*, const std::uint8_t*>> find(const std::uint8_t* data,
                                                                            std::string_view name) {
        const auto named = [&](const Field& f) {
            return std::string_view(bytes.data() + f.name, f.nameEnd - f.name) == name;
        };
        for (const Field& f : fields)
            if (named(f)) return std::pair{data + f.value, data + f.valueEnd};
        const std::size_t from = bytes.size();
        CborCursor c{data + from, data + size};
        std::optional<std::pair<const std::uint8_t*, const std::uint8_t*>> found;
        for (; left > 0 && !broken && !found; --left) {
            std::uint8_t major;
            std::uint64_t len;
            if (!c.head(major, len) || major != 3 || static_cast<std::uint64_t>(c.end - c.p) < len) {
                broken = true;
                break;
            }
            Field f{};
            f.name = static_cast<std::size_t>(c.p - data);
            f.nameEnd = f.name + len;
            c.p += len;
            f.value = static_cast<std::size_t>(c.p - data);
            if (!c.skip()) {
                broken = true;
                break;
            }
            f.valueEnd = static_cast<std::size_t>(c.p - data);
            fields.push_back(f);
            if (std::string_view(reinterpret_cast<const char*>(data) + f.name, len) == name)
                found = std::pair{data + f.value, c.p};
        }
        // A row that breaks is held whole: another may break elsewhere.
        const std::size_t to = broken ? size : static_cast<std::size_t>(c.p - data);
        bytes.append(reinterpret_cast<const char*>(data) + from, to - from);
        return found;
    }
};

// The CBOR value of field argv[1] of the stored document argv[0]; none,
// with the function's result set (NULL, or an error for a broken map), when
// it is not there.
std::optional<std::pair<const std::uint8_t*, const std::uint8_t*>> fieldArgument(sqlite3_context* ctx,
                                                                                  sqlite3_value** argv) {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_value_blob(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    const auto* field = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int fieldSize = sqlite3_value_bytes(argv[1]);
    if (data == nullptr || field == nullptr) {
        sqlite3_result_null(ctx);
        return std::nullopt;
    }
    thread_local FieldMemo memo;
    if (!memo.holds(data, static_cast<std::size_t>(size))) memo.read(data, static_cast<std::size_t>(size));
    auto span = memo.find(data, std::string_view(field, static_cast<std::size_t>(fieldSize)));
    if (!span) {
        if (memo.broken) sqlite3_result_error(ctx, "unreadable document", -1);
        else sqlite3_result_null(ctx);
    }
    return span;
}

// tv_key(data, field): the sort key of a top-level field, NULL when missing.
void keyFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto span = fieldArgument(ctx, argv);
    if (!span) return;
    try {
        // Made for every row of every index a restore makes: kept, not allocated each time.
        thread_local std::string key;
        docdb::sortKeyOfStored(span->first, span->second, key);
        sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (key.capacity() > 65536) std::string().swap(key);
    } catch (const std::exception&) {
        sqlite3_result_error(ctx, "unreadable document", -1);
    }
}

// The number a CBOR item holds, read from its head as the stored form's
// reader would read it (a whole number as a real, a half, single or double
// as is); false for any other item, which the reader then judges. Sums read
// one number from each of many documents, so this skips building a value.
bool numberOfItem(const std::uint8_t* begin, const std::uint8_t* end, double& out) {
    const auto size = static_cast<std::size_t>(end - begin);
    const std::uint8_t major = begin[0] >> 5;
    const std::uint8_t info = begin[0] & 31;
    auto bigEndian = [&](std::size_t bytes) {
        std::uint64_t v = 0;
        for (std::size_t i = 1; i <= bytes; ++i) v = (v << 8) | begin[i];
        return v;
    };
    if (major == 0 || major == 1) {
        if (info > 27) return false;
        const std::size_t bytes = info < 24 ? 0 : std::size_t{1} << (info - 24);
        if (size != 1 + bytes) return false;
        const std::uint64_t n = info < 24 ? info : bigEndian(bytes);
        // A negative one is -1 - n, wrapping as a 64-bit whole number.
        out = major == 0 ? static_cast<double>(n) : static_cast<double>(static_cast<std::int64_t>(~n));
        return true;
    }
    if (begin[0] == 0xF9 && size == 3) {
        const auto half = static_cast<unsigned>(bigEndian(2));
        const int exponent = static_cast<int>((half >> 10) & 0x1F);
        const unsigned mantissa = half & 0x3FF;
        double v = exponent == 0    ? std::ldexp(mantissa, -24)
                   : exponent == 31 ? (mantissa == 0 ? std::numeric_limits<double>::infinity()
                                                     : std::numeric_limits<double>::quiet_NaN())
                                    : std::ldexp(mantissa + 1024, exponent - 25);
        out = (half & 0x8000) != 0 ? -v : v;
        return true;
    }
    if (begin[0] == 0xFA && size == 5) {
        out = static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bigEndian(4))));
        return true;
    }
    if (begin[0] == 0xFB && size == 9) {
        out = std::bit_cast<double>(bigEndian(8));
        return true;
    }
    return false;
}

// tv_num(data, field): the number a top-level field adds to a sum (a real),
// NULL when it adds nothing (missing, null, another kind, not finite).
void numberFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto span = fieldArgument(ctx, argv);
    if (!span) return;
    const auto* begin = span->first;
    const auto* end = span->second;
    // Numbers are plain CBOR heads; anything else adds nothing without being decoded.
    const std::uint8_t major = *begin >> 5;
    if (major != 0 && major != 1 && major != 7) {
        sqlite3_result_null(ctx);
        return;
    }
    double value = 0.0;
    if (numberOfItem(begin, end, value)) {
        if (std::isfinite(value)) sqlite3_result_double(ctx, value);
        else sqlite3_result_null(ctx);
        return;
    }
    try {
        if (const auto d = docdb::summand(docdb::fromCbor(begin, end))) sqlite3_result_double(ctx, *d);
        else sqlite3_result_null(ctx);
    } catch (const std::exception&) {
        sqlite3_result_error(ctx, "unreadable document", -1);
    }
}

// SQLite compares table and index names without regard to ASCII case, and
// collection ids are case-sensitive: a capital is stored as "^" and its small
// letter, so no two ids share a name. Ids without capitals keep their plain name.
std::string encodedGroup(std::string_view group) {
    std::string out;
    out.reserve(group.size() + 4);
    for (char ch : group) {
        if (ch >= 'A' && ch <= 'Z') {
            out.push_back('^');
            out.push_back(static_cast<char>(ch - 'A' + 'a'));
        } else {
            out.push_back(ch);
        }
    }
    return out;
}
std::string bareTableName(std::string_view group) { return "d_" + encodedGroup(group); }
std::string tableName(std::string_view group) { return "\"" + bareTableName(group) + "\""; }
std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// Layout versions (PRAGMA user_version): 0 named tables after the collection
// id as typed, so ids differing only in case shared one table.
// 2: every table has the version column; the counter table.
constexpr int kLayoutVersion = 2;

// Field names are checked against a strict pattern before they get here.
std::string keyExpr(const std::string& field) { return "tv_key(data,'" + field + "')"; }
std::string numberExpr(const std::string& field) { return "tv_num(data,'" + field + "')"; }
// An index entry: a field's key, or (marked "#field") the number it adds to sums.
std::string indexExpr(const std::string& entry) {
    if (entry == docdb::kVersionEntry) return "version";
    return entry[0] == '#' ? numberExpr(entry.substr(1)) : keyExpr(entry);
}

// ---- Connections --------------------------------------------------------------

constexpr int kBusyTimeoutMs = 30000;
constexpr const char* kCacheSizeSql = "PRAGMA cache_size=-16384";

struct Statement {
    sqlite3_stmt* stmt = nullptr;
};

// Pages the log holds before it is copied into the file (40 MB), not
// SQLite's 1,000: a long run of writes (a restore, a rebuild) dirties the
// same index pages commit after commit, and each copy writes every page the
// log holds.
constexpr int kLogPages = 10000;

class Connection;

// Copies the log into the file on a thread of its own, so the writer that
// filled it goes on: a restore's writer spent a tenth of its time copying,
// and waited on the file's sync besides. The copy takes no lock a reader or
// writer waits on. The log starts over only at a write that finds all of it
// copied, so the next commit past the mark copies on its own connection what
// was written meanwhile (a few commits): chased by the thread instead, a
// copy and two syncs a commit slowed every sale.
class LogCopier {
public:
    explicit LogCopier(std::function<std::unique_ptr<Connection>()> open) : open_(std::move(open)) {}
    ~LogCopier();
    LogCopier(const LogCopier&) = delete;
    LogCopier& operator=(const LogCopier&) = delete;

    // After a commit that left the log at `pages`, on the committing
    // connection. A log twice the mark (the copier behind, or failing) is
    // copied there and then, as SQLite itself would.
    static int onCommit(void* copier, sqlite3* db, const char* schema, int pages) {
        if (static_cast<LogCopier*>(copier)->copyHere(pages))
            sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }

private:
    enum class State { Idle, Copying, Copied };
    // Whether the committing connection copies the log now; else the
    // thread is asked to, once a log.
    bool copyHere(int pages);
    void run();

    std::function<std::unique_ptr<Connection>()> open_;
    std::mutex mutex_;
    std::condition_variable wake_;
    State state_ = State::Idle;
    bool stopping_ = false;
    std::thread thread_;
};

class Connection {
public:
    explicit Connection(const std::string& file, LogCopier* copier = nullptr) {
        const int rc = sqlite3_open_v2(file.c_str(), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                       sqlite_log::bufferedLogVfs());
        if (rc != SQLITE_OK) {
            DatabaseError error(Code::Unavailable, "cannot open the database: " +
                                                       std::string(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)));
            sqlite3_close(db_);
            db_ = nullptr;
            throw error;
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        try {
            exec("PRAGMA journal_mode=WAL");
            // A commit is on disk when it returns, and a failed write of its
            // gathered log is reported by its sync (sqlite_log_buffer.h).
            exec("PRAGMA synchronous=FULL");
            exec(("PRAGMA wal_autocheckpoint=" + std::to_string(kLogPages)).c_str());
            // A long commit (a restore's indexes) grows the log past that; once
            // copied into the file it is cut back, not kept at its largest.
            exec("PRAGMA journal_size_limit=67108864");
            // Reads map the file (up to SQLite's own limit) rather than copying
            // each page: a total over a year's sales looks up every matching
            // document, since SQLite reads expressions from the table row. A
            // window of 256 MB read the rest through the 2 MB page cache and
            // made the product pages' totals three to four times slower, where
            // their lines lie past it. Mapped pages a read touched count in the
            // program's resident memory until its connection closes (below).
            exec("PRAGMA mmap_size=2147483648");
            // Pages the map cannot serve (those still in the log, and those a
            // write changes) are kept up to 16 MB, not SQLite's 2 MB: a long
            // run of commits (a restore, a rebuild) meets the same key-index
            // pages each time, and with 2 MB read them back from the log and
            // spilled them mid-commit (12% off a restore, ~10 MB per
            // connection that writes).
            exec(kCacheSizeSql);
        } catch (...) {
            sqlite3_close(db_);
            throw;
        }
        // In place of the copy SQLite makes on the committing connection.
        if (copier != nullptr) sqlite3_wal_hook(db_, &LogCopier::onCommit, copier);
        sqlite3_create_function_v2(db_, "tv_key", 2,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   keyFunction, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(db_, "tv_num", 2,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   numberFunction, nullptr, nullptr, nullptr);
    }
    ~Connection() {
        for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }

    // When the running lease took the connection.
    std::chrono::steady_clock::time_point leasedAt;

    void exec(const char* sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            std::string text = message ? message : sqlite3_errstr(rc);
            sqlite3_free(message);
            throw sqliteError(nullptr, rc, std::string(sql) + ": " + text);
        }
    }

    // A cached prepared statement, reset and unbound.
    sqlite3_stmt* prepare(const std::string& sql) {
        auto it = cache_.find(sql);
        if (it != cache_.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) throw sqliteError(db_, rc, "prepare");
        cache_.emplace(sql, stmt);
        return stmt;
    }

    // Statement text that embeds a table name is dropped once its table's schema changes.
    void forget(const std::string& sql) {
        auto it = cache_.find(sql);
        if (it != cache_.end()) {
            sqlite3_finalize(it->second);
            cache_.erase(it);
        }
    }

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// New indexes sort their rows in runs of SQLite's own 2 MB, which stay in
// the processor's caches: runs as large as the connection's page cache made
// the making of a firm's indexes slower. On a firm's history that sort is a
// large part of the making, and SQLite shares it out among a few threads;
// an index a page's first read makes (the product lines' two, 500,000
// rows each after a restore) as much as the ones made in one go.
class IndexSortRuns {
public:
    explicit IndexSortRuns(Connection& c) : c_(c) {
        c_.exec("PRAGMA cache_size=-2000");
        c_.exec("PRAGMA threads=4");
    }
    ~IndexSortRuns() {
        try {
            c_.exec(kCacheSizeSql);
            c_.exec("PRAGMA threads=0");
        } catch (...) {
        }
    }
    IndexSortRuns(const IndexSortRuns&) = delete;
    IndexSortRuns& operator=(const IndexSortRuns&) = delete;

private:
    Connection& c_;
};

// Resets a statement when leaving scope so it holds no read lock.
struct StatementScope {
    sqlite3_stmt* stmt;
    ~StatementScope() { sqlite3_reset(stmt); }
};

void bindText(sqlite3_stmt* s, int i, std::string_view text) {
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
void bindBlob(sqlite3_stmt* s, int i, const void* data, std::size_t size) {
    sqlite3_bind_blob(s, i, size ? data : "", static_cast<int>(size), SQLITE_TRANSIENT);
}

// ---- Layout migration ------------------------------------------------------------

// One-off statements, outside the connection's cache.
std::vector<std::string> textColumn(Connection& c, const std::string& sql,
                                    std::optional<std::string> param = std::nullopt) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(c.handle(), sql.c_str(), static_cast<int>(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK) throw sqliteError(c.handle(), rc, "migrate");
    if (param) bindText(s, 1, *param);
    std::vector<std::string> out;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                         static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) throw sqliteError(c.handle(), rc, "migrate");
    return out;
}

LogCopier::~LogCopier() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

bool LogCopier::copyHere(int pages) {
    std::lock_guard lock(mutex_);
    if (pages < kLogPages) {
        if (state_ == State::Copied) state_ = State::Idle;  // begun anew meanwhile
        return false;
    }
    if (pages >= 2 * kLogPages) return true;
    switch (state_) {
        case State::Copying: return false;
        case State::Copied: state_ = State::Idle; return true;
        case State::Idle: break;
    }
    if (stopping_) return true;
    try {
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return true;
    }
    state_ = State::Copying;
    wake_.notify_one();
    return false;
}

void LogCopier::run() {
    std::unique_ptr<Connection> own;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return state_ == State::Copying || stopping_; });
        if (stopping_) return;
        lock.unlock();
        try {
            if (!own) own = open_();
            // What a reader still needs stays in the log, for the next copy.
            sqlite3_wal_checkpoint_v2(own->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        } catch (const std::exception&) {
            // The committing connection copies it all, as before.
        }
        lock.lock();
        state_ = State::Copied;
    }
}

void execWith(Connection& c, const std::string& sql, const std::string& param) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(c.handle(), sql.c_str(), static_cast<int>(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK) throw sqliteError(c.handle(), rc, "migrate");
    bindText(s, 1, param);
    rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) throw sqliteError(c.handle(), rc, "migrate");
}

int layoutVersion(Connection& c) {
    const auto v = textColumn(c, "PRAGMA user_version");
    return v.empty() ? 0 : std::atoi(v.front().c_str());
}

std::string documentsTableSql(const std::string& quotedName) {
    return "CREATE TABLE IF NOT EXISTS " + quotedName +
           "(parent TEXT NOT NULL, id TEXT NOT NULL, data BLOB NOT NULL, version INTEGER NOT NULL DEFAULT 0,"
           " PRIMARY KEY(parent, id))";
}

// The last version given to a written document (one row).
constexpr const char* kVersionsTableSql = "CREATE TABLE IF NOT EXISTS versions(n INTEGER NOT NULL)";

// Brings a file of an older layout to the current one, in one transaction:
// every document moves to the table of its own collection id.
void migrateLayout(Connection& c) {
    if (layoutVersion(c) >= kLayoutVersion) return;
    c.exec("BEGIN IMMEDIATE");
    try {
        if (layoutVersion(c) < kLayoutVersion) {  // another process may have been first
            const auto tables = textColumn(
                c, "SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'd\\_%' ESCAPE '\\'");
            // A table named with capitals may hold the very name its rows move
            // to, but for case: it moves aside first, without its indexes
            // (they are made again under their new names when queried).
            std::vector<std::string> sources;
            for (const auto& t : tables) {
                if (std::none_of(t.begin(), t.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; })) {
                    sources.push_back(t);
                    continue;
                }
                for (const auto& index : textColumn(c,
                                                    "SELECT name FROM sqlite_master WHERE type='index'"
                                                    " AND tbl_name=?1 AND sql IS NOT NULL",
                                                    t))
                    c.exec(("DROP INDEX " + quoted(index)).c_str());
                const std::string aside = "m_" + std::to_string(sources.size());
                c.exec(("ALTER TABLE " + quoted(t) + " RENAME TO " + quoted(aside)).c_str());
                sources.push_back(aside);
            }
            std::size_t moved = 0;
            for (const auto& t : sources) {
                for (const auto& parent : textColumn(c, "SELECT DISTINCT parent FROM " + quoted(t))) {
                    const auto slash = parent.rfind('/');
                    const std::string target =
                        bareTableName(slash == std::string::npos ? parent : parent.substr(slash + 1));
                    if (target == t) continue;
                    c.exec(documentsTableSql(quoted(target)).c_str());
                    execWith(c,
                             "INSERT OR REPLACE INTO " + quoted(target) +
                                 "(parent, id, data) SELECT parent, id, data FROM " + quoted(t) +
                                 " WHERE parent=?1",
                             parent);
                    execWith(c, "DELETE FROM " + quoted(t) + " WHERE parent=?1", parent);
                    ++moved;
                }
                if (t.rfind("m_", 0) == 0) c.exec(("DROP TABLE " + quoted(t)).c_str());
            }
            // Documents written before versions existed keep 0: a device's
            // first pull (after version 0) reads them all.
            for (const auto& t : textColumn(
                     c, "SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'd\\_%' ESCAPE '\\'")) {
                const auto columns = textColumn(c, "SELECT name FROM pragma_table_info(?1)", t);
                if (std::find(columns.begin(), columns.end(), "version") == columns.end())
                    c.exec(("ALTER TABLE " + quoted(t) + " ADD COLUMN version INTEGER NOT NULL DEFAULT 0").c_str());
            }
            c.exec(kVersionsTableSql);
            c.exec(("PRAGMA user_version=" + std::to_string(kLayoutVersion)).c_str());
            if (moved > 0)
                qInfo().noquote() << "Document database:" << moved << "collection(s) moved to their own tables";
        }
        c.exec("COMMIT");
    } catch (...) {
        if (!sqlite3_get_autocommit(c.handle())) sqlite3_exec(c.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// ---- Query translation ----------------------------------------------------------

struct CompiledQuery {
    std::string sql;
    std::vector<std::string> keys;  // bound after the collection path
    std::optional<std::int64_t> limit;
    std::vector<std::string> indexFields;  // the shape this query would like indexed
};

// The WHERE clause of a query's filters, with the keys it binds after the
// collection path.
struct Conditions {
    std::string where = "parent=?1";
    std::vector<std::string> keys;
    docdb::SqlFilters filters;

    std::string addKey(std::string key) {
        keys.push_back(std::move(key));
        return "?" + std::to_string(keys.size() + 1);
    }
};

Conditions conditionsOf(const Query& q) {
    Conditions c;
    c.filters = docdb::sqlFilters(q, keyExpr, [&c](const std::string& key) { return c.addKey(key); });
    c.where += c.filters.conditions;
    return c;
}

CompiledQuery compile(const Query& q, const std::string& table) {
    CompiledQuery c;
    Conditions cond = conditionsOf(q);
    const docdb::SqlOrder order = docdb::sqlOrder(q, keyExpr, cond.filters.filtered);
    c.sql = "SELECT id, data, version FROM " + table + " WHERE " + cond.where + order.conditions + " ORDER BY " + order.clause;
    if (q.limitCount()) c.sql += " LIMIT " + std::to_string(*q.limitCount());
    c.keys = std::move(cond.keys);
    c.indexFields = docdb::readShape(cond.filters, order);
    return c;
}

// An aggregation: the group's key (when grouped), the count, then each sum.
// Its index holds the filtered fields, the group and the summed numbers, so
// the figures come from the index alone where SQLite can.
CompiledQuery compileAggregate(const Query& q, const Aggregation& a, const std::string& table) {
    CompiledQuery c;
    Conditions cond = conditionsOf(q);
    std::string select;
    const bool byId = a.groupBy && *a.groupBy == kDocumentIdGroup;
    if (byId) {
        // Each document is its own group: its row as it stands, put in id
        // order by the caller, since asking SQLite for that order makes it
        // walk every document of the collection rather than the index.
        select = "id, 1";
        for (const auto& f : a.sums) select += ", ifnull(" + numberExpr(f) + ", 0.0)";
    } else {
        if (a.groupBy) {
            const std::string expr = keyExpr(*a.groupBy);
            // "+": the bound narrows nothing, and an index on the group
            // field must not be walked for it in place of the filters' own.
            cond.where += " AND +" + expr + "<" + cond.addKey(docdb::kGroupableBelow);
            select = expr + ", ";
        }
        select += "count(*)";
        for (const auto& f : a.sums) select += ", total(" + numberExpr(f) + ")";
    }
    c.sql = "SELECT " + select + " FROM " + table + " WHERE " + cond.where;
    if (a.groupBy && !byId) c.sql += " GROUP BY 1 ORDER BY 1";
    c.keys = std::move(cond.keys);
    c.indexFields = docdb::aggregateShape(cond.filters, a);
    return c;
}

}  // namespace

struct SqliteDocumentDatabase::Impl {
    SqliteDocumentDatabase* owner = nullptr;
    std::filesystem::path file;
    docdb::BackendGate gate;
    // Connections are kept (below 0) unless a limit is set: closing one that
    // served a long read gave its mapped pages back, but the next page's
    // reads met them again on a fresh connection and the owner's dashboard
    // took 3.9 s in place of 0.75 s. Sign-out and a sync's end release them.
    std::atomic<std::int64_t> longLeaseMs{-1};
    // Before the pool: its connections' commits ask it for copies.
    LogCopier copier{[this] { return std::make_unique<Connection>(file.string()); }};
    docdb::ConnectionPool<Connection> pool{[this] { return std::make_unique<Connection>(file.string(), &copier); },
                                           [this](Connection& c) {
                                               const std::int64_t limit = longLeaseMs.load();
                                               if (limit < 0) return true;
                                               const auto held = std::chrono::steady_clock::now() - c.leasedAt;
                                               return held < std::chrono::milliseconds(limit);
                                           }};

    // One writer at a time inside this process; other processes wait on
    // SQLite's own lock.
    std::mutex writeMutex;

    std::mutex schemaMutex;
    std::set<std::string> tables;             // groups known to have a table
    // group -> the entries of each index known, by name
    std::map<std::string, std::map<std::string, std::vector<std::string>>> indexes;
    // The indexes the program's reads are served by (planIndexes), by group.
    std::map<std::string, std::vector<std::vector<std::string>>> planned;
    // Indexes made by the running write transaction (guarded by writeMutex).
    struct MadeIndex {
        std::string group, name;
        std::vector<std::string> entries;
    };
    std::vector<MadeIndex> pendingIndexes;

    struct Lease : docdb::ConnectionPool<Connection>::Lease {
        explicit Lease(Impl& impl) : docdb::ConnectionPool<Connection>::Lease(impl.pool) {
            (*this)->leasedAt = std::chrono::steady_clock::now();
        }
    };

    // ---- Schema ----
    bool tableExists(Connection& c, const std::string& group) {
        {
            std::lock_guard lock(schemaMutex);
            if (tables.count(group)) return true;
        }
        sqlite3_stmt* s = c.prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1");
        StatementScope scope{s};
        bindText(s, 1, bareTableName(group));
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            // A table made by a transaction still open may yet be rolled back.
            if (sqlite3_get_autocommit(c.handle())) {
                std::lock_guard lock(schemaMutex);
                tables.insert(group);
            }
            return true;
        }
        if (rc != SQLITE_DONE) throw sqliteError(c.handle(), rc, "schema");
        return false;
    }

    // Inside a write transaction; the cache learns of it only after commit.
    void createTable(Connection& c, const std::string& group) {
        c.exec(documentsTableSql(tableName(group)).c_str());
    }

    // Noted before the table is looked for, so a read of a collection not
    // made yet counts too.
    static void noteAsked(const std::string& group, const std::vector<std::string>& fields) {
        if (fields.empty()) return;
        std::lock_guard lock(askedMutex);
        askedShapes.insert(IndexShape{group, fields});
    }

    static std::string indexName(const std::string& group, const std::vector<std::string>& fields) {
        std::string joined;
        for (const auto& f : fields) joined += f + "/";
        return "x_" + encodedGroup(group) + "_" + docdb::hex16(fnv1a(joined));
    }
    static std::string indexSql(const std::string& group, const std::vector<std::string>& fields) {
        std::string sql = "CREATE INDEX IF NOT EXISTS " + quoted(indexName(group, fields)) + " ON " + tableName(group) + "(parent";
        for (const auto& f : fields) sql += ", " + indexExpr(f);
        return sql + ", id)";
    }

    // Makes the index a query shape wants. Inside a write transaction (c is
    // its connection) the index is made there and becomes known only when
    // the transaction commits, since a rollback takes it away again.
    // An index a planned one would serve is not made: the planned one is.
    void ensureIndex(const std::string& group, const std::vector<std::string>& wanted, Connection* c = nullptr) {
        std::vector<std::string> fields = indexColumns(wanted);
        if (fields.empty()) return;
        const bool inTransaction = docdb::TransactionMark::inside(this);
        {
            std::lock_guard lock(schemaMutex);
            auto& known = indexes[group];
            for (const auto& [name, entries] : known)
                if (indexServes(entries, wanted)) return;
            if (known.size() >= kMaxIndexesPerTable) return;
            if (const auto plan = planned.find(group); plan != planned.end())
                for (const auto& entries : plan->second)
                    if (indexServes(entries, wanted)) {
                        fields = entries;
                        break;
                    }
        }
        if (inTransaction && c == nullptr) return;
        const std::string name = indexName(group, fields);
        const std::string sql = indexSql(group, fields);
        if (inTransaction) {
            c->exec(sql.c_str());
            pendingIndexes.push_back({group, name, fields});  // the writer holds writeMutex
            return;
        }
        Lease lease(*this);
        std::lock_guard write(writeMutex);
        const IndexSortRuns runs(*lease);
        lease->exec("BEGIN IMMEDIATE");
        try {
            lease->exec(sql.c_str());
            lease->exec("COMMIT");
        } catch (...) {
            if (!sqlite3_get_autocommit(lease->handle()))
                sqlite3_exec(lease->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        std::lock_guard lock(schemaMutex);
        indexes[group][name] = fields;
    }

    void planIndexes(const std::vector<IndexShape>& shapes) {
        std::map<std::string, std::vector<std::vector<std::string>>> plan;
        for (auto& index : servingIndexes(shapes)) plan[index.collection].push_back(std::move(index.entries));
        std::lock_guard lock(schemaMutex);
        planned = std::move(plan);
    }

    // Tables and the serving indexes of the shapes, one collection to a
    // transaction, so a writer waits for one collection's indexes at most.
    // Indexes of listed shapes that another index serves (made one a shape
    // by earlier versions) are dropped: each costs every write.
    void prepareIndexes(const std::vector<IndexShape>& shapes, const IndexProgress& progress) {
        gate.checkAvailable();
        docdb::checkNotInTransaction(this);
        for (const auto& shape : shapes) {
            if (!docdb::isPlainName(shape.collection))
                throw DatabaseError(Code::InvalidArgument, "bad collection id in an index shape");
            for (const auto& e : shape.entries) {
                const bool plain = e == docdb::kVersionEntry || e == kIdOrderEntry ||
                                   docdb::isPlainName(e[0] == '#' ? std::string_view(e).substr(1) : std::string_view(e));
                if (!plain) throw DatabaseError(Code::InvalidArgument, "bad field in an index shape");
            }
        }
        planIndexes(shapes);
        std::map<std::string, std::vector<std::vector<std::string>>> byGroup;
        for (auto& index : servingIndexes(shapes)) byGroup[index.collection].push_back(std::move(index.entries));
        // Earlier versions named a shape's own index by its entries, sums included.
        std::map<std::string, std::set<std::string>> redundant;  // group -> names
        for (const auto& shape : shapes) {
            const auto it = byGroup.find(shape.collection);
            std::vector<std::string> entries = shape.entries;
            std::erase(entries, kIdOrderEntry);
            if (it == byGroup.end() || entries.empty()) continue;
            const std::string name = indexName(shape.collection, entries);
            const bool served = std::none_of(it->second.begin(), it->second.end(),
                                             [&](const auto& e) { return indexName(shape.collection, e) == name; });
            if (served) redundant[shape.collection].insert(name);
        }
        Lease c(*this);
        std::set<std::string> present;
        for (auto& name : textColumn(*c, "SELECT name FROM sqlite_master WHERE type IN ('table','index')"))
            present.insert(std::move(name));
        std::size_t total = 0;
        for (const auto& [group, list] : byGroup) total += list.size();
        std::size_t done = 0;
        if (progress) progress(done, total);
        const IndexSortRuns runs(*c);
        for (const auto& [group, list] : byGroup) {
            std::vector<std::string> names;
            bool missing = !present.count(bareTableName(group));
            for (const auto& entries : list) {
                names.push_back(indexName(group, entries));
                missing = missing || !present.count(names.back());
            }
            std::vector<std::string> drop;
            for (const auto& name : redundant[group])
                if (present.count(name)) drop.push_back(name);
            if (missing || !drop.empty()) {
                std::lock_guard write(writeMutex);
                c->exec("BEGIN IMMEDIATE");
                try {
                    c->exec(documentsTableSql(tableName(group)).c_str());
                    for (const auto& name : drop) c->exec(("DROP INDEX IF EXISTS " + quoted(name)).c_str());
                    for (std::size_t i = 0; i < list.size(); ++i) {
                        if (!present.count(names[i])) c->exec(indexSql(group, list[i]).c_str());
                        if (progress) progress(done + i + 1, total);
                    }
                    c->exec("COMMIT");
                } catch (...) {
                    if (!sqlite3_get_autocommit(c->handle()))
                        sqlite3_exec(c->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                    throw;
                }
            }
            {
                std::lock_guard lock(schemaMutex);
                tables.insert(group);
                auto& known = indexes[group];
                for (const auto& name : drop) known.erase(name);
                for (std::size_t i = 0; i < list.size(); ++i) known[names[i]] = list[i];
            }
            done += list.size();
            if (progress) progress(done, total);
        }
        // What the new indexes left in the log goes into the file now, and
        // the log is emptied; without waiting: a reader or writer busy
        // meanwhile only leaves the rest for the next copy.
        sqlite3_busy_timeout(c->handle(), 0);
        const int rc = sqlite3_wal_checkpoint_v2(c->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        sqlite3_busy_timeout(c->handle(), kBusyTimeoutMs);
        if (const int primary = rc & 0xFF; primary != SQLITE_OK && primary != SQLITE_BUSY && primary != SQLITE_LOCKED)
            throw sqliteError(c->handle(), rc, "checkpoint");
    }

    // ---- Reads ----
    // The stored form of each document a write transaction read, by path
    // (none: missing): its writes build on these, as nothing else writes meanwhile.
    using ReadForms = std::unordered_map<std::string, std::optional<std::string>>;

    std::optional<Json> load(Connection& c, const std::string& parent, const std::string& id,
                             ReadForms* keep = nullptr) {
        const auto segments = docdb::splitCollectionPath(parent);
        const std::string& group = segments.back();
        if (!tableExists(c, group)) {
            if (keep) (*keep)[parent + "/" + id] = std::nullopt;
            return std::nullopt;
        }
        sqlite3_stmt* s = c.prepare("SELECT data FROM " + tableName(group) + " WHERE parent=?1 AND id=?2");
        StatementScope scope{s};
        bindText(s, 1, parent);
        bindText(s, 2, id);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const void* blob = sqlite3_column_blob(s, 0);
            const int size = sqlite3_column_bytes(s, 0);
            if (keep) (*keep)[parent + "/" + id] = std::string(static_cast<const char*>(blob), static_cast<std::size_t>(size));
            return decodeDocument(blob, size);
        }
        if (rc != SQLITE_DONE) throw sqliteError(c.handle(), rc, "read");
        if (keep) (*keep)[parent + "/" + id] = std::nullopt;
        return std::nullopt;
    }

    DocumentSnapshot snapshot(Connection& c, const DocumentRef& ref, ReadForms* keep = nullptr) {
        return DocumentSnapshot(ref.path(), ref.id(), load(c, ref.collectionPath(), ref.id(), keep));
    }

    QuerySnapshot query(Connection& c, const Query& q, bool mayIndex, ReadForms* keep = nullptr) {
        std::vector<DocumentSnapshot> docs;
        queryEach(c, q, mayIndex, [&](DocumentSnapshot&& d) { docs.push_back(std::move(d)); }, keep);
        return QuerySnapshot(std::move(docs));
    }

    // Steps through the matching rows, decoding each only as it is handed on.
    void queryEach(Connection& c, const Query& q, bool mayIndex, const std::function<void(DocumentSnapshot&&)>& each,
                   ReadForms* keep = nullptr) {
        const auto segments = docdb::splitCollectionPath(q.collectionPath());
        const std::string& group = segments.back();
        const CompiledQuery compiled = compile(q, tableName(group));
        noteAsked(group, compiled.indexFields);
        if (!tableExists(c, group)) return;
        if (mayIndex) ensureIndex(group, compiled.indexFields, &c);
        sqlite3_stmt* s = c.prepare(compiled.sql);
        StatementScope scope{s};
        bindText(s, 1, q.collectionPath());
        for (std::size_t i = 0; i < compiled.keys.size(); ++i)
            bindBlob(s, static_cast<int>(i + 2), compiled.keys[i].data(), compiled.keys[i].size());
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            std::string id(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                           static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
            const void* blob = sqlite3_column_blob(s, 1);
            const int size = sqlite3_column_bytes(s, 1);
            Json data = decodeDocument(blob, size);
            std::string path = q.collectionPath() + "/" + id;
            if (keep) (*keep)[path] = std::string(static_cast<const char*>(blob), static_cast<std::size_t>(size));
            each(DocumentSnapshot(std::move(path), std::move(id), std::move(data), sqlite3_column_int64(s, 2)));
        }
        if (rc != SQLITE_DONE) throw sqliteError(c.handle(), rc, "query");
    }

    std::vector<AggregateGroup> aggregate(Connection& c, const Query& q, const Aggregation& a) {
        const auto segments = docdb::splitCollectionPath(q.collectionPath());
        const std::string& group = segments.back();
        const CompiledQuery compiled = compileAggregate(q, a, tableName(group));
        noteAsked(group, compiled.indexFields);
        if (!tableExists(c, group)) return docdb::aggregateDocuments({}, a);
        ensureIndex(group, compiled.indexFields, &c);
        sqlite3_stmt* s = c.prepare(compiled.sql);
        StatementScope scope{s};
        bindText(s, 1, q.collectionPath());
        for (std::size_t i = 0; i < compiled.keys.size(); ++i)
            bindBlob(s, static_cast<int>(i + 2), compiled.keys[i].data(), compiled.keys[i].size());
        std::vector<AggregateGroup> out;
        const int first = a.groupBy ? 1 : 0;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            AggregateGroup g;
            if (a.groupBy && *a.groupBy == kDocumentIdGroup)
                g.value = std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                                      static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
            else if (a.groupBy)
                g.value = docdb::groupValueOfKey(std::string_view(static_cast<const char*>(sqlite3_column_blob(s, 0)),
                                                                  static_cast<std::size_t>(sqlite3_column_bytes(s, 0))));
            g.count = sqlite3_column_int64(s, first);
            for (std::size_t i = 0; i < a.sums.size(); ++i)
                g.sums.push_back(sqlite3_column_double(s, first + 1 + static_cast<int>(i)));
            out.push_back(std::move(g));
        }
        if (rc != SQLITE_DONE) throw sqliteError(c.handle(), rc, "aggregate");
        if (a.groupBy && *a.groupBy == kDocumentIdGroup) {
            // Sorted by position, then moved once each.
            std::vector<std::size_t> order(out.size());
            for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
                return out[x].value.get_ref<const std::string&>() < out[y].value.get_ref<const std::string&>();
            });
            std::vector<AggregateGroup> sorted;
            sorted.reserve(out.size());
            for (const std::size_t i : order) sorted.push_back(std::move(out[i]));
            return sorted;
        }
        return out;
    }

    // ---- Writes ----
    // Applies the writes in order inside the caller's write transaction and
    // returns the collection paths touched.
    // `read` holds documents the transaction read (their first write builds on them).
    // The writes' data is taken (moved from) as each is applied.
    std::set<std::string> apply(Connection& c, std::vector<Write>&& writes,
                                std::set<std::string>& newTables, const ReadForms* read = nullptr) {
        const Json commitTime = makeTimestamp(Timestamp::fromDateTime(clock::now()));
        // What each document becomes: a map, or the stored form a set gave.
        struct Becomes {
            std::optional<Json> doc;
            StoredForm stored;
            bool exists() const { return doc.has_value() || stored != nullptr; }
        };
        // By path; hashed, as a restore's commit writes thousands of long paths.
        std::unordered_map<std::string, Becomes> state;
        state.reserve(writes.size());
        std::vector<std::pair<const Write*, Becomes*>> order;  // first write per document
        order.reserve(writes.size());
        for (auto& w : writes) {
            docdb::splitCollectionPath(w.collectionPath);
            docdb::checkDocumentId(w.id);
            std::string key = w.collectionPath + "/" + w.id;
            auto it = state.find(key);
            if (it == state.end()) {
                // What stood before matters only to a write that builds on it.
                const bool replaces = w.kind == WriteKind::Set || w.kind == WriteKind::Delete;
                std::optional<Json> base;
                if (!replaces) {
                    const auto known = read ? read->find(key) : ReadForms::const_iterator();
                    if (read && known != read->end())
                        base = known->second ? std::optional<Json>(decodeDocument(known->second->data(), known->second->size()))
                                             : std::nullopt;
                    else
                        base = load(c, w.collectionPath, w.id);
                }
                it = state.emplace(std::move(key), Becomes{std::move(base), nullptr}).first;
                order.emplace_back(&w, &it->second);  // a node stays put as others are added
            }
            Becomes& b = it->second;
            if (w.kind == WriteKind::Set && w.stored) {
                b.doc.reset();
                b.stored = std::move(w.stored);
                continue;
            }
            if (b.stored) {
                b.doc = decodeDocument(b.stored->data(), b.stored->size());
                b.stored.reset();
            }
            b.doc = docdb::applyWrite(std::move(b.doc), std::move(w), commitTime);
        }
        std::set<std::string> touched;
        // Writers run one at a time (BEGIN IMMEDIATE), so versions follow commit order.
        std::int64_t version = 0;
        if (std::any_of(order.begin(), order.end(), [](const auto& o) { return o.second->exists(); })) {
            sqlite3_stmt* s = c.prepare("SELECT n FROM versions");
            StatementScope scope{s};
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_ROW)
                version = sqlite3_column_int64(s, 0);
            else if (rc != SQLITE_DONE)
                throw sqliteError(c.handle(), rc, "version");
        }
        const std::int64_t firstVersion = version;
        for (const auto& [w, stored] : order) {
            const std::string group = docdb::splitCollectionPath(w->collectionPath).back();
            Becomes& becomes = *stored;
            touched.insert(w->collectionPath);
            if (becomes.exists()) {
                if (!newTables.count(group) && !tableExists(c, group)) {
                    createTable(c, group);
                    newTables.insert(group);
                }
                std::vector<std::uint8_t> encoded;
                if (becomes.doc) encoded = encodeDocument(*becomes.doc);
                const std::vector<std::uint8_t>& bytes = becomes.doc ? encoded : *becomes.stored;
                sqlite3_stmt* s = c.prepare("INSERT INTO " + tableName(group) +
                                            "(parent, id, data, version) VALUES(?1, ?2, ?3, ?4)"
                                            " ON CONFLICT(parent, id) DO UPDATE SET data=excluded.data,"
                                            " version=excluded.version");
                StatementScope scope{s};
                bindText(s, 1, w->collectionPath);
                bindText(s, 2, w->id);
                bindBlob(s, 3, bytes.data(), bytes.size());
                sqlite3_bind_int64(s, 4, ++version);
                const int rc = sqlite3_step(s);
                if (rc != SQLITE_DONE) throw sqliteError(c.handle(), rc, "write");
                // Freed once stored: a long commit (a restore's chunk) need not
                // hold every document it wrote until its end.
                becomes = Becomes{};
            } else if (newTables.count(group) || tableExists(c, group)) {
                sqlite3_stmt* s = c.prepare("DELETE FROM " + tableName(group) + " WHERE parent=?1 AND id=?2");
                StatementScope scope{s};
                bindText(s, 1, w->collectionPath);
                bindText(s, 2, w->id);
                const int rc = sqlite3_step(s);
                if (rc != SQLITE_DONE) throw sqliteError(c.handle(), rc, "delete");
            }
        }
        if (version != firstVersion) {
            c.exec("DELETE FROM versions");
            sqlite3_stmt* s = c.prepare("INSERT INTO versions(n) VALUES(?1)");
            StatementScope scope{s};
            sqlite3_bind_int64(s, 1, version);
            const int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE) throw sqliteError(c.handle(), rc, "version");
        }
        return touched;
    }

    // The plan SQLite would run for a compiled query of the query's group.
    template <class Compile>
    std::string explain(const Query& query, Compile&& compileFor) {
        gate.checkAvailable();
        Lease c(*this);
        const std::string group = docdb::splitCollectionPath(query.collectionPath()).back();
        if (!tableExists(*c, group)) return "no table";
        const CompiledQuery compiled = compileFor(tableName(group));
        ensureIndex(group, compiled.indexFields);
        // Reading the schema first lets the plan see indexes made by other connections.
        c->exec("SELECT count(*) FROM sqlite_master");
        sqlite3_stmt* s = c->prepare("EXPLAIN QUERY PLAN " + compiled.sql);
        StatementScope scope{s};
        bindText(s, 1, query.collectionPath());
        for (std::size_t i = 0; i < compiled.keys.size(); ++i)
            bindBlob(s, static_cast<int>(i + 2), compiled.keys[i].data(), compiled.keys[i].size());
        std::string plan;
        while (sqlite3_step(s) == SQLITE_ROW)
            plan += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 3))) + "\n";
        return plan;
    }

    // Runs work(connection, newTables) inside BEGIN IMMEDIATE ... COMMIT and
    // returns the touched collection paths.
    template <class Work>
    void writeTransaction(Work&& work) {
        gate.checkAvailable();
        docdb::checkNotInTransaction(this);
        Lease c(*this);
        std::unique_lock write(writeMutex);
        c->exec("BEGIN IMMEDIATE");
        std::set<std::string> newTables;
        std::set<std::string> touched;
        pendingIndexes.clear();
        docdb::TransactionMark mark(this);
        try {
            touched = work(*c, newTables);
            mark.end();
            c->exec("COMMIT");
        } catch (...) {
            mark.end();
            pendingIndexes.clear();
            if (!sqlite3_get_autocommit(c->handle()))
                sqlite3_exec(c->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        std::vector<MadeIndex> madeIndexes;
        madeIndexes.swap(pendingIndexes);
        write.unlock();
        {
            std::lock_guard lock(schemaMutex);
            tables.insert(newTables.begin(), newTables.end());
            for (auto& made : madeIndexes) indexes[made.group][made.name] = std::move(made.entries);
        }
        gate.live.changed(touched);
    }
};

// ---- Transaction reads ------------------------------------------------------------
namespace {
class SqliteTransactionReader final : public TransactionReader {
public:
    SqliteTransactionReader(SqliteDocumentDatabase::Impl& impl, Connection& c) : impl_(impl), c_(c) {}
    DocumentSnapshot get(const DocumentRef& doc) override { return impl_.snapshot(c_, doc, &read_); }
    QuerySnapshot get(const Query& query) override { return impl_.query(c_, query, true, &read_); }
    const SqliteDocumentDatabase::Impl::ReadForms& read() const { return read_; }

private:
    SqliteDocumentDatabase::Impl& impl_;
    Connection& c_;
    SqliteDocumentDatabase::Impl::ReadForms read_;
};
}  // namespace

// ---- Public face ------------------------------------------------------------------

SqliteDocumentDatabase::SqliteDocumentDatabase(const std::filesystem::path& folder, std::string_view instance)
    : impl_(std::make_unique<Impl>()) {
    if (!docdb::isPlainName(instance))
        throw DatabaseError(Code::InvalidArgument, "bad database instance name");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    impl_->owner = this;
    impl_->file = folder / (std::string(instance) + ".sqlite");
    {
        // Opens once now so that a bad location fails here.
        Impl::Lease probe(*impl_);
        migrateLayout(*probe);
    }
}

SqliteDocumentDatabase::~SqliteDocumentDatabase() { impl_->gate.live.stop(); }

void SqliteDocumentDatabase::prepareIndexes(const std::vector<IndexShape>& shapes, const IndexProgress& progress) {
    impl_->prepareIndexes(shapes, progress);
}

void SqliteDocumentDatabase::planIndexes(const std::vector<IndexShape>& shapes) { impl_->planIndexes(shapes); }

std::set<IndexShape> SqliteDocumentDatabase::indexShapesAsked() {
    std::lock_guard lock(askedMutex);
    return askedShapes;
}

const std::filesystem::path& SqliteDocumentDatabase::filePath() const { return impl_->file; }

void SqliteDocumentDatabase::setUnavailable(bool unavailable) {
    impl_->gate.setUnavailable(unavailable);
}

void SqliteDocumentDatabase::releaseReadMemory() { impl_->pool.closeIdle(); }

void SqliteDocumentDatabase::setLongLeaseMs(std::int64_t ms) { impl_->longLeaseMs.store(ms); }

std::string SqliteDocumentDatabase::explainQuery(const Query& query) {
    return impl_->explain(query, [&](const std::string& table) { return compile(query, table); });
}

DocumentSnapshot SqliteDocumentDatabase::getDocument(const DocumentRef& doc) {
    impl_->gate.checkAvailable();
    Impl::Lease c(*impl_);
    return impl_->snapshot(*c, doc);
}

QuerySnapshot SqliteDocumentDatabase::runQuery(const Query& query) {
    impl_->gate.checkAvailable();
    Impl::Lease c(*impl_);
    return impl_->query(*c, query, true);
}

void SqliteDocumentDatabase::runQueryEach(const Query& query, const std::function<void(const DocumentSnapshot&)>& each) {
    impl_->gate.checkAvailable();
    Impl::Lease c(*impl_);
    impl_->queryEach(*c, query, true, [&](DocumentSnapshot&& d) { each(d); });
}

std::vector<AggregateGroup> SqliteDocumentDatabase::runAggregate(const Query& query, const Aggregation& aggregation) {
    impl_->gate.checkAvailable();
    Impl::Lease c(*impl_);
    return impl_->aggregate(*c, query, aggregation);
}

std::string SqliteDocumentDatabase::explainAggregate(const Query& query, const Aggregation& aggregation) {
    return impl_->explain(query, [&](const std::string& table) { return compileAggregate(query, aggregation, table); });
}

void SqliteDocumentDatabase::commit(std::vector<Write> writes) {
    impl_->gate.checkAvailable();
    if (writes.empty()) return;
    impl_->writeTransaction([&](Connection& c, std::set<std::string>& newTables) {
        return impl_->apply(c, std::move(writes), newTables);
    });
}

void SqliteDocumentDatabase::transact(const std::function<void(Transaction&)>& body) {
    impl_->writeTransaction([&](Connection& c, std::set<std::string>& newTables) {
        SqliteTransactionReader reader(*impl_, c);
        Transaction transaction(reader);
        body(transaction);
        std::set<std::string> touched = impl_->apply(c, std::move(transaction.writes()), newTables, &reader.read());
        // A transaction's after-commit writes go in its own commit (writers
        // take turns here, so they cannot make it lose a race, and one sync
        // is saved), each under a savepoint of its own: one that fails is
        // undone and reported, and the transaction still commits.
        docdb::noteAfterWritesCommitted({});
        for (const auto& a : transaction.afterWrites()) {
            const std::set<std::string> tablesBefore = newTables;
            c.exec("SAVEPOINT after_write");
            try {
                const std::set<std::string> more = impl_->apply(c, std::vector<Write>{a.write}, newTables);
                c.exec("RELEASE after_write");
                touched.insert(more.begin(), more.end());
            } catch (const std::exception& e) {
                sqlite3_exec(c.handle(), "ROLLBACK TO after_write; RELEASE after_write", nullptr, nullptr, nullptr);
                newTables = tablesBefore;
                if (a.onFailure) a.onFailure(e);
            }
        }
        docdb::noteAfterWritesCommitted(transaction.afterWrites());
        return touched;
    });
}

ListenerRegistration SqliteDocumentDatabase::listen(const Query& query, SnapshotCallback onNext,
                                                    ErrorCallback onError) {
    return impl_->gate.listen(
        query,
        [impl = impl_.get()](const Query& q) {
            Impl::Lease c(*impl);
            return impl->query(*c, q, true);
        },
        std::move(onNext), std::move(onError));
}

}  // namespace tallyvo
