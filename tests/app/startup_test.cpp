/*
 * Runs the application's start against a real embedded database in a temporary folder and checks
 * what it leaves behind: connected services, a main window on the sign-in gate, and log lines for
 * steps that failed. The fixture builds a set of start steps, a test may replace some of them, and
 * startUp turns them into the services that MainWindow is then built on. The database is shared by
 * the whole fixture suite, so accounts and records written in one test are still there in the
 * next. Background work is waited for with settle, waitForBackgroundRuns or short polling loops.
 */
#include <atomic>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <mutex>
#include <stdexcept>

#include <gtest/gtest.h>

#include "components/daily_reminder.h"
#include "components/notification_bell.h"
#include "components/snack_bar.h"
#include "components/sync_status_indicator.h"
#include "core/navigator.h"
#include "core/session_actions.h"
#include "main/index_preparation.h"
#include "main/main_window.h"
#include "main/startup.h"
#include "platform/database/sqlite_document_db.h"
#include "platform/device/connectivity.h"
#include "platform/device/credential_store.h"
#include "services/audit_service.h"
#include "services/auth_service.h"
#include "services/database_instance.h"
#include "services/firestore_service.h"
#include "services/index_shapes.h"
#include "services/local_storage_service.h"
#include "services/notification_service.h"
#include "services/sync_service.h"
#include "services/trip_service.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

