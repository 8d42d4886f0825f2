// The office's hand-worked December (support/office_month.h) on one PC:
// every figure of it on every screen that shows it, read off the widgets.
#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>

#include "screens/customers/customer_list_screen.h"
#include "screens/owner/accountant_dashboard.h"
#include "screens/reports/dashboard_charts_screen.h"
#include "screens/reports/profit_loss_screen.h"
#include "screens/reports/trip_report_screen.h"
#include "screens/sales/sales_list_screen.h"
#include "services/local_storage_service.h"
#include "services/posting_test_support.h"
#include "support/office_month.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

// Runs the screens on the database, service and session of the posting tests, so the pages read
// exactly what the postings wrote. The fixture adds the window and the device's local store.
class OfficeMonthScreensTest : public testing::PostingTest {
protected:
    // The base goes first because the month is posted through its database and service. The
    // context is filled last, before any page is built from it.
    void SetUp() override {
        PostingTest::SetUp();
        // The one service is passed for both posting parts, since this test has a single PC.
        office_month::post(*db_, *fs_, *fs_);
        local_ = std::make_unique<LocalStorageService>(ui_.dir.path().toStdString() + "/device");
        local_->init();
        ui_.ctx.firestore = fs_.get();
        // Replaces the fixture's own session, so that the screens and the postings act for the
        // same user.
        ui_.ctx.session = &session_;
        ui_.ctx.localStorage = local_.get();
    }
    // The window goes first and takes its pages along, and settling lets their pending work run
    // out. Only then may the base take down what those pages point to.
    void TearDown() override {
        ui_.window.reset();
        test::settle();
        PostingTest::TearDown();
    }

    // The label's text once it reads `want` (pages load off the window's thread).
    static QString shows(QWidget* root, const QString& name, const QString& want) {
        QString got = QStringLiteral("<missing %1>").arg(name);
        test::waitLong(
            [&] {
                const auto* l = root->findChild<QLabel*>(name);
                if (l) got = l->text();
                return got == want;
            },
            std::chrono::seconds(15));
        return got;
    }
    template <class Page>
    Page* open(Page* page) {
        // The page is on screen from here and the returned pointer is good until the page is
        // popped.
        ui_.navigator->pushPage(page, false);
        test::settle();
        return page;
    }

    test::UiFixture ui_;
    std::unique_ptr<LocalStorageService> local_;
};

