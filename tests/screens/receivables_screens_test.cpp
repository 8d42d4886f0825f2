// The receivables screens against the real services on an embedded
// database: the customer ledger and its printed statement, the ageing
// report, the payment reminders with their bulk run and the owner's daily
// reminder, and the salesman's credit report.
#include <tuple>

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include "components/daily_reminder.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "components/system_print.h"
#include "l10n/language_provider.h"
#include "platform/device/desktop_notifier.h"
#include "platform/device/link_opener.h"
#include "platform/files/print_facility.h"
#include "screens/customers/customer_ui.h"
#include "screens/reports/customer_ledger_screen.h"
#include "screens/reports/outstanding_aging_report_screen.h"
#include "screens/reports/payment_reminders_screen.h"
#include "screens/salesman/credit_report_screen.h"
#include "services/local_storage_service.h"
#include "services/posting_test_support.h"
#include "services/sale_settlement.h"
#include "support/artifacts.h"
#include "support/pdf_checks.h"
#include "support/ui_fixture.h"
#include "utils/customer_ledger.h"
#include "utils/receivables.h"

namespace tallyvo {
namespace {

// Base moment for the records the helpers date, 200 ms before 10:00. The daily reminder test
// counts on that gap: a reminder set for 10:00 comes due a fifth of a second later, so the test
// need not wait long for it.
const DateTime kNow = DateTime::local(2025, 6, 30, 9, 59, 59, 800);

// Polls done() while running the event loop, because the screens load their records
// asynchronously. The default limit is 20 seconds. done() runs many times, so it must bear
// repeating; one caller scrolls inside it on purpose.
template <class F>
bool waitForScreen(F done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        test::settle();
        QTest::qWait(10);
    }
    // Asks once more after the loop, so a condition that came true during the last wait still
    // counts as met.
    return done();
}

// Finds the first label of that name at any depth below root. When there is none it returns
// "<missing name>", so an EXPECT_EQ fails with the label's name instead of crashing on a null
// pointer.
QString labelText(QWidget* root, const char* name) {
    auto* l = root->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

// Opens every link but those to one phone, and notes when.
class FlakyOpener final : public LinkOpener {
public:
    // Matched anywhere in the link's text. While it is empty no link fails.
    QString failingPhone;
    // Links that opened, each with its time in milliseconds on clock. Refused ones leave no entry,
    // so an empty list means that nothing went out.
    std::vector<std::pair<QUrl, qint64>> opened;
    // Started in SetUp; elapsed() means nothing before start().
    QElapsedTimer clock;
    // Says yes to the failing phone's link too, so the failure shows up in open(), as with a link
    // handler that exists but doesn't work.
    bool canOpen(const QUrl& url) const override { return url.scheme() == "https"; }
    bool open(const QUrl& url) override {
        if (!failingPhone.isEmpty() && url.toString().contains(failingPhone)) return false;
        opened.emplace_back(url, clock.elapsed());
        return true;
    }
};

// Each test puts its records into the embedded database or the device store, signs a user in where
// the role matters, then opens one real screen and reads its widgets by object name. Links and
// print jobs end in opener_ and printer_, where the tests inspect them. The helpers give all
// records the business "B1", the same as the signed-in user's.
class ReceivablesScreensTest : public testing::PostingTest {
protected:
    void SetUp() override {
        // The base class comes first, since fs_ is handed to the screens' context below.
        PostingTest::SetUp();
        ASSERT_TRUE(deviceDir_.isValid());
        local_ = std::make_unique<LocalStorageService>(deviceDir_.path().toStdString());
        local_->init();
        ui_ = std::make_unique<test::UiFixture>(1100, 760);
        // The context takes plain pointers, so the services must outlive the screens. TearDown
        // keeps to that by destroying ui_ before the base class tears down.
        ui_->ctx.firestore = fs_.get();
        ui_->ctx.localStorage = local_.get();
        ui_->ctx.session = &session_;
        opener_.clock.start();
        // The opener and the printer are installed globally, not through the context, so TearDown
        // has to take them out again.
        customer_ui::setLinkOpener(&opener_);
        setPrintFacility(&printer_);
        base_ = new QWidget;
        ui_->navigator->pushPage(base_, false);
    }
    // Runs in the reverse order of SetUp. The global pointers are cleared first because they point
    // at members of this fixture, which is destroyed after the test; the screens go next, while
    // the database they read still exists.
    void TearDown() override {
        customer_ui::setLinkOpener(nullptr);
        setPrintFacility(nullptr);
        ui_.reset();
        PostingTest::TearDown();
    }

    // balance is the stored outstanding figure and isn't worked out from any sale, so a test can
    // let it differ from what the records add up to. opening is the debt that the ledger starts
    // from.
    CustomerModel customer(const std::string& id, const std::string& name, const std::string& phone,
                           double balance = 0, double opening = 0) {
        CustomerModel c;
        c.id = id;
        c.businessId = "B1";
        c.name = name;
        c.phone = phone;
        c.outstandingBalance = balance;
        c.openingBalance = opening;
        // Older than the oldest sale in these tests (190 days, in the long ledger), so an opening
        // balance comes before all the sales.
        c.createdAt = kNow.addDays(-200);
        c.updatedAt = c.createdAt;
        return c;
    }
    // Builds a sale dated daysAgo before kNow, not before the running clock; a test that doesn't
    // pin the clock and cares about ages must set saleDate itself. The id also makes the invoice
    // number: "s1" becomes "INV-s1".
    SalesModel sale(const std::string& id, const std::string& customerId, const std::string& name, double total,
                    double cash, int daysAgo, const std::string& salesman = "m1") {
        SalesModel s;
        s.id = id;
        s.businessId = "B1";
        s.invoiceNumber = "INV-" + id;
        s.customerId = customerId;
        s.customerName = name;
        s.salesmanId = salesman;
        s.salesmanName = "Hari";
        s.saleDate = kNow.addDays(-daysAgo);
        s.totalAmount = total;
        s.cashReceived = cash;
        s.creditAmount = total - cash;
        // Paid when the cash covers the total, partial for some cash, credit for none. A total of
        // 1,000 with 600 in cash is partial and leaves a creditAmount of 400.
        s.paymentStatus = cash >= total ? PaymentStatus::paid : cash > 0 ? PaymentStatus::partial : PaymentStatus::credit;
        SalesLineItem l;
        l.productName = "Rice";
        l.productNameNepali = "चामल";
        l.quantity = 2;
        // Two units at half the total, so the line adds up to the sale's total.
        l.unitPrice = total / 2;
        s.lineItems = {l};
        s.createdAt = s.saleDate;
        s.updatedAt = s.saleDate;
        return s;
    }
    // The user gets business "B1" like the records. Called before open(), so the screen is built
    // for this role.
    void signInAs(UserRole role, const std::string& id, const std::string& name) {
        UserModel u = test::userWithRole(role, id, name);
        u.businessId = "B1";
        session_.setCurrentUser(u);
    }
    // The records must be in place before this call, as the screen starts to load on its own. The
    // caller then waits with waitForScreen() for the first rows or cards.
    template <class Screen>
    Screen* open() {
        auto* screen = new Screen(ui_->ctx);
        ui_->navigator->pushPage(screen, true);
        return screen;
    }

    // Holds the device store and also the PDFs the tests save; QTemporaryDir removes it with the
    // fixture.
    QTemporaryDir deviceDir_;
    std::unique_ptr<LocalStorageService> local_;
    std::unique_ptr<test::UiFixture> ui_;
    FlakyOpener opener_;
    // Keeps the print jobs in memory instead of printing them; setCancelled() plays a user who
    // closes the print dialog.
    RecordingPrintFacility printer_;
    // An empty page pushed first, so a tested screen lies above another page.
    QWidget* base_ = nullptr;
};

// Follows one account through the customer list, its rows, the filters and the printed statement.
// The full account runs 100 opening, 1,100 after the credit sale, 800 after the receipt and 600
// after the return.
TEST_F(ReceivablesScreensTest, LedgerFiltersAndPrintsTheStatement) {
    clock::ScopedNow pinned(kNow);
    signInAs(UserRole::accountant, "a1", "Gita");
    // The stored balance of 700 differs on purpose from the 600 that the records add up to. That
    // tells the two sources apart: the banner shows 700, the opened ledger 600.
    put("customers", "c1", customer("c1", "Hill View Traders", "9841000001", 700, 100).toJson());
    put("customers", "c2", customer("c2", "Asha Store", "9841000002").toJson());
    put("sales", "s1", sale("s1", "c1", "Hill View Traders", 1000, 0, 10).toJson());
    put("sales", "s2", sale("s2", "c1", "Hill View Traders", 500, 500, 40).toJson());
    // Another customer's sale, which must stay out of Hill View's rows and balance.
    put("sales", "s3", sale("s3", "c2", "Asha Store", 50, 0, 5).toJson());
    ReceiptModel r;
    // The ledger shows a receipt by the first eight characters of its id, here RCP-17500000.
    r.id = "1750000000000";
    r.businessId = "B1";
    r.customerId = "c1";
    r.salesmanName = "Sita";
    r.amount = 300;
    r.receiptDate = kNow.addDays(-5);
    r.createdAt = r.receiptDate;
    put("receipts", r.id, r.toJson());
    SalesReturnModel ret;
    ret.id = "ret1";
    ret.businessId = "B1";
    ret.returnNumber = "RET-0001";
    ret.customerId = "c1";
    ret.returnDate = kNow.addDays(-2);
    ret.totalReturnAmount = 200;
    // This refund method makes the return lower what the customer owes, from 800 to 600.
    ret.refundMethod = "adjust_balance";
    ret.returnReason = "damaged";
    ret.salesmanName = "Hari";
    ret.createdAt = ret.returnDate;
    put("sales_returns", ret.id, ret.toJson());

    auto* screen = open<CustomerLedgerScreen>();
    ASSERT_TRUE(waitForScreen([&] { return !screen->findChildren<QPushButton*>("ledgerCustomerCard").isEmpty(); }));
    EXPECT_EQ(labelText(screen, "bannerOutstanding"), "Rs.700");
    EXPECT_EQ(labelText(screen, "ledgerCustomerCount"), "2 customers");
    // The number without its leading 9, so the search has to match inside the phone. The other
    // customer's ends in 2 and drops out.
    screen->findChild<QLineEdit*>("ledgerCustomerSearch")->setText("841000001");
    ASSERT_EQ(screen->findChildren<QPushButton*>("ledgerCustomerCard").size(), 1);
    QTest::mouseClick(screen->findChildren<QPushButton*>("ledgerCustomerCard")[0], Qt::LeftButton);
    ASSERT_TRUE(waitForScreen([&] { return !screen->findChildren<QWidget*>("ledgerRow").isEmpty(); }));

    // Opening 100, sale 500 paid, sale 1000 on credit, receipt 300, return 200.
    const auto rows = screen->findChildren<QWidget*>("ledgerRow");
    // Six rows from five records: the sale paid in cash gives one row for the invoice and one for
    // its payment, which cancel out. The newest comes first and the opening balance last.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(labelText(rows[0], "rowReference"), "RET-0001");
    EXPECT_EQ(labelText(rows[0], "rowBalance"), "Rs.600.00");
    EXPECT_EQ(labelText(rows[1], "rowReference"), "RCP-17500000");
    EXPECT_EQ(labelText(rows[2], "ageBadge"), "10 days");
    EXPECT_EQ(labelText(rows[3], "rowReference"), "INV-s2 (Paid)");
    EXPECT_EQ(labelText(rows[4], "ageBadge"), "40 days");
    EXPECT_EQ(labelText(screen, "ledgerBalance"), "Rs.600.00");
    EXPECT_EQ(labelText(screen, "ledgerFooterCount"), "6 entries");
    EXPECT_EQ(screen->findChild<QLabel*>("appBarTitle")->text(), QStringLiteral("Hill View Traders \u2014 Ledger"));
    test::keepScreenshots(ui_->window.get(), "ledger");

    // Filters read the rows again from the database.
    screen->setKind(CustomerLedgerType::receipt);
    test::settle();
    EXPECT_EQ(labelText(screen, "ledgerDebit"), "Rs.0.00");
    EXPECT_EQ(labelText(screen, "ledgerBalance"), "-Rs.300.00");
    EXPECT_EQ(labelText(screen, "ledgerFooterCount"), "1 entries");  // a kind alone is not "(filtered)"
    // Clears the kind as well; otherwise the date range below would still show receipts alone and
    // give one entry, not two.
    screen->clearFilters();
    // From 18 to 27 June, which takes in the sale of 20 June and the receipt of 25 June. The
    // return of 28 June and the paid sale of 21 May fall outside.
    screen->setDateRange(kNow.addDays(-12), kNow.addDays(-3));
    test::settle();
    EXPECT_EQ(labelText(screen, "ledgerFooterCount"), "2 entries (filtered)");
    ASSERT_EQ(screen->findChildren<QWidget*>("ledgerRow").size(), 2);
    // A row keeps its balance from the whole account: 100 opening + 1,000 - 300 = 800. Summed from
    // the two filtered rows it would be 700.
    EXPECT_EQ(labelText(screen->findChildren<QWidget*>("ledgerRow")[0], "rowBalance"), "Rs.800.00");
    EXPECT_EQ(screen->findChild<QPushButton*>("ledgerDateRange")->text(), "18/06/2025 - 27/06/2025");

    // The Detailed statement of the filtered rows goes to the printer.
    screen->findChild<QToolButton*>("ledgerExport")->click();
    auto* dialog = screen->findChild<QDialog*>("exportFormatDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton*>("exportDetailed")->click();
    test::settle();
    ASSERT_EQ(printer_.jobs().size(), 1u);
    // The name is made from the customer, with underscores for spaces, and the pinned day.
    EXPECT_EQ(printer_.jobs()[0].name, "Ledger_Hill_View_Traders_20250630");
    const QString pdf = QDir(deviceDir_.path()).filePath("statement.pdf");
    // The text comes from the PDF as saved, and the saved file serves pdftoppm below as well.
    const QString printed = pdf_checks::savedPdfText(printer_.jobs()[0].pdf, pdf);
    EXPECT_TRUE(printed.contains("Customer Ledger (Detailed)"));
    EXPECT_TRUE(printed.contains("Period: 18/06/2025 - 27/06/2025"));
    // The account's balances around the period, whatever rows it prints.
    EXPECT_TRUE(printed.contains("Opening Balance: Rs.100.00")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("Closing Balance: Rs.800.00")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("RCP-17500000"));
    // The return falls a day after the period, so it is neither printed nor counted in the closing
    // 800.
    EXPECT_FALSE(printed.contains("RET-0001"));
    // A picture for people to look at, made on request. The exit code isn't checked, so a machine
    // without pdftoppm still passes.
    if (qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS"))
        QProcess::execute("pdftoppm", {"-r", "80", "-png", "-f", "1", "-l", "1", "-singlefile", pdf,
                                       QDir(qEnvironmentVariable("TALLYVO_ARTIFACTS")).filePath("ledger-statement-page1")});

    // A print dialog closed without printing does nothing.
    printer_.setCancelled(true);
    screen->findChild<QToolButton*>("ledgerExport")->click();
    screen->findChild<QDialog*>("exportFormatDialog")->findChild<QPushButton*>("exportSummary")->click();
    test::settle();
    // Still the one job from before: the cancelled print added none.
    EXPECT_EQ(printer_.jobs().size(), 1u);

    // Back to the customers, the search kept.
    screen->findChild<QToolButton*>("appBarBack")->click();
    EXPECT_EQ(screen->findChild<QLabel*>("appBarTitle")->text(), "Customer Ledger");
    EXPECT_EQ(screen->findChildren<QPushButton*>("ledgerCustomerCard").size(), 1);
}

// A long account: the ledger shows its newest page, counts and sums every
// row, and reads more rows as it scrolls, their balances running on across
// the pages' edge; the statement prints every row.
TEST_F(ReceivablesScreensTest, LongLedgerReadsItsRowsAPageAtATimeWithBalancesRunningOn) {
    clock::ScopedNow pinned(kNow);
    signInAs(UserRole::owner, "o1", "Owner");
    put("customers", "c1", customer("c1", "Hill View Traders", "9841000001", 0, 250).toJson());
    const int n = 190;
    for (int i = 0; i < n; ++i) {
        // Sale i is 1 + i days old, so s1000 is the newest and s1189 the oldest. Starting at 1000
        // keeps the ids the same length, and their text order matches their number order.
        const std::string id = "s" + std::to_string(1000 + i);
        put("sales", id, sale(id, "c1", "Hill View Traders", 100, 0, 1 + i).toJson());
    }
    auto* screen = open<CustomerLedgerScreen>();
    ASSERT_TRUE(waitForScreen([&] { return !screen->findChildren<QPushButton*>("ledgerCustomerCard").isEmpty(); }));
    QTest::mouseClick(screen->findChildren<QPushButton*>("ledgerCustomerCard")[0], Qt::LeftButton);
    ASSERT_TRUE(waitForScreen([&] { return !screen->findChildren<QWidget*>("ledgerRow").isEmpty(); }));
    test::settle();
    // The count and the balance already cover the whole account while just 80 rows exist as
    // widgets.
    EXPECT_EQ(labelText(screen, "ledgerFooterCount"), "191 entries");
    EXPECT_EQ(labelText(screen, "ledgerBalance"), "Rs.19,250.00");
    EXPECT_EQ(screen->findChildren<QWidget*>("ledgerRow").size(), 80);

    auto* scroll = screen->findChild<QScrollArea*>("ledgerRows");
    ASSERT_NE(scroll, nullptr);
    // Scrolls until all 191 rows are there. The limit of six rounds ends the loop if a scroll
    // brings no more rows, and the size check below then fails instead of hanging.
    for (int round = 0; round < 6 && screen->findChildren<QWidget*>("ledgerRow").size() < n + 1; ++round) {
        // The scroll bar's maximum grows once the new rows are laid out. Read too early, it would
        // still be the old end, and setting it again would change nothing.
        test::settleLayouts();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        test::settle();
    }
    const auto rows = screen->findChildren<QWidget*>("ledgerRow");
    // Stops here on a wrong size, since the checks below index up to rows[n]. By the formula the
    // newest row shows 250 + 100 * 190 = 19,250 and the oldest sale 350, with no jump where two
    // pages meet.
    ASSERT_EQ(rows.size(), n + 1);
    // Newest first: each sale of 100 on credit lowers the balance below it by 100.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(labelText(rows[i], "rowBalance"), money(250.0 + 100.0 * (n - i))) << i;
    EXPECT_EQ(labelText(rows[n], "rowReference"), "Opening Balance");
    EXPECT_EQ(labelText(rows[n], "rowBalance"), "Rs.250.00");

    screen->findChild<QToolButton*>("ledgerExport")->click();
    screen->findChild<QDialog*>("exportFormatDialog")->findChild<QPushButton*>("exportSummary")->click();
    test::settle();
    ASSERT_EQ(printer_.jobs().size(), 1u);
    const QString printed =
        pdf_checks::savedPdfText(printer_.jobs()[0].pdf, QDir(deviceDir_.path()).filePath("long.pdf"));
    EXPECT_TRUE(printed.contains("INV-s1189")) << "the oldest sale";
    EXPECT_TRUE(printed.contains("INV-s1000")) << "the newest sale";
    EXPECT_TRUE(printed.contains("Closing Balance: Rs.19,250.00"));
}

// A salesman's ledger lists only the customers he added, and a customer of
// his shows every sale and receipt of that customer, whoever took it, so the
// ledger closes on the balance every other screen shows.
TEST_F(ReceivablesScreensTest, SalesmanSeesOnlyHisOwnCustomersLedgersWithEveryRecordOfThem) {
    clock::ScopedNow pinned(kNow);
    signInAs(UserRole::salesman, "m1", "Hari");
    // 400 is what his own sale alone leaves unpaid (1,000 - 600). The ledger must close on 750
    // instead, counting m2's records too.
    CustomerModel mine = customer("c1", "Hill View Traders", "9841000001", 400);
    mine.createdBySalesmanId = "m1";
    CustomerModel theirs = customer("c2", "Asha Store", "9841000002", 900);
    theirs.createdBySalesmanId = "m2";
    put("customers", "c1", mine.toJson());
    put("customers", "c2", theirs.toJson());
    put("sales", "s1", sale("s1", "c1", "Hill View Traders", 1000, 600, 10, "m1").toJson());
    put("sales", "s2", sale("s2", "c1", "Hill View Traders", 700, 0, 8, "m2").toJson());
    put("sales", "s3", sale("s3", "c2", "Asha Store", 900, 0, 5, "m2").toJson());
    // The two ids share their first eight digits, so both rows read RCP-17500000. That's why the
    // check below counts two of them instead of looking for two names.
    for (const auto& [id, salesman, amount] : {std::tuple{"1750000000001", "m1", 100.0}, std::tuple{"1750000000002", "m2", 250.0}}) {
        ReceiptModel r;
        r.id = id;
        r.businessId = "B1";
        r.customerId = "c1";
        r.salesmanId = salesman;
        r.amount = amount;
        r.receiptDate = kNow.addDays(-3);
        r.createdAt = r.receiptDate;
        put("receipts", r.id, r.toJson());
    }

    auto* screen = open<CustomerLedgerScreen>();
    ASSERT_TRUE(waitForScreen([&] { return !screen->findChildren<QPushButton*>("ledgerCustomerCard").isEmpty(); }));
    const auto cards = screen->findChildren<QPushButton*>("ledgerCustomerCard");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(labelText(screen, "ledgerCustomerCount"), "1 customers");
    screen->findChild<QLineEdit*>("ledgerCustomerSearch")->setText("Asha");
    EXPECT_TRUE(screen->findChildren<QPushButton*>("ledgerCustomerCard").isEmpty());
    // Without clearing the search there would be no card to click. The card is then looked up
    // again, because the search has changed the list since cards was read.
    screen->findChild<QLineEdit*>("ledgerCustomerSearch")->clear();
    QTest::mouseClick(screen->findChildren<QPushButton*>("ledgerCustomerCard")[0], Qt::LeftButton);
    ASSERT_TRUE(waitForScreen([&] { return !screen->findChildren<QWidget*>("ledgerRow").isEmpty(); }));

    // His sale of 1000 with 600 paid, m2's credit sale of 700 to his customer,
    // and both receipts (100 his, 250 m2's): 400 + 700 - 100 - 250 = 750.
    QStringList references;
    for (auto* row : screen->findChildren<QWidget*>("ledgerRow")) references << labelText(row, "rowReference");
    // Two rows for the part-paid sale (the invoice and its cash), one for m2's sale and two
    // receipts. No opening row appears, as this customer's opening balance is 0.
    EXPECT_EQ(references.size(), 5) << references.join(", ").toStdString();
    EXPECT_TRUE(references.contains("INV-s1"));
    EXPECT_TRUE(references.contains("INV-s2"));
    EXPECT_EQ(references.count("RCP-17500000"), 2);
    EXPECT_EQ(labelText(screen, "ledgerBalance"), "Rs.750.00");
}

// Thousands of customers: the list makes a page of cards at once and more
// as it scrolls, while its banner counts and sums them all; a search makes
// cards only for its matches.
TEST_F(ReceivablesScreensTest, LedgerCustomerListShowsAPageOfCardsAndCountsThemAll) {
    const int n = 2000;
    for (int i = 0; i < n; ++i) {
        // Names run from Shop 10000 to Shop 11999 and phones from 9700000000 to 9700001999, so a
        // full phone number finds exactly one customer.
        CustomerModel c = customer("k" + std::to_string(i), "Shop " + std::to_string(10000 + i),
                                   std::to_string(9700000000LL + i), i % 2 ? 10 : 0);
        c.isActive = true;
        put("customers", c.id, c.toJson());
    }
    auto* screen = open<CustomerLedgerScreen>();
    ASSERT_TRUE(waitForScreen([&] { return !screen->findChildren<QPushButton*>("ledgerCustomerCard").isEmpty(); }));
    EXPECT_EQ(labelText(screen, "ledgerCustomerCount"), "2000 customers");
    EXPECT_EQ(labelText(screen, "bannerOutstanding"), "Rs.10,000");
    const auto firstPage = screen->findChildren<QPushButton*>("ledgerCustomerCard").size();
    // A loose bound, so the page size can change without breaking the test; what matters is that
    // it stays far below 2,000.
    EXPECT_LT(firstPage, 200);
    auto* scroll = screen->findChild<QWidget*>("ledgerCustomerList")->findChild<QAbstractScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Moving the bar signals at once, and the check below runs without another turn of the event
    // loop, so the next cards must be made while the scroll is handled.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    EXPECT_GT(screen->findChildren<QPushButton*>("ledgerCustomerCard").size(), firstPage);

    screen->findChild<QLineEdit*>("ledgerCustomerSearch")->setText("9700001999");
    QApplication::processEvents();
    // Waits for the count to fall to one, because findChildren() also finds widgets that are
    // marked for deletion but not yet gone.
    ASSERT_TRUE(waitForScreen([&] { return screen->findChildren<QPushButton*>("ledgerCustomerCard").size() == 1; }));
    EXPECT_EQ(labelText(screen, "ledgerCustomerCount"), "1 customers");
    EXPECT_EQ(labelText(screen->findChildren<QPushButton*>("ledgerCustomerCard")[0], "cardName"), "Shop 11999");
}

// The ageing reads the books, not the device (which keeps no history for
// the office). Ghost Mart's sale names no customer on record (restored
// without him): what is owed on it still counts, under the sale's name.
TEST_F(ReceivablesScreensTest, AgingReportFromTheBooks) {
    clock::ScopedNow pinned(kNow);
    signInAs(UserRole::owner, "o1", "Owner");
    // Bina has a stored balance of 500 but no sale. She is one of the three customers counted, yet
    // adds nothing to the total: 100,000 + 40 + 60 + 70 = 100,170.
    for (const auto& c : {customer("c1", "Asha Store", "9841000001", 0), customer("c2", "Bina Traders", "9841000002", 500)})
        put("customers", c.id, c.toJson());
    // Ages at the edges: 30 days still belongs to 0-30, 31 starts the next group, 61 the third and
    // 91 is over 90.
    for (const auto& s : {sale("1", "c1", "Asha Store", 100000, 0, 30), sale("2", "c1", "Asha Store", 40, 0, 31),
                          sale("3", "c1", "Asha Store", 60, 0, 91), sale("4", "c3", "Ghost Mart", 70, 0, 61)})
        put("sales", s.id, s.toJson());
    // The device's own copies are not what it shows.
    local_->saveSale(sale("9", "c1", "Asha Store", 5000, 0, 2));
    auto* screen = open<OutstandingAgingReportScreen>();
    ASSERT_TRUE(waitForScreen([&] { return !screen->rows().empty(); }));
    EXPECT_EQ(labelText(screen, "agingGrandTotal"), "Rs.100,170.00");
    EXPECT_EQ(labelText(screen, "agingCustomers"), "3");
    EXPECT_EQ(labelText(screen, "bucketValue0"), "Rs.100,000.00");
    // Shares are rounded to whole percents: 100,000 of 100,170 is 99.8% and shows as 100%, while
    // 60 is 0.06% and shows as 0%.
    EXPECT_EQ(labelText(screen, "bucketShare0"), "100%");
    EXPECT_EQ(labelText(screen, "bucketShare3"), "0%");
    auto cards = screen->findChildren<QWidget*>("agingCard");
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0]->property("customerName").toString(), "Asha Store");
    auto* name = cards[0]->findChild<QLabel*>("agingName");
    // A style sheet's colours reach the palette when the widget is polished. Without this call the
    // check could read the default colour.
    name->ensurePolished();
    EXPECT_EQ(name->palette().color(name->foregroundRole()), QColor(0x21, 0x21, 0x21));  // not white on white
    QStringList tags;
    for (auto* t : cards[0]->findChildren<QLabel*>("agingTag")) tags << t->text();
    // Empty groups get no tag, so 61-90 is missing, and large amounts are shortened to K.
    EXPECT_EQ(tags, QStringList({"0-30: Rs.100K", "31-60: Rs.40", "90+: Rs.60"}));
    EXPECT_EQ(labelText(screen, "agingSorted"), QStringLiteral("Sorted: Amount \u2193"));
    // The second card is Ghost Mart's, with 70 owed. No customer record means no number to send
    // to.
    EXPECT_TRUE(cards[1]->findChildren<QPushButton*>("agingRemind").isEmpty());  // no phone
    QTest::mouseClick(cards[0]->findChild<QPushButton*>("agingCardToggle"), Qt::LeftButton);
    cards[0]->findChild<QPushButton*>("agingRemind")->click();
    ASSERT_EQ(opener_.opened.size(), 1u);
    EXPECT_TRUE(opener_.opened[0].first.toString().contains("9841000001"));
    test::keepScreenshots(ui_->window.get(), "aging");

    // The first choice of a new key sorts downwards, so Ghost Mart leads; choosing the same key
    // again turns the order round.
    screen->chooseSort(receivables::AgingSort::name);
    EXPECT_EQ(screen->findChildren<QWidget*>("agingCard")[0]->property("customerName").toString(), "Ghost Mart");
    screen->chooseSort(receivables::AgingSort::name);
    EXPECT_EQ(screen->findChildren<QWidget*>("agingCard")[0]->property("customerName").toString(), "Asha Store");
    EXPECT_EQ(labelText(screen, "agingSorted"), QStringLiteral("Sorted: Name \u2191"));

    screen->findChild<QLineEdit*>("agingSearch")->setText("nobody");
    EXPECT_TRUE(screen->findChildren<QWidget*>("agingCard").isEmpty());
    EXPECT_TRUE(screen->findChild<QLabel*>("emptyState")->isVisible());
    // A search narrows the cards, not the report's totals.
    EXPECT_EQ(labelText(screen, "agingGrandTotal"), "Rs.100,170.00");
}

// What is still owed: receipts and balance returns pay off the invoices
// they name, then the oldest; the opening balance is the oldest debt. The
// report's total is the customers' balances, as their ledgers close.
TEST_F(ReceivablesScreensTest, AgingShowsWhatIsStillOwedAndTotalsTheBalances) {
    clock::ScopedNow pinned(kNow);
    signInAs(UserRole::owner, "o1", "Owner");
    const std::vector<CustomerModel> customers = {customer("c1", "Asha Store", "9841000001", 0, 500),
                                                  customer("c2", "Bina Traders", "9841000002")};
    const std::vector<SalesModel> sales = {sale("1", "c1", "Asha Store", 3000, 0, 95), sale("2", "c1", "Asha Store", 2000, 500, 40),
                                           sale("3", "c1", "Asha Store", 4000, 0, 5), sale("4", "c2", "Bina Traders", 6000, 0, 20),
                                           sale("5", "c2", "Bina Traders", 800, 800, 2)};
    // linked names the invoices a receipt pays; an empty list leaves it to go to the oldest debt
    // first.
    auto receipt = [](const std::string& id, const std::string& customerId, double amount, int daysAgo,
                      std::vector<std::string> linked) {
        ReceiptModel r;
        r.id = id;
        r.businessId = "B1";
        r.customerId = customerId;
        r.amount = amount;
        r.receiptDate = kNow.addDays(-daysAgo);
        r.createdAt = r.receiptDate;
        r.linkedSaleIds = std::move(linked);
        return r;
    };
    // Asha: 2,000 for invoice 3, 1,000 unnamed (her opening 500, then 500 of invoice 1).
    // Bina: 4,300 unnamed.
    const std::vector<ReceiptModel> receipts = {receipt("r1", "c1", 2000, 3, {"3"}), receipt("r2", "c1", 1000, 2, {}),
                                                receipt("r3", "c2", 4300, 1, {})};
    SalesReturnModel back;
    back.id = "ret1";
    back.businessId = "B1";
    back.returnNumber = "RET-1";
    // Names invoice 2, so the 600 comes off that one (1,500 owed, 900 left), although invoice 1 is
    // older.
    back.originalSaleId = "2";
    back.customerId = "c1";
    back.totalReturnAmount = 600;
    back.refundMethod = "adjust_balance";
    back.returnDate = kNow.addDays(-1);
    back.createdAt = back.returnDate;
    put("sales_returns", back.id, back.toJson());
    for (const auto& c : customers) put("customers", c.id, c.toJson());
    for (const auto& s : sales) put("sales", s.id, s.toJson());
    for (const auto& r : receipts) put("receipts", r.id, r.toJson());

    auto* screen = open<OutstandingAgingReportScreen>();
    ASSERT_TRUE(waitForScreen([&] { return !screen->rows().empty(); }));
    // Asha owes 2,500 on invoice 1 (over 90), 900 on invoice 2, 2,000 on invoice 3; Bina 1,700.
    double balances = 0;
    for (const auto& c : customers) {
        std::vector<SalesModel> hers;
        std::vector<ReceiptModel> paid;
        for (const auto& s : sales)
            if (s.customerId == c.id) hers.push_back(s);
        for (const auto& r : receipts)
            if (r.customerId == c.id) paid.push_back(r);
        // The return belongs to c1, so c2 gets an empty list. The ledger runs oldest first, unlike
        // the rows on screen, so its last entry holds the closing balance.
        const auto ledger = buildCustomerLedger(c, hers, paid, c.id == "c1" ? std::vector{back} : std::vector<SalesReturnModel>{});
        balances += ledger.back().balance;
    }
    EXPECT_DOUBLE_EQ(balances, 7100);
    EXPECT_EQ(labelText(screen, "agingGrandTotal"), "Rs.7,100.00");
    // Asha's 2,000 on invoice 3 and Bina's 1,700 are both under 31 days old. Together the four
    // groups make up the grand total.
    EXPECT_EQ(labelText(screen, "bucketValue0"), "Rs.3,700.00");
    EXPECT_EQ(labelText(screen, "bucketValue1"), "Rs.900.00");
    EXPECT_EQ(labelText(screen, "bucketValue2"), "Rs.0.00");
    EXPECT_EQ(labelText(screen, "bucketValue3"), "Rs.2,500.00");

    auto cards = screen->findChildren<QWidget*>("agingCard");
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->property("customerName").toString(), "Asha Store");
    // The invoices are listed once the card is open, oldest first. The opening balance is missing
    // because the unnamed receipt paid it off.
    QTest::mouseClick(cards[0]->findChild<QPushButton*>("agingCardToggle"), Qt::LeftButton);
    QStringList invoices;
    for (auto* inv : cards[0]->findChildren<QFrame*>("agingInvoice"))
        invoices << inv->findChild<QLabel*>("agingInvoiceNumber")->text() + " " +
                        inv->findChild<QLabel*>("agingInvoiceOwed")->text();
    EXPECT_EQ(invoices, QStringList({"INV-1 Rs.2,500.00", "INV-2 Rs.900.00", "INV-3 Rs.2,000.00"}));
    ui_->window->resize(1100, 1000);  // the open card whole
    test::settle();
    // Back to the top, so the picture shows the open card from its first line.
    for (auto* area : screen->findChildren<QAbstractScrollArea*>()) area->verticalScrollBar()->setValue(0);
    test::keepScreenshots(ui_->window.get(), "aging-still-owed");
    ui_->window->resize(1100, 760);

    // The reminder asks for what is still owed.
    cards[0]->findChild<QPushButton*>("agingRemind")->click();
    ASSERT_EQ(opener_.opened.size(), 1u);
    // The link carries the message percent-encoded, so it is decoded before the amounts are looked
    // for: 5,400 in all and the 2,500 of invoice 1.
    const QString message = QUrl::fromPercentEncoding(opener_.opened[0].first.toEncoded());
    EXPECT_TRUE(message.contains("5,400.00") && message.contains("2,500.00")) << message.toStdString();
}

// With the running figures kept, both pages read sums, not sales: a page of
// cards at a time, each customer's invoices read when his card opens, his
// reminder sent with them, a later page's overdue ages read as it shows.
TEST_F(ReceivablesScreensTest, AgeingAndRemindersOfKeptFiguresReadInvoicesAsTheyAreShown) {
    clock::ScopedNow pinned(kNow);
    signInAs(UserRole::owner, "o1", "Owner");
    double total = 0, upTo60 = 0;
    for (int i = 0; i < 45; ++i) {
        const std::string id = "c" + std::to_string(100 + i);
        put("customers", id, customer(id, "Shop " + id, "98410" + std::to_string(10000 + i)).toJson());
        const auto s = sale("s" + std::to_string(100 + i), id, "Shop " + id, 100.0 + 10 * i, 0, 40 + i);
        put("sales", s.id, s.toJson());
        total += s.creditAmount;
        // The edge between two age groups: shops 0 to 20 are at most 60 days old and owe 4,200;
        // the other 24 owe 10,200. No invoice is older than 84 days, so the two groups hold the
        // whole 14,400.
        if (40 + i <= 60) upTo60 += s.creditAmount;
    }
    // Has to run after the puts, so the kept figures cover all 45 sales. The checks below on what
    // has and hasn't been read rest on these figures.
    ASSERT_EQ(sale_settlement::rebuildSettlements(*db_, "B1"), 45u);

    auto* ageing = open<OutstandingAgingReportScreen>();
    ASSERT_TRUE(waitForScreen([&] { return ageing->rows().size() == 45; }));
    EXPECT_EQ(labelText(ageing, "agingGrandTotal"), money(total));
    EXPECT_EQ(labelText(ageing, "bucketValue1"), money(upTo60));
    EXPECT_EQ(labelText(ageing, "bucketValue2"), money(total - upTo60));
    // The sums are there while the invoices are not, which shows that the totals didn't come from
    // reading sales.
    EXPECT_FALSE(ageing->rows()[0].invoicesRead);
    auto cards = ageing->findChildren<QWidget*>("agingCard");
    ASSERT_EQ(cards.size(), 40);  // a page
    EXPECT_EQ(cards[0]->property("customerName").toString(), "Shop c144");  // the largest
    QTest::mouseClick(cards[0]->findChild<QPushButton*>("agingCardToggle"), Qt::LeftButton);
    // Opening the card starts a read, so the invoice appears some time after the click. Shop c144
    // owes 100 + 10 * 44 = 540.
    ASSERT_TRUE(waitForScreen([&] { return cards[0]->findChild<QFrame*>("agingInvoice") != nullptr; }));
    EXPECT_EQ(cards[0]->findChild<QLabel*>("agingInvoiceOwed")->text(), "Rs.540.00");
    // The second card is shop c143's. The click must first read its invoices and then open the
    // link, so the link is waited for, and INV-s143 in the message proves the read took place.
    cards[1]->findChild<QPushButton*>("agingRemind")->click();  // not opened yet
    ASSERT_TRUE(waitForScreen([&] { return opener_.opened.size() == 1u; }));
    EXPECT_TRUE(QUrl::fromPercentEncoding(opener_.opened[0].first.toEncoded()).contains("INV-s143"));

    auto* reminders = open<PaymentRemindersScreen>();
    ASSERT_TRUE(waitForScreen([&] { return reminders->rows().size() == 45; }));
    EXPECT_EQ(labelText(reminders, "statOverdue"), "45");
    EXPECT_TRUE(reminders->rows()[39].invoicesRead);  // the first page's, read with the sums
    // The first page is rows 0 to 39; row 40 is the first that nobody has seen yet.
    EXPECT_FALSE(reminders->rows()[40].invoicesRead);
    ASSERT_EQ(reminders->findChildren<QWidget*>("reminderCard").size(), 40);
    EXPECT_EQ(reminders->findChildren<QLabel*>("reminderAge")[0]->text(), "84 days");
    auto* list = reminders->findChild<QWidget*>("reminderList")->findChild<QScrollArea*>();
    // Scrolls again on each poll, because the end of the list moves as cards are laid out and a
    // single scroll could stop short of it.
    ASSERT_TRUE(waitForScreen([&] {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        return reminders->findChildren<QWidget*>("reminderCard").size() == 45;
    }));
    // A card is drawn before its invoices are read, so its age arrives later and needs a wait of
    // its own. The last card is shop c100's, the smallest debt and 40 days old.
    ASSERT_TRUE(waitForScreen([&] { return reminders->findChildren<QLabel*>("reminderAge")[44]->text() == "40 days"; }));
    EXPECT_TRUE(reminders->rows()[44].invoicesRead);
}

// Four customers cover the cases of a bulk run: two whose links open, one whose link fails and one
// with no phone. The clock isn't pinned, so the sales are dated from clock::now().
TEST_F(ReceivablesScreensTest, BulkRemindersStampAndCountTheOpenedLinks) {
    signInAs(UserRole::owner, "o1", "Owner");
    const DateTime now = clock::now();
    for (const auto& c : {customer("c1", "Asha Store", "9841000001"), customer("c2", "Bina Traders", "9841000002"),
                          customer("c3", "Chandra Mart", "9841000003"), customer("c4", "Dev Shop", "")})
        put("customers", c.id, c.toJson());
    int n = 0;
    for (const char* id : {"c1", "c2", "c3", "c4"}) {
        ++n;
        auto s = sale(std::to_string(n), id, "x", 100.0 * n, 0, 0);
        // Replaces the date sale() took from kNow. The ages come out as 20, 40, 60 and 80 days,
        // and the first isn't overdue yet, hence three overdue out of four.
        s.saleDate = now.addDays(-n * 20);
        put("sales", s.id, s.toJson());
    }
    // A stamp that can't be read as a date counts as no reminder, so all four stand as never
    // reminded.
    ui_->preferences->setString("reminder_c2", "not a date");
    opener_.failingPhone = "9841000002";
    auto* screen = open<PaymentRemindersScreen>();
    // Short enough for a test, yet long enough to measure between two links.
    screen->setBulkPause(300);
    ASSERT_TRUE(waitForScreen([&] { return screen->rows().size() == 4; }));
    EXPECT_EQ(labelText(screen, "statOverdue"), "3");
    EXPECT_EQ(labelText(screen, "statNever"), "4");
    EXPECT_EQ(screen->findChildren<QToolButton*>("reminderSend")[0]->toolTip(), "No phone number");  // Dev, largest

    // Dev is left out, having no phone; he gets his turn at the end of the test.
    auto cards = screen->findChildren<QWidget*>("reminderCard");
    for (auto* card : cards)
        if (card->property("customerId").toString() != "c4") card->findChild<QCheckBox*>("reminderTick")->click();
    test::settle();
    EXPECT_EQ(labelText(screen, "selectCount"), "3 selected");
    auto* bulk = screen->findChild<QPushButton*>("bulkRemind");
    EXPECT_EQ(bulk->text(), QStringLiteral("\u2709 Remind 3"));
    bulk->click();
    auto* confirm = screen->findChild<QDialog*>("bulkConfirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->findChild<QLabel*>("dialogMessage")->text().startsWith(
        "Send WhatsApp payment reminders to 3 customer(s)?"));
    bool finished = false;
    // Connected before the confirm click, so the signal can't be missed.
    QObject::connect(screen, &PaymentRemindersScreen::bulkFinished, [&] { finished = true; });
    confirm->findChild<QPushButton*>("dialogConfirm")->click();
    ASSERT_TRUE(waitForScreen([&] { return finished; }));
    ASSERT_EQ(opener_.opened.size(), 2u);
    // Bina's failed link lies between the two that opened, whichever end the run starts from. Two
    // pauses of 300 ms therefore separate them, less 50 ms for timer tolerance.
    EXPECT_GE(opener_.opened[1].second - opener_.opened[0].second, 2 * 300 - 50);  // a pause after each send
    EXPECT_EQ(SnackBar::currentText(screen), "Sent reminders to 2 of 3 customers");
    EXPECT_TRUE(ui_->preferences->getString("reminder_c1").has_value());
    // A failed link must not stamp the customer: the old text stays as it was.
    EXPECT_EQ(ui_->preferences->getString("reminder_c2"), "not a date");  // its link failed
    EXPECT_TRUE(ui_->preferences->getString("reminder_c3").has_value());
    // The run also clears the selection, Bina's included, and the button goes with it.
    EXPECT_FALSE(screen->findChild<QPushButton*>("bulkRemind")->isVisible());
    QStringList states;
    for (auto* l : screen->findChildren<QLabel*>("reminderState")) states << l->text();
    EXPECT_EQ(states.count(QStringLiteral("\u2714 Reminded Just now")), 2);
    test::keepScreenshots(ui_->window.get(), "reminders");

