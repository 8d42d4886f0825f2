// The godown page, the low-stock alerts, van loading and return and the
// storekeeper's home through their widgets, over a temporary database that
// can lose a commit's answer.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "components/role_based_shell.h"
#include "components/snack_bar.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/inventory/godown_stock_screen.h"
#include "screens/inventory/low_stock_alerts_screen.h"
#include "screens/inventory/stock_adjustment_approval_screen.h"
#include "screens/inventory/storekeeper_dashboard.h"
#include "screens/inventory/van_move_screen.h"
#include "screens/screen_routes.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/product_service.h"
#include "services/van_service.h"
#include "support/faulty_database.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;

// Runs the stock, van and storekeeper screens against a real SQLite store in a temporary folder.
// The services reach that store through a faulty wrapper, while the helpers here write and read it
// directly, so a test can arrange data and check results apart from the path under test. A test
// puts its documents in place, signs in the role it needs, opens a page through the navigator and
// then works the widgets by object name. What the page did is judged by its labels, by the snack
// text and by the stored documents.
class GodownVanScreensTest : public ::testing::Test {
protected:
    GodownVanScreensTest() : ui(1200, 800) {
        db = std::make_unique<SqliteDocumentDatabase>(dir.path().toStdString(), "godown");
        faulty = std::make_unique<testing::FaultyDatabase>(*db);
        fs = std::make_unique<FirestoreService>(*faulty, ui.session);
        // The device's own storage gets a subfolder of the same temporary directory, beside the
        // database, and is initialised before the product service receives it.
        local = std::make_unique<LocalStorageService>(dir.path().toStdString() + "/device");
        local->init();
        products = std::make_unique<ProductService>(*fs, *local);
        vans = std::make_unique<VanService>(*fs, *products);
        // The context takes plain pointers to what the fixture owns, so a page may use them no
        // longer than the fixture's members live.
        ui.ctx.firestore = fs.get();
        ui.ctx.localStorage = local.get();
        ui.ctx.products = products.get();
        ui.ctx.vans = vans.get();
        ui.ctx.pages = &pages;
        ui.ctx.consolePages = &console;
        registerScreenRoutes(ui.routes);
        registerScreenPages(pages);
        registerConsolePages(console);
        signIn(UserRole::storekeeper, "k1", "Hari");
        user("s1", "Ramesh", UserRole::salesman);
        user("s2", "Gita", UserRole::salesman);
    }
    ~GodownVanScreensTest() override {
        // Members are destroyed after this body, the services before the ui. Putting an empty
        // widget in place of the open pages here takes the screens down while the services they
        // point to still exist.
        ui.navigator->clearAndPushPage(new QWidget);
        settle();
    }

