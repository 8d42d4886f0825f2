// A sale collected later earns its commission: a salesman's two credit
// sales, a receipt naming the first for all of it and one for part of the
// second. "My Commissions" and the owner's commission report show each
// commission's paid share and status by the money received, and receipt
// entry lists what is still owed on the second sale.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include "components/dialogs.h"
#include "core/theme.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/customers/receipt_entry_screen.h"
#include "screens/reports/commission_report_screen.h"
#include "screens/reports/report_charts.h"
#include "screens/salesman/commission_screen.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;

// Seeds one shop in a temporary database through the real services, then opens the commission and
// receipt screens on it and reads their labels. The constructor posts the story as the owner:
// product, customer, van load, two sales through sell() and two receipts through receive(), in
// that order because a receipt names sales already posted. The tests call signIn() before making a
// screen, since the session decides whose view is opened. A screen is still loading after it is
// pushed, so they wait with eventually() or a signal spy before reading its figures.
class CollectedCommissionScreensTest : public ::testing::Test {
protected:
    CollectedCommissionScreensTest() {
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "shop");
        fs_ = std::make_unique<FirestoreService>(*db_, ui_.session);
        local_ = std::make_unique<LocalStorageService>(dir_.path().toStdString() + "/device");
        local_->init();
        ui_.ctx.firestore = fs_.get();
        ui_.ctx.localStorage = local_.get();
        ui_.window->setStyleSheet(theme::styleSheet());
        signIn(UserRole::owner, "o1", "Owner");
        ProductModel p;
        p.id = "soap";
        p.businessId = "B1";
        p.name = "Lux Soap";
        p.salesPrice = 100;
        p.purchasePrice = 60;
        p.vanStock = 1000;
        db_->collection("products").doc(p.id).set(p.toJson());
        CustomerModel c;
        c.id = "c1";
        c.businessId = "B1";
        c.name = "Ram Shop";
        c.phone = "9841000001";
        c.createdBySalesmanId = "s1";
        c.isActive = true;
        c.createdAt = DateTime::local(2025, 3, 1);
        db_->collection("customers").doc(c.id).set(c.toJson());
        VanTransactionModel load;
        load.id = "load-s1";
        load.businessId = "B1";
        load.type = VanTransactionType::loading;
        load.salesmanId = "s1";
        load.transactionDate = DateTime::local(2025, 2, 1, 8);
        load.items = {{"soap", "Lux Soap", "", 500}};
        db_->collection("van_transactions").doc(load.id).set(load.toJson());

