// The van stock report and the trip report through their real widgets over
// a temporary database: who sees which van and which buttons, a load and an
// unload from the report, and loads overtaken by a later choice.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "components/snack_bar.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/reports/trip_report_figures.h"
#include "screens/reports/trip_report_screen.h"
#include "screens/reports/van_stock_report_screen.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/product_service.h"
#include "services/van_service.h"
#include "support/artifacts.h"
#include "support/failing_database.h"
#include "support/query_gate.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;
namespace tr = trip_report;

// Builds the whole stack under the two reports once per test: a SQLite database in a temporary
// directory, wrapped first by a gate that can hold chosen queries and then by a layer that can
// fail a chosen collection, with the services on top of both. Seeding and stored() go straight to
// the innermost database, so they work whatever the wrappers are set to, while the screens read
// through both. Everything belongs to business B1, and the seeded loads and sale are the starting
// figures that the tests count from.
class VanTripReportScreensTest : public ::testing::Test {
protected:
    VanTripReportScreensTest() : ui(1200, 800) {
        db = std::make_unique<SqliteDocumentDatabase>(dir.path().toStdString(), "reports");
        gate = std::make_unique<test::QueryGate>(*db);
        failing = std::make_unique<test::FailingDatabase>(*gate);
        fs = std::make_unique<FirestoreService>(*failing, ui.session);
        local = std::make_unique<LocalStorageService>(dir.path().toStdString() + "/device");
        local->init();
        products = std::make_unique<ProductService>(*fs, *local);
        vans = std::make_unique<VanService>(*fs, *products);
        ui.ctx.firestore = fs.get();
        ui.ctx.localStorage = local.get();
        ui.ctx.products = products.get();
        ui.ctx.vans = vans.get();
        // The owner is the default user. A test that needs another role signs in again before it
        // opens its screen.
        signIn(UserRole::owner, "o1", "Owner");
        user("s1", "Ramesh", UserRole::salesman);
        user("s2", "Gita", UserRole::salesman);
        // The 50 pieces in vans are the product's own total, kept apart from what one salesman
        // holds. Ramesh's share comes from his movements, 10 loaded less 4 sold, so 6.
        putProduct("rice", "Rice", 100, 50, {{"Carton", 12, 0}});
        putProduct("oil", "Oil", 0, 0);
        // Ramesh: loaded 10 rice and 3 oil, sold 4 rice; Gita: loaded 2 oil.
        move("m1", "s1", "Ramesh", VanTransactionType::loading, DateTime::local(2025, 3, 4, 8), {{"rice", 10}, {"oil", 3}});
        move("m2", "s2", "Gita", VanTransactionType::loading, DateTime::local(2025, 3, 4, 9), {{"oil", 2}});
        sale("a1", "s1", DateTime::local(2025, 3, 4, 12), "rice", 4);
    }
    ~VanTripReportScreensTest() override {
        // Opened first so that a read still held by the gate can finish. The pages are then
        // swapped for an empty widget while the services they point to are still alive, because
        // the members are destroyed only after this body ends.
        gate->open();
        ui.navigator->clearAndPushPage(new QWidget);
        settle();
    }

