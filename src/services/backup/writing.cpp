// Writing a checked backup into the books: chunk by chunk, in date order,
// the audit entries through their posting, and the final line.

#include "services/backup/backup_steps.h"
#include "services/backup_service.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <utility>

#include "models/commission_model.h"
#include "models/customer_model.h"
#include "models/expense_model.h"
#include "models/incentive_config_model.h"
#include "models/monthly_closing.h"
#include "models/order_model.h"
#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/receipt_model.h"
#include "models/route_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "models/staff_member_model.h"
#include "models/staff_salary_model.h"
#include "models/stock_batch.h"
#include "models/stock_adjustment_model.h"
#include "models/stock_counting_task_model.h"
#include "models/supplier_model.h"
#include "models/supplier_payment_model.h"
#include "models/trip_model.h"
#include "models/truck_model.h"
#include "models/truck_trip_model.h"
#include "models/user_model.h"
#include "models/van_transaction_model.h"
#include "platform/database/document_db.h"
#include "platform/rights/content_table.h"
#include "platform/rights/rights_table.h"
#include "services/product_price_lines.h"
#include "services/index_shapes.h"
#include "services/posting_checks.h"
#include "services/sale_settlement.h"
#include "utils/customer_rules.h"
#include "utils/expense_rules.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"
#include "utils/product_rules.h"
#include "utils/real_text.h"

