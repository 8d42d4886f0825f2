// The synchroniser on a firm of 120,000 sales (TALLYVO_SYNC_SALES to change):
//   - Window: how late a 10 ms timer on the window's thread comes (worst and
//     99th percentile) while a device's first synchronisation runs (a
//     salesman's and an owner's; the synchroniser made on that thread, as
//     the program makes it, and its changes shown there), against the same
//     loop while a worker only sleeps as long;
//   - Program: the same in the whole program on the firm of
//     support/bench_firm.h: a salesman signing in to his home page (his
//     device's first synchronisation), the owner signing in to his dashboard,
//     and the owner's sales list shown while every collection is pulled
//     again; after the salesman's sign-in, his home's first figures and the
//     end of his first sync, both from the press;
//   - Cache: the resident memory the device's cache holds after a
//     salesman's synchronisation, against the bytes of his share as SQLite
//     stores them, read by hand.
// Every event the window's thread takes over 30 ms is listed after each run
// with what received it, so a late window names its cause.
// Target: worst_late_ms under 100 on a quiet machine.

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/navigator.h"
#include "core/session_actions.h"
#include "main/index_preparation.h"
#include "main/main_window.h"
#include "screens/salesman/salesman_dashboard.h"
#include "main/startup.h"
#include "models/user_model.h"
#include "platform/database/sqlite_document_db.h"
#include "platform/device/credential_store.h"
#include "platform/device/installation_settings.h"
#include "platform/device/process_memory.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/sync_service.h"
#include "services/van_stock.h"
#include "support/bench_firm.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"
#include "support/bench_session.h"
#include "support/bench_size.h"
#include "support/peak_memory.h"

