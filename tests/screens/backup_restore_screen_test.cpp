// The backup page against an embedded database: reached from the owner's
// console only, an export with its saved dialog and copy, a restore checked
// and confirmed before it writes, and a page closed mid-export leaving no
// file.

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "components/dialogs.h"
#include "components/snack_bar.h"
#include "core/console_pages.h"
#include "l10n/language_provider.h"
#include "models/product_model.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/owner/owner_dashboard.h"
#include "screens/screen_routes.h"
#include "screens/settings/backup_restore_screen.h"
#include "models/customer_model.h"
#include "models/sales_model.h"
#include "services/sale_settlement.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/sync_service.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

// Reads slowly, as a distant server would.
class SlowDatabase final : public DocumentDatabase {
public:
    // Keeps a reference, so the wrapped database must outlive this one.
    explicit SlowDatabase(DocumentDatabase& inner) : inner_(inner) {}
    DocumentSnapshot getDocument(const DocumentRef& doc) override { return inner_.getDocument(doc); }
    // The pause is in queries alone; the other calls go straight to the inner database. Each query
    // blocks its calling thread for at least 60 ms, long enough for a test to close the page while
    // an export is still reading.
    QuerySnapshot runQuery(const Query& query) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        return inner_.runQuery(query);
    }
    void commit(std::vector<Write> writes) override { inner_.commit(std::move(writes)); }
    void transact(const std::function<void(Transaction&)>& body) override { inner_.transact(body); }
    ListenerRegistration listen(const Query& query, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(query, std::move(onNext), std::move(onError));
    }

private:
    DocumentDatabase& inner_;
};

// Gives each test its own SQLite database in a temporary folder, with two products of business b1
// and that business's owner signed in. Exports go to a docs subfolder, so counting the files there
// never picks up the database's own. The page's file pickers are replaced by hooks that answer at
// once.
class BackupScreenTest : public ::testing::Test {
protected:
    // The order matters: the service is built on the database and the fixture's session, so both
    // exist before it, and the context gets its pointer last.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "backup");
        ui_ = std::make_unique<test::UiFixture>(1024, 760);
        ui_->session.user = owner("b1");
        fs_ = std::make_unique<FirestoreService>(*db_, ui_->session);
        ui_->ctx.firestore = fs_.get();
        for (const char* id : {"p1", "p2"}) {
            ProductModel p;
            p.id = id;
            p.businessId = "b1";
            // The name holds Devanagari text, so the restore test also shows that such text
            // survives the trip through the file.
            p.name = std::string("चामल ") + id;
            db_->collection("products").doc(id).set(p.toJson());
        }
        QDir(dir_.path()).mkpath(QStringLiteral("docs"));
    }
    // The window goes first, because its pages reach the service through the context, and the
    // database last, because the service was built on it. Left alone, the members would go in
    // reverse order of declaration, with fs_ before ui_.
    void TearDown() override {
        ui_.reset();
        fs_.reset();
        db_.reset();
    }
    // The user id stays "owner1" whatever the business, so a test that changes business keeps the
    // same person signed in. A test needing another owner sets the id itself.
    static UserModel owner(const char* business) {
        UserModel u = test::userWithRole(UserRole::owner, "owner1", "Owner");
        u.businessId = business;
        return u;
    }
    QString docs() const { return dir_.filePath(QStringLiteral("docs")); }

    // Pushes the page directly, past the console and its sidebar, so it can be opened for whoever
    // is signed in. A test may open several; it looks widgets up below the returned screen, since
    // a search of the whole window could match the same names on another page.
    BackupRestoreScreen* open(BackupHooks hooks) {
        auto* screen = new BackupRestoreScreen(ui_->ctx, std::move(hooks));
        ui_->navigator->pushPage(screen, true);
        test::settle();
        return screen;
    }
    template <class W = QWidget>
    static W* find(QWidget* root, const char* name) {
        return root->findChild<W*>(QString::fromLatin1(name));
    }
    // An absent label gives a marker text, so a comparison fails readably instead of crashing on a
    // null pointer.
    static QString text(QWidget* root, const char* name) {
        auto* l = find<QLabel>(root, name);
        return l ? l->text() : QStringLiteral("<missing>");
    }
    // Waits at most about 15 seconds, 1500 rounds of 10 ms. qWait keeps the event loop running,
    // without which results queued from a worker thread would not reach the page. The last call to
    // done() catches a change made during the final round.
    static bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 1500 && !done(); ++i) QTest::qWait(10);
        return done();
    }
    // Both pickers call back at once with the path given here, or with an empty one by default, so
    // no native file dialog opens. The paths are captured by value because the hooks are used long
    // after this function returns; documentsFolder captures the fixture, which must outlive the
    // page.
    BackupHooks hooksWith(QString restoreFile = {}, QString copyTo = {}) {
        BackupHooks h;
        h.documentsFolder = [this] { return docs(); };
        h.chooseBackupFile = [restoreFile](QWidget*, std::function<void(const QString&)> done) { done(restoreFile); };
        h.chooseCopyPath = [copyTo](QWidget*, const QString&, std::function<void(const QString&)> done) {
            done(copyTo);
        };
        return h;
    }

    // Declared first and so destroyed last, after whatever still has files open in the folder.
    QTemporaryDir dir_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<test::UiFixture> ui_;
    std::unique_ptr<FirestoreService> fs_;
};