namespace tallyvo::backup {

namespace detail {

// The signed-in owner, as the restore's own audit entry names him.
UserModel ownerOf(DocumentDatabase& db, const RestoreTarget& target) {
    UserModel who;
    try {
        if (const DocumentSnapshot s = db.collection("users").doc(target.ownerId).get(); s.exists())
            who = UserModel::fromJson(s.data());
    } catch (const std::exception&) {
    }
    who.id = target.ownerId;
    who.role = UserRole::owner;
    who.businessId = target.businessId;
    return who;
}

Outcome outcomeNamed(const Json& name) {
    const std::string n = name.is_string() ? name.get<std::string>() : std::string();
    if (n == "written") return Outcome::Written;
    if (n == "unchanged") return Outcome::Unchanged;
    if (n == "kept") return Outcome::Kept;
    return Outcome::Refused;
}

// A chunk of audit entries, through their posting (as many as it takes).
std::vector<Outcome> writeAuditEntries(DocumentDatabase& db, const std::vector<Pending>& chunk,
                                       const RestoreTarget& target, const std::string& backupDate) {
    std::vector<Outcome> out;
    out.reserve(chunk.size());
    for (std::size_t from = 0; from < chunk.size(); from += kAuditEntriesAtOnce) {
        const std::size_t to = std::min(chunk.size(), from + kAuditEntriesAtOnce);
        Json entries = Json::array();
        for (std::size_t i = from; i < to; ++i) entries.push_back(documentEntry(chunk[i].data, chunk[i].id));
        const Json input{{"backupDate", backupDate}, {"entries", std::move(entries)}};
        if (std::string refusal = rights::postingInputRefusal(kRestoreAuditPosting, input); !refusal.empty())
            throw std::runtime_error(refusal);
        Json answer = db.runPosting(kRestoreAuditPosting, input,
                                    [&] { return restoreAuditEntriesHere(db, ownerOf(db, target), input); });
        if (const auto r = answer.find("refusal"); r != answer.end() && r->is_string())
            throw std::runtime_error(r->get<std::string>());
        const Json& outcomes = answer["output"]["outcomes"];
        if (!outcomes.is_array() || outcomes.size() != to - from)
            throw std::runtime_error("the audit entries' posting answered a different number of entries");
        for (const auto& o : outcomes) out.push_back(outcomeNamed(o));
    }
    return out;
}

// Writes one chunk in one transaction; the stored documents are read again
// under it, so a document taken or changed meanwhile is judged as it is now.
// With `withLines`, each sale and bill written or found unchanged has its
// product lines written with it, as its posting writes them.
// Its records are no other chunk's in flight (the restore waits otherwise),
// so it runs beside the chunk before where the back end gains by it.
std::vector<Outcome> writeChunk(DocumentDatabase& db, const std::string& key, const std::vector<Pending>& chunk,
                                const RestoreTarget& target, bool takeOver, bool withLines, const DateTime& now,
                                const std::string& backupDate) {
    if (key == kAuditLogs) return writeAuditEntries(db, chunk, target, backupDate);
    const CollectionRef collection = db.collection(collectionPath(key, target.businessId));
    return db.runTransactionBeside([&](Transaction& t) {
        std::vector<DocumentRef> refs;
        refs.reserve(chunk.size());
        for (const auto& p : chunk) refs.push_back(collection.doc(p.id));
        t.prefetch(refs);
        std::vector<DocumentSnapshot> stored;
        stored.reserve(refs.size());
        for (const auto& ref : refs) stored.push_back(t.get(ref));
        std::vector<Outcome> outcomes;
        outcomes.reserve(chunk.size());
        const CollectionRef lines = db.collection(kProductLines);
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            const DocumentSnapshot& s = stored[i];
            const Pending& p = chunk[i];
            if (!s.exists()) {
                // Made before as a rule; shared, not taken: a transaction run
                // again sets them again.
                std::optional<Fresh> made;
                const Fresh& f = p.fresh ? *p.fresh : made.emplace(freshOf(key, p, target, withLines));
                if (f.outcome == Outcome::Written) t.set(refs[i], f.doc);
                for (const auto& [lineId, line] : f.lines) t.set(lines.doc(lineId), line);
                outcomes.push_back(f.outcome);
                continue;
            }
            Decision d = decide(key, p.id, s.data(), p.data, target, takeOver, p.since);
            if (d.outcome == Outcome::Written && d.doc.contains("updatedAt")) d.doc["updatedAt"] = now.toIso();
            const bool lined = withLines && (key == "sales" || key == "purchases") &&
                               (d.outcome == Outcome::Written || d.outcome == Outcome::Unchanged);
            std::vector<LineDoc> written;
            if (lined)
                written = recordLineDocs(key, p.id, d.outcome == Outcome::Written ? d.doc : p.data, target.businessId);
            if (d.outcome == Outcome::Written) t.set(refs[i], std::move(d.doc));
            if (lined) {
                for (const std::string& stale : staleLineIds(key, p.id, s.data(), written))
                    t.remove(lines.doc(stale));
                for (auto& [lineId, line] : written) t.set(lines.doc(lineId), std::move(line));
            }
            outcomes.push_back(d.outcome);
        }
        return outcomes;
    });
}

// The dated records of a file that holds them out of date order (files of
// earlier versions are in id order), kept on disk while the file is read
// and handed back oldest first: written so, a range of recent days lies in
// neighbouring pages of the database. Never held in memory whole.
class DateSpool {
public:
    DateSpool() {
        if (!dir_.isValid())
            throw std::runtime_error("Cannot make a temporary folder: " + dir_.errorString().toStdString());
        const std::string file = dir_.filePath(QStringLiteral("spool.sqlite")).toStdString();
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("Cannot open a temporary file: " + why);
        }
        // A scratch file: nothing to recover if the run dies.
        exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
             "PRAGMA cache_size=-8192;"
             "CREATE TABLE spool(at INTEGER, coll INTEGER NOT NULL, id TEXT NOT NULL, since INTEGER,"
             " sinceUtc INTEGER, span INTEGER NOT NULL, entry BLOB NOT NULL);"
             "BEGIN");
        insert_ = prepare("INSERT INTO spool VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    }
    ~DateSpool() {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    DateSpool(const DateSpool&) = delete;
    DateSpool& operator=(const DateSpool&) = delete;

    void add(int collection, const Pending& p, std::optional<std::int64_t> at) {
        const std::vector<std::uint8_t> entry = Json::to_cbor(p.data);
        sqlite3_reset(insert_);
        if (at) sqlite3_bind_int64(insert_, 1, *at);
        else sqlite3_bind_null(insert_, 1);
        sqlite3_bind_int(insert_, 2, collection);
        sqlite3_bind_text(insert_, 3, p.id.data(), static_cast<int>(p.id.size()), SQLITE_STATIC);
        if (p.since) {
            sqlite3_bind_int64(insert_, 4, p.since->wallMicros());
            sqlite3_bind_int(insert_, 5, p.since->isUtc() ? 1 : 0);
        } else {
            sqlite3_bind_null(insert_, 4);
            sqlite3_bind_null(insert_, 5);
        }
        sqlite3_bind_int64(insert_, 6, p.span);
        sqlite3_bind_blob(insert_, 7, entry.data(), static_cast<int>(entry.size()), SQLITE_STATIC);
        if (sqlite3_step(insert_) != SQLITE_DONE) fail("write");
        sqlite3_clear_bindings(insert_);
        bytes_ += p.span;
        ++count_;
    }
    bool empty() const { return count_ == 0; }
    std::int64_t bytes() const { return bytes_; }  // of the file, the spooled entries took

    // Each record by its date (then collection and id), then those without
    // one in the order they came.
    void drain(const std::function<void(int collection, Pending&& p)>& each) {
        if (count_ == 0) return;
        exec("COMMIT; CREATE INDEX spool_order ON spool(at, coll, id)");
        for (const char* sql :
             {"SELECT coll, id, since, sinceUtc, span, entry FROM spool WHERE at IS NOT NULL ORDER BY at, coll, id",
              "SELECT coll, id, since, sinceUtc, span, entry FROM spool WHERE at IS NULL ORDER BY rowid"}) {
            sqlite3_stmt* s = prepare(sql);
            try {
                int rc;
                while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                    Pending p;
                    p.id.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                                static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
                    if (sqlite3_column_type(s, 2) != SQLITE_NULL)
                        p.since = DateTime::fromWallMicros(sqlite3_column_int64(s, 2), sqlite3_column_int(s, 3) != 0);
                    p.span = sqlite3_column_int64(s, 4);
                    const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 5));
                    p.data = Json::from_cbor(blob, blob + sqlite3_column_bytes(s, 5));
                    each(sqlite3_column_int(s, 0), std::move(p));
                }
                if (rc != SQLITE_DONE) fail("read");
            } catch (...) {
                sqlite3_finalize(s);
                throw;
            }
            sqlite3_finalize(s);
        }
    }

