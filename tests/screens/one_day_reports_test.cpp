// One day of a small firm worked by hand, then read through the real report
// screens: each shows the figure the day's records give, by the rules the
// postings keep (one balance per customer, sales net of returns).
//
// 5 March 2025. Rice sells at 250 and costs 150; 100 bags in the godown.
//   Ram Kirana owes 1,000 from before; Sita Store owes nothing.
//   08:00 Ram starts his trip; 08:30 20 bags go into his van.
//   09:00 INV-1, Ram Kirana, 8 bags on credit: 2,000.
//   09:30 INV-2, Sita Store, 4 bags for cash: 1,000.
//   10:00 Ram Kirana pays 500 to Ram.
//   10:30 2 bags of INV-1 come back, credited: 500.
//   10:45 1 bag of INV-2 comes back, refunded in cash: 250.
//   11:00 50 bags bought from Annapurna at 140 (7,000), 3,000 paid with the bill.
//   11:30 8 bags go back from the van; the trip closes with 300 of fuel.
// By hand: sales 3,000 less 750 returned = 2,250; Ram Kirana owes
// 1,000 + 2,000 - 500 - 500 = 2,000; Sita Store 0; Annapurna is owed 4,000.
// The bill makes rice's price 140; the trip report values the van at 150,
// as its sales were costed from the older batch.
// Ram sells from his van on his own device, at 2 % commission on what the
// shops keep: INV-1 earns 30 on the 1,500 left after 2 bags came back, INV-2
// 15 on its 750. The receipt pays the oldest debt, Ram Kirana's opening
// balance (500 of it left); the credited return pays 500 of INV-1, which
// then owes 1,500: all that is left of it, so none of its 30 is earned yet,
// and no money paid any of it ("CREDIT"). INV-2 was paid in cash ("PAID",
// its 15 earned).
// Reminders: Ram Kirana 2,000, as INV-1's 1,500 and the opening 500.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <chrono>

#include "screens/owner/accountant_dashboard.h"
#include "screens/reports/commission_report_screen.h"
#include "screens/reports/payment_reminders_screen.h"
#include "screens/sales/sales_list_screen.h"
#include "screens/products/product_profile_screen.h"
#include "screens/reports/dead_stock_report_screen.h"
#include "screens/reports/salesman_analytics_screen.h"
#include "screens/reports/trip_report_screen.h"
#include "screens/settings/monthly_closing_screen.h"
#include "services/posting_test_support.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

QString shownText(QWidget* root, const QString& name) {
    auto* l = root->findChild<QLabel*>(name);
    return l ? l->text() : QStringLiteral("<missing %1>").arg(name);
}

bool waitLong(const std::function<bool()>& done) { return test::waitLong(done, std::chrono::seconds(20)); }