TEST_F(OfficeMonthScreensTest, EveryFigureAgreesOnEveryScreen) {
    // Checks the month through the service first, so that a wrong posting shows up here and not as
    // a puzzling label further down.
    office_month::expectFigures(*fs_, session_.currentUser().value());

    {
        // The accountant's day of the trip: its fuel is the day's expense.
        const clock::ScopedNow evening(office_month::dec(5, 18));
        auto* home = open(new AccountantDashboard(ui_.ctx));
        EXPECT_EQ(shows(home, "statIncome", "Rs.3,150"), "Rs.3,150");
        EXPECT_EQ(shows(home, "statExpenses", "Rs.300"), "Rs.300");
        // 3,150 of income less 300 of expenses.
        EXPECT_EQ(shows(home, "statNetProfit", "Rs.2,850"), "Rs.2,850");
        ui_.navigator->pop(home);
    }
    // The clock set for the 5th ended with the block above, so the two settings do not overlap.
    // Every page below sees the evening of the 31st.
    const clock::ScopedNow evening(office_month::dec(31, 18));

    auto* pl = open(new ProfitLossScreen(ui_.ctx));
    EXPECT_EQ(shows(pl, "plRow11Revenue", "Rs.4,050"), "Rs.4,050");
    EXPECT_EQ(shows(pl, "plRow11Purchases", "Rs.1,000"), "Rs.1,000");
    // The trip's 300 of fuel and one ordinary expense of 500, which is why the count line names
    // both. The net is then 4,050 − 1,000 − 800 = 2,250.
    EXPECT_EQ(shows(pl, "plRow11Expenses", "Rs.800"), "Rs.800");
    EXPECT_EQ(shows(pl, "plRow11ExpenseCount", "1 expense · 1 trip"), "1 expense · 1 trip");
    EXPECT_EQ(shows(pl, "plRow11Net", "Rs.2,250"), "Rs.2,250");
    ui_.navigator->pop(pl);

    // The owner's dashboard: the same expenses, fuel included.
    auto* dash = open(new DashboardChartsScreen(ui_.ctx));
    // The first four figures must repeat those of the profit and loss page, although another
    // screen works them out.
    EXPECT_EQ(shows(dash, "kpiValue0", "Rs.4,050"), "Rs.4,050");
    EXPECT_EQ(shows(dash, "kpiValue1", "Rs.1,000"), "Rs.1,000");
    EXPECT_EQ(shows(dash, "kpiValue2", "Rs.800"), "Rs.800");
    EXPECT_EQ(shows(dash, "kpiValue3", "Rs.2,250"), "Rs.2,250");
    EXPECT_EQ(shows(dash, "kpiValue7", "Rs.1,200"), "Rs.1,200");
    ui_.navigator->pop(dash);

    // What customers owe: Bhawani's 500 ahead is no due and nets nothing.
    auto* customers = open(new CustomerListScreen(ui_.ctx));
    // Setting the 500 paid ahead against the dues would give 850 here.
    EXPECT_EQ(shows(customers, "summaryTotalDue", "Rs.1,350"), "Rs.1,350");
    EXPECT_EQ(shows(customers, "summaryWithDues", "2"), "2");
    // The texts are gathered in a list so that the comparison also catches a missing or a repeated
    // tile for this customer.
    QStringList dues;
    for (QWidget* tile : customers->findChildren<QWidget*>("customerTile")) {
        if (tile->property("customerId").toString() != "cB") continue;
        if (const auto* l = tile->findChild<QLabel*>("tileDue")) dues << l->text();
    }
    EXPECT_EQ(dues, QStringList{"No dues"});
    ui_.navigator->pop(customers);

    // The sales list: the sale settled by its return reads so, never "PAID".
    auto* sales = open(new SalesListScreen(ui_.ctx, SalesListHooks{}));
    QStringList statuses;
    test::waitLong([&] {
        // Emptied at each try, or cards seen while the list was still loading would be counted
        // twice.
        statuses.clear();
        for (QWidget* card : sales->findChildren<QWidget*>("saleCard")) {
            const auto* invoice = card->findChild<QLabel*>("saleInvoice");
            const auto* status = card->findChild<QLabel*>("saleStatus");
            // A card without both labels is left out, which keeps the count below five and the
            // wait going.
            if (invoice && status) statuses << invoice->text() + " " + status->text();
        }
        // Sorted because the order of the cards is not the point here; the invoice number comes
        // first in each text and decides the order.
        statuses.sort();
        return statuses.size() == 5;
    });
    EXPECT_EQ(statuses, (QStringList{"LOCAL-S1 PAID", "LOCAL-S2 CREDIT", "LOCAL-S3 PARTIAL", "LOCAL-S4 RETURNED",
                                     "LOCAL-S5 PAID"}));
    ui_.navigator->pop(sales);

    // Trip Reports: every line what its label says, the banner the card's sum.
    auto* trips = open(new TripReportScreen(ui_.ctx));
    EXPECT_EQ(shows(trips, "tripBannerProfit", "Rs.350"), "Rs.350");
    EXPECT_EQ(shows(trips, "tripBannerSales", "Rs.3,150"), "Rs.3,150");
    EXPECT_EQ(shows(trips, "tripBannerCredit", "Rs.2,550"), "Rs.2,550");
    EXPECT_EQ(shows(trips, "tripProfitBadge", "Rs.350 profit"), "Rs.350 profit");
    auto* toggle = trips->findChild<QToolButton*>("tripCardToggle");
    ASSERT_NE(toggle, nullptr);
    // The detail rows are read after the card is opened.
    toggle->click();
    test::settle();
    // The rows form one sum. Goods: 6,000 − 3,900 = 2,100, less 800 for goods brought back =
    // 1,300. Sales: 3,150 − 1,200 = 1,950. Profit: 1,950 − 1,300 − 300 = 350, the figure in the
    // banner, the badge and the tile.
    const std::pair<const char*, const char*> rows[] = {
        {"tripLoadValueValue", "Rs.6,000.00"},     {"tripReturnValueValue", "Rs.3,900.00"},
        {"tripCogsLabel", "COGS (Load − Return)"}, {"tripCogsValue", "Rs.2,100.00"},
        {"tripGoodsBackValue", "-Rs.800.00"},      {"tripNetCogsValue", "Rs.1,300.00"},
        {"tripTotalSalesValue", "Rs.3,150.00"},    {"tripSalesReturnsValue", "-Rs.1,200.00"},
        {"tripNetSalesValue", "Rs.1,950.00"},      {"tripExpensesValue", "Rs.300.00"},
        {"tripProfitLabel", "💰 Profit (Net Sales − Net COGS − Expenses)"},
        {"tripProfitValue", "Rs.350.00"},          {"tripCashDepositedValue", "Rs.300.00"},
        {"tripCashCheckLabel", "✅ Balanced"},      {"tripTileProfitValue", "Rs.350"},
    };
    // The wanted texts hold a long minus sign and emoji, so they must be converted as UTF-8; a
    // Latin-1 conversion would garble them.
    for (const auto& [name, want] : rows) EXPECT_EQ(shows(trips, name, QString::fromUtf8(want)), QString::fromUtf8(want));
    // The three counts cover the trip's three sales. The returned one is counted under Credit,
    // which is why that reads 2 although just one tag below says CREDIT.
    for (const auto& [name, want] : {std::pair{"tripPaidCount", "Cash: 0"}, {"tripCreditCount", "Credit: 2"},
                                     {"tripPartialCount", "Partial: 1"}}) {
        const auto* l = trips->findChild<QLabel*>(name);
        ASSERT_NE(l, nullptr) << name;
        // Only the end is compared, which leaves room for something in front of the words.
        EXPECT_TRUE(l->text().endsWith(QString::fromLatin1(want))) << l->text().toStdString();
    }
    QStringList tags;
    for (const auto* l : trips->findChildren<QLabel*>("tripSaleStatus")) tags << l->text();
    // Not sorted, so the order of the sales on the card is checked as well.
    EXPECT_EQ(tags, (QStringList{"CREDIT", "PARTIAL", "RETURNED"}));
    ui_.navigator->pop(trips);
}

}  // namespace
}  // namespace tallyvo
