// The salesman's day through the real widgets over an embedded database:
// closing a trip (refused while a sale waits on the device, a refused
// return, a retry after the trip write failed), his commissions and
// customers; and the route list and form for the roles that see them.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cstdlib>

#include "components/app_bar.h"
#include "components/dialogs.h"
#include "components/snack_bar.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/routes/route_form_screen.h"
#include "screens/routes/route_list_screen.h"
#include "screens/salesman/commission_screen.h"
#include "screens/salesman/salesman_customer_screen.h"
#include "screens/salesman/trip_close_screen.h"
#include "screens/screen_routes.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/product_service.h"
#include "services/route_service.h"
#include "services/sync_service.h"
#include "services/trip_service.h"
#include "services/van_service.h"
#include "support/artifacts.h"
#include "support/faulty_database.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;

// Drives the trip-close, commission, customer and route screens as a user would: widgets are found
// by object name, clicked or filled, and the labels, messages and stored documents are then
// compared with worked figures. Seeds and checks go straight to the SQLite database, while the
// screens reach that same database through the services, a connection gate and a fault injector,
// so a test can break the app's path and still read the truth. A test signs a user in and seeds
// its records before it opens a screen, and the tests that close a trip start the synchroniser
// first too. Screens load asynchronously, so the steps are joined by polling, not by fixed delays.
template <class Pred>
bool eventually(Pred done) {
    // Polls up to 600 times, 15 ms apart, so it gives up after about 9 seconds. The wait runs the
    // event loop, without which the screens' queued work would not move on. The predicate runs
    // once more for the return value, so it must be repeatable.
    for (int i = 0; i < 600 && !done(); ++i) QTest::qWait(15);
    return done();
}

// The synchroniser's probe fails while `offline` is set; everything else
// passes to the database below.
class ProbeGate final : public DocumentDatabase {
public:
    explicit ProbeGate(DocumentDatabase& inner) : inner_(inner) {}
    // Atomic, because the test thread flips it while a synchroniser run in the background may be
    // reading it.
    std::atomic<bool> offline{false};
    DocumentSnapshot getDocument(const DocumentRef& doc) override {
        // Only a single-document read of the probe collection fails. Queries, commits and
        // listeners still work while offline is set, so a test sees what the app does about the
        // reported state, not about a dead database.
        if (offline && doc.collectionPath() == "sync_probe")
            throw DatabaseError(DatabaseError::Code::Unavailable, "no connection");
        return inner_.getDocument(doc);
    }
    QuerySnapshot runQuery(const Query& query) override { return inner_.runQuery(query); }
    void commit(std::vector<Write> writes) override { inner_.commit(std::move(writes)); }
    void transact(const std::function<void(Transaction&)>& body) override { inner_.transact(body); }
    ListenerRegistration listen(const Query& q, SnapshotCallback onNext, ErrorCallback onError) override {
        return inner_.listen(q, std::move(onNext), std::move(onError));
    }

private:
    DocumentDatabase& inner_;
};

