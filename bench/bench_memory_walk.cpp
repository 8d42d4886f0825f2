// The program's resident memory on a firm two years in (support/bench_firm.h:
// 120,024 sales of 1 to 8 lines, 40,075 receipts, 3,000 customers, ...):
// the program's own start-up and window over the firm's database, then a
// walk as its users would take it:
//   - the owner signs in through the login and staff pages, and every entry
//     of his menu is opened in turn, each left to show its figures;
//   - he signs out (the device's pulled history and the pages go);
//   - a salesman signs in and opens every entry of his menu, then signs out.
// Counters: the peak resident memory of each walk ("owner_peak_mb",
// "salesman_peak_mb"), what stays resident after each sign-out
// ("after_owner_signout_mb", "after_salesman_signout_mb"), at start-up
// ("started_mb"), and the page that raised it most ("worst_page"). What
// stays after each sign-out is also split into the program's own memory
// ("..._anon_mb") and pages of files it maps, the database above all
// ("..._file_mb"), which the system may take back at any time.
// Target: every figure under 500 MB.

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "components/role_menus.h"
#include "core/navigator.h"
#include "core/session_actions.h"
#include "main/main_window.h"
#include "main/startup.h"
#include "models/user_model.h"
#include "platform/database/sqlite_document_db.h"
#include "platform/device/credential_store.h"
#include "platform/device/installation_settings.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"
#include "services/sync_service.h"
#include "support/bench_firm.h"
#include "support/bench_fixture.h"
#include "support/peak_memory.h"

