// The owner's feed against a real database: chips keep their counts,
// the summary follows the chip, and each kind's card shows its texts.
#include "screens/sales/recent_transactions_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "platform/database/sqlite_document_db.h"
#include "services/firestore_service.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

TEST(RecentTransactionsViewTest, ChipsCountEverythingAndTheSummaryFollowsTheChip) {
    test::UiFixture ui;
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "testdb");
    FirestoreService fs(db, ui.session);
    ui.ctx.firestore = &fs;
    UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
    owner.businessId = "B1";
    ui.session.user.emplace(owner);

    SalesModel sale;
    sale.id = "s1";
    sale.businessId = "B1";
    sale.invoiceNumber = "INV-0001";
    sale.customerNameNepali = "सीता";  // no English name: "Walk-in"
    sale.totalAmount = 1500;
    sale.paymentStatus = PaymentStatus::paid;
    sale.salesmanName = "Hari";
    sale.saleDate = DateTime::local(2025, 3, 3, 10, 0);
    db.collection("sales").doc("s1").set(sale.toJson());
    ReceiptModel receipt;
    receipt.id = "r1";
    receipt.businessId = "B1";
    receipt.customerName = "Ram Traders";
    receipt.amount = 700;
    receipt.paymentMode = "cheque";
    receipt.salesmanName = "Hari";
    receipt.receiptDate = DateTime::local(2025, 3, 4, 9, 0);
    db.collection("receipts").doc("r1").set(receipt.toJson());
    ExpenseModel expense;
    expense.id = "e1";
    expense.businessId = "B1";
    expense.title = "Diesel";
    expense.category = "Fuel";
    expense.amount = 300;
    expense.userName = "Owner";
    expense.date = DateTime::local(2025, 3, 5, 8, 0);
    db.collection("expenses").doc("e1").set(expense.toJson());

    auto* view = new RecentTransactionsView(ui.ctx);
    QSignalSpy done(view, &RecentTransactionsView::loadFinished);
    ui.navigator->pushPage(view, false);
    ASSERT_TRUE(done.wait(5000));

    auto chip = [&](const char* name) { return view->findChild<QPushButton*>(name)->text(); };
    EXPECT_TRUE(chip("chipAll").endsWith("All (3)"));
    EXPECT_TRUE(chip("chipPurchase").endsWith("Purchase (0)"));
    EXPECT_EQ(view->findChild<QLabel*>("feedTotal")->text(), "Total: Rs.2,500.00");  // kinds added as they are
    auto cards = view->findChildren<QWidget*>("feedCard");
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0]->findChild<QLabel*>("feedTitle")->text(), "Diesel");  // newest first
    EXPECT_EQ(cards[0]->findChild<QLabel*>("feedStatus"), nullptr);
    EXPECT_EQ(cards[1]->findChild<QLabel*>("feedSubtitle")->text(), "cheque payment");
    EXPECT_EQ(cards[1]->findChild<QLabel*>("feedStatus")->text(), "CHEQUE");
    EXPECT_EQ(cards[2]->findChild<QLabel*>("feedTitle")->text(), "Walk-in");

    test::keepScreenshots(ui.window.get(), "recent-transactions");
    QTest::mouseClick(view->findChild<QPushButton*>("chipSale"), Qt::LeftButton);
    EXPECT_EQ(view->shownEntries().size(), 1u);
    EXPECT_EQ(view->findChild<QLabel*>("feedCount")->text(), "1 transactions");
    EXPECT_EQ(view->findChild<QLabel*>("feedTotal")->text(), "Total: Rs.1,500.00");
    EXPECT_TRUE(chip("chipAll").endsWith("All (3)"));  // counts do not follow the chip
    ui.window.reset();
    test::settle();
}

}  // namespace
}  // namespace tallyvo