// Owner and accountant share the /owner route, so the sidebar item is what tells them apart. The
// test then goes round the sidebar to show that the page checks the role for itself.
TEST_F(BackupScreenTest, TheOwnersConsoleOffersThePageAndTheAccountantsDoesNot) {
    ConsolePageTable table;
    registerConsolePages(table);
    ui_->ctx.consolePages = &table;
    registerOwnerRoutes(ui_->routes);
    ui_->navigator->push(QStringLiteral("/owner"));
    test::settle();
    auto* item = ui_->window->findChild<QAbstractButton*>(QStringLiteral("sidebarItem28"));
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(item, Qt::LeftButton);
    test::settle();
    EXPECT_NE(ui_->window->findChild<BackupRestoreScreen*>(), nullptr);
    test::keepScreenshots(ui_->window.get(), QStringLiteral("backup-console"));
    ui_->language->setLocale(QStringLiteral("ne"));
    test::settle();
    test::keepScreenshots(ui_->window.get(), QStringLiteral("backup-console-ne"));
    // Back to English, because the refusal further down is compared with its English text.
    ui_->language->setLocale(QStringLiteral("en"));

    UserModel accountant = test::userWithRole(UserRole::accountant, "acc1", "Hari");
    accountant.businessId = "b1";
    ui_->session.user.reset();
    ui_->session.user.emplace(accountant);
    // The console is pushed afresh so that its sidebar is built for the accountant now in the
    // session.
    ui_->navigator->clearAndPush(QStringLiteral("/owner"));
    test::settle();
    EXPECT_EQ(ui_->window->findChild<QAbstractButton*>(QStringLiteral("sidebarItem28")), nullptr);

    // A page opened some other way still refuses the run.
    auto* screen = open(hooksWith());
    QTest::mouseClick(find<QPushButton>(screen, "exportButton"), Qt::LeftButton);
    // Checked right after the click with no wait: the refusal comes before any run starts, so
    // there is nothing to wait for.
    EXPECT_FALSE(screen->isRunning());
    EXPECT_EQ(SnackBar::currentText(screen), "Only the owner can back up or restore data");
    EXPECT_TRUE(QDir(docs()).isEmpty());
}