// Collects the debug lines written during a test.
class LogCapture {
public:
    LogCapture() {
        // Set before the handler goes in, so the first message already finds its capture. Qt's
        // handler is a plain function with no place for an object, hence the static pointer; it
        // holds one capture, so two must not be alive at once.
        current_ = this;
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() {
        // Undone in the reverse order: messages go to the earlier handler again before the pointer
        // is cleared.
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    QStringList lines() const {
        // Messages may arrive from worker threads while a test reads, so the list is copied under
        // the lock and the caller gets a snapshot.
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    // Keeps the text alone and passes nothing on to the earlier handler, so lines written during a
    // capture do not reach the usual output.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg) {
        if (!current_) return;
        std::lock_guard lock(current_->mutex_);
        current_->lines_ << msg;
    }
    static inline LogCapture* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList lines_;
};

class StartupTest : public ::testing::Test {
protected:
    // The database opens once per process, in the first data folder chosen;
    // every test of the suite keeps to that folder.
    static void SetUpTestSuite() { dir = new QTemporaryDir; }
    // Deleting a QTemporaryDir removes the folder and its contents, so this must wait until the
    // last test of the suite has run.
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    StartupTest() {
        folder = std::filesystem::path(dir->path().toStdString());
        setApplicationDataFolder(folder);
        // The folder must be set by now, as the real steps are made for it. A test therefore runs
        // the application's own steps except for those replaced here or in its body.
        steps = StartupSteps::real(folder);
        // No system secret store or network reports in tests.
        steps.makeCredentials = [] { return std::make_unique<MemoryCredentialStore>(); };
        steps.makeConnectivity = [] { return std::make_unique<ManualConnectivity>(); };
    }
    static inline QTemporaryDir* dir = nullptr;
    std::filesystem::path folder;
    // A test changes these before it calls startUp. The default makeCredentials builds a new store
    // on each call, so a sign-in is not remembered from one start to the next unless the test
    // shares a store.
    StartupSteps steps;
};

// Signs up a user of the role in business B1; the user is then current.
void signUp(AuthService& auth, const std::string& email, UserRole role) {
    // The flag spans the stretch in which the account exists but its profile does not yet.
    auth.setSigningUp(true);
    const auto uid = auth.createAccount(email, "secret1");
    // A fatal ASSERT returns without a value, which is why this helper has to be void.
    ASSERT_TRUE(uid);
    UserModel user;
    // The profile takes the account's uid as its id, which ties the two together.
    user.id = *uid;
    user.name = "Sita";
    user.role = role;
    user.businessId = "B1";
    ASSERT_TRUE(auth.createUserProfile(user));
    auth.setSigningUp(false);
}

TEST_F(StartupTest, NormalStartMakesTheServicesAndShowsTheGate) {
    // Made before startUp, because it sees only lines written while it is alive.
    LogCapture log;
    auto services = startUp(folder, steps);
    // The log names what runs, not a hosted platform.
    EXPECT_TRUE(log.lines().contains(QString::fromStdString("Database: embedded database in " + folder.string())));
    EXPECT_FALSE(log.lines().join('\n').contains("Firebase"));
    ASSERT_NE(services->firestore, nullptr);
    ASSERT_NE(services->audit, nullptr);
    ASSERT_NE(services->localStorage, nullptr);
    EXPECT_TRUE(services->localStorage->store().isOpen(LocalStorageService::kSalesBox));

    MainWindow window(*services);
    EXPECT_EQ(window.windowTitle(), "Tallyvo");
    EXPECT_EQ(window.navigator().topName(), "/");
    EXPECT_EQ(window.navigator().topPage()->objectName(), "authGate");
    // One session for the data access, the audit log and the screens: the
    // auth service.
    ASSERT_NE(services->auth, nullptr);
    EXPECT_EQ(window.context().auth, services->auth.get());
    // The auth service is itself the session. The cast picks its Session base, so both sides of
    // the comparison are pointers to the same type.
    EXPECT_EQ(window.context().session, static_cast<const Session*>(services->auth.get()));
    // Addresses are compared, not contents: a second, equal session would fail here, and so would
    // a separate audit log or notifier.
    EXPECT_EQ(&services->firestore->session(), window.context().session);
    EXPECT_EQ(services->firestore->auditService(), services->audit.get());
    EXPECT_EQ(services->firestore->noticeSender(), services->notifications.get());
    EXPECT_TRUE(services->notifications->initialised());
    // The casts give pointers of unrelated types one common type, so that a single list can hold
    // them.
    for (const void* made : {(const void*)window.context().commissions, (const void*)window.context().incentives,
                             (const void*)window.context().products, (const void*)window.context().vans,
                             (const void*)window.context().routes, (const void*)window.context().trips})
        EXPECT_NE(made, nullptr);
    // The root view's synchroniser and what the chip and bell read.
    ASSERT_NE(window.context().sync, nullptr);
    EXPECT_NE(window.context().syncStatus, nullptr);
    EXPECT_NE(window.context().notificationFeed, nullptr);

    // Nobody signed in: the gate hands over to the sign-in page.
    test::settle();
    EXPECT_EQ(window.navigator().topName(), "/login");
}

// The first start after an update on a firm's books: the indexes the new
// queries want are made on a worker while a window shows their progress,
// the event loop answering meanwhile; the main window opens after.
TEST_F(StartupTest, AfterAnUpdateTheIndexesAreMadeOffTheWindowsThreadWithProgress) {
    auto services = startUp(folder, steps);
    ASSERT_NE(services->firestore, nullptr);
    // The cast is to a reference, so it throws std::bad_cast, and the test fails, if the instance
    // is not the embedded database.
    auto& db = dynamic_cast<SqliteDocumentDatabase&>(getFirestoreInstance());
    auto batch = db.batch();
    for (int i = 0; i < 40; ++i)
        batch.set(db.collection("sales").doc("s" + std::to_string(i)),
                  {{"businessId", "B1"}, {"customerId", "c1"}, {"saleDate", "2026-01-10"}, {"totalAmount", i}});
    batch.commit();
    const auto madeIndexes = [&] {
        // Counts over a connection of its own, so it sees what has been committed to the file and
        // not what another connection still has pending.
        sqlite3* raw = nullptr;
        sqlite3_open(db.filePath().c_str(), &raw);
        sqlite3_stmt* st = nullptr;
        // In LIKE a bare underscore matches any character. Escaped, it stands for itself, so
        // x_sales would be counted and xasales would not.
        sqlite3_prepare_v2(raw, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'x\\_%' ESCAPE '\\'",
                           -1, &st, nullptr);
        sqlite3_step(st);
        const int n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return static_cast<std::size_t>(n);
    };
    const std::size_t wanted = servingIndexes(indexShapes()).size();
    // Without at least one index missing after startUp there would be nothing to prepare, and the
    // checks on the window would mean nothing.
    ASSERT_LT(madeIndexes(), wanted);

    // Another writer holds the file: the work waits for it, so whatever the
    // window's thread does meanwhile happens while the indexes are not made.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(db.filePath().c_str(), &holder), SQLITE_OK);
    // IMMEDIATE takes the write lock at once instead of at the first write. Creating an index
    // needs that lock, so the worker cannot finish before the COMMIT below.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    bool shownWhileWaiting = false;
    QString waitingText;
    std::vector<int> values;
    int maximum = -1;
    QTimer watch;
    // The timer fires only if the event loop of the window's thread keeps turning inside
    // prepareIndexesAtStart. The handler is thus both the proof that the window stays responsive
    // and the one place that lets the waiting work go on.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // A null holder means the lock has been released, so the part below runs once, on the
            // first tick that finds the window visible.
            if (w->objectName() != "indexPreparation" || !w->isVisible() || !holder) continue;
            shownWhileWaiting = true;
            waitingText = w->findChild<QLabel*>("indexPreparationTitle")->text();
            auto* bar = w->findChild<QProgressBar*>("indexPreparationProgress");
            values.push_back(bar->value());
            // Connected before the lock is released, so that no step of the bar is missed. The
            // maximum is read along with each change and stays at -1 if the bar never moves.
            QObject::connect(bar, &QProgressBar::valueChanged, [&, bar](int v) {
                values.push_back(v);
                maximum = bar->maximum();
            });
            // Ends the empty transaction and frees the write lock; from here the worker can make
            // the indexes.
            sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
            holder = nullptr;
        }
    });
    watch.start(10);
    prepareIndexesAtStart(db, std::chrono::milliseconds(0));
    watch.stop();
    // Reached with a holder only if the window was never seen; closing the connection ends its
    // transaction and gives the lock back.
    if (holder) sqlite3_close(holder);

    EXPECT_TRUE(shownWhileWaiting);
    EXPECT_EQ(waitingText, "Preparing the database after the update…");
    // Fatal, because back() below is undefined on an empty vector.
    ASSERT_FALSE(values.empty());
    // Progress may stand still but not go back: 0, 1, 1, 2 passes and 0, 2, 1 does not.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.back(), static_cast<int>(wanted));
    EXPECT_EQ(maximum, static_cast<int>(wanted));
    EXPECT_EQ(madeIndexes(), wanted);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == "indexPreparation" && w->isVisible());

    // The next start finds them all and shows nothing.
    bool shownAgain = false;
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            shownAgain = shownAgain || (w->objectName() == "indexPreparation" && w->isVisible());
    });
    // Ticks every millisecond, against ten above, to catch a window that shows only briefly.
    again.start(1);
    prepareIndexesAtStart(db);
    again.stop();
    EXPECT_FALSE(shownAgain);
    EXPECT_EQ(madeIndexes(), wanted);

    MainWindow window(*services);
    EXPECT_EQ(window.navigator().topPage()->objectName(), "authGate");
}

