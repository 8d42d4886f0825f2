// The salesman's home and performance screen through their real widgets
// over an embedded database: the two layouts, the top bar and sidebar, the
// trip banner's start and close, the figures, and an offline first open.
// With TALLYVO_ARTIFACTS set, pictures of both screens are kept.

#include <tuple>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "components/shell_fakes.h"
#include "components/role_based_shell.h"
#include "core/page_registry.h"
#include "core/route_args.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/customers/receipt_entry_backend.h"
#include "screens/sales/sales_entry_backend.h"
#include "screens/sales/sales_pages.h"
#include "screens/salesman/performance_screen.h"
#include "screens/salesman/salesman_dashboard.h"
#include "screens/salesman/trip_close_screen.h"
#include "screens/screen_routes.h"
#include "services/firestore_service.h"
#include "services/incentive_service.h"
#include "services/local_storage_service.h"
#include "services/trip_service.h"
#include "support/artifacts.h"
#include "support/failing_database.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;

// Runs events until `done` holds or about six seconds pass. It never waits
// for the thread pool: a held query keeps a worker busy.
template <class Pred>
bool waitUntil(Pred done) {
    // Waiting through qWait keeps the event loop running, so results queued by worker threads
    // reach the widgets between two checks. The condition is asked once more at the end, so it
    // must be free of side effects.
    for (int i = 0; i < 400 && !done(); ++i) QTest::qWait(15);
    return done();
}

// The sales share one salesman, customer and product, so figures from several of them add up under
// the same keys. The single line is two units at half the total, which makes the product's value
// equal the sale's total.
SalesModel homeSale(const std::string& id, const DateTime& when, double total, double cash, double commission) {
    SalesModel s;
    s.id = id;
    s.businessId = "B1";
    s.invoiceNumber = "INV-" + id;
    s.saleDate = when;
    s.salesmanId = "s1";
    s.salesmanName = "Hari";
    s.customerId = "c1";
    s.customerName = "Sita Store";
    SalesLineItem l;
    l.productId = "rice";
    l.productName = "Basmati Rice";
    l.quantity = 2;
    l.unitPrice = total / 2;
    s.lineItems = {l};
    s.totalAmount = total;
    s.cashReceived = cash;
    s.creditAmount = total - cash;
    s.commissionAmount = commission;
    s.createdAt = s.updatedAt = when;
    return s;
}

