// The two-year firm's backup (support/bench_firm.h: 120,024 sales, 3,000
// customers, 300 products) restored into a fresh sign-up's business as the
// owner's page runs it (the check, the records, then every figure worked
// out from them), over the shared server (tallyvo-server in a process of
// its own, on PostgreSQL) against the same restore on one PC (the embedded
// database) in the same run.
// Prints the ratio (server / one PC, at most 3), each side's steps, the
// server process's peak resident memory over its restore and its peak over
// each step (at most 500 MB), and what each side's restore reported.
//
// Needs PostgreSQL: uses the cluster named by TALLYVO_TEST_PG_STATE, or
// starts a throw-away one with scripts/pg-test-cluster.sh.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/accounts/local_account_store.h"
#include "platform/database/postgres_document_db.h"
#include "platform/database/remote_document_db.h"
#include "platform/database/sqlite_document_db.h"
#include "platform/device/process_memory.h"
#include "services/backup_service.h"
#include "services/firestore_service.h"
#include "services/restore_figures.h"
#include "support/bench_firm.h"
#include "support/bench_fixture.h"
#include "support/bench_session.h"
#include "support/pg_cluster.h"
#include "support/ratio_reporter.h"
#include "support/server_process.h"

namespace {

using namespace tallyvo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The fresh sign-up's business the backup is restored into.
constexpr const char* kNewBusiness = "N1";

struct Fixture : bench::BenchFixture {
    std::string conninfo = bench::postgresConninfo("server-backup");
    bench::FirmSeeded firm;
    QString file;
    Fixture() : BenchFixture("server-backup") {
        firm = bench::seedFirm(*this);
        file = QString::fromStdString((folder / "firm.json").string());
        backup::exportBackup(*layer, "B1", firm.until, [this] { return file; });
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The morning after the firm's last day.
DateTime restoreDay(const Fixture& f) { return f.firm.until.addDays(1); }

// Seconds of each step by side ("one PC", "server"), and what each reported.
std::map<std::string, std::map<std::string, double>>& steps() {
    static std::map<std::string, std::map<std::string, double>> m;
    return m;
}
std::map<std::string, std::string>& reported() {
    static std::map<std::string, std::string> m;
    return m;
}
// The server process's peak resident memory over its restore, and over each step (MB).
double& serverPeakMb() {
    static double v = 0;
    return v;
}
std::map<std::string, double>& serverStepPeakMb() {
    static std::map<std::string, double> m;
    return m;
}

// The page's run: the check, the records, the figures; each step timed,
// `stepEnded` told of each as it ends.
void restoreAsThePage(DocumentDatabase& db, const std::string& ownerId, const char* side,
                      const std::function<void(const std::string& step)>& stepEnded = {}) {
    auto& f = fixture();
    bench::BenchSession session(kNewBusiness, ownerId, UserRole::owner, true);
    FirestoreService service(db, session);
    const backup::RestoreTarget target{kNewBusiness, ownerId};
    std::string step = "check";
    auto began = Clock::now();
    const auto next = [&](const std::string& name) {
        const auto at = Clock::now();
        steps()[side][step] += std::chrono::duration<double>(at - began).count();
        if (stepEnded) stepEnded(step);
        step = name;
        began = at;
    };
    backup::Progress progress;
    progress.stepStarted = next;
    const auto plan = backup::checkBackup(db, target, f.file);
    next("records");
    // The records' step runs until the figures' first step begins.
    const auto result = backup::restoreBackup(db, target, f.file, restoreDay(f), progress, &plan);
    backup::rebuildAfterRestore(service, result, progress);
    next("");
    reported()[side] = backup::restoreSummary(result, plan.backupDate) +
                       " (planned " + std::to_string(plan.written()) + " written, " +
                       std::to_string(plan.refused()) + " refused)";
}

void BM_Restore_OnePc(benchmark::State& state) {
    auto& f = fixture();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path target = f.folder / ("one-pc-" + std::to_string(round++));
        auto db = std::make_unique<SqliteDocumentDatabase>(target, "restored");
        state.ResumeTiming();
        restoreAsThePage(*db, "owner-n1", "one PC");
        state.PauseTiming();
        db.reset();
        fs::remove_all(target);
        state.ResumeTiming();
    }
}

void BM_Restore_Server(benchmark::State& state) {
    auto& f = fixture();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh database on the server, and a fresh sign-up on it.
        const std::string instance = "srvbackup_" + std::to_string(::getpid()) + "_" + std::to_string(round++);
        PostgresDocumentDatabase(f.conninfo, instance).dropInstance();
        std::string token, uid;
        {
            PostgresDocumentDatabase pg(f.conninfo, instance);
            LocalAccountOptions cheap;
            cheap.passwordOps = 1;
            cheap.passwordMemory = 8192;
            LocalAccountStore accounts(pg, nullptr, cheap);
            uid = accounts.createEmailAccount("owner@backup.example", "secret-pass");
            pg.doc("users/" + uid).set({{"id", uid}, {"businessId", kNewBusiness}, {"role", "owner"}, {"name", "Owner"}});
            token = accounts.signInWithEmail("owner@backup.example", "secret-pass").token;
        }
        auto server = std::make_unique<bench::ServerProcess>(f.conninfo, instance, std::vector<std::string>{},
                                                             (f.folder / ("server-" + instance + ".log")).string());
        auto client = server->connect(token);
        server->resetPeak();
        // The server's peak within each step, sampled beside the restore.
        std::atomic<bool> running{true};
        std::atomic<double> stepPeak{0};
        std::thread sampler([&] {
            while (running.load()) {
                const double now = server->residentMb();
                if (now > stepPeak.load()) stepPeak.store(now);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        state.ResumeTiming();
        try {
            restoreAsThePage(*client, uid, "server", [&](const std::string& step) {
                auto& peak = serverStepPeakMb()[step];
                peak = std::max(peak, stepPeak.exchange(0));
            });
        } catch (const std::exception& e) {
            running = false;
            sampler.join();
            state.SkipWithError(e.what());
            break;
        }
        state.PauseTiming();
        running = false;
        sampler.join();
        serverPeakMb() = std::max(serverPeakMb(), server->peakResidentMb());
        client.reset();
        server.reset();
        PostgresDocumentDatabase(f.conninfo, instance).dropInstance();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_Restore_OnePc)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Restore_Server)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules("*.debug=false\n*.info=false\n*.warning=false");
    tuneAllocator();
    int rc = 0;
    {
        bench::RatioReporter reporter("server / one PC", 3.0, {{"Restore", "BM_Restore_Server", "BM_Restore_OnePc"}});
        rc = bench::runBenchmarks(argc, argv, reporter);
    }
    for (const auto& [side, bySide] : steps()) {
        std::printf("\nthe restore by step, %s (s)\n", side.c_str());
        for (const auto& [name, seconds] : bySide)
            if (!name.empty()) std::printf("  %-52s %8.1f\n", name.c_str(), seconds);
    }
    std::printf("\nthe server process's peak resident memory (MB): %.1f over its restore (at most 500)\n",
                serverPeakMb());
    for (const auto& [name, mb] : serverStepPeakMb())
        if (!name.empty()) std::printf("  %-52s %8.1f\n", name.c_str(), mb);
    for (const auto& [side, line] : reported()) std::printf("%s: %s\n", side.c_str(), line.c_str());
    if (serverPeakMb() > 500) {
        std::printf("the server's peak passed 500 MB\n");
        rc = rc == 0 ? 1 : rc;
    }
    return rc;
}
