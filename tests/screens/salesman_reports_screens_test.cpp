// The salesman analytics, commission report and dead stock report through
// their real widgets: commissions stored by the sale posting land in their
// tabs for their range and salesman; failed reads show their message and
// keep what was shown; a load overtaken by a newer range is dropped; a
// salesman sees only his own figures; the dead stock chips, search and sort.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>

#include "components/role_based_shell.h"
#include "components/snack_bar.h"
#include "core/page_registry.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/reports/commission_report_screen.h"
#include "screens/reports/dead_stock_report_screen.h"
#include "screens/reports/report_charts.h"
#include "screens/reports/salesman_analytics_screen.h"
#include "screens/screen_routes.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "support/failing_database.h"
#include "support/query_gate.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;

// Runs the screens on a real SQLite database with two wrappers in front of it, one that can hold
// queries back and one that can make reads fail. Seed data other than sales is written straight to
// the database; sales go through the service, so their commissions come from the posting. Tests
// steer the wrappers only after the first load they need has finished.
class SalesmanReportsScreensTest : public ::testing::Test {
protected:
    SalesmanReportsScreensTest() {
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "shop");
        // The layers are built from the inside out: the service reads through failing_, then
        // gate_, then db_. Writes made on db_ directly pass neither wrapper.
        gate_ = std::make_unique<test::QueryGate>(*db_);
        failing_ = std::make_unique<test::FailingDatabase>(*gate_);
        fs_ = std::make_unique<FirestoreService>(*failing_, ui_.session);
        ui_.ctx.firestore = fs_.get();
        UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
        owner.businessId = "B1";
        // The owner of B1 is the default user; tests for other roles replace or change the session
        // user before they build their page.
        ui_.session.user.emplace(owner);
        addSalesman("s1", "Ram");
        addSalesman("s2", "Hari");
        ProductModel p;
        p.id = "soap";
        p.businessId = "B1";
        p.name = "Soap";
        p.salesPrice = 100;
        p.purchasePrice = 60;
        p.vanStock = 1000;
        db_->collection("products").doc(p.id).set(p.toJson());
        CustomerModel c;
        c.id = "c1";
        c.businessId = "B1";
        c.name = "Ram Shop";
        db_->collection("customers").doc(c.id).set(c.toJson());
        // Both salesmen get 500 soap on 1 February, before the earliest posted sale on the 10th.
        // Ram sells 18 and Hari 2, so no sale exceeds its load.
        for (const char* salesman : {"s1", "s2"}) {
            VanTransactionModel load;
            load.id = std::string("load-") + salesman;
            load.businessId = "B1";
            load.type = VanTransactionType::loading;
            load.salesmanId = salesman;
            load.transactionDate = DateTime::local(2025, 2, 1, 8);
            load.items = {{"soap", "Soap", "", 500}};
            db_->collection("van_transactions").doc(load.id).set(load.toJson());
        }

