// The program's resident memory on a firm two years in (support/bench_firm.h:
// 120,024 sales of 1 to 8 lines, 40,075 receipts, 3,000 customers, ...):
// the program's own start-up and window over the firm's database (its sale
// and bill lines, its salesmen's vans and its indexes written, as a restore
// leaves them), then a walk as its
// users would take it: the owner, an accountant, a storekeeper and a
// salesman each sign in through the login and staff pages, open every entry
// of their menu in turn, each left to show its figures, and sign out.
//
// Per page: its first figures, the time from opening the entry until the
// page (or a page inside it) emits `firstPageShown`, `firstFiguresShown`,
// `loaded` or `loadFinished`, the signals the pages give when their first
// read is shown; a page with none of them counts until the window's
// workers last finished (its reads delivered, then 300 ms without a
// worker). The time the window spends building the page counts in both.
// And its memory rise: the peak resident memory while it opens and loads
// above what was resident before, and that rise split as sampled every
// 10 ms meanwhile: the program's own memory (RssAnon: heap, stacks) and
// mapped file pages (RssFile: the database file its reads map). The walk's
// peak is split the same way (the highest sampled total).
// A table per role is printed, headed by the home's first figures after the
// sign-in (from the staff page's press) and, for the salesman, the views of
// his home's wide sidebar ("home: My Customers", ...), each from its click.
//
// Counters per role: the walk's peak resident memory ("<role>_peak_mb"),
// its split at the highest sample ("<role>_peak_anon_mb", "..._file_mb"),
// what stays resident after the sign-out as the program leaves it, the
// bench trimming nothing ("after_<role>_signout_mb", split into the
// program's own memory, "..._anon_mb", and pages of files it maps, the
// database above all, "..._file_mb", which the system may take back at any
// time), the slowest page's first figures ("<role>_worst_ms") and the pages
// walked; after each sign-out a line says what the heap holds (in use, free
// but kept) and SQLite's own share;
// "started_mb" at start-up. Targets: memory under 500 MB, every page's
// first figures within 1 s.
//
// TALLYVO_WALK_ROLES (say "owner,salesman") walks only those roles, and
// TALLYVO_WALK_PAGES (say "Outstanding Aging,Van Stock") opens only the
// entries whose label holds one of the texts: a quicker look at a few pages.

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMetaMethod>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "components/role_menus.h"
#include "core/navigator.h"
#include "core/session_actions.h"
#include "main/main_window.h"
#include "main/startup.h"
#include "models/user_model.h"
#include "platform/database/sqlite_document_db.h"
#include "platform/device/process_memory.h"
#include "platform/device/credential_store.h"
#include "platform/device/installation_settings.h"
#include "services/auth_service.h"
#include "services/backup_service.h"
#include "services/firestore_service.h"
#include "services/session.h"
#include "services/day_figures.h"
#include "services/index_shapes.h"
#include "services/local_storage_service.h"
#include "services/product_price_lines.h"
#include "services/sale_settlement.h"
#include "services/sync_service.h"
#include "support/bench_firm.h"
#include "support/bench_fixture.h"
#include "support/peak_memory.h"

