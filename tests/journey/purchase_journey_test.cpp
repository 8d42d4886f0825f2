// A supplier bill's road through the program as its owner meets it: signed
// in through the program's own start-up, the console's "Purchases" page
// opens the list, "+" the entry; a two-line bill (one line in boxes, a bill
// discount, transport from kg x rate, part paid, on an own truck) is posted
// and then edited from its card. The list shows it PARTIAL; godown stock,
// the supplier's balance and the haul trip follow. With TALLYVO_ARTIFACTS
// set, the steps leave pictures, wide and narrow, one in Nepali.

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include "journey/journey_support.h"
#include "l10n/language_provider.h"
#include "main/main_window.h"
#include "main/startup.h"
#include "screens/purchases/purchase_entry_screen.h"
#include "screens/purchases/purchase_list_screen.h"
#include "services/firestore_service.h"
#include "services/truck_service.h"
#include "support/artifacts.h"

namespace tallyvo {
namespace {

using journey::Journey;
using journey::waitFor;

class PurchaseJourney : public ::testing::Test {
protected:
    // Picks the first row of a list the way a hand does.
    static void clickRow(QListWidget* list, int row) {
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->count(), row);
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QCoreApplication::processEvents();
    }
    static void retype(QLineEdit* field, const QString& text) {
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // The window wide, and narrow unless `wideOnly`.
    static void shot(QWidget* window, const char* name, bool wideOnly = false) {
        if (!qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS")) return;
        QTest::qWait(50);
        if (auto* bar = window->findChild<QWidget*>("snackBar", Qt::FindDirectChildrenOnly)) bar->hide();
        if (wideOnly)
            window->grab().save(QDir(qEnvironmentVariable("TALLYVO_ARTIFACTS")).filePath(QString::fromLatin1(name) + ".png"));
        else
            test::keepScreenshots(window, QString::fromLatin1(name));
    }
};

TEST_F(PurchaseJourney, ABillIsPostedAndEditedAndStockAndTheSupplierFollow) {
    journey::Program p;
    p.start({.size = {1280, 800}, .theme = false});
    if (::testing::Test::HasFatalFailure()) return;
    auto& services = p.services;
    MainWindow& window = *p.window;
    Journey j(window);
    journey::signUpAndSignIn(j, {"Himalaya Wholesale", "Ram Thapa", "ram@himalaya.com", "9812345678", "secret12"});
    ASSERT_EQ(j.topName(), "/owner");

    // What the bill needs: a supplier, two products, a truck.
    FirestoreService& fs = *services->firestore;
    SupplierModel everest;
    everest.id = "everest";
    everest.name = "Everest Traders";
    everest.phone = "9841000001";
    everest.createdAt = clock::now();
    everest.updatedAt = everest.createdAt;
    fs.createSupplier(everest);
    ProductModel soap;
    soap.id = "soap";
    soap.name = "Lux Soap";
    soap.nameNepali = "लक्स साबुन";
    soap.category = "Toiletries";
    soap.unit = "piece";
    soap.purchasePrice = 100;
    soap.salesPrice = 130;
    soap.sellingUnits = {{"Box", 12, 1500}};
    soap.createdAt = clock::now();
    soap.updatedAt = soap.createdAt;
    fs.createProduct(soap);
    ProductModel sugar = soap;
    sugar.id = "sugar";
    sugar.name = "Sugar";
    sugar.nameNepali = "चिनी";
    sugar.category = "Grocery";
    sugar.unit = "kg";
    sugar.purchasePrice = 90;
    sugar.salesPrice = 110;
    sugar.sellingUnits = {};
    fs.createProduct(sugar);
    TruckModel truck;
    truck.id = "tata";
    truck.name = "Tata 1";
    truck.numberPlate = "BA 2 KHA 1234";
    truck.createdAt = clock::now();
    truck.updatedAt = truck.createdAt;
    TruckService(fs).createTruck(truck);

    // The console's "Purchases" opens the list; "+" the entry.
    j.click("sidebarItem17");
    PurchaseListScreen* list = nullptr;
    ASSERT_TRUE(waitFor([&] { return (list = j.find<PurchaseListScreen>("purchaseListScreen")) != nullptr; }));
    j.click("newPurchaseButton", list);
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/purchases/new"; }));
    auto* entry = qobject_cast<PurchaseEntryScreen*>(j.top());
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(waitFor([&] { return !entry->isLoading(); }));

    j.click("supplierField");
    auto* pick = j.find<QDialog>("supplierSearchDialog");
    ASSERT_NE(pick, nullptr);
    j.type("supplierSearch", "everest", pick);
    clickRow(j.find<QListWidget>("supplierList", pick), 0);

    // Two boxes of soap at the box price, 50 off; 25 kg of sugar.
    j.click("addItemButton");
    auto* dialog = j.find<QDialog>("addItemDialog");
    ASSERT_NE(dialog, nullptr);
    j.type("productSearch", "soap", dialog);
    clickRow(j.find<QListWidget>("productList", dialog), 0);
    j.find<QComboBox>("unitPicker", dialog)->setCurrentIndex(1);
    retype(j.find<QLineEdit>("quantityField", dialog), "2");
    retype(j.find<QLineEdit>("discountField", dialog), "50");
    shot(dialog, "01-add-item-dialog", true);
    j.click("addButton", dialog);
    j.click("addItemButton");
    dialog = j.find<QDialog>("addItemDialog");
    ASSERT_NE(dialog, nullptr);
    j.type("productSearch", "grocery", dialog);  // the category finds it too
    clickRow(j.find<QListWidget>("productList", dialog), 0);
    retype(j.find<QLineEdit>("quantityField", dialog), "25");
    j.click("addButton", dialog);
    ASSERT_EQ(entry->items().size(), 2u);

    retype(j.find<QLineEdit>("billDiscountField"), "100");
    j.type("totalQtyKgField", "50");
    j.type("marketRateField", "10");
    EXPECT_EQ(j.find<QLineEdit>("transportCostField")->text(), "500");
    j.type("paidAmountField", "2000");
    j.find<QCheckBox>("useOwnTruck")->setChecked(true);
    ASSERT_TRUE(waitFor([&] { return j.find<QComboBox>("truckChoice")->isVisible(); }));
    j.find<QComboBox>("truckChoice")->setCurrentIndex(0);
    j.type("referenceField", "EV-1021");
    EXPECT_EQ(j.find<QLabel>("netAmount")->text(), "Rs.4,500.00");
    EXPECT_EQ(j.find<QLabel>("balanceAmount")->text(), "Rs.2,500.00");
    EXPECT_EQ(j.find<QLabel>("landedCost")->text(), "Rs.5,000.00");
    shot(&window, "02-purchase-entry");
    j.find<QScrollArea>("purchaseForm")->ensureWidgetVisible(j.find<QWidget>("savePurchaseButton"));
    shot(&window, "03-purchase-entry-costs");

    j.click("savePurchaseButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));
    ASSERT_TRUE(waitFor([&] { return list->shownPurchases().size() == 1; }));
    EXPECT_EQ(j.find<QLabel>("purchaseStatus")->text(), "PARTIAL");
    auto* card = j.find<QWidget>("purchaseCard");
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("purchaseDetails") != nullptr; }));
    EXPECT_EQ(j.find<QLabel>("detailNet")->text(), "Rs.4,500.00");
    EXPECT_EQ(j.find<QLabel>("detailDue")->text(), "Rs.2,500.00");
    shot(&window, "04-purchase-list", true);