        // Posted as the salesmen's sales, each with the commission the
        // posting works out: Ram's credit sale (pending) and cash sale
        // (paid) in the last thirty days, one of his from February (outside
        // them), and Hari's cash sale.
        post("a1", "s1", "Ram", DateTime::local(2025, 3, 20, 10), 10, 0);
        // Half a second before midnight: a range ending on the 25th holds this sale only if it
        // runs to the day's last instant.
        post("a2", "s1", "Ram", DateTime::local(2025, 3, 25, 23, 59, 59, 500), 5, 500);
        post("a3", "s1", "Ram", DateTime::local(2025, 2, 10, 9), 3, 300);
        post("b1", "s2", "Hari", DateTime::local(2025, 3, 22, 11), 2, 200);
        // Another business's commission never shows.
        CommissionModel other;
        // It carries Ram's id and a date inside the opening range, so the business is what must
        // keep it out. If it leaked in, a tab count would rise by one.
        other.id = "x1";
        other.businessId = "B2";
        other.salesmanId = "s1";
        other.saleDate = DateTime::local(2025, 3, 21, 9);
        other.totalCommission = 999;
        db_->collection("commissions").doc("x1").set(other.toJson());
    }
    // The order matters. Opening the gate and ending the hold let waiting loads finish, and the
    // window goes while the services still exist. Left to the members' own destruction, fs_ would
    // go before ui_, because it is declared later.
    ~SalesmanReportsScreensTest() override {
        gate_->open();
        failing_->hold("sales", false);
        ui_.window.reset();
        settle();
    }

    // Stores an active user of B1; the screens fill their salesman lists from these.
    void addSalesman(const std::string& id, const std::string& name) {
        UserModel u = test::userWithRole(UserRole::salesman, id, name);
        u.businessId = "B1";
        u.isActive = true;
        db_->collection("users").doc(id).set(u.toJson());
    }
    // Posts a sale through the service instead of writing a document, so the commission report
    // reads what the posting stored.
    void post(const std::string& id, const std::string& salesmanId, const std::string& name, const DateTime& when,
              double quantity, double cash) {
        SalesModel s;
        s.id = id;
        s.invoiceNumber = "LOCAL-" + id;
        s.saleDate = when;
        s.salesmanId = salesmanId;
        s.salesmanName = name;
        s.customerId = "c1";
        s.customerName = "Ram Shop";
        SalesLineItem l;
        l.productId = "soap";
        l.productName = "Soap";
        l.quantity = quantity;
        l.unitPrice = 100;
        l.baseQuantity = quantity;
        s.lineItems = {l};
        // At 100 a piece, a quantity of 10 makes a total of 1,000.
        s.totalAmount = quantity * 100;
        s.cashReceived = cash;
        s.creditAmount = s.totalAmount - cash;
        // Cash covering the total is paid, some cash is partial and none is credit: 0 of 1,000
        // makes a1 a credit sale, 500 of 500 makes a2 a paid one.
        s.paymentStatus = cash >= s.totalAmount ? PaymentStatus::paid : cash > 0 ? PaymentStatus::partial
                                                                                 : PaymentStatus::credit;
        // Half a percent of the total: 5 on 1,000, and 2.50 on 500.
        s.commissionAmount = quantity * 100 * 0.005;
        s.createdByUserId = salesmanId;
        s.createdByRole = "salesman";
        s.createdAt = when;
        s.updatedAt = when;
        // A fatal assertion needs a function returning void, which is why this isn't done in the
        // constructor itself. A failure leaves this method only; the constructor carries on with
        // the next sale.
        ASSERT_TRUE(fs_->createSale(s));
    }

    static QString text(QWidget* root, const QString& name) {
        auto* l = root->findChild<QLabel*>(name);
        // The cast of a null pointer gives null, so a missing label falls through to the next line
        // and comes back as a readable "<missing ...>" text instead of a crash.
        if (auto* cut = dynamic_cast<report_charts::CutLabel*>(l)) return cut->fullText();  // the uncut text
        return l ? l->text() : QStringLiteral("<missing %1>").arg(name);
    }
    // Joins label and count of all tabs in their order, so one comparison covers how the
    // commissions were split.
    static QStringList tabTexts(CommissionReportScreen* screen) {
        auto* tabs = screen->findChild<QTabBar*>("commissionTabs");
        QStringList out;
        for (int i = 0; i < tabs->count(); ++i) out << tabs->tabText(i);
        return out;
    }
    // Qt emits activated for a user's choice but not for setCurrentIndex, so it is emitted by hand
    // to set off the screen's reload. Settling afterwards lets that load finish before the caller
    // checks anything.
    static void choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
        settle();
    }

    // With the time fixed at noon on 31 March, the opening range starts at noon on 1 March: the
    // March sales are inside, a3 of 10 February is outside.
    clock::ScopedNow now_{DateTime::local(2025, 3, 31, 12)};
    // Declared before the database so that it is destroyed after it; the directory is removed when
    // this object goes.
    QTemporaryDir dir_;
    test::UiFixture ui_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<test::QueryGate> gate_;
    std::unique_ptr<test::FailingDatabase> failing_;
    std::unique_ptr<FirestoreService> fs_;
};

