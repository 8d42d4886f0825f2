// The data export's two sales sets over a year of a busy business, each
// against hand-written SQLite reading the same rows in the same run. One
// business holds 100,000 sales (300,000 lines) in 2025; a second business
// holds as many, which must not count. Both sides build the same CSV text
// with the same functions; what differs is the reading.
// "Server" streams the same year's "sales" set through tallyvo-server (its
// own process) on PostgreSQL, a page at a time, and reports the server's
// resident memory: at its start, its peak while the export runs (sampled
// every 10 ms) and a second after it ends.
// Prints the service/raw ratios at the end.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>


#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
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

void BM_Sales_Server(benchmark::State& state) {
    auto& f = fixture();
    try {
        if (!serverSide) serverSide = std::make_unique<ServerSide>(f);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    ServerSide& side = *serverSide;
    const auto stream = [&] {
        std::size_t bytes = 0;
        data_export::streamSet(*side.service, "sales", kYear,
                               [&](const data_export::Row& row) { bytes += data_export::rowText(row).size() + 2; });
        return bytes;
    };
    stream();  // the query shapes' indexes exist before timing
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double idle = side.server->residentMb();
    std::atomic<bool> running{true};
    std::atomic<double> peak{idle};
    std::thread sampler([&] {
        while (running.load()) {
            const double now = side.server->residentMb();
            if (now > peak.load()) peak.store(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::size_t bytes = 0;
    for (auto _ : state) bytes = stream();
    running = false;
    sampler.join();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["server idle MB"] = idle;
    state.counters["server peak MB"] = peak.load();
    state.counters["server after MB"] = side.server->residentMb();
}

void BM_Sales_Service(benchmark::State& state) { serviceSet(state, "sales"); }
void BM_Sales_Raw(benchmark::State& state) { rawSet(state, false); }
void BM_SalesDetail_Service(benchmark::State& state) { serviceSet(state, "sales_detail"); }
void BM_SalesDetail_Raw(benchmark::State& state) { rawSet(state, true); }

BENCHMARK(BM_Sales_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sales_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesDetail_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesDetail_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sales_Server)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the server's client needs one
    tallyvo::bench::RatioReporter reporter("service / raw", 3.0,
                                           {{"Sales", "BM_Sales_Service", "BM_Sales_Raw"},
                                            {"SalesDetail", "BM_SalesDetail_Service", "BM_SalesDetail_Raw"},
                                            {"SalesServer", "BM_Sales_Server", "BM_Sales_Raw"}});
    const int code = tallyvo::bench::runBenchmarks(argc, argv, reporter);
    serverSide.reset();
    return code;
}
