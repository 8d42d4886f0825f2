// The document database against hand-written SQLite doing the same work on
// 100,000 sale documents: bulk set in batches, get by id, a one-business
// date-range query with order and limit (~1% of the documents), and a
// read-modify-write transaction. Prints the layer/raw ratio of each at the end.

#include <benchmark/benchmark.h>

#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/database/sqlite_document_db.h"

namespace {

using tallyvo::Json;
namespace fs = std::filesystem;

// Total over all businesses, unlike a per-business count: with ten businesses each holds a tenth
// of the documents.
const int kDocuments = tallyvo::bench::scaled(100'000);
// kDocuments must be a multiple of this. Batches are always built and written at full size, so a
// remainder would read past the end of Fixture::ids.
constexpr int kBatch = 500;
constexpr int kBusinesses = 10;
constexpr int kQueryLimit = 1000;
// Bounds are compared as text, which matches time order because the dates are fixed-width with the
// largest unit first. Of the 365 day values saleDoc draws, 62 to 92 fall in March and 112 to 117
// on 1 to 6 April, so 37 match. One business's 10,000 sales then give about 1,014 hits, close to
// kQueryLimit.
const char* const kFrom = "2024-03-01T00:00:00.000";
const char* const kTo = "2024-04-06T23:59:59.999";

// The multiplier scatters the ids so that they do not arrive in key order, and the suffix i keeps
// them unique. With 100,000 documents, i = 13 gives 102,947 % 100,000, so "sale-2947-13". The
// product must fit an int, which holds for i up to 271,181.
std::string docId(int i) { return "sale-" + std::to_string(i * 7919 % kDocuments) + "-" + std::to_string(i); }

// Seeding the generator with i makes a document depend on its index alone, so the layer and raw
// loads store equal documents whatever order they are built in.
Json saleDoc(int i) {
    std::mt19937 rng(static_cast<unsigned>(i));
    const int day = static_cast<int>(rng() % 365);
    char date[40];
    // Maps the drawn day to a month and a day no higher than 28, so the date exists in any month.
    // Day 100 gives month 1 + 3 and day 1 + 16, hence 2024-04-17.
    std::snprintf(date, sizeof date, "2024-%02d-%02dT%02d:%02d:00.000", 1 + day / 31 % 12, 1 + day % 28,
                  static_cast<int>(rng() % 24), static_cast<int>(rng() % 60));
    Json items = Json::array();
    for (int k = 0; k < 3; ++k)
        items.push_back({{"productId", "p" + std::to_string(rng() % 500)},
                         {"quantity", static_cast<int>(rng() % 20 + 1)},
                         {"price", 10.5 * (k + 1)}});
    return {{"id", docId(i)},
            {"businessId", "B" + std::to_string(i % kBusinesses)},
            {"invoiceNumber", "INV-" + std::to_string(i)},
            {"customerId", "c" + std::to_string(rng() % 2000)},
            {"salesmanId", "s" + std::to_string(rng() % 20)},
            {"saleDate", date},
            {"totalAmount", 1234.5},
            {"paidAmount", 1000.0},
            {"items", items},
            {"updatedAt", date}};
}

// Document generation stays outside the timed part.
std::vector<Json> makeBatch(int start) {
    std::vector<Json> docs;
    docs.reserve(kBatch);
    for (int i = start; i < start + kBatch; ++i) docs.push_back(saleDoc(i));
    return docs;
}

// Creates empty tables only. The bulk set benchmarks supply the sales that the get and query
// benchmarks read, and the transaction benchmarks create their own counter.
struct Fixture : tallyvo::bench::BenchFixture {
    std::vector<std::string> ids;

    Fixture() : BenchFixture("docdb") {
        // With FULL, SQLite syncs to disk at commits, so the raw writes pay for durability in
        // their timings.
        exec("PRAGMA synchronous=FULL");
        // The index serves the raw query whole: equality on the business, a range on the date,
        // then date and id as the sort order, which SQLite can read backwards without sorting.
        createTables({"sales"}, "business_id TEXT, sale_date TEXT", "business_date", "business_id, sale_date, id");
        createTables({"counters"}, "");
        // Ids are formatted once here, which keeps that string work out of the timed loops.
        for (int i = 0; i < kDocuments; ++i) ids.push_back(docId(i));
    }
    // Business, range, order and limit must stay in step with the SQL in BM_Query_Raw, or the
    // ratio compares different work.
    tallyvo::Query layerQuery() {
        return layer->collection("sales")
            .where("businessId", "==", "B3")
            .where("saleDate", ">=", kFrom)
            .where("saleDate", "<=", kTo)
            .orderBy("saleDate", tallyvo::Direction::Descending)
            .limit(kQueryLimit);
    }
};

// Built on the first call and shared by all the benchmarks, so what one stores is there for the
// next. Callers fetch it before their timed loop to keep setup out of the figures.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// ---- Bulk set ------------------------------------------------------------------

void BM_BulkSet_Layer(benchmark::State& state) {
    auto& f = fixture();
    // The query's index exists before the load, as it would in use.
    f.layer->collection("sales").doc("warm-up").set(saleDoc(-1));
    // The only document so far has business "B-1", from -1 % 10, so this finds nothing for B3.
    // Running it before the load means index upkeep is timed here, as it is on the raw side, whose
    // index comes from the fixture.
    benchmark::DoNotOptimize(f.layerQuery().get());
    for (auto _ : state) {
        for (int start = 0; start < kDocuments; start += kBatch) {
            state.PauseTiming();
            const std::vector<Json> docs = makeBatch(start);
            state.ResumeTiming();
            auto batch = f.layer->batch();
            // Document i of the batch belongs to id start + i, the same index makeBatch built it
            // from.
            for (int i = 0; i < kBatch; ++i) batch.set(f.layer->collection("sales").doc(f.ids[start + i]), docs[i]);
            batch.commit();
        }
    }
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_BulkSet_Raw(benchmark::State& state) {
    auto& f = fixture();
    // An upsert replaces an existing row, matching a set on a document that is already there.
    sqlite3_stmt* ins = f.prepare(
        "INSERT INTO sales(id, business_id, sale_date, data) VALUES(?1, ?2, ?3, ?4)"
        " ON CONFLICT(id) DO UPDATE SET business_id=excluded.business_id,"
        " sale_date=excluded.sale_date, data=excluded.data");
    for (auto _ : state) {
        for (int start = 0; start < kDocuments; start += kBatch) {
            state.PauseTiming();
            const std::vector<Json> docs = makeBatch(start);
            state.ResumeTiming();
            // One transaction per batch, as with the layer's batch, so both sides commit once per
            // 500 documents.
            f.exec("BEGIN IMMEDIATE");
            for (int i = 0; i < kBatch; ++i) {
                const Json& doc = docs[i];
                Fixture::bind(ins, 1, f.ids[start + i]);
                Fixture::bind(ins, 2, doc["businessId"].get<std::string>());
                Fixture::bind(ins, 3, doc["saleDate"].get<std::string>());
                Fixture::bind(ins, 4, doc.dump());
                if (sqlite3_step(ins) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(f.raw));
                sqlite3_reset(ins);
            }
            f.exec("COMMIT");
        }
    }
    sqlite3_finalize(ins);
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

// ---- Get by id -------------------------------------------------------------------

void BM_GetById_Layer(benchmark::State& state) {
    auto& f = fixture();
    // The raw side uses the same seed, so both look up the same sequence of ids.
    std::mt19937 rng(7);
    for (auto _ : state) {
        auto snap = f.layer->collection("sales").doc(f.ids[rng() % kDocuments]).get();
        // Marks the run as failed, so that lookups in an empty table are not reported as a fast
        // result.
        if (!snap.exists()) state.SkipWithError("missing");
        benchmark::DoNotOptimize(snap);
    }
}

void BM_GetById_Raw(benchmark::State& state) {
    auto& f = fixture();
    std::mt19937 rng(7);
    sqlite3_stmt* s = f.prepare("SELECT data FROM sales WHERE id=?1");
    for (auto _ : state) {
        Fixture::bind(s, 1, f.ids[rng() % kDocuments]);
        if (sqlite3_step(s) != SQLITE_ROW) state.SkipWithError("missing");
        Json doc = Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        benchmark::DoNotOptimize(doc);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

// ---- Query -------------------------------------------------------------------------

void BM_Query_Layer(benchmark::State& state) {
    auto& f = fixture();
    const auto q = f.layerQuery();
    std::size_t n = 0;
    for (auto _ : state) {
        auto snap = q.get();
        n = snap.size();
        benchmark::DoNotOptimize(snap);
    }
    state.counters["docs"] = static_cast<double>(n);
}

void BM_Query_Raw(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* s = f.prepare(
        "SELECT id, data FROM sales WHERE business_id=?1 AND sale_date>=?2 AND sale_date<=?3"
        " ORDER BY sale_date DESC, id DESC LIMIT ?4");
    std::size_t n = 0;
    for (auto _ : state) {
        Fixture::bind(s, 1, "B3");
        Fixture::bind(s, 2, kFrom);
        Fixture::bind(s, 3, kTo);
        sqlite3_bind_int(s, 4, kQueryLimit);
        // Each row is parsed and kept, so the raw side also ends with a full list of documents in
        // memory.
        std::vector<std::pair<std::string, Json>> docs;
        while (sqlite3_step(s) == SQLITE_ROW)
            docs.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                              Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))));
        sqlite3_reset(s);
        n = docs.size();
        benchmark::DoNotOptimize(docs);
    }
    sqlite3_finalize(s);
    state.counters["docs"] = static_cast<double>(n);
}

// ---- Read-modify-write transaction -------------------------------------------------

void BM_Transaction_Layer(benchmark::State& state) {
    auto& f = fixture();
    auto counter = f.layer->collection("counters").doc("invoice_B3");
    for (auto _ : state) {
        f.layer->runTransaction([&](tallyvo::Transaction& t) {
            const auto snap = t.get(counter);
            // The first transaction finds no counter and starts from 0; later iterations continue
            // from the stored value.
            const std::int64_t current = snap.exists() ? snap.data()["current"].get<std::int64_t>() : 0;
            t.set(counter, {{"current", current + 1}});
        });
    }
}

void BM_Transaction_Raw(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* sel = f.prepare("SELECT data FROM counters WHERE id=?1");
    sqlite3_stmt* put = f.prepare(
        "INSERT INTO counters(id, data) VALUES(?1, ?2) ON CONFLICT(id) DO UPDATE SET data=excluded.data");
    for (auto _ : state) {
        // IMMEDIATE takes the write lock before the read, so no other writer can change the
        // counter between the SELECT and the update.
        f.exec("BEGIN IMMEDIATE");
        Fixture::bind(sel, 1, "invoice_B3");
        std::int64_t current = 0;
        if (sqlite3_step(sel) == SQLITE_ROW)
            current = Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(sel, 0)))["current"].get<std::int64_t>();
        sqlite3_reset(sel);
        Fixture::bind(put, 1, "invoice_B3");
        Fixture::bind(put, 2, Json({{"current", current + 1}}).dump());
        if (sqlite3_step(put) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(f.raw));
        sqlite3_reset(put);
        f.exec("COMMIT");
    }
    sqlite3_finalize(sel);
    sqlite3_finalize(put);
}

// Registration order matters, as the bulk sets fill the tables for the reads below. One iteration
// keeps the load an insert into new rows; a second would measure overwriting them.
BENCHMARK(BM_BulkSet_Layer)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulkSet_Raw)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetById_Layer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetById_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Query_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transaction_Layer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Transaction_Raw)->Unit(benchmark::kMicrosecond);

// Console output plus the layer/raw ratio of each pair.
}  // namespace

int main(int argc, char** argv) {
    tallyvo::bench::RatioReporter reporter(
        "layer / raw", 3.0,
        {{"BulkSet", "BM_BulkSet_Layer", "BM_BulkSet_Raw"}, {"GetById", "BM_GetById_Layer", "BM_GetById_Raw"}, {"Query", "BM_Query_Layer", "BM_Query_Raw"}, {"Transaction", "BM_Transaction_Layer", "BM_Transaction_Raw"}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