// The services read and write through gate_, which can hold or fail a collection by name, while
// the tests put documents straight into db_. That lets a test add data or count documents even
// while the screen's own access is blocked. The context is given plain pointers, so the fixture
// must keep the services alive for as long as any page exists.
class SalesmanScreensTest : public ::testing::Test {
protected:
    SalesmanScreensTest() {
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "testdb");
        // Wraps the real database, and the Firestore service gets this wrapper, so a hold or
        // failure set here reaches the services built on it.
        gate_ = std::make_unique<test::FailingDatabase>(*db_);
        fs_ = std::make_unique<FirestoreService>(*gate_, ui_.session);
        local_ = std::make_unique<LocalStorageService>(dir_.path().toStdString() + "/device");
        local_->init();
        trips_ = std::make_unique<TripService>(*fs_, *local_);
        incentives_ = std::make_unique<IncentiveService>(*fs_);
        UserModel u = test::userWithRole(UserRole::salesman, "s1", "Hari");
        u.businessId = "B1";
        // The user must be in the session before the home opens, since the home is opened without
        // arguments and takes its salesman from there.
        ui_.session.user.emplace(u);
        ui_.ctx.firestore = fs_.get();
        ui_.ctx.localStorage = local_.get();
        ui_.ctx.trips = trips_.get();
        ui_.ctx.incentives = incentives_.get();
        ui_.ctx.syncStatus = &sync_;
        ui_.ctx.pages = &pages_;
        // Stand-ins for the screens the home opens, named after them.
        for (const char* name : {"OrderListScreen", "ReceiptEntryScreen", "SalesListScreen"})
            pages_.add(QString::fromLatin1(name), [name](AppContext&, const std::any&) -> QWidget* {
                // The object name lets a test tell which page was opened without building the real
                // screen and its data.
                auto* l = new QLabel(QString::fromLatin1(name));
                l->setObjectName(QString::fromLatin1(name));
                return l;
            });
        registerSalesmanPages(pages_);
        registerSalesmanRoutes(ui_.routes);
        // Login and the new sale are reached by route, not by page name, so their placeholders go
        // into the routes beside the salesman's real ones.
        for (const char* name : {"/login", "/sales/new"})
            ui_.routes.add(QString::fromLatin1(name), [name](AppContext&, const std::any&) -> QWidget* {
                return new QLabel(QString::fromLatin1(name));
            });
        // Tests start in the wide layout; those that need the narrow one resize for themselves.
        ui_.resizeTo(1200);
    }

    ~SalesmanScreensTest() override {
        // A test may end early with its query still held. Letting it go first frees the worker
        // that waits on it.
        gate_->hold("trips", false);
        // The pages go while the services they point to still exist; the members are destroyed
        // only after this body. Running the events afterwards clears what the closing pages left
        // queued.
        ui_.window.reset();
        settle();
    }

    // Replaces the whole page stack, so the home is the only page, and waits for its figures. This
    // does not cover the look for an active trip: with "trips" held the home still finishes
    // loading, which the start test relies on.
    SalesmanDashboard* openHome() {
        ui_.navigator->clearAndPush(QStringLiteral("/salesman"));
        auto* home = qobject_cast<SalesmanDashboard*>(ui_.navigator->topPage());
        EXPECT_NE(home, nullptr);
        EXPECT_TRUE(waitUntil([&] { return !home->isLoading(); }));
        return home;
    }

    // Searches all descendants by object name and gives null if there is none, which is how tests
    // check that an item is absent. Hidden widgets are found too, so being shown has to be asked
    // separately.
    template <class W = QWidget>
    W* find(QWidget* in, const char* name) {
        return in->findChild<W*>(QString::fromLatin1(name));
    }
    // A missing label gives a text naming it, so the comparison fails with a readable message
    // instead of a crash on a null pointer.
    QString text(QWidget* in, const char* name) {
        auto* l = find<QLabel>(in, name);
        return l ? l->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
    // Sends a real press and release, so a disabled button does nothing, as for a user. The
    // assertion inside leaves this helper alone: the calling test goes on after a missing button,
    // with the failure recorded.
    void click(QWidget* in, const char* name) {
        auto* b = find<QAbstractButton>(in, name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        QTest::qWait(10);
    }

    // Declared first, so the time is set before the services and widgets are built and is restored
    // after they are gone. The dates in the tests are chosen around this moment: 15 March is
    // today, February is last month.
    clock::ScopedNow now_{DateTime::local(2025, 3, 15, 10, 0)};
    // Stands before the database and the local storage because both keep their files in it;
    // members are destroyed in reverse order, so the folder goes after them.
    QTemporaryDir dir_;
    test::UiFixture ui_{1200, 800};
    testing::FakeSync sync_;
    PageRegistry pages_;
    // From here on each object takes a reference to one declared above it, so this order must be
    // kept for the destruction to run from the users back to what they use.
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<test::FailingDatabase> gate_;
    std::unique_ptr<FirestoreService> fs_;
    std::unique_ptr<LocalStorageService> local_;
    std::unique_ptr<TripService> trips_;
    std::unique_ptr<IncentiveService> incentives_;
};

TEST_F(SalesmanScreensTest, NarrowUpTo800PixelsAndTheChosenViewKeptWhenWideAgain) {
    SalesmanDashboard* home = openHome();
    EXPECT_EQ(home->salesman().salesmanId, "s1");  // no arguments: the signed-in salesman
    ASSERT_TRUE(home->isWide());
    EXPECT_TRUE(find(home, "salesmanSidebar")->isVisible());
    click(home, "topBarOrders");
    // The view's address is kept to compare after the resizes. An equal pointer later on means
    // that whatever state the view held was carried along.
    QWidget* orders = home->viewAt(6);
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->objectName(), "OrderListScreen");

    // 800 is the last narrow width and 801 the first wide one, so the two resizes stand on either
    // side of the limit.
    ui_.resizeTo(800);
    settle();
    EXPECT_FALSE(home->isWide());
    ASSERT_NE(home->shell(), nullptr);
    EXPECT_TRUE(home->shell()->isVisible());
    // The sidebar is hidden, not removed: the lookup still finds it.
    EXPECT_FALSE(find(home, "salesmanSidebar")->isVisible());
    EXPECT_TRUE(find(home, "todaySalesValue")->isVisible());  // the home view moved into the shell
    EXPECT_EQ(home->shell()->appBar()->title(), "Welcome, Hari");

    ui_.resizeTo(801);
    settle();
    EXPECT_TRUE(home->isWide());
    // The narrow layout showed the home view, but the choice made while wide is remembered and
    // comes back.
    EXPECT_EQ(home->selectedIndex(), 6);
    EXPECT_EQ(home->viewAt(6), orders);  // the same view, not made again
    EXPECT_TRUE(orders->isVisible());
}

