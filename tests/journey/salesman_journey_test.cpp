// A salesman's morning through the program's own start-up: the company
// account and his staff code sign him in, his home shows his month, wide
// and narrow, once in Nepali; the menu's "Sales Target" and the tier card's
// "Details" open his performance. Run under a real X server by
// scripts/salesman-journey.sh, which keeps the screenshots.

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "core/navigator.h"
#include "core/theme.h"
#include "l10n/language_provider.h"
#include "main/main_window.h"
#include "main/startup.h"
#include "platform/device/credential_store.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/salesman/performance_screen.h"
#include "screens/salesman/salesman_dashboard.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

// Alternates settle() with a 20 ms wait until done() holds, for at most 300 rounds, so the waits
// alone add up to no more than about six seconds. The predicate runs several times a round and
// once more for the result, so it must be cheap and free of side effects. A timeout returns false,
// which the callers turn into a failure with ASSERT_TRUE.
template <class Pred>
bool settleUntil(Pred done) {
    for (int i = 0; i < 300 && !done(); ++i) {
        test::settle();
        // Checked again straight after settling, so a condition that is already met costs no wait.
        if (!done()) QTest::qWait(20);
    }
    return done();
}

// An unset and an empty variable are treated alike: both fall back to the artifacts folder below
// the test binary directory. mkpath also succeeds when the folder is already there, so each
// picture can call this.
QString shot(const char* name) {
    QString dir = qEnvironmentVariable("TALLYVO_ARTIFACT_DIR");
    if (dir.isEmpty()) dir = QStringLiteral(TALLYVO_TEST_BINARY_DIR) + QStringLiteral("/artifacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + QLatin1String(name);
}

// ASSERT_NE needs a void function and leaves only this one: after a missing button the calling
// test carries on with its next line, already marked as failed.
void press(QWidget* root, const QString& name) {
    // Handles posted events such as layout requests first, so the button's position is up to date
    // before it is scrolled to and clicked.
    QCoreApplication::processEvents();
    auto* b = root ? root->findChild<QAbstractButton*>(name) : nullptr;
    ASSERT_NE(b, nullptr) << name.toStdString();
    // Goes through all ancestors rather than stopping at the first scroll area, so a button inside
    // nested ones is brought into view in each of them.
    for (QWidget* w = b->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

// The keys are added to what the field already holds, as nothing is cleared first; the fields are
// expected to start empty.
void typeInto(QWidget* root, const char* name, const QString& text) {
    auto* edit = root->findChild<QLineEdit*>(QLatin1String(name));
    ASSERT_NE(edit, nullptr) << name;
    QTest::keyClicks(edit, text);
}

// A business with its owner's company account, the salesman Hari (HARI0001,
// 9811111111), his month's tiers and a few sales of this month and the last.
void seedBusiness(AppServices& services) {
    AuthService& auth = *services.auth;
    const std::optional<UserModel> made = journey::addOwner(auth, "office@hari-journey.example", "zorbani");
    // Ends only the seeding. The test notices it through HasFatalFailure once start() has
    // returned.
    ASSERT_TRUE(made);
    const UserModel& owner = *made;

    DocumentDatabase& db = services.firestore->database();
    journey::addStaff(db, owner, "salesman-hari", "Hari Bahadur", "9811111111", "HARI0001", UserRole::salesman);

    // One reading of the clock dates both the targets and the sales, so a month change during the
    // seeding cannot pull them apart.
    const DateTime now = clock::now();
    IncentiveConfigModel targets;
    targets.id = "targets-hari";
    targets.salesmanId = "salesman-hari";
    targets.month = now.month();
    targets.year = now.year();
    targets.tiers = {{"Tier 1", 150'000, 0, 2'000}, {"Tier 2", 250'000, 0, 4'000}, {"Tier 3", 400'000, 0, 7'500}};
    services.firestore->saveIncentiveConfig(targets);

    struct Sale {
        const char* id;
        const char* customer;
        const char* nepali;
        int hoursAgo;
        double rice, oil, cash;
    };
    // The last sale is 24 * 34 = 816 hours old; 34 days is longer than any month, so it never
    // falls in the current one. The others depend on the day of the run: 150 hours is a little
    // over six days, which early in a month reaches back into the previous one.
    const Sale sales[] = {
        {"1001", "Sita Store", "सीता स्टोर", 1, 12'400, 6'000, 10'000},
        {"1002", "Ram Traders", "", 5, 30'000, 0, 30'000},
        {"1003", "Gita Kirana", "गीता किराना", 28, 18'500, 9'200, 0},
        {"1004", "Sita Store", "सीता स्टोर", 75, 42'000, 12'000, 20'000},
        {"1005", "Laxmi Pasal", "", 150, 25'000, 4'800, 29'800},
        {"0990", "Ram Traders", "", 24 * 34, 61'000, 9'000, 40'000},
    };
    for (const Sale& s : sales) {
        SalesModel m;
        m.id = std::string("sale-") + s.id;
        m.businessId = "zorbani";
        m.invoiceNumber = std::string("INV-") + s.id;
        // The cast makes the whole product 64-bit: 816 hours are 2,937,600 seconds, and in
        // microseconds that is far beyond a 32-bit int.
        m.saleDate = now.addMicros(-static_cast<std::int64_t>(s.hoursAgo) * 3600 * DateTime::kMicrosPerSecond);
        m.salesmanId = "salesman-hari";
        m.salesmanName = "Hari Bahadur";
        // The shop's name doubles as its id, so both sales to Sita Store belong to one customer
        // and match the customer document written below.
        m.customerId = s.customer;
        m.customerName = s.customer;
        m.customerNameNepali = s.nepali;
        SalesLineItem rice;
        rice.productId = "rice";
        rice.productName = "Basmati Rice 25 kg";
        rice.quantity = 1;
        rice.unitPrice = s.rice;
        m.lineItems = {rice};
        if (s.oil > 0) {
            SalesLineItem oil;
            oil.productId = "oil";
            oil.productName = "Sunflower Oil 15 L";
            oil.quantity = 1;
            oil.unitPrice = s.oil;
            m.lineItems.push_back(oil);
        }
        // Holds as the sum of the lines because both quantities are 1. Sale 1001 gives 12,400 +
        // 6,000 = 18,400; with 10,000 in cash, 8,400 stays as credit and the commission is 368.
        m.totalAmount = s.rice + s.oil;
        m.cashReceived = s.cash;
        m.creditAmount = m.totalAmount - s.cash;
        m.commissionAmount = m.totalAmount * 0.02;
        m.createdAt = m.updatedAt = m.saleDate;
        m.isSynced = true;
        db.collection("sales").doc(m.id).set(m.toJson());
    }
    // The only customer document of the seed; the other shops exist just as names on sales. The
    // home page's customer count of 1 rests on it.
    CustomerModel shop;
    shop.id = "Sita Store";
    shop.businessId = "zorbani";
    shop.name = "Sita Store";
    shop.createdBySalesmanId = "salesman-hari";
    shop.isActive = true;
    shop.outstandingBalance = 38'400;
    db.collection("customers").doc(shop.id).set(shop.toJson());
    // The journey begins at the login page, so the seeding must end with nobody signed in.
    auth.signOut();
}

TEST(SalesmanJourney, HariSignsInAndReadsHisMonth) {
    journey::Program p;
    p.start({.size = {1280, 860}, .memoryCredentials = true, .seed = [](AppServices& s) { seedBusiness(s); }});
    if (::testing::Test::HasFatalFailure()) return;
    MainWindow& window = *p.window;
    Navigator& nav = window.navigator();
    ASSERT_TRUE(settleUntil([&] { return nav.topName() == "/login"; }));
    typeInto(nav.topPage(), "loginEmail", "office@hari-journey.example");
    typeInto(nav.topPage(), "loginPassword", "secret12");
    press(nav.topPage(), "loginButton");
    ASSERT_TRUE(settleUntil([&] { return nav.topName() == "/staff-login"; }));
    // The page can be on top before its button is enabled, and a click on a disabled button does
    // nothing.
    ASSERT_TRUE(settleUntil([&] { return nav.topPage()->findChild<QWidget*>("staffLoginButton")->isEnabled(); }));
    typeInto(nav.topPage(), "staffCode", "HARI0001");
    typeInto(nav.topPage(), "staffPhone", "9811111111");
    press(nav.topPage(), "staffLoginButton");
    ASSERT_TRUE(settleUntil([&] { return nav.topName() == "/salesman"; }));

    auto* home = qobject_cast<SalesmanDashboard*>(nav.topPage());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->salesman().salesmanName, "Hari Bahadur");
    // The values below are read once, without polling, so loading has to be over first.
    ASSERT_TRUE(settleUntil([&] { return !home->isLoading(); }));
    EXPECT_TRUE(home->isWide());
    EXPECT_EQ(home->findChild<QLabel*>("customersValue")->text(), "1");
    EXPECT_NE(home->findChild<QWidget*>("recentSale4"), nullptr);
    QTest::qWait(300);
    window.grab().save(shot("salesman-home-wide.png"));
    auto* scroll = home->findChild<QScrollArea*>("salesmanHomeScroll");
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QTest::qWait(100);
    window.grab().save(shot("salesman-home-wide-lower.png"));
    scroll->verticalScrollBar()->setValue(0);

    // The tier card's "Details".
    press(home, "tierDetails");
    ASSERT_TRUE(settleUntil([&] { return nav.topName() == "/salesman/performance"; }));
    auto* performance = qobject_cast<PerformanceScreen*>(nav.topPage());
    ASSERT_NE(performance, nullptr);
    ASSERT_TRUE(settleUntil([&] { return !performance->isLoading() && performance->findChild<QLabel*>("perfTotalSales"); }));
    QTest::qWait(200);
    window.grab().save(shot("salesman-performance.png"));
    // Takes the performance page off again, so that the home page kept in the pointer is back on
    // top for the next clicks.
    ASSERT_TRUE(nav.pop(performance));
    test::settle();

    // In Nepali through the sidebar's language button.
    press(home, "salesmanLanguage");
    test::settle();
    EXPECT_EQ(window.context().language->languageCode(), "ne");
    // Takes the card's last label as its title, so this check depends on the order in which the
    // card creates its labels.
    EXPECT_EQ(home->findChild<QWidget*>("todaySalesCard")->findChildren<QLabel*>().last()->text(), "आजको बिक्री");
    QTest::qWait(200);
    window.grab().save(shot("salesman-home-nepali.png"));
    // Back to English, since the menu entry is looked up below by its English text.
    press(home, "salesmanLanguage");
    test::settle();

    // Narrow: the role shell, whose menu holds "Sales Target".
    window.resize(780, 860);
    ASSERT_TRUE(settleUntil([&] { return !home->isWide(); }));
    QTest::qWait(300);
    window.grab().save(shot("salesman-home-narrow.png"));
    QPushButton* target = nullptr;
    // Several buttons may carry this text; the name prefix and the visibility check leave out
    // those of a hidden layout.
    for (auto* b : home->findChildren<QPushButton*>())
        if (b->objectName().startsWith("sidebarMenuItem") && b->text().endsWith("Sales Target") && b->isVisible())
            target = b;
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return qobject_cast<PerformanceScreen*>(nav.topPage()) != nullptr; }));
    test::settle();
}

}  // namespace
}  // namespace tallyvo
