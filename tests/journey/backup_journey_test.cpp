// A firm that loses its computer, through the program's own start-up: its
// owner backs the business up from Backup & Restore; then, on an empty data
// folder, signs up again and restores the file, and finds his customers, his
// supplier's ledger and the reports that read the device (product profit,
// the ageing) back at once. A sale made since keeps the file out of the books. The database opens once per process, so the
// first half runs in a child process of this test program. With
// TALLYVO_ARTIFACTS set (run under Xvfb) each step is kept as a picture.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "components/dialogs.h"
#include "core/theme.h"
#include "journey/journey_support.h"
#include "main/startup.h"
#include "screens/customers/customer_list_screen.h"
#include "screens/owner/owner_dashboard.h"
#include "screens/reports/outstanding_aging_report_screen.h"
#include "screens/reports/product_profit_report_screen.h"
#include "screens/settings/backup_restore_screen.h"
#include "screens/suppliers/supplier_ledger_screen.h"
#include "services/firestore_service.h"
#include "support/artifacts.h"

namespace tallyvo {
namespace {

using namespace journey;

// Both the path for the backup and the switch between the halves: when it is set the first test
// runs and the second skips, when it is empty the other way round.
constexpr const char* kOutVariable = "TALLYVO_BACKUP_JOURNEY_OUT";
// Both halves sign up with these same details, so the restore meets a firm of the same name and
// owner.
const Owner kOwner{"Shanti Traders", "Hari Thapa", "hari@shanti.com", "9801112233", "secret12"};

// The window, wide and narrow, without the snack bar over it.
void keepBackupShot(QWidget* window, const QString& name) {
    if (auto* bar = window->findChild<QWidget*>("snackBar", Qt::FindDirectChildrenOnly)) bar->hide();
    test::keepScreenshots(window, name);
}
// Takes the dialog alone, and does nothing unless the artifacts folder is named. The short wait
// keeps events running, so that pending layout is done before the picture.
void keepDialog(QWidget* dialog, const QString& name) {
    if (!qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS")) return;
    QTest::qWait(100);
    dialog->grab().save(QDir(qEnvironmentVariable("TALLYVO_ARTIFACTS")).filePath(name + QStringLiteral(".png")));
}

// Page 28 is one of the owner-only console pages, so an owner must be signed in. If another screen
// ends up on top the cast gives null, which the callers check.
BackupRestoreScreen* openBackupPage(Journey& j, AppContext& ctx) {
    pushConsolePage(ctx, 28);
    return qobject_cast<BackupRestoreScreen*>(j.top());
}

// The first half, run by the second in a child process: the books, then the
// backup, copied to where the variable names.
TEST(BackupJourney, TheFirmBacksItsBooksUp) {
    const QString out = qEnvironmentVariable(kOutVariable);
    if (out.isEmpty()) GTEST_SKIP() << "the first half of BackupJourney.AFirmThatLostItsComputerGetsItsBooksBack";
    Program p;
    p.start();
    // A fatal failure inside a called helper returns from that helper only. Without this check the
    // test would go on and use a window that may not be there.
    if (::testing::Test::HasFatalFailure()) return;
    Journey j(*p.window);
    signUpAndSignIn(j, kOwner);
    if (::testing::Test::HasFatalFailure()) return;
    FirestoreService& fs = *p.services->firestore;

    // Each customer starts with 1,500 outstanding, equal to the opening balance as nothing has
    // been sold yet. The second name puts text outside ASCII through the backup file.
    for (const auto& [id, name, phone] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"c1", "Gita Kirana Pasal", "9812345601"}, {"c2", "राम स्टोर्स", "9812345602"}}) {
        CustomerModel c;
        c.id = id;
        c.name = name;
        c.phone = phone;
        c.address = "Pokhara";
        c.openingBalance = 1500;
        c.outstandingBalance = 1500;
        c.createdAt = clock::now();
        c.updatedAt = c.createdAt;
        fs.createCustomer(c);
    }
    SupplierModel s;
    s.id = "X";
    s.name = "Shree Ram Traders";
    s.phone = "9851012345";
    s.openingBalance = 5000;
    s.outstandingBalance = 5000;
    s.createdAt = clock::now();
    s.updatedAt = s.createdAt;
    fs.createSupplier(s);
    // Rice is created without stock; the purchase below brings it in.
    ProductModel rice;
    rice.id = "rice";
    rice.name = "Rice";
    rice.salesPrice = 90;
    rice.createdAt = clock::now();
    rice.updatedAt = rice.createdAt;
    fs.createProduct(rice);
    PurchaseModel bill;
    bill.id = "P1";
    bill.supplierId = "X";
    bill.supplierName = s.name;
    // The dates are staggered back from now: the bill ten days ago, the payment two, the sale one,
    // so the goods are bought before they are sold.
    bill.date = clock::now().addDays(-10);
    bill.createdAt = bill.date;
    PurchaseItemModel item;
    item.productId = "rice";
    item.productName = "Rice";
    item.quantity = 100;
    item.purchasePrice = 80;
    item.total = 8000;
    bill.items = {item};
    // 100 at 80 makes 8,000. With 2,000 paid at once, 6,000 of the bill stays owing on top of the
    // opening 5,000.
    bill.totalAmount = 8000;
    bill.paidAmount = 2000;
    bill.paymentMethod = "Cash";
    ASSERT_TRUE(fs.createPurchase(bill));
    SupplierPaymentModel pay;
    pay.id = "SP1";
    pay.supplierId = "X";
    pay.supplierName = s.name;
    pay.amount = 3000;
    pay.paymentMode = "cash";
    pay.paymentDate = clock::now().addDays(-2);
    pay.createdAt = pay.paymentDate;
    ASSERT_TRUE(fs.createSupplierPayment(pay));
    // Ten packets of rice to Gita on credit.
    SalesModel sale;
    sale.id = "S1";
    sale.invoiceNumber = fs.getNextInvoiceNumber();
    sale.saleDate = clock::now().addDays(-1);
    sale.customerId = "c1";
    sale.customerName = "Gita Kirana Pasal";
    SalesLineItem line;
    line.productId = "rice";
    line.productName = "Rice";
    line.quantity = 10;
    line.unitPrice = 90;
    line.sellingUnit = "piece";
    line.baseQuantity = 10;
    sale.lineItems = {line};
    // The whole 900 goes on credit, which takes Gita from 1,500 to 2,400. The customer list and
    // the ageing total in the second half rest on this figure.
    sale.totalAmount = 900;
    sale.creditAmount = 900;
    sale.paymentStatus = PaymentStatus::credit;
    sale.createdByUserId = fs.session().currentUser()->id;
    sale.createdByRole = "owner";
    sale.createdAt = sale.saleDate;
    sale.updatedAt = sale.saleDate;
    ASSERT_TRUE(fs.createSale(sale));

