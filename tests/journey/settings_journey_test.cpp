// Settings, notifications and month closing through the program's own
// start-up: the owner switches the language from the settings page, opens
// the notification switches, checks for updates, closes last month and
// opens its detail; the accountant opens the settings page (no commission
// row) and the inbox from the bell of his home. With TALLYVO_ARTIFACTS set
// (run under Xvfb) each step is kept as a picture, wide and narrow.

#include <QApplication>
#include <QTemporaryDir>

#include "core/page_registry.h"
#include "core/theme.h"
#include "journey/journey_support.h"
#include "l10n/language_provider.h"
#include "main/startup.h"
#include "models/customer_model.h"
#include "screens/settings/monthly_closing_screen.h"
#include "screens/settings/notification_inbox_screen.h"
#include "screens/settings/notification_settings_screen.h"
#include "screens/settings/settings_screen.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"
#include "services/notification_service.h"

namespace tallyvo {
namespace {

using namespace journey;

// Drives the whole program through its window in one long test, and checks both what the pages
// show and what the services hold. Customers, figures, the version document, the accountant and
// his notifications are seeded after the owner's sign-up and before the pages that read them open.
// Each step starts where the step before left the window, so most waits are fatal and the order
// cannot be changed freely. The owner's part ends with a logout, and the accountant then signs in
// to the same business. Rows are clicked near their top left corner, at (10, 10), and a missing
// row is reported instead of clicked.
void tapSettingsRow(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 10));
}

// Searches the window's whole object tree by object name, so a dialog that has the window among
// its parents is found as well as a page's widget. The result is null when nothing has that name
// or when the widget is of another class than W.
template <class W = QWidget>
W* findIn(QWidget& window, const char* name) {
    return window.findChild<W*>(QString::fromLatin1(name));
}