class SalesmanDayScreensTest : public ::testing::Test {
protected:
    SalesmanDayScreensTest() {
        // The layers are built from the inside out, each taking a reference to the one before:
        // SQLite, then the fault injector, then the gate, and the services on top. Code under test
        // enters at the gate; tests that use db_ go beneath both wrappers and are not touched by
        // an injected failure.
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "testdb");
        faulty_ = std::make_unique<testing::FaultyDatabase>(*db_);
        gate_ = std::make_unique<ProbeGate>(*faulty_);
        fs_ = std::make_unique<FirestoreService>(*gate_, ui_.session);
        // The device's own storage sits in a subdirectory of the same temporary directory, apart
        // from the database that plays the cloud.
        local_ = std::make_unique<LocalStorageService>(dir_.path().toStdString() + "/device");
        local_->init();
        products_ = std::make_unique<ProductService>(*fs_, *local_);
        vans_ = std::make_unique<VanService>(*fs_, *products_);
        trips_ = std::make_unique<TripService>(*fs_, *local_);
        routes_ = std::make_unique<RouteService>(*fs_);
        // The session needs a user before any screen is built. Tests for other roles call signIn
        // again to replace this one.
        signIn(UserRole::salesman, "s1", "Hari");
        ui_.ctx.firestore = fs_.get();
        ui_.ctx.localStorage = local_.get();
        ui_.ctx.products = products_.get();
        ui_.ctx.vans = vans_.get();
        ui_.ctx.trips = trips_.get();
        ui_.ctx.routes = routes_.get();
        ui_.ctx.consolePages = &console_;
        registerRoutesRoutes(ui_.routes);
        registerSalesmanRoutes(ui_.routes);
        for (const char* name : {"/login", "/owner", "/customers/profile"})
            ui_.routes.add(QString::fromLatin1(name), [name](AppContext&, const std::any&) -> QWidget* {
                auto* l = new QLabel(QString::fromLatin1(name));
                l->setObjectName(QString::fromLatin1(name));
                return l;
            });
    }

    ~SalesmanDayScreensTest() override {
        // The window goes first because its pages use the context, which holds bare pointers to
        // the services owned below. Settling lets pending deletions finish, and the background
        // runs must end before the members they use are destroyed.
        ui_.window.reset();
        settle();
        if (sync_) sync_->waitForBackgroundRuns();
    }

    // Changes the session only and writes no user document. A test that needs the salesman in the
    // database stores him separately, as seedTrip does.
    void signIn(UserRole role, const char* id, const char* name) {
        UserModel u = test::userWithRole(role, id, name);
        u.businessId = "B1";
        ui_.session.user.emplace(u);
    }

    void startSync(bool online) {
        // Set before the service is built, so that its very first probe already sees the wanted
        // state.
        gate_->offline = !online;
        sync_ = std::make_unique<SyncService>(*local_, *fs_, nullptr, SyncService::Options{std::chrono::milliseconds(0)});
        ui_.ctx.sync = sync_.get();
        // Waits until the reported state matches and no run is in progress, so records that could
        // be pushed have had their first attempt. A failed assertion here leaves only this helper;
        // the calling test carries on.
        ASSERT_TRUE(eventually([&] { return sync_->isOnline() == online && !sync_->isSyncing(); }));
    }

    // Mustard Oil: 90 in the godown, 10 loaded into Hari's van; an active
    // trip with one cached sale (500 cash of 1,500) and a 200 cash receipt.
    void seedTrip(std::int64_t storedVanStock = 10) {
        ProductModel oil;
        oil.id = "oil";
        oil.businessId = "B1";
        oil.name = "Mustard Oil";
        oil.nameNepali = "तोरीको तेल";
        oil.salesPrice = 50;
        oil.godownStock = 90;
        oil.vanStock = storedVanStock;
        db_->collection("products").doc("oil").set(oil.toJson());
        VanTransactionModel load;
        load.id = "load1";
        load.businessId = "B1";
        load.type = VanTransactionType::loading;
        load.salesmanId = "s1";
        load.transactionDate = load.createdAt = DateTime::local(2025, 3, 15, 7, 0);
        load.items = {{"oil", "Mustard Oil", "", 10}};
        db_->collection("van_transactions").doc("load1").set(load.toJson());
        // His van takes goods back only while he is an active salesman of the business.
        db_->collection("users").doc("s1").set(
            {{"id", "s1"}, {"businessId", load.businessId}, {"name", "Hari"}, {"role", "salesman"}});

        SalesModel sale;
        sale.id = "a";
        sale.businessId = "B1";
        sale.salesmanId = "s1";
        sale.customerId = "c1";
        sale.totalAmount = 1500;
        sale.cashReceived = 500;
        sale.creditAmount = 1000;
        // Marked as pushed, so this sale does not hold the close back; the tests add their own
        // unsynced records for that.
        sale.isSynced = true;
        sale.saleDate = DateTime::local(2025, 3, 15, 9, 0);
        local_->saveSale(sale);
        ReceiptModel receipt;
        receipt.id = "r";
        receipt.businessId = "B1";
        receipt.salesmanId = "s1";
        receipt.amount = 200;
        receipt.paymentMode = "cash";
        local_->saveReceipt(receipt);
        // Synchronised: stored as the device holds them.
        db_->collection("sales").doc("a").set(sale.toJson());
        db_->collection("receipts").doc("r").set(receipt.toJson());

        TripModel trip;
        trip.id = "t1";
        trip.businessId = "B1";
        trip.salesmanId = "s1";
        trip.salesmanName = "Hari";
        trip.status = TripStatus::active;
        trip.startTime = DateTime::local(2025, 3, 15, 8, 0);
        // The second id has no record on the device or in the database, so totals and counts must
        // pass over it.
        trip.saleIds = {"a", "missing"};
        trip.receiptIds = {"r"};
        db_->collection("trips").doc("t1").set(trip.toJson());
        // The close screen is given no trip, only the context, so the trip service must hold the
        // active trip before the screen opens.
        ASSERT_TRUE(trips_->loadActiveTrip("s1"));
    }

    TripCloseScreen* openTripClose() {
        auto* screen = new TripCloseScreen(ui_.ctx);
        // The callback records how the page closed: true or false as the page reported, and false
        // when it closed without a result. Until it runs, closedWith_ stays empty, which is how a
        // test tells that the page is still open.
        ui_.navigator->pushPage(screen, true, [this](const std::any& r) {
            closedWith_ = r.has_value() && std::any_cast<bool>(r);
        });
        // Loading also ends when the van read fails, so this returns for the error view too.
        EXPECT_TRUE(eventually([&] { return !screen->isLoadingReturnGoods(); }));
        settle();
        return screen;
    }

    template <class W = QWidget>
    W* find(QWidget* in, const char* name) {
        // Gives the first descendant with that name and type, or null. Names repeated on every
        // card, such as commissionInvoice, must be looked up inside one card and not in the whole
        // screen.
        return in->findChild<W*>(QString::fromLatin1(name));
    }
    std::string text(QWidget* in, const char* name) {
        auto* l = find<QLabel>(in, name);
        // A label that is not there gives a text naming it, so the comparison fails with a
        // readable message instead of a crash on null.
        return l ? l->text().toStdString() : std::string("<missing ") + name + ">";
    }
    void click(QWidget* in, const char* name) {
        auto* b = find<QAbstractButton>(in, name);
        ASSERT_NE(b, nullptr) << name;
        // A hidden or disabled button fails the test, since a user could not press it either. As
        // in the other helpers, the assertion ends the helper and not the test.
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        QTest::qWait(5);
    }
    void type(QWidget* in, const char* name, const QString& value) {
        auto* f = find<QLineEdit>(in, name);
        ASSERT_NE(f, nullptr) << name;
        // Replaces the whole content at once. This fires textChanged but not textEdited, so a
        // field that listened only for textEdited would not notice.
        f->setText(value);
    }
    // Runs one close attempt to its end; true when the dialog was confirmed.
    bool attemptClose(TripCloseScreen* screen) {
        // Watching starts before the click, because a refusal may be signalled while the click is
        // still being handled.
        QSignalSpy ended(screen, &TripCloseScreen::closeEnded);
        click(screen, "closeTripButton");
        AppDialog* dialog = nullptr;
        // An attempt goes one of two ways: the confirmation dialog appears, or the attempt ends
        // without asking. Waiting for the dialog alone would spend the full timeout on every
        // refusal.
        const bool asked = eventually([&] {
            dialog = screen->findChild<AppDialog*>(QStringLiteral("closeTripDialog"));
            return dialog != nullptr || ended.count() > 0;
        });
        EXPECT_TRUE(asked);
        if (!dialog) return false;
        click(dialog, "closeTripConfirm");
        EXPECT_TRUE(eventually([&] { return ended.count() > 0; }));
        // True says only that the dialog was confirmed and the attempt ended. The write may still
        // have failed, so callers check closedWith_ or the stored trip for success.
        return true;
    }
    std::int64_t stockOf(const char* field) {
        // Read beneath the fault injector, so it shows what is really stored even while failures
        // are switched on.
        return db_->collection("products").doc("oil").get().data()[field].get<std::int64_t>();
    }
    std::string tripStatus() { return db_->collection("trips").doc("t1").get().data()["status"].get<std::string>(); }

    // Declared first so that the clock is fixed before any other member is built and stays fixed
    // until all are gone. Five in the afternoon lies after every record seeded for the trip's day.
    clock::ScopedNow now_{DateTime::local(2025, 3, 15, 17, 0)};
    // Must come before the database and the device storage: members are destroyed in reverse
    // order, so the directory is removed only after those that keep files in it.
    QTemporaryDir dir_;
    test::UiFixture ui_{1200, 820};
    ConsolePageTable console_;
    // From here down each object may refer to those above it, so the declaration order is also the
    // safe order of destruction, with the synchroniser going before the storage and services it
    // uses.
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<testing::FaultyDatabase> faulty_;
    std::unique_ptr<ProbeGate> gate_;
    std::unique_ptr<FirestoreService> fs_;
    std::unique_ptr<LocalStorageService> local_;
    std::unique_ptr<ProductService> products_;
    std::unique_ptr<VanService> vans_;
    std::unique_ptr<TripService> trips_;
    std::unique_ptr<RouteService> routes_;
    std::unique_ptr<SyncService> sync_;
    std::optional<bool> closedWith_;
};