    // Replaces the user of the shared session in place. It opens no page, so call it before open()
    // for the screen to start with the new role.
    void signIn(UserRole role, const std::string& id, const std::string& name) {
        UserModel u = test::userWithRole(role, id, name);
        u.businessId = "B1";
        ui.session.user.reset();
        ui.session.user.emplace(u);
    }
    void user(const std::string& id, const std::string& name, UserRole role) {
        UserModel u = test::userWithRole(role, id, name);
        u.businessId = "B1";
        u.isActive = true;
        db->collection("users").doc(id).set(u.toJson());
    }
    // Prices are the same for all products: bought at 40 and sold at 50. The 40 is what the trip
    // report's load value is worked out from. Units beyond the piece are optional, and Carton with
    // 12 means 12 pieces.
    void putProduct(const std::string& id, const std::string& name, std::int64_t godown, std::int64_t van,
                    std::vector<SellingUnit> units = {}) {
        ProductModel p;
        p.id = id;
        p.businessId = "B1";
        p.name = name;
        p.category = "Grains";
        p.unit = "piece";
        p.purchasePrice = 40;
        p.salesPrice = 50;
        p.godownStock = godown;
        p.vanStock = van;
        p.sellingUnits = std::move(units);
        db->collection("products").doc(id).set(p.toJson());
    }
    // Writes the movement document alone and leaves the product's godown and van stock as they
    // were, so the seeded totals need not agree with the movements.
    void move(const std::string& id, const std::string& salesman, const std::string& name, VanTransactionType type,
              const DateTime& when, std::vector<std::pair<std::string, std::int64_t>> items) {
        VanTransactionModel t;
        t.id = id;
        t.businessId = "B1";
        t.type = type;
        t.salesmanId = salesman;
        t.salesmanName = name;
        t.transactionDate = when;
        t.createdAt = when;
        // The empty third field is followed by the quantity in pieces. Any id other than rice gets
        // the name Oil, which is enough for the two seeded products.
        for (auto& [p, q] : items) t.items.push_back({p, p == "rice" ? "Rice" : "Oil", "", q});
        db->collection("van_transactions").doc(id).set(t.toJson());
    }
    // A fully paid cash sale in pieces: quantity and baseQuantity are equal, and 4 pieces at 50
    // give a total and cash received of 200.
    void sale(const std::string& id, const std::string& salesman, const DateTime& when, const std::string& product,
              double quantity) {
        SalesModel s;
        s.id = id;
        s.businessId = "B1";
        s.invoiceNumber = "INV-" + id;
        s.salesmanId = salesman;
        s.createdByRole = "salesman";  // his own sale, from the van
        s.saleDate = when;
        s.customerName = "Shop";
        SalesLineItem l;
        l.productId = product;
        l.productName = "Rice";
        l.quantity = quantity;
        l.baseQuantity = quantity;
        l.unitPrice = 50;
        s.lineItems = {l};
        s.totalAmount = 50 * quantity;
        s.cashReceived = s.totalAmount;
        s.paymentStatus = PaymentStatus::paid;
        db->collection("sales").doc(id).set(s.toJson());
    }
    template <class W>
    W* open() {
        // The navigator is given the page, and the raw pointer returned is for looking at it while
        // it stays there. settle() runs before returning, so the first load is expected to be
        // done; a test that needs to act during that load must push the page itself.
        auto* w = new W(ui.ctx);
        ui.navigator->pushPage(w, true);
        settle();
        return w;
    }
    template <class W = QWidget>
    static W* find(QWidget* root, const char* name) {
        // A null root gives null as well, so a failed lookup can be passed on to the next one. The
        // failure is recorded without stopping the test, so callers that go on to use the pointer
        // for several steps assert on it themselves.
        auto* w = root ? root->findChild<W*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void click(QWidget* root, const char* name) {
        auto* b = find<QAbstractButton>(root, name);
        // An ASSERT inside a helper returns from the helper alone. The test carries on after a
        // missing button, with the failure recorded.
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    static QStringList texts(QWidget* root, const char* name) {
        QStringList out;
        // Searches the whole subtree and takes hidden labels too. The raw text is returned, so
        // rich text comes back with its tags.
        for (auto* l : root->findChildren<QLabel*>(QString::fromLatin1(name))) out << l->text();
        return out;
    }
    static bool shown(QWidget* root, const char* name) {
        auto* w = root->findChild<QWidget*>(QString::fromLatin1(name));
        // A widget that was never made counts as not shown, just like one that is hidden.
        // isHidden() looks at the widget's own state, so a hidden parent does not change the
        // answer.
        return w && !w->isHidden();
    }
    std::vector<VanTransactionModel> stored() {
        std::vector<VanTransactionModel> out;
        const QuerySnapshot snap = db->collection("van_transactions").get();
        for (const auto& d : snap.docs()) {
            Json map = d.data();
            // The id is the document's key, so it is put into the map before the model is read
            // from it.
            map["id"] = d.id();
            out.push_back(VanTransactionModel::fromJson(map));
        }
        return out;
    }
    static void chooseRow(QDialog* picker, const QString& name) {
        auto* list = find<QListWidget>(picker, "vanPickerList");
        ASSERT_NE(list, nullptr);
        QListWidgetItem* row = nullptr;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith(name)) row = list->item(i);
        ASSERT_NE(row, nullptr) << name.toStdString();
        // The signal is emitted by hand, so the row need not be scrolled into view or hit with the
        // mouse.
        emit list->itemClicked(row);
    }
    // Through the sheet and the picker: one product in the given unit.
    void pickInSheet(QDialog* sheet, const QString& name, const QString& quantity, int unit = 0) {
        // Leaves the sheet open with the product added, ready for its confirm button. Unit 0 is
        // the single piece and 1 is the first larger unit, so a quantity of 0.5 with unit 1 means
        // half a carton of rice.
        click(sheet, "vanSheetAdd");
        auto* picker = find<QDialog>(sheet, "vanProductPicker");
        ASSERT_NE(picker, nullptr);
        chooseRow(picker, name);
        find<QComboBox>(picker, "vanPickerUnit")->setCurrentIndex(unit);
        find<QLineEdit>(picker, "vanPickerQuantity")->setText(quantity);
        click(picker, "vanPickerAdd");
    }

    // The order of these members matters, since they are destroyed from the bottom up: services go
    // before the wrappers and database they refer to, the database before the window, and the
    // directory last, once the database file in it is no longer in use.
    QTemporaryDir dir;
    test::UiFixture ui;
    std::unique_ptr<SqliteDocumentDatabase> db;
    std::unique_ptr<test::QueryGate> gate;
    std::unique_ptr<test::FailingDatabase> failing;
    std::unique_ptr<FirestoreService> fs;
    std::unique_ptr<LocalStorageService> local;
    std::unique_ptr<ProductService> products;
    std::unique_ptr<VanService> vans;
};

TEST_F(VanTripReportScreensTest, ASalesmanSeesHisOwnVanOnlyWithoutButtons) {
    signIn(UserRole::salesman, "s2", "Gita");
    // Reading the salesmen would now fail and raise a message, so the empty snack bar below shows
    // that the page took the salesman from the session instead.
    failing->failing = "users";  // he reads no salesmen at all
    auto* screen = open<VanStockReportScreen>();
    ASSERT_TRUE(screen->selectedSalesman());
    EXPECT_EQ(screen->selectedSalesman()->id, "s2");
    EXPECT_FALSE(shown(screen, "vanSalesmanPicker"));
    EXPECT_FALSE(shown(screen, "vanLoadButton"));
    EXPECT_FALSE(shown(screen, "vanUnloadButton"));
    EXPECT_EQ(SnackBar::currentText(ui.window.get()), QString());
    EXPECT_EQ(texts(screen, "vanStockName"), QStringList{"Oil"});
    EXPECT_EQ(texts(screen, "vanStockParts"), QStringList{"<b style=\"color:#1976d2\">2 pcs</b>"});
    // Called directly because the buttons are hidden: the role has to be checked in the method as
    // well, not just in the layout.
    screen->showLoadUnloadDialog(true);  // refused: no sheet
    settle();
    EXPECT_EQ(screen->findChild<QDialog*>("vanLoadSheet"), nullptr);
}

TEST_F(VanTripReportScreensTest, EarlierDaysAreReadOnlyWhenAskedFor) {
    // Ramesh also sold in January, more than a fortnight before his newest day.
    sale("old1", "s1", DateTime::local(2025, 1, 10, 12), "rice", 1);
    sale("old2", "s1", DateTime::local(2025, 1, 9, 12), "rice", 2);
    auto* screen = open<VanStockReportScreen>();
    ASSERT_EQ(screen->selectedSalesman()->id, "s1");
    EXPECT_EQ(texts(screen, "vanDayTitle"), QStringList{"Tue, Mar 4, 2025 (2081 Falgun 20)"});
    EXPECT_EQ(texts(screen, "vanDaySubtitle"), QStringList{"Loaded: 13 | Sold: 4 | Returned: 0"});
    // What the van holds is the whole history's: 10 rice and 3 oil loaded, 4 rice sold.
    EXPECT_EQ(texts(screen, "vanStockName"), (QStringList{"Oil", "Rice"}));

    click(screen, "vanMoreDays");
    // One click crosses the empty weeks and brings both January days, newest first, below the day
    // already shown.
    EXPECT_EQ(texts(screen, "vanDayTitle"),
              (QStringList{"Tue, Mar 4, 2025 (2081 Falgun 20)", "Fri, Jan 10, 2025 (2081 Poush 26)",
                           "Thu, Jan 9, 2025 (2081 Poush 25)"}));
    EXPECT_EQ(texts(screen, "vanDaySubtitle").last(), "Loaded: 0 | Sold: 2 | Returned: 0");
    EXPECT_FALSE(shown(screen, "vanMoreDays"));  // nothing older
}

TEST_F(VanTripReportScreensTest, ButtonsFollowTheRolesOfTheVanPages) {
    struct Case {
        UserRole role;
        bool load, unload;
    };
    for (const Case c : {Case{UserRole::accountant, true, false}, Case{UserRole::storekeeper, true, true},
                         Case{UserRole::owner, true, true}}) {
        // Names the role in a failure message, since all three cases run through the same lines.
        SCOPED_TRACE(static_cast<int>(c.role));
        signIn(c.role, "k1", "Someone");
        auto* screen = open<VanStockReportScreen>();
        // Ramesh comes first although Gita sorts before him by name. Later tests rely on this
        // order when they pick Gita by index 1.
        EXPECT_EQ(screen->selectedSalesman()->id, "s1");  // the first salesman
        EXPECT_TRUE(shown(screen, "vanSalesmanPicker"));
        EXPECT_EQ(shown(screen, "vanLoadButton"), c.load);
        EXPECT_EQ(shown(screen, "vanUnloadButton"), c.unload);
        // Popped so that the next role gets a newly built page with its own buttons.
        ui.navigator->pop(screen);
        settle();
    }
}

TEST_F(VanTripReportScreensTest, ALoadStoresOneTransactionByTheSignedInUserAndReloads) {
    signIn(UserRole::storekeeper, "k1", "Hari");
    auto* screen = open<VanStockReportScreen>();
    ASSERT_EQ(screen->report().currentVanStock.at("rice"), 6);
    click(screen, "vanLoadButton");
    auto* sheet = find<QDialog>(screen, "vanLoadSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(find<QLabel>(sheet, "vanSheetSubtitle")->text(), "Transfer stock from Godown to Ramesh's Van");
    // Nothing has been picked yet, and an empty load cannot be confirmed.
    EXPECT_FALSE(find<QPushButton>(sheet, "vanSheetConfirm")->isEnabled());
    // Oil has no godown stock: never offered.
    click(sheet, "vanSheetAdd");
    auto* picker = find<QDialog>(sheet, "vanProductPicker");
    auto* list = find<QListWidget>(picker, "vanPickerList");
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().startsWith("Rice\nGrains • Rs.50.00"));
    click(picker, "vanPickerCancel");
    pickInSheet(sheet, "Rice", "0.5", 1);  // half a carton of 12
    // The line keeps the quantity as entered and adds its value in pieces: 0.5 of 12 is 6. Those 6
    // are what gets stored and what the godown loses.
    EXPECT_EQ(texts(sheet, "vanSheetLineInfo"), QStringList{"Godown: 100 • Qty: 0.5 Carton (6 piece)"});
    // The button counts products, not pieces, so 6 pieces of rice are one item.
    EXPECT_EQ(find<QPushButton>(sheet, "vanSheetConfirm")->text(), "Load Van (1 items)");
    click(sheet, "vanSheetConfirm");
    settle();

    const auto all = stored();
    // The two seeded movements and the new one. A second document here would mean that the click
    // was stored twice.
    ASSERT_EQ(all.size(), 3u);
    // Found by its creator, which the seeded movements leave unset, so the order in which
    // documents come back does not matter.
    const auto it = std::find_if(all.begin(), all.end(), [](const auto& t) { return t.createdBy == "k1"; });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->type, VanTransactionType::loading);
    EXPECT_EQ(it->salesmanId, "s1");
    ASSERT_EQ(it->items.size(), 1u);
    EXPECT_EQ(it->items[0].quantity, 6);
    // The 6 he held plus the 6 just loaded, which shows that the report was read again after the
    // save.
    EXPECT_EQ(screen->report().currentVanStock.at("rice"), 12);
    EXPECT_EQ(SnackBar::currentText(ui.window.get()), "Van loaded successfully (1 products)");
    // 100 less 6: the same save also took the pieces out of the godown.
    EXPECT_EQ(fs->getProductById("rice")->godownStock, 94);
}

