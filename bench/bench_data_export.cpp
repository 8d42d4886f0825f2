// The data export's two sales sets over a year of a busy business, each
// against hand-written SQLite reading the same rows in the same run. One
// business holds 100,000 sales (300,000 lines) in 2025; a second business
// holds as many, which must not count. Both sides build the same CSV text
// with the same functions; what differs is the reading.
// "Stream" writes the long sets ("sales", "sales_detail", "commission") as
// the export page does on one PC (streamSet, then releaseExportMemory), and
// "Server" the same through tallyvo-server (its own process) on
// PostgreSQL, a page at a time. Each reports its seconds per 100,000 rows
// written ("s/100k rows") and memory in MB: this process's resident
// memory before, at its peak (sampled every 10 ms; "peak file" the mapped
// database pages within it), as the set ends ("kept", what stayed until
// sign-out before exports handed it back) and after the export has ended;
// over the server also the server's at its start, its peak and a second
// after.
// Prints the service/raw ratios at the end.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "models/sales_model.h"
#include "platform/accounts/local_account_store.h"
#include "platform/database/postgres_document_db.h"
#include "platform/database/remote_document_db.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/reports/data_export_sets.h"
#include "support/peak_memory.h"
#include "support/server_process.h"
#include "services/firestore_service.h"
#include "services/period.h"
#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"
#include "support/pg_cluster.h"

