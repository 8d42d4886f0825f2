// The purchase entry and the purchase list against a real database: a save
// whose answer was lost, saved again, posts once; an edit keeps the
// supplier and the trip the bill was stored with; the list's filter
// choices wait for "Apply", and a failed read keeps what was shown.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include "components/snack_bar.h"
#include "core/page_registry.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/purchases/add_item_dialog.h"
#include "screens/purchases/purchase_entry_screen.h"
#include "screens/purchases/purchase_list_screen.h"
#include "screens/screen_routes.h"
#include "services/firestore_service.h"
#include "support/failing_database.h"
#include "support/faulty_database.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;

// Database calls from the screens go FirestoreService, then FaultyDatabase, then FailingDatabase,
// then SQLite in a temporary directory, so a test can inject a fault at either wrapper. Seeding
// and checks mostly go straight to db_, below both wrappers, and so see what was really stored.
// Every test starts with an owner signed in to B1, one product, two suppliers and one truck.
class PurchaseScreensTest : public ::testing::Test {
protected:
    // The storage chain is built from the bottom up because each layer takes a reference to the
    // one before it. The signed-in user's businessId must match the "B1" on the seeded records.
    PurchaseScreensTest() {
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "shop");
        failing_ = std::make_unique<test::FailingDatabase>(*db_);
        faulty_ = std::make_unique<testing::FaultyDatabase>(*failing_);
        fs_ = std::make_unique<FirestoreService>(*faulty_, ui_.session);
        ui_.ctx.firestore = fs_.get();
        registerScreenRoutes(ui_.routes);
        UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
        owner.businessId = "B1";
        ui_.session.user.emplace(owner);