TEST_F(VanTripReportScreensTest, AnUnloadAboveThatSalesmansStockIsRefusedBeforeTheCall) {
    // Rice's van stock over all vans is 50; Ramesh holds 6.
    signIn(UserRole::owner, "o1", "Owner");
    auto* screen = open<VanStockReportScreen>();
    click(screen, "vanUnloadButton");
    auto* sheet = find<QDialog>(screen, "vanLoadSheet");
    ASSERT_NE(sheet, nullptr);
    click(sheet, "vanSheetAdd");
    auto* picker = find<QDialog>(sheet, "vanProductPicker");
    auto* list = find<QListWidget>(picker, "vanPickerList");
    ASSERT_EQ(list->count(), 2);  // rice and oil, both in his van
    chooseRow(picker, "Rice");
    // The limit is the salesman's own 6 and not the product's 50, or he could hand back goods that
    // lie in another van.
    EXPECT_EQ(find<QLabel>(picker, "vanPickerStock")->text(), "Van Stock: 6 piece");
    find<QLineEdit>(picker, "vanPickerQuantity")->setText(QStringLiteral("7"));
    click(picker, "vanPickerAdd");
    EXPECT_EQ(find<QLabel>(picker, "vanPickerError")->text(), "Insufficient stock! Available: 6 piece");
    // The picker stays open on a refusal so that the quantity can be corrected in place.
    EXPECT_TRUE(picker->isVisible());
    // Checked again at each edit, and gone once the quantity reads right.
    find<QLineEdit>(picker, "vanPickerQuantity")->setText(QStringLiteral("0x10"));
    EXPECT_TRUE(find<QLabel>(picker, "vanPickerError")->text().contains("Quantity"));
    // A Devanagari six is read as 6, which equals the stock: taking out exactly everything is
    // allowed.
    find<QLineEdit>(picker, "vanPickerQuantity")->setText(QStringLiteral("६"));
    EXPECT_TRUE(find<QLabel>(picker, "vanPickerError")->isHidden());
    click(picker, "vanPickerCancel");
    click(sheet, "vanSheetAdd");
    // Switched the unit to a carton (12) after picking: refused too.
    picker = sheet->findChildren<QDialog*>("vanProductPicker").last();
    chooseRow(picker, "Rice");
    find<QComboBox>(picker, "vanPickerUnit")->setCurrentIndex(1);
    // No quantity is typed into this new picker, so the check works on what the field starts with.
    // One carton alone is 12 pieces, more than his 6.
    click(picker, "vanPickerAdd");
    EXPECT_EQ(find<QLabel>(picker, "vanPickerError")->text(), "Insufficient stock! Available: 6 piece");
    // Still the two seeded movements: the refusals happened before anything was written.
    EXPECT_EQ(stored().size(), 2u);

    // Six go back; the stock card then holds only his oil.
    find<QComboBox>(picker, "vanPickerUnit")->setCurrentIndex(0);
    find<QLineEdit>(picker, "vanPickerQuantity")->setText(QStringLiteral("6"));
    click(picker, "vanPickerAdd");
    click(sheet, "vanSheetConfirm");
    settle();
    EXPECT_EQ(stored().size(), 3u);
    // At zero the product leaves the map altogether instead of staying with a count of 0, so
    // at("rice") would throw here.
    EXPECT_FALSE(screen->report().currentVanStock.contains("rice"));
    EXPECT_EQ(texts(screen, "vanStockName"), QStringList{"Oil"});
}