private:
    void exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string why = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw std::runtime_error("Temporary file: " + why);
        }
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) fail("prepare");
        return s;
    }
    [[noreturn]] void fail(const char* what) {
        throw std::runtime_error(std::string("Temporary file (") + what + "): " + sqlite3_errmsg(db_));
    }

    QTemporaryDir dir_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    std::int64_t bytes_ = 0;
    std::int64_t count_ = 0;
};

// Runs one piece of work at a time on a thread of its own, in the order
// given: the restore writes a chunk there while it reads the next from the
// file, two halves of the work that took about as long and ran one after
// the other. A failure reaches the caller at its next wait.
class Worker {
public:
    Worker() : thread_([this] { loop(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Until the work handed over is done; rethrows its failure.
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !work_; });
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }
    // Waits for the work before, then hands this over.
    void start(std::function<void()> work) {
        wait();
        {
            std::lock_guard lock(mutex_);
            work_ = std::move(work);
        }
        changed_.notify_all();
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return closing_ || work_; });
            if (!work_) return;
            lock.unlock();
            std::exception_ptr failed;
            try {
                work_();
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            work_ = nullptr;
            failure_ = failed;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> work_;
    std::exception_ptr failure_;
    bool closing_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

// One chunk's outcomes, added to the restore's in the file's order.
void addTally(RestoreResult& into, const RestoreResult& tally) {
    into.restored += tally.restored;
    into.unchanged += tally.unchanged;
    into.errors += tally.errors;
    into.ownersKept += tally.ownersKept;
    into.kept += tally.kept;
    into.keptNewer += tally.keptNewer;
    if (into.firstError.empty()) into.firstError = tally.firstError;
    if (into.firstKept.empty()) into.firstKept = tally.firstKept;
}

// The record's moment, for its order; none when it has no readable date.
std::optional<std::int64_t> momentOf(const Json& data, const char* field) {
    const auto it = data.find(field);
    if (it == data.end() || !it->is_string()) return std::nullopt;
    const auto d = DateTime::parse(it->get_ref<const std::string&>());
    return d ? std::optional<std::int64_t>(d->toEpochMicros()) : std::nullopt;
}

}  // namespace detail

