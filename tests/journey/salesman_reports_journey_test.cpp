// The salesman analytics, dead stock and commission reports through the
// program's own start-up: a business with two salesmen, their sales and
// commissions of the last two months, an accountant, and products and sales
// kept on the device. The owner opens "Analytics", "Dead Stock" and
// "Commissions" from the console sidebar; the accountant opens "Commission
// View" from his menu. With TALLYVO_ARTIFACTS set (run under Xvfb) each page
// is kept as a picture, wide and narrow (narrow through the drawer), the
// analytics once more in Nepali.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTabBar>
#include <QTemporaryDir>

#include <cmath>

#include "core/page_registry.h"
#include "core/theme.h"
#include "journey/journey_support.h"
#include "l10n/language_provider.h"
#include "main/startup.h"
#include "screens/reports/commission_report_screen.h"
#include "screens/reports/dead_stock_report_screen.h"
#include "screens/reports/salesman_analytics_screen.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"

namespace tallyvo {
namespace {

using namespace journey;

// A null root, an absent widget and a hidden one all count as not shown, so it can be polled while
// a page is still being built. isVisible() also needs every ancestor to be shown.
bool reportShown(QWidget* root, const char* content) {
    auto* w = root ? root->findChild<QWidget*>(QString::fromLatin1(content)) : nullptr;
    return w && w->isVisible();
}

// The staff code and the phone are what the accountant signs in with later, so they must match the
// values typed there. The email is left empty, and both times are one fixed date, independent of
// the clock.
Json staffDocument(const std::string& business, const char* role, const char* code, const char* phone, const char* name) {
    const std::string created = DateTime::local(2024, 1, 10).toIso();
    return Json{{"name", name},      {"email", ""},         {"phone", phone},     {"staffCode", code},
                {"businessId", business}, {"role", role},   {"isActive", true},   {"enabled", true},
                {"createdAt", created},   {"updatedAt", created}};
}

// What the seeding hands back to the test. The sales are already in the database by then, while
// the products are only collected here and written by the test itself.
struct SalesmanSeed {
    std::vector<SalesModel> sales;
    std::vector<ProductModel> products;
    int ramSales = 0;  // of the last thirty days
};

// Sixty days of sales by Ram and Hari with their commissions; the device
// keeps the products and sales, two products long unsold and one never.
SalesmanSeed seedSalesmenBusiness(FirestoreService& fs, const std::string& business) {
    DocumentDatabase& db = fs.database();
    db.collection("users").doc("ram").set(staffDocument(business, "salesman", "RAM321", "9812345678", "Ram Bahadur"));
    db.collection("users").doc("hari").set(staffDocument(business, "salesman", "HAR432", "9811111111", "Hari Thapa"));
    db.collection("users").doc("anu").set(staffDocument(business, "accountant", "ANU654", "9823456789", "Anu Karki"));
    SalesmanSeed s;
    // The order matters: the sales loop picks from the first six entries only, so ghee and noodle
    // get no recent sale and can appear as slow movers.
    const struct {
        const char* id;
        const char* name;
        const char* nepali;
        const char* category;
        double price, cost;
        int godown, van;
    } products[] = {
        {"rice", "Basmati Rice 25kg", "बासमती चामल", "Grains", 2400, 2100, 40, 12},
        {"oil", "Sunflower Oil 1L", "", "Oil", 260, 215, 120, 30},
        {"dal", "Red Lentils 1kg", "मसुरो दाल", "Pulses", 180, 150, 80, 10},
        {"sugar", "Sugar 1kg", "", "Grocery", 110, 96, 200, 25},
        {"tea", "Tea Leaves 500g", "चिया", "Beverages", 450, 380, 35, 0},
        {"soap", "Detergent Powder", "", "Household", 95, 70, 60, 8},
        {"ghee", "Cow Ghee 1L", "गाईको घ्यू", "Dairy", 1150, 980, 18, 0},
        {"noodle", "Instant Noodles Box", "", "Snacks", 720, 640, 25, 4},
    };
    for (const auto& p : products) {
        ProductModel m;
        m.id = p.id;
        m.businessId = business;
        m.name = p.name;
        m.nameNepali = p.nepali;
        m.category = p.category;
        m.unit = "pcs";
        m.salesPrice = p.price;
        m.purchasePrice = p.cost;
        m.godownStock = p.godown;
        m.vanStock = p.van;
        s.products.push_back(m);
    }
    const char* const shops[] = {"Ram Kirana Pasal", "Sita General Store", "Laxmi Suppliers", "Gurung Store"};
    const DateTime now = clock::now();
    for (int n = 0; n < 36; ++n) {
        // Two sales of every three are Ram's: 24 of the 36 are his and 12 are Hari's.
        const bool ram = n % 3 != 2;
        SalesModel sale;
        sale.id = "sale-" + std::to_string(n);
        sale.businessId = business;
        sale.invoiceNumber = "INV-" + std::to_string(1200 + n);
        // Integer division spreads the sales about five days per three: n = 4 lies 20 / 3 = 6 days
        // and 4 hours back, n = 35 lies 58 days back. One hour is 3,600,000,000 microseconds, more
        // than an int holds, hence the LL.
        sale.saleDate = now.addDays(-(n * 5) / 3).addMicros(-3'600'000'000LL * (n % 7));
        sale.salesmanId = ram ? "ram" : "hari";
        sale.salesmanName = ram ? "Ram Bahadur" : "Hari Thapa";
        sale.customerId = "c" + std::to_string(n % 4);
        sale.customerName = shops[n % 4];
        for (int l = 0; l < 2; ++l) {
            // The two lines are two places apart in a ring of six, so one sale never has the same
            // product twice. For n = 5 they are soap (5) and, from 7 % 6, oil (1).
            const auto& p = s.products[static_cast<std::size_t>((n + l * 2) % 6)];
            SalesLineItem line;
            line.productId = p.id;
            line.productName = p.name;
            line.quantity = 1 + (n + l) % 6;
            line.unitPrice = p.salesPrice;
            line.discount = l == 1 && n % 4 == 0 ? 50 : 0;
            line.baseQuantity = line.quantity;
            sale.lineItems.push_back(line);
            // Sale 0 has one rice at 2,400 and two dal at 180 less the discount of 50, so its
            // total is 2,400 + 310 = 2,710.
            sale.totalAmount += line.quantity * line.unitPrice - line.discount;
        }
        // By n % 4: 1 pays nothing, 3 pays half, 0 and 2 pay in full. Sale 3 totals 915, so 457.5
        // is rounded to 458 in cash and 457 remains as credit. The payment status below follows
        // from these two amounts.
        sale.cashReceived = n % 4 == 1 ? 0 : n % 4 == 3 ? std::round(sale.totalAmount / 2) : sale.totalAmount;
        sale.creditAmount = sale.totalAmount - sale.cashReceived;
        sale.paymentStatus = sale.creditAmount == 0    ? PaymentStatus::paid
                             : sale.cashReceived == 0 ? PaymentStatus::credit
                                                      : PaymentStatus::partial;
        // Half a percent, rounded to two decimals: 2,710 gives 1,355 / 100 = 13.55.
        sale.commissionAmount = std::round(sale.totalAmount * 0.5) / 100;
        sale.createdAt = sale.saleDate;
        db.collection("sales").doc(sale.id).set(sale.toJson());
        // Counts with the cutoff of thirty days to the moment. Sale 18 is 30 days and 4 hours old
        // and just misses it, so Ram's sales among 0 to 17 remain, 12 in all. The test waits for
        // the analytics to reach this number.
        if (ram && sale.saleDate >= now.addDays(-30)) ++s.ramSales;

        CommissionModel c;
        c.id = "com-" + std::to_string(n);
        c.businessId = business;
        c.salesId = sale.id;
        c.invoiceNumber = sale.invoiceNumber;
        c.salesmanId = sale.salesmanId;
        c.salesmanName = sale.salesmanName;
        c.saleDate = sale.saleDate;
        // Keyed by product id, which works without overwriting because the two lines never share a
        // product. The amounts are taken before the discount.
        for (const auto& l : sale.lineItems) c.productCommissions[l.productId] = l.quantity * l.unitPrice * 0.005;
        c.totalCommission = *sale.commissionAmount;
        // Every fifth sale misses the profit margin and has only 80 percent commissionable: for
        // sale 0 that is 2,168 of 2,710, leaving 542.
        c.commissionableAmount = n % 5 == 0 ? sale.totalAmount * 0.8 : sale.totalAmount;
        c.nonCommissionableAmount = sale.totalAmount - c.commissionableAmount;
        c.profitMarginMet = n % 5 != 0;
        // The forfeited case is tested first and wins over the payment: sale 4 is paid in full,
        // yet its commission is forfeited. The rest follow the sale's payment status.
        c.status = n % 9 == 4 ? CommissionStatus::forfeited
                   : sale.paymentStatus == PaymentStatus::paid ? CommissionStatus::paid
                   : sale.paymentStatus == PaymentStatus::partial ? CommissionStatus::partial
                                                                   : CommissionStatus::pending;
        // A partial commission is half paid, rounded to two decimals: sale 3 has 4.58 in total, so
        // 2.29 is paid and 2.29 is pending.
        c.paidCommission = c.status == CommissionStatus::paid      ? c.totalCommission
                           : c.status == CommissionStatus::partial ? std::round(c.totalCommission * 50) / 100
                                                                   : 0;
        c.pendingCommission = c.totalCommission - c.paidCommission;
        c.createdAt = sale.saleDate;
        db.collection("commissions").doc(c.id).set(c.toJson());
        s.sales.push_back(sale);
    }
    // Old sales of the slow movers.
    const std::pair<const char*, int> old[] = {{"ghee", 75}, {"noodle", 140}, {"tea", 45}};
    int k = 0;
    for (const auto& [id, days] : old) {
        SalesModel sale;
        sale.id = "old-" + std::to_string(k++);
        // No salesman is set on these sales, so they belong to neither Ram nor Hari.
        sale.saleDate = now.addDays(-days);
        SalesLineItem line;
        line.productId = id;
        line.quantity = 3;
        sale.lineItems = {line};
        sale.businessId = business;
        db.collection("sales").doc(sale.id).set(sale.toJson());
        s.sales.push_back(sale);
    }
    // No sale names this product, which makes it the one counted as never sold.
    ProductModel never;
    never.id = "jam";
    never.businessId = business;
    never.name = "Mixed Fruit Jam";
    never.category = "Spreads";
    never.unit = "jar";
    never.purchasePrice = 210;
    never.godownStock = 24;
    s.products.push_back(never);
    return s;
}

TEST(SalesmanReportsJourney, TheOwnerAndTheAccountantReadAnalyticsDeadStockAndCommissions) {
    Program p;
    // Started without a seed: the data needs the business id, which exists only once the owner has
    // signed up.
    p.start({.size = {1280, 860}});
    if (::testing::Test::HasFatalFailure()) return;
    auto& services = p.services;
    MainWindow& window = *p.window;
    Journey j(window);
    const Owner owner{"Mirvelo Traders", "Sita Sharma", "sita@mirvelo.com", "9801234567", "secret12"};
    signUpAndSignIn(j, owner);
    if (::testing::Test::HasFatalFailure()) return;
    AppContext& ctx = window.context();
    const std::string business = services->auth->currentUser()->businessId;
    const SalesmanSeed s = seedSalesmenBusiness(*services->firestore, business);
    // Dead stock reads the products and sales of the database.
    for (const auto& product : s.products)
        services->firestore->database().collection("products").doc(product.id).set(product.toJson());

    // Analytics: the first salesman over the last thirty days, then Ram.
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("sidebarItem1") != nullptr; }));
    j.click("sidebarItem1");
    SalesmanAnalyticsScreen* analytics = nullptr;
    // The screen is looked up anew on each poll, since it may not exist at first. The sales count
    // is checked along with the card, so that the page has figures and not just its frame.
    ASSERT_TRUE(waitFor([&] {
        analytics = j.find<SalesmanAnalyticsScreen>("salesmanAnalyticsScreen");
        return analytics && analytics->figures().salesCount > 0 && reportShown(analytics, "topProductsCard");
    }));
    auto* salesman = j.find<QComboBox>("analyticsSalesman");
    ASSERT_EQ(salesman->count(), 2);
    // Found by name, so the order of the two salesmen in the list does not matter.
    const int ram = salesman->findText(QStringLiteral("Ram Bahadur"));
    ASSERT_GE(ram, 0);
    salesman->setCurrentIndex(ram);
    // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex, so
    // the test sends it itself.
    emit salesman->activated(ram);
    ASSERT_TRUE(waitFor([&] { return analytics->figures().salesCount == s.ramSales; }));
    // Ram's sales of these thirty days cover all six products of the loop, while the list is
    // expected to stop at five.
    EXPECT_EQ(analytics->figures().topProducts.size(), 5u);
    picture(&window, "analytics");