TEST_F(VanTripReportScreensTest, ASalesmanChangedDuringASlowLoadNeverShowsTheEarlierFigures) {
    signIn(UserRole::owner, "o1", "Owner");
    auto* screen = open<VanStockReportScreen>();
    ASSERT_EQ(screen->selectedSalesman()->id, "s1");
    // Ramesh again, held at his days (read after his van's figure, from the
    // window's thread); then Gita, who loads at once.
    gate->close("van_transactions", "salesmanId", "s1");
    // Starts a second load for Ramesh while his first figures are on the page. The gate matches
    // his id, so Gita's query passes.
    screen->loadReportData();
    // Waits up to about 5 seconds while events keep running, because the part of the load before
    // the held query has to finish first.
    for (int i = 0; i < 1000 && !gate->anyWaiting(); ++i) QTest::qWait(5);
    ASSERT_TRUE(gate->anyWaiting());
    auto* picker = find<QComboBox>(screen, "vanSalesmanPicker");
    ASSERT_EQ(picker->count(), 2);
    // setCurrentIndex() does not emit activated(), which stands for a choice by the user, so the
    // signal is sent separately.
    picker->setCurrentIndex(1);
    emit picker->activated(1);
    // Polls the loading flag for up to about a second, as Ramesh's read is still held at this
    // point. Gita's figures have to arrive without waiting for it.
    for (int i = 0; i < 100 && screen->isLoading(); ++i) QTest::qWait(10);
    EXPECT_EQ(screen->selectedSalesman()->id, "s2");
    EXPECT_EQ(screen->report().currentVanStock, (VanStock{{"oil", 2}}));
    // Ramesh's older load now finishes last. Its result must be dropped, so the same checks are
    // made again after it.
    gate->open();
    settle();
    EXPECT_EQ(screen->report().currentVanStock, (VanStock{{"oil", 2}}));
    EXPECT_EQ(texts(screen, "vanStockName"), QStringList{"Oil"});
    EXPECT_FALSE(screen->isLoading());
}

