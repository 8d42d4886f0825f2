// A supplier's day through the program's own start-up, signed in as the
// owner: a supplier is created in the form, a bill is posted for him, a
// payment is saved, and his detail shows the result; the owner console's
// supplier ledger lists the rows and prints the statement. With
// TALLYVO_ARTIFACTS set (run under Xvfb) each step is kept as a picture,
// wide and narrow, the detail once more in Nepali, and the statement's
// first page.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "components/system_print.h"
#include "core/theme.h"
#include "journey/journey_support.h"
#include "main/startup.h"
#include "platform/files/print_facility.h"
#include "screens/owner/owner_dashboard.h"
#include "l10n/language_provider.h"
#include "screens/suppliers/supplier_detail_screen.h"
#include "screens/suppliers/supplier_ledger_screen.h"
#include "screens/suppliers/supplier_list_screen.h"
#include "screens/suppliers/supplier_payment_entry_screen.h"
#include "models/product_model.h"
#include "services/firestore_service.h"
#include "support/artifacts.h"

namespace tallyvo {
namespace {

using namespace journey;

void keep(QWidget* window, const QString& name) { test::keepScreenshots(window, name); }

class ReachableBackend final : public SupplierPaymentBackend {
public:
    explicit ReachableBackend(std::shared_ptr<SupplierPaymentBackend> inner) : inner_(std::move(inner)) {}
    std::optional<UserModel> currentUser() override { return inner_->currentUser(); }
    std::vector<SupplierModel> suppliers() override { return inner_->suppliers(); }
    std::vector<SupplierPaymentModel> payments(const SupplierPaymentQuery& q) override { return inner_->payments(q); }
    bool isOnline() override { return true; }
    bool createSupplierPayment(const SupplierPaymentModel& p) override { return inner_->createSupplierPayment(p); }
    std::optional<SupplierPaymentModel> storedPayment(const std::string& id) override { return inner_->storedPayment(id); }

private:
    std::shared_ptr<SupplierPaymentBackend> inner_;
};

TEST(SupplierJourney, ASupplierIsBilledAndPaid) {
    Program p;
    p.start({.size = {1280, 800}});
    if (::testing::Test::HasFatalFailure()) return;
    auto& services = p.services;
    MainWindow& window = *p.window;
    Journey j(window);
    signUpAndSignIn(j, Owner{"Mirvelo Traders", "Sita Sharma", "sita@mirvelo.com", "9801234567", "secret12"});
    if (::testing::Test::HasFatalFailure()) return;
    AppContext& ctx = window.context();

    // The supplier, through the list's add button and the form.
    window.navigator().push("/suppliers");
    auto* list = qobject_cast<SupplierListScreen*>(j.top());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return !list->isLoading(); }));
    j.click("addSupplierFab");
    ASSERT_EQ(j.topName(), "/suppliers/form");
    j.type("nameField", "Shree Ram Traders");
    j.type("contactPersonField", "Hari Prasad");
    j.type("phoneField", "9851012345");
    j.find<QPlainTextEdit>("addressField")->setPlainText("Kalimati, Kathmandu");
    j.type("openingBalanceField", "5000");
    keep(&window, "supplier-form");
    j.click("saveButton");
    ASSERT_TRUE(waitFor([&] { return j.top() == list && !list->isLoading(); }));
    ASSERT_EQ(list->shownSuppliers().size(), 1u);
    const SupplierModel supplier = list->shownSuppliers()[0];

    // The bill's goods are in the catalogue: a line must name a stored product.
    for (const char* name : {"Rice", "Lentils"}) {
        ProductModel p;
        p.id = name;
        p.name = name;
        p.unit = "kg";
        p.purchasePrice = 80;
        p.salesPrice = 110;
        p.createdAt = clock::now();
        p.updatedAt = p.createdAt;
        services->firestore->createProduct(p);
    }

    // A bill of 10,000 less 500 with 2,000 paid, 40 days ago.
    PurchaseModel bill;
    bill.id = "1765000000000-a1b2c3d4";
    bill.supplierId = supplier.id;
    bill.supplierName = supplier.name;
    bill.date = clock::now().addDays(-40);
    bill.createdAt = bill.date;
    for (const auto& [name, nepali, qty, price] :
         std::vector<std::tuple<std::string, std::string, double, double>>{{"Rice", "चामल", 100, 80}, {"Lentils", "दाल", 20, 100}}) {
        PurchaseItemModel item;
        item.productId = name;
        item.productName = name;
        item.productNameNepali = nepali;
        item.quantity = qty;
        item.purchasePrice = price;
        item.total = qty * price;
        bill.items.push_back(item);
        bill.totalAmount += item.total;
    }
    bill.billDiscount = 500;
    bill.paidAmount = 2000;
    bill.paymentMethod = "Cash";
    ASSERT_TRUE(services->firestore->createPurchase(bill));

    // A payment of 3,000 by cheque.
    // The journey's machine may have no network; its embedded database is
    // the cloud here, and always reachable.
    auto* pay = new SupplierPaymentEntryScreen(ctx, std::make_shared<ReachableBackend>(servicesSupplierPaymentBackend(ctx)));
    window.navigator().pushPage(pay);
    ASSERT_TRUE(waitFor([&] { return !pay->isLoading(); }));
    pay->chooseSupplier(pay->suppliers().at(0));
    j.type("amountField", "3000");
    pay->setMode("cheque");
    j.type("chequeNumberField", "004512");
    j.type("bankNameField", "Nabil Bank");
    keep(&window, "supplier-payment");
    bool stored = false;
    QObject::connect(pay, &SupplierPaymentEntryScreen::saveEnded, [&](bool ok) { stored = ok; });
    j.click("saveButton");
    ASSERT_TRUE(waitFor([&] { return stored && !pay->isLoading(); }));
    keep(&window, "supplier-payment-saved");
    window.navigator().pop(pay);

    // The stored balance: 5,000 opening + 7,500 left unpaid on the bill (net
    // of its discount, as the ledger counts it) - 3,000 paid since.
    window.navigator().push("/suppliers/detail", std::any(supplier));
    auto* detail = qobject_cast<SupplierDetailScreen*>(j.top());
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(waitFor([&] { return !detail->isLoading(); }));
    EXPECT_EQ(j.find<QLabel>("balanceText")->text(), "Rs.9,500.00");
    keep(&window, "supplier-detail");
    ctx.language->setLocale(QStringLiteral("ne"));
    test::settle();
    keep(&window, "supplier-detail-ne");
    ctx.language->setLocale(QStringLiteral("en"));
    window.navigator().pop(detail);

    // His ledger, from the owner console's "Supplier Ledger": opening 5,000,
    // the bill's 9,500 after its discount, 2,000 paid with it and the
    // cheque of 3,000.
    pushConsolePage(ctx, 27);
    auto* ledger = qobject_cast<SupplierLedgerScreen*>(j.top());
    ASSERT_NE(ledger, nullptr);
    ASSERT_TRUE(waitFor([&] { return !ledger->findChildren<QPushButton*>("ledgerSupplierCard").isEmpty(); }));
    keep(&window, "supplier-ledger-list");
    QTest::mouseClick(ledger->findChildren<QPushButton*>("ledgerSupplierCard").at(0), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return ledger->findChildren<QWidget*>("ledgerRow").size() == 4; }));
    EXPECT_EQ(j.find<QLabel>("ledgerBalance")->text(), "Rs.9,500.00");
    EXPECT_EQ(j.find<QLabel>("ledgerFooterCount")->text(), "4 entries");
    keep(&window, "supplier-ledger");

    // The Detailed statement, handed to the print facility.
    RecordingPrintFacility printer;
    setPrintFacility(&printer);
    j.find<QToolButton>("ledgerExport")->click();
    ledger->findChild<QDialog*>("exportFormatDialog")->findChild<QPushButton*>("exportDetailed")->click();
    setPrintFacility(nullptr);
    ASSERT_EQ(printer.jobs().size(), 1u);
    EXPECT_TRUE(printer.jobs()[0].name.startsWith("SupplierLedger_Shree_Ram_Traders_"));
    const QString pdf = QDir(p.data.path()).filePath("statement.pdf");
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(printer.jobs()[0].pdf);
    f.close();
    if (qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS"))
        QProcess::execute("pdftoppm", {"-r", "80", "-png", "-f", "1", "-l", "1", "-singlefile", pdf,
                                       QDir(qEnvironmentVariable("TALLYVO_ARTIFACTS")).filePath("supplier-ledger-statement-page1")});
    window.navigator().pop(ledger);
}

}  // namespace
}  // namespace tallyvo