        ProductModel soap;
        soap.id = "soap";
        soap.businessId = "B1";
        soap.name = "Soap";
        soap.unit = "piece";
        soap.purchasePrice = 100;
        soap.salesPrice = 130;
        // A Box holds 12 pieces, so at the purchase price of 100 a piece the purchase form should
        // offer 12 x 100 = 1200 for it.
        soap.sellingUnits = {{"Box", 12, 1500}};
        db_->collection("products").doc("soap").set(soap.toJson());
        for (const auto& [id, name] : {std::pair{"s1", "Everest Traders"}, std::pair{"s2", "Annapurna Agro"}}) {
            SupplierModel s;
            s.id = id;
            s.businessId = "B1";
            s.name = name;
            // The second character of the id picks the ending: s1 gets 9841000001 and s2 gets
            // 9841000002. The numbers differ only in the last digit, so a full number typed as a
            // search matches one supplier.
            s.phone = std::string("98410000") + (id[1] == '1' ? "01" : "02");
            db_->collection("suppliers").doc(id).set(s.toJson());
        }
        TruckModel truck;
        truck.id = "t1";
        truck.businessId = "B1";
        truck.name = "Tata 1";
        truck.numberPlate = "BA 2 KHA 1234";
        db_->collection("trucks").doc("t1").set(truck.toJson());
    }
    // ui_ is declared before the databases and the service, so left to itself it would be
    // destroyed after them. Dropping the window here and letting pending events run ends the
    // screens while everything they refer to still exists.
    ~PurchaseScreensTest() override {
        ui_.window.reset();
        settle();
    }

    // Reads through db_ rather than fs_, so a fault set on a wrapper can't hide or alter what a
    // check sees.
    Json stored(const std::string& collection, const std::string& id) {
        return db_->collection(collection).doc(id).get().data();
    }
    std::size_t count(const std::string& collection) { return db_->collection(collection).get().size(); }

    template <class W>
    static W* find(QWidget* root, const char* name) {
        // findChild searches the whole subtree by object name. The check is EXPECT because gtest's
        // ASSERT macros can't be used in a function that returns a value; a missing widget is
        // reported by name and null is returned.
        auto* w = root->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Returns a marker with the label's name when it is missing, so a failed comparison says which
    // label was not found.
    static QString text(QWidget* root, const char* name) {
        auto* l = root->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
    }

    // Without a bill the screen starts a new purchase; with one it edits that bill. result_ stays
    // empty until the page hands back a result, which is how the tests tell a finished save from a
    // screen that is still open.
    PurchaseEntryScreen* openEntry(std::optional<PurchaseModel> bill = std::nullopt) {
        auto* screen = new PurchaseEntryScreen(ui_.ctx, std::move(bill));
        ui_.navigator->pushPage(screen, false, [this](const std::any& r) { result_ = r; });
        settle();
        return screen;
    }

    // Two boxes of soap at the box price the product gives (1200), 50 off.
    void addTwoBoxes(PurchaseEntryScreen* screen) {
        QTest::mouseClick(find<QPushButton>(screen, "addItemButton"), Qt::LeftButton);
        // The dialog is already there when the click returns, so it can be driven from here
        // without a nested event loop.
        auto* d = screen->findChild<AddItemDialog*>("addItemDialog");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(find<QLineEdit>(d, "quantityField")->text(), "1");
        EXPECT_EQ(find<QLineEdit>(d, "discountField")->text(), "0");
        EXPECT_EQ(find<QLineEdit>(d, "priceField")->text(), "");
        auto* list = find<QListWidget>(d, "productList");
        ASSERT_EQ(list->count(), 1);
        // Emitting the signal picks the product without depending on where the row is laid out on
        // screen.
        emit list->itemClicked(list->item(0));
        find<QComboBox>(d, "unitPicker")->setCurrentIndex(1);
        EXPECT_EQ(find<QLineEdit>(d, "priceField")->text(), "1200.00");
        find<QLineEdit>(d, "quantityField")->setText("2");
        // The discount is for the whole line, not for each box: 2 x 1200 - 50 = 2350.
        find<QLineEdit>(d, "discountField")->setText("50");
        QTest::mouseClick(find<QPushButton>(d, "addButton"), Qt::LeftButton);
        settle();
    }

    // The search text must narrow the list to exactly one supplier, or the helper stops before
    // picking. A failed ASSERT leaves only this helper, not the test that called it.
    void pickSupplier(PurchaseEntryScreen* screen, const QString& search) {
        QTest::mouseClick(find<QPushButton>(screen, "supplierField"), Qt::LeftButton);
        auto* d = screen->findChild<QDialog*>("supplierSearchDialog");
        ASSERT_NE(d, nullptr);
        find<QLineEdit>(d, "supplierSearch")->setText(search);
        auto* list = find<QListWidget>(d, "supplierList");
        ASSERT_EQ(list->count(), 1);
        emit list->itemClicked(list->item(0));
        settle();
    }

    // Members are built in this order and destroyed in reverse. The clock comes first so that
    // everything after it sees noon on 5 March 2025; the list test depends on March being the
    // current month.
    clock::ScopedNow now_{DateTime::local(2025, 3, 5, 12)};
    QTemporaryDir dir_;
    test::UiFixture ui_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<test::FailingDatabase> failing_;
    std::unique_ptr<testing::FaultyDatabase> faulty_;
    std::unique_ptr<FirestoreService> fs_;
    // The outer optional tells "no result yet" from a result of any value; the any inside holds
    // what the page returned, a bool for a saved purchase.
    std::optional<std::any> result_;
};