// One trip from export to restore. The copy saved through the share button, not the file in docs,
// is what the restore reads, so both files have to be good.
TEST_F(BackupScreenTest, ExportSavesTheFileThenRestoreConfirmsItsCountsAndWrites) {
    const QString copy = dir_.filePath(QStringLiteral("copy.json"));
    auto* screen = open(hooksWith({}, copy));
    EXPECT_FALSE(find<QWidget>(screen, "statusCard")->isVisible());
    // The page signals the end of each run: the export, the check of a chosen file, and the write
    // after confirmation. The flag must be cleared before starting the next one, or the wait would
    // return at once on the old value.
    bool finished = false;
    QObject::connect(screen, &BackupRestoreScreen::runFinished, [&] { finished = true; });
    QTest::mouseClick(find<QPushButton>(screen, "exportButton"), Qt::LeftButton);
    // One run at a time: while the export works, a restore cannot be started from the same page.
    EXPECT_FALSE(find<QPushButton>(screen, "importButton")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_TRUE(text(screen, "statusText").startsWith("Backup complete! (")) << text(screen, "statusText").toStdString();
    const QStringList files = QDir(docs()).entryList(QDir::Files);
    // Must hold before files[0] is read below; an ASSERT leaves the test here, where an EXPECT
    // would go on and index an empty list.
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith("backup_"));
    auto* saved = find<AppDialog>(screen, "backupSavedDialog");
    ASSERT_NE(saved, nullptr);
    // It says where the file went: the documents folder, not the data folder.
    EXPECT_EQ(find<QLabel>(saved, "backupSavedPath")->text(),
              "Saved to: " + QDir::toNativeSeparators(QDir(docs()).filePath(files[0])));
    test::keepScreenshots(ui_->window.get(), QStringLiteral("backup-exported"));
    if (qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS"))
        saved->grab().save(QDir(qEnvironmentVariable("TALLYVO_ARTIFACTS")).filePath("backup-saved-dialog.png"));
    // The share button asks chooseCopyPath for a target, and the hook answers with copy.
    QTest::mouseClick(find<QPushButton>(saved, "shareButton"), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(QFile::exists(copy));

    // The business changes; the restore brings p1 back and leaves p3.
    db_->collection("products").doc("p1").set(Json{{"id", "p1"}, {"businessId", "b1"}, {"name", "Renamed"}},
                                              SetOptions::merge());
    ProductModel p3;
    p3.id = "p3";
    p3.businessId = "b1";
    p3.name = "New";
    db_->collection("products").doc("p3").set(p3.toJson());
    auto* restore = open(hooksWith(copy));
    finished = false;
    QObject::connect(restore, &BackupRestoreScreen::runFinished, [&] { finished = true; });
    QTest::mouseClick(find<QPushButton>(restore, "importButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    auto* confirm = find<AppDialog>(restore, "restoreConfirmDialog");
    ASSERT_NE(confirm, nullptr);
    // The file holds p1 and p2. p2 is unchanged and counts as already here; p1 now has another
    // name, so it is the one to restore. p3 is not in the file and is not mentioned.
    EXPECT_EQ(text(confirm, "restoreCounts"), "products: 1 (1 already here)");
    EXPECT_TRUE(find<QPushButton>(confirm, "dialogConfirm")->isEnabled());
    EXPECT_EQ(db_->collection("products").doc("p1").get().data()["name"], "Renamed");  // nothing written yet
    test::keepScreenshots(ui_->window.get(), QStringLiteral("backup-restore-confirm"));
    if (qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS"))
        confirm->grab().save(QDir(qEnvironmentVariable("TALLYVO_ARTIFACTS")).filePath("backup-restore-dialog.png"));
    finished = false;
    QTest::mouseClick(find<QPushButton>(confirm, "dialogConfirm"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    // Compared by its start because the line ends with the time of the export, which differs from
    // run to run.
    EXPECT_TRUE(text(restore, "statusText")
                    .startsWith("Restore complete! 1 documents restored, 1 already here. Backup was from "))
        << text(restore, "statusText").toStdString();
    EXPECT_EQ(SnackBar::currentText(restore), "Restored 1 documents successfully!");
    EXPECT_EQ(db_->collection("products").doc("p1").get().data()["name"], "चामल p1");
    EXPECT_TRUE(db_->collection("products").doc("p3").get().exists());
    test::keepScreenshots(ui_->window.get(), QStringLiteral("backup-restored"));
}

// Another business's file: a business without records takes it over after a
// confirmation that names it; one with records restores nothing and says so.
TEST_F(BackupScreenTest, AFreshBusinessTakesAnotherBusinessesFileAndOneWithRecordsRefusesIt) {
    // A second database in its own folder plays the lost device. It holds one user and one
    // customer of business "old", and nothing of it reaches db_ except through the exported file.
    QTemporaryDir lost;
    SqliteDocumentDatabase source(lost.path().toStdString(), "lost");
    UserModel boss = owner("old");
    boss.id = "boss";
    boss.businessName = "Shanti Traders";
    source.collection("users").doc("boss").set(boss.toJson());
    CustomerModel c;
    c.id = "c1";
    c.businessId = "old";
    c.name = "Shop One";
    source.collection("customers").doc("c1").set(c.toJson());
    const QString file = dir_.filePath(QStringLiteral("old.json"));
    // Called directly, without a page, so that the export time can be fixed; the confirmation's
    // date line is later compared in full, in both calendars.
    backup::exportBackup(source, "old", DateTime::local(2026, 12, 1, 9, 0), [file] { return file; });

    ui_->session.user = owner("new");
    // The new owner's own record is stored first, so the test can see that the restore leaves that
    // role alone.
    db_->collection("users").doc("owner1").set(owner("new").toJson());
    auto* screen = open(hooksWith(file));
    bool finished = false;
    QObject::connect(screen, &BackupRestoreScreen::runFinished, [&] { finished = true; });
    QTest::mouseClick(find<QPushButton>(screen, "importButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    auto* confirm = find<AppDialog>(screen, "restoreConfirmDialog");
    ASSERT_NE(confirm, nullptr);
    // The business name occurs only in the boss's user record, so the confirmation has to find it
    // there; the id in brackets is the old business's.
    EXPECT_EQ(text(confirm, "restoreBusiness"), "Business: Shanti Traders (old)");
    EXPECT_TRUE(text(confirm, "restoreWarning").startsWith("This business holds no records yet"));
    // The file also holds the boss's user record, but the counts list just the customer. The
    // record is dealt with in a label of its own, and boss must not turn up among the users
    // afterwards.
    EXPECT_EQ(text(confirm, "restoreCounts"), "customers: 1");
    EXPECT_NE(find<QLabel>(confirm, "restoreOwners"), nullptr);
    EXPECT_EQ(text(confirm, "restoreDate"), "Backup was from 2026-12-01 (2083 Mangsir 15) 09:00");
    test::keepScreenshots(ui_->window.get(), QStringLiteral("backup-restore-take-over"));
    finished = false;
    QTest::mouseClick(find<QPushButton>(confirm, "dialogConfirm"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(text(screen, "statusText"), "Restore complete! 1 documents restored. Backup was from 2026-12-01 (2083 Mangsir 15) 09:00");
    test::keepScreenshots(ui_->window.get(), QStringLiteral("backup-restore-taken-over"));
    // The customer keeps its document id c1, while its businessId is rewritten from "old" to
    // "new".
    EXPECT_EQ(db_->collection("customers").doc("c1").get().data()["businessId"], "new");
    EXPECT_EQ(db_->collection("users").doc("owner1").get().data()["role"], "owner");
    EXPECT_FALSE(db_->collection("users").doc("boss").get().exists());

    // The same file again onto the books it made: every record is already
    // here, said so, and Restore cannot be pressed.
    auto* twice = open(hooksWith(file));
    finished = false;
    QObject::connect(twice, &BackupRestoreScreen::runFinished, [&] { finished = true; });
    QTest::mouseClick(find<QPushButton>(twice, "importButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    confirm = find<AppDialog>(twice, "restoreConfirmDialog");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(text(confirm, "restoreWarning"), QString::fromUtf8(backup::kEveryRecordHere));
    // Business "new" holds a record by now, yet it does not get the refusal b1 gets below: its one
    // record is the very customer this file brought.
    EXPECT_EQ(text(confirm, "restoreCounts"), "customers: 0 (1 already here)");
    EXPECT_FALSE(find<QPushButton>(confirm, "dialogConfirm")->isEnabled());
    QTest::mouseClick(find<QPushButton>(confirm, "dialogCancel"), Qt::LeftButton);
    test::settle();

    // Business b1 holds products: the same file is refused whole.
    ui_->session.user = owner("b1");
    auto* again = open(hooksWith(file));
    finished = false;
    QObject::connect(again, &BackupRestoreScreen::runFinished, [&] { finished = true; });
    QTest::mouseClick(find<QPushButton>(again, "importButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    confirm = find<AppDialog>(again, "restoreConfirmDialog");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(text(confirm, "restoreWarning").startsWith("✖ This business already holds records of its own"));
    // Two entries make up the whole file, the boss's user record and customer c1, so nothing is
    // left to write.
    EXPECT_TRUE(text(confirm, "restoreRefusals").startsWith("2 entries will not be restored:"));
    test::keepDialogScreenshot(confirm, QStringLiteral("backup-restore-refused-dialog"));
    // Nothing would be written: Restore cannot be pressed, only Cancel.
    auto* restoreButton = find<QPushButton>(confirm, "dialogConfirm");
    EXPECT_FALSE(restoreButton->isEnabled());
    // A click on a disabled button does nothing; the dialog still being open afterwards shows that
    // it was not taken as a confirmation.
    QTest::mouseClick(restoreButton, Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(confirm->isVisible());
    QTest::mouseClick(find<QPushButton>(confirm, "dialogCancel"), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(text(again, "statusText"), "Restore cancelled");
    // c1 does exist in this database, restored above for business "new", so the check is that it
    // has not moved to b1, not that it is absent.
    EXPECT_FALSE(db_->collection("customers").doc("c1").get().data()["businessId"] == "b1");
    test::keepScreenshots(ui_->window.get(), QStringLiteral("backup-restore-refused"));
}

// The device's records hold what the restore wrote before the final line
// shows, though it was stamped before the device's last pull.
TEST_F(BackupScreenTest, TheRestoredRecordsAreOnTheDeviceWhenTheRestoreEnds) {
    QTemporaryDir lost;
    SqliteDocumentDatabase source(lost.path().toStdString(), "lost");
    CustomerModel c;
    c.id = "c1";
    c.businessId = "old";
    c.name = "Shop One";
    c.outstandingBalance = 500;
    c.createdAt = c.updatedAt = DateTime::local(2026, 11, 1);
    source.collection("customers").doc("c1").set(c.toJson());
    const QString file = dir_.filePath(QStringLiteral("old.json"));
    backup::exportBackup(source, "old", DateTime::local(2026, 12, 1, 9, 0), [file] { return file; });

    ui_->session.user = owner("new");
    db_->collection("users").doc("owner1").set(owner("new").toJson());
    QTemporaryDir device;
    // The device's store is separate from db_, so a customer found in it can only have come
    // through the sync service.
    LocalStorageService cache(device.path().toStdString());
    cache.init();
    SyncService::Options options;
    options.interval = std::chrono::milliseconds(0);
    SyncService sync(cache, *fs_, nullptr, options);
    // Without this wait the first pull might overlap the restore and fetch the customer by itself,
    // and the test would prove nothing about the restore.
    sync.waitForBackgroundRuns();  // the new business's first pull: nothing yet
    ui_->ctx.sync = &sync;

    auto* screen = open(hooksWith(file));
    bool finished = false;
    QObject::connect(screen, &BackupRestoreScreen::runFinished, [&] { finished = true; });
    QTest::mouseClick(find<QPushButton>(screen, "importButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    // The check of the file has ended; cleared so that the next wait covers the write.
    finished = false;
    QTest::mouseClick(find<QPushButton>(find<AppDialog>(screen, "restoreConfirmDialog"), "dialogConfirm"),
                      Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_FALSE(screen->isRunning());
    EXPECT_TRUE(text(screen, "statusText").startsWith("Restore complete! 1 documents restored"))
        << text(screen, "statusText").toStdString();
    // Read at once, with no further pull or wait: when runFinished arrives, the records must
    // already be on the device.
    const auto customers = cache.getAllCustomers();
    ASSERT_EQ(customers.size(), 1u);
    EXPECT_EQ(customers[0].businessId, "new");
    EXPECT_DOUBLE_EQ(customers[0].outstandingBalance, 500);
    // Settled by the restore: no page's first balance read settles the firm.
    EXPECT_TRUE(sale_settlement::keepsFigures(db_->collection("customers").doc("c1").get().data()));
    // The sync service is a local that dies with this test, before TearDown closes the window. The
    // context must let go of it and the page must be closed while it still exists.
    ui_->ctx.sync = nullptr;
    ui_->navigator->pop(screen);
    test::settle();
}

// The page refuses at the check, so the confirmation never opens and the reason appears in the
// status line.
TEST_F(BackupScreenTest, AFileWithoutMetadataIsRefusedWithNothingWritten) {
    const QString bad = dir_.filePath(QStringLiteral("bad.json"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The entry names p1, which SetUp has stored under another name, so a stray write would show
    // up as the name X.
    f.write(R"({"products": {"documents": [{"businessId": "b1", "name": "X", "__docId__": "p1"}]}})");
    f.close();
    auto* screen = open(hooksWith(bad));
    bool finished = false;
    QObject::connect(screen, &BackupRestoreScreen::runFinished, [&] { finished = true; });
    QTest::mouseClick(find<QPushButton>(screen, "importButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(text(screen, "statusText"), "Restore failed: Invalid backup file — missing metadata");
    EXPECT_EQ(find<AppDialog>(screen, "restoreConfirmDialog"), nullptr);
    EXPECT_NE(db_->collection("products").doc("p1").get().data()["name"], "X");
}

// Closing the page must stop the worker before it writes its file, and no late result may open a
// dialog on a page that has gone.
TEST_F(BackupScreenTest, APageClosedMidExportLeavesNoFileAndNoDialog) {
    // The worker reads through these two locals, so it must have ended before they go out of
    // scope; waitForWorkers below sees to that.
    SlowDatabase slow(*db_);
    FirestoreService slowFs(slow, ui_->session);
    ui_->ctx.firestore = &slowFs;
    // A page underneath, so that closing the backup page leaves the navigator with something to
    // show.
    auto* base = new QWidget;
    ui_->navigator->pushPage(base, false);
    auto* screen = open(hooksWith());
    QTest::mouseClick(find<QPushButton>(screen, "exportButton"), Qt::LeftButton);
    // If the run had already ended, the checks below would say nothing about closing midway.
    ASSERT_TRUE(screen->isRunning());
    // At 60 ms or more a query, no more than one of those made in turn can have ended after 100
    // ms.
    QTest::qWait(100);
    screen->close();
    test::settle();
    EXPECT_TRUE(BackupRestoreScreen::waitForWorkers(10000));  // it stops at its next check
    // Runs once more after the worker has stopped, so that anything it queued for the window is
    // delivered before the checks.
    test::settle();
    EXPECT_TRUE(QDir(docs()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(ui_->window->findChild<AppDialog*>(QStringLiteral("backupSavedDialog")), nullptr);
    // The slow service dies at the end of this test while the window lives on until TearDown, so
    // the context goes back to the fixture's own.
    ui_->ctx.firestore = fs_.get();
}

// A file with forty refused entries on a low, narrow window: the
// confirmation fits, its lists scroll, both buttons can be pressed, and it
// counts every collection the restore writes.
TEST_F(BackupScreenTest, TheConfirmationFitsALowNarrowWindowAndCountsEveryCollection) {
    Json file = {{"metadata", {{"backupDate", "2026-12-01T09:00:00.000"}}}};
    Json sales = Json::array();
    for (int i = 0; i < 40; ++i) {
        // Lines that add to 2,020 under a total raised by hand to 9,020.
        SalesModel sale;
        // Ids run from s0 to s39 and invoices from INV-1000 to INV-1039, so the first refusal can
        // be matched word for word.
        sale.id = "s" + std::to_string(i);
        sale.businessId = "b1";
        sale.invoiceNumber = "INV-" + std::to_string(1000 + i);
        sale.saleDate = DateTime::local(2026, 11, 20);
        sale.lineItems = {{.productId = "p1", .productName = "Rice", .quantity = 2, .unitPrice = 1010,
                           .sellingUnit = "kg", .conversionFactor = 1}};
        // Credit is raised together with the total so that these two agree, leaving the sum of the
        // lines, 2 x 1010 = 2020, as what the refusal reports.
        sale.totalAmount = sale.creditAmount = 9020;
        Json entry = sale.toJson();
        // A backup file keeps a document's id in this field beside its data; the refusal shows it
        // in brackets, as in (s0).
        entry["__docId__"] = sale.id;
        sales.push_back(entry);
    }
    file["sales"] = {{"documents", sales}};
    file["staff"] = {{"documents", Json::array({Json{{"businessId", "b1"}, {"name", "Guard"}, {"__docId__", "st1"}}})}};
    // The salary belongs to st1, who is not in the database but comes in the same file. It still
    // counts as one to restore.
    file["staff_salaries"] = {
        {"documents", Json::array({Json{{"businessId", "b1"}, {"staffId", "st1"}, {"__docId__", "sal1"}}})}};
    file["counters"] = {{"documents", Json::array({Json{{"businessId", "b1"}, {"current", 5}, {"__docId__", "invoice_b1"}}})}};
    file["daily_stats"] = {
        {"documents", Json::array({Json{{"businessId", "b1"}, {"totalSales", 0}, {"__docId__", "b1_2026-12-01"}}})}};
    const QString path = dir_.filePath(QStringLiteral("forty.json"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(file.dump(2)));
    out.close();

    // Both rounds read the same file into the same database. The second sees the same counts only
    // because cancelling the first wrote nothing.
    for (const QSize window : {QSize(1280, 800), QSize(420, 800)}) {
        SCOPED_TRACE(window.width());
        // Resized before the page opens, so that the dialog is laid out for this size from the
        // start.
        ui_->window->resize(window);
        test::settle();
        auto* screen = open(hooksWith(path));
        bool finished = false;
        QObject::connect(screen, &BackupRestoreScreen::runFinished, [&] { finished = true; });
        QTest::mouseClick(find<QPushButton>(screen, "importButton"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return finished; }));
        auto* confirm = find<AppDialog>(screen, "restoreConfirmDialog");
        ASSERT_NE(confirm, nullptr);
        // Sizes and positions are reliable only once the layout has run, and the checks below
        // measure them.
        test::settle();
        EXPECT_EQ(text(confirm, "restoreCounts"),
                  "sales: 0 (40 refused)\nstaff: 1\nstaff salaries: 1\ncounters: 1");  // day figures are worked out, not read
        const std::string first = "40 entries will not be restored:\n• sales INV-1000 (s0): Total amount must be Rs.2020, the sum "
                                  "of the items";
        // Only the heading and the first entry are compared. Entries keep the file's order, so s0
        // comes first.
        EXPECT_EQ(text(confirm, "restoreRefusals").toStdString().substr(0, first.size()), first);
        EXPECT_LE(confirm->height(), window.height());
        EXPECT_LE(confirm->width(), window.width());
        for (const char* name : {"dialogCancel", "dialogConfirm"}) {
            auto* button = find<QPushButton>(confirm, name);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible()) << name;
            // isVisible() is also true for a button lying past the dialog's edge, so its rectangle
            // is mapped into the dialog's coordinates and must lie wholly inside.
            EXPECT_TRUE(confirm->rect().contains(QRect(button->mapTo(confirm, QPoint(0, 0)), button->size()))) << name;
        }
        // A maximum above zero means the content is taller than the view, so the list scrolls
        // instead of stretching the dialog.
        EXPECT_GT(find<QScrollArea>(confirm, "restoreScroll")->verticalScrollBar()->maximum(), 0);
        if (window.width() == 1280 && qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS")) {
            // The window as the 1280 x 800 screen shows it, the dialog over its middle.
            test::settleLayouts();
            QPixmap shot = ui_->window->grab();
            QPainter painter(&shot);
            // Dims the window behind the dialog: black at 90 of 255, about 35 percent.
            painter.fillRect(shot.rect(), QColor(0, 0, 0, 90));
            const QPixmap dialog = confirm->grab();
            painter.drawPixmap((shot.width() - dialog.width()) / 2, (shot.height() - dialog.height()) / 2, dialog);
            // Painting has to end before the pixmap it draws on is saved.
            painter.end();
            shot.save(QDir(qEnvironmentVariable("TALLYVO_ARTIFACTS")).filePath("backup-restore-forty-refused.png"));
        } else {
            test::keepDialogScreenshot(confirm, QStringLiteral("backup-restore-forty-refused-narrow-dialog"));
        }
        QTest::mouseClick(find<QPushButton>(confirm, "dialogCancel"), Qt::LeftButton);
        test::settle();
        EXPECT_EQ(screen->statusMessage(), "Restore cancelled");
        // The staff record was one that could be restored, so its absence shows that cancelling
        // wrote nothing.
        EXPECT_FALSE(db_->collection("staff").doc("st1").get().exists());
        // Closes this round's page so that the next size starts with a new one.
        ui_->navigator->pop(screen);
        test::settle();
    }
}

// A file cut short says so in words, and writes nothing.
TEST_F(BackupScreenTest, ADamagedFileSaysSoAndWritesNothing) {
    const QString path = dir_.filePath(QStringLiteral("cut.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\n  \"metadata\": {\"backupDate\": \"2026-12-01T09:00:00.000\"},\n  \"products\": {\"documents\": [\n"
            "    {\"businessId\": \"b1\", \"name\": \"X\", \"__docId__\": \"p9\"},\n    {\"businessId\": \"b");
    f.close();
    auto* screen = open(hooksWith(path));
    bool finished = false;
    QObject::connect(screen, &BackupRestoreScreen::runFinished, [&] { finished = true; });
    QTest::mouseClick(find<QPushButton>(screen, "importButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(text(screen, "statusText").toStdString(),
              "Restore failed: This file is damaged or cut short (it ends too early, at line 5)");
    EXPECT_EQ(find<AppDialog>(screen, "restoreConfirmDialog"), nullptr);
    // p9 stands complete before the cut and is still not written: the file has to be read to its
    // end before anything is restored.
    EXPECT_FALSE(db_->collection("products").doc("p9").get().exists());
}

}  // namespace
}  // namespace tallyvo