    // Replaces the signed-in user, the storekeeper Hari from the constructor included. The
    // business B1 is the one every stored product and user carries. The tests here sign in before
    // they open the page, so the page is built for that role.
    void signIn(UserRole role, const std::string& id, const std::string& name) {
        UserModel u = test::userWithRole(role, id, name);
        u.businessId = "B1";
        ui.session.user.reset();
        ui.session.user.emplace(u);
    }
    // Stores an active user straight in the database. The constructor adds Ramesh as s1 and Gita
    // as s2 this way, and they are the names the salesman picker offers.
    void user(const std::string& id, const std::string& name, UserRole role) {
        UserModel u = test::userWithRole(role, id, name);
        u.businessId = "B1";
        u.isActive = true;
        db->collection("users").doc(id).set(u.toJson());
    }
    // The price is stored as the purchase price, the figure the godown valuation multiplies by the
    // stock. With the defaults a product has an empty van and a reorder level of 10.
    void putProduct(const std::string& id, const std::string& name, std::int64_t godown, std::int64_t van = 0,
                    std::int64_t reorder = 10, const std::string& category = "Grains", double price = 10) {
        ProductModel p;
        p.id = id;
        p.businessId = "B1";
        p.name = name;
        p.category = category;
        p.unit = "box";
        p.purchasePrice = price;
        p.godownStock = godown;
        p.vanStock = van;
        p.reorderLevel = reorder;
        p.createdAt = DateTime::local(2025, 1, 1);
        p.updatedAt = p.createdAt;
        db->collection("products").doc(id).set(p.toJson());
    }
    // Reads past the faulty wrapper and past the services, so it shows what was really committed.
    // A missing document gives a default Json instead of an error.
    Json stored(const std::string& collection, const std::string& id) {
        const auto snap = db->collection(collection).doc(id).get();
        return snap.exists() ? snap.data() : Json();
    }
    // Gives null when the page on top is of another type, which makes the null check in the tests
    // a check of the navigation as well.
    template <class W>
    W* top() {
        settle();
        return qobject_cast<W*>(ui.navigator->topPage());
    }
    // Records a failure for a missing widget but does not stop the test, and returns null. A
    // caller that goes on to use the pointer needs its own ASSERT first. A null root is reported
    // the same way.
    template <class W = QWidget>
    static W* find(QWidget* root, const char* name) {
        auto* w = root ? root->findChild<W*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QString text(QWidget* root, const char* name) {
        auto* l = find<QLabel>(root, name);
        return l ? l->text() : QString();
    }
    // Keeps the order in which findChildren returns the labels. The tests compare whole lists, so
    // they check the order of the cards along with their texts.
    static QStringList texts(QWidget* root, const char* name) {
        QStringList out;
        for (auto* l : root->findChildren<QLabel*>(QString::fromLatin1(name))) out << l->text();
        return out;
    }
    // The index picks among buttons that share a name, as those on repeated cards do. A failed
    // ASSERT leaves only this helper, and the calling test carries on.
    static void click(QWidget* root, const char* name, int index = 0) {
        auto all = root->findChildren<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_GT(all.size(), index) << name;
        QTest::mouseClick(all[index], Qt::LeftButton);
        settle();
    }
    QString snack() { return SnackBar::currentText(ui.window.get()); }

    // Through the product dialog: picks the row whose text starts with
    // `name`, types the quantity and presses the add button.
    void addThroughDialog(VanMoveScreen* screen, const QString& name, const QString& quantity) {
        // A refused quantity leaves the dialog open with its error, so the caller has to cancel it
        // before opening the next one; otherwise a search by name could find the old dialog.
        click(screen, "addVanProduct");
        auto* dialog = find<QDialog>(screen, "vanProductDialog");
        ASSERT_NE(dialog, nullptr);
        auto* list = find<QListWidget>(dialog, "vanProductList");
        QListWidgetItem* row = nullptr;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith(name)) row = list->item(i);
        ASSERT_NE(row, nullptr) << name.toStdString();
        // The list's signal is emitted by hand, so the row need not be scrolled into view or hit
        // by the mouse.
        emit list->itemClicked(row);
        auto* field = find<QLineEdit>(dialog, "vanQuantityField");
        field->setText(quantity);
        click(dialog, "vanDialogAdd");
    }
    void chooseSalesman(VanMoveScreen* screen, const QString& name) {
        auto* box = find<QComboBox>(screen, "salesmanPicker");
        const int at = box->findText(name);
        ASSERT_GE(at, 0);
        box->setCurrentIndex(at);
        // Qt emits activated only when the user makes the choice, not for setCurrentIndex, so the
        // signal is sent by hand for the screen to react. The category and sort boxes are driven
        // the same way below.
        emit box->activated(at);
        settle();
    }