namespace tallyvo::bench {
namespace {

// ---- Where the window's time goes ------------------------------------------------

// One event the window's thread took long over.
struct Stall {
    double ms = 0;
    int depth = 0;  // 0: delivered by the loop itself; more: inside another event
    std::string receiver;
    std::string event;
};

constexpr double kStallMs = 30;

// Times every event delivered on the window's thread while recording.
class StallLog {
public:
    static StallLog& instance() {
        static StallLog log;
        return log;
    }
    void start() {
        std::lock_guard lock(mutex_);
        stalls_.clear();
        recording_ = true;
    }
    std::vector<Stall> stop() {
        std::lock_guard lock(mutex_);
        recording_ = false;
        return std::move(stalls_);
    }
    bool recording() const { return recording_; }
    void add(Stall s) {
        std::lock_guard lock(mutex_);
        if (recording_) stalls_.push_back(std::move(s));
    }
    // Events the loop delivered since the last tick, by what took them (window's thread only).
    void delivered(const std::string& what, double ms) {
        gapMs_ += ms;
        ++gapEvents_;
        if (ms >= 1) gap_[what] += ms;
    }
    // A tick `lateMs` late: when over the bound, what ran in the gap
    // becomes a stall of its own ("gap").
    void tick(double lateMs) {
        if (lateMs >= kStallMs) {
            std::vector<std::pair<double, std::string>> top;
            for (const auto& [what, ms] : gap_) top.emplace_back(ms, what);
            std::sort(top.begin(), top.end(), std::greater<>());
            char head[96];
            std::snprintf(head, sizeof head, "late %.0f ms, %d events took %.0f ms", lateMs, gapEvents_, gapMs_);
            std::string out = head;
            for (std::size_t i = 0; i < top.size() && i < 3; ++i) {
                char part[48];
                std::snprintf(part, sizeof part, "; %.0f ms ", top[i].first);
                out += part + top[i].second;
            }
            add({lateMs, -1, out, "gap"});
        }
        gap_.clear();
        gapMs_ = 0;
        gapEvents_ = 0;
    }

private:
    std::mutex mutex_;
    std::atomic<bool> recording_{false};
    std::vector<Stall> stalls_;
    std::map<std::string, double> gap_;
    double gapMs_ = 0;
    int gapEvents_ = 0;
};

std::string describe(QObject* o) {
    if (o == nullptr) return "?";
    std::string out = o->metaObject()->className();
    if (!o->objectName().isEmpty()) out += "#" + o->objectName().toStdString();
    // A widget without a name of its own: the nearest class that is not Qt's.
    for (QObject* up = o->parent(); up != nullptr; up = up->parent()) {
        const std::string cls = up->metaObject()->className();
        if (cls.rfind("Q", 0) == 0) continue;
        out += " in " + cls;
        break;
    }
    return out;
}

std::string eventName(const QEvent* e) {
    const char* key = QMetaEnum::fromType<QEvent::Type>().valueToKey(e->type());
    return key != nullptr ? key : "type " + std::to_string(static_cast<int>(e->type()));
}

class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        StallLog& log = StallLog::instance();
        if (!log.recording() || QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
        // Named before delivery: the receiver or the event may be gone after.
        const QEvent::Type type = event->type();
        const char* cls = receiver->metaObject()->className();
        const QPointer<QObject> alive(receiver);
        QElapsedTimer t;
        t.start();
        ++depth_;
        const bool done = QApplication::notify(receiver, event);
        --depth_;
        const double ms = t.nsecsElapsed() / 1e6;
        if (ms >= kStallMs || (depth_ == 0 && ms >= 1)) {
            QEvent probe(type);
            const std::string what = alive ? describe(receiver) : std::string(cls) + " (deleted)";
            const std::string kind = eventName(&probe);
            if (ms >= kStallMs) log.add({ms, depth_, what, kind});
            if (depth_ == 0) log.delivered(kind + " -> " + what, ms);
        } else if (depth_ == 0) {
            log.delivered({}, ms);
        }
        return done;
    }

private:
    int depth_ = 0;
};

// The stalls by what took them: count and worst, the worst first; events
// delivered inside another event are shown under it, indented.
std::size_t slowEvents(const std::vector<Stall>& stalls) {
    return static_cast<std::size_t>(std::count_if(stalls.begin(), stalls.end(), [](const Stall& s) { return s.depth >= 0; }));
}

void printStalls(const std::string& run, const std::vector<Stall>& stalls) {
    std::printf("%s: %zu events over %.0f ms on the window's thread, %zu ticks as late\n", run.c_str(),
                slowEvents(stalls), kStallMs, stalls.size() - slowEvents(stalls));
    struct Group {
        int count = 0;
        double worst = 0, total = 0;
        int depth = 0;
    };
    std::map<std::string, Group> groups;
    for (const Stall& s : stalls) {
        if (s.depth < 0) continue;
        Group& g = groups[std::string(static_cast<std::size_t>(s.depth) * 2, ' ') + s.event + " -> " + s.receiver];
        ++g.count;
        g.worst = std::max(g.worst, s.ms);
        g.total += s.ms;
        g.depth = s.depth;
    }
    std::vector<std::pair<std::string, Group>> sorted(groups.begin(), groups.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second.worst > b.second.worst; });
    for (const auto& [what, g] : sorted)
        std::printf("  %6.1f ms worst, %3d times, %7.1f ms in all: %s\n", g.worst, g.count, g.total, what.c_str());
    // The late ticks, the latest first, with what the loop did meanwhile.
    std::vector<const Stall*> gaps;
    for (const Stall& s : stalls)
        if (s.depth < 0) gaps.push_back(&s);
    std::sort(gaps.begin(), gaps.end(), [](const Stall* a, const Stall* b) { return a->ms > b->ms; });
    for (std::size_t i = 0; i < gaps.size() && i < 8; ++i) std::printf("  tick %s\n", gaps[i]->receiver.c_str());
    std::fflush(stdout);
}

struct Lateness {
    double worstMs = 0;
    double p99Ms = 0;
    double seconds = 0;
    std::vector<Stall> stalls;
};

// Runs the calling thread's event loop with a 10 ms timer until `done`
// (asked at each tick) says so; how late its ticks came.
template <class Done>
Lateness lateUntil(Done&& done) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    qint64 last = clock.nsecsElapsed();
    std::vector<double> late;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        late.push_back(std::max(0.0, (now - last) / 1e6 - 10.0));
        StallLog::instance().tick(late.back());
        last = now;
        if (done()) loop.quit();
    });
    StallLog::instance().start();
    tick.start();
    loop.exec();
    Lateness out;
    out.stalls = StallLog::instance().stop();
    out.seconds = clock.nsecsElapsed() / 1e9;
    if (!late.empty()) {
        std::sort(late.begin(), late.end());
        out.worstMs = late.back();
        out.p99Ms = late[std::min(late.size() - 1, late.size() * 99 / 100)];
    }
    return out;
}

// Runs `work` on a worker while the calling thread's event loop answers a
// 10 ms timer.
template <class Work>
Lateness lateWhile(Work&& work) {
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        work();
        finished = true;
    });
    Lateness out = lateUntil([&] { return finished.load(); });
    worker.join();
    return out;
}

