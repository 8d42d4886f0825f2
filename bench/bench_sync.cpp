// The synchroniser on a firm of 120,000 sales (TALLYVO_SYNC_SALES to change):
//   - Window: the longest a 10 ms timer on the window's thread comes late
//     while a device's first synchronisation runs (a salesman's and an
//     owner's; the synchroniser made on that thread, as the program makes
//     it, and its changes shown there), against the same loop while a
//     worker only sleeps as long;
//   - Cache: the resident memory the device's cache holds after a
//     salesman's synchronisation, against the bytes of his share as SQLite
//     stores them, read by hand.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "platform/database/sqlite_document_db.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/sync_service.h"
#include "support/bench_records.h"
#include "support/bench_session.h"
#include "support/peak_memory.h"

namespace tallyvo::bench {
namespace {

constexpr int kSalesmen = 12;

int salesCount() {
    const char* n = std::getenv("TALLYVO_SYNC_SALES");
    return n != nullptr ? std::max(1, std::atoi(n)) : 120'000;
}

// One firm, seeded once for every benchmark of the run.
struct Firm {
    QTemporaryDir folder;
    std::unique_ptr<SqliteDocumentDatabase> db;

    Firm() {
        db = std::make_unique<SqliteDocumentDatabase>(folder.path().toStdString(), "firm");
        std::mt19937 rng(7);
        WriteBatch batch = db->batch();
        const auto flush = [&] {
            batch.commit();
            batch = db->batch();
        };
        ProductShape products;
        products.businessId = "B1";
        products.salesPrice = [](int i) { return 50.0 + i % 40; };
        products.purchasePrice = [](int i) { return 40.0 + i % 40; };
        for (int i = 0; i < 300; ++i) {
            const ProductModel p = makeProduct(products, i);
            batch.set(db->collection("products").doc(p.id), p.toJson());
        }
        flush();
        CustomerShape customers;
        customers.businessId = "B1";
        for (int i = 0; i < 3000; ++i) {
            const CustomerModel c = makeCustomer(rng, customers, i);
            batch.set(db->collection("customers").doc(c.id), c.toJson());
            if (batch.size() >= 500) flush();
        }
        flush();
        SaleShape sales;
        sales.businessId = "B1";
        sales.salesmen = kSalesmen;
        sales.customers = 3000;
        sales.lines.count = 4;
        sales.lines.products = 300;
        sales.status = true;
        sales.cash = [](std::mt19937& r, int, double total) { return r() % 3 == 0 ? 0.0 : total; };
        const DateTime from = clock::now().addDays(-730);
        const int n = salesCount();
        for (int i = 0; i < n; ++i) {
            SalesModel s = makeSale(rng, sales, i, someMoment(rng, from, 730));
            batch.set(db->collection("sales").doc(s.id), s.toJson());
            if (batch.size() >= 500) flush();
        }
        flush();
    }
};

Firm& firm() {
    static Firm f;
    return f;
}

struct Lateness {
    double worstMs = 0;
    double seconds = 0;
};

// Runs `work` on a worker while the calling thread's event loop answers a
// 10 ms timer; how late its worst tick came.
template <class Work>
Lateness lateWhile(Work&& work) {
    std::atomic<bool> done{false};
    QElapsedTimer clock;
    clock.start();
    std::thread worker([&] {
        work();
        done = true;
    });
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    qint64 last = clock.nsecsElapsed();
    Lateness out;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        out.worstMs = std::max(out.worstMs, (now - last) / 1e6 - 10.0);
        last = now;
        if (done.load()) loop.quit();
    });
    tick.start();
    loop.exec();
    worker.join();
    out.seconds = clock.nsecsElapsed() / 1e9;
    return out;
}

double lastSyncSeconds = 1;

// As the program has it: the synchroniser made on the window's thread runs
// on its own worker, and the window reads its state at each change (the
// sync chip and the banners).
Lateness windowDuringSync(const std::string& uid, UserRole role, const std::string& cacheFolder,
                          std::int64_t& changes) {
    BenchSession session("B1", uid, role, true);
    FirestoreService cloud(*firm().db, session);
    LocalStorageService cache(cacheFolder);
    cache.init();
    SyncService::Options options;
    options.interval = std::chrono::milliseconds(0);
    SyncService sync(cache, cloud, nullptr, options);
    QObject window;
    std::int64_t shown = 0;
    QObject::connect(&sync, &SyncService::changed, &window, [&] {
        shown += sync.syncProgress() + sync.pendingSyncCount() + (sync.isSyncing() ? 1 : 0);
        (void)sync.syncStatus();
        ++changes;
    });
    const Lateness l = lateWhile([&] { sync.waitForBackgroundRuns(); });
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(shown);
    return l;
}

void BM_Window_DuringSync(benchmark::State& state) {
    const bool salesman = state.range(0) == 1;
    firm();
    for (auto _ : state) {
        QTemporaryDir cache;
        std::int64_t changes = 0;
        const Lateness l = windowDuringSync(salesman ? "s3" : "owner", salesman ? UserRole::salesman : UserRole::owner,
                                            cache.path().toStdString(), changes);
        lastSyncSeconds = l.seconds;
        state.counters["worst_late_ms"] = l.worstMs;
        state.counters["sync_s"] = l.seconds;
        state.counters["changes_shown"] = static_cast<double>(changes);
    }
    state.SetLabel(salesman ? "a salesman's first sync" : "an owner's first sync");
}

// The baseline: the same loop while a worker sleeps as long as the sync took.
void BM_Window_Idle(benchmark::State& state) {
    for (auto _ : state) {
        const Lateness l = lateWhile(
            [] { std::this_thread::sleep_for(std::chrono::duration<double>(std::max(1.0, lastSyncSeconds))); });
        state.counters["worst_late_ms"] = l.worstMs;
    }
}

// Bytes of one salesman's sales as SQLite stores them, summed by hand.
double rawShareMb(const std::string& salesmanId) {
    sqlite3* db = nullptr;
    const std::string path = firm().db->filePath().string();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM d_sales", -1, &s, nullptr);
    double bytes = 0;
    const std::string needle = salesmanId;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(s, 0));
        const int size = sqlite3_column_bytes(s, 0);
        // The CBOR holds the salesman's id as text; only his sales count.
        if (std::search(data, data + size, needle.begin(), needle.end()) != data + size) bytes += size;
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return bytes / (1024.0 * 1024.0);
}

void BM_Cache_SalesmanMemory(benchmark::State& state) {
    firm();
    for (auto _ : state) {
        QTemporaryDir folder;
        BenchSession session("B1", "s3", UserRole::salesman, true);
        FirestoreService cloud(*firm().db, session);
        auto cache = std::make_unique<LocalStorageService>(folder.path().toStdString());
        double held = 0;
        const double peak = peakRiseMb([&] {
            cache->init();
            SyncService::Options options;
            options.interval = std::chrono::milliseconds(0);
            SyncService sync(*cache, cloud, nullptr, options);
            sync.waitForBackgroundRuns();
            // What the cache holds once its pages are read, as the home reads them.
            held = static_cast<double>(cache->getAllSales().size());
        });
        state.counters["peak_rise_mb"] = peak;
        state.counters["sales_kept"] = held;
        cache.reset();
    }
}

void BM_Cache_RawShare(benchmark::State& state) {
    firm();
    for (auto _ : state) state.counters["share_mb"] = rawShareMb("s3");
}

BENCHMARK(BM_Window_DuringSync)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Window_Idle)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Cache_SalesmanMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Cache_RawShare)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace tallyvo::bench

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