RestoreResult restoreBackup(DocumentDatabase& db, const RestoreTarget& target, const QString& path,
                            const DateTime& now, const Progress& progress, const RestorePlan* checked) {
    if (target.businessId.empty()) throw std::runtime_error("No business is selected");
    RestoreResult result;
    const CheckedFile* asChecked = checked ? checked->checked.get() : nullptr;
    RestoreScope scope = settleScope(db, target, path, progress, asChecked);
    refusedBaseOf(path, target, scope, progress, asChecked);
    // Books that hold nothing but the file's records once it is written:
    // their product lines are written with them, none left to a later pass.
    const bool withLines = scope.takeOver || holdsNothing(db, target);
    std::string backupDate = "Unknown";  // as the file holds it, for the audit entries' posting
    std::string chunkKey;
    std::vector<Pending> chunk;
    std::int64_t done = 0;
    auto errorInto = [](RestoreResult& into, const std::string& reason) {
        into.errors++;
        if (into.firstError.empty()) into.firstError = reason;
    };
    auto countInto = [&](RestoreResult& into, Outcome o, const std::string& key, const Pending& p) {
        switch (o) {
            case Outcome::Refused: errorInto(into, kHeldElsewhere); return;
            case Outcome::OwnerKept: into.ownersKept++; return;
            case Outcome::KeptNewer: into.keptNewer++; [[fallthrough]];
            case Outcome::Kept:
                if (into.firstKept.empty()) {
                    const std::string name = recordName(p.data);
                    into.firstKept = key + " " + (name.empty() ? p.id : name);
                }
                into.kept++;
                return;
            case Outcome::Unchanged: into.unchanged++; [[fallthrough]];
            case Outcome::Written: into.restored++; return;
        }
    };
    // Runs on the writer's thread; its outcomes go to `tally` alone.
    auto writeEntries = [&](const std::string& key, std::vector<Pending>& entries, RestoreResult& tally) {
        const auto error = [&](const std::string& reason) { errorInto(tally, reason); };
        const auto count = [&](Outcome o, const std::string& k, const Pending& p) { countInto(tally, o, k, p); };
        try {
            const std::vector<Outcome> outcomes = writeChunk(db, key, entries, target, scope.takeOver, withLines, now, backupDate);
            for (std::size_t i = 0; i < outcomes.size(); ++i) count(outcomes[i], key, entries[i]);
        } catch (const std::exception&) {
            // Ids another business holds (the check refused them too) are
            // refused by name; the rest go again together, and only when
            // that fails too, each on its own: one bad document must not
            // cost its neighbours.
            std::vector<Pending> rest;
            try {
                std::vector<DocumentRef> refs;
                for (const auto& p : entries) refs.push_back(db.collection(collectionPath(key, target.businessId)).doc(p.id));
                const std::vector<bool> held = db.heldElsewhere(refs);
                for (std::size_t i = 0; i < entries.size(); ++i)
                    if (i < held.size() && held[i]) error(named(key, entries[i].data, entries[i].id) + ": " + kHeldElsewhere);
                    else rest.push_back(entries[i]);
            } catch (const std::exception&) {
                rest = entries;
            }
            if (rest.size() < entries.size() && !rest.empty()) {
                try {
                    const std::vector<Outcome> outcomes = writeChunk(db, key, rest, target, scope.takeOver, withLines, now, backupDate);
                    for (std::size_t i = 0; i < outcomes.size(); ++i) count(outcomes[i], key, rest[i]);
                    rest.clear();
                } catch (const std::exception&) {
                }
            }
            for (const auto& p : rest) {
                try {
                    count(writeChunk(db, key, {p}, target, scope.takeOver, withLines, now, backupDate).front(), key, p);
                } catch (const DatabaseError& e) {
                    // The shared server refuses a record the books cannot
                    // carry (a negative price): the entry it was, by id.
                    std::string reason = e.what();
                    if (const std::string code = std::string(e.codeName()) + ": "; reason.rfind(code, 0) == 0)
                        reason.erase(0, code.size());
                    error(key + " " + p.id + ": " + reason);
                } catch (const std::exception& e) {
                    error(e.what());
                }
            }
        }
    };
    // A chunk on a writer of its own: its outcomes, the refusals met in the
    // file after it began (which come after them), and its ids. Over the
    // shared server several chunks are in flight (`transactionsAtOnce`), so
    // PostgreSQL commits one while the server judges the next and the one
    // after is read and sent; on one PC one.
    struct Slot {
        RestoreResult writing, metMeanwhile;
        std::vector<Pending> written;  // its last chunk, once written (guarded by its waits)
        std::int64_t entries = 0;
        bool inFlight = false;
        std::unordered_set<std::string> ids;  // with more than one slot
        Worker writer;  // last: it ends before what its work touches
    };
    Worker preparer;  // after what its work reads: it ends first
    std::vector<std::unique_ptr<Slot>> writers;
    for (std::size_t i = 0; i < std::max<std::size_t>(1, db.transactionsAtOnce()); ++i)
        writers.push_back(std::make_unique<Slot>());
    std::size_t nextSlot = 0;  // the next chunk's, whose chunk before is the oldest in flight
    Slot* latest = nullptr;    // the chunk begun last
    auto settleSlot = [&](Slot& slot) {
        slot.writer.wait();
        if (!slot.inFlight) return;
        slot.inFlight = false;
        slot.ids.clear();
        addTally(result, slot.writing);
        addTally(result, slot.metMeanwhile);
        slot.writing = slot.metMeanwhile = RestoreResult{};
        done += slot.entries;
        if (progress.entriesDone) progress.entriesDone(done);
    };
    // Every chunk in flight, oldest first.
    auto settle = [&] {
        for (std::size_t k = 0; k < writers.size(); ++k) settleSlot(*writers[(nextSlot + k) % writers.size()]);
    };
    // Entries [from, to) of `entries` prepared on the preparer's thread; the
    // vector must not grow past its room, nor lose them, until it is waited for.
    auto prepare = [&](const std::string& key, std::vector<Pending>& entries, std::size_t from, std::size_t to) {
        if (from >= to) return;
        preparer.start([&entries, &target, &withLines, key, from, to] {
            for (std::size_t i = from; i < to; ++i) {
                try {
                    entries[i].fresh = freshOf(key, entries[i], target, withLines);
                } catch (const std::exception&) {
                    // Left to the writer, which meets the fault as before.
                }
            }
        });
    };
    std::size_t chunkPrepared = 0;  // of `chunk`, handed to the preparer
    auto write = [&](const std::string& key, std::vector<Pending>& entries, std::size_t prepared = 0) {
        if (entries.empty()) return;
        // Made while the writers write the chunks before.
        prepare(key, entries, prepared, entries.size());
        Slot& slot = *writers[nextSlot];
        settleSlot(slot);  // its progress may be what stops the restore
        std::unordered_set<std::string> ids;
        if (writers.size() > 1) {
            // A record of a chunk still in flight (a collection listed
            // twice) waits for it: the two would decide it in either order.
            bool shared = false;
            for (const Pending& p : entries) {
                for (const auto& other : writers) shared = shared || (other->inFlight && other->ids.count(p.id) > 0);
                ids.insert(p.id);
            }
            if (shared) settle();
        }
        preparer.wait();
        checkStop(progress);
        slot.inFlight = true;
        slot.entries = static_cast<std::int64_t>(entries.size());
        slot.ids = std::move(ids);
        latest = &slot;
        nextSlot = (nextSlot + 1) % writers.size();
        // The chunk this writer wrote before is freed here while it writes
        // this one: freeing its entries (built on the reading's threads) was
        // a twentieth of the writer's time, the restore's slowest thread.
        std::vector<Pending> freed = std::move(slot.written);
        slot.writer.start([&, key, &slot, batch = std::move(entries)]() mutable {
            writeEntries(key, batch, slot.writing);
            slot.written = std::move(batch);
        });
        entries.clear();
    };
    // Room for a whole chunk, so that adding an entry never moves the ones
    // being prepared.
    chunk.reserve(kChunk);
    auto writePending = [&] {
        write(chunkKey, chunk, chunkPrepared);
        chunkPrepared = 0;
        chunk.reserve(kChunk);
    };

    // The bar moves over the whole file as it is read, a spooled entry's
    // share only in part, and the rest of it as the spooled ones are written.
    constexpr double kSpoolShare = 0.2;
    const double fileSize = static_cast<double>(std::max<qint64>(QFileInfo(path).size(), 1));
    double shown = 0;
    auto show = [&](double fraction) {
        shown = std::clamp(fraction, shown, 1.0);
        if (progress.fileRead) progress.fileRead(shown);
    };
    std::unique_ptr<DateSpool> spool;
    // Per dated collection: written as it comes while its records come oldest
    // first, spooled from the first that does not (the chunk not yet
    // written with it).
    struct Order {
        bool spooling = false;
        bool undatedSeen = false;
        std::optional<std::int64_t> last;
    };
    std::map<std::string, Order> orders;
    auto toSpool = [&](const std::string& key, const Pending& p, std::optional<std::int64_t> at) {
        if (!spool) spool = std::make_unique<DateSpool>();
        spool->add(collectionIndex(key), p, at);
    };

    EntryWalk walk;
    walk.writes = true;
    walk.metadata = [&](const Json& m) { backupDate = backupDateOf(m); };
    walk.collectionStarted = [&](const std::string& key, int n) {
        writePending();
        chunkKey = key;
        if (progress.collectionStarted) progress.collectionStarted(n, key);
    };
    walk.accepted = [&](const std::string& key, Pending&& p) {
        if (key == "sales" || key == "van_transactions")
            if (const std::string salesman = textMember(p.data, "salesmanId"); !salesman.empty())
                result.vanSalesmen.insert(salesman);
        if (const char* field = datedField(key)) {
            const auto at = momentOf(p.data, field);
            Order& order = orders[key];
            if (!order.spooling) {
                if (at ? order.undatedSeen || (order.last && *at < *order.last) : false) {
                    order.spooling = true;
                    preparer.wait();
                    chunkPrepared = 0;
                    for (const Pending& held : chunk) toSpool(key, held, momentOf(held.data, field));
                    chunk.clear();
                } else if (at) {
                    order.last = at;
                } else {
                    order.undatedSeen = true;
                }
            }
            if (order.spooling) {
                checkStop(progress);
                toSpool(key, p, at);
                return;
            }
        }
        chunk.push_back(std::move(p));
        if (chunkFull(chunk)) {
            writePending();
        } else if (chunk.size() - chunkPrepared >= kPreparedTogether) {
            // As they come, while the writer writes the chunk before: prepared
            // only once a chunk was whole, they kept the writer waiting.
            prepare(chunkKey, chunk, chunkPrepared, chunk.size());
            chunkPrepared = chunk.size();
        }
    };
    walk.refused = [&](const std::string& key, const std::string& id, const std::string& reason,
                       const std::string& name) {
        // A refusal of one record names it; one of the whole file's business does not.
        const bool wholeFile = reason == kOwnRecordsReason || reason == "belongs to another business";
        (void)name;
        errorInto(latest != nullptr && latest->inFlight ? latest->metMeanwhile : result,
                  id.empty() || wholeFile ? reason : key + " " + id + ": " + reason);
    };
    walk.fileRead = [&](double f) { show(f - (1 - kSpoolShare) * (spool ? spool->bytes() : 0) / fileSize); };

    // The spooled records, oldest first, a chunk of each collection at a time.
    auto writeSpooled = [&] {
        if (!spool || spool->empty()) return;
        std::map<int, std::vector<Pending>> chunks;
        std::map<int, std::set<std::string>> idsIn;
        const double base = shown;
        std::int64_t written = 0;
        int announced = -1;
        auto writeOf = [&](int n) {
            std::vector<Pending>& entries = chunks[n];
            if (entries.empty()) return;
            const std::string key = allCollections()[static_cast<std::size_t>(n)].key;
            if (n != announced && progress.collectionStarted) progress.collectionStarted(n + 1, key);
            announced = n;
            for (const Pending& p : entries) written += p.span;
            write(key, entries);
            idsIn[n].clear();
            show(base + (1 - kSpoolShare) * static_cast<double>(written) / fileSize);
        };
        spool->drain([&](int n, Pending&& p) {
            // The same record twice (a collection listed twice) goes in the next chunk.
            if (!idsIn[n].insert(p.id).second) {
                writeOf(n);
                idsIn[n].insert(p.id);
            }
            chunks[n].push_back(std::move(p));
            if (chunkFull(chunks[n])) writeOf(n);
        });
        for (auto& [n, entries] : chunks) writeOf(n);
        spool.reset();
    };

    try {
        walkEntries(path, target, scope, walk);
    } catch (const Stopped&) {
        throw;
    } catch (...) {
        // A file that breaks off still restores what came before the break,
        // as it would have in file order.
        writeSpooled();
        settle();
        throw;
    }
    writePending();
    writeSpooled();
    settle();
    show(1.0);
    result.takeOver = scope.takeOver;
    result.linesWritten = withLines;
    // The indexes the pages read are made once the figures worked out from
    // these records are written too (rebuildAfterRestore).
    return result;
}

