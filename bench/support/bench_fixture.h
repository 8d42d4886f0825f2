#pragma once
// The loader the benchmarks against hand-written SQLite share: a fresh
// folder, the data service over it signed in as business B1's owner, the
// raw baseline's database beside it, WAL, as an app would keep it, and the
// device's copy when opened. A benchmark's own fixture derives from it,
// makes its raw tables and seeds both sides with seed(), its records made
// by support/bench_records.h. Everything is removed when it goes.

#include <sqlite3.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/bench_session.h"
#include "support/raw_sqlite.h"

namespace tallyvo {
class DocumentDatabase;
class FirestoreService;
class LocalStorageService;
class SqliteDocumentDatabase;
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
    // Where seed() writes the documents when not the embedded layer (a
    // benchmark over the shared server's database).
    DocumentDatabase* seedInto = nullptr;

    // Seeds both sides with the same records, 500 to a batch and a raw
    // transaction. Each record D has `collection`, `id` and `data`; on the
    // raw side it is a row of its collection's table with `columns` (a list
    // such as "id, business_id, date, data"): the values of `fields` in
    // turn (a bool as 0 or 1), then the JSON text.
    template <class D, class... F>
    void seed(const std::vector<D>& docs, const std::string& columns, F D::*... fields) {
        seedRows(docs.size(), columns, [&](std::size_t i, SeedRow& row) {
            const D& d = docs[i];
            row.collection = &d.collection;
            row.id = &d.id;
            row.data = &d.data;
            row.values = {rawValue(d.*fields)...};
        });
    }

private:
    // A raw column's value: the text, or when there is none the flag as 0 or 1.
    struct RawValue {
        const std::string* text = nullptr;
        bool flag = false;
    };
    struct SeedRow {
        const std::string* collection = nullptr;
        const std::string* id = nullptr;
        const Json* data = nullptr;
        std::vector<RawValue> values;
    };
    static RawValue rawValue(const std::string& t) { return {&t, false}; }
    static RawValue rawValue(bool b) { return {nullptr, b}; }
    // The work of seed(), the same for every kind of record: `rowOf` fills
    // in record `i`.
    void seedRows(std::size_t count, const std::string& columns,
                  const std::function<void(std::size_t i, SeedRow& row)>& rowOf);
};

}  // namespace tallyvo::bench