namespace {

using namespace tallyvo;
using bench::peak_memory_detail::statusMb;
using bench::ResidentPeaks;

// Where the samples of the page being measured go (none: not measuring).
ResidentPeaks* sampling = nullptr;

void sampleResident() {
    static QElapsedTimer last;
    if (!sampling) return;
    if (last.isValid() && last.elapsed() < 10) return;
    last.start();
    sampling->sample();
}

constexpr const char* kEmail = "office@walk.example";
constexpr const char* kPassword = "secret12";
constexpr const char* kOwnerCode = "OWNR0001";
constexpr const char* kOwnerPhone = "9801234567";
constexpr const char* kSalesmanCode = "SALE0001";
constexpr const char* kSalesmanPhone = "9800000001";

// The users walked: the owner signs up; the others are staff of the firm.
struct Walker {
    const char* role;  // as the counters name it
    const char* id;    // the users document ("s1" is a seeded salesman)
    UserRole kind;
    const char* code;
    const char* phone;
    const char* home;
};
constexpr Walker kWalkers[] = {
    {"owner", nullptr, UserRole::owner, kOwnerCode, kOwnerPhone, "/owner"},
    {"accountant", "a1", UserRole::accountant, "ACCT0001", "9800000002", nullptr},
    {"storekeeper", "k1", UserRole::storekeeper, "STOR0001", "9800000003", "/storekeeper"},
    {"salesman", "s1", UserRole::salesman, kSalesmanCode, kSalesmanPhone, "/salesman"},
};

// Writes B1's books as a backup of an earlier version did: each
// collection's documents in the order the database holds them (their ids:
// dates scattered unless seeded oldest first), the count after them (a
// restore reads only the documents).
void writeFileInStoredOrder(DocumentDatabase& db, const std::filesystem::path& file) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + file.string());
    std::string text = "{\n  \"metadata\": ";
    backup::appendJson(text, Json{{"appName", "Tallyvo"}, {"appVersion", "1.0.0"}, {"backupDate", clock::now().toIso()}}, 1);
    const auto flush = [&] {
        std::fwrite(text.data(), 1, text.size(), out);
        text.clear();
    };
    for (const backup::Collection& c : backup::allCollections()) {
        text += ",\n  \"" + std::string(c.key) + "\": {\n    \"documents\": [";
        std::int64_t n = 0;
        db.collection(c.key).where("businessId", "==", Json("B1")).forEach([&](const DocumentSnapshot& d) {
            text += n++ == 0 ? "\n      " : ",\n      ";
            backup::appendJson(text, backup::documentEntry(d.data(), d.id()), 3);
            if (text.size() > (1u << 20)) flush();
        });
        text += (n > 0 ? "\n    ]" : "]") + std::string(",\n    \"count\": ") + std::to_string(n) + "\n  }";
    }
    text += "\n}";
    flush();
    std::fclose(out);
}

// TALLYVO_WALK_FIRM=restored-old: the firm as the program gets it from a
// backup of an earlier version (records in id order, dates scattered),
// restored through `restoreBackup` into a new database; =restored-new: the
// same from a file written oldest first (what the restore costs either way);
// =id-order: seeded in id order and walked as it lies (as a restore in file
// order left such a firm); else seeded oldest first, as a firm makes its
// records.
bool walkFirmIs(const char* kind) { return qEnvironmentVariable("TALLYVO_WALK_FIRM") == QLatin1String(kind); }
bool restoredFromOldFile() { return walkFirmIs("restored-old"); }
bool restoredFromFile() { return restoredFromOldFile() || walkFirmIs("restored-new"); }

// The firm, seeded once; the program opens its database ("layer").
struct Firm {
    bench::BenchFixture fixture{"memory-walk"};
    // The seeding's own connections give back what they mapped: the
    // program opens the file afresh and only its own reads should count.
    Firm() {
        bench::FirmShape shape;
        shape.datesInOrder = !restoredFromOldFile() && !walkFirmIs("id-order");
        bench::seedFirm(fixture, shape);
        if (restoredFromFile()) restoreFromFile();
        // Its serving indexes made, as a restore makes them when it ends (and
        // the program's start after an update): a page never pays for one.
        prepareIndexes(*fixture.layer);
        fixture.layer->releaseReadMemory();
    }

