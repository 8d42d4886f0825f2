// The owner's reports through their real widgets over a real database: the
// dashboard charts, profit and loss and product profit show their figures;
// a failed read shows the error and keeps the figures; a load overtaken by
// a later year change is dropped.
#include <gtest/gtest.h>

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/role_based_shell.h"
#include "components/snack_bar.h"
#include "core/page_registry.h"
#include "core/theme.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/reports/dashboard_charts_screen.h"
#include "screens/reports/product_profit_report_screen.h"
#include "screens/reports/profit_loss_screen.h"
#include "screens/screen_routes.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "support/failing_database.h"
#include "support/query_gate.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;

// Runs the report screens over a throwaway SQLite database with the clock held in February 2026.
// Reads go from the screen to FirestoreService, then FailingDatabase, then QueryGate, then SQLite,
// so a test can make a read fail or hold it back. The seeds are written straight to SQLite, below
// both. The figures expected for 2025 follow from the seeds: sales 1,000 + 3,000 = 4,000,
// purchases 10,000 - 500 = 9,500, expenses 200, gross 4,000 - 9,500 = -5,500, net -5,700.
class OwnerReportsScreensTest : public ::testing::Test {
protected:
    OwnerReportsScreensTest() {
        // The layers are built from the bottom up, as each takes a reference to the one before it.
        // The members are declared in the same order, so they are torn down from the service back
        // to the database.
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "shop");
        gate_ = std::make_unique<test::QueryGate>(*db_);
        failing_ = std::make_unique<test::FailingDatabase>(*gate_);
        fs_ = std::make_unique<FirestoreService>(*failing_, ui_.session);
        // The context holds a plain pointer; fs_ keeps the ownership and has to outlive the
        // screens that use it.
        ui_.ctx.firestore = fs_.get();
        UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
        owner.businessId = "B1";
        ui_.session.user.emplace(owner);
        // 2025: March sales 4,000 (two), a bill of 10,000 less 500, an
        // expense of 200 in May; 2024: one sale of 700. Another business's
        // sale never counts.
        addSale("s1", DateTime::local(2025, 3, 2, 10), 1000, "B1");
        addSale("s2", DateTime::local(2025, 3, 20, 10), 3000, "B1");
        addSale("s3", DateTime::local(2024, 6, 1, 10), 700, "B1");
        // The amount is far above the others, so a sale leaking in from B2 would upset every total
        // checked for 2025.
        addSale("x1", DateTime::local(2025, 3, 5, 10), 99999, "B2");
        PurchaseModel p;
        p.id = "p1";
        p.businessId = "B1";
        p.date = DateTime::local(2025, 3, 9, 9);
        p.totalAmount = 10000;
        p.billDiscount = 500;
        db_->collection("purchases").doc("p1").set(p.toJson());
        ExpenseModel e;
        e.id = "e1";
        e.businessId = "B1";
        e.date = DateTime::local(2025, 5, 1, 9);
        e.amount = 200;
        db_->collection("expenses").doc("e1").set(e.toJson());
    }
    // The order matters. The gate opens first, so that a read still held can finish. The window
    // and its screens go next by hand, because ui_ is declared before the database members and
    // would otherwise be destroyed after them. The last settle() runs while the database and the
    // service are still alive.
    ~OwnerReportsScreensTest() override {
        gate_->open();
        ui_.window.reset();
        settle();
    }

    // Stores a sale with one line of a single Soap priced at the whole total, so sale, product and
    // customer figures agree: the two sales of 2025 give Soap Rs.4,000 and the one customer a 100%
    // share.
    void addSale(const std::string& id, const DateTime& when, double total, const std::string& business) {
        SalesModel s;
        s.id = id;
        s.businessId = business;
        s.saleDate = when;
        s.totalAmount = total;
        s.customerId = "c1";
        s.customerName = "Ram Shop";
        SalesLineItem l;
        l.productId = "soap";
        l.productName = "Soap";
        l.quantity = 1;
        l.unitPrice = total;
        l.baseQuantity = 1;
        s.lineItems = {l};
        db_->collection("sales").doc(id).set(s.toJson());
    }

    // A missing label gives a marker with its name instead of a null dereference, so the
    // comparison fails with a readable message and the test goes on.
    static QString text(QWidget* root, const QString& name) {
        auto* l = root->findChild<QLabel*>(name);
        return l ? l->text() : QStringLiteral("<missing %1>").arg(name);
    }

    // Declared first, so the clock is already fixed when the other members are built and stays
    // fixed until they are gone. 2026 has no records, which is what makes 2025 the newest year to
    // show.
    clock::ScopedNow now_{DateTime::local(2026, 2, 10, 12)};
    QTemporaryDir dir_;
    test::UiFixture ui_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<test::QueryGate> gate_;
    std::unique_ptr<test::FailingDatabase> failing_;
    std::unique_ptr<FirestoreService> fs_;
};