TEST_F(SalesmanScreensTest, TopBarAndSidebarChooseViewsAndReceiptOpensOnTop) {
    SalesmanDashboard* home = openHome();
    // The top bar and the sidebar drive one selection, so the cases mix buttons of both. Ending on
    // view 0 leaves the home view showing, which the "Details" step further down needs.
    for (const auto& [button, index] : {std::pair{"topBarCustomers", 3}, std::pair{"topBarOrders", 6},
                                        std::pair{"salesmanView2", 2}, std::pair{"salesmanView0", 0}}) {
        SCOPED_TRACE(button);
        click(home, button);
        EXPECT_EQ(home->selectedIndex(), index);
        // Checks all the sidebar's items after each click, so an item that stays marked after
        // another is chosen is caught, also when the choice came from the top bar.
        for (int i : {0, 2, 3, 4, 5, 6})
            EXPECT_EQ(find(home, qPrintable(QStringLiteral("salesmanView%1").arg(i)))->property("selected").toBool(),
                      i == index)
                << i;
    }
    // Screens not built yet have no item.
    EXPECT_EQ(find(home, "salesmanView1"), nullptr);

    click(home, "topBarReceipt");
    // A receipt is a page on the navigator's stack, not a view inside the home, so the top page
    // changes.
    ASSERT_NE(ui_.navigator->topPage(), home);
    EXPECT_EQ(ui_.navigator->topPage()->objectName(), "ReceiptEntryScreen");
    ui_.navigator->pop(ui_.navigator->topPage());
    settle();

    // The tier card's "Details" opens the performance screen on top.
    click(home, "tierDetails");
    EXPECT_EQ(ui_.navigator->topName(), "/salesman/performance");
    EXPECT_NE(qobject_cast<PerformanceScreen*>(ui_.navigator->topPage()), nullptr);
    ui_.navigator->pop(ui_.navigator->topPage());
    settle();

    // Logout asks nothing.
    click(home, "salesmanLogout");
    EXPECT_EQ(ui_.navigator->topName(), "/login");
    // A depth of 1 shows that logging out emptied the stack: there is no home left underneath to
    // go back to.
    EXPECT_EQ(ui_.navigator->depth(), 1);
}