namespace {

using tallyvo::DateTime;
using tallyvo::bench::Doc;
namespace data_export = tallyvo::data_export;

const int kSales = tallyvo::bench::scaled(100'000);
constexpr int kProducts = 500;
const int kCustomers = tallyvo::bench::scaled(2'000);
// The year, picked as days: 1 January to 31 December.
const data_export::Period kYear{DateTime::local(2025, 1, 1), DateTime::local(2025, 12, 31)};

// A year's sales; every fifth product sold in boxes, every third with no
// cost, a third of the sales on credit, some names with a comma.
tallyvo::bench::SaleShape saleShape(const std::string& biz) {
    tallyvo::bench::SaleShape shape;
    shape.businessId = biz;
    shape.salesmanName = [](int n) { return "Salesman s" + std::to_string(n); };
    shape.customers = kCustomers;
    shape.customerName = [](int c) {
        return c % 7 == 0 ? "Shop " + std::to_string(c) + ", Ward 5" : "Shop " + std::to_string(c);
    };
    shape.lines.products = kProducts;
    shape.lines.productName = [](int p) { return "Product " + std::to_string(p); };
    shape.lines.boxEvery = 5;
    shape.lines.priceOffset = 0.25;
    shape.lines.cost = [](int p, int) { return p % 3 == 0 ? 0.0 : 40.0; };
    shape.lines.discounts = true;
    shape.lines.commission = 1.5;
    shape.cash = [](std::mt19937&, int i, double total) { return i % 3 == 0 ? 0.0 : total; };
    return shape;
}

struct Fixture : tallyvo::bench::BenchFixture {
    Fixture() : BenchFixture("export") {
        createTables({"sales"}, "business_id TEXT, date TEXT", "business_date", "business_id, date");
        std::mt19937 rng(44);
        std::vector<Doc> docs;
        for (const char* b : tallyvo::bench::kBusinesses)
            for (int i = 0; i < kSales; ++i) {
                const DateTime when = tallyvo::bench::someMoment(rng, DateTime::local(2025, 1, 1), 365);
                auto s = tallyvo::bench::makeSale(rng, saleShape(b), i, when);
                if (i % 10 == 0) s.notes = "Deliver before 10";
                docs.push_back({"sales", s.id, b, s.toJson(), tallyvo::dateText(s.saleDate)});
            }
        seed(docs, "id, business_id, date, data", &Doc::id, &Doc::businessId, &Doc::date);
        exec("ANALYZE");
    }

    // The year's sales of B1, the newest first.
    std::vector<tallyvo::SalesModel> rawSales(sqlite3_stmt* st) {
        bind(st, 1, "B1");
        bind(st, 2, tallyvo::dateText(kYear.start));
        bind(st, 3, tallyvo::dateText(kYear.last()));
        exec("BEGIN");
        auto out = rows<tallyvo::SalesModel>(st);
        exec("COMMIT");
        return out;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void serviceSet(benchmark::State& state, const std::string& key) {
    auto& f = fixture();
    data_export::loadSet(*f.service, key, kYear);  // the query shape's index exists before timing
    std::size_t bytes = 0;
    for (auto _ : state) bytes = data_export::csvText(data_export::loadSet(*f.service, key, kYear)).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}

void rawSet(benchmark::State& state, bool detail) {
    auto& f = fixture();
    sqlite3_stmt* st =
        f.prepare("SELECT data FROM sales WHERE business_id=?1 AND date>=?2 AND date<=?3 ORDER BY date DESC");
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto sales = f.rawSales(st);
        bytes = data_export::csvText(detail ? data_export::salesDetailRows(sales) : data_export::salesRows(sales))
                    .size();
    }
    sqlite3_finalize(st);
    state.counters["bytes"] = static_cast<double>(bytes);
}

// ---- Through the shared server ----

// The server program over a copy of the fixture's sales in PostgreSQL.
struct ServerSide {
    std::string conninfo = tallyvo::bench::postgresConninfo("export");
    std::string instance = "bench_export_" + std::to_string(::getpid());
    std::unique_ptr<tallyvo::PostgresDocumentDatabase> db;
    std::unique_ptr<tallyvo::bench::ServerProcess> server;
    std::unique_ptr<tallyvo::RemoteDocumentDatabase> client;
    tallyvo::bench::BenchSession session;
    std::unique_ptr<tallyvo::FirestoreService> service;

    explicit ServerSide(tallyvo::bench::BenchFixture& f) {
        db = std::make_unique<tallyvo::PostgresDocumentDatabase>(conninfo, instance);
        for (const char* b : tallyvo::bench::kBusinesses) {
            std::vector<tallyvo::Write> writes;
            const auto flush = [&] {
                db->commitChecked({}, {}, std::move(writes), [b](const tallyvo::Write&, const tallyvo::StoredDocument&,
                                                                 const std::optional<tallyvo::Json>&) {
                    return std::optional<std::string>(b);
                });
                writes.clear();
            };
            f.layer->collection("sales").where("businessId", "==", b).forEach([&](const tallyvo::DocumentSnapshot& d) {
                writes.push_back({tallyvo::WriteKind::Set, "sales", d.id(), d.data()});
                if (writes.size() == 500) flush();
            });
            if (!writes.empty()) flush();
        }
        tallyvo::LocalAccountOptions cheap;
        cheap.passwordOps = 1;
        cheap.passwordMemory = 8192;
        tallyvo::LocalAccountStore accounts(*db, nullptr, cheap);
        const std::string uid = accounts.createEmailAccount("owner@export.example", "secret-pass");
        db->doc("users/" + uid).set({{"id", uid}, {"businessId", "B1"}, {"role", "owner"}, {"name", "Owner"}});
        const std::string token = accounts.signInWithEmail("owner@export.example", "secret-pass").token;
        session.signIn("B1", uid);
        server = std::make_unique<tallyvo::bench::ServerProcess>(conninfo, instance);
        client = server->connect(token, {}, std::chrono::seconds(60));
        service = std::make_unique<tallyvo::FirestoreService>(*client, session);
    }
    ~ServerSide() {
        service.reset();
        client.reset();
        server.reset();
        db->dropInstance();
    }
};

std::unique_ptr<ServerSide> serverSide;

// Samples a resident memory every 10 ms while it lives, keeping the highest.
template <class Read>
class Sampler {
public:
    explicit Sampler(Read read) : read_(std::move(read)), thread_([this] {
        while (running_.load()) {
            read_();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }) {}
    ~Sampler() {
        running_ = false;
        thread_.join();
    }

private:
    Read read_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// One set written as the export page writes it: the rows' CSV text
// counted, then what the read left handed back.
struct Written {
    std::size_t rows = 0;
    std::size_t bytes = 0;
    double keptMb = 0;  // resident as the set ends, before anything is handed back
};
Written streamed(tallyvo::FirestoreService& service, const std::string& key) {
    Written w;
    w.rows = data_export::streamSet(service, key, kYear,
                                    [&](const data_export::Row& row) { w.bytes += data_export::rowText(row).size() + 2; });
    w.keptMb = tallyvo::bench::residentSplit().totalMb();
    data_export::releaseExportMemory(service);
    return w;
}

// Seconds per 100,000 rows written, over the state's iterations.
void perHundredThousand(benchmark::State& state, double seconds, std::size_t rows) {
    state.counters["rows"] = static_cast<double>(rows);
    if (rows > 0 && state.iterations() > 0)
        state.counters["s/100k rows"] = seconds / static_cast<double>(state.iterations()) * 1e5 / static_cast<double>(rows);
}

// This process's memory around the timed runs: before (what a read left
// handed back first), at its peak and after the export has ended.
struct ProcessMemory {
    tallyvo::bench::ResidentSplit before;
    tallyvo::bench::ResidentPeaks peaks;
    std::mutex mutex;
    void sample() {
        const auto now = tallyvo::bench::residentSplit();
        std::lock_guard lock(mutex);
        peaks.take(now);
    }
    void report(benchmark::State& state) {
        state.counters["MB before"] = before.totalMb();
        state.counters["MB peak"] = peaks.atPeak.totalMb();
        state.counters["MB peak file"] = peaks.atPeak.fileMb;
        state.counters["MB after"] = tallyvo::bench::residentSplit().totalMb();
    }
};

template <class Run>
void timedStream(benchmark::State& state, tallyvo::FirestoreService& service, const std::string& key, Run&& around) {
    streamed(service, key);  // the query shapes' indexes exist before timing
    ProcessMemory memory;
    memory.before = tallyvo::bench::residentSplit();
    Written w;
    double seconds = 0;
    around([&] {
        Sampler sampler([&] { memory.sample(); });
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            w = streamed(service, key);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    });
    state.counters["bytes"] = static_cast<double>(w.bytes);
    perHundredThousand(state, seconds, w.rows);
    memory.report(state);
    state.counters["MB kept"] = w.keptMb;
    // A short peak between samples: at least what the set held as it ended.
    state.counters["MB peak"] = std::max(static_cast<double>(state.counters["MB peak"]), w.keptMb);
}

void streamOnePc(benchmark::State& state, const std::string& key) {
    auto& f = fixture();
    timedStream(state, *f.service, key, [](auto&& run) { run(); });
}

void streamServer(benchmark::State& state, const std::string& key) {
    auto& f = fixture();
    try {
        if (!serverSide) serverSide = std::make_unique<ServerSide>(f);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    ServerSide& side = *serverSide;
    // What copying the fixture into PostgreSQL mapped of it is not the export's.
    data_export::releaseExportMemory(*f.service);
    double idle = 0;
    std::atomic<double> peak{0};
    timedStream(state, *side.service, key, [&](auto&& run) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        idle = side.server->residentMb();
        peak = idle;
        {
            Sampler sampler([&] {
                const double now = side.server->residentMb();
                if (now > peak.load()) peak.store(now);
            });
            run();
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    });
    state.counters["server idle MB"] = idle;
    state.counters["server peak MB"] = peak.load();
    state.counters["server after MB"] = side.server->residentMb();
}

void BM_Sales_Service(benchmark::State& state) { serviceSet(state, "sales"); }
void BM_Sales_Raw(benchmark::State& state) { rawSet(state, false); }
void BM_SalesDetail_Service(benchmark::State& state) { serviceSet(state, "sales_detail"); }
void BM_SalesDetail_Raw(benchmark::State& state) { rawSet(state, true); }
void BM_Sales_Stream(benchmark::State& state) { streamOnePc(state, "sales"); }
void BM_SalesDetail_Stream(benchmark::State& state) { streamOnePc(state, "sales_detail"); }
void BM_Commission_Stream(benchmark::State& state) { streamOnePc(state, "commission"); }
void BM_Sales_Server(benchmark::State& state) { streamServer(state, "sales"); }
void BM_SalesDetail_Server(benchmark::State& state) { streamServer(state, "sales_detail"); }
void BM_Commission_Server(benchmark::State& state) { streamServer(state, "commission"); }

BENCHMARK(BM_Sales_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sales_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesDetail_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesDetail_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sales_Stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesDetail_Stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Commission_Stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sales_Server)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesDetail_Server)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Commission_Server)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the server's client needs one
    tallyvo::bench::RatioReporter reporter("service / raw", 3.0,
                                           {{"Sales", "BM_Sales_Service", "BM_Sales_Raw"},
                                            {"SalesDetail", "BM_SalesDetail_Service", "BM_SalesDetail_Raw"},
                                            {"SalesStream", "BM_Sales_Stream", "BM_Sales_Raw"},
                                            {"SalesDetailStream", "BM_SalesDetail_Stream", "BM_SalesDetail_Raw"},
                                            {"SalesServer", "BM_Sales_Server", "BM_Sales_Raw"},
                                            {"SalesDetailServer", "BM_SalesDetail_Server", "BM_SalesDetail_Raw"}});
    const int code = tallyvo::bench::runBenchmarks(argc, argv, reporter);
    serverSide.reset();
    return code;
}