TEST_F(OwnerReportsScreensTest, DashboardShowsTheNewestYearAndKeepsItsFiguresWhenAReadFails) {
    auto* screen = new DashboardChartsScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, false);
    settle();
    // 2026 holds nothing: the newest year with records is shown.
    EXPECT_EQ(screen->selectedYear(), 2025);
    auto* years = screen->findChild<QComboBox*>("dashboardYear");
    ASSERT_NE(years, nullptr);
    // The two entries are 2025 and 2024, newest first; the current year is not offered while it
    // has no records.
    ASSERT_EQ(years->count(), 2);
    EXPECT_EQ(years->currentText(), "2025");
    EXPECT_EQ(text(screen, "kpiValue0"), "Rs.4,000");
    EXPECT_EQ(text(screen, "kpiValue1"), "Rs.9,500");
    // 4,000 of sales less 9,500 of purchases less 200 of expenses.
    EXPECT_EQ(text(screen, "kpiValue3"), "-Rs.5,700");
    EXPECT_EQ(screen->findChild<QLabel*>("kpiLabel5")->toolTip(), "Best: Mar");
    EXPECT_EQ(text(screen, "kpiValue6"), "2");
    // Month numbers in the widget names count from 0: month2 is March, month4 May and month5 June.
    EXPECT_EQ(text(screen, "month2Sales"), "Rs.4,000");
    EXPECT_EQ(text(screen, "month4Sales"), "-");  // expenses alone are no data
    // May's expense is in this total although May's own row shows a dash: without it the figure
    // would be -Rs.5,500.
    EXPECT_EQ(text(screen, "monthTotalProfit"), "-Rs.5,700");
    EXPECT_EQ(text(screen, "customerShare0"), "100.0% share");
    EXPECT_NE(screen->findChild<QWidget*>("comparisonChart"), nullptr);
    ui_.window->setStyleSheet(theme::styleSheet());  // as the program applies it
    test::keepScreenshots(ui_.window.get(), "dashboard-axes");  // negative profit beside sales: one step

    failing_->failing = "daily_stats";  // the kept day figures it reads
    QTest::mouseClick(screen->findChild<QToolButton*>("dashboardRefresh"), Qt::LeftButton);
    settle();
    // The seven characters are the prefix itself; the wording after it is left free.
    EXPECT_EQ(SnackBar::currentText(screen).left(7), "Error: ");
    EXPECT_EQ(text(screen, "kpiValue1"), "Rs.9,500");
    // The figures behind the labels must survive the failed read too, not just the text already
    // drawn.
    EXPECT_EQ(screen->figures().totalPurchases, 9500);

    // The other year, read by its own range.
    failing_->failing.clear();
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the test sends
    // the signal itself. Index 1 is 2024.
    years->setCurrentIndex(1);
    emit years->activated(1);
    settle();
    EXPECT_EQ(screen->selectedYear(), 2024);
    EXPECT_EQ(text(screen, "kpiValue0"), "Rs.700");
    EXPECT_EQ(text(screen, "month5Sales"), "Rs.700");
    EXPECT_EQ(screen->findChild<QWidget*>("customerNoData"), nullptr);
}