TEST_F(PurchaseScreensTest, ASaveWhoseAnswerWasLostPostsOnceWhenSavedAgain) {
    auto* screen = openEntry();
    EXPECT_EQ(find<QLineEdit>(screen, "billDiscountField")->text(), "0");
    EXPECT_EQ(find<QLineEdit>(screen, "paidAmountField")->text(), "");
    EXPECT_EQ(find<QComboBox>(screen, "paymentMethod")->currentText(), "Cash");

    // The checks run in order: with both missing, the supplier is asked for first, and the
    // products only once a supplier is chosen.
    QTest::mouseClick(find<QPushButton>(screen, "savePurchaseButton"), Qt::LeftButton);
    EXPECT_EQ(SnackBar::currentText(screen), "Please select a supplier");
    pickSupplier(screen, "9841000001");
    QTest::mouseClick(find<QPushButton>(screen, "savePurchaseButton"), Qt::LeftButton);
    EXPECT_EQ(SnackBar::currentText(screen), "Please add at least one product");

    addTwoBoxes(screen);
    ASSERT_EQ(screen->items().size(), 1u);
    // The line is kept in pieces, not boxes: 2 x 12 = 24 at 1200 / 12 = 100 each, less 50, gives
    // 2350.
    EXPECT_EQ(text(screen, "itemSubtitle"), "24.0 x Rs.100.00  -  Disc: Rs.50.00");
    EXPECT_EQ(text(screen, "itemTotal"), "Rs.2,350.00");
    // Key presses make a line edit emit textEdited, which setText does not. The transport cost
    // follows from the two fields: 100 x 12.5 = 1250.
    QTest::keyClicks(find<QLineEdit>(screen, "totalQtyKgField"), "100");
    QTest::keyClicks(find<QLineEdit>(screen, "marketRateField"), "12.5");
    EXPECT_EQ(find<QLineEdit>(screen, "transportCostField")->text(), "1250");
    find<QLineEdit>(screen, "paidAmountField")->setText("500");
    // The balance leaves transport out, 2350 - 500 = 1850, while the landed cost adds it, 2350 +
    // 1250 = 3600.
    EXPECT_EQ(text(screen, "balanceAmount"), "Rs.1,850.00");
    EXPECT_EQ(text(screen, "landedCost"), "Rs.3,600.00");
    find<QCheckBox>(screen, "useOwnTruck")->setChecked(true);
    // The truck list needs a chance to fill before an entry is chosen, since setting an index on
    // an empty combo box selects nothing.
    settle();
    find<QComboBox>(screen, "truckChoice")->setCurrentIndex(0);

    // The next write to purchases is stored but reported to the screen as an error, as when a
    // connection drops after the commit.
    faulty_->loseAnswerOnce = "purchases";
    QTest::mouseClick(find<QPushButton>(screen, "savePurchaseButton"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(SnackBar::currentText(screen).startsWith("Error saving purchase: ")) << SnackBar::currentText(screen).toStdString();
    EXPECT_FALSE(result_);
    ASSERT_EQ(count("purchases"), 1u);  // it landed, unseen

    // The retry finds the bill stored and saves the form as its edit.
    find<QLineEdit>(screen, "paidAmountField")->setText("600");
    QTest::mouseClick(find<QPushButton>(screen, "savePurchaseButton"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(result_);
    EXPECT_TRUE(std::any_cast<bool>(*result_));
    EXPECT_EQ(count("purchases"), 1u);
    EXPECT_EQ(count("truck_trips"), 1u);
    const Json trip = db_->collection("truck_trips").get().docs().front().data();
    const Json bill = db_->collection("purchases").get().docs().front().data();
    EXPECT_EQ(bill["truckTripId"], trip["id"]);
    EXPECT_EQ(trip["truckId"], "t1");
    EXPECT_EQ(trip["fromLocation"], "Everest Traders");
    EXPECT_DOUBLE_EQ(bill["totalAmount"].get<double>(), 2350);
    // Stock and balance would show a double posting: stock would be 48 rather than 24, and the
    // supplier would be owed for two bills rather than 2350 - 600 = 1750.
    EXPECT_EQ(stored("products", "soap")["godownStock"], 24);
    EXPECT_DOUBLE_EQ(bill["paidAmount"].get<double>(), 600);
    EXPECT_DOUBLE_EQ(stored("suppliers", "s1")["outstandingBalance"].get<double>(), 2350 - 600);
}

// "Add Supplier" opens the create-only supplier form by its page name; the
// supplier it saves comes back selected on the bill, which is then posted
// to his account.
TEST_F(PurchaseScreensTest, AddSupplierHandsTheNewSupplierToTheBill) {
    PageRegistry pages;
    ui_.ctx.pages = &pages;
    // isVisibleTo asks whether the button would show if the given ancestor did, so the answer
    // doesn't depend on the window being on screen.
    EXPECT_FALSE(openEntry()->findChild<QToolButton*>("addSupplierButton")->isVisibleTo(ui_.window.get()))
        << "hidden while no supplier form is registered";
    registerSuppliersPages(pages);
    auto* screen = openEntry();
    auto* add = find<QToolButton>(screen, "addSupplierButton");
    ASSERT_TRUE(add->isVisibleTo(screen));
    QTest::mouseClick(add, Qt::LeftButton);
    settle();
    auto* form = ui_.navigator->topPage();
    ASSERT_NE(form, screen);
    EXPECT_EQ(form->findChild<QLabel*>("appBarTitle")->text(), "New Supplier");
    find<QLineEdit>(form, "nameField")->setText("Kailash Foods");
    find<QLineEdit>(form, "contactPersonField")->setText("Kailash");
    find<QLineEdit>(form, "phoneField")->setText("9800000003");
    find<QLineEdit>(form, "openingBalanceField")->setText("100");
    QTest::mouseClick(find<QPushButton>(form, "saveButton"), Qt::LeftButton);
    // Saving the supplier and returning can take several event rounds, so this polls up to 200
    // times with a 10 ms wait and stops once a supplier is selected. On a timeout the ASSERT below
    // fails.
    for (int i = 0; i < 200 && !screen->selectedSupplier(); ++i) {
        settle();
        QTest::qWait(10);
    }
    EXPECT_EQ(ui_.navigator->topPage(), screen);
    ASSERT_TRUE(screen->selectedSupplier().has_value());
    // Copied, because the id is needed again after the save has finished with the screen.
    const SupplierModel chosen = *screen->selectedSupplier();
    EXPECT_EQ(chosen.name, "Kailash Foods");
    EXPECT_EQ(SnackBar::currentText(screen), "Supplier \"Kailash Foods\" created successfully");
    EXPECT_EQ(count("suppliers"), 3u);

    addTwoBoxes(screen);
    QTest::mouseClick(find<QPushButton>(screen, "savePurchaseButton"), Qt::LeftButton);
    for (int i = 0; i < 200 && !result_; ++i) {
        settle();
        QTest::qWait(10);
    }
    ASSERT_TRUE(result_);
    const Json bill = db_->collection("purchases").get().docs().front().data();
    EXPECT_EQ(bill["supplierId"], chosen.id);
    EXPECT_EQ(bill["supplierName"], "Kailash Foods");
    // The opening balance of 100 is kept and the whole bill is added, since the paid amount was
    // left blank: 100 + 2350 = 2450.
    EXPECT_DOUBLE_EQ(stored("suppliers", chosen.id)["outstandingBalance"].get<double>(), 100 + 2350);
}

TEST_F(PurchaseScreensTest, AnEditKeepsTheSupplierAndTheTripTheBillWasStoredWith) {
    PurchaseModel bill;
    bill.id = "p1";
    // No supplier document has this id, so the form can't find the supplier by lookup and must
    // rely on the id and name held in the bill.
    bill.supplierId = "gone";
    bill.supplierName = "Old Supplier";
    bill.date = DateTime::local(2025, 3, 2);
    bill.createdAt = bill.date;
    bill.items = {{"soap", "Soap", "", 10, 100, 0, 1000, 0}};
    bill.totalAmount = 1000;
    // No trip document exists for this id either. The link alone must tick the truck box, with no
    // truck selected (index -1).
    bill.truckTripId = "trip-9";
    bill.totalQtyKg = 40;
    bill.marketRatePerKg = 5;
    bill.transportationCost = 200;
    ASSERT_TRUE(fs_->createPurchase(bill));
    // The bill is read back through the service, so the screen opens what was stored rather than
    // the local object.
    const PurchaseModel opened = fs_->getPurchasesOrThrow().front();

    auto* screen = openEntry(opened);
    ASSERT_TRUE(screen->selectedSupplier());
    EXPECT_TRUE(find<QPushButton>(screen, "supplierField")->text().contains("Old Supplier"));
    EXPECT_TRUE(find<QCheckBox>(screen, "useOwnTruck")->isChecked());
    EXPECT_EQ(find<QComboBox>(screen, "truckChoice")->currentIndex(), -1);
    EXPECT_EQ(find<QLineEdit>(screen, "totalQtyKgField")->text(), "40.0");
    EXPECT_EQ(find<QLineEdit>(screen, "transportCostField")->text(), "200.0");
    EXPECT_EQ(find<QLineEdit>(screen, "paidAmountField")->text(), "");
    EXPECT_EQ(screen->items().size(), 1u);

    find<QLineEdit>(screen, "paidAmountField")->setText("300");
    QTest::mouseClick(find<QPushButton>(screen, "savePurchaseButton"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(result_);
    const Json saved = stored("purchases", "p1");
    EXPECT_EQ(saved["supplierId"], "gone");
    EXPECT_EQ(saved["supplierName"], "Old Supplier");
    EXPECT_EQ(saved["truckTripId"], "trip-9");
    EXPECT_DOUBLE_EQ(saved["paidAmount"].get<double>(), 300);
    EXPECT_EQ(count("truck_trips"), 0u);  // an edit makes no trip
    for (const char* s : {"s1", "s2"})  // nobody else took the bill's debt
        EXPECT_DOUBLE_EQ(stored("suppliers", s)["outstandingBalance"].get<double>(), 0) << s;
    // Saving the edit leaves the stock at the 10 pieces first posted; counting the bill again
    // would make it 20.
    EXPECT_EQ(stored("products", "soap")["godownStock"], 10);

    // Unticking the box drops the link.
    result_.reset();
    screen = openEntry(fs_->getPurchasesOrThrow().front());
    find<QCheckBox>(screen, "useOwnTruck")->setChecked(false);
    QTest::mouseClick(find<QPushButton>(screen, "savePurchaseButton"), Qt::LeftButton);
    settle();
    // result_ was cleared before the bill was reopened, so a value here can only come from this
    // second save.
    ASSERT_TRUE(result_);
    EXPECT_TRUE(stored("purchases", "p1")["truckTripId"].is_null());
}

TEST_F(PurchaseScreensTest, ListFilterChoicesWaitForApplyAndAFailedReadKeepsTheList) {
    // Posts a bill of 10 pieces at 100, total 1000; only the id, date, supplier, method and paid
    // amount vary. It goes through the service, as a bill from the entry screen does.
    auto post = [this](const char* id, DateTime date, const char* supplier, const char* name, const char* method,
                       double paid) {
        PurchaseModel b;
        b.id = id;
        b.supplierId = supplier;
        b.supplierName = name;
        b.paymentMethod = method;
        b.date = date;
        b.createdAt = b.date;
        b.items = {{"soap", "Soap", "", 10, 100, 0, 1000, 0}};
        b.totalAmount = 1000;
        b.paidAmount = paid;
        ASSERT_TRUE(fs_->createPurchase(b));
    };
    post("p1", DateTime::local(2025, 3, 3), "s1", "Everest Traders", "Cash", 400);
    post("p2", DateTime::local(2025, 3, 2), "s2", "Annapurna Agro", "Credit", 0);
    post("p3", DateTime::local(2025, 3, 1), "s1", "Everest Traders", "Cash", 1000);
    post("february", DateTime::local(2025, 2, 28), "s1", "Everest Traders", "Cash", 0);  // before the month

    auto* list = new PurchaseListScreen(ui_.ctx);
    ui_.navigator->pushPage(list, false);
    settle();
    ASSERT_EQ(list->shownPurchases().size(), 3u);
    // The three March bills leave 600 + 1000 + 0 = 1600 due. The February bill is unpaid, so
    // counting it would give 2600.
    EXPECT_EQ(text(list, "summaryDue"), "Rs.1,600.00");
    EXPECT_EQ(text(list, "summaryTransactions"), "3 transactions");
    QStringList statuses;
    for (auto* chip : list->findChildren<QLabel*>("purchaseStatus")) statuses << chip->text();
    // The order is newest first: 400 of 1000 paid is PARTIAL, nothing paid is UNPAID, and 1000 of
    // 1000 is PAID.
    EXPECT_EQ(statuses, (QStringList{"PARTIAL", "UNPAID", "PAID"}));

    list->showFilterSheet();
    auto* sheet = list->findChild<QDialog*>("filterSheet");
    ASSERT_NE(sheet, nullptr);
    auto* supplier = find<QComboBox>(sheet, "supplierFilter");
    ASSERT_EQ(supplier->count(), 3);  // all, Annapurna, Everest
    supplier->setCurrentIndex(2);
    // The button marks the choice as soon as it is made, even though the list isn't filtered yet.
    EXPECT_EQ(find<QToolButton>(list, "filterButton")->text(), "⚲•");
    sheet->reject();
    settle();
    EXPECT_EQ(list->shownPurchases().size(), 3u);

    list->showFilterSheet();
    sheet = list->findChild<QDialog*>("filterSheet");
    // Closing the sheet without applying leaves the list alone but remembers the choice, so
    // Everest is still selected on reopening.
    EXPECT_EQ(find<QComboBox>(sheet, "supplierFilter")->currentIndex(), 2);
    QTest::mouseClick(find<QPushButton>(sheet, "applyFiltersButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(list->shownPurchases().size(), 2u);
    // Only p1 and p3 belong to Everest: 600 + 0 is due.
    EXPECT_EQ(text(list, "summaryDue"), "Rs.600.00");

    // Set only now, after the bills are posted and the filtered list is shown, so that the refresh
    // is the read that fails.
    failing_->failing = "purchases";
    QTest::mouseClick(find<QToolButton>(list, "refreshButton"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(SnackBar::currentText(list).startsWith("Error loading data: "));
    EXPECT_EQ(list->shownPurchases().size(), 2u);
    // The cards are counted as well as the data, since a failed refresh could keep one and clear
    // the other.
    EXPECT_EQ(list->findChildren<QWidget*>("purchaseCard").size(), 2);
}

}  // namespace
}  // namespace tallyvo