TEST_F(SalesmanReportsScreensTest, PostedCommissionsLandInTheirTabsForRangeAndSalesman) {
    auto* screen = new CommissionReportScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, false);
    settle();
    // a1 is pending, a2 and b1 are earned; a3 lies outside the range and x1 belongs to another
    // business.
    EXPECT_EQ(tabTexts(screen), (QStringList{"Pending (1)", "Earned (2)", "Dismissed (0)"}));
    // Newest first; the credit sale's commission is pending.
    EXPECT_EQ(text(screen, "commissionCard1_0Invoice").left(13), "Inv: LOCAL-a2");
    EXPECT_EQ(text(screen, "commissionCard1_1Invoice").left(13), "Inv: LOCAL-b1");
    EXPECT_EQ(text(screen, "commissionCard0_0Status"), "PENDING");
    // Half a percent of a1's 1,000.
    EXPECT_EQ(text(screen, "commissionCard0_0Amount"), "Rs.5");
    // a2 with 500 and b1 with 200.
    EXPECT_EQ(text(screen, "summaryTotalSales1"), "Rs.700");
    // 2.50 + 1 is 3.50 on sales of 700.
    EXPECT_EQ(text(screen, "summaryAvgRate1"), "0.5%");
    EXPECT_FALSE(screen->findChild<QWidget*>("commissionSummary2")->isVisibleTo(screen));
    EXPECT_EQ(text(screen, "commissionEmpty2"), "No dismissed commissions");

    // A card opens on a tap; a paid one shows its paid and pending parts, an
    // unpaid one does not.
    screen->findChild<QTabBar*>("commissionTabs")->setCurrentIndex(1);
    auto* card = screen->findChild<CommissionCard*>("commissionCard1_0");
    ASSERT_NE(card, nullptr);
    // isVisibleTo asks whether the widget would show if the screen did, so the check doesn't
    // depend on a window really being on display.
    EXPECT_TRUE(card->isVisibleTo(screen));
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_TRUE(card->isExpanded());
    EXPECT_TRUE(screen->findChild<QWidget*>("commissionCard1_0Details")->isVisibleTo(screen));
    // a2's commission is 2.50; amounts are shown without decimals and the half goes up.
    EXPECT_EQ(text(screen, "commissionCard1_0Paid"), "Rs.3");
    EXPECT_EQ(text(screen, "commissionCard1_0Margin"), "Yes ✓");
    // The label isn't merely hidden on an unpaid card, it doesn't exist there.
    EXPECT_EQ(screen->findChild<QLabel*>("commissionCard0_0Paid"), nullptr);

    // Hari alone, then Ram alone.
    auto* salesman = screen->findChild<QComboBox*>("commissionSalesman");
    // All salesmen at index 0, Ram at 1, Hari at 2; the choices below use these positions.
    ASSERT_EQ(salesman->count(), 3);
    EXPECT_EQ(salesman->itemText(0), "All Salesmen");
    choose(salesman, 2);
    EXPECT_EQ(tabTexts(screen), (QStringList{"Pending (0)", "Earned (1)", "Dismissed (0)"}));
    choose(salesman, 1);
    EXPECT_EQ(tabTexts(screen), (QStringList{"Pending (1)", "Earned (1)", "Dismissed (0)"}));

    // February through the range dialog: his sale of the 10th, read to the
    // last instant of the picked day.
    QTest::mouseClick(screen->findChild<QPushButton*>("commissionRange"), Qt::LeftButton);
    auto* dialog = screen->findChild<QDialog*>("dateRangeDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QDateEdit*>("rangeStart")->setDate(QDate(2025, 2, 10));
    dialog->findChild<QDateEdit*>("rangeEnd")->setDate(QDate(2025, 2, 10));
    QTest::mouseClick(dialog->findChild<QPushButton*>("rangeOk"), Qt::LeftButton);
    settle();
    // The picked end day is stretched to its last microsecond.
    EXPECT_EQ(screen->range().end, DateTime::local(2025, 2, 10, 23, 59, 59, 999, 999));
    // Ram is still chosen from the step before, and a3 was paid in full, so it counts as earned.
    EXPECT_EQ(tabTexts(screen), (QStringList{"Pending (0)", "Earned (1)", "Dismissed (0)"}));
    EXPECT_EQ(text(screen, "commissionCard1_0Invoice").left(13), "Inv: LOCAL-a3");
    // The sale of 23:59:59.5 on the 25th counts when that day ends the range.
    screen->setRange(DateTime::local(2025, 3, 25), DateTime::local(2025, 3, 25));
    settle();
    EXPECT_EQ(tabTexts(screen), (QStringList{"Pending (0)", "Earned (1)", "Dismissed (0)"}));
}