TEST_F(OwnerReportsScreensTest, ADashboardLoadOvertakenByAYearChangeIsDropped) {
    auto* screen = new DashboardChartsScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, false);
    settle();
    ASSERT_EQ(screen->selectedYear(), 2025);

    // The 2024 load waits at its read of the year's sales (its best
    // customers) while 2025 is chosen again and finishes first.
    gate_->close("sales", "2024-01-01");
    // Made after the first load has settled, so the spy counts just the loads started below.
    QSignalSpy loaded(screen, &DashboardChartsScreen::loaded);
    screen->chooseYear(2024);
    // Without this wait 2025 could be chosen before the 2024 load had reached its read, and
    // nothing would be overtaken.
    gate_->waitForAQuery();
    screen->chooseYear(2025);
    // The 2025 load has to finish while the gate still holds the 2024 read.
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(text(screen, "kpiValue0"), "Rs.4,000");
    // Lets the 2024 read return late; settle() then gives its outcome time to arrive before the
    // checks.
    gate_->open();
    settle();
    // Still one: the overtaken load must not announce itself, nor change the year, the figures or
    // the chooser checked below.
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(screen->selectedYear(), 2025);
    EXPECT_EQ(screen->figures().totalSales, 4000);
    EXPECT_EQ(text(screen, "kpiValue0"), "Rs.4,000");
    EXPECT_EQ(screen->findChild<QComboBox*>("dashboardYear")->currentText(), "2025");
}

// Kept month figures give the best products with the first figures; a
// failed pass over the sale lines says so rather than "No product data".
TEST_F(OwnerReportsScreensTest, TheBestProductsComeWithTheFirstFiguresOnceTheMonthsAreKept) {
    // The year's sales read whole for their lines: such a read fails here.
    const auto saleLines = [](const Query& q) {
        // Picks out the pass over the sale lines by its shape: sales ordered by saleDate first,
        // with no limit and no customer filter. Limited reads and reads for one customer go
        // through, so the rest of the page can load.
        return q.collectionPath() == "sales" && !q.orders().empty() && q.orders().front().field == "saleDate" &&
               !q.limitCount() &&
               std::none_of(q.filters().begin(), q.filters().end(),
                            [](const Filter& f) { return f.field == "customerId"; });
    };
    // Set before the screen exists, so the very first load already runs with this read failing.
    failing_->failingQuery = saleLines;
    auto* screen = new DashboardChartsScreen(ui_.ctx);
    // Both spies are connected before the page is pushed, so a signal sent early in the load is
    // not missed.
    QSignalSpy first(screen, &DashboardChartsScreen::firstFiguresShown);
    QSignalSpy loaded(screen, &DashboardChartsScreen::loaded);
    ui_.navigator->pushPage(screen, false);
    ASSERT_TRUE(loaded.wait(5000));
    settle();
    EXPECT_EQ(first.count(), 1);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_FALSE(screen->productsPending());
    // The pass over the lines cannot succeed here, so this name and its Rs.4,000 must come from
    // the kept months.
    EXPECT_EQ(text(screen, "productName0"), "Soap");
    EXPECT_EQ(text(screen, "productValue0"), "Rs.4,000");
    // No error either: a failed pass over the lines would be reported here, as the second half of
    // the test shows.
    EXPECT_TRUE(SnackBar::currentText(screen).isEmpty());

    // Books whose months cannot be kept read the lines behind the first
    // figures; when that read fails the page says the products were not read.
    db_->collection("daily_stats").doc("B1_kept").remove();
    // With the kept marker gone and writes to daily_stats refused, the refresh cannot keep the
    // months afresh and has to fall back on the sale lines, whose read still fails.
    failing_->failingWrites = "daily_stats";
    QTest::mouseClick(screen->findChild<QToolButton*>("dashboardRefresh"), Qt::LeftButton);
    ASSERT_TRUE(loaded.wait(5000));
    settle();
    // A failed product read must not take the other figures with it.
    EXPECT_EQ(text(screen, "kpiValue0"), "Rs.4,000");
    EXPECT_EQ(SnackBar::currentText(screen).left(7), "Error: ");
    EXPECT_EQ(screen->findChild<QWidget*>("productNoData"), nullptr);
    EXPECT_EQ(text(screen, "productNotRead"), "Top products could not be read");
}