    // Dead stock, from the database.
    j.click("sidebarItem33");
    DeadStockReportScreen* dead = nullptr;
    ASSERT_TRUE(waitFor([&] {
        dead = j.find<DeadStockReportScreen>("deadStockReportScreen");
        return dead && reportShown(dead, "deadCard0");
    }));
    // The eight products of the table and the jam. Of the long unsold ghee and noodle, one is
    // expected as critical and one as dead stock.
    EXPECT_EQ(dead->report().items.size(), 9u);
    EXPECT_EQ(dead->report().count(dead_stock::StockStatus::critical), 1);
    EXPECT_EQ(dead->report().count(dead_stock::StockStatus::deadStock), 1);
    EXPECT_EQ(dead->report().count(dead_stock::StockStatus::neverSold), 1);
    picture(&window, "dead-stock");

    // Commissions of every salesman, then the earned tab.
    j.click("sidebarItem10");
    CommissionReportScreen* commissions = nullptr;
    ASSERT_TRUE(waitFor([&] {
        commissions = j.find<CommissionReportScreen>("commissionReportScreen");
        return commissions && reportShown(commissions, "commissionSummary0");
    }));
    // The seed mixes paid, partial, pending and forfeited commissions so that none of the three
    // tabs comes out empty.
    EXPECT_FALSE(commissions->tabs().pending.empty());
    EXPECT_FALSE(commissions->tabs().earned.empty());
    EXPECT_FALSE(commissions->tabs().dismissed.empty());
    QTest::mouseClick(j.find<QWidget>("commissionCard0_0"), Qt::LeftButton);
    picture(&window, "commissions");
    j.find<QTabBar>("commissionTabs")->setCurrentIndex(1);
    picture(&window, "commissions-earned");