    // Nobody with a phone selected.
    screen->findChildren<QWidget*>("reminderCard")[0]->findChild<QCheckBox*>("reminderTick")->click();
    test::settle();
    screen->findChild<QPushButton*>("bulkRemind")->click();
    EXPECT_EQ(SnackBar::currentText(screen), "No customers with phone numbers selected");
}

// WhatsApp's link handler that fails to open (a desktop with no program for
// it) leaves the reminder to copy; only the copy marks the customer reminded.
TEST_F(ReceivablesScreensTest, AReminderWhoseHandlerFailsIsShownToCopyAndMarkedOnlyWhenCopied) {
    signInAs(UserRole::owner, "o1", "Owner");
    put("customers", "c1", customer("c1", "Asha Store", "9841000001").toJson());
    const auto s = sale("s1", "c1", "Asha Store", 500, 0, 40);
    put("sales", s.id, s.toJson());
    opener_.failingPhone = "9841000001";
    auto* screen = open<PaymentRemindersScreen>();
    ASSERT_TRUE(waitForScreen([&] { return screen->rows().size() == 1; }));

    // Takes the visible dialog, since the one closed in the first round may still be a child of
    // the screen.
    auto shownDialog = [&]() -> QDialog* {
        for (auto* d : screen->findChildren<QDialog*>("messageFallbackDialog"))
            if (d->isVisible()) return d;
        return nullptr;
    };
    for (bool copy : {false, true}) {
        // Looked up anew in each round, because the list may have been drawn again since the last
        // one.
        QTest::mouseClick(screen->findChild<QToolButton*>("reminderSend"), Qt::LeftButton);
        test::settle();
        QDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr) << copy;
        EXPECT_TRUE(dialog->findChild<QPlainTextEdit*>("unsentMessageText")->toPlainText().contains("Asha Store"));
        if (copy) dialog->findChild<QPushButton*>("copyMessageButton")->click();
        dialog->findChild<QPushButton*>("dialogOk")->click();
        test::settle();
        // Marked exactly when the text was copied; closing the dialog with OK isn't enough.
        EXPECT_EQ(ui_->preferences->getString("reminder_c1").has_value(), copy);
        if (copy)
            EXPECT_EQ(labelText(screen, "reminderState"), QStringLiteral("\u2714 Reminded Just now"));
        else
            EXPECT_TRUE(labelText(screen, "reminderState").endsWith("Never reminded"));
    }
    EXPECT_TRUE(opener_.opened.empty());
}