TEST_F(SalesmanDayScreensTest, TheCloseIsRefusedWhileASaleWaitsOnTheDevice) {
    seedTrip();
    SalesModel waiting;
    waiting.id = "offline-sale";
    waiting.businessId = "B1";
    waiting.salesmanId = "s1";
    waiting.customerId = "c1";
    waiting.saleDate = DateTime::local(2025, 3, 15, 11, 0);
    waiting.lineItems = {SalesLineItem{}};
    waiting.lineItems[0].productId = "oil";
    waiting.lineItems[0].quantity = 3;
    waiting.lineItems[0].baseQuantity = 3;
    // A sale the books would take: only the injected failure holds it back
    // (one they refuse is set aside and holds nothing back).
    waiting.invoiceNumber = "LOCAL-2";
    waiting.lineItems[0].unitPrice = 100;
    waiting.totalAmount = 300;
    waiting.creditAmount = 300;
    waiting.createdByRole = "salesman";
    // This flag is what makes the sale wait on the device; the seeded sale, marked as synced, is
    // not counted in the refusal below.
    waiting.isSynced = false;
    local_->saveSale(waiting);
    CustomerModel shop;
    shop.id = "c1";
    shop.businessId = "B1";
    shop.name = "Shop";
    db_->collection("customers").doc("c1").set(shop.toJson());
    startSync(false);
    TripCloseScreen* screen = openTripClose();
    EXPECT_EQ(text(screen, "returnQuantity0"), "×10");  // the cloud does not know that sale yet
    type(screen, "cashDepositField", "700");
    // False here means that no dialog was shown: the refusal comes before the salesman is asked to
    // confirm anything.
    EXPECT_FALSE(attemptClose(screen));
    EXPECT_TRUE(SnackBar::currentText(screen).startsWith("You're offline.")) << SnackBar::currentText(screen).toStdString();

    // Online, but the sale cannot be pushed: still refused.
    sync_.reset();
    // The probe now succeeds while the sale's push fails, so the refusal has to come from the
    // count of waiting sales and not from the offline check.
    faulty_->failOn = "sales";
    startSync(true);
    EXPECT_FALSE(attemptClose(screen));
    EXPECT_EQ(SnackBar::currentText(screen).toStdString(), "1 sale is not synced yet. Sync them before closing the trip.");
    EXPECT_EQ(stockOf("godownStock"), 90);
    EXPECT_EQ(stockOf("vanStock"), 10);
    // The single transaction is the morning's loading; a second one would mean that the goods had
    // been returned despite the refusal.
    EXPECT_EQ(db_->collection("van_transactions").get().size(), 1u);
    EXPECT_EQ(tripStatus(), "active");
    EXPECT_TRUE(trips_->activeTrip());
    EXPECT_EQ(find<QLineEdit>(screen, "cashDepositField")->text().toStdString(), "700");
}