Json restoreAuditEntriesHere(DocumentDatabase& db, const UserModel& who, const Json& input) {
    const std::string& business = who.businessId;
    if (business.empty()) throw std::runtime_error("No business is selected");
    if (!input.is_object()) throw std::runtime_error("bad posting input");
    const auto date = input.find("backupDate");
    const auto list = input.find("entries");
    if (date == input.end() || !date->is_string() || list == input.end() || !list->is_array())
        throw std::runtime_error("bad posting input");
    if (list->size() > kAuditEntriesAtOnce) throw std::runtime_error("too many audit entries in one posting");
    // Each entry must be the business's own, under an id of its own.
    std::vector<std::optional<std::pair<std::string, Json>>> entries;
    entries.reserve(list->size());
    for (const auto& e : *list) {
        std::optional<std::pair<std::string, Json>> ok;
        if (e.is_object() && storedBusiness(e) == business)
            if (const std::string id = textMember(e, kDocIdKey); !id.empty()) {
                try {
                    docdb::checkDocumentId(id);
                    Json data = e;
                    data.erase(kDocIdKey);
                    ok.emplace(id, std::move(data));
                } catch (const std::exception&) {
                }
            }
        entries.push_back(std::move(ok));
    }
    const CollectionRef log = db.collection(kAuditLogs);
    const std::string ownId = DocumentDatabase::generateId();
    return db.runTransaction([&](Transaction& t) {
        std::vector<DocumentRef> refs;
        for (const auto& e : entries)
            if (e) refs.push_back(log.doc(e->first));
        t.prefetch(refs);
        // Every read before the first write.
        std::vector<DocumentSnapshot> stored;
        stored.reserve(refs.size());
        for (const auto& ref : refs) stored.push_back(t.get(ref));
        Json outcomes = Json::array();
        std::int64_t written = 0;
        std::size_t at = 0;
        for (const auto& e : entries) {
            if (!e) {
                outcomes.push_back("refused");
                continue;
            }
            const DocumentSnapshot& s = stored[at++];
            if (!s.exists()) {
                t.set(log.doc(e->first), e->second);
                ++written;
                outcomes.push_back("written");
            } else if (storedBusiness(s.data()) != business) {
                outcomes.push_back("refused");
            } else {
                // Entries are only ever added: a stored one stays as it is.
                outcomes.push_back(sameValue(s.data(), e->second) ? "unchanged" : "kept");
            }
        }
        if (written > 0) {
            const std::string& backupDate = date->get_ref<const std::string&>();
            Json own = Json::object();
            own["id"] = ownId;
            own["action"] = kRestoredAction;
            own["module"] = kRestoredModule;
            own["targetId"] = backupDate;
            own["targetName"] = "Backup of " + dateShown(backupDate);
            own["details"] = "Activity entries restored: " + std::to_string(written);
            own["changes"] = Json::object();
            own["userId"] = who.id;
            own["userName"] = who.name;
            own["userRole"] = std::string(enumName(who.role));
            own["createdAt"] = clock::now().toIso();
            own["businessId"] = business;
            t.set(log.doc(ownId), std::move(own));
        }
        return Json{{"outcomes", std::move(outcomes)}};
    });
}