// Books whose month figures are not kept: the best products follow the
// other figures, take their spinner's place, and the page drawn with the
// first figures stays as it is.
TEST_F(OwnerReportsScreensTest, TheBestProductsTakeTheSpinnersPlaceAndTheRestStaysAsDrawn) {
    failing_->failingWrites = "daily_stats";  // the figures cannot be kept
    auto* screen = new DashboardChartsScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, false);
    // The first load has to finish before the gate closes, so that the held read belongs to the
    // refresh.
    settle();
    ASSERT_EQ(screen->selectedYear(), 2025);

    // The year's sale lines, newest first, read for the best products only
    // (the first figures read sums and single sales).
    gate_->close([](const Query& q) {
        // Returning true holds the query. Other collections, reads limited to one sale and reads
        // for one customer return false and go on, which lets the first figures appear while the
        // products wait.
        if (q.collectionPath() != "sales" || q.orders().empty() || q.orders().front().field != "saleDate") return false;
        if (q.limitCount() == 1) return false;
        for (const Filter& f : q.filters())
            if (f.field == "customerId") return false;
        return true;
    });
    QSignalSpy first(screen, &DashboardChartsScreen::firstFiguresShown);
    QSignalSpy loaded(screen, &DashboardChartsScreen::loaded);
    QTest::mouseClick(screen->findChild<QToolButton*>("dashboardRefresh"), Qt::LeftButton);
    // Reached with the product read still held, so the spinner must be up and the product list not
    // yet built.
    ASSERT_TRUE(first.wait(5000));
    EXPECT_TRUE(screen->productsPending());
    EXPECT_NE(screen->findChild<QWidget*>("topProductsBusy"), nullptr);
    EXPECT_EQ(screen->findChild<QWidget*>("productList"), nullptr);
    // The pointers are kept to compare after the products arrive: the same widgets must still be
    // there, not new ones that look alike.
    QWidget* trend = screen->findChild<QWidget*>("trendCard");
    QWidget* customers = screen->findChild<QWidget*>("customerList");
    ASSERT_NE(trend, nullptr);
    ASSERT_NE(customers, nullptr);

    gate_->open();
    ASSERT_TRUE(loaded.wait(5000));
    settle();
    EXPECT_FALSE(screen->productsPending());
    EXPECT_EQ(screen->findChild<QWidget*>("topProductsBusy"), nullptr);
    EXPECT_EQ(text(screen, "productName0"), "Soap");
    EXPECT_EQ(text(screen, "productValue0"), "Rs.4,000");
    EXPECT_EQ(screen->findChild<QWidget*>("trendCard"), trend);
    EXPECT_EQ(screen->findChild<QWidget*>("customerList"), customers);
    // The products sit where the spinner was: after their heading, before the customers'.
    auto* column = qobject_cast<QVBoxLayout*>(screen->findChild<QWidget*>("dashboardContent")->layout());
    ASSERT_NE(column, nullptr);
    // Two places apart leaves room for exactly one item between the lists, the customers' heading.
    EXPECT_EQ(column->indexOf(screen->findChild<QWidget*>("productList")) + 2, column->indexOf(customers));
}