    // Analytics in Nepali (the frame's texts follow the language).
    ctx.language->setLocale(QStringLiteral("ne"));
    j.click("sidebarItem1");
    ASSERT_TRUE(waitFor([&] {
        auto* a = j.find<SalesmanAnalyticsScreen>("salesmanAnalyticsScreen");
        return a && reportShown(a, "topProductsCard");
    }));
    picture(&window, "analytics-ne");
    // English again before the accountant's part, which finds its menu entry by the English text.
    ctx.language->setLocale(QStringLiteral("en"));

    // Narrow: the drawer's pages.
    narrowToConsoleHome(j, window, 420, 860);
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("ownerTab1") != nullptr; }));
    // Analytics is the narrow layout's second tab: the open page stays on it.
    j.click("ownerTab1");
    ASSERT_TRUE(waitFor([&] {
        auto* a = j.find<SalesmanAnalyticsScreen>("salesmanAnalyticsScreen");
        return a && reportShown(a, "topProductsCard");
    }));
    picture(&window, "analytics-narrow");
    // Leaves the analytics tab for the first one before the drawer pages are opened in turn.
    j.click("ownerTab0");
    // Each tuple holds the page number, the widget that proves the report is drawn and the
    // picture's name. The numbers 33 and 10 are the ones used in the sidebar item names above.
    for (const auto& [page, content, name] : {std::tuple{33, "deadCard0", "dead-stock-narrow"},
                                              std::tuple{10, "commissionSummary0", "commissions-narrow"}}) {
        j.click("ownerMenuButton");
        // Kept in a named variable because constData() points into it and is used by both the wait
        // and the click.
        const QByteArray entry = "drawerPage" + QByteArray::number(page);
        ASSERT_TRUE(waitFor([&] { return j.find<QWidget>(entry.constData()) != nullptr; }));
        j.click(entry.constData());
        ASSERT_TRUE(waitFor([&] { return reportShown(j.top(), content); })) << name;
        picture(&window, QString::fromLatin1(name));
        // Closes the report again, so the next round finds the menu button on the page below.
        window.navigator().pop(j.top());
        test::settle();
    }
    window.resize(1280, 860);
    test::settle();

    // The accountant: "Commission View" from his menu.
    signInAsStaff(j, owner, QStringLiteral("ANU654"), QStringLiteral("9823456789"));
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] {
        // Checks the role as well, because a signed-in user alone could still be the owner from
        // before.
        const auto user = services->auth->currentUser();
        return user && user->role == UserRole::accountant && accountantHomeShown(j);
    }));
    QAbstractButton* entry = nullptr;
    // The predicate stores the entry it finds, so the pointer is set and not null once the wait
    // succeeds.
    ASSERT_TRUE(waitFor([&] { return (entry = shellMenuEntry(&window, QStringLiteral("Commission View"))) != nullptr; }));
    QTest::mouseClick(entry, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        auto* r = qobject_cast<CommissionReportScreen*>(j.top());  // a page of its own
        return r && reportShown(r, "commissionSummary0");
    }));
    picture(&window, "commissions-accountant");
}

}  // namespace
}  // namespace tallyvo