TEST_F(SalesmanScreensTest, AStartWaitsForTheTripLoadAndASecondPressIsIgnored) {
    // Held before the home opens, so that the first look for a trip cannot finish before the
    // button is checked.
    gate_->hold("trips", true);
    SalesmanDashboard* home = openHome();
    auto* start = find<QPushButton>(home, "startTripButton");
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->isVisible());
    EXPECT_FALSE(start->isEnabled());  // still looking for an active trip
    gate_->hold("trips", false);
    ASSERT_TRUE(waitUntil([&] { return start->isEnabled(); }));

    gate_->hold("trips", true);  // the start's own look is held
    // With the look held, the start stays in progress for as long as the test wants, so the second
    // press is certain to fall within it.
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_FALSE(start->isEnabled());
    QTest::mouseClick(start, Qt::LeftButton);
    gate_->hold("trips", false);
    // The strip is shown once the start has gone through, so the count below is taken after the
    // trip was written.
    ASSERT_TRUE(waitUntil([&] { return find(home, "activeTripStrip")->isVisible(); }));
    EXPECT_FALSE(start->isVisible());
    // Counted in the database itself, past the gate: one document means the second press started
    // no trip of its own.
    EXPECT_EQ(db_->collection("trips").get().size(), 1u);
}

TEST_F(SalesmanScreensTest, AFailedTripLoadIsTriedAgainWhenOnline) {
    // Fails the trips alone, so the figures load as usual and openHome can return.
    gate_->failing = "trips";
    sync_.online = false;
    SalesmanDashboard* home = openHome();
    auto* start = find<QPushButton>(home, "startTripButton");
    settle();
    // A failed look is not taken as "no trip": the start stays off until a look has succeeded,
    // since an active trip may exist that could not be read.
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(text(find(home, "syncBanner"), "syncBannerText"), "You're offline — data saved locally");
    // The failure is lifted before the status changes, because coming online is what sets off the
    // new look. The other way round it could fail again with nothing to trigger a third.
    gate_->failing.clear();
    // The arguments are syncing, online and pending, in that order, so this is online, idle and
    // two items waiting.
    sync_.set(false, true, 2);
    ASSERT_TRUE(waitUntil([&] { return start->isEnabled(); }));
    EXPECT_EQ(text(find(home, "syncBanner"), "syncBannerText"), "2 items pending sync");
    EXPECT_TRUE(find(find(home, "syncBanner"), "syncNowButton")->isVisible());
    click(find(home, "syncBanner"), "syncNowButton");
    // The fake counts forced syncs, so one click must ask for exactly one.
    EXPECT_EQ(sync_.forced, 1);
}

// Wide or narrow, the sync banner coming and going leaves the home's
// buttons where the pointer is.
TEST_F(SalesmanScreensTest, TheSyncBannerNeverMovesTheHomeUnderThePointer) {
    for (const int width : {1200, 600}) {
        ui_.resizeTo(width);
        // Online, idle and nothing pending shows no banner, so the position measured below is the
        // one without it.
        sync_.set(false, true, 0);
        SalesmanDashboard* home = openHome();
        auto* start = find<QPushButton>(home, "startTripButton");
        ASSERT_NE(start, nullptr);
        settle();
        // Taken relative to the window, so a shift of any parent between the button and the window
        // shows up as well.
        const QPoint at = start->mapTo(ui_.window.get(), QPoint(0, 0));
        // Goes through the syncing, pending and offline banners and ends with none, so appearing,
        // changing and leaving are all compared with the same starting point.
        for (const auto& [syncing, online, pending] :
             {std::tuple{true, true, 0}, {false, true, 2}, {false, false, 1}, {false, true, 0}}) {
            sync_.set(syncing, online, pending);
            settle();
            EXPECT_EQ(start->mapTo(ui_.window.get(), QPoint(0, 0)), at)
                << width << " " << syncing << online << pending;
        }
    }
}

