#pragma once
// The loader the benchmarks against hand-written SQLite share: a fresh
// folder, the data service over it signed in as business B1's owner, the
// raw baseline's database beside it, WAL, as an app would keep it, and the
// device's copy when opened. A benchmark's own fixture derives from it,
// makes its raw tables and seeds both sides with seed(), its records made
// by support/bench_records.h. Everything is removed when it goes.

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/database/sqlite_document_db.h"
#include "support/bench_session.h"
#include "support/raw_sqlite.h"

namespace tallyvo {
class FirestoreService;
class LocalStorageService;
}  // namespace tallyvo

namespace tallyvo::bench {

// One record to seed: its collection, id and data, and the values of the
// columns its raw table files it under (those a table lacks stay empty).
struct Doc {
    std::string collection, id, businessId;
    Json data;
    std::string date{}, salesmanId{}, customerId{}, supplierId{}, category{};
    bool active = true;
};

class BenchFixture {
public:
    std::filesystem::path folder;
    std::unique_ptr<SqliteDocumentDatabase> layer;
    BenchSession session;
    std::unique_ptr<FirestoreService> service;
    std::unique_ptr<LocalStorageService> device;  // the device's copy, once opened
    sqlite3* raw = nullptr;

    // `name` tells this program's folder apart under the temporary folder.
    explicit BenchFixture(const std::string& name);
    virtual ~BenchFixture();
    BenchFixture(const BenchFixture&) = delete;
    BenchFixture& operator=(const BenchFixture&) = delete;

    // Inline, as the baselines call them in their timed loops.
    void exec(const std::string& sql) { tallyvo::bench::exec(raw, sql); }
    sqlite3_stmt* prepare(const std::string& sql) { return tallyvo::bench::prepare(raw, sql); }
    static void bind(sqlite3_stmt* s, int i, const std::string& t) { tallyvo::bench::bind(s, i, t); }
    template <class R>
    std::vector<R> rows(sqlite3_stmt* st) { return tallyvo::bench::records<R>(st); }
    // The same, added to `out`.
    template <class R>
    void rows(sqlite3_stmt* st, std::vector<R>& out) {
        for (R& r : tallyvo::bench::records<R>(st)) out.push_back(std::move(r));
    }

    void createTables(const std::vector<std::string>& tables, const std::string& columns, const std::string& index = "",
                      const std::string& indexColumns = "");

    // Opens the device's copy in its own folder.
    void openDevice();

    // The device copy's records on the raw side, in a table of their own
    // made here: each as its JSON text under its id, in one transaction.
    template <class R>
    void keepRaw(const std::string& table, const std::vector<R>& records) {
        createTables({table}, "");
        exec("BEGIN");
        for (const R& r : records) insertRecord(raw, table, r.id, r.toJson());
        exec("COMMIT");
    }

    // Collections the data service holds that the raw baseline has no table for.
    std::set<std::string> serviceOnly;

    // Seeds both sides with the same records, 500 to a batch and a raw
    // transaction. Each record D has `collection`, `id` and `data`; on the
    // raw side it is a row of its collection's table with `columns` (a list
    // such as "id, business_id, date, data"): the values of `fields` in
    // turn (a bool as 0 or 1), then the JSON text.
    template <class D, class... F>
    void seed(const std::vector<D>& docs, const std::string& columns, F D::*... fields) {
        constexpr std::size_t kBatch = 500;
        std::string values;
        for (std::size_t i = 1; i <= sizeof...(fields) + 1; ++i) values += (i > 1 ? ", ?" : "?") + std::to_string(i);
        std::map<std::string, sqlite3_stmt*> inserts;
        const auto finalize = [&] {
            for (auto& [table, st] : inserts) sqlite3_finalize(st);
        };
        for (std::size_t start = 0; start < docs.size(); start += kBatch) {
            auto batch = layer->batch();
            exec("BEGIN");
            for (std::size_t i = start; i < std::min(docs.size(), start + kBatch); ++i) {
                const D& d = docs[i];
                batch.set(layer->collection(d.collection).doc(d.id), d.data);
                if (serviceOnly.count(d.collection) != 0) continue;
                sqlite3_stmt*& ins = inserts[d.collection];
                if (ins == nullptr)
                    ins = prepare("INSERT OR REPLACE INTO " + d.collection + "(" + columns + ") VALUES(" + values + ")");
                int n = 0;
                (bindValue(ins, ++n, d.*fields), ...);
                bind(ins, ++n, d.data.dump());
                const int rc = sqlite3_step(ins);
                sqlite3_reset(ins);
                if (rc != SQLITE_DONE) {
                    finalize();
                    throw std::runtime_error(sqlite3_errmsg(raw));
                }
            }
            exec("COMMIT");
            batch.commit();
        }
        finalize();
    }

private:
    static void bindValue(sqlite3_stmt* s, int i, const std::string& t) { bind(s, i, t); }
    static void bindValue(sqlite3_stmt* s, int i, bool b) { sqlite3_bind_int(s, i, b ? 1 : 0); }
};

}  // namespace tallyvo::bench