    void restoreFromFile() {
        const std::filesystem::path file = fixture.folder / "backup.json";
        writeFileInStoredOrder(*fixture.layer, file);
        // The seeded database goes; the program opens the restored one in its place.
        fixture.service.reset();
        const std::filesystem::path seeded = fixture.layer->filePath();
        fixture.layer.reset();
        for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(seeded.string() + end);
        fixture.layer = std::make_unique<SqliteDocumentDatabase>(fixture.folder, "layer");
        fixture.service = std::make_unique<FirestoreService>(*fixture.layer, fixture.session);
        double load[3] = {0, 0, 0};
        if (std::FILE* l = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(l, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = load[1] = load[2] = 0;
            std::fclose(l);
        }
        ::malloc_trim(0);
        const double residentBefore = statusMb("VmRSS");
        bench::resetPeakResident();
        QElapsedTimer t;
        t.start();
        double lastShown = 0;
        bool backwards = false;
        backup::Progress progress;
        progress.fileRead = [&](double f) {
            backwards = backwards || f < lastShown;
            lastShown = f;
        };
        const auto result = backup::restoreBackup(*fixture.layer, {"B1", ""}, QString::fromStdString(file.string()),
                                                  clock::now(), progress);
        std::error_code noWal;
        const auto wal = std::filesystem::file_size(fixture.layer->filePath().string() + "-wal", noWal);
        std::printf("restored a file %s of %.0f MB in %.1f s (load before %.2f %.2f %.2f): %lld documents, "
                    "%lld errors%s%s; bar %s, last at %.3f; resident %.0f MB before it, peak %.0f MB during it; "
                    "write-ahead log %.0f MB after it\n",
                    restoredFromOldFile() ? "in id order" : "oldest first",
                    static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0),
                    static_cast<double>(t.elapsed()) / 1000.0, load[0], load[1], load[2],
                    static_cast<long long>(result.restored), static_cast<long long>(result.errors),
                    result.firstError.empty() ? "" : ": ", result.firstError.c_str(),
                    backwards ? "went back" : "moved forward only", lastShown, residentBefore, statusMb("VmHWM"),
                    noWal ? 0.0 : static_cast<double>(wal) / (1024.0 * 1024.0));
        std::filesystem::remove(file);
    }
};

Firm& firm() {
    static Firm f;
    return f;
}