TEST_F(SalesmanScreensTest, ATripClosedWithTrueReloadsTheFigures) {
    TripModel trip;
    trip.id = "t1";
    trip.businessId = "B1";
    trip.salesmanId = "s1";
    trip.status = TripStatus::active;
    trip.startTime = DateTime::local(2025, 3, 15, 8, 0);
    // Written before the home opens, so the first look finds a trip in progress that this program
    // did not start.
    db_->collection("trips").doc("t1").set(trip.toJson());
    SalesmanDashboard* home = openHome();
    ASSERT_TRUE(waitUntil([&] { return find(home, "activeTripStrip")->isVisible(); }));
    // Attached after the first load has ended, so the counts of 1 and 2 below are reloads alone.
    QSignalSpy loads(home, &SalesmanDashboard::loaded);

    click(home, "endTripButton");
    ASSERT_NE(qobject_cast<TripCloseScreen*>(ui_.navigator->topPage()), nullptr);
    ui_.navigator->pop(ui_.navigator->topPage());  // back without closing: reads again, as after any page
    ASSERT_TRUE(waitUntil([&] { return loads.count() == 1 && !home->isLoading(); }));

    // Added after the first reload has finished, so the amount checked at the end can only have
    // come from the second.
    db_->collection("sales").doc("a").set(homeSale("a", DateTime::local(2025, 3, 15, 9, 0), 1500, 500, 30).toJson());
    click(home, "endTripButton");
    // The true is the page's result, as the close screen would hand back after closing the trip.
    ui_.navigator->pop(ui_.navigator->topPage(), true);
    ASSERT_TRUE(waitUntil([&] { return loads.count() == 2 && !home->isLoading(); }));
    EXPECT_EQ(text(home, "todaySalesValue"), "Rs.1.5K");
}

TEST_F(SalesmanScreensTest, TheWideHomeShowsASaleOnComingBackOrOnRefresh) {
    SalesmanDashboard* home = openHome();
    ASSERT_TRUE(home->isWide());
    EXPECT_EQ(text(home, "todaySalesValue"), "Rs.0");

    // A sale entered on top: back on the home, it counts.
    click(home, "topBarSale");
    ASSERT_NE(ui_.navigator->topPage(), home);
    db_->collection("sales").doc("a").set(homeSale("a", DateTime::local(2025, 3, 15, 9, 0), 1500, 500, 30).toJson());
    ui_.navigator->pop(ui_.navigator->topPage());
    // Waits for the amount as well as for the loading to end: right after the page closes the
    // reload may not have begun, and isLoading alone could already be false.
    ASSERT_TRUE(waitUntil([&] { return !home->isLoading() && text(home, "todaySalesValue") == "Rs.1.5K"; }));

    // One made elsewhere (another device, a synchronised sale): the top
    // bar's refresh, the desktop's pull-down.
    db_->collection("sales").doc("b").set(homeSale("b", DateTime::local(2025, 3, 15, 9, 30), 500, 500, 10).toJson());
    click(home, "topBarRefresh");
    // 1,500 + 500: the first sale is still counted once after another read.
    ASSERT_TRUE(waitUntil([&] { return !home->isLoading() && text(home, "todaySalesValue") == "Rs.2.0K"; }));

    // Back to "Dashboard" from another view of the sidebar.
    db_->collection("sales").doc("c").set(homeSale("c", DateTime::local(2025, 3, 15, 9, 45), 1000, 0, 0).toJson());
    // The home has to be left first, so that the next click is a change back to it and not a click
    // on the view already chosen.
    click(home, "salesmanView2");
    click(home, "salesmanView0");
    // The third sale brings it to 1,500 + 500 + 1,000. It carries no cash, and sales figures count
    // credit in full.
    ASSERT_TRUE(waitUntil([&] { return !home->isLoading() && text(home, "todaySalesValue") == "Rs.3.0K"; }));
    test::keepScreenshots(ui_.window.get(), QStringLiteral("salesman-home-refresh"), 420);
}