    auto* page = openBackupPage(j, p.window->context());
    ASSERT_NE(page, nullptr);
    j.click("exportButton");
    AppDialog* saved = nullptr;
    // The export finishes in its own time, so the predicate both looks for the dialog and stores
    // it; after the wait, saved is known to be set.
    ASSERT_TRUE(waitFor([&] { return (saved = page->findChild<AppDialog*>("backupSavedDialog")) != nullptr; }));
    EXPECT_TRUE(page->statusMessage().startsWith("Backup complete!")) << page->statusMessage().toStdString();
    keepDialog(saved, "journey-backup-saved-dialog");
    j.click("laterButton", saved);
    // The home folder is the temporary one the parent passes in HOME, so exactly one backup can be
    // expected there. Run against a real home, older backups would upset the count.
    const QDir documents(QDir::home().filePath("Documents"));
    const QStringList files = documents.entryList({"backup_*.json"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // Copying comes last, so the file exists for the parent only if the steps asserted before it
    // went through. QFile::copy does not overwrite, so the target must not exist yet.
    ASSERT_TRUE(QFile::copy(documents.filePath(files[0]), out));
}

TEST(BackupJourney, AFirmThatLostItsComputerGetsItsBooksBack) {
    // Keeps a run that has the variable set from starting a further child of its own.
    if (!qEnvironmentVariable(kOutVariable).isEmpty()) GTEST_SKIP() << "inside the first half";
    // Serves as the child's home and holds the copied backup. It is removed when this object goes
    // out of scope, so it has to live until the second import at the end.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString file = home.filePath("kept-backup.json");
    {
        QProcess first;
        // Starts from the parent's environment so that the display and the artifacts setting carry
        // over; only the entries below differ.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kOutVariable, file);
        env.insert("HOME", home.path());  // its Documents folder
        // Set apart from HOME because, where it is defined, this variable takes precedence for the
        // place of configuration files.
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        first.setProcessEnvironment(env);
        // The child's own failures appear in this test's output; otherwise only a non-zero exit
        // code would be seen.
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=BackupJourney.TheFirmBacksItsBooksUp"});
        ASSERT_TRUE(first.waitForFinished(180000));
        // A skipped test also exits with 0, so the exit code alone does not prove that a backup
        // was made; the check for the file does.
        ASSERT_EQ(first.exitCode(), 0);
        ASSERT_TRUE(QFile::exists(file));
    }

    // The computer is gone: a new data folder, the same firm signs up again.
    Program p;
    p.start();
    if (::testing::Test::HasFatalFailure()) return;
    Journey j(*p.window);
    signUpAndSignIn(j, kOwner);
    if (::testing::Test::HasFatalFailure()) return;
    AppContext& ctx = p.window->context();

    auto* page = openBackupPage(j, ctx);
    ASSERT_NE(page, nullptr);
    j.click("importButton");
    QFileDialog* chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = page->findChild<QFileDialog*>()) != nullptr; }));
    EXPECT_EQ(chooser->windowTitle(), "Select Backup File");
    // Emitted by hand in place of a user's choice. The signal does not shut the dialog, hence the
    // close after it.
    emit chooser->fileSelected(file);
    chooser->close();
    AppDialog* confirm = nullptr;
    ASSERT_TRUE(waitFor([&] { return (confirm = page->findChild<AppDialog*>("restoreConfirmDialog")) != nullptr; }));
    EXPECT_TRUE(confirm->findChild<QLabel*>("restoreBusiness")->text().startsWith("Business: Shanti Traders ("));
    // The wording depends on the state of the books: this firm has just signed up and holds
    // nothing, while the second import meets the other text.
    EXPECT_TRUE(confirm->findChild<QLabel*>("restoreWarning")->text().startsWith("This business holds no records yet"));
    EXPECT_NE(confirm->findChild<QLabel*>("restoreOwners"), nullptr);
    keepDialog(confirm, "journey-restore-confirm-dialog");
    j.click("dialogConfirm", confirm);
    // The status line is final only once the run has ended; read earlier, it could still show
    // progress.
    ASSERT_TRUE(waitFor([&] { return !page->isRunning(); }));
    EXPECT_TRUE(page->statusMessage().startsWith("Restore complete! ")) << page->statusMessage().toStdString();
    EXPECT_TRUE(page->statusMessage().contains(" documents restored. Backup was from ")) << page->statusMessage().toStdString();
    keepBackupShot(p.window.get(), "journey-restored");
    p.window->navigator().pop(page);

    // The reports that read the device's records show the restored books.
    pushConsolePage(ctx, 11);
    auto* profit = qobject_cast<ProductProfitReportScreen*>(j.top());
    ASSERT_NE(profit, nullptr);
    ASSERT_TRUE(waitFor([&] { return profit->findChild<QLabel*>("productName0") != nullptr; }));
    EXPECT_EQ(profit->findChild<QLabel*>("productName0")->text(), "Rice");
    keepBackupShot(p.window.get(), "journey-product-profit-back");
    p.window->navigator().pop(profit);
    pushConsolePage(ctx, 23);
    auto* ageing = qobject_cast<OutstandingAgingReportScreen*>(j.top());
    ASSERT_NE(ageing, nullptr);
    // 2,400 from Gita and the untouched 1,500 of the second customer make 3,900.
    ASSERT_TRUE(waitFor([&] { return j.find<QLabel>("agingGrandTotal")->text() == "Rs.3,900.00"; }))
        << j.find<QLabel>("agingGrandTotal")->text().toStdString();
    keepBackupShot(p.window.get(), "journey-ageing-back");
    p.window->navigator().pop(ageing);

    // The customers are back, with their balances.
    p.window->navigator().push("/customers");
    auto* customers = j.top()->findChild<CustomerListView*>();
    ASSERT_NE(customers, nullptr);
    // Waits for loading to end as well as for the count, so that the balance below is not read
    // from a half-filled list.
    ASSERT_TRUE(waitFor([&] { return !customers->isLoading() && customers->shown().size() == 2; }));
    EXPECT_DOUBLE_EQ(customers->balanceOf("c1"), 2400);  // 1,500 opening and the 900 sale
    keepBackupShot(p.window.get(), "journey-customers-back");
    p.window->navigator().pop(j.top());

    // The supplier's ledger: opening 5,000, the bill, what was paid with it,
    // the later payment.
    pushConsolePage(ctx, 27);
    auto* ledger = qobject_cast<SupplierLedgerScreen*>(j.top());
    ASSERT_NE(ledger, nullptr);
    ASSERT_TRUE(waitFor([&] { return !ledger->findChildren<QPushButton*>("ledgerSupplierCard").isEmpty(); }));
    // The books hold a single supplier, so the first card is the right one.
    QTest::mouseClick(ledger->findChildren<QPushButton*>("ledgerSupplierCard").at(0), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return ledger->findChildren<QWidget*>("ledgerRow").size() == 4; }));
    // 5,000 opening plus the bill of 8,000, less 2,000 paid with it and 3,000 later, leaves 8,000.
    // That it equals the bill's total is chance.
    EXPECT_EQ(j.find<QLabel>("ledgerBalance")->text(), "Rs.8,000.00");
    keepBackupShot(p.window.get(), "journey-supplier-ledger-back");
    p.window->navigator().pop(ledger);

    // The owner sells one packet since; the same file imported again takes
    // nothing, and says so.
    FirestoreService& fs = *p.services->firestore;
    SalesModel sale;
    // S1 came back with the restore, so this sale needs an id of its own.
    sale.id = "S2";
    sale.invoiceNumber = fs.getNextInvoiceNumber();
    sale.saleDate = clock::now();
    sale.customerId = "c2";
    sale.customerName = "राम स्टोर्स";
    SalesLineItem line;
    line.productId = "rice";
    line.productName = "Rice";
    line.quantity = 1;
    line.unitPrice = 90;
    line.sellingUnit = "piece";
    line.baseQuantity = 1;
    sale.lineItems = {line};
    sale.totalAmount = 90;
    // Cash covers the full 90, so nothing of this sale goes on credit.
    sale.cashReceived = 90;
    sale.paymentStatus = PaymentStatus::paid;
    sale.createdByUserId = fs.session().currentUser()->id;
    sale.createdByRole = "owner";
    sale.createdAt = sale.saleDate;
    sale.updatedAt = sale.saleDate;
    ASSERT_TRUE(fs.createSale(sale));
    // Asks the service anew on each call, so the check after the cancelled restore sees the stock
    // as it is then.
    const auto riceStock = [&] { return fs.getProductById("rice")->godownStock; };
    // 100 bought, less 10 in the restored sale and 1 just now. The figure also shows that the
    // stock came back with the backup.
    EXPECT_EQ(riceStock(), 89);

    // The first backup page was popped, and this is a new one, so the searches below cannot pick
    // up the chooser or the dialog of the earlier import.
    page = openBackupPage(j, ctx);
    ASSERT_NE(page, nullptr);
    j.click("importButton");
    ASSERT_TRUE(waitFor([&] { return (chooser = page->findChild<QFileDialog*>()) != nullptr; }));
    emit chooser->fileSelected(file);
    chooser->close();
    ASSERT_TRUE(waitFor([&] { return (confirm = page->findChild<AppDialog*>("restoreConfirmDialog")) != nullptr; }));
    EXPECT_TRUE(confirm->findChild<QLabel*>("restoreBusiness")->text().startsWith("Business: Shanti Traders ("));
    EXPECT_TRUE(confirm->findChild<QLabel*>("restoreWarning")->text().startsWith("✖ This business already holds records"));
    keepDialog(confirm, "journey-restore-refused-dialog");
    // Nothing would be written: Restore cannot be pressed; Cancel leaves all as it was.
    EXPECT_FALSE(confirm->findChild<QPushButton*>("dialogConfirm")->isEnabled());
    EXPECT_TRUE(confirm->findChild<QLabel*>("restoreRefusals")->text().contains(
        "this business already holds records of its own"));
    j.click("dialogCancel", confirm);
    // Cancelling has to end the run too, or the page would stay busy.
    ASSERT_TRUE(waitFor([&] { return !page->isRunning(); }));
    EXPECT_EQ(page->statusMessage(), "Restore cancelled");
    keepBackupShot(p.window.get(), "journey-restore-refused");
    // The backup was made with 90 in stock, so 89 shows that the file did not replace the newer
    // books.
    EXPECT_EQ(riceStock(), 89);
}

}  // namespace
}  // namespace tallyvo
