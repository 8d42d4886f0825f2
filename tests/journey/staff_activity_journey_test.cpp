// The owner looks after the people of a seeded business from the program's
// own menus: the activity log, a salesman's day, the staff profiles (a new
// staff member, a salesman's figures, a month's salary paid), in English and
// Nepali, wide and narrow; the accountant opens the staff profiles from the
// home card. Run under a real X server by scripts/staff-activity-journey.sh,
// which keeps the screenshots.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "components/qt_text.h"
#include "core/page_registry.h"
#include "journey/journey_support.h"
#include "l10n/language_provider.h"
#include "main/startup.h"
#include "models/sales_model.h"
#include "services/audit_service.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"

namespace tallyvo {
namespace {

using journey::artifact;
using journey::Journey;
using journey::waitFor;

// Runs the staff pages over a seeded business and compares them with figures that follow from the
// seed, so the two must be changed together. The seeding needs the signed-in owner's business id
// and session, and so comes after his sign-in and before the first page is opened. Sales, receipts
// and the other records are tied to the salesman by the id "ram", which also ends the name of his
// card. Names put together at run time go through a small lookup helper, and the others go to
// Journey directly. The accountant signs in last and sees the same seeded people.
template <class W = QWidget>
W* namedWidget(Journey& j, const QString& name) {
    return j.find<W>(name.toLatin1().constData());
}

// The pause lets Qt handle waiting events and paint before the picture is taken. The result of
// save is not looked at, so a picture that cannot be written does not fail the test.
void keepPicture(QWidget* w, const char* name) {
    QTest::qWait(200);
    w->grab().save(artifact(name));
}

// The document is written out by hand, which lets the caller choose how long ago the person
// joined. Both isActive and enabled are set, and the two dates are the same moment as ISO text.
Json seededUser(const std::string& business, const char* role, const char* code, const char* phone,
               const char* name, const DateTime& created) {
    return Json{{"name", name},         {"email", ""},        {"phone", phone},
                {"staffCode", code},    {"businessId", business}, {"role", role},
                {"isActive", true},     {"enabled", true},    {"createdAt", created.toIso()},
                {"updatedAt", created.toIso()}};
}

// A salesman's sales, receipts, a trip, an order and a van move today, and
// a few audit entries, in the signed-in owner's business.
void seedBusiness(FirestoreService& fs, AuditService& audit, const Session& session) {
    DocumentDatabase& db = fs.database();
    // Each document set below carries this business id, read from the service, so the owner must
    // be signed in before the seeding runs.
    const std::string biz = fs._currentBusinessId();
    const DateTime now = clock::now();
    // Midnight of the current day in local time. Hours added to it give set times of day, whatever
    // the time at which the test runs.
    const DateTime today = DateTime::local(now.year(), now.month(), now.day());
    db.collection("users").doc("ram").set(
        seededUser(biz, "salesman", "RAM321", "9812345678", "Ram Bahadur", now.addDays(-120)));
    db.collection("users").doc("anu").set(
        seededUser(biz, "accountant", "ANU654", "9823456789", "Anu Karki", now.addDays(-200)));
    const char* customers[] = {"Laxmi Kirana", "Shree Ganesh Store", "Hari Traders", "Bhattarai Pasal"};
    // The first three sales fall on today and the others one day further back each: sale-3 is
    // three days old and sale-23 twenty-three. Only today's three count towards the salesman's day
    // that is checked later.
    for (int i = 0; i < 24; ++i) {
        SalesModel s;
        s.id = "sale-" + std::to_string(i);
        s.businessId = biz;
        s.salesmanId = "ram";
        s.salesmanName = "Ram Bahadur";
        s.invoiceNumber = "INV-" + std::to_string(1040 + i);
        s.customerName = customers[i % 4];
        // Every fourth sale is to Laxmi Kirana, the one customer given a Nepali name; for the
        // others the field stays empty.
        s.customerNameNepali = i % 4 == 0 ? "लक्ष्मी किराना" : "";
        // 3,600,000,000 microseconds are one hour, so the three sales of today are at 9:00, 11:00
        // and 13:00. The LL suffix makes the product 64 bits wide, which it needs.
        s.saleDate = i < 3 ? today.addMicros((9 + 2 * i) * 3'600'000'000LL) : now.addDays(-i);
        s.totalAmount = 2500 + 750 * (i % 5);
        // The sales take turns at three ways of paying. Sale 0 has its 2500 all on credit, sale 1
        // has 1000 of its 3250 on credit and 2250 in cash, and sale 2 has its 4000 all in cash.
        s.creditAmount = i % 3 == 0 ? s.totalAmount : (i % 3 == 1 ? 1000 : 0);
        s.cashReceived = s.totalAmount - s.creditAmount;
        // Derived from the amounts, so status and figures cannot disagree. Comparing with zero is
        // exact because the amounts are whole numbers, and with totals of at least 2500 credit and
        // cash are never both zero.
        s.paymentStatus = s.creditAmount == 0 ? PaymentStatus::paid
                          : s.cashReceived == 0 ? PaymentStatus::credit
                                                : PaymentStatus::partial;
        s.createdAt = s.saleDate;
        s.updatedAt = s.saleDate;
        db.collection("sales").doc(s.id).set(s.toJson());
    }
    // Amounts run from 1500 to 4000 in steps of 500, and the modes take turns. The dates are 1, 3,
    // 5, 7, 9 and 11 days back, so no receipt adds to today's activities.
    for (int i = 0; i < 6; ++i) {
        ReceiptModel r;
        r.id = "rec-" + std::to_string(i);
        r.businessId = biz;
        r.salesmanId = "ram";
        r.customerName = customers[i % 4];
        r.amount = 1500 + 500 * i;
        r.paymentMode = i % 3 == 0 ? "cash" : (i % 3 == 1 ? "bank" : "cheque");
        r.receiptDate = now.addDays(-2 * i - 1);
        r.createdAt = r.receiptDate;
        db.collection("receipts").doc(r.id).set(r.toJson());
    }
    // Started three days ago, which keeps the trip out of today's count as well. The ids it lists
    // are those of sales and a receipt stored above.
    TripModel t;
    t.id = "trip-1";
    t.businessId = biz;
    t.salesmanId = "ram";
    t.status = TripStatus::completed;
    t.startTime = now.addDays(-3);
    t.saleIds = {"sale-3", "sale-4", "sale-5"};
    t.receiptIds = {"rec-1"};
    t.totalSales = 9000;
    t.cashShortage = 200;
    t.createdAt = t.startTime;
    t.updatedAt = t.startTime;
    db.collection("trips").doc(t.id).set(t.toJson());
    // This order at 8:00 and the van loading at 7:00 complete today's activities: three sales, one
    // order and one van move make five.
    db.collection("orders").doc("ord-1").set(Json{{"businessId", biz},
                                                   {"assignedSalesmanId", "ram"},
                                                   {"orderDate", today.addMicros(8 * 3'600'000'000LL).toIso()},
                                                   {"orderNumber", "ORD-0007"},
                                                   {"customerName", "Hari Traders"},
                                                   {"totalAmount", 4200.0},
                                                   {"status", "pending"}});
    db.collection("van_transactions").doc("van-1").set(Json{{"businessId", biz},
                                                             {"salesmanId", "ram"},
                                                             {"type", "loading"},
                                                             {"transactionDate", today.addMicros(7 * 3'600'000'000LL).toIso()}});
    // These go through the audit service, under the owner's session, and not straight into the
    // database. An entry without details passes nullopt.
    audit.log("created", &session, "Amount: Rs.2,500.00", "sale", "sale-0", "INV-1040");
    audit.log("updated", &session, std::nullopt, "product", "p1", "Basmati Rice 25kg");
    audit.log("created", &session, "Rs.12,000 by bank", "supplier_payment", "sp1", "Nabil Traders");
    audit.log("deleted", &session, std::nullopt, "customer", "c9", "Old Customer");
}

TEST(StaffActivityJourney, TheOwnerLooksAfterThePeopleAndTheAccountantOpensTheirProfiles) {
    journey::Program p;
    p.start({.size = {1280, 800}, .theme = false});
    if (::testing::Test::HasFatalFailure()) return;
    auto& services = p.services;
    MainWindow& window = *p.window;
    Journey j(window);
    FirestoreService& fs = *services->firestore;

    // Kept in a variable because the accountant's sign-in at the end needs the same business login
    // again.
    journey::Owner owner{QStringLiteral("Mirvelo Traders"), QStringLiteral("Sita Sharma"),
                         QStringLiteral("sita@mirvelo.com"), QStringLiteral("9801234567"), QStringLiteral("secret12")};
    journey::signUpAndSignIn(j, owner);
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));
    // Fatal, since the seeding takes the audit service by reference and the pointer is followed in
    // the next line.
    ASSERT_NE(services->audit, nullptr);
    seedBusiness(fs, *services->audit, *services->auth);

    // Activity Log, from the sidebar.
    j.click("sidebarItem34");
    // The label must be shown and its number must not be zero. The exact number is left open, so a
    // further log entry does not break the step.
    ASSERT_TRUE(waitFor([&] {
        auto* count = j.find<QLabel>("activityCount");
        return count && count->isVisible() && !count->text().startsWith(QStringLiteral("0 "));
    }));
    keepPicture(&window, "activity-log.png");

    // A salesman's day, from the sidebar.
    j.click("sidebarItem9");
    // Five is the number of records seeded for today; a change to the seeded dates or a new record
    // of today has to be matched here.
    ASSERT_TRUE(waitFor([&] {
        auto* count = j.find<QLabel>("summaryCount");
        return count && count->isVisible() && count->text() == QStringLiteral("5 activities");
    }));
    keepPicture(&window, "salesman-activity.png");

    // Staff Profiles: a new staff member through the form.
    j.click("sidebarItem44");
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("personCard_ram") != nullptr; }));
    j.click("addStaffButton");
    QDialog* form = nullptr;
    ASSERT_TRUE(waitFor([&] { return (form = j.find<QDialog>("staffFormDialog")) != nullptr; }));
    QTest::keyClicks(j.find<QLineEdit>("staffNameField", form), QStringLiteral("Bikash Tamang"));
    QTest::keyClicks(j.find<QLineEdit>("staffPhoneField", form), QStringLiteral("9845671234"));
    // Emptied first, because typed keys are added to what a field already holds.
    j.find<QLineEdit>("staffSalaryField", form)->clear();
    QTest::keyClicks(j.find<QLineEdit>("staffSalaryField", form), QStringLiteral("16000"));
    keepPicture(form, "staff-form.png");
    j.click("staffFormSave", form);
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("staffHeading") != nullptr; }));
    keepPicture(&window, "staff-profiles.png");