TEST_F(VanTripReportScreensTest, AReadFailureNeverLeavesAnotherSalesmansFigures) {
    signIn(UserRole::owner, "o1", "Owner");
    auto* screen = open<VanStockReportScreen>();
    ASSERT_TRUE(screen->report().currentVanStock.contains("rice"));
    // Set after the first load has succeeded, so there are figures of Ramesh on the page that
    // could wrongly stay under Gita's name.
    failing->failing = "van_transactions";
    screen->chooseSalesman(1);
    settle();
    EXPECT_TRUE(SnackBar::currentText(ui.window.get()).startsWith("Error loading report: "))
        << SnackBar::currentText(ui.window.get()).toStdString();
    EXPECT_TRUE(screen->report().currentVanStock.empty());
    EXPECT_TRUE(shown(screen, "vanEmpty"));
}

// ---- Trip report ---------------------------------------------------------------------

TripModel screenTrip(const std::string& id, const std::string& salesman, const std::string& name,
                     const DateTime& start, double sales) {
    // A closed trip of 8 hours, so a start at 08:00 ends at 16:00. Tests change the fields they
    // need before storing it.
    TripModel t;
    t.id = id;
    t.businessId = "B1";
    t.salesmanId = salesman;
    t.salesmanName = name;
    t.status = TripStatus::completed;
    t.startTime = start;
    // The sum is done in 64 bits, since 28,800 seconds in microseconds does not fit into 32.
    t.endTime = start.addMicros(8LL * 3600 * DateTime::kMicrosPerSecond);
    t.totalSales = sales;
    return t;
}