// A card's own send button or tap must not delete the card (and itself)
// while its click still runs: the list is drawn again afterwards.
TEST_F(ReceivablesScreensTest, ARemindersCardOutlivesItsOwnClickAndIsDrawnAgainAfter) {
    signInAs(UserRole::owner, "o1", "Owner");
    put("customers", "c1", customer("c1", "Asha Store", "9841000001").toJson());
    const auto s = sale("s1", "c1", "Asha Store", 500, 0, 40);
    put("sales", s.id, s.toJson());
    auto* screen = open<PaymentRemindersScreen>();
    ASSERT_TRUE(waitForScreen([&] { return screen->rows().size() == 1; }));

    QPointer<QToolButton> send = screen->findChild<QToolButton*>("reminderSend");
    ASSERT_NE(send, nullptr);
    // The press and release are delivered before mouseClick() returns, so the check below looks at
    // the button right after its handler, before any deferred deletion can run.
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_FALSE(send.isNull());
    ASSERT_EQ(opener_.opened.size(), 1u);
    EXPECT_TRUE(ui_->preferences->getString("reminder_c1").has_value());
    // Lets the event loop run; the old card is deleted and the new one drawn here.
    test::settle();
    EXPECT_TRUE(send.isNull());  // the old card went with the redraw
    EXPECT_EQ(labelText(screen, "reminderState"), QStringLiteral("\u2714 Reminded Just now"));

    // Taken from the redrawn card, since the first one no longer exists.
    QPointer<QWidget> tap = screen->findChild<QWidget*>("reminderTap");
    ASSERT_NE(tap, nullptr);
    QTest::mouseClick(tap, Qt::LeftButton);
    EXPECT_FALSE(tap.isNull());
    test::settle();
    EXPECT_EQ(labelText(screen, "selectCount"), "1 selected");
}