TEST_F(SalesmanReportsScreensTest, AFailedCommissionReadKeepsTheTabs) {
    auto* screen = new CommissionReportScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, false);
    settle();
    ASSERT_EQ(tabTexts(screen), (QStringList{"Pending (1)", "Earned (2)", "Dismissed (0)"}));
    // Set after the first load succeeded, so there are tabs to keep; from here on reads of this
    // collection fail.
    failing_->failing = "commissions";
    // Hari's tabs would read 0, 1 and 0 if this load came through, so unchanged counts show that
    // the failed result replaced nothing.
    choose(screen->findChild<QComboBox*>("commissionSalesman"), 2);
    // The start and the end of the message are checked, and the text between them is left open.
    EXPECT_TRUE(SnackBar::currentText(screen).startsWith("Error loading report: "));
    EXPECT_TRUE(SnackBar::currentText(screen).endsWith("backend unreachable"));
    EXPECT_EQ(tabTexts(screen), (QStringList{"Pending (1)", "Earned (2)", "Dismissed (0)"}));
    screen->findChild<QTabBar*>("commissionTabs")->setCurrentIndex(1);
    EXPECT_TRUE(screen->findChild<QWidget*>("commissionCard1_1")->isVisibleTo(screen));
}

TEST_F(SalesmanReportsScreensTest, OwnerAnalyticsOfTheChosenSalesman) {
    auto* screen = new SalesmanAnalyticsScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, false);
    settle();
    auto* salesman = screen->findChild<QComboBox*>("analyticsSalesman");
    ASSERT_TRUE(salesman->isVisibleTo(screen));
    // Unlike the commission report there is no entry for all salesmen; the first one is chosen
    // when the screen opens.
    ASSERT_EQ(salesman->count(), 2);
    EXPECT_EQ(salesman->currentText(), "Ram");
    // Ram's two sales of the last thirty days: 1,000 on credit, 500 cash.
    EXPECT_EQ(text(screen, "metricValue0"), "Rs.1,500");
    EXPECT_EQ(text(screen, "metricSub0"), "2 invoices");
    EXPECT_EQ(text(screen, "metricValue1"), "Rs.500");
    EXPECT_EQ(text(screen, "metricValue2"), "Rs.1,000");
    EXPECT_EQ(text(screen, "metricSub2"), "1 credit sales");
    // 5 + 2.50 is 7.50, shown rounded up.
    EXPECT_EQ(text(screen, "metricValue3"), "Rs.8");
    EXPECT_EQ(text(screen, "paidSegment"), "Paid: 1");
    EXPECT_EQ(text(screen, "creditSegment"), "Credit: 1");
    // 500 in cash out of 1,500 sold.
    EXPECT_EQ(text(screen, "collectionRate"), "Collection Rate: 33.3%");
    EXPECT_EQ(text(screen, "topName0"), "Soap");
    // 10 from the credit sale and 5 from the cash sale, merged into one product.
    EXPECT_EQ(text(screen, "topQty0"), "Qty: 15.0");
    EXPECT_EQ(text(screen, "topRevenue0"), "Rs.1,500");

    choose(salesman, 1);
    // Hari's single sale, 2 x 100.
    EXPECT_EQ(text(screen, "metricValue0"), "Rs.200");
    // A range without sales: zeros, no rate, no product card.
    screen->setRange(DateTime::local(2025, 1, 1), DateTime::local(2025, 1, 31));
    settle();
    EXPECT_EQ(text(screen, "metricValue0"), "Rs.0");
    EXPECT_FALSE(screen->findChild<QLabel*>("collectionRate")->isVisibleTo(screen));
    EXPECT_FALSE(screen->findChild<QWidget*>("topProductsCard")->isVisibleTo(screen));

    // A failed read keeps the figures.
    screen->setRange(DateTime::local(2025, 3, 1), DateTime::local(2025, 3, 31));
    settle();
    ASSERT_EQ(text(screen, "metricValue0"), "Rs.200");
    failing_->failing = "sales";
    // Ram's figure would be Rs.1,500, so a remaining Rs.200 can only be Hari's, kept from before.
    choose(salesman, 0);
    EXPECT_TRUE(SnackBar::currentText(screen).startsWith("Error: "));
    EXPECT_TRUE(SnackBar::currentText(screen).endsWith("backend unreachable"));
    EXPECT_EQ(text(screen, "metricValue0"), "Rs.200");
}

