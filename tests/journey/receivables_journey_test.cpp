// The owner's receivables through the program's own start-up: a customer
// with a credit sale, a paid sale, a receipt and a return set against his
// balance, and a second one long overdue. The console's "Customer Ledger"
// shows the account and prints its Detailed statement, "Outstanding Aging"
// buckets the dues from the device, and "Payment Reminders" sends one
// reminder. With TALLYVO_ARTIFACTS set (run under Xvfb) each page is kept as
// a picture, wide and narrow (narrow through the drawer), the ledger once
// more in Nepali, and page 1 of the statement.

#include <QApplication>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

#include "components/system_print.h"
#include "core/theme.h"
#include "journey/journey_support.h"
#include "l10n/language_provider.h"
#include "main/startup.h"
#include "platform/device/recording_link_opener.h"
#include "platform/files/print_facility.h"
#include "screens/customers/customer_ui.h"
#include "screens/reports/outstanding_aging_report_screen.h"
#include "screens/reports/payment_reminders_screen.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "support/artifacts.h"

namespace tallyvo {
namespace {

using namespace journey;

// A null root or an absent label yields the text "<missing name>" instead of a crash, so a failed
// comparison prints which label was looked for.
QString labelOf(QWidget* root, const char* name) {
    auto* l = root ? root->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    return l ? l->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

// Copies of what seedLedgerBooks writes to the database, handed back so the test can put the same
// records on the device as well. The return has no place here and goes to the database alone.
struct LedgerBooks {
    std::vector<CustomerModel> customers;
    std::vector<SalesModel> sales;
    std::vector<ReceiptModel> receipts;
};

// Hill View: 4,800 on credit 20 days ago, 1,250 paid 35 days ago, 2,000
// received 5 days ago, 600 returned against the balance 2 days ago: owes
// 2,200. Asha: 3,500 on credit 75 days ago.
LedgerBooks seedLedgerBooks(FirestoreService& fs, const std::string& business) {
    LedgerBooks b;
    // Read once, so that the ages of all the records count back from the same instant.
    const DateTime now = clock::now();
    // The balance is passed in by hand and not worked out from the sales, so whoever changes an
    // amount below must change it here too, or the ledger and the ageing will disagree with the
    // customer.
    const auto customer = [&](const char* id, const char* name, const char* phone, double due) {
        CustomerModel c;
        c.id = id;
        c.businessId = business;
        c.name = name;
        c.phone = phone;
        c.address = "Lakeside, Pokhara";
        c.outstandingBalance = due;
        c.createdAt = now.addDays(-120);
        c.updatedAt = c.createdAt;
        fs.database().collection("customers").doc(c.id).set(c.toJson());
        b.customers.push_back(c);
    };
    customer("hill", "Hill View Traders", "9841000001", 2200);
    customer("asha", "Asha Store", "9841000002", 3500);
    const auto sale = [&](const char* id, const char* customerId, const char* name, double qty, double price,
                          double cash, int daysAgo) {
        // The total comes from quantity times price and the credit is what the cash leaves open.
        // Sale 1001 is 2 x 2,400 = 4,800 with no cash, so 4,800 stays on credit; sale 1002 is 5 x
        // 250 = 1,250 with 1,250 in cash, so nothing does.
        SalesModel s;
        s.id = id;
        s.businessId = business;
        s.invoiceNumber = std::string("INV-") + id;
        s.customerId = customerId;
        s.customerName = name;
        s.salesmanId = "m1";
        s.salesmanName = "Hari Thapa";
        s.saleDate = now.addDays(-daysAgo);
        SalesLineItem l;
        l.productId = "rice";
        l.productName = "Basmati Rice 25kg";
        l.productNameNepali = "बासमती चामल २५ केजी";
        l.quantity = qty;
        l.baseQuantity = qty;
        l.unitPrice = price;
        s.lineItems = {l};
        s.totalAmount = qty * price;
        s.cashReceived = cash;
        s.creditAmount = s.totalAmount - cash;
        // Full payment is tested first, since a fully paid sale also has cash above zero and would
        // otherwise be marked partial.
        s.paymentStatus = cash >= s.totalAmount ? PaymentStatus::paid : cash > 0 ? PaymentStatus::partial : PaymentStatus::credit;
        s.createdAt = s.saleDate;
        s.updatedAt = s.saleDate;
        fs.database().collection("sales").doc(s.id).set(s.toJson());
        b.sales.push_back(s);
    };
    sale("1001", "hill", "Hill View Traders", 2, 2400, 0, 20);
    sale("1002", "hill", "Hill View Traders", 5, 250, 1250, 35);
    sale("1003", "asha", "Asha Store", 7, 500, 0, 75);

    ReceiptModel r;
    r.id = std::to_string(now.addDays(-5).toEpochMillis());
    r.businessId = business;
    r.customerId = "hill";
    r.customerName = "Hill View Traders";
    r.salesmanId = "m1";
    r.salesmanName = "Hari Thapa";
    r.amount = 2000;
    r.receiptDate = now.addDays(-5);
    r.createdAt = r.receiptDate;
    fs.database().collection("receipts").doc(r.id).set(r.toJson());
    b.receipts.push_back(r);

    // Tied to sale 1001 and settled against the balance, not in cash, which is why its 600 lowers
    // what Hill View owes.
    SalesReturnModel ret;
    ret.id = "ret1";
    ret.businessId = business;
    ret.returnNumber = "RET-0001";
    ret.customerId = "hill";
    ret.customerName = "Hill View Traders";
    ret.originalSaleId = "1001";
    ret.returnDate = now.addDays(-2);
    ret.totalReturnAmount = 600;
    ret.refundMethod = "adjust_balance";
    ret.returnReason = "damaged";
    ret.salesmanName = "Hari Thapa";
    ret.createdAt = ret.returnDate;
    fs.database().collection("sales_returns").doc(ret.id).set(ret.toJson());
    return b;
}

// Starts from the list of customers and ends with Hill View's account filled in. An ASSERT that
// fails here leaves this helper but not the test, so callers look at HasFatalFailure before going
// on.
void openHillView(Journey& j) {
    ASSERT_TRUE(waitFor([&] { return !j.top()->findChildren<QPushButton*>("ledgerCustomerCard").isEmpty(); }));
    for (auto* card : j.top()->findChildren<QPushButton*>("ledgerCustomerCard"))
        if (card->property("partyId").toString() == "hill") QTest::mouseClick(card, Qt::LeftButton);
    // Five rows come from four records: the two sales, the cash paid with INV-1002 as a row of its
    // own, the receipt and the return. Another seeded record for this customer changes the count.
    ASSERT_TRUE(waitFor([&] { return j.top()->findChildren<QWidget*>("ledgerRow").size() == 5; }));
}

TEST(ReceivablesJourney, TheOwnerReadsALedgerItsStatementTheAgeingAndSendsAReminder) {
    RecordingLinkOpener opener;
    customer_ui::setLinkOpener(&opener);
    RecordingPrintFacility printer;
    setPrintFacility(&printer);
    // Puts the real opener and printer back on every way out of the test, a failed ASSERT
    // included. It is declared after the two recorders and before the program, so the program is
    // torn down first, then the globals are reset, and the recorders go last; no global is left
    // pointing at a dead local.
    struct Restore {
        ~Restore() {
            customer_ui::setLinkOpener(nullptr);
            setPrintFacility(nullptr);
        }
    } restore;

    Program p;
    p.start({.size = {1280, 860}});
    // A failed ASSERT inside start() returns from start() alone, so the test has to stop itself
    // before it touches a window that may not exist.
    if (::testing::Test::HasFatalFailure()) return;
    auto& services = p.services;
    MainWindow& window = *p.window;
    Journey j(window);
    signUpAndSignIn(j, Owner{"Kalika Wholesale", "Ramesh Adhikari", "ramesh@kalika.com", "9812345678", "secret12"});
    if (::testing::Test::HasFatalFailure()) return;
    AppContext& ctx = window.context();
    // Seeding has to follow the sign-up, because the records carry the business id of the account
    // just made.
    const LedgerBooks books = seedLedgerBooks(*services->firestore, services->auth->currentUser()->businessId);
    services->localStorage->saveCustomers(books.customers);
    services->localStorage->saveSales(books.sales);
    services->localStorage->saveReceipts(books.receipts);  // as the synchroniser brings them

    // The ledger: each sale, the cash paid at the sale, the receipt and the return.
    j.click("sidebarItem12");
    openHillView(j);
    if (::testing::Test::HasFatalFailure()) return;
    // Kept because the export dialog is looked up beneath this page after the click.
    QWidget* ledger = j.top();
    QStringList references;
    for (auto* row : ledger->findChildren<QWidget*>("ledgerRow")) references << labelOf(row, "rowReference");
    EXPECT_TRUE(references.contains("INV-1002 (Paid)")) << references.join(", ").toStdString();
    EXPECT_TRUE(references.contains("RET-0001"));
    EXPECT_EQ(labelOf(ledger, "ledgerBalance"), "Rs.2,200.00");
    EXPECT_EQ(labelOf(ledger, "ledgerFooterCount"), "5 entries");
    picture(&window, "ledger");

    // Its Detailed statement, printed.
    j.click("ledgerExport");
    auto* format = ledger->findChild<QDialog*>("exportFormatDialog");
    ASSERT_NE(format, nullptr);
    j.click("exportDetailed", format);
    // The job is waited for, as it need not be there when the click returns; the check also guards
    // the access to the first job below.
    ASSERT_TRUE(waitFor([&] { return printer.jobs().size() == 1; }));
    EXPECT_TRUE(printer.jobs()[0].name.startsWith("Ledger_Hill_View_Traders_"));
    if (qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS")) {
        const QString pdf = QDir(p.data.path()).filePath("statement.pdf");
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(printer.jobs()[0].pdf);
        f.close();
        // Draws page 1 at 80 dots per inch. With -singlefile the tool adds ".png" to the given
        // name but no page number, so the picture is statement-page1.png. The exit status is not
        // read: the picture is an extra and does not decide the test.
        QProcess::execute("pdftoppm", {"-r", "80", "-png", "-f", "1", "-l", "1", "-singlefile", pdf,
                                       QDir(qEnvironmentVariable("TALLYVO_ARTIFACTS")).filePath("statement-page1")});
    }

    // The same ledger in Nepali.
    ctx.language->setLocale(QStringLiteral("ne"));
    test::settle();
    picture(&window, "ledger-ne");
    // Back to English before the next pages are read and pictured.
    ctx.language->setLocale(QStringLiteral("en"));

    // Ageing: what is still owed, the receipt and the return taken off Hill
    // View's invoice (4,800 - 2,000 - 600) beside Asha's 3,500: the balances.
    j.click("sidebarItem23");
    // The page can be found before its figures are in, so the wait is for rows and not just for
    // the page.
    ASSERT_TRUE(waitFor([&] {
        auto* a = j.find<OutstandingAgingReportScreen>("outstandingAgingReportScreen");
        return a && !a->rows().empty();
    }));
    // The credit sales add up to 4,800 + 3,500 = 8,300; less the 2,600 received and returned,
    // 5,700 is left, the same as the two seeded balances of 2,200 and 3,500.
    EXPECT_EQ(labelOf(j.top(), "agingGrandTotal"), "Rs.5,700.00");
    picture(&window, "aging");

    // One reminder to Hill View.
    j.click("sidebarItem30");
    PaymentRemindersScreen* reminders = nullptr;
    // Both customers owe something, hence two rows. The pointer is set inside the condition, so it
    // refers to the loaded page once the wait succeeds.
    ASSERT_TRUE(waitFor([&] {
        reminders = j.find<PaymentRemindersScreen>("paymentRemindersScreen");
        return reminders && reminders->rows().size() == 2;
    }));
    // The button is picked in the loop and clicked after it, since sending redraws the cards and
    // would pull them from under the loop. For the same reason it must not be used again after the
    // click.
    QToolButton* send = nullptr;
    for (auto* card : reminders->findChildren<QWidget*>("reminderCard"))
        if (card->property("customerId").toString() == "hill") send = card->findChild<QToolButton*>("reminderSend");
    ASSERT_NE(send, nullptr);
    QTest::mouseClick(send, Qt::LeftButton);  // the cards are drawn again
    ASSERT_EQ(opener.opened().size(), 1u);
    EXPECT_TRUE(opener.opened()[0].toString().contains("9841000001"));
    // Sending also leaves a note in the preferences, under a key that ends in the customer's id.
    EXPECT_TRUE(ctx.preferences->getString("reminder_hill").has_value());
    picture(&window, "reminders");

    // Narrow: the same pages through the drawer.
    narrowToConsoleHome(j, window, 420, 860);
    test::settle();
    // Each entry holds the page number, a widget that proves the page has come up, and the
    // picture's name. The drawer uses the same numbers as the wide sidebar, so 12 is
    // "drawerPage12" here and "sidebarItem12" above.
    for (const auto& [page, ready, name] : {std::tuple{12, "ledgerCustomerCard", "ledger-narrow"},
                                            std::tuple{23, "agingCard", "aging-narrow"},
                                            std::tuple{30, "reminderCard", "reminders-narrow"}}) {
        ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("ownerMenuButton") != nullptr; }));
        j.click("ownerMenuButton");
        const QByteArray entry = "drawerPage" + QByteArray::number(page);
        ASSERT_TRUE(waitFor([&] { return j.find<QWidget>(entry.constData()) != nullptr; }));
        j.click(entry.constData());
        ASSERT_TRUE(waitFor([&] { return j.find<QWidget>(ready) != nullptr; })) << name;
        // The ledger page opens on its list of customers, so one more step leads to the account
        // before the picture.
        if (page == 12) {
            openHillView(j);
            if (::testing::Test::HasFatalFailure()) return;
        }
        picture(&window, QString::fromLatin1(name));
        // Leaves the page so that the next round finds the menu button again.
        window.navigator().pop(j.top());
        test::settle();
    }
}

}  // namespace
}  // namespace tallyvo