// The home's charts cost the window's thread tens of milliseconds: a reload
// leaves the drawn view under its busy page and draws it once, with the
// figures it read.
TEST_F(SalesmanScreensTest, AReloadDrawsTheHomeOnceWithWhatItRead) {
    SalesmanDashboard* home = openHome();
    // The chart's address serves as the sign of a redraw: the same widget means the view was left
    // alone, another one means it was built again.
    QWidget* chart = find(home, "trendChart");
    ASSERT_NE(chart, nullptr);

    db_->collection("sales").doc("a").set(homeSale("a", DateTime::local(2025, 3, 15, 9, 0), 1500, 500, 30).toJson());
    // Keeps the reload unfinished, so the state in the middle of it can be checked without a race.
    gate_->hold("sales", true);
    click(home, "topBarRefresh");
    EXPECT_TRUE(home->isLoading());
    EXPECT_EQ(find(home, "trendChart"), chart);
    // Page 0 is the busy page and page 1 the drawn view. The old view stays in place behind it,
    // which is why its chart was still found.
    EXPECT_EQ(find<QStackedWidget>(home, "salesmanHomeBody")->currentIndex(), 0);

    gate_->hold("sales", false);
    ASSERT_TRUE(waitUntil([&] { return !home->isLoading(); }));
    EXPECT_EQ(text(home, "todaySalesValue"), "Rs.1.5K");
    EXPECT_NE(find(home, "trendChart"), nullptr);
    // The drawing after the read makes a new chart, so the figures and the chart both come from
    // the same data.
    EXPECT_NE(find(home, "trendChart"), chart);
    EXPECT_EQ(find<QStackedWidget>(home, "salesmanHomeBody")->currentIndex(), 1);
}

TEST_F(SalesmanScreensTest, ASaleOrReceiptJoinsOnlyItsOwnSalesmansTrip) {
    // Started through the service, so the service itself holds the trip as active; the backends
    // ask for it there.
    const TripModel trip = trips_->startTrip("s1", "Hari");
    // Hari's own sale and receipt go on his trip.
    EXPECT_EQ(salesBackendFor(ui_.ctx)->activeTripId(), trip.id);
    EXPECT_EQ(servicesReceiptBackend(ui_.ctx)->activeTripId(), trip.id);
    // Anyone else's on the same program (the accountant, another salesman,
    // nobody) does not, though the trip is still held.
    for (const auto& other : {std::optional<UserModel>(test::userWithRole(UserRole::accountant, "a1", "Gita")),
                              std::optional<UserModel>(test::userWithRole(UserRole::salesman, "s2", "Ram")),
                              std::optional<UserModel>()}) {
        ui_.session.user.reset();  // a user record is not assignable
        if (other) ui_.session.user.emplace(*other);
        // A new backend is made on each pass, so it works with the user who is in the session at
        // that moment.
        EXPECT_EQ(salesBackendFor(ui_.ctx)->activeTripId(), std::nullopt);
        EXPECT_EQ(servicesReceiptBackend(ui_.ctx)->activeTripId(), std::nullopt);
    }
    // The trip is still active at the end, so the empty answers above came from the user not
    // matching and not from a trip that had ended.
    ASSERT_TRUE(trips_->activeTrip());
}