    // Members go in reverse order of declaration: the services first, then the wrapper, then the
    // database it refers to, then the folder with its files, and the ui last. Moving a member can
    // leave one holding a reference to something already gone.
    test::UiFixture ui;
    QTemporaryDir dir;
    PageRegistry pages;
    ConsolePageTable console;
    std::unique_ptr<SqliteDocumentDatabase> db;
    std::unique_ptr<testing::FaultyDatabase> faulty;
    std::unique_ptr<FirestoreService> fs;
    std::unique_ptr<LocalStorageService> local;
    std::unique_ptr<ProductService> products;
    std::unique_ptr<VanService> vans;
};

// At 420 pixels the storekeeper's valuation stays whole inside the window:
// its caption wraps, its figure is never cut at the edge.
TEST_F(GodownVanScreensTest, TheValuationFitsANarrowWindow) {
    putProduct("p1", "Basmati Rice 25kg", 11701, 0, 10, "Rice", 2999.70);
    putProduct("p2", "Sunflower Oil 15 L", 2, 0, 10, "Oil", 1.5);
    signIn(UserRole::storekeeper, "k1", "Hari");
    ui.window->resize(420, 800);
    ui.navigator->clearAndPush("/inventory/godown");
    auto* screen = top<GodownStockScreen>();
    ASSERT_NE(screen, nullptr);
    settle();
    auto* valuation = find<QLabel>(screen, "godownValuation");
    // The value is 11701 x 2999.70 + 2 x 1.5 = 35,099,492.70, shown rounded to whole rupees. In
    // the narrow window the figure stands on a line of its own, after a line break in the text.
    EXPECT_EQ(valuation->text(), "All Godown Stock Valuation:\nRs.35,099,493");
    // The label's corner is translated into window coordinates, since its own geometry is relative
    // to its parent and would not show whether it runs past the window's edge.
    const QRect at(valuation->mapTo(ui.window.get(), QPoint(0, 0)), valuation->size());
    EXPECT_LE(at.right(), 420);
    EXPECT_GE(at.left(), 0);
    // The widest word, the figure, has room on its line.
    EXPECT_GE(valuation->contentsRect().width(), valuation->fontMetrics().horizontalAdvance("Rs.35,099,493"));
    EXPECT_GE(valuation->width(), valuation->minimumSizeHint().width());
    test::keepScreenshots(ui.window.get(), QStringLiteral("godown-valuation-420"));
    // Wide, it is one line again.
    ui.window->resize(1280, 800);
    settle();
    EXPECT_EQ(valuation->text(), "All Godown Stock Valuation: Rs.35,099,493");
    // At a width of 10000 the text cannot wrap, so equal heights mean that it takes one line at
    // its real width too.
    EXPECT_EQ(valuation->heightForWidth(valuation->width()), valuation->heightForWidth(10000));
}