// The invoices of both payment states must form one list by date, not one state after the other.
TEST_F(ReceivablesScreensTest, RemindersListCreditAndPartPaidInvoicesNewestFirst) {
    signInAs(UserRole::owner, "o1", "Owner");
    put("customers", "c1", customer("c1", "Asha Store", "9841000001").toJson());
    // Credit and part-paid sales interleaved in time, a paid one among them,
    // and two of one moment (the larger id first, as the sales list orders).
    for (const auto& s : {sale("s1", "c1", "Asha Store", 100, 0, 40), sale("s2", "c1", "Asha Store", 200, 50, 30),
                          sale("s3", "c1", "Asha Store", 300, 300, 20), sale("s4", "c1", "Asha Store", 400, 0, 10),
                          sale("s5", "c1", "Asha Store", 500, 100, 10)})
        put("sales", s.id, s.toJson());
    auto* screen = open<PaymentRemindersScreen>();
    ASSERT_TRUE(waitForScreen([&] { return screen->rows().size() == 1; }));
    const auto& row = screen->rows()[0];
    // What is still unpaid, not the totals: 200 - 50 = 150 for s2 and 500 - 100 = 400 for s5. The
    // paid s3 adds neither an amount nor an invoice to the count.
    EXPECT_EQ(row.totalDue, 100 + 150 + 400 + 400);
    EXPECT_EQ(row.invoiceCount, 4);
    std::vector<std::string> numbers;
    for (const auto& i : row.invoices) numbers.push_back(i.invoiceNumber);
    // s4 and s5 share the same moment, so the id decides and s5 comes first.
    EXPECT_EQ(numbers, (std::vector<std::string>{"INV-s5", "INV-s4", "INV-s2", "INV-s1"}));
}

