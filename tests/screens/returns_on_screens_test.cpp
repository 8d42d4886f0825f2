// A return credited to a customer's balance, through the real screens: the
// customer list and profile show the one balance the postings keep, and
// profit and loss, the dashboard and product profit count the returned
// goods out of revenue and profit, and say so.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

#include "screens/customers/customer_list_screen.h"
#include "screens/customers/customer_profile_screen.h"
#include "screens/customers/receipt_entry_screen.h"
#include "screens/reports/dashboard_charts_screen.h"
#include "screens/reports/product_profit_report_screen.h"
#include "screens/reports/profit_loss_screen.h"
#include "screens/screen_routes.h"
#include "services/local_storage_service.h"
#include "services/posting_test_support.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

// A label that is not there yields a readable placeholder instead of a null dereference. The waits
// below rely on this, since they poll for labels that a screen may not have built yet.
QString returnLabel(QWidget* root, const char* name) {
    auto* l = root->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

// Posts one sale, one receipt and one return through the real service, then gives the screens that
// service, a device store and the session.
class ReturnsOnScreensTest : public testing::PostingTest {
protected:
    // The base set-up comes first because it provides the service and session used below. If an
    // ASSERT here fails, GoogleTest skips the test body but still runs TearDown.
    void SetUp() override {
        PostingTest::SetUp();
        ASSERT_TRUE(deviceDir_.isValid());
        local_ = std::make_unique<LocalStorageService>(deviceDir_.path().toStdString());
        local_->init();
        ui_ = std::make_unique<test::UiFixture>();
        // The context takes plain pointers, so the fixture keeps ownership and these objects must
        // outlive the screens.
        ui_->ctx.firestore = fs_.get();
        ui_->ctx.localStorage = local_.get();
        ui_->ctx.session = &session_;
        // The test opens the customer profile by its route name, which has to be registered first.
        registerCustomersRoutes(ui_->routes);
        ui_->window->resize(1000, 760);

        // Rice at 250 (cost 150); Ram Kirana opened at 500.
        putProduct("p1", 100, 0, 250, 150);
        putBatch("b1", "p1", "2025-01-01T00:00:00.000", 50, 150);
        // The opening and outstanding balances both start at 500, so later changes to the
        // outstanding one come from the postings alone.
        put("customers", "c1",
            {{"id", "c1"}, {"businessId", "B1"}, {"name", "Ram Kirana"}, {"phone", "9841000001"},
             {"openingBalance", 500}, {"outstandingBalance", 500}, {"createdBySalesmanId", "owner1"},
             {"isActive", true}, {"createdAt", "2025-01-01T00:00:00.000"}, {"updatedAt", "2025-01-01T00:00:00.000"}});
        // The device last read him before any of this.
        local_->saveCustomers(fs_->getCustomers());
        // 8 bags on credit (2,000), 700 received, 2 bags back (500) credited.
        SalesModel s = sale("S1", {line("p1", 8, 250)}, "owner", 0);
        s.customerName = "Ram Kirana";
        s.saleDate = s.createdAt = s.updatedAt = DateTime::local(2025, 3, 5, 9, 0);
        // The three postings move the balance in turn: the sale from 500 to 2,500, the receipt to
        // 1,800 and the return to 1,300. The sale comes first because the return refers to it by
        // id.
        ASSERT_TRUE(fs_->createSale(s));
        ReceiptModel r;
        r.id = "R1";
        r.businessId = "B1";
        r.customerId = "c1";
        r.customerName = "Ram Kirana";
        r.salesmanId = "a1";
        r.salesmanName = "Office";
        r.amount = 700;
        r.paymentMode = "cash";
        r.receiptDate = r.createdAt = DateTime::local(2025, 3, 5, 10, 0);
        ASSERT_TRUE(fs_->createReceipt(r));
        SalesReturnModel t;
        t.id = "T1";
        t.businessId = "B1";
        t.returnNumber = "RET-1";
        t.originalSaleId = "S1";
        t.originalInvoiceNumber = "INV-S1";
        t.returnDate = t.createdAt = DateTime::local(2025, 3, 5, 11, 0);
        t.customerId = "c1";
        t.customerName = "Ram Kirana";
        ReturnLineItem l;
        l.productId = "p1";
        l.productName = "Product p1";
        l.quantity = 2;
        l.unitPrice = 250;
        // The 2 bags go back at the price they were sold for, 2 x 250 = 500, which is also the
        // return's total.
        l.returnAmount = 500;
        l.sellingUnit = "pcs";
        t.lineItems = {l};
        t.totalReturnAmount = 500;
        // This method sets the 500 against what the customer owes, which is why the expected
        // balance drops by it.
        t.refundMethod = "adjust_balance";
        t.returnReason = "damaged";
        t.createdByUserId = "owner1";
        t.createdByRole = "owner";
        ASSERT_TRUE(fs_->createSalesReturn(t));
        // The device holds the products and sales a synchronisation brought.
        local_->saveProducts(fs_->getProducts());
        // The sales are read back from the service, so the device keeps them as posted and not as
        // built above.
        std::vector<SalesModel> pulled = fs_->getSales();
        for (auto& sale : pulled) sale.isSynced = true;  // as the synchroniser keeps what it pulls
        local_->saveSales(pulled);
    }
    void TearDown() override {
        // The screens go before the base tears down the services they point to.
        ui_.reset();
        PostingTest::TearDown();
    }

    // Declared before the store that works in it, so the directory is removed after the store is
    // gone.
    QTemporaryDir deviceDir_;
    std::unique_ptr<LocalStorageService> local_;
    std::unique_ptr<test::UiFixture> ui_;
};

TEST_F(ReturnsOnScreensTest, OneBalanceAndRevenueNetOfTheReturn) {
    // By hand: 500 + 2,000 - 700 - 500 = 1,300 owed; revenue 2,000 - 500 =
    // 1,500; profit 6 bags x 100 = 600.
    EXPECT_DOUBLE_EQ(stored("customers", "c1")["outstandingBalance"].get<double>(), 1300);

    auto* list = new CustomerListScreen(ui_->ctx);
    ui_->navigator->pushPage(list);
    // The list loads in the background, so its labels mean nothing until loading has ended. The
    // wait gives up after ten seconds and fails the test.
    ASSERT_TRUE(test::waitLong([&] { return !list->view()->isLoading(); }, std::chrono::seconds(10)));
    EXPECT_EQ(returnLabel(list->view(), "summaryTotalDue"), "Rs.1,300");
    const auto tiles = list->view()->findChildren<QFrame*>("customerTile");
    // Checked before tiles[0] is used; there is one customer, so one tile is expected.
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_EQ(returnLabel(tiles[0], "tileDue"), "Rs.1,300");
    test::keepScreenshots(ui_->window.get(), QStringLiteral("customer-list-after-return"));

    // The profile receives its customer as the route's argument, read from the service at this
    // moment, so it starts from the posted balance.
    ui_->navigator->push("/customers/profile", std::any(fs_->getCustomerById("c1").value()));
    auto* profile = qobject_cast<CustomerProfileScreen*>(ui_->navigator->topPage());
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(test::waitLong([&] { return !profile->isLoading(); }, std::chrono::seconds(10)));
    // The profile shows two decimals where the list shows whole rupees, so the same 1,300 is
    // matched as different text.
    EXPECT_EQ(returnLabel(profile, "outstanding"), "Rs.1,300.00");
    test::keepScreenshots(ui_->window.get(), QStringLiteral("customer-profile-after-return"));

    // Receipt entry online takes the server's figure, not the device's old 500.
    auto* receipt = new ReceiptEntryScreen(ui_->ctx);
    ui_->navigator->pushPage(receipt);
    ASSERT_TRUE(test::waitLong([&] { return !receipt->isLoading(); }, std::chrono::seconds(10)));
    // Clicking the field opens the customer picker, whose list is looked up only after that.
    QTest::mouseClick(receipt->findChild<QPushButton*>("customerField"), Qt::LeftButton);
    auto* customers = receipt->findChild<QListWidget*>("customerList");
    ASSERT_NE(customers, nullptr);
    ASSERT_EQ(customers->count(), 1);
    // List items are not widgets and cannot be clicked directly, so the click goes to the viewport
    // at the centre of the item's rectangle.
    QTest::mouseClick(customers->viewport(), Qt::LeftButton, {}, customers->visualItemRect(customers->item(0)).center());
    // The balance line becomes visible once a customer is picked, so the wait is on its visibility
    // and the text is compared afterwards.
    ASSERT_TRUE(test::waitLong([&] { return receipt->findChild<QLabel*>("outstandingText")->isVisible(); }, std::chrono::seconds(10)));
    EXPECT_EQ(returnLabel(receipt, "outstandingText"), QStringLiteral("⚠ Outstanding: Rs.1,300.00"));

    auto* pl = new ProfitLossScreen(ui_->ctx);
    ui_->navigator->pushPage(pl, false);
    // The total's label doubles as the sign that loading has finished. The postings are all from
    // 2025, and the screen is expected to open on that year unasked.
    ASSERT_TRUE(test::waitLong([&] { return returnLabel(pl, "plTotalLabel") == "Total 2025"; }, std::chrono::seconds(10)));
    // Rows are numbered from 0, so row 2 is March, the month of the sale and the return: 2,000 -
    // 500 = 1,500.
    EXPECT_EQ(returnLabel(pl, "plRow2Revenue"), "Rs.1,500");
    EXPECT_EQ(returnLabel(pl, "plRow2Returns"), "Returns: Rs.500");
    EXPECT_EQ(returnLabel(pl, "plTotalReturns"), "Sales Returns: Rs.500");
    EXPECT_EQ(returnLabel(pl, "plTotalRevenue"), "Rs.1,500");
    test::keepScreenshots(ui_->window.get(), QStringLiteral("profit-loss-with-return"));

    auto* dash = new DashboardChartsScreen(ui_->ctx);
    ui_->navigator->pushPage(dash, false);
    // Waits for the returned amount itself, so the revenue read next comes from a dashboard that
    // has its figures.
    ASSERT_TRUE(test::waitLong([&] { return returnLabel(dash, "kpiValue7") == "Rs.500"; }, std::chrono::seconds(10)));
    EXPECT_EQ(returnLabel(dash, "kpiValue0"), "Rs.1,500");
    EXPECT_EQ(returnLabel(dash, "kpiLabel7"), "Returns");
    test::keepScreenshots(ui_->window.get(), QStringLiteral("dashboard-with-return"));

    auto* products = new ProductProfitReportScreen(ui_->ctx);
    ui_->navigator->pushPage(products, false);
    ASSERT_TRUE(test::waitLong([&] { return products->rows().size() == 1; }, std::chrono::seconds(10)));
    // 8 sold less 2 returned leaves 6 units, and 6 x (250 - 150) gives the profit of 600.
    EXPECT_EQ(returnLabel(products, "productUnits0"), "6.0");
    EXPECT_EQ(returnLabel(products, "productRevenue0"), "Rs.1,500");
    EXPECT_EQ(returnLabel(products, "productProfit0"), "Profit: Rs.600");
    EXPECT_EQ(returnLabel(products, "productReturned0"), "Returned: 2.0 units (Rs.500), taken off above");
    // The note must exist, since it is dereferenced here, but stay hidden when the return is
    // already taken off its product.
    EXPECT_FALSE(products->findChild<QLabel*>("productReturnsNote")->isVisible());
    test::keepScreenshots(ui_->window.get(), QStringLiteral("product-profit-with-return"));
}

}  // namespace
}  // namespace tallyvo
