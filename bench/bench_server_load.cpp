// A load test of the shared server on loopback: 50 client connections, each
// a salesman's device, post five-line sales and read their own sales list
// for a bounded time, against one tallyvo-server and then two over the same
// PostgreSQL, and two again with every index of the program's reads made
// ahead. Reports throughput, p50/p99 latency and errors, and checks
// afterwards that no posting was lost or doubled and that stock and batches
// moved by exactly what the stored sales took. Prints a summary per run and
// exits with 1 when any run had an error or failed a check.
//
// Needs PostgreSQL: uses the cluster named by TALLYVO_TEST_PG_STATE, or
// starts a throw-away one with scripts/pg-test-cluster.sh. The time per run
// is TALLYVO_LOAD_SECONDS (default 60).

#include <benchmark/benchmark.h>

#include "support/bench_records.h"
#include "support/bench_session.h"
#include "support/pg_cluster.h"
#include "support/server_process.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/accounts/local_account_store.h"
#include "platform/database/postgres_document_db.h"
#include "platform/database/remote_document_db.h"
#include "services/firestore_service.h"
#include "services/index_shapes.h"
#include "services/session.h"

namespace {

using namespace tallyvo;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 50;
constexpr int kProducts = 200;
constexpr int kLines = 5;
constexpr std::int64_t kStartStock = 1'000'000'000;
constexpr int kMaxPostingsPerClient = 100'000;  // the count bound beside the time bound

std::atomic<int> failedRuns{0};

int loadSeconds() {
    const char* s = std::getenv("TALLYVO_LOAD_SECONDS");
    const int n = s ? std::atoi(s) : 0;
    return n > 0 ? n : 60;
}

std::string conninfo() { return bench::postgresConninfo("load"); }

double percentile(std::vector<double>& v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// One run: fresh instance, `servers` server processes, kClients clients spread
// over them, each posting and reading until the time is up.
// With `everyIndex`, every index the program's reads want is made first, as
// a firm whose users open every page has them.
void runLoad(benchmark::State& state, int servers, bool everyIndex = false) {
    const std::string instance = "load" + std::to_string(servers) + (everyIndex ? "x" : "") + "_" +
                                 std::to_string(::getpid());
    PostgresDocumentDatabase db(conninfo(), instance);
    bench::seedPostingStock(db, kProducts, kStartStock);
    if (everyIndex) db.prepareIndexes(indexShapes());
    // One owner account; every device signs in on its own session.
    LocalAccountOptions cheap;
    cheap.passwordOps = 1;
    cheap.passwordMemory = 8192;
    LocalAccountStore accounts(db, nullptr, cheap);
    const std::string uid = accounts.createEmailAccount("owner@load.example", "secret-pass");
    db.doc("users/" + uid).set({{"name", "Owner"}, {"businessId", "B1"}, {"role", "owner"}, {"isActive", true}});
    std::vector<std::string> tokens;
    for (int i = 0; i < kClients; ++i) tokens.push_back(accounts.signInWithEmail("owner@load.example", "secret-pass").token);

    std::vector<std::unique_ptr<bench::ServerProcess>> processes;
    for (int i = 0; i < servers; ++i)
        processes.push_back(
            std::make_unique<bench::ServerProcess>(conninfo(), instance, std::vector<std::string>{"--workers", "32"}));
    std::vector<std::unique_ptr<RemoteDocumentDatabase>> devices;
    for (int i = 0; i < kClients; ++i)
        devices.push_back(processes[i % servers]->connect(tokens[i], {}, std::chrono::seconds(30)));

    std::mutex mutex;
    std::vector<double> postMs, readMs;
    std::vector<std::string> acknowledged;
    std::atomic<int> errors{0};
    std::string firstError;
    const auto deadline = Clock::now() + std::chrono::seconds(loadSeconds());
    const auto began = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            bench::BenchSession session("B1", uid, UserRole::owner, true);
            FirestoreService fs(*devices[i], session);
            std::mt19937 rng(1000 + i);
            const std::string salesman = "s" + std::to_string(i);
            const auto shape = bench::postedSaleShape(salesman, "Salesman " + salesman, kLines, kProducts, 1, 3);
            std::vector<double> posts, reads;
            std::vector<std::string> mine;
            for (int n = 0; n < kMaxPostingsPerClient && Clock::now() < deadline; ++n) {
                const std::string id = "L" + std::to_string(i) + "-" + std::to_string(n);
                auto t0 = Clock::now();
                try {
                    if (fs.createSale(bench::postedSale(rng, shape, id))) mine.push_back(id);
                    posts.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    t0 = Clock::now();
                    SalesQuery own;
                    own.salesmanId = salesman;
                    (void)fs.getSales(own);
                    reads.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                } catch (const std::exception& e) {
                    ++errors;
                    std::lock_guard lock(mutex);
                    if (firstError.empty()) firstError = e.what();
                }
            }
            std::lock_guard lock(mutex);
            postMs.insert(postMs.end(), posts.begin(), posts.end());
            readMs.insert(readMs.end(), reads.begin(), reads.end());
            acknowledged.insert(acknowledged.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    devices.clear();
    processes.clear();

    // Every acknowledged posting is stored once; stock and batches moved by
    // exactly what the stored sales took.
    const QuerySnapshot stored = db.collection("sales").get();
    std::map<std::string, std::int64_t> sold;
    std::size_t found = 0;
    std::vector<std::string> storedIds;
    for (const auto& d : stored.docs()) {
        storedIds.push_back(d.id());
        for (const auto& l : d.data()["lineItems"]) sold[l["productId"].get<std::string>()] += l["baseQuantity"].get<std::int64_t>();
    }
    std::sort(storedIds.begin(), storedIds.end());
    for (const auto& id : acknowledged)
        if (std::binary_search(storedIds.begin(), storedIds.end(), id)) ++found;
    std::int64_t stockOff = 0;
    double batchOff = 0;
    for (int p = 0; p < kProducts; ++p) {
        const std::string id = "p" + std::to_string(p);
        stockOff += std::llabs(db.doc("products/" + id).get().data()["godownStock"].get<std::int64_t>() -
                               (kStartStock - sold[id]));
        batchOff += std::abs(db.doc("stock_batches/b" + id).get().data()["remainingQty"].get<double>() -
                             (1e9 - static_cast<double>(sold[id])));
    }
    const double daySales = db.doc("daily_stats/B1_2025-03-05").get().data().value("salesCount", 0.0);

    const double lost = static_cast<double>(acknowledged.size() - found);
    const double storedRefused = static_cast<double>(storedIds.size()) - static_cast<double>(found);
    const double dayCountOff = daySales - static_cast<double>(storedIds.size());

    state.SetIterationTime(seconds);
    state.counters["clients"] = kClients;
    state.counters["servers"] = servers;
    state.counters["postings"] = static_cast<double>(acknowledged.size());
    state.counters["postings/s"] = static_cast<double>(acknowledged.size()) / seconds;
    state.counters["reads/s"] = static_cast<double>(readMs.size()) / seconds;
    state.counters["post_p50_ms"] = percentile(postMs, 0.50);
    state.counters["post_p99_ms"] = percentile(postMs, 0.99);
    state.counters["read_p50_ms"] = percentile(readMs, 0.50);
    state.counters["read_p99_ms"] = percentile(readMs, 0.99);
    state.counters["errors"] = errors.load();
    state.counters["lost"] = lost;
    state.counters["stored_extra"] = storedRefused;
    state.counters["stock_off"] = static_cast<double>(stockOff);
    state.counters["batch_off"] = batchOff;
    state.counters["day_count_off"] = dayCountOff;

    const bool sound = errors.load() == 0 && lost == 0 && storedRefused == 0 && stockOff == 0 && batchOff == 0 &&
                       dayCountOff == 0;
    if (!sound) failedRuns.fetch_add(1);
    std::printf(
        "\n== %d clients, %d server process%s, one PostgreSQL%s, %.1f s ==\n"
        "  postings acknowledged  %8zu   %8.1f /s   p50 %7.1f ms   p99 %7.1f ms\n"
        "  own sales list reads   %8zu   %8.1f /s   p50 %7.1f ms   p99 %7.1f ms\n"
        "  errors                 %8d%s%s\n"
        "  lost postings          %8.0f   (acknowledged, not stored)\n"
        "  stored but refused     %8.0f   (stored, the device was told it failed)\n"
        "  stock off              %8lld   (units, products' stock against %d start less stored sales)\n"
        "  batches off            %8.0f   (units, batches' remaining against the same)\n"
        "  day's sales count off  %8.0f\n"
        "  verdict                %s\n\n",
        kClients, servers, servers == 1 ? "" : "es", everyIndex ? ", every read's index made ahead" : "", seconds,
        acknowledged.size(),
        static_cast<double>(acknowledged.size()) / seconds, percentile(postMs, 0.50), percentile(postMs, 0.99),
        readMs.size(), static_cast<double>(readMs.size()) / seconds, percentile(readMs, 0.50),
        percentile(readMs, 0.99), errors.load(), firstError.empty() ? "" : "   first: ", firstError.c_str(), lost,
        storedRefused, static_cast<long long>(stockOff), static_cast<int>(kStartStock), batchOff, dayCountOff,
        sound ? "sound: no error, nothing lost or doubled, stock conserved" : "FAILED");
    std::fflush(stdout);
    db.dropInstance();
}

void BM_LoadOneServer(benchmark::State& state) {
    for (auto _ : state) runLoad(state, 1);
}
void BM_LoadTwoServers(benchmark::State& state) {
    for (auto _ : state) runLoad(state, 2);
}

void BM_LoadTwoServersEveryIndex(benchmark::State& state) {
    for (auto _ : state) runLoad(state, 2, true);
}

BENCHMARK(BM_LoadOneServer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LoadTwoServers)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LoadTwoServersEveryIndex)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The services' per-call log lines; the servers' own log (stderr) stays.
    QLoggingCategory::setFilterRules("default.debug=false\ntallyvo.detail.debug=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failedRuns.load() == 0 ? 0 : 1;
}