std::string dateShown(const std::string& backupDate) {
    const auto d = DateTime::parse(backupDate);
    if (!d) return backupDate;
    const DateTime local = d->isUtc() ? d->toLocal() : *d;
    // Both calendars, as every date the office reads, and the time of day.
    return NepaliDateHelper::formatDate(local) + " " + fmt::ddMMyyyyHHmm(local).substr(11);
}

std::string restoreSummary(const RestoreResult& result, const std::string& backupDate) {
    const std::string from = ". Backup was from " + dateShown(backupDate);
    const std::int64_t written = result.restored - result.unchanged;
    const std::int64_t keptPosted = result.kept - result.keptNewer;
    std::vector<std::string> parts;
    const auto part = [&](std::int64_t n, const std::string& what) {
        if (n > 0) parts.push_back(std::to_string(n) + what);
    };
    part(written, " documents restored");
    part(result.unchanged, " already here");
    part(result.keptNewer, " kept: changed since this backup");
    part(keptPosted, " kept as posted");
    if (!result.firstKept.empty() && result.kept > 0 && !parts.empty())
        parts.back() += " (" + result.firstKept + (result.kept > 1 ? ", ..." : "") + ")";
    part(result.errors, std::string(parts.empty() ? " documents" : "") + " refused (" + result.firstError + ")");
    std::string counts;
    for (const auto& p : parts) counts += (counts.empty() ? "" : ", ") + p;
    if (result.errors > 0) return (written > 0 ? "Restored with errors: " : "Nothing was restored: ") + counts + from;
    if (written > 0) return "Restore complete! " + counts + from;
    if (result.kept > 0) return "Nothing to restore: " + counts + from;
    if (result.unchanged > 0 || result.ownersKept > 0) return "Nothing to restore: every record is already here" + from;
    return "Nothing was restored: the file holds no documents to restore" + from;
}

}  // namespace tallyvo::backup