TEST_F(VanTripReportScreensTest, TripFiltersChangedDuringASlowLoadShowOnlyTheLastFilter) {
    // Today is fixed so that the range the page opens with covers the trips of March 4 and 5
    // whenever the test is run.
    const clock::ScopedNow now(DateTime::local(2025, 3, 20, 12));
    TripModel ram = screenTrip("t1", "s1", "Ramesh", DateTime::local(2025, 3, 4, 8), 200);
    // The second id has no stored sale. The sales tile still counts both ids and shows 2, while
    // the paid count and the customer list come from the one sale found.
    ram.saleIds = {"a1", "deleted"};
    ram.cashShortage = 0.51;
    db->collection("trips").doc("t1").set(ram.toJson());
    db->collection("trips").doc("t2").set(screenTrip("t2", "s2", "Gita", DateTime::local(2025, 3, 5, 8), 900).toJson());

    gate->close("trips", "salesmanId", "");  // all salesmen: held
    // Pushed without open(), because its settle() would come before the filter can be changed
    // under the held load.
    auto* screen = new TripReportScreen(ui.ctx);
    ui.navigator->pushPage(screen, true);
    gate->waitForAQuery();
    screen->setSalesmanFilter(std::string("s1"));
    for (int i = 0; i < 100 && screen->isLoading(); ++i) QTest::qWait(10);
    // Lets the load for all salesmen finish after the filtered one. Had it been accepted, the
    // report would hold two trips, Gita's 900 included.
    gate->open();
    settle();
    ASSERT_EQ(screen->report().trips.size(), 1u);
    EXPECT_EQ(screen->report().trips[0].id, "t1");
    EXPECT_EQ(find<QComboBox>(screen, "tripSalesmanFilter")->currentText(), "Ramesh");
    EXPECT_EQ(find<QLabel>(screen, "tripBannerTrips")->text(), "1");
    EXPECT_EQ(find<QLabel>(screen, "tripBannerSales")->text(), "Rs.200");
    EXPECT_EQ(find<QLabel>(screen, "tripBannerCredit")->text(), "Rs.0");
    EXPECT_TRUE(shown(screen, "tripShortageBadge"));
    click(screen, "tripCardToggle");
    EXPECT_EQ(find<QLabel>(find<QWidget>(screen, "tripTileSales"), "tripTileSalesValue")->text(), "2");
    EXPECT_TRUE(find<QLabel>(screen, "tripPaidCount")->text().endsWith("Cash: 1"));
    // His loading that morning is the trip's load: 10 rice and 3 oil at 40.
    EXPECT_EQ(find<QLabel>(screen, "tripCogsLabel")->text(), "COGS (Load − Return)");
    // 13 pieces at the purchase price of 40 make 520.
    EXPECT_EQ(find<QLabel>(screen, "tripLoadValueValue")->text(), "Rs.520.00");
    EXPECT_EQ(find<QLabel>(screen, "tripCashCheckLabel")->text(), "⚠️ Shortage");
    EXPECT_EQ(texts(screen, "tripSaleCustomer"), QStringList{"Shop"});

    // A salesman sees no filter and only his own trips.
    signIn(UserRole::salesman, "s2", "Gita");
    auto* own = open<TripReportScreen>();
    EXPECT_FALSE(shown(own, "tripSalesmanFilter"));
    ASSERT_EQ(own->report().trips.size(), 1u);
    EXPECT_EQ(own->report().trips[0].id, "t2");
    // A day with no trips.
    own->setStartDate(DateTime::local(2025, 3, 10));
    settle();
    EXPECT_TRUE(shown(own, "tripEmpty"));
    EXPECT_FALSE(shown(own, "tripBanner"));
}