TEST_F(SalesmanReportsScreensTest, ARangeChangedDuringASlowLoadNeverShowsTheEarlierFigures) {
    auto* screen = new SalesmanAnalyticsScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, false);
    settle();
    ASSERT_EQ(text(screen, "metricValue0"), "Rs.1,500");

    // February's load waits while March is picked again and finishes first.
    gate_->close("sales", "2025-02-01");
    // Created after the opening load, so it counts the loads of the two ranges below and nothing
    // earlier.
    QSignalSpy loaded(screen, &SalesmanAnalyticsScreen::loaded);
    screen->setRange(DateTime::local(2025, 2, 1), DateTime::local(2025, 2, 28));
    // Makes sure February's query has really reached the gate. Without this wait March could be
    // picked before the slow load began, and nothing would be overtaken.
    gate_->waitForAQuery();
    screen->setRange(DateTime::local(2025, 3, 1), DateTime::local(2025, 3, 31));
    // Runs the event loop for up to five seconds. February is still held, so the signal that
    // arrives is March's.
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(text(screen, "metricValue0"), "Rs.1,500");
    // Lets February's result come in late; shown by mistake, it would put Rs.300 from a3 on the
    // card.
    gate_->open();
    settle();
    // The overtaken load is dropped without a signal, so the count stays at one.
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(screen->figures().salesCount, 2);
    EXPECT_EQ(text(screen, "metricValue0"), "Rs.1,500");
}

TEST_F(SalesmanReportsScreensTest, ASalesmanSeesNoChoiceAndHisOwnFigures) {
    UserModel hari = test::userWithRole(UserRole::salesman, "s2", "Hari");
    hari.businessId = "B1";
    // The session user is replaced before the screen is built, so the screen opens in the
    // salesman's view.
    ui_.session.user.emplace(hari);
    auto* screen = new SalesmanAnalyticsScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, false);
    settle();
    EXPECT_FALSE(screen->isOwnerView());
    EXPECT_FALSE(screen->findChild<QComboBox*>("analyticsSalesman")->isVisibleTo(screen));
    // Ram is first in the owner's list, so Rs.200 shows that the id comes from the session and not
    // from a default choice.
    EXPECT_EQ(text(screen, "metricValue0"), "Rs.200");
    EXPECT_EQ(text(screen, "metricSub0"), "1 invoices");
    EXPECT_EQ(text(screen, "collectionRate"), "Collection Rate: 100.0%");
}

TEST_F(SalesmanReportsScreensTest, TheAccountantsCommissionViewOpensTheReport) {
    PageRegistry pages;
    registerScreenPages(pages);
    ui_.ctx.pages = &pages;
    // Changes the role alone; the user stays in B1 and so reads the same commissions as the owner.
    ui_.session.user->role = UserRole::accountant;
    auto* shell = new RoleBasedShell(ui_.ctx, UserRole::accountant, "Accountant Dashboard", new QLabel("home"));
    ui_.navigator->pushPage(shell, false);
    settle();
    QAbstractButton* entry = nullptr;
    // Matches the start of the object name and the end of the text, so neither the entry's number
    // nor anything in front of its label matters.
    for (auto* b : shell->findChildren<QAbstractButton*>())
        if (b->objectName().startsWith("sidebarMenuItem") && b->text().endsWith("Commission View")) entry = b;
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(entry, Qt::LeftButton);
    settle();
    // The cast gives null for any other page, so the next check also proves which page was opened.
    auto* report = qobject_cast<CommissionReportScreen*>(ui_.navigator->topPage());
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(tabTexts(report), (QStringList{"Pending (1)", "Earned (2)", "Dismissed (0)"}));
}

// ---- Dead stock --------------------------------------------------------------