        // a1: 2,160 on credit (commission 10.80); a2: 1,940 on credit (9.70).
        sell("a1", DateTime::local(2025, 3, 10, 10), 18, 120);
        // 97 at 20 makes 1,940. Receipt r2 brings 940 of it, which leaves 1,000 owed and a paid
        // share of 940 / 1,940. Receipt r1 equals the 18 x 120 = 2,160 of a1, so that sale is
        // closed.
        sell("a2", DateTime::local(2025, 3, 12, 10), 97, 20);
        receive("r1", 2160, {"a1"});
        receive("r2", 940, {"a2"});
    }
    ~CollectedCommissionScreensTest() override {
        // Members are destroyed in reverse order, so ui_ would outlive the services declared after
        // it. Dropping the window here takes its screens away while fs_ and local_ still exist.
        ui_.window.reset();
        settle();
    }

    void signIn(UserRole role, const std::string& id, const std::string& name) {
        UserModel u = test::userWithRole(role, id, name);
        u.businessId = "B1";
        ui_.session.user.reset();
        ui_.session.user.emplace(u);
    }
    void sell(const std::string& id, const DateTime& when, double quantity, double unitPrice) {
        SalesModel s;
        s.id = id;
        s.invoiceNumber = "LOCAL-" + id;  // numbered on the device
        s.saleDate = when;
        s.salesmanId = "s1";
        s.salesmanName = "Hari";
        s.customerId = "c1";
        s.customerName = "Ram Shop";
        SalesLineItem l;
        l.productId = "soap";
        l.productName = "Lux Soap";
        l.quantity = quantity;
        l.unitPrice = unitPrice;
        l.baseQuantity = quantity;
        s.lineItems = {l};
        s.totalAmount = quantity * unitPrice;
        // Nothing is paid at the sale itself: the whole total is owed until receive() links money
        // to this id.
        s.creditAmount = s.totalAmount;
        s.paymentStatus = PaymentStatus::credit;
        s.createdByUserId = "s1";
        s.createdByRole = "salesman";
        s.createdAt = when;
        s.updatedAt = when;
        // A failed ASSERT leaves just this helper and the constructor runs on, but gtest then
        // skips the test body, because the constructor recorded a fatal failure.
        ASSERT_TRUE(fs_->createSale(s));
    }
    void receive(const std::string& id, double amount, std::vector<std::string> linked) {
        ReceiptModel r;
        r.id = id;
        r.businessId = "B1";
        r.customerId = "c1";
        r.customerName = "Ram Shop";
        r.salesmanId = "s1";
        r.salesmanName = "Hari";
        r.amount = amount;
        r.receiptDate = DateTime::local(2025, 3, 20, 11);
        r.createdAt = r.receiptDate;
        r.linkedSaleIds = std::move(linked);
        ASSERT_TRUE(fs_->createReceipt(r));
    }
    static QString text(QWidget* root, const QString& name) {
        auto* l = root->findChild<QLabel*>(name);
        // A CutLabel has a full text apart from what it displays, and the full one is compared.
        // For a missing label the cast passes null on, and the "<missing ...>" result makes the
        // comparison fail with the label's name in it instead of crashing.
        if (auto* cut = dynamic_cast<report_charts::CutLabel*>(l)) return cut->fullText();
        return l ? l->text() : QStringLiteral("<missing %1>").arg(name);
    }
    template <class P>
    static bool eventually(P done) {
        // At most 250 waits of 20 ms, about 5 seconds, with the event loop running in between. The
        // predicate is called once more for the answer, so it must be repeatable.
        for (int i = 0; i < 250 && !done(); ++i) QTest::qWait(20);
        return done();
    }

    // Declared first, so the clock is fixed before the other members and the seeding: 25 March
    // 2025, later than both sales and the receipts of 20 March.
    clock::ScopedNow now_{DateTime::local(2025, 3, 25, 12)};
    QTemporaryDir dir_;
    test::UiFixture ui_{1100, 760};
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<FirestoreService> fs_;
    std::unique_ptr<LocalStorageService> local_;
};