// A trip's totals are written when it closes: until then the report shows
// the sales made on it so far.
TEST_F(VanTripReportScreensTest, AnActiveTripShowsItsSalesSoFar) {
    const clock::ScopedNow now(DateTime::local(2025, 3, 20, 15));
    // Stores a sale of one piece wholly on credit, so its price, total and credit are the same
    // amount and the profit is total less cost.
    auto sold = [&](const std::string& id, const std::string& customer, double total, double cost) {
        SalesModel s;
        s.id = id;
        s.businessId = "B1";
        s.invoiceNumber = "INV-" + id;
        s.salesmanId = "s1";
        s.salesmanName = "Ramesh";
        s.customerId = customer;
        s.customerName = customer == "c1" ? "Ram Kirana" : "Sita Store";
        s.saleDate = DateTime::local(2025, 3, 20, 10);
        SalesLineItem l;
        l.productId = "rice";
        l.productName = "Rice";
        l.quantity = 1;
        l.baseQuantity = 1;
        l.unitPrice = total;
        l.costPrice = cost;
        s.lineItems = {l};
        s.totalAmount = total;
        s.creditAmount = total;
        s.paymentStatus = PaymentStatus::credit;
        db->collection("sales").doc(id).set(s.toJson());
    };
    sold("b1", "c1", 300, 200);
    sold("b2", "c2", 500, 300);
    sold("b3", "c1", 100, 50);
    // The stored total is 0, so any amount the report shows must have been added up from the
    // listed sales.
    TripModel t = screenTrip("t3", "s1", "Ramesh", DateTime::local(2025, 3, 20, 8), 0);
    t.status = TripStatus::active;
    t.endTime.reset();
    t.saleIds = {"b1", "b2", "b3"};
    db->collection("trips").doc("t3").set(t.toJson());

    auto* screen = open<TripReportScreen>();
    screen->setStartDate(DateTime::local(2025, 3, 20));
    settle();
    ASSERT_EQ(screen->report().trips.size(), 1u);
    // 300, 500 and 100 added up.
    EXPECT_EQ(find<QLabel>(screen, "tripBannerSales")->text(), "Rs.900");
    EXPECT_EQ(find<QLabel>(screen, "tripBannerProfit")->text(), "Rs.350");  // 900 - 550 of goods
    EXPECT_EQ(find<QLabel>(screen, "tripBannerCredit")->text(), "Rs.900");
    click(screen, "tripCardToggle");
    // Three sales but two customers, since c1 bought twice.
    EXPECT_EQ(find<QLabel>(find<QWidget>(screen, "tripTileCustomers"), "tripTileCustomersValue")->text(), "2");
    EXPECT_EQ(find<QLabel>(find<QWidget>(screen, "tripTileProfit"), "tripTileProfitValue")->text(), "Rs.350");
    EXPECT_EQ(texts(screen, "tripStatusBadge"), QStringList{"ACTIVE"});
    test::keepScreenshots(ui.window.get(), "trip-report-active");
    // This part runs just when pictures are wanted. The window gets its old size back so that the
    // rest of the test is the same either way.
    if (qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS")) {
        // The page lays its cards out again for a narrow window: let it, then keep it.
        const QSize wide = ui.window->size();
        ui.window->resize(420, wide.height());
        settle();
        click(screen, "tripCardToggle");
        ui.window->grab().save(QDir(qEnvironmentVariable("TALLYVO_ARTIFACTS")).filePath("trip-report-active-narrow.png"));
        ui.window->resize(wide);
        settle();
    }

    // Closed, the trip's own totals stand.
    t.status = TripStatus::completed;
    t.endTime = DateTime::local(2025, 3, 20, 18);
    t.totalSales = 800;
    t.customerCount = 5;
    // Works out the figures directly from the changed trip in memory and the sales the screen has
    // already loaded, with nothing stored or read again.
    const tr::TripFigures closed = tr::figuresOf(t, screen->report().tripSales.at("t3"), {});
    EXPECT_DOUBLE_EQ(closed.sales, 800);
    EXPECT_EQ(closed.customers, 5u);
    // The trip's own 800 less the 550 that the goods of its sales cost. Sales and customers come
    // from the closed trip, the cost still from the sales.
    EXPECT_DOUBLE_EQ(closed.profit, 250);
}