// Goes through the menu, the time dialog and a real timer, from setting the reminder to its
// notification and its cancelling.
TEST_F(ReceivablesScreensTest, DailyReminderFiresAtItsTimeUntilCancelled) {
    clock::ScopedNow pinned(kNow);  // 09:59:59.800
    signInAs(UserRole::owner, "o1", "Owner");
    // Declared before the reminder that points to it, so it is destroyed after it.
    RecordingNotifier notifier;
    DailyReminder reminder(&notifier);
    // Set before open(), so the screen finds the reminder in its context from the start.
    ui_->ctx.dailyReminder = &reminder;
    put("customers", "c1", customer("c1", "Asha Store", "9841000001").toJson());
    put("sales", "1", sale("1", "c1", "Asha Store", 1250, 0, 45).toJson());
    auto* screen = open<PaymentRemindersScreen>();
    ASSERT_TRUE(waitForScreen([&] { return !screen->rows().empty(); }));

    auto* menu = screen->findChild<QMenu*>("ownerNotificationsMenu");
    ASSERT_NE(menu, nullptr);
    QAction* set = menu->findChild<QAction*>("setDailyReminder");
    EXPECT_TRUE(set->toolTip().contains("ends when Tallyvo closes"));
    set->trigger();
    auto* dialog = screen->findChild<QDialog*>("reminderTimeDialog");
    ASSERT_NE(dialog, nullptr);
    // The dialog offers 10:00 by itself, and the test accepts it unchanged.
    EXPECT_EQ(dialog->findChild<QTimeEdit*>("reminderTime")->time(), QTime(10, 0));
    dialog->findChild<QPushButton*>("timeSet")->click();
    EXPECT_TRUE(SnackBar::currentText(screen).startsWith("Daily reminder set for "));
    // At 09:59:59.800 at most 200 ms remain until ten. A larger value would mean that today's time
    // had been passed over.
    EXPECT_LE(reminder.msUntilNext(), 200);
    ASSERT_TRUE(waitForScreen([&] { return !notifier.shown().empty(); }, 3000));
    // The sale is 45 days old and wholly unpaid, so one customer with 1,250 is reported.
    EXPECT_EQ(notifier.shown()[0].second, "1 customers have overdue payments totaling Rs.1,250.00");
    // Next time tomorrow, not again at once.
    EXPECT_GT(reminder.msUntilNext(), 23 * 3600 * 1000);
    EXPECT_TRUE(reminder.isRunning());

    menu->findChild<QAction*>("cancelDailyReminder")->trigger();
    EXPECT_EQ(SnackBar::currentText(screen), "Daily reminder cancelled");
    // Cancelling stops the timer and also forgets the chosen time.
    EXPECT_FALSE(reminder.isRunning());
    EXPECT_FALSE(reminder.time().has_value());
}