TEST_F(StartupTest, TheGateFollowsTheAuthServiceAcrossARestart) {
    // The credential store outlives one start, as the system's store does.
    auto shared = std::make_shared<MemoryCredentialStore>();
    // The start takes its credential store as a unique_ptr and so owns it. This thin wrapper is
    // what gets handed over, while the shared pointer keeps the contents alive after the services
    // are gone.
    struct Forwarding final : CredentialStore {
        std::shared_ptr<CredentialStore> to;
        std::optional<std::string> read(std::string_view n) override { return to->read(n); }
        void write(std::string_view n, std::string_view v) override { to->write(n, v); }
        void remove(std::string_view n) override { to->remove(n); }
    };
    // Captured by value, so the step holds a share of its own. Each start gets a new wrapper
    // around the same store.
    steps.makeCredentials = [shared] {
        auto f = std::make_unique<Forwarding>();
        f->to = shared;
        return f;
    };
    {
        // These services end with the block, before the second start. What that start knows of the
        // session must come from the shared store and the database, not from objects still in
        // memory.
        auto services = startUp(folder, steps);
        AuthService& auth = *services->auth;
        signUp(auth, "boss@shop.example", UserRole::owner);
        // Signing up leaves the user current, so he is signed out first and the password sign-in
        // starts from nobody.
        auth.signOut();
        ASSERT_TRUE(auth.signInWithEmail("boss@shop.example", "secret1"));
    }
    auto services = startUp(folder, steps);
    // Checked before a window exists: the restored state must be settled when startUp returns.
    ASSERT_TRUE(services->auth->state().isInitialized);
    MainWindow window(*services);
    test::settle();
    // The shared company account is restored; the staff step comes next.
    EXPECT_EQ(window.navigator().topName(), "/staff-login");
}