class DeadStockScreenTest : public ::testing::Test {
protected:
    // The same set-up without the gate, since no test here holds a query back. Products and sales
    // are written straight to the database, so the stock stays exactly as seeded.
    DeadStockScreenTest() {
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "shop");
        failing_ = std::make_unique<test::FailingDatabase>(*db_);
        fs_ = std::make_unique<FirestoreService>(*failing_, ui_.session);
        ui_.ctx.firestore = fs_.get();
        UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
        owner.businessId = "B1";
        ui_.session.user.emplace(owner);
        product("zinc", "Zinc", "Metal", 4, 6, 25);
        // No stock and no sale: it counts as never sold but adds nothing to the value at risk.
        product("apple", "apple", "Fruit", 0, 0, 40);
        product("salt", "Salt", "Grocery", 10, 0, 5, "नुन");
        SalesModel s;
        s.id = "s1";
        s.businessId = "B1";
        s.saleDate = DateTime::local(2025, 3, 1, 9);  // 100 days before now
        SalesLineItem l;
        l.productId = "zinc";
        l.quantity = 2;
        s.lineItems = {l};
        db_->collection("sales").doc(s.id).set(s.toJson());
        // The first sale is already stored as JSON, so the same object can be changed and stored
        // again under a new id.
        s.id = "s2";
        s.saleDate = DateTime::local(2025, 6, 1, 9);  // 8 days before now
        l.productId = "salt";
        l.quantity = 2.5;
        // The line is listed twice, so the report has to add both: 2.5 + 2.5 is 5.0.
        s.lineItems = {l, l};
        db_->collection("sales").doc(s.id).set(s.toJson());
    }
    // The page must go before fs_, which is declared after ui_ and would otherwise be destroyed
    // first.
    ~DeadStockScreenTest() override {
        ui_.window.reset();
        settle();
    }
    // Writes the whole document under its id, so calling it again for an existing product replaces
    // its stock and price.
    void product(const std::string& id, const std::string& name, const std::string& category, std::int64_t godown,
                 std::int64_t van, double price, const std::string& nepali = "") {
        ProductModel p;
        p.id = id;
        p.businessId = "B1";
        p.name = name;
        p.category = category;
        p.godownStock = godown;
        p.vanStock = van;
        p.purchasePrice = price;
        p.nameNepali = nepali;
        p.unit = "pcs";
        db_->collection("products").doc(p.id).set(p.toJson());
    }
    // Walks the numbered name labels until one is missing. Rows left over from a longer list would
    // turn up as extra names, so this also checks that a filter removed them.
    QStringList names(QWidget* screen) {
        QStringList out;
        for (int i = 0;; ++i) {
            auto* l = screen->findChild<QLabel*>(QStringLiteral("deadName%1").arg(i));
            if (!l) return out;
            // Takes for granted that these labels are CutLabels; the full text keeps the result
            // independent of the column width.
            out << static_cast<report_charts::CutLabel*>(l)->fullText();
        }
    }

    // Noon on 9 June is 100 whole days after zinc's sale and 8 after salt's.
    clock::ScopedNow now_{DateTime::local(2025, 6, 9, 12)};
    QTemporaryDir dir_;
    test::UiFixture ui_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<test::FailingDatabase> failing_;
    std::unique_ptr<FirestoreService> fs_;
};