TEST_F(OwnerReportsScreensTest, ProfitAndLossMonthlyYearlyAndAFailedRefresh) {
    auto* screen = new ProfitLossScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, false);
    settle();
    EXPECT_EQ(screen->selectedYear(), 2025);
    EXPECT_EQ(text(screen, "plTotalLabel"), "Total 2025");
    // Rows count months from 0, so row 2 is March, which holds both sales and the purchase bill.
    EXPECT_EQ(text(screen, "plRow2Revenue"), "Rs.4,000");
    EXPECT_EQ(text(screen, "plRow2Purchases"), "Rs.9,500");  // less the bill discount
    EXPECT_EQ(text(screen, "plRow2Sales"), "2 sales");
    EXPECT_EQ(text(screen, "plRow0Revenue"), "-");
    // Here an expense alone does make a net figure for May, where the dashboard's month row shows
    // a dash.
    EXPECT_EQ(text(screen, "plRow4Net"), "-Rs.200");
    // May has no revenue to divide by, so no margin label is made.
    EXPECT_EQ(screen->findChild<QLabel*>("plRow4Margin"), nullptr);
    EXPECT_EQ(text(screen, "plNet"), "-Rs.5,700");
    EXPECT_EQ(text(screen, "plGross"), "Gross Profit: -Rs.5,500");
    // -5,700 / 4,000 = -1.425.
    EXPECT_EQ(text(screen, "plNetMargin"), "Net Margin: -142.5%");
    EXPECT_NE(screen->findChild<QWidget*>("plChart"), nullptr);

    QTest::mouseClick(screen->findChild<QPushButton*>("plYearly"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(screen->isYearly());
    // The yearly view lists the years as rows, newest first, and has no year chooser.
    EXPECT_EQ(screen->findChild<QComboBox*>("plYear"), nullptr);
    EXPECT_EQ(text(screen, "plRow0Label"), "2025");
    EXPECT_EQ(text(screen, "plRow1Label"), "2024");
    EXPECT_EQ(text(screen, "plTotalLabel"), "All Years");
    // 4,000 of 2025 and 700 of 2024.
    EXPECT_EQ(text(screen, "plTotalRevenue"), "Rs.4,700");
    EXPECT_EQ(screen->findChild<QToolButton*>("plViewToggle")->toolTip(), "Switch to Monthly");

    failing_->failing = "daily_stats";  // the kept day figures it reads
    QTest::mouseClick(screen->findChild<QToolButton*>("plRefresh"), Qt::LeftButton);
    settle();
    EXPECT_EQ(SnackBar::currentText(screen).left(7), "Error: ");
    EXPECT_EQ(text(screen, "plTotalRevenue"), "Rs.4,700");

    // Back to the monthly view: the selected year was kept.
    QTest::mouseClick(screen->findChild<QToolButton*>("plViewToggle"), Qt::LeftButton);
    // The failure set above is not cleared, so neither the monthly view nor the change to 2024
    // below may need a successful read of daily_stats.
    settle();
    EXPECT_EQ(text(screen, "plTotalLabel"), "Total 2025");
    auto* year = screen->findChild<QComboBox*>("plYear");
    ASSERT_NE(year, nullptr);
    year->setCurrentIndex(1);
    emit year->activated(1);
    settle();
    EXPECT_EQ(text(screen, "plTotalLabel"), "Total 2024");
    EXPECT_EQ(text(screen, "plRow5Revenue"), "Rs.700");
}

TEST_F(OwnerReportsScreensTest, ProductProfitFromTheDatabaseAndItsSorts) {
    // The device's copies are not read: what it holds plays no part.
    LocalStorageService store(dir_.path().toStdString() + "/device");
    store.init();
    ui_.ctx.localStorage = &store;
    ProductModel soap, oil;
    // The id differs from the fixture's "soap" on purpose for the count: the seeded sales name a
    // product with no record under products, and the two rows expected below show that they add
    // none.
    soap.id = "bar";
    soap.businessId = "B1";
    soap.name = "Soap";
    soap.purchasePrice = 80;
    oil.id = "oil";
    oil.businessId = "B1";
    oil.name = "Oil";
    oil.purchasePrice = 100;
    db_->collection("products").doc("bar").set(soap.toJson());
    db_->collection("products").doc("oil").set(oil.toJson());
    SalesModel s;
    s.id = "s9";
    s.businessId = "B1";
    s.saleDate = DateTime::local(2025, 4, 1, 9);
    // Cost is counted in base units: 12 pieces at 80 make 960, so the box earns 240, which is 20%
    // of 1,200.
    SalesLineItem box;  // a box of 12 at 1,200
    box.productId = "bar";
    box.quantity = 1;
    box.unitPrice = 1200;
    box.conversionFactor = 12;
    box.baseQuantity = 12;
    // 20 at 110 make 2,200 against a cost of 2,000, a profit of 200.
    SalesLineItem tins;  // 20 tins of oil at 110
    tins.productId = "oil";
    tins.quantity = 20;
    tins.unitPrice = 110;
    tins.baseQuantity = 20;
    s.lineItems = {box, tins};
    db_->collection("sales").doc("s9").set(s.toJson());
    // The same lines under another id in device storage: if they were counted too, Soap would show
    // 24 units and a profit of 480.
    SalesModel onDevice = s;
    onDevice.id = "d1";
    store.saveSale(onDevice);

    auto* screen = new ProductProfitReportScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, false);
    settle();
    ASSERT_EQ(screen->rows().size(), 2u);
    // The opening order is by profit, 240 before 200.
    EXPECT_EQ(text(screen, "productName0"), "Soap");
    EXPECT_EQ(text(screen, "productProfit0"), "Profit: Rs.240");
    EXPECT_EQ(text(screen, "productUnits0"), "12.0");
    EXPECT_EQ(text(screen, "productMargin0"), "20.0%");
    EXPECT_EQ(text(screen, "productProfit1"), "Profit: Rs.200");

    auto* menu = screen->findChild<QMenu*>("productProfitSortMenu");
    ASSERT_NE(menu, nullptr);
    // Triggering the action directly needs no open menu. By units Oil leads with 20 against 12
    // pieces, and by revenue with 2,200 against 1,200.
    menu->findChild<QAction*>("sort_units")->trigger();
    settle();
    EXPECT_EQ(text(screen, "productName0"), "Oil");
    menu->findChild<QAction*>("sort_revenue")->trigger();
    settle();
    EXPECT_EQ(text(screen, "productName0"), "Oil");
    EXPECT_EQ(text(screen, "productRevenue0"), "Rs.2,200");
}