    const PurchaseModel posted = fs.getPurchasesOrThrow().front();
    EXPECT_DOUBLE_EQ(posted.totalAmount, 4600);
    EXPECT_DOUBLE_EQ(posted.billDiscount, 100);
    EXPECT_DOUBLE_EQ(posted.transportationCost, 500);
    ASSERT_TRUE(posted.truckTripId);
    EXPECT_EQ(fs.getProductById("soap")->godownStock, 24);
    EXPECT_EQ(fs.getProductById("sugar")->godownStock, 25);
    // The bill leaves what its detail shows due owing: net of its discount, less what was paid.
    EXPECT_DOUBLE_EQ(fs.getSupplier("everest")->outstandingBalance, 4500 - 2000);

    // Edited from its card: more paid, one more box.
    j.click("editPurchaseButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/purchases/new"; }));
    entry = qobject_cast<PurchaseEntryScreen*>(j.top());
    ASSERT_TRUE(waitFor([&] { return !entry->isLoading(); }));
    EXPECT_EQ(entry->appBar()->title(), "Edit Purchase");
    EXPECT_TRUE(j.find<QCheckBox>("useOwnTruck")->isChecked());
    retype(j.find<QLineEdit>("paidAmountField"), "3000");
    shot(&window, "05-purchase-edit");
    j.click("savePurchaseButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));
    ASSERT_TRUE(waitFor([&] { return list->shownPurchases().size() == 1 && list->shownPurchases()[0].paidAmount == 3000; }));
    EXPECT_EQ(j.find<QLabel>("purchaseStatus")->text(), "PARTIAL");
    EXPECT_EQ(j.find<QLabel>("summaryDue")->text(), "Rs.1,500.00");
    EXPECT_EQ(fs.getProductById("soap")->godownStock, 24);
    EXPECT_DOUBLE_EQ(fs.getSupplier("everest")->outstandingBalance, 4500 - 3000);
    const PurchaseModel edited = fs.getPurchasesOrThrow().front();
    EXPECT_EQ(edited.truckTripId, posted.truckTripId);
    EXPECT_EQ(TruckService(fs).getTruckTrips("tata").size(), 1u);

    // Narrow, the drawer opens the list as a page; then once in Nepali.
    narrowToConsoleHome(j, window, 420, 800);
    QTest::qWait(50);
    j.click("ownerMenuButton");
    j.click("drawerPage17");
    PurchaseListScreen* narrow = nullptr;
    ASSERT_TRUE(waitFor([&] { return (narrow = qobject_cast<PurchaseListScreen*>(j.top())) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return narrow->shownPurchases().size() == 1; }));
    shot(&window, "06-purchase-list-narrow", true);
    window.navigator().pop(j.top());
    window.resize(1280, 800);
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));
    j.click("sidebarLanguage");
    ASSERT_TRUE(waitFor([&] { return window.context().language->languageCode() == QStringLiteral("ne"); }));
    shot(&window, "07-purchases-nepali", true);
}

}  // namespace
}  // namespace tallyvo