TEST_F(VanTripReportScreensTest, AYearOfTripsMakesItsCardsAsTheListScrolls) {
    const clock::ScopedNow now(DateTime::local(2025, 12, 30, 12));
    auto batch = db->batch();
    for (int i = 0; i < 95; ++i) {
        // One trip a day from January 1, so the last of the 95 falls on April 5.
        const std::string id = "t" + std::to_string(i);
        batch.set(db->collection("trips").doc(id),
                  screenTrip(id, "s1", "Ramesh", DateTime::local(2025, 1, 1, 8).addDays(i), 100).toJson());
    }
    batch.commit();
    auto* screen = open<TripReportScreen>();
    screen->setStartDate(DateTime::local(2025, 1, 1));
    settle();
    ASSERT_EQ(screen->report().trips.size(), 95u);
    EXPECT_EQ(find<QLabel>(screen, "tripBannerTrips")->text(), "95");
    // Counts the cards anew at each call, as the list makes more of them while it is scrolled.
    const auto cards = [&] { return screen->findChildren<QWidget*>(QStringLiteral("tripCard")).size(); };
    EXPECT_LT(cards(), 95);
    EXPECT_GE(cards(), 1);
    QScrollBar* bar = find<QScrollArea>(screen, "tripReportScroll")->verticalScrollBar();
    for (int i = 0; i < 20 && cards() < 95; ++i) {
        // The maximum is read again in each round because added cards make the page longer. Twenty
        // rounds are the limit, so a list that stops growing fails the check below instead of
        // looping forever.
        bar->setValue(bar->maximum());
        settle();
    }
    EXPECT_EQ(cards(), 95);
    // A new load starts again from the first page.
    screen->setStartDate(DateTime::local(2025, 3, 1));
    settle();
    // 31 days of March and 5 of April. The cards of the earlier range must be gone too, or the
    // count below would be over 36.
    ASSERT_EQ(screen->report().trips.size(), 36u);
    EXPECT_LT(cards(), 36);
}

}  // namespace
}  // namespace tallyvo