// Runs the window's events until no page is reading (the window's workers
// and the synchroniser idle for a while), at most `limitMs`.
void settle(AppContext& ctx, int quietMs = 400, int limitMs = 180000) {
    QElapsedTimer total;
    total.start();
    QElapsedTimer quiet;
    quiet.start();
    while (total.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sampleResident();
        const bool busy = QThreadPool::globalInstance()->activeThreadCount() > 0 || (ctx.sync && ctx.sync->isSyncing());
        if (busy) quiet.restart();
        if (quiet.elapsed() >= quietMs) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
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

// Waits (running events) for the navigator's top route.
bool reach(AppContext& ctx, const char* route, int limitMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < limitMs) {
        if (ctx.navigator && ctx.navigator->topName() == QLatin1String(route)) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Started as the staff page's sign-in is pressed: the home's first figures count from there.
QElapsedTimer signInClock;

// The company login, then the staff page with `code` and `phone`.
bool signIn(AppContext& ctx, const char* code, const char* phone, const char* home) {
    if (!reach(ctx, "/login")) return false;
    if (!fill(ctx, "loginEmail", kEmail) || !fill(ctx, "loginPassword", kPassword) || !press(ctx, "loginButton"))
        return false;
    if (!reach(ctx, "/staff-login")) return false;
    settle(ctx);
    if (!fill(ctx, "staffCode", code) || !fill(ctx, "staffPhone", phone)) return false;
    signInClock.start();
    if (!press(ctx, "staffLoginButton")) return false;
    if (home) return reach(ctx, home);
    // A home pushed as a page (the accountant's) has no route name.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        const QString name = ctx.navigator ? ctx.navigator->topName() : QString();
        if (top(ctx) && name != QLatin1String("/staff-login") && name != QLatin1String("/login")) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

struct PageFigures {
    std::string label;
    double firstMs = 0;
    bool bySignal = false;  // a page's signal, else its workers' last finish
    double riseMb = 0;
    double anonRiseMb = 0;  // of the samples, above what was resident before
    double fileRiseMb = 0;
};

struct WalkFigures {
    double peakMb = 0;
    ResidentPeaks peaks;
    std::vector<PageFigures> pages;
    const PageFigures* worst(double PageFigures::*field) const {
        const PageFigures* w = nullptr;
        for (const PageFigures& p : pages)
            if (!w || p.*field > w->*field) w = &p;
        return w;
    }
};

// Spies on the signals by which the top page, or a page inside it, says
// its first figures are shown.
std::vector<std::unique_ptr<QSignalSpy>> spyFirstFigures(AppContext& ctx) {
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    QWidget* page = top(ctx);
    if (!page) return spies;
    QList<QObject*> objects = page->findChildren<QObject*>();
    objects.prepend(page);
    for (QObject* o : objects)
        for (const char* signal : {"firstPageShown()", "firstFiguresShown()", "loaded()", "loadFinished()"}) {
            const int index = o->metaObject()->indexOfSignal(signal);
            if (index >= 0) spies.push_back(std::make_unique<QSignalSpy>(o, o->metaObject()->method(index)));
        }
    return spies;
}

// Opens the page and runs the window until its first figures show (see
// the top), then until every worker is quiet.
PageFigures openAndTime(AppContext& ctx, const std::string& label, const std::function<void()>& open) {
    PageFigures f;
    f.label = label;
    QElapsedTimer t;
    t.start();
    open();
    const auto spies = spyFirstFigures(ctx);
    double lastBusyMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    QElapsedTimer quiet;
    quiet.start();
    while (t.elapsed() < 180000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sampleResident();
        for (const auto& spy : spies)
            if (!f.bySignal && !spy->isEmpty()) {
                f.bySignal = true;
                f.firstMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
            }
        if (QThreadPool::globalInstance()->activeThreadCount() > 0) {
            lastBusyMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
            quiet.restart();
        }
        if (quiet.elapsed() >= 300 && (f.bySignal || spies.empty())) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!f.bySignal) f.firstMs = lastBusyMs;
    settle(ctx);
    return f;
}

// Whether `text` is listed in the comma-separated variable (none: all).
bool chosen(const char* variable, const QString& text, bool byPart) {
    const QString list = qEnvironmentVariable(variable);
    if (list.trimmed().isEmpty()) return true;
    for (const QString& one : list.split(',', Qt::SkipEmptyParts)) {
        const QString want = one.trimmed();
        if (byPart ? text.contains(want, Qt::CaseInsensitive) : text.compare(want, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Runs the window until one of the spied signals arrives; the time on `clock`, or -1.
double untilFirstFigures(AppContext& ctx, const std::vector<std::unique_ptr<QSignalSpy>>& spies,
                         const QElapsedTimer& clock) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 180000) {
        for (const auto& spy : spies)
            if (!spy->isEmpty()) return static_cast<double>(clock.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        sampleResident();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    (void)ctx;
    return -1;
}

// The salesman's home as a wide window shows it: the views of its own
// sidebar ("My Customers", ...), each timed from its click to its first figures.
void walkHomeViews(AppContext& ctx, WalkFigures& f) {
    QWidget* home = top(ctx);
    if (!home) return;
    for (int i = 1; i < 7; ++i) {
        auto* b = home->findChild<QAbstractButton*>(QStringLiteral("salesmanView%1").arg(i));
        if (!b) continue;
        if (!chosen("TALLYVO_WALK_PAGES", b->text(), true)) continue;
        PageFigures page;
        page.label = (QStringLiteral("home: ") + b->text().section(QStringLiteral("   "), -1)).toStdString();
        QElapsedTimer t;
        t.start();
        b->click();
        auto* content = home->findChild<QStackedWidget*>(QStringLiteral("salesmanContent"));
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        if (QWidget* view = content ? content->currentWidget() : nullptr) {
            QList<QObject*> objects = view->findChildren<QObject*>();
            objects.prepend(view);
            for (QObject* o : objects)
                for (const char* signal : {"firstPageShown()", "firstFiguresShown()", "loaded()", "loadFinished()"}) {
                    const int index = o->metaObject()->indexOfSignal(signal);
                    if (index >= 0) spies.push_back(std::make_unique<QSignalSpy>(o, o->metaObject()->method(index)));
                }
        }
        page.firstMs = untilFirstFigures(ctx, spies, t);
        page.bySignal = page.firstMs >= 0;
        settle(ctx);
        if (!page.bySignal) page.firstMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        f.pages.push_back(std::move(page));
    }
    if (auto* b = home->findChild<QAbstractButton*>(QStringLiteral("salesmanView0"))) b->click();
    settle(ctx);
}

// A product with a long history, whose profile the walk opens.
const char* const kProfiledProduct = "B1-p7";

// Opens every entry of the signed-in user's menu in turn, then every entry
// form of his home's top bar (its table: the owner console's quick actions)
// and a product's profile where his role opens it, each left to show its
// figures, then goes back to his home.
WalkFigures walkMenu(AppContext& ctx) {
    WalkFigures f;
    settle(ctx);
    const QString home = ctx.navigator->topName();
    const int homeDepth = ctx.navigator->depth();
    struct Entry {
        QString label;
        std::function<void()> open;
    };
    std::vector<Entry> entries;
    for (const MenuItem& item : sidebarMenuFor(ctx)) {
        if (item.caption || item.opensDrawer() || !isMenuItemAvailable(ctx, item)) continue;
        entries.push_back({item.label, [&ctx, item] { openMenuItem(ctx, item); }});
    }
    if (QWidget* homePage = top(ctx)) {
        QList<QAbstractButton*> actions;
        for (QAbstractButton* b : homePage->findChildren<QAbstractButton*>())
            if (b->objectName().startsWith(QStringLiteral("topBarAction"))) actions.push_back(b);
        for (QAbstractButton* b : actions) {
            const QString name = b->objectName();
            entries.push_back({QStringLiteral("top bar: ") + b->toolTip(), [&ctx, name] {
                                   if (QWidget* page = top(ctx))
                                       if (auto* button = page->findChild<QAbstractButton*>(name)) button->click();
                               }});
        }
    }
    const auto user = ctx.session ? ctx.session->currentUser() : std::nullopt;
    if (ctx.firestore && user && user->role != UserRole::salesman)
        if (const auto product = ctx.firestore->getProductById(kProfiledProduct))
            entries.push_back({QStringLiteral("Product Profile"),
                               [&ctx, product] { ctx.navigator->push(QStringLiteral("/products/profile"), *product); }});
    for (const Entry& item : entries) {
        if (!chosen("TALLYVO_WALK_PAGES", item.label, true)) continue;
        // TALLYVO_WALK_AFTER_SYNC: each page opened as a synchronisation ends,
        // as a periodic one may (its end lets the read connections go).
        if (!qEnvironmentVariableIsEmpty("TALLYVO_WALK_AFTER_SYNC") && ctx.sync) {
            std::atomic<bool> done{false};
            std::thread run([&] {
                ctx.sync->syncAll();
                done = true;
            });
            while (!done) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            run.join();
        }
        ::malloc_trim(0);
        const double before = statusMb("VmRSS");
        const bench::ResidentSplit splitBefore = bench::residentSplit();
        bench::resetPeakResident();
        ResidentPeaks pagePeaks;
        pagePeaks.take(splitBefore);
        sampling = &pagePeaks;
        PageFigures page = openAndTime(ctx, item.label.toStdString(), item.open);
        pagePeaks.sample();
        sampling = nullptr;
        const double peak = statusMb("VmHWM");
        // The kernel's high-water mark is updated lazily: the samples may see more.
        page.riseMb = std::max(peak, pagePeaks.atPeak.totalMb()) - before;
        page.anonRiseMb = pagePeaks.anonMb - splitBefore.anonMb;
        page.fileRiseMb = pagePeaks.fileMb - splitBefore.fileMb;
        f.peakMb = std::max({f.peakMb, peak, pagePeaks.atPeak.totalMb()});
        f.peaks.take(pagePeaks);
        f.pages.push_back(std::move(page));
        // Back home, as the user goes on from there.
        if (ctx.navigator->topName() != home || ctx.navigator->depth() != homeDepth) {
            while (ctx.navigator->depth() > homeDepth)
                if (!ctx.navigator->pop(ctx.navigator->topPage())) break;
            if (ctx.navigator->topName() != home && !home.isEmpty()) ctx.navigator->clearAndPush(home);
            settle(ctx);
        }
        f.peakMb = std::max(f.peakMb, statusMb("VmHWM"));
    }
    return f;
}

void printTable(const char* role, const WalkFigures& w) {
    std::printf("\n%s's menu (peak %.0f MB; highest sample %.0f = anon %.0f + file %.0f)\n  %-28s %16s %9s %6s %6s\n",
                role, w.peakMb, w.peaks.atPeak.totalMb(), w.peaks.atPeak.anonMb, w.peaks.atPeak.fileMb, "page",
                "first figures ms", "rise MB", "anon", "file");
    for (const PageFigures& p : w.pages)
        std::printf("  %-28s %14.0f%s %9.0f %6.0f %6.0f\n", p.label.c_str(), p.firstMs, p.bySignal ? "  " : " *",
                    p.riseMb, p.anonRiseMb, p.fileRiseMb);
}

// What the heap and SQLite hold now: what the program's own memory is.
void printHeld(const char* when) {
    const struct mallinfo2 m = ::mallinfo2();
    const double mb = 1024.0 * 1024.0;
    std::printf("  %s: heap in use %.0f MB (of it mapped blocks %.0f), free but kept %.0f MB; SQLite %.0f MB\n", when,
                static_cast<double>(m.uordblks + m.hblkhd) / mb, static_cast<double>(m.hblkhd) / mb,
                static_cast<double>(m.fordblks) / mb, static_cast<double>(sqlite3_memory_used()) / mb);
}

// The device cache's records kept, and how many of them are decoded.
void printBoxes(LocalStorageService& cache) {
    std::printf("  device cache:");
    for (const char* name : {LocalStorageService::kSalesBox, LocalStorageService::kReceiptsBox,
                             LocalStorageService::kProductsBox, LocalStorageService::kCustomersBox,
                             LocalStorageService::kOrdersBox, LocalStorageService::kSuppliersBox}) {
        if (!cache.store().isOpen(name)) continue;
        const Box& box = cache.store().box(name);
        std::printf(" %s %zu (%zu decoded)", name, box.size(), box.size() - box.undecodedCount());
    }
    std::printf("\n");
}

// The program's one logout.
void signOut(AppContext& ctx) {
    signOutToLogin(ctx);
    settle(ctx);
    if (ctx.sync) ctx.sync->waitForBackgroundRuns();
    settle(ctx);
}

void BM_MemoryWalk(benchmark::State& state) {
    Firm& f = firm();
    for (auto _ : state) {
        // The program's settings: its database is the firm's.
        QTemporaryDir config;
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
        std::unique_ptr<AppServices> services = startUp(folder, steps);
        if (!services->auth || !services->firestore) {
            state.SkipWithError("the program did not start");
            return;
        }

        // The owner's company account and staff code, and a salesman's.
        AuthService& auth = *services->auth;
        auth.setSigningUp(true);
        const auto uid = auth.createAccount(kEmail, kPassword);
        if (!uid) {
            state.SkipWithError("no account");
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
            state.SkipWithError("no owner");
            return;
        }
        DocumentDatabase& db = services->firestore->database();
        for (const Walker& w : kWalkers) {
            if (!w.id) continue;
            DocumentRef ref = db.collection("users").doc(w.id);
            const DocumentSnapshot held = ref.get();
            UserModel staff;
            if (held.exists()) {
                Json j = held.data();
                j["id"] = w.id;
                staff = UserModel::fromJson(j);
            } else {
                staff.id = w.id;
                staff.name = std::string("Staff ") + w.code;
                staff.businessId = "B1";
                staff.businessName = "Zorbani Suppliers";
                staff.role = w.kind;
            }
            staff.staffCode = w.code;
            staff.phone = w.phone;
            staff.isActive = true;
            ref.set(staff.toJson());
        }
        // The firm as a restore leaves it: every sale and bill line kept.
        if (!productLinesKept(*services->firestore)) rebuildProductLines(*services->firestore);
        if (!day_figures::readMonths(*services->firestore)) day_figures::rebuildDays(*services->firestore);
        sale_settlement::rebuildSettlements(services->firestore->database(), "B1");
        // And every salesman's van worked out, as a restore works them out.
        {
            std::vector<std::string> vans;
            for (const UserModel& s : services->firestore->getUsersByRole(UserRole::salesman)) vans.push_back(s.id);
            services->firestore->rebuildVanStock(vans);
        }
        auth.signOut();

        auto window = std::make_unique<MainWindow>(*services);
        window->resize(1280, 800);
        window->show();
        AppContext& ctx = window->context();
        settle(ctx);
        // What the seeding freed in this process is not the program's.
        ::malloc_trim(0);
        const double started = statusMb("VmRSS");
        std::printf("started %.0f MB (anon %.0f, file %.0f)\n", started, statusMb("RssAnon"), statusMb("RssFile"));
        printHeld("at start");

        std::string label;
        for (const Walker& w : kWalkers) {
            if (!chosen("TALLYVO_WALK_ROLES", QString::fromLatin1(w.role), false)) continue;
            if (!signIn(ctx, w.code, w.phone, w.home)) {
                state.SkipWithError((std::string("the ") + w.role + " could not sign in").c_str());
                return;
            }
            // The home's first figures after the sign-in (a home opened
            // again from the menu finds the window's work done).
            double homeMs = -1;
            if (QWidget* home = top(ctx)) {
                std::vector<std::unique_ptr<QSignalSpy>> spies;
                for (const char* signal : {"loaded()", "firstFiguresShown()"}) {
                    const int index = home->metaObject()->indexOfSignal(signal);
                    if (index >= 0) spies.push_back(std::make_unique<QSignalSpy>(home, home->metaObject()->method(index)));
                }
                if (!spies.empty()) homeMs = untilFirstFigures(ctx, spies, signInClock);
            }
            WalkFigures walk;
            if (w.kind == UserRole::salesman) walkHomeViews(ctx, walk);
            {
                WalkFigures menu = walkMenu(ctx);
                walk.peakMb = std::max(walk.peakMb, menu.peakMb);
                walk.peaks = menu.peaks;
                for (auto& p : menu.pages) walk.pages.push_back(std::move(p));
            }
            if (homeMs >= 0) {
                PageFigures p;
                p.label = "home after sign-in";
                p.firstMs = homeMs;
                p.bySignal = true;
                walk.pages.insert(walk.pages.begin(), std::move(p));
            }
            signOut(ctx);
            // As the program leaves it: the bench trims nothing here.
            const double after = statusMb("VmRSS");
            const double afterAnon = statusMb("RssAnon"), afterFile = statusMb("RssFile");
            const std::string role = w.role;
            const PageFigures* slowest = walk.worst(&PageFigures::firstMs);
            const PageFigures* heaviest = walk.worst(&PageFigures::riseMb);
            state.counters[role + "_pages"] = static_cast<double>(walk.pages.size());
            state.counters[role + "_peak_mb"] = walk.peakMb;
            state.counters[role + "_peak_anon_mb"] = walk.peaks.atPeak.anonMb;
            state.counters[role + "_peak_file_mb"] = walk.peaks.atPeak.fileMb;
            state.counters[role + "_worst_ms"] = slowest ? slowest->firstMs : 0;
            state.counters["after_" + role + "_signout_mb"] = after;
            state.counters["after_" + role + "_signout_anon_mb"] = afterAnon;
            state.counters["after_" + role + "_signout_file_mb"] = afterFile;
            if (slowest && heaviest)
                label += role + ": slowest " + slowest->label + " (" + std::to_string(static_cast<int>(slowest->firstMs)) +
                         " ms), heaviest " + heaviest->label + " (+" +
                         std::to_string(static_cast<int>(heaviest->riseMb)) + " MB); ";
            printTable(w.role, walk);
            std::printf("  after sign-out %.0f MB (anon %.0f, file %.0f)\n", after, afterAnon, afterFile);
            printHeld("after sign-out");
            printBoxes(*services->localStorage);
        }
        state.counters["started_mb"] = started;
        state.SetLabel(label);
        std::printf("\nstarted %.0f MB; * = no first-figures signal: until the page's workers last finished\n",
                    started);
        std::fflush(stdout);
        window.reset();
        services.reset();
    }
}

BENCHMARK(BM_MemoryWalk)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // As the program's own `main` does.
    tallyvo::tuneAllocator();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TallyvoBench"));
    QCoreApplication::setApplicationName(QStringLiteral("memory-walk"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
