// The end of a salesman's day through the program's own start-up: Hari
// signs in with the company account and his staff code, closes his trip
// from the home's "End Trip" with an expense and a damaged item, opens
// "Customers" from the home and "Commission View" from the menu (in
// Nepali); then the owner plans a route from the console's "Routes". Run
// under a real X server by scripts/salesman-day-journey.sh, which keeps
// the screenshots, wide and narrow.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "components/dialogs.h"
#include "core/session_actions.h"
#include "core/theme.h"
#include "journey/journey_support.h"
#include "l10n/language_provider.h"
#include "main/main_window.h"
#include "main/startup.h"
#include "platform/device/credential_store.h"
#include "screens/owner/owner_dashboard.h"
#include "screens/routes/route_form_screen.h"
#include "screens/routes/route_list_screen.h"
#include "screens/salesman/commission_screen.h"
#include "screens/salesman/salesman_customer_screen.h"
#include "screens/salesman/salesman_dashboard.h"
#include "screens/salesman/trip_close_screen.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"

namespace tallyvo {
namespace {

using namespace journey;

// The window as it is, then at a phone's width.
void snap(MainWindow& window, const char* name) {
    // The pause gives layout and painting time to finish before the grab; the same goes for the
    // one after each resize.
    QTest::qWait(250);
    window.grab().save(artifact((std::string(name) + ".png").c_str()));
    // The size found on entry is put back at the end, so the steps that follow meet the layout
    // they started with. A call with "trip-close" leaves trip-close.png and trip-close-narrow.png.
    const QSize wide = window.size();
    window.resize(480, wide.height());
    QTest::qWait(250);
    window.grab().save(artifact((std::string(name) + "-narrow.png").c_str()));
    window.resize(wide);
    QTest::qWait(150);
}

// Searches beneath the given page or dialog, so a button of the same name elsewhere in the window
// is not pressed by mistake. Pending events run first, to let widgets that are still being set up
// settle.
void pressIn(QWidget* root, const char* name) {
    QCoreApplication::processEvents();
    auto* b = root ? root->findChild<QAbstractButton*>(QLatin1String(name)) : nullptr;
    ASSERT_NE(b, nullptr) << name;
    // Walks up through the parents and scrolls each area on the way, innermost first, because a
    // button inside nested areas may be out of sight in more than one of them.
    for (QWidget* w = b->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Types key by key, so the field reacts as it does to a user. The text is added to what the field
// already holds; nothing is cleared first.
void typeIn(QWidget* root, const char* name, const QString& text) {
    auto* edit = root ? root->findChild<QLineEdit*>(QLatin1String(name)) : nullptr;
    ASSERT_NE(edit, nullptr) << name;
    QTest::keyClicks(edit, text);
}

// Two logins in a row: the company account, then the staff code with the phone number. The last
// argument is the route the role should land on, "/salesman" or "/owner". A failure ends this
// helper alone, so callers check HasFatalFailure.
void signInAs(Journey& j, const char* staffCode, const char* phone, const char* home) {
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));
    j.type("loginEmail", "office@zorbani-day.example");
    j.type("loginPassword", "secret12");
    j.click("loginButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/staff-login"; }));
    // A click on a disabled button does nothing, so the test waits until the staff login can be
    // used.
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("staffLoginButton")->isEnabled(); }));
    j.type("staffCode", staffCode);
    j.type("staffPhone", phone);
    j.click("staffLoginButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == home; }));
}