// A sale and a receipt of the trip saved by an older build (no business),
// whose addition to the trip was lost (saved offline, then a restart), hold
// the close back, in orange and with nothing moved, until they are pushed;
// then the summary and the goods returned agree: loaded − sold.
TEST_F(SalesmanDayScreensTest, RecordsOfTheTripStillOnTheDeviceHoldTheCloseThenTheReturnIsLoadedMinusSold) {
    seedTrip();
    CustomerModel shop;
    shop.id = "c1";
    shop.businessId = "B1";
    shop.name = "Shop";
    // Equals the credit left on the seeded sale, 1,500 less 500 cash.
    shop.outstandingBalance = 1000;
    db_->collection("customers").doc("c1").set(shop.toJson());
    SalesModel stranded;
    stranded.id = "offline-sale";
    stranded.invoiceNumber = "LOCAL-1";
    stranded.salesmanId = stranded.createdByUserId = "s1";
    stranded.createdByRole = "salesman";
    stranded.customerId = "c1";
    stranded.saleDate = stranded.createdAt = stranded.updatedAt = DateTime::local(2025, 3, 15, 11, 0);
    stranded.lineItems = {SalesLineItem{}};
    stranded.lineItems[0].productId = "oil";
    stranded.lineItems[0].productName = "Mustard Oil";
    stranded.lineItems[0].quantity = 3;
    stranded.lineItems[0].baseQuantity = 3;
    stranded.lineItems[0].unitPrice = 50;
    // Three at 50 make 150, of which 100 is cash and 50 credit. Only the cash part enters the
    // expected cash.
    stranded.totalAmount = 150;
    stranded.cashReceived = 100;
    stranded.creditAmount = 50;
    // The trip's own list does not name this sale, so this field is all that ties it to the trip.
    // The receipt below is tied in the same way.
    stranded.tripId = "t1";
    local_->saveSale(stranded);
    ReceiptModel cash;
    cash.id = "offline-receipt";
    cash.salesmanId = "s1";
    cash.customerId = "c1";
    cash.amount = 60;
    cash.paymentMode = "cash";
    cash.receiptDate = cash.createdAt = DateTime::local(2025, 3, 15, 12, 0);
    cash.tripId = "t1";
    local_->saveReceipt(cash);

    // Only the sale fails: the receipt's settlement writes the shop's other sales.
    faulty_->failOnDocument = "sales/offline-sale";
    startSync(true);
    TripCloseScreen* screen = openTripClose();
    // Every record of the trip on the device counts, pushed or not: 700 the
    // trip listed, the stranded sale's 100 cash and the receipt's 60.
    EXPECT_EQ(text(screen, "summaryExpectedCash"), "Rs.860.00");
    type(screen, "cashDepositField", "860");
    EXPECT_FALSE(attemptClose(screen));
    EXPECT_EQ(SnackBar::currentText(screen).toStdString(),
              "1 sale is not synced yet. Sync them before closing the trip.");  // the receipt went through
    // The message bar belongs to the window, not to the page, so the search starts there. Its kind
    // is what separates a warning to wait from an error.
    auto* bar = screen->window()->findChild<SnackBar*>(QStringLiteral("snackBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->property("kind").toString().toStdString(), "warning");
    EXPECT_EQ(stockOf("godownStock"), 90);
    EXPECT_EQ(stockOf("vanStock"), 10);
    EXPECT_EQ(db_->collection("van_transactions").get().size(), 1u);
    EXPECT_EQ(tripStatus(), "active");
    // One entry shows that the receipt was not refused along with the sale. The label is the
    // sale's invoice number, and the reason carries the text of the injected failure.
    ASSERT_EQ(sync_->refusals().size(), 1u);
    EXPECT_EQ(sync_->refusals()[0].label, "LOCAL-1");
    EXPECT_NE(sync_->refusals()[0].reason.find("injected commit failure"), std::string::npos);

    // Pushed now: 3 of the 10 loaded were sold, so 7 go back, and the
    // summary counts that sale and the receipt.
    faulty_->failOnDocument.clear();
    // The attempt is spelled out here instead of using attemptClose, because the dialog's figures
    // must be read before it is confirmed.
    QSignalSpy ended(screen, &TripCloseScreen::closeEnded);
    click(screen, "closeTripButton");
    AppDialog* confirm = nullptr;
    ASSERT_TRUE(eventually([&] { return (confirm = screen->findChild<AppDialog*>(QStringLiteral("closeTripDialog"))); }));
    EXPECT_EQ(text(confirm, "dialogExpectedCash"), "Expected Cash: Rs.860.00");
    EXPECT_EQ(text(confirm, "dialogReturnGoods"), "Return Goods: 1 products (7 items)");
    // The id the trip lists with no record anywhere is no sale.
    EXPECT_EQ(text(screen, "tripCounts"), "Sales: 2  •  Receipts: 2  •  Customers: 1");
    click(confirm, "closeTripConfirm");
    ASSERT_TRUE(eventually([&] { return ended.count() > 0; }));
    // The end of the attempt and the page's result are separate events, so each is waited for.
    ASSERT_TRUE(eventually([&] { return closedWith_.has_value(); }));
    EXPECT_TRUE(*closedWith_);
    EXPECT_TRUE(sync_->refusals().empty());
    EXPECT_EQ(stockOf("vanStock"), 0);
    // The van's 10 less 3 sold leaves 7 to return, and 90 plus 7 is 97. Returning the full load
    // would give 100.
    EXPECT_EQ(stockOf("godownStock"), 97);
    // The record was saved without a business, so the push must have filled it in.
    EXPECT_EQ(db_->collection("sales").doc("offline-sale").get().data()["businessId"], "B1");
    const Json stored = db_->collection("trips").doc("t1").get().data();
    EXPECT_EQ(stored["status"], "completed");
    // 1,500 from the seeded sale plus 150 from the stranded one; the listed id without a record
    // adds nothing.
    EXPECT_DOUBLE_EQ(stored["totalSales"].get<double>(), 1650);
    EXPECT_DOUBLE_EQ(stored["totalCashCollected"].get<double>(), 500 + 100 + 200 + 60);
    // The 860 deposited equals the 860 of cash taken, and no expenses were entered.
    EXPECT_DOUBLE_EQ(stored["cashShortage"].get<double>(), 0);
}

TEST_F(SalesmanDayScreensTest, ARefusedReturnKeepsTheTripAndTheInputs) {
    seedTrip(/*storedVanStock=*/3);  // a counted van stock below his records
    startSync(true);
    TripCloseScreen* screen = openTripClose();
    EXPECT_EQ(text(screen, "tripCounts"), "Sales: 1  •  Receipts: 1  •  Customers: 1");
    EXPECT_EQ(text(screen, "summaryExpectedCash"), "Rs.700.00");
    EXPECT_EQ(find<QLineEdit>(screen, "cashDepositField")->placeholderText().toStdString(), "700");
    EXPECT_EQ(text(screen, "returnQuantity0"), "×10");
    EXPECT_EQ(text(screen, "totalReturn"), "1 products • 10 items");

    // The deposit field's own checks come first.
    click(screen, "closeTripButton");
    EXPECT_EQ(text(screen, "cashDepositError"), "Cash Deposited is required");
    EXPECT_EQ(screen->findChild<AppDialog*>(QStringLiteral("closeTripDialog")), nullptr);

    click(screen, "addExpenseButton");
    auto* dialog = screen->findChild<AppDialog*>(QStringLiteral("expenseDialog"));
    ASSERT_NE(dialog, nullptr);
    type(dialog, "expenseAmount", "0");
    click(dialog, "expenseAdd");
    // Zero is refused. The same dialog then takes the corrected amount, which shows that it stayed
    // open.
    EXPECT_TRUE(screen->expenses().empty());  // refused: the dialog stays
    type(dialog, "expenseAmount", "100");
    click(dialog, "expenseAdd");
    settle();
    ASSERT_EQ(screen->expenses().size(), 1u);
    EXPECT_EQ(text(screen, "expenseTitle0"), "FUEL - Rs.100.00");
    // The hint is what is left to hand over once the fuel is paid.
    EXPECT_EQ(find<QLineEdit>(screen, "cashDepositField")->placeholderText().toStdString(), "600");
    type(screen, "cashDepositField", "600.3");
    // Expected 700, less 600.30 deposited and 100 of expenses, gives a difference of -0.30. One
    // this small is still called balanced, and the page shows the amount without its sign, while
    // the dialog below keeps it.
    EXPECT_EQ(text(screen, "shortageWord"), "Balanced");  // 0.30 short
    EXPECT_EQ(text(screen, "shortageAmount"), "Rs.0.30");

    QSignalSpy ended(screen, &TripCloseScreen::closeEnded);
    click(screen, "closeTripButton");
    AppDialog* confirm = nullptr;
    ASSERT_TRUE(eventually([&] { return (confirm = screen->findChild<AppDialog*>(QStringLiteral("closeTripDialog"))); }));
    EXPECT_EQ(text(confirm, "dialogExpectedCash"), "Expected Cash: Rs.700.00");
    EXPECT_EQ(text(confirm, "dialogDeposited"), "Actual Deposited: Rs.600.30");
    EXPECT_EQ(text(confirm, "dialogExpenses"), "Expenses: Rs.100.00");
    EXPECT_EQ(text(confirm, "dialogReturnGoods"), "Return Goods: 1 products (10 items)");
    EXPECT_EQ(text(confirm, "dialogShortage"), "Shortage: -Rs.0.30");
    click(confirm, "closeTripConfirm");
    ASSERT_TRUE(eventually([&] { return ended.count() == 1; }));
    EXPECT_EQ(ended.at(0).at(0).toBool(), false);
    // The screen offers the 10 from his records, but the product's stored van stock is 3, so the
    // return is refused as a whole and neither stock figure changes.
    EXPECT_EQ(SnackBar::currentText(screen).toStdString(), "Error: Exception: Insufficient van stock for Mustard Oil");
    EXPECT_EQ(tripStatus(), "active");
    EXPECT_EQ(stockOf("godownStock"), 90);
    EXPECT_EQ(stockOf("vanStock"), 3);
    EXPECT_EQ(screen->expenses().size(), 1u);
    EXPECT_EQ(find<QLineEdit>(screen, "cashDepositField")->text().toStdString(), "600.3");
    // The button has to come back after a failure, or the salesman could not try again with the
    // expense and deposit he had entered.
    EXPECT_TRUE(find<QPushButton>(screen, "closeTripButton")->isEnabled());
    EXPECT_FALSE(closedWith_);
}

TEST_F(SalesmanDayScreensTest, ARetryAfterTheTripWriteFailedMovesTheGoodsOnce) {
    seedTrip();
    startSync(true);
    TripCloseScreen* screen = openTripClose();
    click(screen, "addDamageButton");
    auto* dialog = screen->findChild<AppDialog*>(QStringLiteral("damageDialog"));
    ASSERT_NE(dialog, nullptr);
    // The van holds Mustard Oil x10 alone: that is all the dialog offers.
    auto* offered = find<QListWidget>(dialog, "damageProductList");
    ASSERT_EQ(offered->count(), 1);
    EXPECT_TRUE(offered->item(0)->text().endsWith(QStringLiteral("    ×10"))) << offered->item(0)->text().toStdString();
    type(dialog, "damageSearch", "tea");
    // Asks about visibility relative to the dialog, so the answer does not depend on whether the
    // window itself is on screen.
    EXPECT_TRUE(find<QLabel>(dialog, "damageNoGoods")->isVisibleTo(dialog));
    find<QLineEdit>(dialog, "damageSearch")->clear();
    type(dialog, "damageQuantity", "3");
    click(dialog, "damageAdd");
    EXPECT_EQ(text(dialog, "damageError"), "Select a product");
    type(dialog, "damageSearch", "MUSTARD");
    // Return in the search box picks the matching product, and the search ignores case.
    QTest::keyClick(find<QLineEdit>(dialog, "damageSearch"), Qt::Key_Return);
    EXPECT_TRUE(find<QLabel>(dialog, "damageError")->isHidden());  // gone once a product is chosen
    type(dialog, "damageQuantity", "12");
    click(dialog, "damageAdd");
    EXPECT_EQ(text(dialog, "damageError"), "Quantity must be at most 10, what the van holds");
    type(dialog, "damageQuantity", "2.5");
    // Shown as soon as the text changes, before the button is pressed. The two clicks that follow
    // must not slip the fraction through.
    EXPECT_EQ(text(dialog, "damageError"), "Quantity must be a whole number");
    click(dialog, "damageAdd");
    click(dialog, "damageAdd");
    EXPECT_TRUE(screen->damages().empty());
    type(dialog, "damageQuantity", "3");
    EXPECT_TRUE(find<QLabel>(dialog, "damageError")->isHidden());
    click(dialog, "damageAdd");
    settle();
    EXPECT_EQ(text(screen, "damageTitle0"), "Mustard Oil x3");
    // Three pieces at the sales price of 50.
    EXPECT_EQ(text(screen, "totalDamageValue"), "Rs.150.00");
    type(screen, "cashDepositField", "700");

    // Failing only the trip's own write stops the close halfway: the goods have been returned but
    // the trip is still active. That is the state a retry must cope with.
    faulty_->failOn = "trips";
    ASSERT_TRUE(attemptClose(screen));
    EXPECT_TRUE(SnackBar::currentText(screen).startsWith("Error: ")) << SnackBar::currentText(screen).toStdString();
    // All 10 go back, the 3 damaged ones included: 90 plus 10. Recording damage does not lower the
    // quantity returned.
    EXPECT_EQ(stockOf("godownStock"), 100);  // the return went through
    EXPECT_EQ(stockOf("vanStock"), 0);
    EXPECT_EQ(tripStatus(), "active");
    EXPECT_FALSE(closedWith_);

    faulty_->failOn.clear();
    ASSERT_TRUE(attemptClose(screen));
    ASSERT_TRUE(eventually([&] { return closedWith_.has_value(); }));
    EXPECT_TRUE(*closedWith_);
    EXPECT_EQ(stockOf("godownStock"), 100);  // nothing moved twice
    EXPECT_EQ(stockOf("vanStock"), 0);
    // The loading and one return. A retry that posted the return again would leave three.
    EXPECT_EQ(db_->collection("van_transactions").get().size(), 2u);
    const Json stored = db_->collection("trips").doc("t1").get().data();
    EXPECT_EQ(stored["status"], "completed");
    EXPECT_EQ(stored["damages"].size(), 1u);
    EXPECT_DOUBLE_EQ(stored["totalDamageValue"].get<double>(), 150);
    EXPECT_DOUBLE_EQ(stored["actualCashDeposited"].get<double>(), 700);
    EXPECT_FALSE(trips_->activeTrip());
}

TEST_F(SalesmanDayScreensTest, AFailedVanReadOffersRetryAndNoClose) {
    seedTrip();
    // His van has no figure yet: working it out from his history fails.
    faulty_->failOn = "van_stock";
    TripCloseScreen* screen = openTripClose();
    EXPECT_EQ(text(screen, "returnGoodsError").rfind("Error loading return goods: ", 0), 0u);
    // Without knowing what the van holds the return cannot be worked out, so closing stays
    // disabled until a retry succeeds.
    EXPECT_FALSE(find<QPushButton>(screen, "closeTripButton")->isEnabled());
    faulty_->failOn.clear();
    click(screen, "returnGoodsRetry");
    ASSERT_TRUE(eventually([&] { return !screen->isLoadingReturnGoods(); }));
    settle();
    EXPECT_EQ(text(screen, "returnQuantity0"), "×10");
    EXPECT_TRUE(find<QPushButton>(screen, "closeTripButton")->isEnabled());
    // Compares just the fixed start, 37 characters up to and including the bracket; what follows
    // it is not checked.
    EXPECT_EQ(text(screen, "tripStarted").substr(0, 37), "Trip Started: 15 Mar 2025, 08:00 AM (");
}

// The id doubles as the day in March of the sale, so it must be a number valid as a day: "9"
// becomes 9 March and INV-9. What is pending is the total less the paid part, so 100 with 30 paid
// leaves 70.
CommissionModel commission(const char* id, CommissionStatus status, double total, double paid, bool margin) {
    CommissionModel c;
    c.id = id;
    c.businessId = "B1";
    c.salesmanId = "s1";
    c.invoiceNumber = std::string("INV-") + id;
    c.saleDate = DateTime::local(2025, 3, std::atoi(id), 10);
    c.status = status;
    c.totalCommission = total;
    c.paidCommission = paid;
    c.pendingCommission = total - paid;
    c.profitMarginMet = margin;
    return c;
}

TEST_F(SalesmanDayScreensTest, CommissionsAndCustomersOfTheSignedInSalesman) {
    for (const auto& c : {commission("3", CommissionStatus::forfeited, 100, 30, true),
                          commission("5", CommissionStatus::paid, 40, 40, true),
                          commission("9", CommissionStatus::partial, 80, 50, false)})
        db_->collection("commissions").doc(c.id).set(c.toJson());
    auto* commissions = new CommissionScreen(ui_.ctx);
    ui_.navigator->pushPage(commissions, true);
    ASSERT_TRUE(eventually([&] { return !commissions->isLoading(); }));
    // Only the partial commission is pending, 80 less 50. Paid adds up across all three, 30 + 40 +
    // 50, and the unpaid 70 of the forfeited one is counted as forfeited and not as pending.
    EXPECT_EQ(text(commissions, "pendingSumValue"), "Rs.30.00");
    EXPECT_EQ(text(commissions, "paidSumValue"), "Rs.120.00");
    EXPECT_EQ(text(commissions, "forfeitedSumValue"), "Rs.70.00");
    const auto cards = commissions->findChildren<QFrame*>(QStringLiteral("commissionCard"));
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(text(cards[0], "commissionInvoice"), "Inv: INV-9");  // newest sale first
    EXPECT_NE(find(cards[0], "lowMarginBadge"), nullptr);
    EXPECT_EQ(text(cards[0], "commissionPaidLine"), "Paid: 50.00");
    EXPECT_EQ(find(cards[1], "commissionPaidLine"), nullptr);  // paid: no line
    EXPECT_FALSE(find(cards[0], "commissionDetails")->isVisible());
    // A loaded machine may show the page a moment after its figures are in.
    ASSERT_TRUE(eventually([&] {
        auto* header = find<QAbstractButton>(cards[0], "commissionCardHeader");
        return header && header->isVisible();
    }));
    click(cards[0], "commissionCardHeader");
    EXPECT_TRUE(find(cards[0], "commissionDetails")->isVisible());
    test::keepScreenshots(ui_.window.get(), QStringLiteral("salesman-commissions"), 420);
    // Closed before the second half, so that the customer screen is opened without this page
    // beneath it.
    ui_.navigator->pop(commissions);
    settle();

    // Balances as the postings keep them: the opening balance plus the
    // credit of the sales below.
    const auto putCustomer = [&](const char* id, const char* name, const char* phone, double balance, double limit,
                                 const char* creator, double opening = 0) {
        CustomerModel c;
        c.openingBalance = opening;
        c.id = id;
        c.businessId = "B1";
        c.name = name;
        c.phone = phone;
        c.outstandingBalance = balance;
        c.creditLimit = limit;
        c.createdBySalesmanId = creator;
        c.isActive = true;
        db_->collection("customers").doc(id).set(c.toJson());
    };
    // Opening 750 plus sales on credit of 1,000, 500 and 250 gives 2,500, above the limit of
    // 2,000. For the next customer -320 plus 300 gives -20, a balance in his favour.
    putCustomer("c1", "Sita Store", "9841000111", 2500, 2000, "s1", 750);
    putCustomer("c2", "Gita Traders", "9851222333", -20, 1000, "s1", -320);
    putCustomer("c3", "Other Mart", "9800000000", 0, 0, "s2");  // not his
    putCustomer("c4", "Idle Shop", "9811111111", 0, 0, "s1");   // never sold to
    const auto sell = [&](const char* id, const char* customer, double total, int day) {
        SalesModel s;
        s.id = id;
        s.businessId = "B1";
        s.salesmanId = "s1";
        s.customerId = customer;
        s.totalAmount = total;
        s.creditAmount = total;
        s.saleDate = DateTime::local(2025, 3, day, 10);
        db_->collection("sales").doc(id).set(s.toJson());
    };
    // The days are out of order on purpose: the last sale is 4 March, neither the first nor the
    // last one stored, so the screen has to find the latest date itself.
    sell("x1", "c1", 1000, 2);
    sell("x2", "c1", 500, 4);
    sell("x3", "c1", 250, 3);
    sell("x4", "c2", 300, 10);
    // The signed-in salesman sold to this customer, but another created it. It stays off the list,
    // so the sale alone does not make a customer his.
    sell("x5", "c3", 999, 11);
    auto* customers = new SalesmanCustomerScreen(ui_.ctx);
    ui_.navigator->pushPage(customers, true);
    ASSERT_TRUE(eventually([&] { return !customers->isLoading(); }));
    EXPECT_EQ(text(customers, "customerCount"), "2");
    // The negative balance counts against the other: 2,500 less 20. On its own card it reads as
    // clear.
    EXPECT_EQ(text(customers, "customerOutstanding"), "Rs.2,480.00");
    auto list = customers->findChildren<QPushButton*>(QStringLiteral("salesmanCustomerCard"));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(text(list[0], "customerName"), "Gita Traders");  // the later last sale
    EXPECT_EQ(text(list[0], "customerDue"), "Clear");
    EXPECT_EQ(find(list[0], "creditWarning"), nullptr);
    EXPECT_EQ(text(list[1], "customerSaleCount"), "🧾 3 sales");
    EXPECT_EQ(text(list[1], "customerSaleTotal"), "₨ Rs.1,750.00");
    EXPECT_EQ(text(list[1], "customerLastSale").rfind("04/03/2025 (", 0), 0u);
    EXPECT_EQ(text(list[1], "creditWarning"), "⚠ Credit limit exceeded (Limit: Rs.2,000.00)");
    test::keepScreenshots(ui_.window.get(), QStringLiteral("salesman-customers"), 420);
    type(customers, "customerSearch", "SITA");
    // Fetched again after each change of the search, as the cards from before may no longer exist.
    list = customers->findChildren<QPushButton*>(QStringLiteral("salesmanCustomerCard"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(text(customers, "customerCount"), "2");  // the band covers the whole list
    type(customers, "customerSearch", "zzz");
    EXPECT_TRUE(find<QLabel>(customers, "emptyState")->isVisible());
    type(customers, "customerSearch", "");
    QTest::mouseClick(customers->findChildren<QPushButton*>(QStringLiteral("salesmanCustomerCard"))[1], Qt::LeftButton);
    EXPECT_EQ(ui_.navigator->topName().toStdString(), "/customers/profile");
}

// With a salesman id the name is set to Hari, whichever id is given; without one both stay empty.
// The route is built here and stored by the caller.
RouteModel storedRoute(const char* id, const char* name, std::optional<std::string> salesman = std::nullopt) {
    RouteModel r;
    r.id = id;
    r.businessId = "B1";
    r.name = name;
    r.assignedSalesmanId = salesman;
    r.assignedSalesmanName = salesman ? std::optional<std::string>("Hari") : std::nullopt;
    r.scheduleDays = {1, 3, 5};
    r.customerIds = {"c1"};
    r.createdAt = r.updatedAt = DateTime::local(2025, 1, 1);
    return r;
}

TEST_F(SalesmanDayScreensTest, OnlyOwnersAndStorekeepersAddOrEditRoutes) {
    db_->collection("routes").doc("r1").set(storedRoute("r1", "North Loop", "s1").toJson());
    for (UserRole role : {UserRole::accountant, UserRole::salesman}) {
        SCOPED_TRACE(static_cast<int>(role));
        // The new role must be in the session before the list is built for it.
        signIn(role, "u2", "Maya");
        auto* list = new RouteListScreen(ui_.ctx);
        ui_.navigator->clearAndPushPage(list, true);
        ASSERT_TRUE(eventually([&] {
            auto* tile = list->findChild<QPushButton*>(QStringLiteral("routeTile"));
            return tile && tile->isVisible();
        }));
        // The button exists for every role and is only hidden, so the check is on visibility and
        // not on absence.
        EXPECT_FALSE(find(list, "addRouteFab")->isVisible());
        click(list, "routeTile");
        settle();
        EXPECT_EQ(ui_.navigator->topPage(), list);  // a tap does nothing
        type(list, "routeSearch", "nothing like it");
        // This wording is for a search without matches; with no routes stored at all the text is
        // "No routes defined".
        EXPECT_EQ(text(list, "routesEmpty"), "No routes found");
        EXPECT_FALSE(find(list, "createRouteButton")->isVisible());
    }

    // The form's named route refuses an accountant; built directly, the form
    // refuses too and closes.
    signIn(UserRole::accountant, "u2", "Maya");
    // Starts from the list so that the refused push has a page to stay on.
    ui_.navigator->clearAndPush(QStringLiteral("/routes"));
    ui_.navigator->push(QStringLiteral("/routes/form"));
    settle();
    EXPECT_NE(ui_.navigator->topName().toStdString(), "/routes/form");
    // A guarded pointer, because the refused form closes itself and may be deleted while events
    // run. It turns null then, and the check below tests for that before asking the navigator.
    QPointer<RouteFormScreen> form = new RouteFormScreen(ui_.ctx, std::nullopt);
    ui_.navigator->pushPage(form, true);
    // The refusal is already known once the page is pushed; the closing follows as events run.
    EXPECT_TRUE(form->isRefused());
    settle();
    EXPECT_EQ(SnackBar::currentText(ui_.window.get()).toStdString(), "Only the owner or the storekeeper can create or edit routes.");
    EXPECT_TRUE(form.isNull() || !ui_.navigator->contains(form));
    EXPECT_EQ(db_->collection("routes").get().size(), 1u);
}

TEST_F(SalesmanDayScreensTest, AFailedLoadShowsTheErrorViewAndASavedRouteReloadsTheList) {
    signIn(UserRole::owner, "o1", "Owner");
    UserModel hari = test::userWithRole(UserRole::salesman, "s1", "Hari");
    hari.businessId = "B1";
    hari.isActive = true;
    // Stored so that the form has a salesman to offer; signIn would have changed the session only.
    db_->collection("users").doc("s1").set(hari.toJson());
    for (const auto& [id, name, address] : {std::tuple{"c1", "Sita Store", "New Road, Pokhara"},
                                            std::tuple{"c2", "Gita Traders", "Butwal"},
                                            std::tuple{"c3", "Lakeside Mart", "Pokhara-6"}}) {
        CustomerModel c;
        c.id = id;
        c.businessId = "B1";
        c.name = name;
        c.address = address;
        c.isActive = true;
        db_->collection("customers").doc(id).set(c.toJson());
    }
    faulty_->failQueriesOn = "routes";
    ui_.navigator->clearAndPush(QStringLiteral("/routes"));
    // The named route built this page, so the test takes it from the navigator. The cast gives
    // null if another page is on top.
    auto* list = qobject_cast<RouteListScreen*>(ui_.navigator->topPage());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(eventually([&] { return find(list, "routesError")->isVisible(); }));
    EXPECT_EQ(text(list, "routesError"), "Error loading routes");
    faulty_->failQueriesOn.clear();
    click(list, "routesRetry");
    ASSERT_TRUE(eventually([&] { return find(list, "routesEmpty")->isVisible(); }));
    EXPECT_EQ(text(list, "routesEmpty"), "No routes defined");
    EXPECT_TRUE(find(list, "addRouteFab")->isVisible());

    click(list, "createRouteButton");
    auto* form = qobject_cast<RouteFormScreen*>(ui_.navigator->topPage());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(eventually([&] { return !form->isLoading(); }));
    click(form, "routeSaveButton");
    EXPECT_EQ(text(form, "routeNameError"), "Required");
    type(form, "routeNameField", "  West Loop ");
    // Clicked out of order, yet the schedule is stored as 1, 3, 5 and shown as Mon, Wed, Fri.
    for (const char* chip : {"dayChip5", "dayChip1", "dayChip3"}) click(form, chip);
    auto* salesman = find<QComboBox>(form, "routeSalesman");
    ASSERT_EQ(salesman->count(), 2);
    salesman->setCurrentIndex(1);
    // Changing the index in code does not emit activated, which Qt sends only for a user's choice,
    // so the test sends it itself.
    emit salesman->activated(1);
    click(form, "routeCustomersButton");
    auto* dialog = form->findChild<AppDialog*>(QStringLiteral("customerSelectDialog"));
    ASSERT_NE(dialog, nullptr);
    // Two addresses contain the word, in different places and with a capital letter, so the filter
    // matches anywhere in the address and ignores case.
    type(dialog, "customerDialogSearch", "pokhara");
    auto* rows = find<QListWidget>(dialog, "customerDialogList");
    ASSERT_EQ(rows->count(), 2);  // by address, names do not match
    rows->item(0)->setCheckState(Qt::Checked);
    rows->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(find<QPushButton>(dialog, "customerDialogSelect")->text().toStdString(), "Select (2)");
    test::keepScreenshots(ui_.window.get(), QStringLiteral("route-form-customers"), 420);
    click(dialog, "customerDialogSelect");
    EXPECT_EQ(text(form, "routeCustomerCount"), "2 customers selected");
    test::keepScreenshots(ui_.window.get(), QStringLiteral("route-form"), 420);
    click(form, "routeSaveButton");
    // The form closes back to the same list object and not to a new one, so the tile that appears
    // next must come from that list loading again.
    ASSERT_TRUE(eventually([&] { return ui_.navigator->topPage() == list; }));
    ASSERT_TRUE(eventually([&] { return list->findChild<QPushButton*>(QStringLiteral("routeTile")) != nullptr; }));
    EXPECT_EQ(text(list, "routeName"), "West Loop");
    EXPECT_EQ(text(list, "routeSchedule"), "📅 Mon, Wed, Fri");
    EXPECT_EQ(text(list, "routeCustomers"), "👥 2 customers");
    EXPECT_EQ(text(list, "routeBadge"), "Assigned");
    EXPECT_EQ(text(list, "routeSalesman"), "👤 Hari");
    const auto stored = fs_->getRoutes();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].scheduleDays, (std::vector<std::int64_t>{1, 3, 5}));
    // The two rows ticked under the filter, Sita Store and Lakeside Mart. The customer in Butwal
    // was filtered out and must not be stored.
    EXPECT_EQ(stored[0].customerIds, (std::vector<std::string>{"c1", "c3"}));
    test::keepScreenshots(ui_.window.get(), QStringLiteral("route-list"), 420);
}

}  // namespace
}  // namespace tallyvo