TEST_F(CollectedCommissionScreensTest, TheSalesmansScreenAndTheOwnersReportShowWhatTheMoneyEarned) {
    // His screen: a1 paid in full (10.80), a2 paid 940 of 1,940 (share 0.4845...: 4.70 of 9.70).
    signIn(UserRole::salesman, "s1", "Hari");
    auto* mine = new CommissionScreen(ui_.ctx);
    ui_.navigator->pushPage(mine, true);
    ASSERT_TRUE(eventually([&] { return !mine->isLoading(); }));
    // 10.80 for a1 plus 4.70 for a2. The pending sum is what a2 has yet to earn: 9.70 - 4.70 =
    // 5.00.
    EXPECT_EQ(text(mine, "paidSumValue"), "Rs.15.50");
    EXPECT_EQ(text(mine, "pendingSumValue"), "Rs.5.00");
    const auto cards = mine->findChildren<QFrame*>(QStringLiteral("commissionCard"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(text(cards[0], "commissionInvoice"), "Inv: LOCAL-a2");  // newest sale first
    EXPECT_EQ(text(cards[0], "commissionStatus"), "PARTIAL");
    EXPECT_EQ(text(cards[0], "commissionPaidLine"), "Paid: 4.70");
    EXPECT_EQ(text(cards[1], "commissionStatus"), "PAID");
    QTest::mouseClick(cards[0]->findChild<QPushButton*>("commissionCardHeader"), Qt::LeftButton);
    test::keepScreenshots(ui_.window.get(), QStringLiteral("collected-commission-salesman"));
    // The salesman's page goes before signIn() changes the user under it.
    ui_.navigator->pop(mine);
    settle();

    // The owner's report: a1 earned, a2 still pending with its paid part.
    signIn(UserRole::owner, "o1", "Owner");
    auto* report = new CommissionReportScreen(ui_.ctx);
    ui_.navigator->pushPage(report, true);
    auto* tabs = report->findChild<QTabBar*>("commissionTabs");
    // The tab's count doubles as the sign that the report has loaded. A partly paid commission
    // counts as pending, so a1 alone is earned.
    ASSERT_TRUE(eventually([&] { return tabs->tabText(1) == "Earned (1)"; }));
    EXPECT_EQ(tabs->tabText(0), "Pending (1)");
    EXPECT_EQ(text(report, "commissionCard0_0Status"), "PARTIAL");
    // "Inv: LOCAL-a2" is 13 characters long; whatever the label adds after the number is left out
    // of the comparison.
    EXPECT_EQ(text(report, "commissionCard0_0Invoice").left(13), "Inv: LOCAL-a2");
    auto* card = report->findChild<CommissionCard*>("commissionCard0_0");
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton);
    // This card shows whole rupees: 4.70 paid and 5.00 pending both read Rs.5, although the
    // commission is 9.70 in all.
    EXPECT_EQ(text(report, "commissionCard0_0Paid"), "Rs.5");
    EXPECT_EQ(text(report, "commissionCard0_0Pending"), "Rs.5");
    // The breakdown names the product, never its id.
    QStringList breakdown;
    for (auto* l : report->findChild<QWidget*>("commissionCard0_0Breakdown")->findChildren<QLabel*>())
        breakdown << l->text();
    EXPECT_TRUE(breakdown.contains("Lux Soap")) << breakdown.join('|').toStdString();
    // QStringList::contains matches whole entries and minds case, so "Lux Soap" does not count as
    // a hit for the id "soap".
    EXPECT_FALSE(breakdown.contains("soap"));
    test::keepScreenshots(ui_.window.get(), QStringLiteral("collected-commission-owner-report"));
    tabs->setCurrentIndex(1);
    EXPECT_EQ(text(report, "commissionCard1_0Status"), "PAID");
    EXPECT_EQ(text(report, "commissionCard1_0Invoice").left(13), "Inv: LOCAL-a1");
}

TEST_F(CollectedCommissionScreensTest, ReceiptEntryListsWhatIsStillOwedOnEachSale) {
    signIn(UserRole::salesman, "s1", "Hari");
    auto* screen = new ReceiptEntryScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, true);
    ASSERT_TRUE(eventually([&] { return !screen->isLoading(); }));
    QTest::mouseClick(screen->findChild<QPushButton*>("customerField"), Qt::LeftButton);
    auto* picker = screen->findChild<AppDialog*>("customerPicker");
    ASSERT_NE(picker, nullptr);
    auto* list = picker->findChild<QListWidget*>("customerList");
    ASSERT_EQ(list->count(), 1);
    // The spy is made before the click so that it cannot miss the signal. If the bills arrive
    // during the click, count() is already above zero, and wait() alone would sit out its 5
    // seconds for a second signal.
    QSignalSpy loaded(screen, &ReceiptEntryScreen::billsLoaded);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(5000));
    // a1 is paid off; a2 owes 1,940 less the 940 received.
    const auto rows = screen->findChildren<QFrame*>("billRow");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->property("saleId").toString(), "a2");
    EXPECT_EQ(text(rows[0], "billDue"), "Rs.1,000.00");
    QTest::mouseClick(rows[0], Qt::LeftButton);
    settle();
    // Clicking the bill fills in its due amount, written without the currency sign and grouping
    // that the row's label has.
    EXPECT_EQ(screen->findChild<QLineEdit*>("amountField")->text(), "1000.00");
    test::keepScreenshots(ui_.window.get(), QStringLiteral("receipt-entry-owed"));
}

}  // namespace
}  // namespace tallyvo