// The owner's company account, Hari with a loaded van and an active trip of
// two sales and a receipt, his customers and commissions.
void seedDay(AppServices& services) {
    // Runs while the program starts. The records are written straight to the database, so totals,
    // balances and stock must be made to agree by hand; the closing figures checked in the test
    // depend on them.
    AuthService& auth = *services.auth;
    const std::optional<UserModel> made = journey::addOwner(auth, "office@zorbani-day.example", "zorbani");
    ASSERT_TRUE(made);
    const UserModel& owner = *made;

    DocumentDatabase& db = services.firestore->database();
    // Starts as a copy of the owner, which puts him in the same business; the fields that tell the
    // two apart are then replaced.
    UserModel hari = owner;
    hari.id = "salesman-hari";
    hari.name = "Hari Bahadur";
    hari.email = "";
    hari.phone = "9811111111";
    hari.staffCode = "HARI0001";
    hari.role = UserRole::salesman;
    db.collection("users").doc(hari.id).set(hari.toJson());

    const DateTime now = clock::now();
    // Six hours ago, the time at which the van was loaded and the trip began. The LL suffix keeps
    // the product in 64 bits: six hours are 21,600,000,000 microseconds, too many for 32.
    const DateTime morning = now.addMicros(-6LL * 3600 * DateTime::kMicrosPerSecond);
    struct Product {
        const char* id;
        const char* name;
        const char* nepali;
        double price;
        std::int64_t left;
    };
    // `left`: what remains in the van after the sales below (five rice).
    const Product products[] = {{"rice", "Basmati Rice 25 kg", "बासमती चामल", 2'480, 3},
                                {"oil", "Sunflower Oil 15 L", "सूर्यमुखी तेल", 3'050, 4},
                                {"dal", "Masoor Dal 1 kg", "", 165, 20}};
    VanTransactionModel load;
    load.id = "load-hari";
    load.businessId = "zorbani";
    load.type = VanTransactionType::loading;
    load.salesmanId = hari.id;
    load.salesmanName = hari.name;
    load.transactionDate = load.createdAt = morning;
    for (const Product& p : products) {
        ProductModel m;
        m.id = p.id;
        m.businessId = "zorbani";
        m.name = p.name;
        m.nameNepali = p.nepali;
        m.salesPrice = p.price;
        // The warehouse figure matters at the end: the three rice left in the van come back to it
        // and make 203.
        m.godownStock = 200;
        m.vanStock = p.left;
        m.isActive = true;
        m.createdAt = m.updatedAt = morning;
        db.collection("products").doc(m.id).set(m.toJson());
        // The load is what is left plus what was sold. Rice is 3 + 5 = 8, the five being 2 + 1 on
        // the trip and 2 in the older sale; oil and dal were not sold, so their load equals the
        // remainder.
        load.items.push_back({p.id, p.name, p.nepali, p.left + (std::string(p.id) == "rice" ? 5 : 0)});
    }
    db.collection("van_transactions").doc(load.id).set(load.toJson());

    struct Shop {
        const char* id;
        const char* name;
        const char* phone;
        const char* address;
        double balance, limit;
    };
    // Sita Store is over its credit limit, Ram Traders owes nothing and Gita Kirana is within its
    // limit. Two of the addresses name Pokhara, which the customer search in the route form relies
    // on.
    const Shop shops[] = {{"sita-store", "Sita Store", "9841000111", "New Road, Pokhara", 38'400, 25'000},
                          {"ram-traders", "Ram Traders", "9851222333", "Bagar, Pokhara", 0, 50'000},
                          {"gita-kirana", "Gita Kirana", "9861444555", "Butwal-9", 4'960, 10'000}};
    for (const Shop& s : shops) {
        CustomerModel c;
        c.id = s.id;
        c.businessId = "zorbani";
        c.name = s.name;
        c.phone = s.phone;
        c.address = s.address;
        c.outstandingBalance = s.balance;
        c.creditLimit = s.limit;
        // Marks all three customers as Hari's own; his customer list is expected to show three
        // cards.
        c.createdBySalesmanId = hari.id;
        c.isActive = true;
        db.collection("customers").doc(c.id).set(c.toJson());
    }

    // Two sales on the trip (two rice to Sita Store, credit; 1 rice to Ram
    // Traders, cash), an older one to Gita Kirana, a cash receipt.
    TripModel trip;
    trip.id = "trip-hari";
    trip.businessId = "zorbani";
    trip.salesmanId = hari.id;
    trip.salesmanName = hari.name;
    trip.status = TripStatus::active;
    trip.startTime = trip.createdAt = trip.updatedAt = morning;
    struct Sale {
        const char* id;
        const char* customer;
        double total, cash;
        int daysAgo;
        bool onTrip;
    };
    for (const Sale& s : {Sale{"2001", "sita-store", 4'960, 1'000, 0, true}, Sale{"2002", "ram-traders", 2'480, 2'480, 0, true},
                          Sale{"1990", "gita-kirana", 4'960, 0, 9, false}}) {
        SalesModel m;
        m.id = std::string("sale-") + s.id;
        m.businessId = "zorbani";
        m.invoiceNumber = std::string("INV-") + s.id;
        // Sales of the trip are dated an hour after its start, and their daysAgo is not looked at;
        // the older one goes back nine days.
        m.saleDate = s.onTrip ? morning.addMicros(3600LL * DateTime::kMicrosPerSecond) : now.addDays(-s.daysAgo);
        m.salesmanId = hari.id;
        m.salesmanName = hari.name;
        m.createdByRole = "salesman";  // his own sales, from the van
        m.customerId = s.customer;
        SalesLineItem rice;
        rice.productId = "rice";
        rice.productName = "Basmati Rice 25 kg";
        // Worked back from the total, so each total has to be a multiple of the price: 4,960 /
        // 2,480 = 2 bags.
        rice.quantity = s.total / 2'480;
        rice.baseQuantity = rice.quantity;
        rice.conversionFactor = 1;
        rice.unitPrice = 2'480;
        m.lineItems = {rice};
        m.totalAmount = s.total;
        m.cashReceived = s.cash;
        m.creditAmount = s.total - s.cash;
        m.createdAt = m.updatedAt = m.saleDate;
        m.isSynced = true;
        db.collection("sales").doc(m.id).set(m.toJson());
        // Kept on the device as well as in the database, like the receipt further down.
        services.localStorage->saveSale(m);
        // The trip lists its own sales by id, so the older sale to Gita Kirana stays out of it.
        if (s.onTrip) trip.saleIds.push_back(m.id);

        CommissionModel c;
        c.id = "comm-" + std::string(s.id);
        c.businessId = "zorbani";
        c.salesId = m.id;
        c.invoiceNumber = m.invoiceNumber;
        c.salesmanId = hari.id;
        c.salesmanName = hari.name;
        c.saleDate = m.saleDate;
        // Two per cent of the sale. The older sale earns 99.20, of which 50 is paid and 49.20
        // pending; the trip's sales earn 99.20 and 49.60, all of it pending.
        c.totalCommission = s.total * 0.02;
        c.status = s.onTrip ? CommissionStatus::pending : CommissionStatus::partial;
        c.paidCommission = s.onTrip ? 0 : 50;
        c.pendingCommission = c.totalCommission - c.paidCommission;
        // Sale 2002 is the one that misses the margin, so both cases appear on the commission
        // screen.
        c.profitMarginMet = std::string(s.id) != "2002";
        c.commissionableAmount = s.total;
        c.createdAt = m.saleDate;
        db.collection("commissions").doc(c.id).set(c.toJson());
    }
    ReceiptModel receipt;
    receipt.id = "receipt-hari";
    receipt.businessId = "zorbani";
    receipt.customerId = "gita-kirana";
    receipt.salesmanId = hari.id;
    // Taken on the trip in cash, so it counts towards the cash Hari has to hand over.
    receipt.amount = 2'000;
    receipt.paymentMode = "cash";
    receipt.receiptDate = receipt.createdAt = morning.addMicros(2 * 3600LL * DateTime::kMicrosPerSecond);
    receipt.isSynced = true;
    db.collection("receipts").doc(receipt.id).set(receipt.toJson());
    services.localStorage->saveReceipt(receipt);
    trip.receiptIds = {receipt.id};
    // Stored last, once the ids of its sales and its receipt have been collected.
    db.collection("trips").doc(trip.id).set(trip.toJson());
    // Ends the session used for seeding, so that the test can begin at the login page, which
    // signInAs waits for.
    auth.signOut();
}

TEST(SalesmanDayJourney, HariClosesHisTripAndTheOwnerPlansARoute) {
    journey::Program p;
    p.start({.size = {1280, 860}, .memoryCredentials = true, .seed = [](AppServices& s) { seedDay(s); }});
    if (::testing::Test::HasFatalFailure()) return;
    auto& services = p.services;
    MainWindow& window = *p.window;
    Journey j(window);
    Navigator& nav = window.navigator();
    signInAs(j, "HARI0001", "9811111111", "/salesman");
    if (::testing::Test::HasFatalFailure()) return;
    auto* home = qobject_cast<SalesmanDashboard*>(nav.topPage());
    ASSERT_NE(home, nullptr);
    // The button is waited for along with the loading flag, since the trip has to be read before
    // it can be ended.
    ASSERT_TRUE(waitFor([&] {
        auto* end = home->findChild<QWidget*>(QStringLiteral("endTripButton"));
        return !home->isLoading() && end && end->isVisible();
    }));

    // "End Trip": an expense and a damaged item, the cash handed over.
    pressIn(home, "endTripButton");
    auto* close = qobject_cast<TripCloseScreen*>(nav.topPage());
    ASSERT_NE(close, nullptr);
    // The goods to return are loaded after the page opens, and the totals checked below depend on
    // them.
    ASSERT_TRUE(waitFor([&] { return !close->isLoadingReturnGoods(); }));
    pressIn(close, "addExpenseButton");
    auto* expense = close->findChild<AppDialog*>(QStringLiteral("expenseDialog"));
    ASSERT_NE(expense, nullptr);
    typeIn(expense, "expenseAmount", "350");
    typeIn(expense, "expenseNote", "Diesel, Pokhara run");
    pressIn(expense, "expenseAdd");
    pressIn(close, "addDamageButton");
    auto* damage = close->findChild<AppDialog*>(QStringLiteral("damageDialog"));
    ASSERT_NE(damage, nullptr);
    QTest::qWait(100);
    damage->grab().save(artifact("trip-close-damage-dialog.png"));  // what the van holds, and a search
    typeIn(damage, "damageSearch", "Sunflower");
    // "Sunflower" fits just the oil among the three products, and Return in the search field takes
    // the place of a click on a row.
    QTest::keyClick(damage->findChild<QLineEdit*>(QStringLiteral("damageSearch")), Qt::Key_Return);
    typeIn(damage, "damageQuantity", "1");
    damage->findChild<QComboBox*>(QStringLiteral("damageReason"))->setCurrentIndex(0);
    pressIn(damage, "damageAdd");
    test::settle();
    // Fifty short on purpose: 5,480 expected less the 350 expense leaves 5,130 to hand over.
    typeIn(close, "cashDepositField", "5080");
    // The cash of the two trip sales and the receipt: 1,000 + 2,480 + 2,000. The expense is not
    // taken off in this figure, only in the shortage below.
    EXPECT_EQ(close->findChild<QLabel*>(QStringLiteral("summaryExpectedCash"))->text(), "Rs.5,480.00");
    EXPECT_EQ(close->findChild<QLabel*>(QStringLiteral("shortageWord"))->text(), "Shortage");
    EXPECT_EQ(close->findChild<QLabel*>(QStringLiteral("shortageAmount"))->text(), "Rs.50.00");
    // What is left in the van, 3 + 4 + 20 = 27. The damaged oil is still counted among them.
    EXPECT_EQ(close->findChild<QLabel*>(QStringLiteral("totalReturn"))->text(), "3 products • 27 items");
    snap(window, "trip-close");
    pressIn(close, "closeTripButton");
    AppDialog* confirm = nullptr;
    // The dialog is assigned inside the condition, so the pointer is set as soon as the wait ends.
    ASSERT_TRUE(waitFor([&] { return (confirm = close->findChild<AppDialog*>(QStringLiteral("closeTripDialog"))); }));
    QTest::qWait(250);
    confirm->grab().save(artifact("trip-close-confirm.png"));
    pressIn(confirm, "closeTripConfirm");
    ASSERT_TRUE(waitFor([&] { return nav.topPage() == home; }));
    // Read back from the database and not from the screen, to show that the closing was stored.
    const Json stored = services->firestore->database().collection("trips").doc("trip-hari").get().data();
    EXPECT_EQ(stored["status"], "completed");
    EXPECT_DOUBLE_EQ(stored["cashShortage"].get<double>(), 50);
    const Json rice = services->firestore->database().collection("products").doc("rice").get().data();
    // Closing empties the van: the three rice move to the warehouse, 200 + 3 = 203.
    EXPECT_EQ(rice["vanStock"].get<std::int64_t>(), 0);
    EXPECT_EQ(rice["godownStock"].get<std::int64_t>(), 203);
    // Coming back makes the home load again, so the next button is pressed after that has
    // finished.
    ASSERT_TRUE(waitFor([&] { return !home->isLoading(); }));

    // "Customers" on the home.
    pressIn(home, "quickCustomers");
    auto* customers = qobject_cast<SalesmanCustomerScreen*>(nav.topPage());
    ASSERT_NE(customers, nullptr);
    ASSERT_TRUE(waitFor([&] { return !customers->isLoading(); }));
    EXPECT_EQ(customers->findChildren<QPushButton*>(QStringLiteral("salesmanCustomerCard")).size(), 3);
    snap(window, "salesman-customers");
    nav.pop(customers);
    test::settle();

    // "Commission View" from the menu of the narrower layout, in Nepali.
    pressIn(home, "salesmanLanguage");
    test::settle();
    // The language button is a toggle on the page, so the test makes sure Nepali is on before it
    // looks for Nepali text.
    ASSERT_EQ(window.context().language->languageCode(), "ne");
    window.resize(780, 860);
    ASSERT_TRUE(waitFor([&] { return !home->isWide(); }));
    // Has to be read after the switch, because the menu is searched by this wording.
    const QString commissionView = window.context().language->text(Txt::commissionView);
    QPushButton* entry = nullptr;
    // Found by its text, since the object name gives just a common beginning. The match is on the
    // end of the text, which allows for something in front of the label, and hidden entries are
    // passed over.
    for (auto* b : home->findChildren<QPushButton*>())
        if (b->objectName().startsWith("sidebarMenuItem") && b->text().endsWith(commissionView) && b->isVisible())
            entry = b;
    ASSERT_NE(entry, nullptr);
    QTest::qWait(200);
    window.grab().save(artifact("salesman-menu-nepali.png"));
    QTest::mouseClick(entry, Qt::LeftButton);
    CommissionScreen* commissions = nullptr;
    ASSERT_TRUE(waitFor([&] { return (commissions = qobject_cast<CommissionScreen*>(nav.topPage())); }));
    ASSERT_TRUE(waitFor([&] { return !commissions->isLoading(); }));
    // One card for each seeded commission, the partly paid older one included.
    EXPECT_EQ(commissions->findChildren<QFrame*>(QStringLiteral("commissionCard")).size(), 3);
    // Widened first, because snap takes the size it finds as the wide one and returns to it.
    window.resize(1280, 860);
    snap(window, "salesman-commissions-nepali");
    nav.pop(commissions);
    test::settle();
    // The schedule text checked at the end is in English.
    window.context().language->setLocale(QStringLiteral("en"));
    test::settle();

    // The owner plans a route from the console's "Routes".
    signOutToLogin(window.context());
    signInAs(j, "SITA0001", "9801234567", "/owner");
    if (::testing::Test::HasFatalFailure()) return;
    auto* console = qobject_cast<OwnerDashboard*>(nav.topPage());
    ASSERT_NE(console, nullptr);
    pressIn(console, "sidebarItem18");
    // The console shows its pages inside itself, so the list comes from shownPage(); the route
    // form, in contrast, becomes the navigator's top page.
    auto* routes = qobject_cast<RouteListScreen*>(console->shownPage());
    ASSERT_NE(routes, nullptr);
    // No route was seeded, so the empty notice is the sign that the list has loaded.
    ASSERT_TRUE(waitFor([&] { return routes->findChild<QLabel*>(QStringLiteral("routesEmpty"))->isVisible(); }));
    pressIn(routes, "addRouteFab");
    auto* form = qobject_cast<RouteFormScreen*>(nav.topPage());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(waitFor([&] { return !form->isLoading(); }));
    typeIn(form, "routeNameField", "Pokhara Lakeside");
    auto* salesman = form->findChild<QComboBox*>(QStringLiteral("routeSalesman"));
    const int at = salesman->findText(QStringLiteral("Hari Bahadur"));
    // findText gives -1 when the name is absent, and the first entry is refused as well, so Hari
    // must stand after it.
    ASSERT_GT(at, 0);
    salesman->setCurrentIndex(at);
    // Qt sends activated when a user picks an entry, not when code sets the index, so the signal
    // is raised by hand.
    emit salesman->activated(at);
    // Pressed out of order, Friday, Monday, Wednesday, so the schedule checked at the end also
    // shows that the days are sorted.
    for (const char* day : {"dayChip5", "dayChip1", "dayChip3"}) pressIn(form, day);
    pressIn(form, "routeCustomersButton");
    auto* pick = form->findChild<AppDialog*>(QStringLiteral("customerSelectDialog"));
    ASSERT_NE(pick, nullptr);
    typeIn(pick, "customerDialogSearch", "pokhara");
    auto* rows = pick->findChild<QListWidget*>(QStringLiteral("customerDialogList"));
    // The lower-case search matches the addresses of Sita Store and Ram Traders; Gita Kirana is in
    // Butwal and drops out.
    ASSERT_EQ(rows->count(), 2);
    for (int i = 0; i < rows->count(); ++i) rows->item(i)->setCheckState(Qt::Checked);
    QTest::qWait(200);
    pick->grab().save(artifact("route-customers-dialog.png"));
    pressIn(pick, "customerDialogSelect");
    snap(window, "route-form");
    pressIn(form, "routeSaveButton");
    ASSERT_TRUE(waitFor([&] { return nav.topPage() == console; }));
    // The list fills in after the form has closed, so the new tile is waited for before its
    // schedule is read.
    ASSERT_TRUE(waitFor([&] { return routes->findChild<QPushButton*>(QStringLiteral("routeTile")) != nullptr; }));
    EXPECT_EQ(routes->findChild<QLabel*>(QStringLiteral("routeSchedule"))->text(), "📅 Mon, Wed, Fri");
    snap(window, "route-list");
}

}  // namespace
}  // namespace tallyvo