TEST_F(StartupTest, LogoutSignsOutAndLeavesOnlyTheSignInPage) {
    auto services = startUp(folder, steps);
    AuthService& auth = *services->auth;
    signUp(auth, "acc@shop.example", UserRole::accountant);
    ASSERT_TRUE(auth.currentUser());

    MainWindow window(*services);
    test::settle();
    // Two more pages make the stack at least three deep, so a logout that popped a single page
    // would fail the depth check below.
    window.navigator().pushPage(new QWidget);
    window.navigator().pushPage(new QWidget);
    // What the user holds in shared objects: a trip, the daily reminder.
    TripService& trips = *window.context().trips;
    trips.startTrip(auth.currentUser()->id, "Sita");
    window.context().dailyReminder->set(QTime(18, 0), QStringLiteral("Payment Reminders"), QStringLiteral("3 due"));
    // Makes sure the reminder runs, so that finding it stopped later is the logout's doing.
    ASSERT_TRUE(window.context().dailyReminder->isRunning());
    SnackBar::show(&window, QStringLiteral("Trip started!"), SnackKind::Success);
    signOutToLogin(window.context());
    test::settle();
    EXPECT_FALSE(auth.currentUser());
    EXPECT_FALSE(auth.state().accountUid.size());
    EXPECT_EQ(window.navigator().depth(), 1);
    EXPECT_EQ(window.navigator().topName(), "/login");
    // Nothing of it waits for the next user.
    EXPECT_FALSE(trips.activeTrip());
    EXPECT_FALSE(window.context().dailyReminder->isRunning());
    EXPECT_EQ(SnackBar::currentText(&window), "");
}

// Whatever the role's home screen does, signing in brings the records (the
// storekeeper's and the accountant's homes ask for none of their own).
TEST_F(StartupTest, SigningInSynchronisesForEveryRole) {
    auto services = startUp(folder, steps);
    MainWindow window(*services);
    AppContext& ctx = window.context();
    test::settle();
    // Lets runs begun by the start finish before the counter is connected, or they would be
    // counted as brought by a sign-in.
    ctx.sync->waitForBackgroundRuns();
    // Atomic because the lambda below is connected without a receiver object and so runs in
    // whichever thread emits the signal.
    std::atomic<int> runs{0};
    QObject::connect(ctx.sync, &SyncService::lastSyncChanged, [&] { ++runs; });
    for (const UserRole role : {UserRole::storekeeper, UserRole::accountant, UserRole::owner}) {
        runs = 0;
        // The address is built from the role's name, as the accounts stay in the shared database
        // and must not clash.
        signUp(*services->auth, std::string(enumName(role)) + "@shop.example", role);
        // A home screen's own run goes on the thread pool: waited for here.
        for (int i = 0; i < 100 && runs.load() == 0; ++i) {
            test::settle();
            // Returns once the runs in progress are over; the short wait after it covers a run
            // that had not begun yet. The loop gives up after 100 rounds, about two seconds of
            // waiting.
            ctx.sync->waitForBackgroundRuns();
            if (runs.load() == 0) QTest::qWait(20);
        }
        // At least one, not exactly one, since a home screen may start a run besides the one that
        // signing in brings.
        EXPECT_GE(runs.load(), 1) << enumName(role);
        // Signs out and drains the pool before the next role, so that a late run of this one does
        // not count for it.
        services->auth->signOut();
        test::settle();
        ctx.sync->waitForBackgroundRuns();
    }
}