class OneDayReportsTest : public testing::PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        ui_ = std::make_unique<test::UiFixture>();
        ui_->ctx.firestore = fs_.get();
        ui_->ctx.session = &session_;
        ui_->window->resize(1100, 800);

        put("products", "rice",
            {{"id", "rice"}, {"businessId", "B1"}, {"name", "Rice"}, {"unit", "bag"}, {"purchasePrice", 150.0},
             {"salesPrice", 250.0}, {"godownStock", 100}, {"vanStock", 0}, {"openingStock", 100},
             {"createdAt", "2025-01-01T00:00:00.000"}, {"updatedAt", "2025-01-01T00:00:00.000"}});
        putBatch("b1", "rice", "2025-01-01T00:00:00.000", 100, 150);
        customer("c1", "Ram Kirana", 1000);
        customer("c2", "Sita Store", 0);
        SupplierModel annapurna;
        annapurna.id = "sup1";
        annapurna.businessId = "B1";
        annapurna.name = "Annapurna";
        annapurna.createdAt = DateTime::local(2025, 1, 1);
        put("suppliers", "sup1", annapurna.toJson());
        put("users", "s1", testing::makeUser("s1", "B1", UserRole::salesman, "Ram").toJson());
        // In force before the day's sales (a save dates the figures from then on).
        put("businesses/B1/settings", "commission", {{"commissionRate", 2.0}, {"minProfitMarginPercent", 6.5}});

        TripModel trip;
        trip.id = "trip1";
        trip.businessId = "B1";
        trip.salesmanId = "s1";
        trip.salesmanName = "Ram";
        trip.startTime = trip.createdAt = DateTime::local(2025, 3, 5, 8, 0);
        put("trips", "trip1", trip.toJson());
        vanMove("load1", VanTransactionType::loading, 20, DateTime::local(2025, 3, 5, 8, 30), "sk1");

        sell("S1", "INV-1", "c1", "Ram Kirana", 8, 0, DateTime::local(2025, 3, 5, 9, 0));
        sell("S2", "INV-2", "c2", "Sita Store", 4, 1000, DateTime::local(2025, 3, 5, 9, 30));

        ReceiptModel r;
        r.id = "R1";
        r.businessId = "B1";
        r.customerId = "c1";
        r.customerName = "Ram Kirana";
        r.salesmanId = "s1";
        r.salesmanName = "Ram";
        r.amount = 500;
        r.paymentMode = "cash";
        r.receiptDate = r.createdAt = DateTime::local(2025, 3, 5, 10, 0);
        ASSERT_TRUE(fs_->createReceipt(r));

        giveBack("T1", "S1", "c1", "Ram Kirana", 2, "adjust_balance", DateTime::local(2025, 3, 5, 10, 30));
        giveBack("T2", "S2", "c2", "Sita Store", 1, "cash", DateTime::local(2025, 3, 5, 10, 45));

        PurchaseModel bill;
        bill.id = "P1";
        bill.businessId = "B1";
        bill.supplierId = "sup1";
        bill.supplierName = "Annapurna";
        bill.date = bill.createdAt = DateTime::local(2025, 3, 5, 11, 0);
        bill.items = {{.productId = "rice", .productName = "Rice", .quantity = 50, .purchasePrice = 140, .total = 7000}};
        bill.totalAmount = 7000;
        bill.paidAmount = 3000;
        bill.paymentMethod = "cash";
        ASSERT_TRUE(fs_->createPurchase(bill));

        vanMove("ret1", VanTransactionType::return_, 8, DateTime::local(2025, 3, 5, 11, 30), "trip_close");
        TripExpense fuel;
        fuel.id = "x1";
        fuel.category = "fuel";
        fuel.amount = 300;
        fuel.timestamp = DateTime::local(2025, 3, 5, 11, 30);
        {
            clock::ScopedNow closing(DateTime::local(2025, 3, 5, 11, 35));
            fs_->closeTrip("trip1", {}, {fuel}, std::nullopt, 700);
        }
    }
    void TearDown() override {
        ui_.reset();
        PostingTest::TearDown();
    }

    void customer(const std::string& id, const std::string& name, double opening) {
        put("customers", id,
            {{"id", id}, {"businessId", "B1"}, {"name", name}, {"phone", "98410000" + id}, {"openingBalance", opening},
             {"outstandingBalance", opening}, {"createdBySalesmanId", "s1"}, {"isActive", true},
             {"createdAt", "2025-01-01T00:00:00.000"}, {"updatedAt", "2025-01-01T00:00:00.000"}});
    }
    void vanMove(const std::string& id, VanTransactionType type, std::int64_t bags, const DateTime& when,
                 const std::string& by) {
        VanTransactionModel m;
        m.id = id;
        m.businessId = "B1";
        m.type = type;
        m.salesmanId = "s1";
        m.salesmanName = "Ram";
        m.transactionDate = m.createdAt = when;
        m.items = {{.productId = "rice", .productName = "Rice", .quantity = bags}};
        m.createdBy = by;
        ASSERT_EQ(fs_->postVanTransaction(m).size(), 1u);
    }
    void sell(const std::string& id, const std::string& invoice, const std::string& customerId,
              const std::string& customerName, double bags, double cash, const DateTime& when) {
        // Ram's own sale from his van, joining his trip by naming it.
        SalesModel s = sale(id, {line("rice", bags, 250)}, "salesman", cash);
        s.invoiceNumber = "LOCAL-" + invoice;  // made offline: no counter to draw from
        s.createdByUserId = "s1";
        s.tripId = "trip1";
        s.customerId = customerId;
        s.customerName = customerName;
        s.saleDate = s.createdAt = s.updatedAt = when;
        s.paymentStatus = cash >= s.totalAmount ? PaymentStatus::paid : PaymentStatus::credit;
        ASSERT_TRUE(fs_->createSale(s));
    }
    void giveBack(const std::string& id, const std::string& saleId, const std::string& customerId,
                  const std::string& customerName, std::int64_t bags, const std::string& refund, const DateTime& when) {
        SalesReturnModel t;
        t.id = id;
        t.businessId = "B1";
        t.returnNumber = "RET-" + id;
        t.originalSaleId = saleId;
        t.originalInvoiceNumber = saleId == "S1" ? "INV-1" : "INV-2";
        t.returnDate = t.createdAt = when;
        t.customerId = customerId;
        t.customerName = customerName;
        ReturnLineItem l;
        l.productId = "rice";
        l.productName = "Rice";
        l.quantity = bags;
        l.unitPrice = 250;
        l.returnAmount = 250.0 * static_cast<double>(bags);
        l.sellingUnit = "pcs";  // as the sale line was sold
        t.lineItems = {l};
        t.totalReturnAmount = l.returnAmount;
        t.refundMethod = refund;
        t.returnReason = "damaged";
        t.createdByUserId = "owner1";
        t.createdByRole = "owner";
        ASSERT_TRUE(fs_->createSalesReturn(t));
    }
    template <class W>
    W* open(W* screen) {
        ui_->navigator->pushPage(screen, false);
        return screen;
    }

    std::unique_ptr<test::UiFixture> ui_;
};