    // Ram's profile: his figures, then a month of salary paid.
    QTest::mouseClick(j.find<QWidget>("personCard_ram"), Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_TRUE(waitFor([&] { return j.find<QLabel>("runningBalance") != nullptr; }));
    keepPicture(&window, "staff-profile-salesman.png");
    auto* tabs = j.find<QTabWidget>("profileTabs");
    ASSERT_NE(tabs, nullptr);
    // Tabs are counted from 0, so this is the fifth one. The number has to follow if the tabs are
    // put in another order.
    tabs->setCurrentIndex(4);
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("addMonthlySalary") != nullptr; }));
    j.click("addMonthlySalary");
    QDialog* salary = nullptr;
    ASSERT_TRUE(waitFor([&] { return (salary = j.find<QDialog>("addSalaryDialog")) != nullptr; }));
    QTest::keyClicks(j.find<QLineEdit>("monthlySalaryField", salary), QStringLiteral("18000"));
    j.click("addSalaryGenerate", salary);
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("salaryLedger") != nullptr; }));
    const DateTime now = clock::now();
    // From the 18th on this month's salary is paid, before that last month's. On 20 March 2025 the
    // month is 2025-03; on 10 March, 1 March less a day is 28 February, which gives 2025-02. In
    // January the same step leads to December of the year before.
    const DateTime last = now.day() >= 18 ? now : DateTime::local(now.year(), now.month(), 1).addDays(-1);
    char key[16];
    std::snprintf(key, sizeof key, "%04d-%02d", last.year(), last.month());
    const QString month = QString::fromLatin1(key);
    // The button's name ends in the month, so a month without a row in the ledger has nothing to
    // click. The joined string lives until the call is over, which keeps the pointer good.
    j.click(("paySalary_" + std::string(key)).c_str());
    QDialog* pay = nullptr;
    ASSERT_TRUE(waitFor([&] { return (pay = j.find<QDialog>("paySalaryDialog")) != nullptr; }));
    QTest::keyClicks(j.find<QLineEdit>("payPaidBy", pay), QStringLiteral("Sita Sharma"));
    keepPicture(pay, "pay-salary.png");
    j.click("payConfirm", pay);
    ASSERT_TRUE(waitFor([&] {
        // The label is fetched anew at each try, since the ledger may be redrawn after the
        // payment. Its name carries the same month as the button.
        auto* status = namedWidget<QLabel>(j, QStringLiteral("salaryStatus_") + month);
        return status && status->text() == QStringLiteral("Paid");
    }));
    keepPicture(&window, "salary-ledger.png");

    // Nepali: the menus change, the staff pages stay English.
    j.click("sidebarLanguage");
    ASSERT_TRUE(waitFor([&] { return window.context().language->languageCode() == QStringLiteral("ne"); }));
    j.click("sidebarItem9");
    // Only being visible is asked here, not the text, so the step does not depend on the language
    // of the page.
    ASSERT_TRUE(waitFor([&] {
        auto* count = j.find<QLabel>("summaryCount");
        return count && count->isVisible();
    }));
    keepPicture(&window, "salesman-activity-nepali.png");
    // Back to English without a click; the "Dashboard" entry is looked up by its English text near
    // the end.
    window.context().language->setLocale(QStringLiteral("en"));

    // Narrow: the drawer's Activity Log and Locations.
    narrowToConsoleHome(j, window, 420, 800);
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("ownerMenuButton") != nullptr; }));
    j.click("ownerMenuButton");
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("drawerPage34") != nullptr; }));
    j.click("drawerPage34");
    ASSERT_TRUE(waitFor([&] {
        auto* count = j.find<QLabel>("activityCount");
        return count && count->isVisible();
    }));
    keepPicture(&window, "activity-log-narrow.png");
    // The stack is reduced to the owner's home, so the menu button is at hand again for the second
    // drawer entry.
    window.navigator().clearAndPush(QStringLiteral("/owner"));
    test::settle();
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("ownerMenuButton") != nullptr; }));
    j.click("ownerMenuButton");
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("drawerPage9") != nullptr; }));
    j.click("drawerPage9");
    ASSERT_TRUE(waitFor([&] {
        auto* count = j.find<QLabel>("summaryCount");
        return count && count->isVisible();
    }));
    keepPicture(&window, "salesman-activity-narrow.png");
    window.navigator().clearAndPush(QStringLiteral("/owner"));
    window.resize(1280, 800);
    test::settle();

    // The accountant: Staff Profiles from the home card.
    signInAsStaff(j, owner, QStringLiteral("ANU654"), QStringLiteral("9823456789"));
    if (::testing::Test::HasFatalFailure()) return;
    // He lands on his own home, which has the card.
    ASSERT_TRUE(waitFor([&] {
        const auto user = services->auth->currentUser();
        return user && user->role == UserRole::accountant && accountantHomeShown(j);
    }));
    ASSERT_TRUE(waitFor([&] { return window.findChild<QWidget*>(QStringLiteral("accountantCard44")) != nullptr; }));
    // Looked up as a button, so the card's class matters: for any other kind of widget the result
    // would be null.
    QTest::mouseClick(window.findChild<QAbstractButton*>(QStringLiteral("accountantCard44")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return window.findChild<QWidget*>(QStringLiteral("personCard_ram")) != nullptr; }));
    keepPicture(&window, "staff-profiles-accountant.png");

    // The console his menu's "Dashboard" opens offers the profiles too.
    window.navigator().pop(j.top());
    ASSERT_TRUE(waitFor([&] { return accountantHomeShown(j); }));
    QAbstractButton* dashboard = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dashboard = shellMenuEntry(&window, QStringLiteral("Dashboard"))) != nullptr; }));
    QTest::mouseClick(dashboard, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));
    // The console's sidebar entry bears the same page number, 44, as the card on his home.
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("sidebarItem44") != nullptr; }));
}

}  // namespace
}  // namespace tallyvo