TEST(SettingsJourney, OwnerAndAccountantUseSettingsInboxAndMonthClosing) {
    Program p;
    p.start({.size = {1280, 820}});
    // A failed ASSERT inside a helper only leaves that helper. The test has to look at the flag
    // itself before it uses the window that start() was to make.
    if (::testing::Test::HasFatalFailure()) return;
    auto& services = p.services;
    MainWindow& window = *p.window;
    Journey j(window);
    signUpAndSignIn(j, Owner{"Mirvelo Traders", "Sita Sharma", "sita@mirvelo.com", "9801234567", "secret12"});
    if (::testing::Test::HasFatalFailure()) return;
    AppContext& ctx = window.context();
    FirestoreService& fs = *services->firestore;
    // Copied by value, because the signed-in user changes later in the test while the owner's id
    // is still needed to find his stored settings.
    const UserModel owner = *services->auth->currentUser();
    const std::string business = owner.businessId;

    // A business with customers, last month's figures, a published version
    // and an accountant.
    const DateTime now = clock::now();
    // January has no earlier month in its own year: January 2025 gives 2024 and 12, while March
    // 2025 gives 2025 and 2.
    const auto [lastYear, lastMonth] = now.month() == 1 ? std::pair{now.year() - 1, 12}
                                                        : std::pair{now.year(), now.month() - 1};
    const char* const shops[] = {"ram-kirana", "sita-general", "hari-traders", "laxmi-store"};
    // The four balances are 12500, 8500, 4500 and 500, so each customer still owes something. The
    // closing is later expected to hold four customer balances, so a shop added here changes that
    // number too.
    for (int i = 0; i < 4; ++i) {
        CustomerModel c;
        c.id = shops[i];
        c.businessId = business;
        c.name = shops[i];
        c.isActive = true;
        c.outstandingBalance = 12500.0 - i * 4000;
        fs.database().collection("customers").doc(c.id).set(c.toJson());
    }
    char day[16];
    // The month and day are padded to two digits, as in 2025-02-10: ten characters and the end
    // mark, well within the buffer. The 10th exists in every month.
    std::snprintf(day, sizeof day, "%04d-%02d-10", lastYear, lastMonth);
    // One day's figures stand for the whole of last month, so the closing's totals must equal
    // them. The key joins the business id and the day with an underscore.
    fs.database().collection("daily_stats").doc(business + "_" + day).set(
        Json{{"totalSales", 184500.0}, {"totalPurchases", 120000.0}, {"totalExpenses", 18250.0}});
    // The update dialog is expected to name just the host of updateUrl, without scheme or path, so
    // a change of the address here changes the text checked below.
    fs.database().collection("app_config").doc("version").set(
        Json{{"latestVersion", "9.0.0"}, {"latestBuildNumber", 90}, {"updateUrl", "https://downloads.example.com/tallyvo"},
             {"releaseNotes", "Month closing detail\nFaster inbox"}});
    // The staff code and phone set here are the ones typed at the staff login further down. His id
    // is also the receiver of the two notifications.
    UserModel accountant;
    accountant.id = "acc-anu";
    accountant.name = "Anu Karki";
    accountant.phone = "9823456789";
    accountant.staffCode = "ANU123";
    accountant.businessId = business;
    accountant.role = UserRole::accountant;
    fs.createUser(accountant);
    // Sent while the owner is signed in and the accountant has yet to appear, so his inbox must
    // find both when he opens it later.
    services->notifications->sendNotification("acc-anu", "New Order", "Ram Kirana ordered 12 items", "order", Json::object());
    services->notifications->sendNotification("acc-anu", "Payment received", "Rs.5,000 from Sita General", "receipt",
                                              Json::object());

    // The owner's settings page, then Nepali and back.
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("sidebarItem2") != nullptr; }));
    j.click("sidebarItem2");
    ASSERT_TRUE(waitFor([&] { return findIn(window, "settingsScreen") != nullptr; }));
    // The same lookup must give null for the accountant at the end of the test; finding the row
    // here shows that the name is right.
    EXPECT_NE(findIn(window, "settingsCommission"), nullptr);
    picture(&window, "settings-owner");
    tapSettingsRow(findIn(window, "settingsLanguage"));
    ASSERT_TRUE(waitFor([&] { return ctx.language->languageCode() == QStringLiteral("ne"); }));
    // The language code changing does not yet prove that the page has followed. The label is
    // looked up again at each try, so no pointer is kept while the page redraws.
    ASSERT_TRUE(waitFor([&] {
        auto* t = findIn<QLabel>(window, "settingsLanguageText");
        return t && t->text() == QStringLiteral("नेपाली (Nepali)");
    }));
    picture(&window, "settings-owner-ne");
    tapSettingsRow(findIn(window, "settingsLanguage"));
    // English has to be back before going on, since later steps compare English texts and look up
    // a menu entry by its English name.
    ASSERT_TRUE(waitFor([&] { return ctx.language->languageCode() == QStringLiteral("en"); }));

    // Notifications, from the settings row.
    ASSERT_TRUE(waitFor([&] { return findIn(window, "settingsNotifications") != nullptr; }));
    tapSettingsRow(findIn(window, "settingsNotifications"));
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("prefStock") != nullptr; }));
    picture(&window, "notification-settings-owner");
    j.click("prefDaily");
    // The stored document is read only after the screen has finished saving; read at once, it
    // could still hold the old value.
    ASSERT_TRUE(waitFor([&] {
        auto* s = window.findChild<NotificationSettingsScreen*>();
        return s && !s->isSaving();
    }));
    EXPECT_EQ(fs.database().collection("users").doc(owner.id).collection("settings").doc("notifications").get().data()
                  ["dailySummary"],
              false);
    window.navigator().pop(j.top());
    test::settle();

    // The update check.
    ASSERT_TRUE(waitFor([&] { return findIn(window, "settingsCheckUpdate") != nullptr; }));
    QTest::mouseClick(findIn<QAbstractButton>(window, "settingsCheckUpdate"), Qt::LeftButton);
    QDialog* update = nullptr;
    // The assignment inside the condition keeps the dialog that was found, so the pointer can be
    // used once the wait is over.
    ASSERT_TRUE(waitFor([&] { return (update = findIn<QDialog>(window, "updateDialog")) != nullptr; }));
    EXPECT_EQ(findIn<QLabel>(window, "updateHost")->text(), "Opens downloads.example.com in your browser");
    picture(update, "update-available");
    j.click("updateLater", update);
    test::settle();

    // Month closing: last month, then its detail.
    j.click("sidebarItem47");
    // Being present is not enough: Qt ignores a click on a disabled button, and the confirm dialog
    // would then never come.
    ASSERT_TRUE(waitFor([&] {
        auto* b = findIn<QPushButton>(window, "closeLastMonth");
        return b && b->isEnabled();
    }));
    QTest::mouseClick(findIn<QPushButton>(window, "closeLastMonth"), Qt::LeftButton);
    QDialog* confirm = nullptr;
    ASSERT_TRUE(waitFor([&] { return (confirm = findIn<QDialog>(window, "closeMonthDialog")) != nullptr; }));
    picture(confirm, "close-month-confirm");
    j.click("closeMonthConfirm", confirm);
    // The month is not padded here, unlike in the seeded key: February 2025 gives
    // closingCard_2025_2.
    const QString cardName = QStringLiteral("closingCard_%1_%2").arg(lastYear).arg(lastMonth);
    ASSERT_TRUE(waitFor([&] { return window.findChild<QWidget*>(cardName) != nullptr; }));
    auto closings = fs.getMonthlyClosings();
    // Fatal, because the next lines read the first element.
    ASSERT_EQ(closings.size(), 1u);
    EXPECT_EQ(closings[0].totalSales, 184500.0);
    EXPECT_EQ(closings[0].customerBalances.size(), 4u);
    picture(&window, "monthly-closing");
    tapSettingsRow(window.findChild<QWidget*>(cardName));
    QDialog* detail = nullptr;
    ASSERT_TRUE(waitFor([&] { return (detail = findIn<QDialog>(window, "closingDetail")) != nullptr; }));
    // Sales less purchases and expenses: 184,500 - 120,000 - 18,250 = 46,250.
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("detailNetValue"))->text(), "▲ Rs.46,250");
    picture(detail, "monthly-closing-detail");
    j.click("dialogOk", detail);
    test::settle();

    // Narrow: the settings tab and the closing page from the drawer.
    narrowToConsoleHome(j, window, 420, 820);
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("ownerMenuButton") != nullptr; }));
    j.click("ownerMenuButton");
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("drawerPage47") != nullptr; }));
    j.click("drawerPage47");
    // Searched under the top page and not the whole window, so a card left on another page cannot
    // satisfy the wait.
    ASSERT_TRUE(waitFor([&] { return j.top() && j.top()->findChild<QWidget*>(cardName) != nullptr; }));
    picture(&window, "monthly-closing-narrow");
    window.navigator().pop(j.top());
    test::settle();
    j.click("ownerMenuButton");
    // The settings entry of the drawer may bear either name; whichever is there is clicked.
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("drawerTab2") != nullptr || j.find<QWidget>("drawerPage2"); }));
    j.click(j.find<QWidget>("drawerTab2") ? "drawerTab2" : "drawerPage2");
    ASSERT_TRUE(waitFor([&] { return findIn(window, "settingsScreen") != nullptr; }));
    picture(&window, "settings-owner-narrow");
    // The next step uses the sidebar, so the window is made wide again and the page stack starts
    // afresh from the owner's home.
    window.resize(1280, 820);
    window.navigator().clearAndPush(QStringLiteral("/owner"));
    test::settle();

    // Logout from the settings page; the accountant signs in.
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("sidebarItem2") != nullptr; }));
    j.click("sidebarItem2");
    ASSERT_TRUE(waitFor([&] { return findIn(window, "settingsLogout") != nullptr; }));
    tapSettingsRow(findIn(window, "settingsLogout"));
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));
    // The first login is the business's own, with the owner's e-mail. Who is signed in is then
    // settled by the staff code and phone on the second page.
    j.type("loginEmail", QStringLiteral("sita@mirvelo.com"));
    j.type("loginPassword", QStringLiteral("secret12"));
    j.click("loginButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/staff-login"; }));
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("staffLoginButton")->isEnabled(); }));
    j.type("staffCode", QStringLiteral("ANU123"));
    j.type("staffPhone", QStringLiteral("9823456789"));
    j.click("staffLoginButton");
    ASSERT_TRUE(waitFor([&] {
        const auto user = services->auth->currentUser();
        return user && user->role == UserRole::accountant && accountantHomeShown(j);
    }));
    picture(&window, "accountant-home");
    window.context().language->setLocale(QStringLiteral("ne"));
    window.resize(420, 820);
    test::settle();
    picture(&window, "accountant-home-narrow-ne");
    // The menu entry "Dashboard" is found by its English text later, so the language must be set
    // back after the picture.
    window.context().language->setLocale(QStringLiteral("en"));
    window.resize(1280, 800);
    test::settle();

    // His home in the role shell: the bell opens the inbox.
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("notificationBell") != nullptr; }));
    j.click("notificationBell");
    NotificationInboxScreen* inbox = nullptr;
    ASSERT_TRUE(waitFor([&] { return (inbox = window.findChild<NotificationInboxScreen*>()) != nullptr; }));
    // Two titles, one for each seeded notification.
    ASSERT_TRUE(waitFor([&] { return inbox->findChildren<QLabel*>(QStringLiteral("inboxTitle")).size() == 2; }));
    picture(&window, "inbox-accountant");
    window.resize(420, 820);
    test::settle();
    picture(&window, "inbox-accountant-narrow");
    window.resize(1280, 800);
    ASSERT_TRUE(window.navigator().pop(inbox));
    ASSERT_TRUE(waitFor([&] { return accountantHomeShown(j); }));

    // His menu's "Dashboard" opens the owner's home; its sidebar leads to the settings.
    QAbstractButton* dashboard = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dashboard = shellMenuEntry(&window, QStringLiteral("Dashboard"))) != nullptr; }));
    QTest::mouseClick(dashboard, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("sidebarItem2") != nullptr; }));
    // A missing entry proves something only once the sidebar is drawn, hence the wait for its
    // settings item just before.
    EXPECT_EQ(j.find<QWidget>("sidebarItem47"), nullptr);  // closing is the owner's
    j.click("sidebarItem2");
    ASSERT_TRUE(waitFor([&] { return findIn(window, "settingsScreen") != nullptr; }));
    EXPECT_EQ(findIn(window, "settingsCommission"), nullptr);
    picture(&window, "settings-accountant");
}

}  // namespace
}  // namespace tallyvo