TEST_F(OwnerReportsScreensTest, ProductProfitWithoutSales) {
    LocalStorageService store(dir_.path().toStdString() + "/device");
    store.init();
    ui_.ctx.localStorage = &store;
    auto* screen = new ProductProfitReportScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, false);
    settle();
    // The fixture's sales are in the database, but no product record is, so the report has no row
    // to show.
    EXPECT_TRUE(screen->rows().empty());
    auto* empty = screen->findChild<QLabel*>("emptyState");
    ASSERT_NE(empty, nullptr);
    // isVisible() needs the parents to be shown as well, so this checks the label as the user
    // would see it.
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), "No sales data found");
}

TEST_F(OwnerReportsScreensTest, TheAccountantsMenuOpensProductProfit) {
    LocalStorageService store(dir_.path().toStdString() + "/device");
    store.init();
    ui_.ctx.localStorage = &store;
    PageRegistry pages;
    // Fills the registry from which the shell's menu entry opens its page. The registry is a local
    // of the test and must last until the click has been handled.
    registerScreenPages(pages);
    ui_.ctx.pages = &pages;
    // The session's role is changed along with the role given to the shell, so that both say
    // accountant.
    ui_.session.user->role = UserRole::accountant;
    auto* body = new QLabel("home");
    auto* shell = new RoleBasedShell(ui_.ctx, UserRole::accountant, "Accountant Dashboard", body);
    ui_.navigator->pushPage(shell, false);
    settle();
    QAbstractButton* entry = nullptr;
    // The entry is matched by the start of its object name and the end of its text, which leaves
    // room for something before the words. It stays null when nothing matches, and the assertion
    // below stops the test before the click.
    for (auto* b : shell->findChildren<QAbstractButton*>())
        if (b->objectName().startsWith("sidebarMenuItem") && b->text().endsWith("Product Profit")) entry = b;
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(entry, Qt::LeftButton);
    settle();
    EXPECT_NE(qobject_cast<ProductProfitReportScreen*>(ui_.navigator->topPage()), nullptr);
}

}  // namespace
}  // namespace tallyvo
