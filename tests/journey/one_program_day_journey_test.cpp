// Several people on one program through its own start-up: Hari starts his
// trip, takes a receipt and signs out; Gita the accountant takes a receipt
// on the same program, which stays off Hari's trip; Hari's close counts his
// own receipt only. Then the owner reads his bell's entries in the inbox
// from the panel and clears the badge, and both the owner and Gita reach
// the recent transactions from their homes in one click.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "components/dialogs.h"
#include "components/notification_bell.h"
#include "core/theme.h"
#include "journey/journey_support.h"
#include "support/artifacts.h"
#include "main/main_window.h"
#include "main/startup.h"
#include "platform/device/credential_store.h"
#include "screens/customers/receipt_entry_screen.h"
#include "screens/owner/notification_overlay.h"
#include "screens/owner/owner_dashboard.h"
#include "screens/sales/recent_transactions_screen.h"
#include "screens/sales/recent_transactions_view.h"
#include "screens/salesman/salesman_dashboard.h"
#include "screens/salesman/trip_close_screen.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"
#include "services/trip_service.h"

namespace tallyvo {
namespace {

using namespace journey;

// Both seed and signInAs use this address: every person first signs in to the one company account,
// and the staff code and phone then tell them apart.
constexpr const char* kEmail = "office@one-program.example";

// Two steps: the company's email and password lead to the staff login, where code and phone pick
// the person. It returns without waiting for a home page, since that differs by role; the caller
// waits for its own. A failed ASSERT here leaves only this helper, so that wait in the caller is
// also what stops the test.
void signInAs(Journey& j, const char* staffCode, const char* phone) {
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));
    j.type("loginEmail", QString::fromLatin1(kEmail));
    j.type("loginPassword", "secret12");
    j.click("loginButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/staff-login"; }));
    // The page can be on top before its button takes clicks, so typing starts only once the button
    // is enabled.
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("staffLoginButton")->isEnabled(); }));
    j.type("staffCode", QString::fromLatin1(staffCode));
    j.type("staffPhone", QString::fromLatin1(phone));
    j.click("staffLoginButton");
}

// The owner's company account, Hari the salesman, Gita the accountant and
// Hari's customer.
void seed(AppServices& services) {
    AuthService& auth = *services.auth;
    const std::optional<UserModel> made = journey::addOwner(auth, kEmail, "onefirm");
    ASSERT_TRUE(made);
    const UserModel& owner = *made;

    DocumentDatabase& db = services.firestore->database();
    // The ids given here are matched again later: the customer names "salesman-hari" as its
    // creator, and the test finds Gita's receipt by "accountant-gita".
    journey::addStaff(db, owner, "salesman-hari", "Hari Bahadur", "9811111111", "HARI0001", UserRole::salesman);
    journey::addStaff(db, owner, "accountant-gita", "Gita Karki", "9822222222", "GITA0001", UserRole::accountant);

    CustomerModel c;
    c.id = "ram-traders";
    c.businessId = "onefirm";
    c.name = "Ram Traders";
    c.phone = "9851222333";
    c.outstandingBalance = 5'000;
    c.createdBySalesmanId = "salesman-hari";
    c.isActive = true;
    c.createdAt = c.updatedAt = clock::now();
    db.collection("customers").doc(c.id).set(c.toJson());
    // Leaves nobody signed in after the seeding, as the first signInAs expects to meet the login
    // page.
    auth.signOut();
}