// The units are godown stock alone, negative stock included: 100 + 10 + 9 - 3 = 116, without the 5
// Pepsi in the van. By name the rows run Coke, Mango Achar, Old Stock, Pepsi. Coke with 10 against
// a level of 10 is still in stock, 9 is low, and -3 counts as out but not as low.
TEST_F(GodownVanScreensTest, TheGodownPageCountsAllAndShowsWhatItsFiltersLeave) {
    putProduct("p1", "Pepsi", 100, 5, 10, "Beverages", 20);
    putProduct("p2", "Coke", 10, 0, 10, "Beverages", 150);
    putProduct("p3", "Mango Achar", 9, 0, 10, "Achar", 50);
    putProduct("p4", "Old Stock", -3, 0, 10, "", 1);
    signIn(UserRole::accountant, "a1", "Gita");
    ui.navigator->clearAndPush("/inventory/godown");
    auto* screen = top<GodownStockScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(text(screen, "summaryProducts"), "4");
    EXPECT_EQ(text(screen, "summaryUnits"), "116");
    EXPECT_EQ(text(screen, "summaryLow"), "1");
    EXPECT_EQ(text(screen, "summaryOut"), "1");
    EXPECT_EQ(texts(screen, "godownBadge"), (QStringList{"IN STOCK", "LOW STOCK", "OUT OF STOCK", "IN STOCK"}));
    EXPECT_EQ(screen->findChild<QWidget*>("godownActions"), nullptr);  // not for an accountant

    auto* category = find<QComboBox>(screen, "godownCategory");
    // The product with an empty category adds no entry, and "All" is sorted in among the names, so
    // Beverages is at index 2 and not next to a leading "All".
    ASSERT_EQ(category->count(), 3);
    EXPECT_EQ(category->itemText(0), "Achar");
    EXPECT_EQ(category->itemText(1), "All");
    category->setCurrentIndex(2);
    emit category->activated(2);
    auto* sort = find<QComboBox>(screen, "godownSort");
    sort->setCurrentIndex(3);  // "Value ↓": 2000 before 1500
    emit sort->activated(3);
    settle();
    EXPECT_EQ(texts(screen, "godownCardName"), (QStringList{"Pepsi", "Coke"}));
    // The valuation covers the shown rows: 100 x 20 + 10 x 150 = 3,500. Once the search leaves
    // Coke alone it drops to 1,500, with the category still applied.
    EXPECT_EQ(text(screen, "godownValuation"), "Beverages Stock Valuation: Rs.3,500");
    EXPECT_EQ(text(screen, "godownShownCount"), "2 products");
    EXPECT_EQ(text(screen, "summaryProducts"), "4");  // the counts stay over all

    find<QLineEdit>(screen, "godownSearch")->setText("p2");  // by id
    settle();
    EXPECT_EQ(texts(screen, "godownCardName"), (QStringList{"Coke"}));
    EXPECT_EQ(text(screen, "godownValuation"), "Beverages Stock Valuation: Rs.1,500");
}

// The export entry answers with a message and stays on the page. The other two push a page on top
// of the godown page, which stays alive underneath, so the same screen pointer serves throughout.
TEST_F(GodownVanScreensTest, TheOwnersActionsLeadToAdjustmentCountingAndApprovals) {
    putProduct("p1", "Rice", 40);
    signIn(UserRole::owner, "o1", "Krishna");
    ui.navigator->clearAndPush("/inventory/godown");
    auto* screen = top<GodownStockScreen>();
    ASSERT_NE(screen, nullptr);
    click(screen, "godownActions");
    auto* sheet = find<QDialog>(screen, "stockActionsSheet");
    ASSERT_NE(sheet, nullptr);
    click(sheet, "actionExportReport");
    EXPECT_EQ(snack(), "Export feature coming soon");
    EXPECT_EQ(ui.navigator->topPage(), screen);

    click(screen, "godownActions");
    click(find<QDialog>(screen, "stockActionsSheet"), "actionApproveAdjustments");
    EXPECT_NE(top<StockAdjustmentApprovalScreen>(), nullptr);
    // The approval page has to go before the next click, because the actions button belongs to the
    // godown page below it.
    ui.navigator->pop(ui.navigator->topPage());
    settle();
    click(screen, "godownActions");
    click(find<QDialog>(screen, "stockActionsSheet"), "actionStockCounting");
    EXPECT_EQ(ui.navigator->topName(), "/stock-counting/tasks");
}

