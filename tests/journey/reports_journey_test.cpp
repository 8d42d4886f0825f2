// The owner's reports through the program's own start-up: a business with
// two years of sales, bills and expenses (one month in loss), and its sales
// kept on the device; the console's "Dashboard", "Product Profit" and
// "Profit & Loss" (monthly and yearly) show them. With TALLYVO_ARTIFACTS
// set (run under Xvfb) each page is kept as a picture, wide and narrow
// (narrow through the drawer), the dashboard once more in Nepali.

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "core/theme.h"
#include "journey/journey_support.h"
#include "l10n/language_provider.h"
#include "main/startup.h"
#include "screens/reports/dashboard_charts_screen.h"
#include "screens/reports/product_profit_report_screen.h"
#include "screens/reports/profit_loss_screen.h"
#include "services/day_figures.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "support/artifacts.h"

namespace tallyvo {
namespace {

using namespace journey;

// A report page is drawn when its content shows.
bool drawn(QWidget* root, const char* content) {
    // Visible means that the widget and all its parents are shown, so content that exists but is
    // still hidden behind a loading state does not count as drawn.
    auto* w = root ? root->findChild<QWidget*>(QString::fromLatin1(content)) : nullptr;
    return w && w->isVisible();
}

// The products are built by seed() but not stored by it: the test writes them to the database from
// here.
struct Seed {
    std::vector<SalesModel> sales;
    std::vector<ProductModel> products;
};

// Two years: this year up to its current month and all of last year.
Seed seed(FirestoreService& fs, const std::string& business) {
    Seed s;
    // The position in this list also picks the entry in the price and cost lists, so the three
    // must keep the same order and length.
    const std::pair<const char*, const char*> names[] = {{"Basmati Rice 25kg", "rice"}, {"Sunflower Oil 1L", "oil"},
                                                         {"Red Lentils 1kg", "dal"}, {"Sugar 1kg", "sugar"},
                                                         {"Tea Leaves 500g", "tea"}, {"Detergent Powder", "soap"}};
    const double prices[] = {2400, 260, 180, 110, 450, 95};
    const double costs[] = {2100, 215, 150, 96, 380, 70};
    for (int i = 0; i < 6; ++i) {
        ProductModel p;
        p.id = names[i].second;
        p.businessId = business;
        p.name = names[i].first;
        p.purchasePrice = costs[i];
        p.salesPrice = prices[i];
        s.products.push_back(p);
    }
    const char* const shops[] = {"Ram Kirana Pasal", "Sita General Store", "Hari Traders", "Laxmi Suppliers",
                                 "Bhattarai Mart", "Gurung Store", "Everest Retail", "Pokhara Wholesale",
                                 "Durbar Marg Grocers"};
    const DateTime now = clock::now();
    // Runs on across months and years and is not reset, which keeps sale ids and invoice numbers
    // unique. It also drives the rotation of shops, products and quantities.
    int n = 0;
    for (int year : {now.year() - 1, now.year()}) {
        // The current year stops at the current month, but the days within that month are not cut
        // off at today.
        const int lastMonth = year == now.year() ? now.month() : 12;
        for (int m = 1; m <= lastMonth; ++m) {
            // Gives four to eight sales a month, varied but repeatable. For January 2025 it is (7
            // + 2025) % 5 = 2, so six sales.
            for (int k = 0; k < 4 + (m * 7 + year) % 5; ++k, ++n) {
                SalesModel sale;
                sale.id = "sale-" + std::to_string(n);
                sale.businessId = business;
                sale.invoiceNumber = "INV-" + std::to_string(1000 + n);
                // Spreads the sales over the month in steps of five days: 1, 6, 11, 16, 21, 26,
                // then round to 4 and 9. The day cannot pass 27, so it is valid in February too.
                sale.saleDate = DateTime::local(year, m, 1 + (k * 5) % 27, 11);
                // The id and the shop's name use the same remainder, so one customer id goes with
                // one name throughout.
                sale.customerId = "c" + std::to_string(n % 9);
                sale.customerName = shops[n % 9];
                for (int l = 0; l < 2; ++l) {
                    // The two lines lie three places apart in a list of six, so they are never the
                    // same product: sale 0 has rice and sugar, sale 4 has tea and oil. The first
                    // three sales already cover all six products, which the product profit check
                    // relies on.
                    const int p = (n + l * 3) % 6;
                    SalesLineItem line;
                    line.productId = s.products[static_cast<std::size_t>(p)].id;
                    line.productName = s.products[static_cast<std::size_t>(p)].name;
                    line.quantity = 2 + (n + l) % 9;
                    line.unitPrice = prices[p];
                    // The second line carries no cost of its own, so the reports meet lines with a
                    // cost and lines without one.
                    line.costPrice = l == 0 ? costs[p] : 0;
                    line.baseQuantity = line.quantity;
                    sale.lineItems.push_back(line);
                    // Summed from the lines so that the two agree. Sale 0 is 2 x 2,400 + 3 x 110 =
                    // 5,130.
                    sale.totalAmount += line.quantity * line.unitPrice;
                }
                sale.cashReceived = sale.totalAmount;
                sale.createdAt = sale.saleDate;
                fs.database().collection("sales").doc(sale.id).set(sale.toJson());
                s.sales.push_back(sale);
            }
            // One bill a month, with year and month in its id. Apart from June the amount moves
            // between 22,000 and 26,500; January's is 22,000 + 1,500 = 23,500, before the discount
            // of 500.
            PurchaseModel bill;
            bill.id = "bill-" + std::to_string(year) + "-" + std::to_string(m);
            bill.businessId = business;
            bill.supplierId = "sup1";
            bill.supplierName = "Annapurna Agro";
            bill.date = DateTime::local(year, m, 3, 10);
            bill.createdAt = bill.date;
            // June's big stock-up puts the month in loss.
            bill.totalAmount = m == 6 ? 160000 : 22000 + 1500 * (m % 4);
            bill.billDiscount = 500;
            fs.database().collection("purchases").doc(bill.id).set(bill.toJson());
            ExpenseModel e;
            e.id = "exp-" + std::to_string(year) + "-" + std::to_string(m);
            e.businessId = business;
            e.title = "Van fuel";
            e.amount = 6500;
            e.date = DateTime::local(year, m, 20, 9);
            fs.database().collection("expenses").doc(e.id).set(e.toJson());
        }
    }
    // Written past the postings: their days worked out again, as a restore does.
    day_figures::rebuildDays(fs);
    return s;
}

// The data is written after sign-up, when the console is already open, and the pages are then read
// in turn: dashboard, product profit, profit and loss, first wide and then narrow.
TEST(ReportsJourney, TheOwnerReadsTheDashboardProductProfitAndProfitAndLoss) {
    Program p;
    p.start({.size = {1280, 860}});
    if (::testing::Test::HasFatalFailure()) return;
    auto& services = p.services;
    MainWindow& window = *p.window;
    Journey j(window);
    signUpAndSignIn(j, Owner{"Mirvelo Traders", "Sita Sharma", "sita@mirvelo.com", "9801234567", "secret12"});
    if (::testing::Test::HasFatalFailure()) return;
    AppContext& ctx = window.context();
    const std::string business = services->auth->currentUser()->businessId;
    const Seed s = seed(*services->firestore, business);
    // Product profit reads the products and sales of the database.
    for (const auto& product : s.products)
        services->firestore->database().collection("products").doc(product.id).set(product.toJson());
    const int year = clock::now().year();

    // The dashboard is the console's first page: refreshed, it shows the year.
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("dashboardRefresh") != nullptr; }));
    // The dashboard came up before the seed was written, so without a refresh it would have no
    // reason to show these figures.
    j.click("dashboardRefresh");
    auto* dashboard = j.find<DashboardChartsScreen>("dashboardChartsScreen");
    ASSERT_NE(dashboard, nullptr);
    // Both halves matter: the figures must hold the seeded sales, and the content must be on
    // screen for the picture.
    ASSERT_TRUE(waitFor([&] { return dashboard->figures().totalInvoices > 0 && drawn(dashboard, "dashboardContent"); }));
    EXPECT_EQ(dashboard->selectedYear(), year);
    EXPECT_EQ(dashboard->figures().yearlySales.size(), 2u);
    // Months count from zero, so index 5 is June.
    EXPECT_LT(dashboard->figures().profit[5], 0);  // June in loss
    EXPECT_NE(j.find<QWidget>("comparisonChart"), nullptr);
    picture(&window, "dashboard");
    auto* scroll = j.find<QScrollArea>("dashboardScroll");
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    picture(&window, "dashboard-lower");
    // Back to the top, so the page is not left scrolled down for later steps.
    scroll->verticalScrollBar()->setValue(0);

    // Product profit, from the database's sales.
    j.click("sidebarItem11");
    ASSERT_TRUE(waitFor([&] { return drawn(j.top(), "productProfitCard0"); }));
    auto* products = j.find<ProductProfitReportScreen>("productProfitReportScreen");
    ASSERT_NE(products, nullptr);
    // One row for each of the six seeded products, all of which were sold.
    EXPECT_EQ(products->rows().size(), 6u);
    picture(&window, "product-profit");

    // Profit and loss, monthly then yearly.
    j.click("sidebarItem29");
    ASSERT_TRUE(waitFor([&] { return drawn(j.top(), "plFooter"); }));
    auto* pl = j.find<ProfitLossScreen>("profitLossScreen");
    ASSERT_NE(pl, nullptr);
    EXPECT_EQ(pl->report().total.label, "Total " + std::to_string(year));
    // The monthly report has a row per month, again counted from zero.
    EXPECT_FALSE(pl->report().rows[5].isProfit());
    picture(&window, "profit-loss");
    j.click("plYearly");
    // The footer was already visible in the monthly view, so it proves nothing by itself; the
    // switch to yearly has to be checked with it.
    ASSERT_TRUE(waitFor([&] { return pl->isYearly() && drawn(pl, "plFooter"); }));
    // The seed covers last year and this one.
    EXPECT_EQ(pl->report().rows.size(), 2u);
    picture(&window, "profit-loss-yearly");

    // The dashboard in Nepali.
    ctx.language->setLocale(QStringLiteral("ne"));
    j.click("sidebarItem0");
    // The page is looked up afresh on each try and the earlier pointer is not reused, as moving
    // between pages may have replaced it.
    ASSERT_TRUE(waitFor([&] {
        auto* d = j.find<DashboardChartsScreen>("dashboardChartsScreen");
        return d && drawn(d, "dashboardContent");
    }));
    picture(&window, "dashboard-ne");
    ctx.language->setLocale(QStringLiteral("en"));

    // Narrow: the dashboard tab, then the drawer's pages.
    window.resize(420, 860);
    // The resize changes the layout, so the wait is for the menu button of the narrow one as well
    // as for the dashboard's content.
    ASSERT_TRUE(waitFor([&] {
        auto* d = j.find<DashboardChartsScreen>("dashboardChartsScreen");
        return j.find<QWidget>("ownerMenuButton") && d && drawn(d, "dashboardContent");
    }));
    picture(&window, "dashboard-narrow");
    // Page number, the widget that shows the page is drawn, and the picture's name.
    for (const auto& [page, content, name] : {std::tuple{11, "productProfitCard0", "product-profit-narrow"},
                                              std::tuple{29, "plFooter", "profit-loss-narrow"}}) {
        j.click("ownerMenuButton");
        const QByteArray entry = "drawerPage" + QByteArray::number(page);
        ASSERT_TRUE(waitFor([&] { return j.find<QWidget>(entry.constData()) != nullptr; }));
        j.click(entry.constData());
        // Looks beneath the top page, so that content of a page lying below it cannot satisfy the
        // wait.
        ASSERT_TRUE(waitFor([&] { return drawn(j.top(), content); })) << name;
        picture(&window, QString::fromLatin1(name));
        // Returns to the dashboard, where the next round needs the menu button.
        window.navigator().pop(j.top());
        test::settle();
    }
}

}  // namespace
}  // namespace tallyvo