// A cash receipt from the receipt entry on top: the customer picked by a
// click on its row, the amount typed, saved, the SMS offer skipped.
void takeReceipt(Journey& j, Navigator& nav, const QString& amount) {
    // The caller has already clicked whatever opens the entry; this waits for it to reach the top
    // and, at the end, pops it so that the caller's home is on top again. As the ASSERTs return
    // only from here, callers check HasFatalFailure afterwards.
    ReceiptEntryScreen* entry = nullptr;
    // The cast gives null while another page is on top, so the assignment serves as the condition
    // and leaves the pointer set once the wait succeeds.
    ASSERT_TRUE(waitFor([&] { return (entry = qobject_cast<ReceiptEntryScreen*>(nav.topPage())); }));
    ASSERT_TRUE(waitFor([&] { return !entry->isLoading(); }));
    j.click("customerField", entry);
    AppDialog* picker = nullptr;
    ASSERT_TRUE(waitFor([&] { return (picker = entry->findChild<AppDialog*>(QStringLiteral("customerPicker"))); }));
    // The click below goes to a position on screen, so the dialog's window has to be exposed
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    auto* list = picker->findChild<QListWidget*>(QStringLiteral("customerList"));
    ASSERT_TRUE(list && list->count() > 0);
    // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
    // list itself. Row 0 is enough because the seed adds a single customer.
    test::userClick(list->viewport(), list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(waitFor([&] { return entry->chosenCustomer().has_value(); }));
    j.type("amountField", amount, entry);
    test::keepScreenshots(entry->window(), QStringLiteral("receipt-entry"));
    j.click("saveReceiptButton", entry);
    AppDialog* saved = nullptr;
    ASSERT_TRUE(waitFor([&] { return (saved = entry->findChild<AppDialog*>(QStringLiteral("receiptSavedDialog"))); }));
    j.click("skipButton", saved);
    test::settle();
    nav.pop(entry);
    test::settle();
}

// One window and one set of services last through all four sign-ins, so anything a user leaves
// behind in memory would reach the next one. The order matters: Hari signs out with his trip still
// open, Gita's receipt falls in between, and the later counts of two rest on exactly these two
// receipts.
TEST(OneProgramDayJourney, EachUsersWorkStaysHisOwn) {
    journey::Program p;
    p.start({.size = {1280, 860}, .memoryCredentials = true, .seed = [](AppServices& s) { seed(s); }});
    // A fatal failure inside start ends only start; without this return the test would go on to
    // use a window that may not exist.
    if (::testing::Test::HasFatalFailure()) return;
    auto& services = p.services;
    MainWindow& window = *p.window;
    Journey j(window);
    Navigator& nav = window.navigator();
    TripService& trips = *services->trips;

    // Hari starts his trip and collects Rs.1,000 from the home's "Collect".
    signInAs(j, "HARI0001", "9811111111");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/salesman"; }));
    auto* home = qobject_cast<SalesmanDashboard*>(nav.topPage());
    ASSERT_NE(home, nullptr);
    // The button is looked up afresh on each poll, since it may not exist until the home has
    // loaded.
    ASSERT_TRUE(waitFor([&] {
        auto* start = home->findChild<QWidget*>(QStringLiteral("startTripButton"));
        return !home->isLoading() && start && start->isVisible() && start->isEnabled();
    }));
    j.click("startTripButton", home);
    ASSERT_TRUE(waitFor([&] { return trips.activeTrip().has_value() && !trips.isLoading(); }));
    // Copied now because signing out clears the active trip; the id is needed later to read the
    // stored trip while Gita is signed in.
    const std::string tripId = trips.activeTrip()->id;
    j.click("quickCollect", home);
    takeReceipt(j, nav, QStringLiteral("1000"));
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(trips.activeTrip()->receiptIds.size(), 1u);

    // Signed out: nothing of his trip stays on the program.
    j.click("salesmanLogout", home);
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));
    // Only the service's memory must be empty. The trip itself stays open in the database, where
    // Hari picks it up at his next sign-in.
    EXPECT_FALSE(trips.activeTrip().has_value());

    // Gita takes Rs.940 on the same program.
    signInAs(j, "GITA0001", "9822222222");
    ASSERT_TRUE(waitFor([&] { return accountantHomeShown(j); }));
    j.click("shellReceiptEntry");
    takeReceipt(j, nav, QStringLiteral("940"));
    if (::testing::Test::HasFatalFailure()) return;
    DocumentDatabase& db = services->firestore->database();
    const auto receipts = db.collection("receipts").get().docs();
    ASSERT_EQ(receipts.size(), 2u);
    for (const auto& r : receipts) {
        const Json d = r.data();
        // A missing tripId and a null one both count as a receipt that belongs to no trip.
        if (d["salesmanId"] == "accountant-gita") {
            EXPECT_TRUE(!d.contains("tripId") || d["tripId"].is_null());
        }
    }
    // Read from the database, as the service holds no trip of Hari's now. One id means only his
    // Rs.1,000 is listed; two would mean Gita's Rs.940 had joined it.
    EXPECT_EQ(TripModel::fromJson(db.collection("trips").doc(tripId).get().data()).receiptIds.size(), 1u);

    // Recent transactions, one click from Gita's home.
    ASSERT_TRUE(waitFor([&] { return accountantHomeShown(j); }));
    QTest::qWait(200);
    window.grab().save(artifact("accountant-home-cards.png"));
    window.resize(420, 860);
    QTest::qWait(250);
    window.grab().save(artifact("accountant-home-cards-narrow.png"));
    window.resize(1280, 860);
    QTest::qWait(150);
    j.click("accountantCard32");
    RecentTransactionsScreen* feed = nullptr;
    ASSERT_TRUE(waitFor([&] { return (feed = qobject_cast<RecentTransactionsScreen*>(nav.topPage())); }));
    // The feed is not limited to the viewer's own work: Gita sees Hari's receipt beside hers,
    // which makes two.
    ASSERT_TRUE(waitFor([&] { return feed->view()->shownEntries().size() == 2; }));
    nav.pop(feed);
    test::settle();
    j.click("shellLogout");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));

    // Hari's close expects his own Rs.1,000 only.
    signInAs(j, "HARI0001", "9811111111");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/salesman"; }));
    // Fetched again, because the earlier pointer belongs to the home that left the navigator when
    // Hari signed out.
    home = qobject_cast<SalesmanDashboard*>(nav.topPage());
    ASSERT_NE(home, nullptr);
    // The end button also shows that the open trip was loaded again after the sign-out had cleared
    // it.
    ASSERT_TRUE(waitFor([&] {
        auto* end = home->findChild<QWidget*>(QStringLiteral("endTripButton"));
        return !home->isLoading() && end && end->isVisible();
    }));
    j.click("endTripButton", home);
    auto* close = qobject_cast<TripCloseScreen*>(nav.topPage());
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(waitFor([&] { return !close->isLoadingReturnGoods(); }));
    // Had Gita's receipt been counted, this would read Rs.1,940.00.
    EXPECT_EQ(close->findChild<QLabel*>(QStringLiteral("summaryExpectedCash"))->text(), "Rs.1,000.00");
    j.type("cashDepositField", "1000", close);
    test::settle();
    // A deposit of 1,000 against an expected 1,000 leaves a difference of nothing, so the word
    // must not be the one for a shortage.
    EXPECT_NE(close->findChild<QLabel*>(QStringLiteral("shortageWord"))->text(), "Shortage");
    QTest::qWait(200);
    window.grab().save(artifact("one-program-trip-close.png"));
    // The close is filled in but not submitted; the page is popped so that the home's logout can
    // be clicked.
    nav.pop(close);
    test::settle();
    j.click("salesmanLogout", home);
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));

    // The owner: both receipts rang his bell. The panel opens the inbox,
    // where "Mark all as read" clears the badge.
    signInAs(j, "SITA0001", "9801234567");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));
    auto* console = qobject_cast<OwnerDashboard*>(nav.topPage());
    ASSERT_NE(console, nullptr);
    NotificationBell* bell = nullptr;
    // One entry for each receipt, Hari's and Gita's, gives two. The bell is sought on each poll
    // because the console may still be building.
    ASSERT_TRUE(waitFor([&] {
        bell = console->findChild<NotificationBell*>();
        return bell && bell->count() == 2;
    }));
    auto* badge = bell->findChild<QLabel*>(QStringLiteral("notificationBadge"));
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), "2");
    QTest::mouseClick(bell->findChild<QAbstractButton*>(QStringLiteral("notificationBell")), Qt::LeftButton);
    NotificationOverlay* panel = nullptr;
    ASSERT_TRUE(waitFor([&] {
        panel = window.findChild<NotificationOverlay*>();
        return panel && !panel->isLoading();
    }));
    QTest::qWait(150);
    window.grab().save(artifact("owner-panel-inbox-button.png"));

    QTest::mouseClick(panel->findChild<QAbstractButton*>(QStringLiteral("notificationInboxButton")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return nav.topPage() && nav.topPage()->objectName() == "notificationInboxScreen"; }));
    QWidget* inbox = nav.topPage();
    // Counts by object name prefix on every call, so the wait below sees cards that are added
    // after the page opens.
    const auto cards = [inbox] {
        int n = 0;
        for (auto* w : inbox->findChildren<QWidget*>())
            if (w->objectName().startsWith(QLatin1String("inboxCard_"))) ++n;
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return cards() == 2; }));
    QTest::qWait(150);
    window.grab().save(artifact("owner-inbox.png"));
    j.click("inboxMarkAll", inbox);
    // The console stays beneath the inbox in the navigator, so the bell found earlier can still be
    // asked for its count.
    ASSERT_TRUE(waitFor([&] { return bell->count() == 0; }));
    // isHidden asks about the badge itself. A check that isVisible is false would also pass merely
    // because the inbox covers the console.
    EXPECT_TRUE(badge->isHidden());
    nav.pop(inbox);
    test::settle();

    // Recent transactions, one click from the owner's console.
    j.click("sidebarItem32", console);
    RecentTransactionsScreen* ownerFeed = nullptr;
    // In the owner's console the feed is a page shown inside the console, so it comes from
    // shownPage; at Gita's home it was the navigator's top page.
    ASSERT_TRUE(waitFor([&] { return (ownerFeed = qobject_cast<RecentTransactionsScreen*>(console->shownPage())); }));
    ASSERT_TRUE(waitFor([&] { return ownerFeed->view()->shownEntries().size() == 2; }));
    QTest::qWait(200);
    window.grab().save(artifact("owner-recent-transactions.png"));
    // At a phone's width it is the bottom bar's "Transactions" tab.
    window.resize(420, 860);
    test::settle();
    QAbstractButton* tab = nullptr;
    // The bottom bar belongs to the narrow layout, so the tab is waited for until the resize has
    // made it visible.
    ASSERT_TRUE(waitFor([&] { return (tab = console->findChild<QAbstractButton*>(QStringLiteral("ownerTab3"))) && tab->isVisible(); }));
    QTest::mouseClick(tab, Qt::LeftButton);
    // Asked of the console again, since the pointer from the wide layout need not be the page this
    // tab shows.
    ASSERT_TRUE(waitFor([&] { return (ownerFeed = qobject_cast<RecentTransactionsScreen*>(console->shownPage())); }));
    ASSERT_TRUE(waitFor([&] { return ownerFeed->view()->shownEntries().size() == 2; }));
    QTest::qWait(250);
    window.grab().save(artifact("owner-recent-transactions-narrow.png"));

    // The narrow Dashboard tab's bell: the panel fits and offers the inbox.
    QTest::mouseClick(console->findChild<QAbstractButton*>(QStringLiteral("ownerTab0")), Qt::LeftButton);
    test::settle();
    auto* narrowBell = console->findChild<QAbstractButton*>(QStringLiteral("notificationBell"));
    ASSERT_NE(narrowBell, nullptr);
    QTest::mouseClick(narrowBell, Qt::LeftButton);
    // The panel is sought anew in the window, as the pointer from the wide layout belongs to the
    // earlier opening.
    ASSERT_TRUE(waitFor([&] {
        panel = window.findChild<NotificationOverlay*>();
        return panel && !panel->isLoading();
    }));
    auto* inboxButton = panel->findChild<QAbstractButton*>(QStringLiteral("notificationInboxButton"));
    ASSERT_NE(inboxButton, nullptr);
    QTest::qWait(200);
    window.grab().save(artifact("owner-panel-inbox-button-narrow.png"));
    QTest::mouseClick(inboxButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return nav.topPage() && nav.topPage()->objectName() == "notificationInboxScreen"; }));
}

}  // namespace
}  // namespace tallyvo