// The alerts weigh godown and van together: 3 + 2 = 5 against 10 is a shortfall of 5, and Salt
// with 50 is not listed. The sale made behind the page must survive the save, so the save may
// touch the reorder level but not write back the stock the page loaded.
TEST_F(GodownVanScreensTest, AReorderLevelSavedWhileASaleMovedStockKeepsTheSale) {
    putProduct("p1", "Rice", 3, 2, 10);
    putProduct("p2", "Salt", 50, 0, 10);
    signIn(UserRole::owner, "o1", "Krishna");
    auto* screen = new LowStockAlertsScreen(ui.ctx);
    ui.navigator->clearAndPushPage(screen);
    settle();
    EXPECT_EQ(texts(screen, "urgencyLabel"), (QStringList{"WARNING"}));
    EXPECT_EQ(text(screen, "shownOfActive"), "1 / 2");
    EXPECT_EQ(text(screen, "shortfall"), "Need 5 box to reach reorder level");

    // A sale of 1 lands while the page shows 3 in the godown.
    fs->incrementProductStock("p1", -1, 0);
    click(screen, "editReorderLevel");
    auto* dialog = find<QDialog>(screen, "reorderDialog");
    ASSERT_NE(dialog, nullptr);
    // The dialog still shows the 3 that the page loaded, though the store already holds 2. A save
    // that wrote the whole loaded product would bring the sold unit back.
    EXPECT_EQ(text(dialog, "reorderCurrentStock"), "Current stock: 5 (Godown: 3, Van: 2)");
    auto* field = find<QLineEdit>(dialog, "reorderField");
    for (const char* bad : {"-1", "abc"}) {
        field->setText(QString::fromLatin1(bad));
        click(dialog, "reorderSave");
        EXPECT_TRUE(dialog->isVisible()) << bad;
    }
    field->setText("4");
    click(dialog, "reorderSave");
    settle();
    const Json p1 = stored("products", "p1");
    EXPECT_EQ(p1["reorderLevel"], 4);
    EXPECT_EQ(p1["godownStock"], 2);  // the sale stays
    EXPECT_EQ(p1["vanStock"], 2);
    EXPECT_EQ(snack(), "Reorder level for Rice set to 4");
    // 4 units against a level of 4: still listed, as LOW.
    EXPECT_EQ(texts(screen, "urgencyLabel"), (QStringList{"LOW"}));
}

