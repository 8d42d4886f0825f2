// Posting a five-line sale (FIFO batch costing, stock, the sale document,
// then the day's figures) three ways in one run: through tallyvo-server over
// loopback onto PostgreSQL, on the embedded database, and as hand-written
// PostgreSQL doing the same reads and writes. Prints the ratios at the end.
//
// Needs PostgreSQL: uses the cluster named by TALLYVO_TEST_PG_STATE, or
// starts a throw-away one with scripts/pg-test-cluster.sh.

#include <benchmark/benchmark.h>

#include "support/bench_size.h"
#include "support/bench_records.h"
#include "support/bench_session.h"
#include "support/pg_cluster.h"
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "platform/accounts/local_account_store.h"
#include "platform/database/postgres_document_db.h"
#include "platform/database/remote_document_db.h"
#include "platform/database/sqlite_document_db.h"
#include "server/document_server.h"
#include "server/posting_times.h"
#include "server/request_handler.h"
#include "server/server_accounts.h"
#include "services/firestore_service.h"
#include "services/session.h"

namespace {

using namespace tallyvo;

constexpr int kLines = 5;
std::map<std::string, double> gNanosPerPosting;
std::map<std::string, double> gMeanMicros;  // the benchmarks' unit

// The owner, on a device that has signed in before.
bench::BenchSession ownerSession() { return {"B1", "owner1", UserRole::owner, true}; }

std::string conninfo() { return bench::postgresConninfo("bench"); }

void seed(DocumentDatabase& db) { bench::seedPostingStock(db, kLines, 1'000'000'000); }

// Two of each product, in turn from a fixed generator.
SalesModel sale(const std::string& id) {
    static std::mt19937 rng(5);
    static const auto shape = bench::postedSaleShape("s1", "Ram", kLines, kLines, 2, 1);
    return bench::postedSale(rng, shape, id);
}

void record(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations());
    state.counters["postings/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ServerPosting(benchmark::State& state) {
    PostgresDocumentDatabase(conninfo(), "bench_server").dropInstance();
    PostgresDocumentDatabase fresh(conninfo(), "bench_server");
    seed(fresh);
    // The server's own account layer: every request's token is looked up as in service.
    LocalAccountStore store(fresh, nullptr);
    std::string token;
    try {
        const std::string uid = store.createEmailAccount("owner@bench.example", "secret12");
        fresh.doc("users/" + uid).set({{"id", uid}, {"businessId", "B1"}, {"role", "owner"}, {"name", "Owner"}});
        token = store.signInWithEmail("owner@bench.example", "secret12").token;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    auto accounts = server::makeServerAccounts(store);
    auto handlerHeld = std::make_unique<server::RequestHandler>(fresh, accounts->sessions(), accounts->gateway());
    server::RequestHandler& handler = *handlerHeld;
    QThread thread;
    thread.start();
    auto* srv = new server::DocumentServer(handler);
    srv->moveToThread(&thread);
    QString error;
    bool started = false;
    QMetaObject::invokeMethod(srv, [&] { started = srv->start(server::ServerOptions{}, &error); },
                              Qt::BlockingQueuedConnection);
    if (!started) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    {
        RemoteDocumentDatabase client("ws://127.0.0.1:" + std::to_string(srv->port()));
        client.setTokens(token);
        auto session = ownerSession();
        FirestoreService fs(client, session);
        int n = 0;
        for (auto _ : state) fs.createSale(sale("S" + std::to_string(n++)));
        record(state);
    }
    QMetaObject::invokeMethod(srv, [srv] { delete srv; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    handlerHeld.reset();  // its notices and audit entries are written by now
    fresh.dropInstance();
}

void BM_EmbeddedPosting(benchmark::State& state) {
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "bench");
    seed(db);
    auto session = ownerSession();
    FirestoreService fs(db, session);
    int n = 0;
    for (auto _ : state) fs.createSale(sale("S" + std::to_string(n++)));
    record(state);
}

// The same reads and writes in plain SQL over relational tables.
void BM_RawPostgresPosting(benchmark::State& state) {
    PGconn* c = PQconnectdb(conninfo().c_str());
    auto exec = [&](const char* sql) {
        PGresult* r = PQexec(c, sql);
        const auto status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(PQresultErrorMessage(r));
        PQclear(r);
    };
    exec("DROP SCHEMA IF EXISTS bench_raw CASCADE");
    exec("CREATE SCHEMA bench_raw");
    exec("CREATE TABLE bench_raw.products(id text PRIMARY KEY, business text, godown_stock bigint, updated_at text)");
    exec("CREATE TABLE bench_raw.batches(id text PRIMARY KEY, business text, product text, purchase_date text,"
         " remaining double precision, cost double precision)");
    exec("CREATE INDEX ON bench_raw.batches(product, business, remaining, purchase_date, id)");
    exec("CREATE TABLE bench_raw.customers(id text PRIMARY KEY, business text, name text, outstanding double precision)");
    exec("CREATE TABLE bench_raw.sales(id text PRIMARY KEY, business text, data jsonb)");
    // Each line a row of its own, found by product and date (a product's price history).
    exec("CREATE TABLE bench_raw.sale_lines(id text PRIMARY KEY, business text, product text, sale_date text, data jsonb)");
    exec("CREATE INDEX ON bench_raw.sale_lines(business, product, sale_date)");
    // The posting's audit entry is written in its transaction.
    exec("CREATE TABLE bench_raw.audit(id text PRIMARY KEY, business text, action text, module text, target text,"
         " details text, created_at text)");
    exec("CREATE TABLE bench_raw.daily(id text PRIMARY KEY, business text, total_sales double precision,"
         " sales_count bigint, cash double precision, credit double precision, updated_at text)");
    for (int p = 0; p < kLines; ++p) {
        const std::string id = "p" + std::to_string(p);
        exec(("INSERT INTO bench_raw.products VALUES('" + id + "','B1',1000000000,'')").c_str());
        exec(("INSERT INTO bench_raw.batches VALUES('b" + id + "','B1','" + id + "','2025-01-01',1e9,10)").c_str());
    }
    exec("INSERT INTO bench_raw.customers VALUES('c1','B1','Shop One',0)");
    auto prepare = [&](const char* name, const char* sql) {
        PGresult* r = PQprepare(c, name, sql, 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) throw std::runtime_error(PQresultErrorMessage(r));
        PQclear(r);
    };
    prepare("exists", "SELECT 1 FROM bench_raw.sales WHERE id=$1");
    // The customer is read as the posting does: that he is the business's,
    // without his lock (a credit sale raises his balance in its commit).
    prepare("customer", "SELECT business, outstanding FROM bench_raw.customers WHERE id=$1");
    prepare("product", "SELECT godown_stock FROM bench_raw.products WHERE id=$1 FOR UPDATE");
    prepare("batches", "SELECT id, remaining, cost FROM bench_raw.batches WHERE product=$1 AND business='B1'"
                       " AND remaining>0 ORDER BY remaining, purchase_date, id FOR UPDATE");
    prepare("take", "UPDATE bench_raw.batches SET remaining=remaining-$2::float8 WHERE id=$1");
    prepare("stock", "UPDATE bench_raw.products SET godown_stock=godown_stock-$2::int8, updated_at=$3 WHERE id=$1");
    prepare("sale", "INSERT INTO bench_raw.sales VALUES($1, 'B1', $2::jsonb)");
    prepare("lines", "INSERT INTO bench_raw.sale_lines SELECT 's_' || $1 || '_' || g, 'B1', 'p' || g, '2025-03-05',"
                     " $2::jsonb -> 'lineItems' -> g FROM generate_series(0, $3::int - 1) g");
    prepare("audit", "INSERT INTO bench_raw.audit VALUES('a_' || $1, 'B1', 'created', 'sale', $1, $2, $3)");
    prepare("day", "INSERT INTO bench_raw.daily VALUES($1, 'B1', $2::float8, 1, $2::float8, 0, $3)"
                   " ON CONFLICT(id) DO UPDATE SET total_sales=daily.total_sales+excluded.total_sales,"
                   " sales_count=daily.sales_count+1, cash=daily.cash+excluded.cash,"
                   " credit=daily.credit+excluded.credit, updated_at=excluded.updated_at");
    auto run = [&](const char* name, std::initializer_list<std::string> params) {
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p.c_str());
        PGresult* r = PQexecPrepared(c, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0);
        const auto status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw std::runtime_error(PQresultErrorMessage(r));
        return r;
    };
    const std::string body = sale("template").toJson().dump();
    int n = 0;
    for (auto _ : state) {
        const std::string id = "S" + std::to_string(n++);
        PQclear(run("customer", {"c1"}));
        exec("BEGIN");
        PQclear(run("exists", {id}));
        for (int p = 0; p < kLines; ++p) {
            const std::string pid = "p" + std::to_string(p);
            PQclear(run("product", {pid}));
            PGresult* b = run("batches", {pid});
            const std::string batchId = PQgetvalue(b, 0, 0);
            PQclear(b);
            PQclear(run("take", {batchId, "2"}));
            PQclear(run("stock", {pid, "2", "2025-03-05T10:00:00.000"}));
        }
        PQclear(run("sale", {id, body}));
        PQclear(run("lines", {id, body, std::to_string(kLines)}));
        PQclear(run("audit", {id, "Amount: 1000.00", "2025-03-05T10:00:00.000"}));
        exec("COMMIT");
        // The day's figures after the sale, in their own statement, as the posting does.
        PQclear(run("day", {"B1_2025-03-05", "1000", "2025-03-05T10:00:00.000"}));
    }
    record(state);
    exec("DROP SCHEMA bench_raw CASCADE");
    PQfinish(c);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The median of each benchmark's repetitions (the single run without them).
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                gNanosPerPosting[r.run_name.str()] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "mean")
                gMeanMicros[r.run_name.str()] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        double server = 0, embedded = 0, raw = 0;
        for (const auto& [name, t] : gNanosPerPosting) {
            if (name.find("Server") != std::string::npos) server = t;
            if (name.find("Embedded") != std::string::npos) embedded = t;
            if (name.find("Raw") != std::string::npos) raw = t;
        }
        if (server > 0 && raw > 0 && embedded > 0)
            std::printf("\nfive-line sale, medians: server/raw PostgreSQL %.2fx, server/embedded %.2fx\n",
                        server / raw, server / embedded);
        double serverMean = 0, rawMean = 0;
        for (const auto& [name, t] : gMeanMicros) {
            if (name.find("Server") != std::string::npos) serverMean = t;
            if (name.find("Raw") != std::string::npos) rawMean = t;
        }
        printWhereTheTimeGoes(serverMean, rawMean);
    }

    // The server's own timings of every posting it answered, beside the
    // client's median: what is left is the request's way between the
    // client's thread and the server's socket (both directions, the
    // client's socket thread and the loopback included).
    static void printWhereTheTimeGoes(double clientMicros, double rawMicros) {
        const server::PostingTimes t = server::postingTimes();
        if (t.postings == 0 || clientMicros <= 0) return;
        const double waited = t.averageMicros(t.waited), handled = t.averageMicros(t.handled);
        const double posting = t.averageMicros(t.posting), answered = t.averageMicros(t.answered);
        double trips = 0;
        for (auto total : t.trip) trips += t.averageMicros(total);
        const double inServer = waited + handled + answered;
        std::printf("where a posting's time goes (microseconds; means over %llu postings):\n",
                    static_cast<unsigned long long>(t.postings));
        std::printf("  client, whole posting            %8.0f   (hand-written PostgreSQL %.0f)\n", clientMicros,
                    rawMicros);
        std::printf("  the request's way out and back   %8.0f   (client threads, loopback)\n",
                    std::max(0.0, clientMicros - inServer));
        std::printf("  waiting for a server worker      %8.0f\n", waited);
        std::printf("  decoding, session, answer made   %8.0f\n", handled - posting);
        std::printf("  database round trips             %8.0f   (%.1f a posting: 1st %.0f, 2nd %.0f, 3rd %.0f, later %.0f)\n",
                    trips, static_cast<double>(t.roundTrips) / static_cast<double>(t.postings),
                    t.averageMicros(t.trip[0]), t.averageMicros(t.trip[1]), t.averageMicros(t.trip[2]),
                    t.averageMicros(t.trip[3]));
        std::printf("  the posting's own code           %8.0f   (the worker's processor time in the posting %.0f,\n"
                    "                                              libpq's sending and receiving included)\n",
                    posting - trips, t.averageMicros(t.postingCpu));
        std::printf("  the answer to the socket thread  %8.0f\n", answered);
    }
};

// This machine's speed drifts by a fifth within a minute, so each benchmark
// runs six times in a random order among the others' runs and the ratios
// compare medians.
// On a small data set (the test run) each runs once, briefly.
const double kMinTime = tallyvo::bench::smallDataSet() ? 0.01 : 1.0;
const int kRepetitions = tallyvo::bench::smallDataSet() ? 1 : 6;
BENCHMARK(BM_RawPostgresPosting)->Unit(benchmark::kMicrosecond)->MinTime(kMinTime)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ServerPosting)->Unit(benchmark::kMicrosecond)->MinTime(kMinTime)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_EmbeddedPosting)->Unit(benchmark::kMicrosecond)->MinTime(kMinTime)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // As the server program: the services' per-call lines off (a line a posting on standard error).
    QLoggingCategory::setFilterRules("default.debug=false\ntallyvo.detail.debug=false");
    // Interleaved unless the command line says otherwise (a later flag wins).
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