TEST_F(SalesmanScreensTest, FiguresAndAnOfflineOpenThatKeepsTheLastOnes) {
    // Opened offline: the device's copies stand in, never zeros. The
    // morning's sale of 720 (500 on credit) is on the device, and so is his
    // customer as last read (2,000 owed before it was pushed).
    SalesModel morning = homeSale("d", DateTime::local(2025, 3, 15, 8, 0), 720, 220, 3.6);
    // Saved to the device alone. The database holds no sales and no customers yet, so the first
    // figures checked can have no other source.
    local_->saveSale(morning);
    CustomerModel cached;
    cached.id = "c1";
    cached.businessId = "B1";
    cached.name = "Sita Store";
    cached.createdBySalesmanId = "s1";
    cached.isActive = true;
    cached.outstandingBalance = 2'000;
    local_->saveCustomer(cached);
    // Failing the sales is enough to make the whole opening count as offline: the customer figures
    // come from the device too.
    gate_->failing = "sales";
    SalesmanDashboard* home = openHome();
    EXPECT_TRUE(find(home, "figuresNotUpdated")->isVisible());
    EXPECT_EQ(text(home, "figuresNotUpdated"), "Figures not updated: unavailable: backend unreachable");
    // Amounts under a thousand are shown in full, without the K.
    EXPECT_EQ(text(home, "todaySalesValue"), "Rs.720");
    EXPECT_EQ(text(home, "customersValue"), "1");
    EXPECT_EQ(text(home, "outstandingValue"), "Rs.2.5K");  // 2,000 + the unpushed 500
    test::keepScreenshots(ui_.window.get(), QStringLiteral("salesman-home-offline"), 420);

    // Today's sale and one in February, so that the growth has a last month to compare with.
    db_->collection("sales").doc("a").set(homeSale("a", DateTime::local(2025, 3, 15, 9, 0), 99'960, 60'000, 1500).toJson());
    db_->collection("sales").doc("b").set(homeSale("b", DateTime::local(2025, 2, 20, 9, 0), 50'000, 0, 0).toJson());
    CustomerModel c;
    c.id = "c1";
    c.businessId = "B1";
    c.name = "Sita Store";
    c.createdBySalesmanId = "s1";
    c.isActive = true;
    c.outstandingBalance = 2'500;
    db_->collection("customers").doc("c1").set(c.toJson());
    // The failure is lifted before the reload is asked for, so this read goes through.
    gate_->failing.clear();
    home->loadDashboardData();
    ASSERT_TRUE(waitUntil([&] { return !home->isLoading(); }));
    EXPECT_FALSE(find(home, "figuresNotUpdated")->isVisible());
    // 99,960 rounds to 100.0 thousand and keeps the K, as the unit is chosen before the rounding.
    // The morning's 720 is not in it: once the read succeeds, the database's sales replace the
    // device's copies.
    EXPECT_EQ(text(home, "todaySalesValue"), "Rs.100.0K");
    EXPECT_EQ(text(home, "commissionValue"), "Rs.1.5K");
    // The database's customer already owes 2,500, so the 500 from the device is not added a second
    // time.
    EXPECT_EQ(text(home, "outstandingValue"), "Rs.2.5K");
    EXPECT_EQ(text(home, "customersValue"), "1");
    // No targets are saved for this salesman, so the default first tier of 500,000 applies:
    // 500,000 - 99,960 = 400,040, shown as 4.0L. The arrow is put on by the card and is not part
    // of the shared hint.
    EXPECT_EQ(text(home, "tierHint"), "↗ Rs.4.0L more to reach Tier 1");
    // (99,960 - 50,000) / 50,000 = 99.92 %.
    EXPECT_EQ(text(home, "growthText"), "▲ 99.9% increase from last month");
    EXPECT_EQ(text(home, "cashCollectedValue"), "Rs.60,000");
    EXPECT_EQ(text(home, "topProductValue0"), "Rs.99,960");
    EXPECT_EQ(find(home, "recentSale0")->findChild<QLabel*>("recentSaleAmount")->text(), "Rs.99,960");
    // February's sale is the second recent one: the list is not limited to this month.
    EXPECT_NE(find(home, "recentSale1"), nullptr);
    test::keepScreenshots(ui_.window.get(), QStringLiteral("salesman-home"), 760);

    // Offline again: the figures stay, with the orange line.
    gate_->failing = "sales";
    home->loadDashboardData();
    ASSERT_TRUE(waitUntil([&] { return !home->isLoading(); }));
    EXPECT_TRUE(find(home, "figuresNotUpdated")->isVisible());
    // The last figures read are kept. Falling back to the device again would show its sale of 720
    // in their place.
    EXPECT_EQ(text(home, "todaySalesValue"), "Rs.100.0K");
    EXPECT_EQ(text(home, "customersValue"), "1");
}

IncentiveConfigModel marchTargets() {
    IncentiveConfigModel c;
    c.id = "cfg";
    c.salesmanId = "s1";
    c.month = 3;
    c.year = 2025;
    // Tier 2 is listed before Tier 1 on purpose of order: the screen has to sort by target. Each
    // entry is a name, a sales target, a commission target of 0, which stands for none, and a
    // bonus.
    c.tiers = {{"Tier 2", 80'000, 0, 2'500}, {"Tier 1", 50'000, 0, 1'000}};
    return c;
}

TEST_F(SalesmanScreensTest, PerformanceOfAMonthWithTiersThenOfOneWithout) {
    fs_->saveIncentiveConfig(marchTargets());
    // 60,000 lies between the two targets, so Tier 1 is reached and Tier 2 is next.
    db_->collection("sales").doc("a").set(homeSale("a", DateTime::local(2025, 3, 3, 9, 0), 60'000, 60'000, 900).toJson());
    db_->collection("sales").doc("b").set(homeSale("b", DateTime::local(2025, 2, 3, 9, 0), 1'000, 0, 0).toJson());
    auto* screen = new PerformanceScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, true);
    // Waits for the content as well as for the loading to end, because the labels read below are
    // made when the result is drawn.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && find(screen, "perfTotalSales"); }));
    // Nobody chose a month, so this is the month of the clock set by the fixture.
    EXPECT_EQ(screen->selectedMonth(), 3);
    EXPECT_EQ(text(screen, "perfTotalSales"), "Rs.60,000");
    // The commission of 900 plus Tier 1's bonus of 1,000.
    EXPECT_EQ(text(screen, "perfEarnings"), "Rs.1,900");
    EXPECT_EQ(text(screen, "perfTierBadge"), "★ Tier 1 (+ Rs.1,000.00)");
    ASSERT_NE(find(screen, "tierGraphCard"), nullptr);
    // The same gap of 80,000 - 60,000 is shown twice, shortened in the hint and in full in the
    // next level's card below.
    EXPECT_EQ(text(screen, "tierHint"), "↗ Rs.20.0K more to reach Tier 2");
    EXPECT_EQ(text(find(screen, "salesProgressCard"), "progressFooter"), "Target: Rs.80,000");
    EXPECT_EQ(text(screen, "nextLevelSell"), "→ Sell Rs.20,000 more");
    // Tier 2 asks for no commission, so there is no line about earning more.
    EXPECT_EQ(find(screen, "nextLevelEarn"), nullptr);
    test::keepScreenshots(ui_.window.get(), QStringLiteral("salesman-performance"), 760);

    auto* month = find<QComboBox>(screen, "performanceMonth");
    ASSERT_NE(month, nullptr);
    // Attached after March has loaded, so a count of 1 means that February's load has finished.
    QSignalSpy loads(screen, &PerformanceScreen::loaded);
    screen->changeMonth(2);
    ASSERT_TRUE(waitUntil([&] { return loads.count() == 1; }));
    // The month was changed through the screen and not through the box, so the box has to be
    // brought in line with it.
    EXPECT_EQ(month->currentText(), "February");
    EXPECT_EQ(text(screen, "perfTotalSales"), "Rs.1,000");
    EXPECT_EQ(text(screen, "noTargets"), "No targets set for this month");
    EXPECT_EQ(find(screen, "tierGraphCard"), nullptr);  // not March's tiers
    EXPECT_EQ(find(screen, "topTierReached"), nullptr);
    // With no tiers there is no target to measure against, so the progress card is left out and
    // not drawn empty.
    EXPECT_EQ(find(screen, "salesProgressCard"), nullptr);
}

}  // namespace
}  // namespace tallyvo