TEST_F(OneDayReportsTest, EveryScreenTellsTheSameDay) {
    const clock::ScopedNow evening(DateTime::local(2025, 3, 5, 18, 0));
    ASSERT_DOUBLE_EQ(stored("customers", "c1")["outstandingBalance"].get<double>(), 2000);
    ASSERT_DOUBLE_EQ(stored("suppliers", "sup1")["outstandingBalance"].get<double>(), 4000);

    // The accountant's home: income 2,250 net of the returns; the trip's
    // fuel of 300 is the day's expense; the bill of 7,000.
    auto* home = open(new AccountantDashboard(ui_->ctx));
    ASSERT_TRUE(waitLong([&] { return !home->isLoading() && shownText(home, "statIncome") != "Rs.0"; }));
    EXPECT_EQ(shownText(home, "statIncome"), "Rs.2,250");
    EXPECT_EQ(shownText(home, "statExpenses"), "Rs.300");
    EXPECT_EQ(shownText(home, "statNetProfit"), "-Rs.5,050");

    // The trip at what its sales cost, 150 a bag first in first out (not
    // the bill's 140 of later stock): 20 bags loaded 3,000, 8 back 1,200, so
    // 1,800 went out; sold 3,000, of which the shops gave 3 bags (750) back,
    // their cost (450) off the goods: 1,350; fuel 300: profit 600. Each on
    // a line of its own.
    auto* trips = open(new TripReportScreen(ui_->ctx));
    ASSERT_TRUE(waitLong([&] { return !trips->isLoading() && trips->findChild<QToolButton*>("tripCardToggle"); }));
    QTest::mouseClick(trips->findChild<QToolButton*>("tripCardToggle"), Qt::LeftButton);
    EXPECT_EQ(shownText(trips, "tripLoadValueValue"), "Rs.3,000.00");
    EXPECT_EQ(shownText(trips, "tripReturnValueValue"), "Rs.1,200.00");
    EXPECT_EQ(shownText(trips, "tripCogsValue"), "Rs.1,800.00");
    EXPECT_EQ(shownText(trips, "tripGoodsBackValue"), "-Rs.450.00");
    EXPECT_EQ(shownText(trips, "tripNetCogsValue"), "Rs.1,350.00");
    EXPECT_EQ(shownText(trips, "tripTotalSalesValue"), "Rs.3,000.00");
    EXPECT_EQ(shownText(trips, "tripSalesReturnsValue"), "-Rs.750.00");
    EXPECT_EQ(shownText(trips, "tripExpensesValue"), "Rs.300.00");
    EXPECT_EQ(shownText(trips, "tripProfitValue"), "Rs.600.00");

    // Ram's analytics: 3,000 sold, 1,000 in cash at the sale and 500 by
    // receipt: half collected.
    auto* analytics = open(new SalesmanAnalyticsScreen(ui_->ctx));
    ASSERT_TRUE(waitLong([&] { return shownText(analytics, "metricValue0") == "Rs.3,000"; }));
    EXPECT_EQ(shownText(analytics, "metricValue1"), "Rs.1,000");
    EXPECT_EQ(shownText(analytics, "metricValue2"), "Rs.2,000");
    EXPECT_EQ(shownText(analytics, "collectionRate"), "Collection Rate: 50.0%");

    // Dead stock: rice sold today, its stock as the product list has it
    // (the bill's 50 bags in).
    const Json rice = stored("products", "rice");
    const std::int64_t bags = rice["godownStock"].get<std::int64_t>() + rice["vanStock"].get<std::int64_t>();
    auto* dead = open(new DeadStockReportScreen(ui_->ctx));
    ASSERT_TRUE(waitLong([&] { return dead->findChild<QLabel*>("deadStock0") != nullptr; }));
    EXPECT_EQ(shownText(dead, "deadStock0"), QStringLiteral("%1 bag").arg(bags));
    EXPECT_EQ(shownText(dead, "deadLastSale0"), "0d ago");
    EXPECT_EQ(shownText(dead, "deadSold0"), "9.0");  // 12 sold, 3 back

    // The product's ledger: 100 opening, 8 and 4 out, 2 and 1 back, 50 in:
    // 141; profit as the sales count it, 12 bags at 100 over cost.
    auto* profile = new ProductProfileScreen(ui_->ctx, fs_->getProductById("rice").value());
    open(profile);
    ASSERT_TRUE(waitLong([&] { return !profile->isLoading() && profile->ledger().entries.size() == 6; }));
    EXPECT_EQ(profile->ledger().entries.front().type, "Purchase");
    EXPECT_EQ(profile->ledger().entries.front().balance, 141);
    EXPECT_EQ(shownText(profile, "profitValue"), "Rs.1,200.00");

    // Payment reminders: what is still owed, by the settlement the ageing
    // uses: Ram Kirana 2,000 (INV-1's 1,500, the opening 500); Sita Store
    // owes nothing and is not asked.
    auto* reminders = open(new PaymentRemindersScreen(ui_->ctx));
    ASSERT_TRUE(waitLong([&] { return reminders->rows().size() == 1; }));
    const receivables::ReminderCustomer& ram = reminders->rows()[0];
    EXPECT_EQ(ram.customerName, "Ram Kirana");
    EXPECT_DOUBLE_EQ(ram.totalDue, 2000);
    ASSERT_EQ(ram.invoices.size(), 2u);
    EXPECT_EQ(ram.invoices[0].invoiceNumber, "LOCAL-INV-1");
    EXPECT_DOUBLE_EQ(ram.invoices[0].amount, 1500);
    EXPECT_DOUBLE_EQ(ram.invoices[1].amount, 500);
    auto* ramCard = reminders->findChild<QWidget*>("reminderCard");
    ASSERT_NE(ramCard, nullptr);
    EXPECT_EQ(shownText(reminders, "statTotalDue"), shownText(ramCard, "reminderDue"));
    EXPECT_TRUE(shownText(reminders, "statTotalDue").startsWith("Rs.2,000")) << shownText(reminders, "statTotalDue").toStdString();

    // The sales list: INV-1 unpaid (its return is no money), INV-2 paid.
    auto* list = open(new SalesListScreen(ui_->ctx));
    ASSERT_TRUE(waitLong([&] { return list->findChildren<QLabel*>("saleStatus").size() == 2; }));
    QMap<QString, QString> statusOf;
    for (auto* card : list->findChildren<QWidget*>("saleCard"))
        if (auto* invoice = card->findChild<QLabel*>("saleInvoice"))
            statusOf[invoice->text()] = shownText(card, "saleStatus");
    EXPECT_EQ(statusOf.value("LOCAL-INV-1"), "CREDIT");
    EXPECT_EQ(statusOf.value("LOCAL-INV-2"), "PAID");

    // Commission at 2 % net of returns: INV-1's 30 pending (the return only
    // took its share off the debt), INV-2's 15 earned.
    auto* commissions = open(new CommissionReportScreen(ui_->ctx));
    ASSERT_TRUE(waitLong([&] { return commissions->tabs().pending.size() + commissions->tabs().earned.size() == 2; }));
    ASSERT_EQ(commissions->tabs().pending.size(), 1u);
    EXPECT_DOUBLE_EQ(commissions->tabs().pending[0].totalCommission, 30);
    EXPECT_NEAR(commissions->tabs().pending[0].paidCommission, 0, 1e-9);
    EXPECT_EQ(shownText(commissions, "summaryCommission0"), "Rs.30");
    EXPECT_EQ(shownText(commissions, "summaryTotalSales0"), "Rs.1,500");
    EXPECT_EQ(shownText(commissions, "summaryCommission1"), "Rs.15");

    // Closed in April for March: March's balances by name and the day's
    // totals, though a receipt came in April.
    ReceiptModel april;
    april.id = "R2";
    april.businessId = "B1";
    april.customerId = "c1";
    april.customerName = "Ram Kirana";
    april.salesmanId = "s1";
    april.amount = 300;
    april.paymentMode = "cash";
    april.receiptDate = april.createdAt = DateTime::local(2025, 4, 1, 10, 0);
    const clock::ScopedNow april2(DateTime::local(2025, 4, 2, 9, 0));
    ASSERT_TRUE(fs_->createReceipt(april));
    const MonthlyClosing march = fs_->closeMonth(2025, 3);
    EXPECT_DOUBLE_EQ(march.totalSales, 2250);
    EXPECT_DOUBLE_EQ(march.totalPurchases, 7000);
    EXPECT_DOUBLE_EQ(march.totalExpenses, 300);
    EXPECT_DOUBLE_EQ(march.totalReceipts, 500);
    EXPECT_DOUBLE_EQ(march.totalSupplierPayments, 3000);
    auto* closing = open(new MonthlyClosingScreen(ui_->ctx));
    ASSERT_TRUE(waitLong([&] { return closing->findChild<QWidget*>("closingCard_2025_3") != nullptr; }));
    QWidget* card = closing->findChild<QWidget*>("closingCard_2025_3");
    EXPECT_EQ(shownText(card, "closingState"), "✔ Closed");
    EXPECT_EQ(shownText(card, "closingBsMonths"), "Falgun – Chaitra 2081");
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(8, 8));
    QDialog* detail = nullptr;
    ASSERT_TRUE(waitLong([&] { return (detail = closing->findChild<QDialog*>("closingDetail")) != nullptr; }));
    QStringList rows;
    for (auto* l : detail->findChildren<QLabel*>("balanceId")) rows << l->text();
    QStringList amounts;
    for (auto* l : detail->findChildren<QLabel*>("balanceAmount")) amounts << l->text();
    EXPECT_EQ(rows, (QStringList{"Ram Kirana", "Sita Store", "Annapurna"}));
    EXPECT_EQ(amounts, (QStringList{"Rs.2,000", "Rs.0", "Rs.4,000"}));
}

}  // namespace
}  // namespace tallyvo
