// A blind count's whole road through the real screens on a temporary
// database: the owner assigns a category to a storekeeper; the storekeeper
// opens "My Counting Tasks" from his menu, counts without the book figures
// and submits, then asks for one more correction through "Stock
// Adjustment"; the owner approves one adjustment, rejects another, and the
// product list shows the corrected stock. With TALLYVO_ARTIFACTS set, each
// step leaves a picture (wide and narrow, the storekeeper's once in Nepali).

#include <gtest/gtest.h>

#include <map>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "components/role_based_shell.h"
#include "components/snack_bar.h"
#include "core/page_registry.h"
#include "core/theme.h"
#include "l10n/language_provider.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/inventory/stock_adjustment_approval_screen.h"
#include "screens/inventory/stock_adjustment_screen.h"
#include "screens/inventory/stock_counting_form_screen.h"
#include "screens/inventory/stock_counting_list_screen.h"
#include "screens/inventory/stock_counting_task_screen.h"
#include "screens/products/product_list_screen.h"
#include "screens/screen_routes.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/product_service.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;

// Runs the real screens over a SQLite database in a temporary directory, with the services wired
// into the shared UI context by hand. The constructor seeds four products and one storekeeper, and
// the tests then act through clicks and typed text, switching person by replacing the session's
// user. Pages are reached through the navigator, and stored stock is read back from the database
// itself. The window has to go before the services that its pages use, so member order and the
// destructor both matter.
class StockCountWalkthrough : public ::testing::Test {
protected:
    StockCountWalkthrough() : ui_(1200, 800) {
        // Each object is built from the ones before it: the database feeds the Firestore service,
        // which together with the initialised local storage feeds the product service.
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "godown");
        fs_ = std::make_unique<FirestoreService>(*db_, ui_.session);
        local_ = std::make_unique<LocalStorageService>(dir_.path().toStdString() + "/device");
        local_->init();
        products_ = std::make_unique<ProductService>(*fs_, *local_);
        pages_ = std::make_unique<PageRegistry>();
        // The context gets plain pointers while the fixture keeps ownership, so no screen may
        // outlive these members.
        ui_.ctx.firestore = fs_.get();
        ui_.ctx.localStorage = local_.get();
        ui_.ctx.products = products_.get();
        ui_.ctx.pages = pages_.get();
        registerScreenRoutes(ui_.routes);
        registerScreenPages(*pages_);
        ui_.window->setStyleSheet(theme::styleSheet());
        signIn(UserRole::owner, "o1", "Krishna");