TEST_F(GodownVanScreensTest, ALoadRetriedAfterALostAnswerMovesStockOnce) {
    putProduct("rice", "Rice", 30);
    putProduct("none", "Empty", 0);
    // The first hook answers with no position, so the load has to go through without one.
    auto* screen = new VanLoadingScreen(ui.ctx, VanMoveHooks{[] { return std::optional<GeoPosition>(); }, {}});
    // The home page goes underneath first, so that there is a page to return to when a successful
    // load closes this one.
    ui.navigator->clearAndPush("/storekeeper");
    ui.navigator->pushPage(screen);
    settle();

    click(screen, "submitVanMove");
    EXPECT_EQ(snack(), "Please select a salesman");
    chooseSalesman(screen, "Ramesh");
    click(screen, "submitVanMove");
    EXPECT_EQ(snack(), "Please add items to load");

    click(screen, "addVanProduct");
    auto* dialog = find<QDialog>(screen, "vanProductDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(find<QListWidget>(dialog, "vanProductList")->count(), 1);  // nothing without godown stock
    click(dialog, "vanDialogCancel");
    addThroughDialog(screen, "Rice", "31");
    EXPECT_EQ(text(find<QDialog>(screen, "vanProductDialog"), "vanQuantityError"),
              "Insufficient stock! Godown has only 30 box available.");
    click(find<QDialog>(screen, "vanProductDialog"), "vanDialogCancel");
    // Two additions of the same product merge into one line: 6 + 4 = 10, within the 30 in the
    // godown.
    addThroughDialog(screen, "Rice", "6");
    addThroughDialog(screen, "Rice", "4");
    ASSERT_EQ(screen->lines().size(), 1u);
    EXPECT_EQ(texts(screen, "vanLineQuantity"), (QStringList{"Quantity: 10"}));

    // The next commit that touches this collection is carried out, but its caller gets an error.
    // To the screen it looks like a failure, although the stock has already moved.
    faulty->loseAnswerOnce = "van_transactions";
    click(screen, "submitVanMove");
    settle();
    EXPECT_TRUE(snack().startsWith("Error: ")) << snack().toStdString();
    EXPECT_EQ(ui.navigator->topPage(), screen);
    // The screen keeps the transaction's id after the error and uses it again on the retry, which
    // is how the second attempt is recognised as the same load. It is read now because the page
    // leaves the navigator on success.
    const std::string id = screen->pendingTransactionId();
    EXPECT_FALSE(id.empty());

    click(screen, "submitVanMove");
    settle();
    EXPECT_EQ(snack(), "Van loaded successfully!");
    EXPECT_NE(ui.navigator->topPage(), screen);
    // 30 - 10 = 20 in the godown and 10 in the van. Had the retry moved the stock again, they
    // would be 10 and 20.
    EXPECT_EQ(stored("products", "rice")["godownStock"], 20);
    EXPECT_EQ(stored("products", "rice")["vanStock"], 10);
    EXPECT_EQ(db->collection("van_transactions").get().size(), 1u);
    EXPECT_EQ(stored("van_transactions", id)["salesmanId"], "s1");
}

TEST_F(GodownVanScreensTest, AReturnCountsWhatIsListedAgainstHisHolding) {
    putProduct("rice", "Rice", 10, 14);
    putProduct("dal", "Dal", 10, 0);
    // Ramesh holds 10 rice; Gita 4 (the product's van total is 14).
    VanTransactionModel t;
    t.id = "t1";
    t.type = VanTransactionType::loading;
    t.salesmanId = "s1";
    t.items = {{"rice", "Rice", "", 10}};
    t.transactionDate = t.createdAt = DateTime::local(2025, 3, 1, 8);
    Json doc = t.toJson();
    // These documents are written around the service, so the business is added here by hand. The
    // writes move no stock either: the product's van figure of 14 already stands for both loads,
    // 10 + 4.
    doc["businessId"] = "B1";
    db->collection("van_transactions").doc("t1").set(doc);
    // The second load reuses the first one's type and date and changes the id, the salesman and
    // the items.
    t.id = "t2";
    t.salesmanId = "s2";
    t.items = {{"rice", "Rice", "", 4}};
    doc = t.toJson();
    doc["businessId"] = "B1";
    db->collection("van_transactions").doc("t2").set(doc);

    auto* screen = new VanReturnScreen(ui.ctx, VanMoveHooks{[] { return std::optional<GeoPosition>(); }, {}});
    ui.navigator->clearAndPush("/storekeeper");
    ui.navigator->pushPage(screen);
    settle();
    // Nothing can be added until a salesman is chosen, since the limit is what he holds and not
    // the product's van total.
    EXPECT_FALSE(find<QPushButton>(screen, "addVanProduct")->isEnabled());
    chooseSalesman(screen, "Ramesh");
    EXPECT_EQ(text(screen, "holdingTitle"), "Ramesh's Van Stock");
    EXPECT_EQ(texts(screen, "holdingFigure"), (QStringList{"10 box"}));
    addThroughDialog(screen, "Rice", "6");
    // The first 6 are already listed, so of his 10 there are 4 left for this second entry. The 14
    // in the product's van total do not help him.
    addThroughDialog(screen, "Rice", "6");
    auto* dialog = find<QDialog>(screen, "vanProductDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog, "vanQuantityError"), "Insufficient van stock! This salesman only has 4 box available.");
    // Checked again at each edit: another fault replaces it, and it goes once the quantity reads right.
    find<QLineEdit>(dialog, "vanQuantityField")->setText("2.5");
    EXPECT_TRUE(text(dialog, "vanQuantityError").contains("Quantity")) << text(dialog, "vanQuantityError").toStdString();
    // The digit is a Devanagari 4, which the field reads as the number 4, exactly what is left.
    find<QLineEdit>(dialog, "vanQuantityField")->setText("४");
    EXPECT_TRUE(find<QLabel>(dialog, "vanQuantityError")->isHidden());
    click(dialog, "vanDialogCancel");
    addThroughDialog(screen, "Rice", "4");
    EXPECT_EQ(texts(screen, "vanLineQuantity"), (QStringList{"Quantity: 10"}));

    // Choosing another salesman drops the lines.
    chooseSalesman(screen, "Gita");
    EXPECT_TRUE(screen->lines().empty());
    EXPECT_EQ(texts(screen, "holdingFigure"), (QStringList{"4 box"}));
    addThroughDialog(screen, "Rice", "4");
    click(screen, "submitVanMove");
    settle();
    EXPECT_EQ(snack(), "Van stock returned successfully!");
    // Gita's 4 go back: 10 + 4 = 14 in the godown, and 14 - 4 = 10 stay in the van figure, which
    // is what Ramesh still holds.
    EXPECT_EQ(stored("products", "rice")["godownStock"], 14);
    EXPECT_EQ(stored("products", "rice")["vanStock"], 10);
}

TEST_F(GodownVanScreensTest, ASalesmanWithNothingInHisVanHasNothingToReturn) {
    putProduct("rice", "Rice", 10, 0);
    auto* screen = new VanReturnScreen(ui.ctx);
    ui.navigator->clearAndPush("/storekeeper");
    ui.navigator->pushPage(screen);
    settle();
    chooseSalesman(screen, "Gita");
    EXPECT_EQ(text(screen, "holdingEmpty"), "No products in Gita's van to return");
    EXPECT_TRUE(find(screen, "holdingEmpty")->isVisibleTo(screen));
    EXPECT_FALSE(find<QPushButton>(screen, "addVanProduct")->isEnabled());
    // The button still takes a click with nothing listed, and the screen answers with a message in
    // place of a return.
    click(screen, "submitVanMove");
    EXPECT_EQ(snack(), "Please add items to return");
}

TEST_F(GodownVanScreensTest, EveryEntryOfTheStorekeepersMenuBarAndHomeOpensItsPage) {
    putProduct("rice", "Rice", 5);
    putProduct("dal", "Dal", 50, 0);
    ui.navigator->clearAndPush("/storekeeper");
    auto* home = top<StorekeeperDashboard>();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->lowStockCount(), 1u);
    EXPECT_EQ(text(home, "lowStockText"), "1 items are below threshold (10)");

    // Opens one entry from the home page and comes back, so the next call starts from home again.
    // The sidebar is tried at a width of 1200 and the bottom bar at 600. An unregistered route
    // would show up as the not-found page.
    auto opens = [&](const QString& button, bool narrow) {
        ui.resizeTo(narrow ? 600 : 1200);
        settle();
        auto* b = home->findChild<QAbstractButton*>(button);
        ASSERT_NE(b, nullptr) << button.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
        QWidget* page = ui.navigator->topPage();
        EXPECT_NE(page, home) << button.toStdString();
        EXPECT_NE(page->objectName(), "notFoundPage") << button.toStdString();
        // Popping is skipped if the click led nowhere, because that would remove the home page
        // which the following calls still use.
        if (page != home) ui.navigator->pop(page);
        settle();
    };
    const int menuCount = static_cast<int>(home->shell()->menuItems().size());
    EXPECT_EQ(menuCount, 9);  // every entry's page is built
    for (int i = 1; i < menuCount; ++i) opens(QStringLiteral("sidebarMenuItem%1").arg(i), false);
    const int barCount = static_cast<int>(home->shell()->bottomItems().size());
    EXPECT_EQ(barCount, 5);
    // With 5 entries this clicks 1 to 3 and leaves out the first and the last.
    for (int i = 1; i < barCount - 1; ++i) opens(QStringLiteral("bottomNavItem%1").arg(i), true);
    for (const char* card : {"cardLoadVan", "cardReturnVan", "cardVanStock", "cardGodownStock", "cardProducts",
                             "cardStockAdjustment", "cardCountingTasks", "viewLowStock"})
        opens(QString::fromLatin1(card), false);
}

}  // namespace
}  // namespace tallyvo