TEST_F(StartupTest, ChipAndBellFollowTheServices) {
    auto services = startUp(folder, steps);
    MainWindow window(*services);
    AppContext& ctx = window.context();
    // The synchroniser's own first run may still be going.
    ctx.sync->waitForBackgroundRuns();
    int changes = 0;
    QObject::connect(ctx.syncStatus, &SyncStatusSource::changed, [&] { ++changes; });
    ASSERT_TRUE(ctx.sync->syncAll());
    test::settle();
    EXPECT_GT(changes, 0);
    EXPECT_EQ(ctx.syncStatus->isOnline(), ctx.sync->isOnline());
    EXPECT_EQ(ctx.syncStatus->syncStatus(), ctx.sync->syncStatus());

    auto watch = ctx.notificationFeed->watchUnreadCount("u9");
    // No count can be -1, so a first report of 0 is told apart from no report at all.
    int latest = -1;
    QObject::connect(watch.get(), &UnreadCountWatch::countChanged, [&](int n) { latest = n; });
    services->notifications->sendNotification("u9", "Stock low", "Rice", "inventory", Json::object());
    // Ends as soon as the count is 1 and gives up after 50 rounds, about one second.
    for (int i = 0; i < 50 && latest != 1; ++i) {
        QTest::qWait(20);
        test::settle();
    }
    EXPECT_EQ(latest, 1);
}

TEST_F(StartupTest, FailureTable) {
    struct Case {
        const char* what;
        // Replaces one step in the copy of the steps it is given, leaving the others as the
        // fixture set them.
        std::function<void(StartupSteps&)> breakIt;
        // True if startUp must let the CloudError out instead of logging it and going on.
        bool stops;
        // The whole log line expected; not looked at when stops is true.
        const char* logged;
    };
    // Both the step and the type of the error decide. When enableNetwork throws a runtime_error
    // "socket", the start logs it and goes on; a CloudError from the same step stops it. From
    // initCloudApp the code duplicate-app is let through, while invalid-api-key stops the start.
    // The store, notification and local storage steps may fail without stopping it.
    const Case cases[] = {
        {"duplicate app", [](StartupSteps& s) {
             s.initCloudApp = [] { throw CloudError("duplicate-app", "exists"); };
         }, false, "Database already open"},
        {"network, other error", [](StartupSteps& s) {
             s.enableNetwork = [] { throw std::runtime_error("socket"); };
         }, false, "Database not reached yet: socket"},
        {"cloud error, other code", [](StartupSteps& s) {
             s.initCloudApp = [] { throw CloudError("invalid-api-key", "bad key"); };
         }, true, ""},
        {"network cloud error", [](StartupSteps& s) {
             s.enableNetwork = [] { throw CloudError("unavailable", "no database"); };
         }, true, ""},
        {"store", [](StartupSteps& s) {
             s.initStore = [] { throw std::runtime_error("disk full"); };
         }, false, "Error initializing local store: disk full"},
        {"notifications", [](StartupSteps& s) {
             s.initNotifications = [](NotificationService&) { throw std::runtime_error("no tray"); };
         }, false, "Error initializing notifications: no tray"},
        {"local storage", [](StartupSteps& s) {
             s.initLocalStorage = [](LocalStorageService&) { throw std::runtime_error("locked"); };
         }, false, "Error initializing local storage: locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that one broken step does not carry over into the next.
        StartupSteps broken = steps;
        c.breakIt(broken);
        LogCapture log;
        if (c.stops) {
            EXPECT_THROW(startUp(folder, broken), CloudError);
            // A stopped start returns no services, so there is no window to look at.
            continue;
        }
        auto services = startUp(folder, broken);
        // On a string list contains compares whole entries, so the line must match from start to
        // end.
        EXPECT_TRUE(log.lines().contains(QString::fromLatin1(c.logged))) << log.lines().join("\n").toStdString();
        // A start that went on must still give a usable window, whichever step failed.
        MainWindow window(*services);
        EXPECT_EQ(window.navigator().topPage()->objectName(), "authGate");
    }
}

// Uses a folder of its own and opens no database, so it needs no fixture. The option is accepted
// both as two arguments and joined with an equals sign, and the chosen folder is created if it is
// not there.
TEST(DataFolder, CommandLineOptionMovesIt) {
    QTemporaryDir dir;
    const auto chosen = chooseDataFolder({"tallyvo", "--data-dir", dir.path() + "/trial"});
    EXPECT_EQ(chosen, std::filesystem::path((dir.path() + "/trial").toStdString()));
    EXPECT_TRUE(std::filesystem::is_directory(chosen));
    const auto second = chooseDataFolder({"tallyvo", "--data-dir=" + dir.path() + "/other"});
    EXPECT_EQ(second, std::filesystem::path((dir.path() + "/other").toStdString()));
}

}  // namespace
}  // namespace tallyvo