        product("rice", "Basmati Rice", "बासमती चामल", "Grains", 120);
        product("atta", "Wheat Flour", "पीठो", "Grains", 80);
        product("maida", "Maida", "", "Grains", 50);
        product("dal", "Masoor Dal", "मसुरो दाल", "Pulses", 36);
        // Written as a bare record because no screen here creates users. The id k1 and business B1
        // must match the later signIn calls, or Hari would be a different person from the one
        // given the task.
        db_->collection("users").doc("k1").set(
            Json{{"name", "Hari Thapa"}, {"role", "storekeeper"}, {"businessId", "B1"}, {"isActive", true}});
    }
    // Members are destroyed in reverse order, so services and database would go before ui_ and its
    // window. Dropping the window first and letting pending events run closes the screens while
    // everything they point to still exists.
    ~StockCountWalkthrough() override {
        ui_.window.reset();
        settle();
    }

    // Replaces the session's user directly, without a login screen. Both people get business B1,
    // the one the seeded products belong to. Call it before opening a page meant for that person.
    void signIn(UserRole role, const std::string& id, const std::string& name) {
        UserModel u = test::userWithRole(role, id, name);
        u.businessId = "B1";
        ui_.session.user.reset();
        ui_.session.user.emplace(u);
    }
    // Stores the product straight in the collection, with opening and godown stock equal. The
    // Nepali name and category may be empty, and the tests use both cases.
    void product(const std::string& id, const std::string& name, const std::string& nepali,
                 const std::string& category, std::int64_t godown) {
        ProductModel p;
        p.id = id;
        p.businessId = "B1";
        p.name = name;
        p.nameNepali = nepali;
        p.category = category;
        p.unit = "kg";
        p.purchasePrice = 90;
        p.salesPrice = 110;
        p.godownStock = godown;
        p.openingStock = godown;
        p.createdAt = DateTime::local(2025, 1, 1);
        p.updatedAt = p.createdAt;
        db_->collection("products").doc(id).set(p.toJson());
    }
    // Reads the stored document rather than a screen or ProductService, so the checks see what was
    // really saved.
    std::int64_t godown(const std::string& id) {
        return db_->collection("products").doc(id).get().data()["godownStock"].get<std::int64_t>();
    }
    // Searches the whole subtree by object name. A miss is recorded as a failure but still returns
    // null, since a fatal assertion can't be used in a function that returns a value. Callers that
    // go on to use the result should assert it first.
    template <class W = QWidget>
    static W* find(QWidget* root, const char* name) {
        auto* w = root->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void click(QAbstractButton* b) {
        // A fatal assertion leaves just this helper, not the test, so a null button fails the test
        // without a crash and the following steps still run.
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // Lets pending navigation finish before looking at the top page. The cast gives null when
    // another kind of page is on top, so callers assert the result before using it.
    template <class W>
    W* top() {
        settle();
        return qobject_cast<W*>(ui_.navigator->topPage());
    }
    QString snack() { return SnackBar::currentText(ui_.window.get()); }
    void shot(const QString& name) {
        settle();
        // Keeps a message from covering the picture. The bar stays hidden afterwards, so check
        // snack() before taking the shot.
        if (auto* bar = ui_.window->findChild<QWidget*>("snackBar", Qt::FindDirectChildrenOnly)) bar->hide();
        test::keepScreenshots(ui_.window.get(), name);
    }
    // The storekeeper's home frame, whose menu leads to his pages.
    RoleBasedShell* storekeeperShell() {
        auto* body = new QLabel(QStringLiteral("Good morning"));
        body->setAlignment(Qt::AlignCenter);
        auto* shell = new RoleBasedShell(ui_.ctx, UserRole::storekeeper, QStringLiteral("Storekeeper Dashboard"), body);
        ui_.navigator->clearAndPushPage(shell, false);
        settle();
        return shell;
    }
    // Compares the end of the text, so anything placed ahead of the label doesn't matter. Without
    // a match it records a failure and returns null, which click() then reports as well.
    QPushButton* menuEntry(QWidget* shell, const QString& label) {
        for (auto* b : shell->findChildren<QPushButton*>())
            if (b->objectName().startsWith("sidebarMenuItem") && b->text().endsWith(label)) return b;
        ADD_FAILURE() << "no menu entry " << label.toStdString();
        return nullptr;
    }

    // Declared first, so the set time is in force before the other members are built and until
    // they are gone.
    clock::ScopedNow now_{DateTime::local(2025, 3, 5, 7, 10)};
    // Stands before the database so that it is destroyed after it; the directory is deleted only
    // once the database object is gone.
    QTemporaryDir dir_;
    test::UiFixture ui_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<FirestoreService> fs_;
    std::unique_ptr<LocalStorageService> local_;
    std::unique_ptr<ProductService> products_;
    std::unique_ptr<PageRegistry> pages_;
};

TEST_F(StockCountWalkthrough, AssignedCountedApprovedAndShownInTheProductList) {
    // --- The owner assigns the grains to Hari.
    ui_.navigator->clearAndPush("/stock-counting/tasks");
    auto* tasks = top<StockCountingTaskScreen>();
    ASSERT_NE(tasks, nullptr);
    click(find<QPushButton>(tasks, "assignTaskButton"));
    // The dialog can be looked up right after the click only because it opens without blocking; a
    // modal exec() would not return until it was closed.
    auto* assign = find<QDialog>(tasks, "assignTaskDialog");
    ASSERT_NE(assign, nullptr);
    for (auto* chip : assign->findChildren<QPushButton*>("categoryChip"))
        if (chip->property("category").toString() == "Grains") click(chip);
    // Hari's is the only user record the fixture writes, so the first entry is his.
    find<QComboBox>(assign, "storekeeperPicker")->setCurrentIndex(0);
    test::keepDialogScreenshot(assign, QStringLiteral("01-assign-task"));
    click(find<QPushButton>(assign, "assignConfirm"));
    EXPECT_EQ(snack(), "Task assigned successfully. Notification sent to storekeeper.");
    ASSERT_EQ(tasks->findChildren<QWidget*>("taskCard").size(), 1);
    shot(QStringLiteral("02-counting-tasks"));

    // --- Hari opens his list from the menu, in Nepali, and starts counting.
    signIn(UserRole::storekeeper, "k1", "Hari Thapa");
    ui_.language->setLocale(QStringLiteral("ne"));
    RoleBasedShell* shell = storekeeperShell();
    shot(QStringLiteral("03-storekeeper-menu-ne"));
    // The English label is looked for although the locale is Nepali at this point.
    click(menuEntry(shell, QStringLiteral("My Counting Tasks")));
    auto* mine = top<StockCountingListScreen>();
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(mine->findChildren<QWidget*>("taskCard").size(), 1);
    shot(QStringLiteral("04-my-counting-tasks-ne"));
    // The messages and status texts checked from here on are in English.
    ui_.language->setLocale(QStringLiteral("en"));

    click(find<QPushButton>(mine, "startCountingButton"));
    auto* form = top<StockCountingFormScreen>();
    ASSERT_NE(form, nullptr);
    // Keyed by the name as shown, which joins both languages when a Nepali name exists and is
    // plain for Maida. Lookup by name makes the order of the cards irrelevant.
    const std::map<QString, QString> counted = {
        {"Basmati Rice / बासमती चामल", "118"}, {"Wheat Flour / पीठो", "80"}, {"Maida", "53"}};  // rice 2 short, maida 3 over
    const auto countCards = form->findChildren<QWidget*>("countCard");
    // Three of the four products are in Grains; the dal belongs to Pulses and must not appear.
    ASSERT_EQ(countCards.size(), 3);
    for (QWidget* card : countCards) {
        const QString name = find<QLabel>(card, "countProductName")->text();
        // Stops on an unexpected name, because at() below would throw for it.
        ASSERT_TRUE(counted.count(name)) << name.toStdString();
        QTest::keyClicks(find<QLineEdit>(card, "countField"), counted.at(name));
    }
    shot(QStringLiteral("05-blind-count"));
    click(find<QPushButton>(form, "submitCountsButton"));
    auto* confirm = find<QDialog>(form, "submitCountDialog");
    ASSERT_NE(confirm, nullptr);
    test::keepDialogScreenshot(confirm, QStringLiteral("06-submit-count"));
    click(find<QPushButton>(confirm, "dialogConfirm"));
    EXPECT_EQ(snack(), "Stock counting submitted successfully!");
    // Submitting leads back to the list, so the page is fetched again instead of reusing the
    // earlier pointer.
    mine = top<StockCountingListScreen>();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(find<QLabel>(mine, "taskStatus")->text(), "COMPLETED");
    shot(QStringLiteral("07-task-completed"));

    // --- One more correction through "Stock Adjustment".
    shell = storekeeperShell();
    click(menuEntry(shell, QStringLiteral("Stock Adjustment")));
    auto* request = top<StockAdjustmentScreen>();
    ASSERT_NE(request, nullptr);
    click(find<QPushButton>(request, "productPicker"));
    auto* search = find<QDialog>(request, "productSearchDialog");
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(find<QLineEdit>(search, "productSearchField"), "dal");
    auto* found = find<QListWidget>(search, "productSearchList");
    ASSERT_EQ(found->count(), 1);
    // Item views take mouse input on their viewport, and visualItemRect uses the viewport's
    // coordinates, so the click has to go there.
    QTest::mouseClick(found->viewport(), Qt::LeftButton, {}, found->visualItemRect(found->item(0)).center());
    settle();
    // The field takes the new total, not the change: 36 down to 30 is the six kg given as the
    // reason.
    QTest::keyClicks(find<QLineEdit>(request, "newStockField"), "30");
    QTest::keyClicks(find<QPlainTextEdit>(request, "reasonField"), "Six kg spoiled by damp");
    shot(QStringLiteral("08-stock-adjustment"));
    click(find<QPushButton>(request, "confirmAdjustmentButton"));
    EXPECT_EQ(snack(), "Stock adjustment submitted for admin approval");

    // --- The owner decides: rice approved, maida rejected; the dal request waits.
    signIn(UserRole::owner, "o1", "Krishna");
    ui_.navigator->clearAndPush("/stock-counting/tasks");
    tasks = top<StockCountingTaskScreen>();
    ASSERT_NE(tasks, nullptr);
    click(find<QToolButton>(tasks, "approvalsButton"));
    auto* approvals = top<StockAdjustmentApprovalScreen>();
    ASSERT_NE(approvals, nullptr);
    auto cards = approvals->findChildren<QWidget*>("adjustmentCard");
    // Rice is 2 short, maida 3 over, and the dal request makes the third. Flour was counted at 80,
    // equal to its book stock, so it raises no adjustment.
    ASSERT_EQ(cards.size(), 3);
    shot(QStringLiteral("09-approvals"));
    // Searches the screen afresh on each call, because a decision changes which cards are there
    // and earlier card pointers may no longer hold.
    auto cardOf = [&](const QString& product) -> QWidget* {
        for (QWidget* c : approvals->findChildren<QWidget*>("adjustmentCard"))
            if (find<QLabel>(c, "adjustmentProduct")->text() == product) return c;
        ADD_FAILURE() << "no card of " << product.toStdString();
        return nullptr;
    };
    click(find<QPushButton>(cardOf("Basmati Rice"), "approveButton"));
    auto* approve = find<QDialog>(approvals, "approveDialog");
    ASSERT_NE(approve, nullptr);
    test::keepDialogScreenshot(approve, QStringLiteral("10-approve-dialog"));
    click(find<QPushButton>(approve, "dialogConfirm"));
    EXPECT_EQ(snack(), "Adjustment approved and stock updated");
    click(find<QPushButton>(cardOf("Maida"), "rejectButton"));
    auto* reject = find<QDialog>(approvals, "rejectDialog");
    ASSERT_NE(reject, nullptr);
    QTest::keyClicks(find<QPlainTextEdit>(reject, "rejectionReasonField"), "Recount the sacks");
    click(find<QPushButton>(reject, "dialogConfirm"));
    EXPECT_EQ(snack(), "Adjustment rejected");
    // Both decided requests leave the list, and the dal's remains.
    ASSERT_EQ(approvals->findChildren<QWidget*>("adjustmentCard").size(), 1);
    // Only approval moves stock: rice goes from 120 to the counted 118, maida keeps 50 despite the
    // count of 53, and dal stays at 36 while its request waits.
    EXPECT_EQ(godown("rice"), 118);
    EXPECT_EQ(godown("maida"), 50);
    EXPECT_EQ(godown("dal"), 36);

    ui_.navigator->clearAndPush("/products");
    auto* list = top<ProductListScreen>();
    ASSERT_NE(list, nullptr);
    // The rows may arrive after the page opens, so this polls for the four seeded products, up to
    // 50 rounds of at least 20 ms. If they never come, riceStock stays empty and the check below
    // fails instead of hanging.
    for (int i = 0; i < 50 && list->model()->rowCount() < 4; ++i) {
        settle();
        QTest::qWait(20);
    }
    QString riceStock;
    // Finds the row by id so that the sort order doesn't matter, and reads the text through the
    // model's role.
    for (int r = 0; r < list->model()->rowCount(); ++r)
        if (list->model()->productAt(r).id == "rice")
            riceStock = list->model()->index(r).data(ProductListModel::GodownRole).toString();
    EXPECT_EQ(riceStock, "Godown: 118 kg");
    shot(QStringLiteral("11-product-list"));
}

// Products nobody gave a category are listed under the default one: the
// assign dialog offers it, and the count covers them.
TEST_F(StockCountWalkthrough, ProductsOfTheDefaultCategoryOnlyAreOfferedAndCounted) {
    // The seeded products have to go, or their Grains and Pulses would be offered as chips too.
    for (const char* id : {"rice", "atta", "maida", "dal"}) db_->collection("products").doc(id).remove();
    // The empty category is the point of these two; the dialog must gather them under a single
    // chip.
    product("soap", "Lux Soap", "", "", 40);
    product("salt", "Iodised Salt", "", "", 25);

    ui_.navigator->clearAndPush("/stock-counting/tasks");
    auto* tasks = top<StockCountingTaskScreen>();
    ASSERT_NE(tasks, nullptr);
    click(find<QPushButton>(tasks, "assignTaskButton"));
    auto* assign = find<QDialog>(tasks, "assignTaskDialog");
    ASSERT_NE(assign, nullptr);
    const auto chips = assign->findChildren<QPushButton*>("categoryChip");
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips[0]->property("category").toString(), "General");
    find<QComboBox>(assign, "storekeeperPicker")->setCurrentIndex(0);
    // A storekeeper alone is not enough: confirming stays disabled until a category is ticked as
    // well.
    EXPECT_FALSE(find<QPushButton>(assign, "assignConfirm")->isEnabled());
    click(chips[0]);
    EXPECT_TRUE(find<QPushButton>(assign, "assignConfirm")->isEnabled());
    test::keepDialogScreenshot(assign, QStringLiteral("12-assign-default-category"));
    click(find<QPushButton>(assign, "assignConfirm"));
    EXPECT_EQ(snack(), "Task assigned successfully. Notification sent to storekeeper.");

    signIn(UserRole::storekeeper, "k1", "Hari Thapa");
    RoleBasedShell* shell = storekeeperShell();
    click(menuEntry(shell, QStringLiteral("My Counting Tasks")));
    auto* mine = top<StockCountingListScreen>();
    ASSERT_NE(mine, nullptr);
    click(find<QPushButton>(mine, "startCountingButton"));
    auto* form = top<StockCountingFormScreen>();
    ASSERT_NE(form, nullptr);
    // Waits for the cards in the same bounded way as the product list above; too few cards show up
    // as a mismatch in the names.
    for (int i = 0; i < 50 && form->findChildren<QWidget*>("countCard").size() < 2; ++i) {
        settle();
        QTest::qWait(20);
    }
    QStringList names;
    for (QWidget* card : form->findChildren<QWidget*>("countCard"))
        names << find<QLabel>(card, "countProductName")->text();
    // Sorted so that the comparison doesn't depend on the order of the cards.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Iodised Salt", "Lux Soap"}));
}

}  // namespace
}  // namespace tallyvo