namespace {

using namespace tallyvo;
using bench::peak_memory_detail::statusMb;

constexpr const char* kEmail = "office@walk.example";
constexpr const char* kPassword = "secret12";
constexpr const char* kOwnerCode = "OWNR0001";
constexpr const char* kOwnerPhone = "9801234567";
constexpr const char* kSalesmanCode = "SALE0001";
constexpr const char* kSalesmanPhone = "9800000001";

// The firm, seeded once; the program opens its database ("layer").
struct Firm {
    bench::BenchFixture fixture{"memory-walk"};
    // The seeding's own connections give back what they mapped: the
    // program opens the file afresh and only its own reads should count.
    Firm() {
        bench::seedFirm(fixture);
        fixture.layer->releaseReadMemory();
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

// The company login, then the staff page with `code` and `phone`.
bool signIn(AppContext& ctx, const char* code, const char* phone, const char* home) {
    if (!reach(ctx, "/login")) return false;
    if (!fill(ctx, "loginEmail", kEmail) || !fill(ctx, "loginPassword", kPassword) || !press(ctx, "loginButton"))
        return false;
    if (!reach(ctx, "/staff-login")) return false;
    settle(ctx);
    if (!fill(ctx, "staffCode", code) || !fill(ctx, "staffPhone", phone) || !press(ctx, "staffLoginButton"))
        return false;
    return reach(ctx, home);
}

double residentMb() {
    ::malloc_trim(0);
    return statusMb("VmRSS");
}

struct WalkFigures {
    double peakMb = 0;
    std::string worstPage;
    double worstRiseMb = 0;
    int pages = 0;
};

// Opens every entry of the signed-in user's menu in turn, each left to
// show its figures, then goes back to his home.
WalkFigures walkMenu(AppContext& ctx, const char* home) {
    WalkFigures f;
    bench::resetPeakResident();
    settle(ctx);
    for (const MenuItem& item : sidebarMenuFor(ctx)) {
        if (item.caption || item.opensDrawer() || !isMenuItemAvailable(ctx, item)) continue;
        const double before = statusMb("VmRSS");
        openMenuItem(ctx, item);
        settle(ctx);
        const double after = statusMb("VmRSS");
        if (after - before > f.worstRiseMb) {
            f.worstRiseMb = after - before;
            f.worstPage = item.label.toStdString();
        }
        ++f.pages;
        // Back home, as the user goes on from there.
        if (ctx.navigator->topName() != QLatin1String(home)) {
            while (ctx.navigator->depth() > 1 && ctx.navigator->topName() != QLatin1String(home))
                if (!ctx.navigator->pop(ctx.navigator->topPage())) break;
            if (ctx.navigator->topName() != QLatin1String(home)) ctx.navigator->clearAndPush(QString::fromLatin1(home));
            settle(ctx);
        }
    }
    f.peakMb = statusMb("VmHWM");
    return f;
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
        {
            DocumentRef ref = db.collection("users").doc("s1");
            UserModel salesman = UserModel::fromJson([&] {
                Json j = ref.get().data();
                j["id"] = "s1";
                return j;
            }());
            salesman.staffCode = kSalesmanCode;
            salesman.phone = kSalesmanPhone;
            salesman.isActive = true;
            ref.set(salesman.toJson());
        }
        auth.signOut();

        auto window = std::make_unique<MainWindow>(*services);
        window->resize(1280, 800);
        window->show();
        AppContext& ctx = window->context();
        settle(ctx);
        const double started = residentMb();

        if (!signIn(ctx, kOwnerCode, kOwnerPhone, "/owner")) {
            state.SkipWithError("the owner could not sign in");
            return;
        }
        const WalkFigures ownerWalk = walkMenu(ctx, "/owner");
        signOut(ctx);
        const double afterOwner = residentMb();
        const double afterOwnerAnon = statusMb("RssAnon"), afterOwnerFile = statusMb("RssFile");

        if (!signIn(ctx, kSalesmanCode, kSalesmanPhone, "/salesman")) {
            state.SkipWithError("the salesman could not sign in");
            return;
        }
        const WalkFigures salesmanWalk = walkMenu(ctx, "/salesman");
        signOut(ctx);
        const double afterSalesman = residentMb();
        const double afterSalesmanAnon = statusMb("RssAnon"), afterSalesmanFile = statusMb("RssFile");

        state.counters["started_mb"] = started;
        state.counters["owner_pages"] = ownerWalk.pages;
        state.counters["owner_peak_mb"] = ownerWalk.peakMb;
        state.counters["after_owner_signout_mb"] = afterOwner;
        state.counters["salesman_pages"] = salesmanWalk.pages;
        state.counters["salesman_peak_mb"] = salesmanWalk.peakMb;
        state.counters["after_salesman_signout_mb"] = afterSalesman;
        state.counters["after_owner_signout_anon_mb"] = afterOwnerAnon;
        state.counters["after_owner_signout_file_mb"] = afterOwnerFile;
        state.counters["after_salesman_signout_anon_mb"] = afterSalesmanAnon;
        state.counters["after_salesman_signout_file_mb"] = afterSalesmanFile;
        state.SetLabel("owner's worst page: " + ownerWalk.worstPage + " (+" +
                       std::to_string(static_cast<int>(ownerWalk.worstRiseMb)) + " MB), salesman's: " +
                       salesmanWalk.worstPage + " (+" + std::to_string(static_cast<int>(salesmanWalk.worstRiseMb)) +
                       " MB)");
        std::printf("memory walk: started %.0f MB; owner %d pages, peak %.0f MB, after sign-out %.0f MB "
                    "(anon %.0f, file %.0f); salesman %d pages, peak %.0f MB, after sign-out %.0f MB "
                    "(anon %.0f, file %.0f)\n",
                    started, ownerWalk.pages, ownerWalk.peakMb, afterOwner, afterOwnerAnon, afterOwnerFile,
                    salesmanWalk.pages, salesmanWalk.peakMb, afterSalesman, afterSalesmanAnon, afterSalesmanFile);
        window.reset();
        services.reset();
    }
}

BENCHMARK(BM_MemoryWalk)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TallyvoBench"));
    QCoreApplication::setApplicationName(QStringLiteral("memory-walk"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