TEST_F(DeadStockScreenTest, BannerChipsSearchAndSort) {
    auto* screen = new DeadStockReportScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, false);
    settle();
    auto text = [&](const char* name) { return screen->findChild<QLabel*>(name)->text(); };
    // Zinc is critical: (4 + 6) x 25 at risk; apple was never sold.
    EXPECT_EQ(text("deadValueAtRisk"), "Rs.250");
    // Zinc, which is critical, and apple, which was never sold.
    EXPECT_EQ(text("deadAttention"), "2 items");
    // The chips are numbered by status: 0 is active with Salt, 3 critical with Zinc, 4 never sold
    // with apple.
    EXPECT_EQ(text("deadCount0"), "1");
    EXPECT_EQ(text("deadCount3"), "1");
    EXPECT_EQ(text("deadCount4"), "1");
    // The opening order is by days since the last sale, 100 and then 8, with the never sold
    // product at the end.
    EXPECT_EQ(names(screen), (QStringList{"Zinc", "Salt / नुन", "apple"}));
    EXPECT_EQ(text("deadLastSale0"), "100d ago");
    EXPECT_EQ(text("deadLastSale0Caption"), "01 Mar 2025");
    EXPECT_EQ(text("deadStock0"), "10 pcs");
    EXPECT_EQ(text("deadSold1"), "5.0");
    EXPECT_EQ(text("deadLastSale2"), "Never sold");
    EXPECT_EQ(text("deadLastSale2Caption"), "No history");
    EXPECT_EQ(text("deadStatus2"), "⊘ Never Sold");

    // Sorting by name puts capitals first.
    screen->findChild<QMenu*>("deadStockSortMenu")->findChild<QAction*>("sort_name")->trigger();
    EXPECT_EQ(names(screen), (QStringList{"Salt / नुन", "Zinc", "apple"}));

    // A chip filters, and a second tap clears it; search narrows further
    // while the counts stay those of every product.
    QTest::mouseClick(screen->findChild<QWidget*>("deadChip3"), Qt::LeftButton);
    EXPECT_EQ(names(screen), (QStringList{"Zinc"}));
    screen->findChild<QLineEdit*>("deadSearch")->setText("fruit");
    // "fruit" matches apple's category, but the chip still limits the list to critical products.
    EXPECT_TRUE(names(screen).isEmpty());
    EXPECT_EQ(screen->findChild<QLabel*>("emptyState")->text(), "No products in this category");
    EXPECT_EQ(text("deadCount3"), "1");
    QTest::mouseClick(screen->findChild<QWidget*>("deadChip3"), Qt::LeftButton);
    // Clearing the chip leaves the search text in force, so apple alone remains.
    EXPECT_EQ(names(screen), (QStringList{"apple"}));
    screen->findChild<QLineEdit*>("deadSearch")->setText("नुन");
    EXPECT_EQ(names(screen), (QStringList{"Salt / नुन"}));
}

TEST_F(DeadStockScreenTest, AnEmptyBusinessAndAFailedRead) {
    // Works on a copy of the owner, so only the business differs from the default user.
    UserModel other = *ui_.session.user;
    other.businessId = "B9";  // a business with nothing yet
    ui_.session.user.emplace(other);
    auto* screen = new DeadStockReportScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, false);
    settle();
    // With no products at all the message is the cheerful one; the text about a category belongs
    // to a filter that leaves nothing.
    EXPECT_EQ(screen->findChild<QLabel*>("emptyState")->text(), "✔\nAll products are moving well!");
    EXPECT_EQ(screen->findChild<QLabel*>("deadValueAtRisk")->text(), "Rs.0");

    // A failed read keeps what was shown (the products are read whether the
    // sold figures are kept yet or the sales are passed over).
    failing_->failing = "products";
    QTest::mouseClick(screen->findChild<QToolButton*>("deadStockRefresh"), Qt::LeftButton);
    settle();
    EXPECT_EQ(SnackBar::currentText(screen).left(7), "Error: ");
    EXPECT_EQ(screen->findChild<QLabel*>("deadAttention")->text(), "0 items");
}

TEST_F(DeadStockScreenTest, APurchaseJustPostedCountsAndTheDeviceCopiesDoNot) {
    // The device's copies are stale and hold a sale the database does not.
    LocalStorageService store(dir_.path().toStdString() + "/device");
    store.init();
    ui_.ctx.localStorage = &store;
    SalesModel local;
    local.id = "local";
    // Had this local sale counted, apple would show one day since its sale. The list order would
    // be the same, so the label check below is what tells the two apart.
    local.saleDate = DateTime::local(2025, 6, 8, 9);
    SalesLineItem l;
    l.productId = "apple";
    l.quantity = 1;
    local.lineItems = {l};
    store.saveSale(local);
    // 50 apples bought: the product list's stock, and so the report's.
    product("apple", "apple", "Fruit", 50, 0, 40);
    auto* screen = new DeadStockReportScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, false);
    settle();
    EXPECT_EQ(names(screen), (QStringList{"Zinc", "Salt / नुन", "apple"}));
    EXPECT_EQ(screen->findChild<QLabel*>("deadStock2")->text(), "50 pcs");
    EXPECT_EQ(screen->findChild<QLabel*>("deadLastSale2")->text(), "Never sold");
    // A never sold product with stock is at risk as well, next to the critical one.
    EXPECT_EQ(screen->findChild<QLabel*>("deadValueAtRisk")->text(), "Rs.2,250");  // 250 + 50 x 40
}

}  // namespace
}  // namespace tallyvo