// This report reads the device store, so the records go into local_ and not into the database.
TEST_F(ReceivablesScreensTest, CreditReportListsHisCustomersOwingMoreThanARupee) {
    signInAs(UserRole::salesman, "m1", "Hari");
    // The limit lies just above one rupee: 1.00 is left out and 1.01 is listed. Dev owes 500, but
    // his one sale was made by m2, so he isn't on this salesman's list.
    local_->saveCustomers({customer("c1", "Asha Store", "9841000001", 1.00), customer("c2", "Bina Traders", "9841000002", 1.01),
                           customer("c3", "Chandra Mart", "9841000003", 900), customer("c4", "Dev Shop", "98", 500)});
    // Paid in full, so they add no debt. They tie the customers to a salesman, while the amounts
    // shown come from the stored balances.
    for (const auto& s : {sale("1", "c1", "Asha", 10, 10, 1), sale("2", "c2", "Bina", 10, 10, 1),
                          sale("3", "c3", "Chandra", 10, 10, 1), sale("4", "c4", "Dev", 10, 10, 1, "m2")})
        local_->saveSale(s);
    auto* screen = open<CreditReportScreen>();
    ASSERT_TRUE(waitForScreen([&] { return !screen->customers().empty(); }));
    QStringList names;
    for (auto* l : screen->findChildren<QLabel*>("creditName")) names << l->text();
    // Largest debt first; together 900 + 1.01 = 901.01.
    EXPECT_EQ(names, QStringList({"Chandra Mart", "Bina Traders"}));
    EXPECT_EQ(labelText(screen, "creditTotal"), "Rs.901.01");
    EXPECT_EQ(labelText(screen, "creditCount"), "2 Overdue Customers");
    // Each row holds its name and phone whole.
    for (auto* card : screen->findChildren<QPushButton*>("creditCard")) {
        auto* phone = card->findChild<QLabel*>("creditPhone");
        ASSERT_NE(phone, nullptr);
        // A label lower than its size hint would cut off the text, and one reaching below the card
        // would be clipped by it.
        EXPECT_GE(phone->height(), phone->sizeHint().height());
        EXPECT_LE(phone->geometry().bottom(), card->height());
    }
    test::keepScreenshots(ui_->window.get(), "credit-report");
    screen->findChild<QLineEdit*>("creditSearch")->setText("zzz");
    EXPECT_TRUE(screen->findChild<QLabel*>("emptyState")->isVisible());
    EXPECT_EQ(screen->findChild<QLabel*>("emptyState")->text(), "No dues");
    // The total stays that of all his customers, whatever the search leaves.
    EXPECT_EQ(labelText(screen, "creditTotal"), "Rs.901.01");
    // Switches the language with the screen open, so texts already on show have to change in
    // place.
    ui_->language->setLocale("ne");
    EXPECT_EQ(screen->findChild<QLabel*>("appBarTitle")->text(), QStringLiteral("उधारो रिपोर्ट"));
    EXPECT_EQ(screen->findChild<QLabel*>("emptyState")->text(), QStringLiteral("कुनै बाँकी छैन"));
    // Brings the rows back, so the picture in Nepali shows the list and not the empty state.
    screen->findChild<QLineEdit*>("creditSearch")->clear();
    test::keepScreenshots(ui_->window.get(), "credit-report-ne");
}

}  // namespace
}  // namespace tallyvo