void report(benchmark::State& state, const Lateness& l, const std::string& run) {
    state.counters["worst_late_ms"] = l.worstMs;
    state.counters["p99_late_ms"] = l.p99Ms;
    state.counters["slow_events"] = static_cast<double>(slowEvents(l.stalls));
    printStalls(run, l.stalls);
}

constexpr int kSalesmen = 12;

int salesCount() {
    const char* n = std::getenv("TALLYVO_SYNC_SALES");
    return n != nullptr ? std::max(1, std::atoi(n)) : scaled(120'000);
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
        report(state, l, salesman ? "salesman's sync" : "owner's sync");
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
        report(state, l, "idle");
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

// ---- The whole program ------------------------------------------------------------

constexpr const char* kEmail = "office@sync.example";
constexpr const char* kPassword = "secret12";
constexpr const char* kOwnerCode = "OWNR0001";
constexpr const char* kOwnerPhone = "9801234567";
constexpr const char* kSalesmanCode = "SALE0001";
constexpr const char* kSalesmanPhone = "9800000001";
// Sales the salesman made offline, pushed by his sign-in's synchronisation.
const int kPendingSales = scaled(300);

// The firm the program opens (its database "layer").
struct ProgramFirm {
    BenchFixture fixture{"sync-window"};
    ProgramFirm() { seedFirm(fixture); }
};

ProgramFirm& programFirm() {
    static ProgramFirm f;
    return f;
}

QWidget* top(AppContext& ctx) { return ctx.navigator ? ctx.navigator->topPage() : nullptr; }

bool fill(AppContext& ctx, const char* field, const char* text) {
    auto* edit = top(ctx) ? top(ctx)->findChild<QLineEdit*>(QString::fromLatin1(field)) : nullptr;
    if (!edit) return false;
    edit->setText(QString::fromLatin1(text));
    return true;
}

bool press(AppContext& ctx, const char* button) {
    auto* b = top(ctx) ? top(ctx)->findChild<QAbstractButton*>(QString::fromLatin1(button)) : nullptr;
    if (!b || !b->isEnabled()) return false;
    b->click();
    return true;
}

// The window's workers and the synchroniser idle.
bool idle(AppContext& ctx) {
    return QThreadPool::globalInstance()->activeThreadCount() == 0 && !(ctx.sync && ctx.sync->isSyncing());
}

// Runs the window's events until `ready` holds and nothing has run for
// `quietMs`, at most `limitMs`.
template <class Ready>
bool settleUntil(AppContext& ctx, Ready&& ready, int quietMs = 400, int limitMs = 600000) {
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    while (total.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!ready() || !idle(ctx)) quiet.restart();
        if (quiet.elapsed() >= quietMs) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool settle(AppContext& ctx) {
    return settleUntil(ctx, [] { return true; });
}

// Lateness until `ready` holds and the window's workers and the
// synchroniser have been idle for 400 ms.
template <class Ready>
Lateness lateUntilSettled(AppContext& ctx, Ready&& ready) {
    QElapsedTimer quiet, total;
    quiet.start();
    total.start();
    return lateUntil([&] {
        if (!ready() || !idle(ctx)) quiet.restart();
        return quiet.elapsed() >= 400 || total.elapsed() > 600000;
    });
}

// Up to the staff page, its fields filled: the caller presses its button.
bool toStaffPage(AppContext& ctx, const char* code, const char* phone) {
    if (!settleUntil(ctx, [&] { return ctx.navigator->topName() == QLatin1String("/login"); })) return false;
    if (!fill(ctx, "loginEmail", kEmail) || !fill(ctx, "loginPassword", kPassword) || !press(ctx, "loginButton"))
        return false;
    if (!settleUntil(ctx, [&] { return ctx.navigator->topName() == QLatin1String("/staff-login"); })) return false;
    return fill(ctx, "staffCode", code) && fill(ctx, "staffPhone", phone);
}

// Signs in from the staff page and measures the window until the user's
// home shows and his first synchronisation has ended.
Lateness signInMeasured(AppContext& ctx, const char* home, bool& ok) {
    const std::optional<DateTime> before = ctx.sync->lastSyncTime();
    // The salesman's home's first figures and the sync's end, both from the
    // press: what he waits for while his device's first sync runs.
    QElapsedTimer clock;
    clock.start();
    double figuresMs = -1, syncedMs = -1;
    QPointer<SalesmanDashboard> watched;
    ok = press(ctx, "staffLoginButton");
    if (!ok) return {};
    Lateness l = lateUntilSettled(ctx, [&] {
        const bool atHome = ctx.navigator->topName() == QLatin1String(home);
        if (atHome && !watched) {
            watched = qobject_cast<SalesmanDashboard*>(ctx.navigator->topPage());
            if (watched)
                QObject::connect(watched, &SalesmanDashboard::loaded, watched, [&figuresMs, &clock] {
                    if (figuresMs < 0) figuresMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                });
        }
        if (syncedMs < 0 && ctx.sync->lastSyncTime() != before) syncedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        return atHome && ctx.sync->lastSyncTime() != before;
    });
    if (watched) QObject::disconnect(watched, &SalesmanDashboard::loaded, watched, nullptr);
    ok = ctx.navigator->topName() == QLatin1String(home) && ctx.sync->lastSyncTime() != before;
    if (watched)
        std::printf("%s after the sign-in: first figures %.0f ms, first sync ended %.0f ms\n", home, figuresMs, syncedMs);
    return l;
}

// Every collection pulled again (as after a restore) while `route` shows.
Lateness pullAgainOn(AppContext& ctx, const char* route, bool& ok) {
    ctx.navigator->push(QString::fromLatin1(route));
    ok = settleUntil(ctx, [&] { return ctx.navigator->topName() == QLatin1String(route); });
    if (!ok) return {};
    SyncService* sync = ctx.sync;
    Lateness l = lateWhile([sync] { sync->pullEverything(); });
    // What the pull's last notices started on the window's thread.
    Lateness tail = lateUntilSettled(ctx, [] { return true; });
    l.worstMs = std::max(l.worstMs, tail.worstMs);
    l.stalls.insert(l.stalls.end(), tail.stalls.begin(), tail.stalls.end());
    return l;
}

void signOut(AppContext& ctx) {
    signOutToLogin(ctx);
    settle(ctx);
    if (ctx.sync) ctx.sync->waitForBackgroundRuns();
    settle(ctx);
}

// Sales the salesman saved while the database could not be reached, for
// his sign-in's synchronisation to push; his van holds what they sell.
void savePendingSales(AppServices& services, int count) {
    DocumentDatabase& db = services.firestore->database();
    const int products = scaled(300);
    VanFigures van;
    for (int p = 0; p < products; ++p) {
        const std::string id = "B1-p" + std::to_string(p);
        db.collection("products").doc(id).update(Json{{"vanStock", 1'000'000}});
        van[id] = 1'000'000;
    }
    db.collection(kVanStockCollection)
        .doc(vanStockDocId("B1", "s1"))
        .set(figuresDoc("B1", "s1", van, clock::now().toIso()));
    std::mt19937 rng(3);
    SaleShape shape{.businessId = "B1", .salesman = "s1", .salesmanName = [](int) { return std::string("Salesman 1"); },
                    .customers = scaled(3'000), .status = true, .createdByRole = "salesman"};
    shape.lines = {.count = 3, .products = products, .productPrefix = "B1-p",
                   .productName = [](int p) { return "Product " + std::to_string(p); }};
    for (int i = 0; i < count; ++i) {
        const std::string id = "offline-s1-" + std::to_string(i);
        SalesModel sale = makeSale(rng, shape, id, "LOCAL-s1-" + std::to_string(i), clock::now().addMicros(-60'000'000LL * i), i);
        sale.isSynced = false;
        services.localStorage->saveSale(sale);
    }
}

void put(benchmark::State& state, const std::string& prefix, const Lateness& l, const std::string& run) {
    state.counters[prefix + "_worst_ms"] = l.worstMs;
    state.counters[prefix + "_p99_ms"] = l.p99Ms;
    state.counters[prefix + "_slow_events"] = static_cast<double>(slowEvents(l.stalls));
    printStalls(run, l.stalls);
}

// The program started over the firm's database, with the owner's company
// account and staff code and a salesman's ("s1").
struct Program {
    QTemporaryDir config;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<MainWindow> window;
    std::string error;

    Program() {
        ProgramFirm& f = programFirm();
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        {
            const QString file = QString::fromStdString(installationSettingsFile().string());
            QDir().mkpath(QFileInfo(file).absolutePath());
            QSettings ini(file, QSettings::IniFormat);
            ini.setValue("database/instance", "layer");
            ini.sync();
        }
        const std::filesystem::path folder = f.fixture.folder;
        setApplicationDataFolder(folder);
        StartupSteps steps = StartupSteps::real(folder);
        steps.makeCredentials = [] { return std::make_unique<MemoryCredentialStore>(); };
        services = startUp(folder, steps);
        if (!services->auth || !services->firestore) {
            error = "the program did not start";
            return;
        }
        // As the program's `main` does before its window: the listed indexes
        // made, so no first read of a sign-in pays for its index.
        prepareIndexesAtStart(services->firestore->database(), std::chrono::hours(1));
        AuthService& auth = *services->auth;
        auth.setSigningUp(true);
        const auto uid = auth.createAccount(kEmail, kPassword);
        if (!uid) {
            error = "no account";
            return;
        }
        UserModel owner;
        owner.id = *uid;
        owner.name = "Sita Sharma";
        owner.email = kEmail;
        owner.phone = kOwnerPhone;
        owner.staffCode = kOwnerCode;
        owner.businessId = "B1";
        owner.businessName = "Zorbani Suppliers";
        owner.role = UserRole::owner;
        owner.isActive = true;
        const bool made = auth.createUserProfile(owner);
        auth.setSigningUp(false);
        if (!made) {
            error = "no owner";
            return;
        }
        DocumentRef ref = services->firestore->database().collection("users").doc("s1");
        Json j = ref.get().data();
        j["id"] = "s1";
        UserModel salesman = UserModel::fromJson(j);
        salesman.staffCode = kSalesmanCode;
        salesman.phone = kSalesmanPhone;
        salesman.isActive = true;
        ref.set(salesman.toJson());
        auth.signOut();

        window = std::make_unique<MainWindow>(*services);
        window->resize(1280, 800);
        window->show();
        settle(window->context());
    }
    ~Program() {
        window.reset();
        services.reset();
    }
};

// The window during the synchronisations a user meets: signing in (his
// device's first), then every collection pulled again while his sales list
// shows; the owner, then a salesman.
void BM_Program_Window(benchmark::State& state) {
    programFirm();
    for (auto _ : state) {
        Program program;
        if (!program.error.empty()) {
            state.SkipWithError(program.error.c_str());
            return;
        }
        AppContext& ctx = program.window->context();
        bool ok = toStaffPage(ctx, kOwnerCode, kOwnerPhone);
        const Lateness ownerHome = ok ? signInMeasured(ctx, "/owner", ok) : Lateness{};
        if (!ok) {
            state.SkipWithError("the owner could not sign in");
            return;
        }
        put(state, "owner_home", ownerHome, "owner signs in, dashboard, first sync");
        const Lateness ownerList = pullAgainOn(ctx, "/sales/list", ok);
        if (!ok) {
            state.SkipWithError("the owner's sales list did not open");
            return;
        }
        put(state, "owner_list", ownerList, "owner's sales list, everything pulled again");
        signOut(ctx);

        savePendingSales(*program.services, kPendingSales);
        ok = toStaffPage(ctx, kSalesmanCode, kSalesmanPhone);
        const Lateness salesmanHome = ok ? signInMeasured(ctx, "/salesman", ok) : Lateness{};
        if (!ok) {
            state.SkipWithError("the salesman could not sign in");
            return;
        }
        state.counters["pending_before"] = kPendingSales;
        state.counters["pending_after"] = static_cast<double>(ctx.sync->pendingSyncCount());
        state.counters["refused"] = static_cast<double>(ctx.sync->refusals().size());
        put(state, "salesman_home", salesmanHome, "salesman signs in, home, first sync pushing his offline sales");
        const Lateness salesmanList = pullAgainOn(ctx, "/sales/list", ok);
        if (!ok) {
            state.SkipWithError("the salesman's sales list did not open");
            return;
        }
        put(state, "salesman_list", salesmanList, "salesman's sales list, everything pulled again");
        signOut(ctx);
        state.counters["worst_late_ms"] =
            std::max({ownerHome.worstMs, ownerList.worstMs, salesmanHome.worstMs, salesmanList.worstMs});
    }
}

BENCHMARK(BM_Window_DuringSync)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Program_Window)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Window_Idle)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Cache_SalesmanMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Cache_RawShare)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace tallyvo::bench

int main(int argc, char** argv) {
    // As the program's own `main` does.
    tallyvo::tuneAllocator();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    tallyvo::bench::TimedApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TallyvoBench"));
    QCoreApplication::setApplicationName(QStringLiteral("sync-window"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
