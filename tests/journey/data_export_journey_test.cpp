// The data export through the program's own start-up on a seeded business:
// the owner opens "Export Data" from the console's sidebar, exports the
// sales of the last 30 days and a custom report to files picked in the
// save dialog, and the accountant opens the page from the home card. With
// TALLYVO_ARTIFACTS set (run under Xvfb) the pages are kept as pictures,
// wide and narrow, once in Nepali.

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "components/snack_bar.h"
#include "core/page_registry.h"
#include "core/theme.h"
#include "journey/journey_support.h"
#include "l10n/language_provider.h"
#include "main/startup.h"
#include "screens/reports/custom_report_builder_screen.h"
#include "screens/reports/data_export_screen.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "utils/csv.h"

namespace tallyvo::export_journey {
namespace {

using namespace journey;

// Drives the export screens by clicks and keystrokes, then reads the written CSV files back and
// compares them with sales it seeded itself. The sales carry the signed-in owner's business id, so
// seeding comes after sign-up, and they go into both the database and local storage. Both exports
// follow the same order: a signal spy is set up, the export is clicked, saveAs answers the save
// dialog, and the file is opened once exportFinished has arrived. A staff record written during
// seeding is what the accountant signs in with at the end.
void keep(QWidget* window, const QString& name) {
    if (!qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS")) return;
    QTest::qWait(150);
    if (auto* bar = window->findChild<QWidget*>("snackBar", Qt::FindDirectChildrenOnly)) bar->hide();
    window->grab().save(QDir(qEnvironmentVariable("TALLYVO_ARTIFACTS")).filePath(name + QStringLiteral(".png")));
}

// A month of a salesman's sales, with the names a storekeeper types.
std::vector<SalesModel> seed(FirestoreService& fs, const std::string& business) {
    DocumentDatabase& db = fs.database();
    const DateTime now = clock::now();
    const char* const shops[] = {"Laxmi Kirana", "Shree Ganesh Store, Ward 5", "लक्ष्मी किराना पसल", "Hari Traders"};
    std::vector<SalesModel> sales;
    for (int i = 0; i < 12; ++i) {
        SalesModel s;
        s.id = "sale-" + std::to_string(i);
        s.businessId = business;
        s.invoiceNumber = "INV-" + std::to_string(1040 + i);
        // Sales lie two days apart, each an hour before the current time of day. The last one (i =
        // 11) is 22 days and an hour old, so all twelve fall within the 30-day export, and a lower
        // number means a newer sale.
        s.saleDate = now.addDays(-2 * i).addMicros(-3'600'000'000LL);
        s.salesmanId = "ram";
        s.salesmanName = "Ram Bahadur";
        // The four names repeat in turn. One holds a comma and one is in Devanagari, so the export
        // has to quote and encode them correctly for the checks on the file to pass.
        s.customerName = shops[i % 4];
        SalesLineItem rice;
        rice.productId = "rice";
        rice.productName = "Basmati Rice 25kg";
        rice.quantity = 1 + i % 3;
        rice.unitPrice = 2400;
        rice.costPrice = 2100;
        rice.baseQuantity = rice.quantity;
        SalesLineItem soap;
        soap.productId = "soap";
        soap.productName = "Detergent Box";
        soap.sellingUnit = "Box";
        soap.quantity = 1;
        soap.conversionFactor = 12;
        // One box is sold at 1100, but its cost of 80 is per piece. Cost therefore has to be taken
        // over the twelve base units (960), not over the quantity of 1.
        soap.baseQuantity = 12;
        soap.unitPrice = 1100;
        soap.costPrice = 80;
        s.lineItems = {rice, soap};
        s.totalAmount = rice.quantity * rice.unitPrice + soap.unitPrice;
        // Every third sale, starting with the first, is wholly on credit and the others are wholly
        // cash. For i = 0 the total is 1 x 2400 + 1100 = 3500, all of it credit, so cash received
        // is 0.
        s.creditAmount = i % 3 == 0 ? s.totalAmount : 0;
        s.cashReceived = s.totalAmount - s.creditAmount;
        s.paymentStatus = s.creditAmount == 0 ? PaymentStatus::paid : PaymentStatus::credit;
        s.commissionAmount = s.totalAmount * 0.02;
        s.createdAt = s.saleDate;
        s.updatedAt = s.saleDate;
        db.collection("sales").doc(s.id).set(s.toJson());
        sales.push_back(s);
    }
    // The document id matches the salesmanId on the seeded sales.
    db.collection("users").doc("ram").set(Json{{"name", "Ram Bahadur"}, {"phone", "9812345678"},
                                               {"staffCode", "RAM321"}, {"businessId", business},
                                               {"role", "salesman"}, {"isActive", true}, {"enabled", true}});
    // The accountant's login further down types this staff code and phone, so a change here must
    // be made there too.
    db.collection("users").doc("anu").set(Json{{"name", "Anu Karki"}, {"phone", "9823456789"},
                                               {"staffCode", "ANU654"}, {"businessId", business},
                                               {"role", "accountant"}, {"isActive", true}, {"enabled", true}});
    // Returned so that the caller can store the very same sales on the device.
    return sales;
}

// Picks `path` in the save dialog the page opened.
bool saveAs(QWidget* window, const QString& path) {
    QFileDialog* dialog = nullptr;
    // The dialog appears some time after the click, so the lambda looks again on each try and
    // keeps the pointer once found.
    if (!waitFor([&] { return (dialog = window->findChild<QFileDialog*>("exportSaveDialog")) != nullptr; }))
        return false;
    // Typed into the dialog's name field, as a user would.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // Without the name field there is nothing to type into; false makes the caller's assertion
    // fail.
    if (!name) return false;
    // Any name already in the field would otherwise be mixed into the typed path.
    name->clear();
    QTest::keyClicks(name, path);
    // QFileDialog declares accept() protected while QDialog has it public, hence the cast. The
    // call is virtual, so the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();  // as its Save button does
    // True means the dialog was accepted, not that the file exists; callers still wait for
    // exportFinished.
    return true;
}

TEST(DataExportJourney, TheOwnerExportsASetAndACustomReportAndTheAccountantOpensThePage) {
    Program p;
    p.start({.size = {1280, 860}});
    // A fatal assertion inside a helper leaves only that helper, so the test has to check for it
    // and stop by itself.
    if (::testing::Test::HasFatalFailure()) return;
    auto& services = p.services;
    MainWindow& window = *p.window;
    Journey j(window);
    const Owner owner{"Mirvelo Traders", "Sita Sharma", "sita@mirvelo.com", "9801234567", "secret12"};
    signUpAndSignIn(j, owner);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string business = services->auth->currentUser()->businessId;
    const std::vector<SalesModel> sales = seed(*services->firestore, business);
    services->localStorage->saveSales(sales);

    // "Export Data" from the sidebar; the sales of the last 30 days.
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("sidebarItem13") != nullptr; }));
    j.click("sidebarItem13");
    DataExportScreen* page = nullptr;
    ASSERT_TRUE(waitFor([&] { return (page = window.findChild<DataExportScreen*>("dataExportScreen")) != nullptr; }));
    keep(&window, "export-data");
    // Created before the click so that the signal cannot be missed.
    QSignalSpy finished(page, &DataExportScreen::exportFinished);
    QTest::mouseClick(page->findChild<QWidget*>("exportCard_sales"), Qt::LeftButton);
    const QString salesFile = p.data.filePath(QStringLiteral("sales-last-30-days.csv"));
    ASSERT_TRUE(saveAs(&window, salesFile));
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(SnackBar::currentText(page), "sales exported successfully!");
    QFile written(salesFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Trimming is off so that the cells are compared exactly as written.
    const csv::ReadResult read = csv::read(written.readAll().toStdString(), {.trimCells = false});
    ASSERT_FALSE(read.error);
    ASSERT_EQ(read.rows.size(), 13u);  // the header and the twelve sales, newest first
    EXPECT_EQ(read.rows[1][0], "INV-1040");
    // Row 2 is the sale with i = 1. Its customer name contains a comma and must come back as a
    // single cell.
    EXPECT_EQ(read.rows[2][2], "Shree Ganesh Store, Ward 5");
    EXPECT_EQ(read.rows[3][2], "लक्ष्मी किराना पसल");

    // The custom report with its profit, from the device's sales.
    QTest::mouseClick(page->findChild<QWidget*>("customReportTile"), Qt::LeftButton);
    CustomReportBuilderScreen* builder = nullptr;
    // Besides being found, the builder must have finished loading its salesmen before it is used.
    ASSERT_TRUE(waitFor([&] {
        builder = window.findChild<CustomReportBuilderScreen*>("customReportBuilderScreen");
        return builder && !builder->isLoadingSalesmen();
    }));
    for (const char* column : {"column_profit", "column_product_detail"}) {
        auto* box = builder->findChild<QCheckBox*>(QString::fromLatin1(column));
        // The column boxes sit in a scroll area, so each is brought into view before it is
        // clicked.
        builder->findChild<QScrollArea*>("builderScroll")->ensureWidgetVisible(box);
        // A checkbox reacts only over its indicator and label. The centre of a wide one may lie
        // beyond both, so the click goes 8 pixels from the left edge.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));  // on its box
    }
    // Ticking the columns may have scrolled the form down; the picture is taken from its top.
    builder->findChild<QScrollArea*>("builderScroll")->verticalScrollBar()->setValue(0);
    keep(&window, "custom-report-builder");
    QSignalSpy built(builder, &CustomReportBuilderScreen::exportFinished);
    j.click("builderExport");
    const QString reportFile = p.data.filePath(QStringLiteral("custom.csv"));
    ASSERT_TRUE(saveAs(&window, reportFile));
    ASSERT_TRUE(waitFor([&] { return built.count() == 1; }));
    EXPECT_EQ(SnackBar::currentText(builder), "Custom report exported!");
    QFile report(reportFile);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const csv::ReadResult rows = csv::read(report.readAll().toStdString(), {.trimCells = false});
    ASSERT_EQ(rows.rows.size(), 15u);  // header, twelve sales, the blank row, the totals
    EXPECT_EQ(rows.rows[0][7], "Profit");
    // INV-1040: one sack (2400 - 2100) and a box of twelve soaps costed as
    // twelve pieces (1100 - 12 x 80).
    const auto first = std::find_if(rows.rows.begin(), rows.rows.end(),
                                    [](const csv::Row& r) { return r.size() > 7 && r[1] == "INV-1040"; });
    ASSERT_NE(first, rows.rows.end());
    // The search skipped rows of seven cells or fewer, such as the blank one, so index 7 exists
    // here. The figure is 300 on the rice plus 140 on the soap.
    EXPECT_EQ((*first)[7], "440.00");
    EXPECT_EQ(rows.rows.back()[0], "TOTAL");
    window.resize(420, 860);
    keep(&window, "custom-report-builder-narrow");
    window.resize(1280, 860);
    window.navigator().pop(builder);
    test::settle();

    // Narrow, then in Nepali.
    narrowToConsoleHome(j, window, 420, 860);
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("ownerMenuButton") != nullptr; }));
    // In the narrow window the page is reached through the menu's drawer instead of the sidebar,
    // under the same number, 13.
    j.click("ownerMenuButton");
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("drawerPage13") != nullptr; }));
    j.click("drawerPage13");
    ASSERT_TRUE(waitFor([&] { return window.findChild<DataExportScreen*>("dataExportScreen") != nullptr; }));
    keep(&window, "export-data-narrow");
    window.navigator().pop(j.top());
    test::settle();
    // Widened first, because the next step looks for the sidebar item again.
    window.resize(1280, 860);
    window.context().language->setLocale(QStringLiteral("ne"));
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("sidebarItem13") != nullptr; }));
    j.click("sidebarItem13");
    ASSERT_TRUE(waitFor([&] { return window.findChild<DataExportScreen*>("dataExportScreen") != nullptr; }));
    // Looked up afresh, since export pages have been opened and closed after `page` was set.
    // Object names are used throughout, so the lookups do not depend on the language.
    QTest::mouseClick(window.findChild<DataExportScreen*>("dataExportScreen")->findChild<QWidget*>("customReportTile"),
                      Qt::LeftButton);
    // An earlier builder was popped, so being found is not enough; this one must also be visible
    // and loaded.
    ASSERT_TRUE(waitFor([&] {
        auto* b = window.findChild<CustomReportBuilderScreen*>("customReportBuilderScreen");
        return b && b->isVisible() && !b->isLoadingSalesmen();
    }));
    keep(&window, "custom-report-builder-ne");
    window.navigator().pop(j.top());
    test::settle();
    window.context().language->setLocale(QStringLiteral("en"));

    // The accountant: the home card opens the same page.
    j.click("sidebarLogout");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));
    // Staff sign in in two steps: the owner's email and password lead to the staff page, which
    // then takes the staff code and phone.
    j.type("loginEmail", owner.email);
    j.type("loginPassword", owner.password);
    j.click("loginButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/staff-login"; }));
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("staffLoginButton")->isEnabled(); }));
    j.type("staffCode", QStringLiteral("ANU654"));
    j.type("staffPhone", QStringLiteral("9823456789"));
    j.click("staffLoginButton");
    // Both the signed-in role and the home screen are awaited, so the card is not looked for while
    // the login is still under way.
    ASSERT_TRUE(waitFor([&] {
        const auto user = services->auth->currentUser();
        return user && user->role == UserRole::accountant && accountantHomeShown(j);
    }));
    ASSERT_TRUE(waitFor([&] { return window.findChild<QWidget*>(QStringLiteral("accountantCard13")) != nullptr; }));
    QTest::mouseClick(window.findChild<QAbstractButton*>(QStringLiteral("accountantCard13")), Qt::LeftButton);
    // Visibility is checked because the owner's session opened pages with this same name.
    ASSERT_TRUE(waitFor([&] {
        auto* shown = window.findChild<DataExportScreen*>("dataExportScreen");
        return shown && shown->isVisible();
    }));
    keep(&window, "export-data-accountant");
}

}  // namespace
}  // namespace tallyvo::export_journey
