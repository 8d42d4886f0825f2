// The stock adjustment and counting screens through their widgets, over a
// temporary database: the request, the approvals as owner and accountant,
// the owner's task page with its assign dialog, and the storekeeper's list
// and blind count.

#include <gtest/gtest.h>

#include <cstdio>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "components/snack_bar.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/inventory/stock_adjustment_approval_screen.h"
#include "screens/inventory/stock_adjustment_screen.h"
#include "screens/inventory/stock_counting_form_screen.h"
#include "screens/inventory/stock_counting_list_screen.h"
#include "screens/inventory/stock_counting_task_screen.h"
#include "screens/screen_routes.h"
#include "services/firestore_service.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;

// Drives the stock adjustment and counting screens against a SQLite store in a temporary folder,
// with the Firestore service directly on top of it. The owner Krishna is signed in at first, and a
// test signs in another role before it opens that role's page. The tests also change stock or
// decide requests through the service while a page is open, to see that the page acts on the
// stored state and not on what it loaded. The clock is held at noon on 5 March 2025, which fixes
// the day headings.
class InventoryScreensTest : public ::testing::Test {
protected:
    InventoryScreensTest() : ui(1200, 800) {
        db = std::make_unique<SqliteDocumentDatabase>(dir.path().toStdString(), "stock");
        fs = std::make_unique<FirestoreService>(*db, ui.session);
        ui.ctx.firestore = fs.get();
        registerScreenRoutes(ui.routes);
        signIn(UserRole::owner, "o1", "Krishna");
    }
    ~InventoryScreensTest() override {
        // The open pages are replaced while the service and the database still exist, because the
        // members are destroyed after this body and the screens' context points to the service.
        ui.navigator->clearAndPushPage(new QWidget);
        settle();
    }

    // The same business B1 is set on every product, so each signed-in role works on the same
    // stock.
    void signIn(UserRole role, const std::string& id, const std::string& name) {
        UserModel u = test::userWithRole(role, id, name);
        u.businessId = "B1";
        ui.session.user.reset();
        ui.session.user.emplace(u);
    }
    void putProduct(const std::string& id, const std::string& name, const std::string& category, std::int64_t godown,
                    std::int64_t van = 0) {
        ProductModel p;
        p.id = id;
        p.businessId = "B1";
        p.name = name;
        p.category = category;
        p.unit = "kg";
        p.godownStock = godown;
        p.vanStock = van;
        p.createdAt = DateTime::local(2025, 1, 1);
        p.updatedAt = p.createdAt;
        db->collection("products").doc(id).set(p.toJson());
    }
    // Goes through the service, unlike the products, so the request is stored as pending just as
    // one from the screen would be. The hour decides its place in the approval list, where the
    // newest comes first: 10:30 stands above the default 9:30.
    void putAdjustment(const std::string& id, const std::string& productId, std::int64_t oldStock,
                       std::int64_t newStock, int hour = 9) {
        StockAdjustmentModel a;
        a.id = id;
        a.productId = productId;
        a.productName = "Product " + productId;
        a.oldStock = oldStock;
        a.newStock = newStock;
        a.reason = "Damaged";
        a.adjustedBy = "Hari";
        a.updatedAt = DateTime::local(2025, 3, 1, hour, 30);
        fs->createStockAdjustment(a);
    }
    // Reads the database directly, so the checks do not depend on the service or on what a screen
    // shows. A document that does not exist comes back as a default Json.
    Json stored(const std::string& collection, const std::string& id) {
        const auto snap = db->collection(collection).doc(id).get();
        return snap.exists() ? snap.data() : Json();
    }
    // A page of another type gives null, so the tests check the result before using it.
    template <class W>
    W* top() {
        settle();
        return qobject_cast<W*>(ui.navigator->topPage());
    }
    // Reports a missing widget without stopping the test and hands back null. The root must not be
    // null here, as it is used unchecked.
    template <class W = QWidget>
    static W* find(QWidget* root, const char* name) {
        auto* w = root->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QStringList texts(QWidget* root, const char* name) {
        QStringList out;
        for (auto* l : root->findChildren<QLabel*>(QString::fromLatin1(name))) out << l->text();
        return out;
    }
    // The index chooses among buttons of the same name, in the order findChildren gives them. On
    // the approval page, index 1 is the button of the second card.
    static void click(QWidget* root, const char* name, int index = 0) {
        auto all = root->findChildren<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_GT(all.size(), index) << name;
        QTest::mouseClick(all[index], Qt::LeftButton);
        settle();
    }
    QString snack() { return SnackBar::currentText(ui.window.get()); }

    test::UiFixture ui;
    QTemporaryDir dir;
    // In place before the constructor body runs, so it already holds when the database is opened.
    // A task made during a test falls under "Today", and one dated 4 March under "Yesterday".
    clock::ScopedNow now{DateTime::local(2025, 3, 5, 12, 0)};
    std::unique_ptr<SqliteDocumentDatabase> db;
    std::unique_ptr<FirestoreService> fs;
};

TEST_F(InventoryScreensTest, AnAccountantSeesThePendingCardsWithoutButtons) {
    putProduct("p1", "Rice", "Grains", 40);
    putAdjustment("A1", "p1", 40, 35, 10);  // newest first
    putAdjustment("A2", "p1", 35, 40);
    signIn(UserRole::accountant, "a1", "Gita");
    ui.navigator->clearAndPush("/stock-adjustment/approval");
    auto* screen = top<StockAdjustmentApprovalScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->findChildren<QWidget*>("adjustmentCard").size(), 2);
    // The difference is new minus old: 35 - 40 = -5 on the newer card and 40 - 35 = +5 on the
    // older.
    EXPECT_EQ(texts(screen, "adjustmentDiff"), (QStringList{"-5", "+5"}));
    EXPECT_TRUE(screen->findChildren<QPushButton*>("approveButton").isEmpty());
    EXPECT_TRUE(screen->findChildren<QPushButton*>("rejectButton").isEmpty());
}

// An approval applies the counted difference to the stock of the moment; it does not set the
// counted figure. It also checks the stored status again, so a request that was decided elsewhere
// since the list was loaded ends in an error, moves no stock and drops off the list.
TEST_F(InventoryScreensTest, ApprovingShowsTheStockNowAndAnAdjustmentDecidedElsewhereLeaves) {
    putProduct("p1", "Rice", "Grains", 38);
    putAdjustment("A1", "p1", 40, 35, 10);  // newest first
    putAdjustment("A2", "p1", 40, 42);
    ui.navigator->clearAndPush("/stock-adjustment/approval");
    auto* screen = top<StockAdjustmentApprovalScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->findChildren<QPushButton*>("approveButton").size(), 2);

    // Another owner rejects A2 after the list was loaded.
    fs->rejectStockAdjustment("A2", "Sita", "recount");
    // The second card is A2, the older request, which the store already has as rejected while its
    // card still offers the button.
    click(screen, "approveButton", 1);
    auto* dialog = find<QDialog>(screen, "approveDialog");
    ASSERT_NE(dialog, nullptr);
    click(dialog, "dialogConfirm");
    settle();
    EXPECT_EQ(snack(), "Error: Stock adjustment is already rejected!");
    ASSERT_EQ(screen->findChildren<QWidget*>("adjustmentCard").size(), 1);
    // The +2 of A2 was not applied, which would have made it 40.
    EXPECT_EQ(stored("products", "p1")["godownStock"], 38);

    // A1: counted 35 against 40; 2 sold since leaves 38, so 33 after.
    click(screen, "approveButton");
    // The dialog is looked up again because each click on approve opens a new one, and the earlier
    // pointer belongs to a closed dialog.
    dialog = find<QDialog>(screen, "approveDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(find<QLabel>(dialog, "approveStockNow")->text(), "Stock now: 38");
    EXPECT_EQ(find<QLabel>(dialog, "approveStockAfter")->text(), "After approval: 33");
    click(dialog, "dialogConfirm");
    settle();
    EXPECT_EQ(snack(), "Adjustment approved and stock updated");
    EXPECT_EQ(stored("products", "p1")["godownStock"], 33);
    // The approver's name is that of the signed-in user.
    EXPECT_EQ(stored("stock_adjustments", "A1")["approvedBy"], "Krishna");
    EXPECT_TRUE(find<QLabel>(screen, "noPendingAdjustments")->isVisibleTo(screen));
}

TEST_F(InventoryScreensTest, RejectingWithBlanksRecordsNoReasonProvided) {
    putProduct("p1", "Rice", "Grains", 40);
    putAdjustment("A1", "p1", 40, 35);
    ui.navigator->clearAndPush("/stock-adjustment/approval");
    auto* screen = top<StockAdjustmentApprovalScreen>();
    ASSERT_NE(screen, nullptr);
    click(screen, "rejectButton");
    auto* dialog = find<QDialog>(screen, "rejectDialog");
    ASSERT_NE(dialog, nullptr);
    click(dialog, "dialogCancel");
    // Cancelling the dialog leaves the request undecided, so the same card can be rejected
    // afterwards.
    EXPECT_EQ(stored("stock_adjustments", "A1")["status"], "pending");

    click(screen, "rejectButton");
    dialog = find<QDialog>(screen, "rejectDialog");
    // A reason made of spaces counts as none, and the stored text falls back to a fixed phrase.
    find<QPlainTextEdit>(dialog, "rejectionReasonField")->setPlainText("   ");
    click(dialog, "dialogConfirm");
    settle();
    EXPECT_EQ(snack(), "Adjustment rejected");
    const Json a = stored("stock_adjustments", "A1");
    EXPECT_EQ(a["status"], "rejected");
    EXPECT_EQ(a["rejectionReason"], "No reason provided");
    // The same field names whoever decided the request, so it is filled in on a rejection too.
    EXPECT_EQ(a["approvedBy"], "Krishna");
    EXPECT_EQ(stored("products", "p1")["godownStock"], 40);
}

TEST_F(InventoryScreensTest, ARequestChecksItsFieldsAndRecordsTheStoredStock) {
    putProduct("p1", "Rice", "Grains", 40, 6);
    putProduct("p2", "Masoor Dal", "Pulses", 12);
    signIn(UserRole::storekeeper, "k1", "Hari");
    // The list page is placed underneath to give the request page somewhere to return to after it
    // is sent.
    ui.navigator->clearAndPush("/stock-counting/list");
    ui.navigator->pushPage(new StockAdjustmentScreen(ui.ctx));
    auto* screen = top<StockAdjustmentScreen>();
    ASSERT_NE(screen, nullptr);
    // The details stay hidden until a product is picked, since the current stock they show belongs
    // to that product.
    EXPECT_FALSE(find(screen, "adjustmentDetails")->isVisibleTo(screen));

    click(screen, "productPicker");
    auto* dialog = find<QDialog>(screen, "productSearchDialog");
    ASSERT_NE(dialog, nullptr);
    auto* search = find<QLineEdit>(dialog, "productSearchField");
    auto* list = find<QListWidget>(dialog, "productSearchList");
    // The search also looks at the category and ignores case: this finds Masoor Dal through
    // "Pulses", though its name does not contain the word.
    search->setText("PULSES");
    ASSERT_EQ(list->count(), 1);
    search->setText("wheat");
    EXPECT_TRUE(find(dialog, "noProductsFound")->isVisibleTo(dialog));
    search->setText("ric");
    ASSERT_EQ(list->count(), 1);
    // The click goes to the viewport, the widget inside a list that receives the mouse, at the
    // middle of the row's rectangle.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    settle();
    EXPECT_EQ(find<QLabel>(screen, "currentGodown")->text(), "40");
    EXPECT_EQ(find<QLabel>(screen, "currentVan")->text(), "6");

    auto* stock = find<QLineEdit>(screen, "newStockField");
    auto* newStockError = find<QLabel>(screen, "newStockError");
    auto* reason = find<QPlainTextEdit>(screen, "reasonField");
    // Each entry replaces the message of the one before. The reason is still blank throughout, so
    // both faults are reported on the same press and neither hides the other.
    for (const auto& [typed, message] : std::vector<std::pair<QString, QString>>{
             {"abc", "New Stock Quantity must be a number"},
             {"-1", "New Stock Quantity cannot be negative"},
             {"", "New Stock Quantity is required"}}) {
        stock->setText(typed);
        click(screen, "confirmAdjustmentButton");
        EXPECT_EQ(newStockError->text(), message) << typed.toStdString();
    }
    EXPECT_EQ(find<QLabel>(screen, "reasonError")->text(), "Required");
    // None of the refused attempts left a request behind.
    EXPECT_TRUE(fs->getPendingStockAdjustments().empty());

    // A sale made since the products loaded: the request records 37.
    fs->incrementProductStock("p1", -3, 0);
    // Zero is a valid count, the lowest one accepted, as the loop above shows that -1 is refused.
    stock->setText("0");
    reason->setPlainText("  Rats got in  ");
    click(screen, "confirmAdjustmentButton");
    settle();
    EXPECT_EQ(snack(), "Stock adjustment submitted for admin approval");
    EXPECT_EQ(ui.navigator->topPage()->objectName(), "stockCountingListScreen");
    const auto pending = fs->getPendingStockAdjustments();
    ASSERT_EQ(pending.size(), 1u);
    // The old stock is read at submission, not taken from the 40 on the page. Approval applies new
    // minus old, so 0 - 37 brings 37 to zero, whereas a recorded 40 would bring it to -3.
    EXPECT_EQ(pending[0].oldStock, 37);
    EXPECT_EQ(pending[0].newStock, 0);
    EXPECT_EQ(pending[0].reason, "Rats got in");
    EXPECT_EQ(pending[0].adjustedBy, "Hari");
    EXPECT_EQ(pending[0].type, "godown");
    // A request by itself moves no stock; the 37 left by the sale stands until someone approves.
    EXPECT_EQ(stored("products", "p1")["godownStock"], 37);
}

TEST_F(InventoryScreensTest, TheProductPickerPicksByAClickOnARowEnterAndADoubleClick) {
    putProduct("p1", "Rice", "Grains", 40, 6);
    putProduct("p2", "Masoor Dal", "Pulses", 12, 3);
    // Both who request adjustments: the storekeeper from his home, the owner
    // from the godown's actions.
    for (UserRole role : {UserRole::storekeeper, UserRole::owner}) {
        // Names the role in the message of any failure inside the loop, since both roles run
        // through the same lines.
        SCOPED_TRACE(static_cast<int>(role));
        signIn(role, "u1", "Hari");
        ui.navigator->clearAndPushPage(new StockAdjustmentScreen(ui.ctx));
        settle();
        auto* screen = top<StockAdjustmentScreen>();
        ASSERT_NE(screen, nullptr);
        // Waits until the dialog is really on screen, because the clicks and keys that follow are
        // meant to arrive as a user's would.
        const auto open = [&] {
            click(screen, "productPicker");
            auto* dialog = find<QDialog>(screen, "productSearchDialog");
            EXPECT_TRUE(dialog && QTest::qWaitForWindowExposed(dialog));
            return dialog;
        };
        // A row's text is drawn by a label laid over the list item. A press on the text therefore
        // lands on the label first, and it still has to pick the row.
        const auto rowText = [](QDialog* dialog, int row) {
            auto* list = find<QListWidget>(dialog, "productSearchList");
            return qobject_cast<QLabel*>(list->itemWidget(list->item(row)));
        };

        // A click on the row's text, where the user clicks.
        QDialog* dialog = open();
        ASSERT_NE(dialog, nullptr);
        QLabel* dal = rowText(dialog, 0);  // listed by name
        ASSERT_TRUE(dal && dal->text().contains("Masoor Dal"));
        if (role == UserRole::owner) test::keepDialogScreenshot(dialog, QStringLiteral("stock-adjustment-picker"));
        // One click both picks the product and closes the dialog; the checks below look for the
        // dialog being gone and for Masoor Dal's 12.
        test::userClick(dal);
        settle();
        EXPECT_EQ(screen->findChildren<QDialog*>("productSearchDialog").size(), 0);
        EXPECT_EQ(find<QLabel>(screen, "currentGodown")->text(), "12");
        EXPECT_TRUE(find(screen, "adjustmentDetails")->isVisibleTo(screen));

        // Typing and Enter picks the match.
        dialog = open();
        ASSERT_NE(dialog, nullptr);
        auto* search = find<QLineEdit>(dialog, "productSearchField");
        QTest::keyClicks(search, "ric");
        // Enter is pressed in the search field itself, with no row selected by hand. The typed
        // letters leave Rice as the one match.
        QTest::keyClick(search, Qt::Key_Return);
        settle();
        EXPECT_EQ(screen->findChildren<QDialog*>("productSearchDialog").size(), 0);
        EXPECT_EQ(find<QLabel>(screen, "currentGodown")->text(), "40");

        // A double-click picks once.
        dialog = open();
        ASSERT_NE(dialog, nullptr);
        // The last argument asks for a double-click. The screen showed Rice with 6 in the van
        // before, so a 3 proves that Masoor Dal was picked this time.
        test::userClick(rowText(dialog, 0), {}, true);
        settle();
        EXPECT_EQ(find<QLabel>(screen, "currentVan")->text(), "3");
        EXPECT_EQ(screen->findChildren<QDialog*>("productSearchDialog").size(), 0);
    }
}

// Thousands of products: the picker lists them all by name at once, draws
// the rows in sight, draws others as they come into sight, and still searches.
TEST_F(InventoryScreensTest, TheProductPickerOverThousandsOfProductsListsThemByNameAndDrawsWhatIsInSight) {
    // The products are stored from the highest number down, so the order of insertion cannot pass
    // for the order by name. Each one's stock equals its number, which identifies the picked
    // product at the end.
    for (int i = 1499; i >= 0; --i) {
        char name[32];
        // The zero padding makes the order by letter agree with the order by number; without it
        // "Item 10" would come before "Item 2".
        std::snprintf(name, sizeof name, "Item %04d", i);
        putProduct("p" + std::to_string(i), name, i % 2 ? "Grains" : "", i);
    }
    putProduct("x", "almond", "Nuts", 7);  // lower case still sorts by letter
    signIn(UserRole::storekeeper, "k1", "Hari");
    ui.navigator->clearAndPushPage(new StockAdjustmentScreen(ui.ctx));
    settle();
    auto* screen = top<StockAdjustmentScreen>();
    ASSERT_NE(screen, nullptr);
    click(screen, "productPicker");
    auto* dialog = find<QDialog>(screen, "productSearchDialog");
    ASSERT_TRUE(dialog && QTest::qWaitForWindowExposed(dialog));
    settle();
    auto* list = find<QListWidget>(dialog, "productSearchList");
    // 1500 numbered items and the almond make 1501 rows, all present in the list before any
    // scrolling.
    ASSERT_EQ(list->count(), 1501);
    // A row has its label once it has come into sight. Before that its item exists without a
    // widget, and this returns null.
    const auto drawn = [&](int row) { return qobject_cast<QLabel*>(list->itemWidget(list->item(row))); };
    ASSERT_NE(drawn(0), nullptr);
    EXPECT_TRUE(drawn(0)->text().contains("almond"));
    EXPECT_TRUE(drawn(1)->text().contains("Item 0000"));
    EXPECT_EQ(drawn(1000), nullptr);  // out of sight
    list->scrollToItem(list->item(1000));
    settle();
    ASSERT_NE(drawn(1000), nullptr);
    // The almond takes row 0 and pushes each numbered item down by one, so row 1000 shows Item
    // 0999.
    EXPECT_TRUE(drawn(1000)->text().contains("Item 0999"));

    // The match comes from the last row by name, which has not been scrolled into sight, so the
    // search works on the products and not on the labels drawn so far.
    QTest::keyClicks(find<QLineEdit>(dialog, "productSearchField"), "item 1499");
    settle();
    ASSERT_EQ(list->count(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    settle();
    EXPECT_EQ(find<QLabel>(screen, "currentGodown")->text(), "1499");
}

TEST_F(InventoryScreensTest, TheOwnerAssignsATaskWithTheCategoriesInTickedOrder) {
    putProduct("p1", "Rice", "Rice", 40);
    putProduct("p2", "Dal", "Dal", 12);
    // The storekeeper is stored as inactive and is the only one there is, so the picker would be
    // empty if it listed active users alone.
    db->collection("users").doc("k1").set(
        Json{{"name", "Hari"}, {"role", "storekeeper"}, {"businessId", "B1"}, {"isActive", false}});
    ui.navigator->clearAndPush("/stock-counting/tasks");
    auto* screen = top<StockCountingTaskScreen>();
    ASSERT_NE(screen, nullptr);
    // The statistics stay hidden as long as there is no task at all, while the filter chips are
    // there with a count of zero.
    EXPECT_FALSE(find(screen, "taskStatistics")->isVisibleTo(screen));
    EXPECT_EQ(find<QPushButton>(screen, "chip_inProgress")->text(), "In Progress (0)");
    EXPECT_TRUE(find<QLabel>(screen, "emptyState")->text().contains("No counting tasks yet"));
    EXPECT_NE(screen->findChild<QToolButton*>("approvalsButton"), nullptr);

    click(screen, "assignTaskButton");
    auto* dialog = find<QDialog>(screen, "assignTaskDialog");
    ASSERT_NE(dialog, nullptr);
    auto chips = dialog->findChildren<QPushButton*>("categoryChip");
    ASSERT_EQ(chips.size(), 2);  // Dal, Rice
    auto* confirm = find<QPushButton>(dialog, "assignConfirm");
    auto* rice = chips[1];
    // Rice is ticked, then Dal, then Rice is unticked and ticked again. Unticking takes it out of
    // the list and ticking puts it at the end, so the task holds Dal, Rice. Had it kept its first
    // place, the order would be Rice, Dal.
    for (QPushButton* c : {rice, chips[0], rice, rice}) QTest::mouseClick(c, Qt::LeftButton);
    EXPECT_EQ(find<QLabel>(dialog, "selectedCount")->text(), "2 selected");
    // Categories alone are not enough; the task cannot be assigned until a storekeeper is chosen
    // as well.
    EXPECT_FALSE(confirm->isEnabled());
    auto* keeper = find<QComboBox>(dialog, "storekeeperPicker");
    ASSERT_EQ(keeper->count(), 1);  // the inactive storekeeper, through the fallback
    keeper->setCurrentIndex(0);
    EXPECT_TRUE(confirm->isEnabled());
    QTest::mouseClick(find<QRadioButton>(dialog, "typeVan"), Qt::LeftButton);
    QTest::mouseClick(confirm, Qt::LeftButton);
    settle();
    EXPECT_EQ(snack(), "Task assigned successfully. Notification sent to storekeeper.");

    const auto tasks = fs->getAllStockCountingTasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].categories, (std::vector<std::string>{"Dal", "Rice"}));
    EXPECT_EQ(tasks[0].stockType, "van");
    EXPECT_EQ(tasks[0].assignedToId, "k1");
    EXPECT_EQ(tasks[0].createdBy, "Krishna");
    EXPECT_EQ(screen->findChildren<QWidget*>("taskCard").size(), 1);
    EXPECT_EQ(texts(screen, "dateGroup"), QStringList{"Today"});
    EXPECT_EQ(find<QLabel>(screen, "statPending")->text(), "1");

    // The filter leaves no card, yet the statistics remain, because they depend on there being
    // tasks and not on what the filter shows.
    click(screen, "chip_inProgress");
    EXPECT_TRUE(find<QLabel>(screen, "emptyState")->text().contains("No in progress tasks"));
    EXPECT_TRUE(find(screen, "taskStatistics")->isVisibleTo(screen));

    // The dialog starts afresh.
    click(screen, "assignTaskButton");
    // The newest dialog is the last child, so this takes the one just opened even if the first has
    // not been deleted yet. Its godown default and empty picker show that nothing was carried over
    // from the van task.
    dialog = screen->findChildren<QDialog*>("assignTaskDialog").last();
    EXPECT_TRUE(find<QRadioButton>(dialog, "typeGodown")->isChecked());
    EXPECT_EQ(find<QComboBox>(dialog, "storekeeperPicker")->currentIndex(), -1);
    click(dialog, "assignCancel");
}

// Follows one task from pending through in progress to completed. Rice is counted as 430 against a
// book stock of 437 and becomes an adjustment request; Wheat is counted as 215, just what the book
// says, and produces none.
TEST_F(InventoryScreensTest, TheStorekeeperCountsBlindAndSubmitsOnce) {
    putProduct("p1", "Rice", "Grains", 437);
    putProduct("p2", "Wheat", "Grains", 215);
    StockCountingTaskModel task;
    task.id = "T1";
    task.categories = {"Grains"};
    task.assignedToId = "k1";
    task.assignedToName = "Hari";
    task.createdBy = "Krishna";
    // Only 20 hours before the fixed clock, but on the previous calendar day, so the list puts it
    // under "Yesterday".
    task.createdAt = DateTime::local(2025, 3, 4, 16, 0);
    fs->createStockCountingTask(task);
    task.id = "T2";
    task.assignedToId = "k2";
    fs->createStockCountingTask(task);  // someone else's

    signIn(UserRole::storekeeper, "k1", "Hari");
    ui.navigator->clearAndPush("/stock-counting/list");
    auto* list = top<StockCountingListScreen>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->findChildren<QWidget*>("taskCard").size(), 1);
    EXPECT_EQ(texts(list, "dateGroup"), QStringList{"Yesterday"});
    EXPECT_EQ(texts(list, "taskStatus"), QStringList{"PENDING"});
    EXPECT_EQ(find<QPushButton>(list, "startCountingButton")->text(), "▶  Start Counting");

    click(list, "startCountingButton");
    auto* form = top<StockCountingFormScreen>();
    ASSERT_NE(form, nullptr);
    // Opening the form is what starts the task: the stored status changes before any count is
    // typed.
    EXPECT_EQ(stored("stock_counting_tasks", "T1")["status"], "inProgress");
    EXPECT_EQ(find<QLabel>(form, "countBanner")->text(), "ⓘ  Count 2 products in Grains (GODOWN)");
    // The storekeeper must not learn the expected stock while counting, so every label on the form
    // is searched for both book figures.
    for (QLabel* l : form->findChildren<QLabel*>())  // blind: no book figure anywhere
        EXPECT_FALSE(l->text().contains("437") || l->text().contains("215")) << l->text().toStdString();

    auto fields = form->findChildren<QLineEdit*>("countField");
    ASSERT_EQ(fields.size(), 2);
    fields[0]->setText("430");
    // A fraction is refused before the confirmation is reached, so no dialog may have been
    // created.
    fields[1]->setText("12.5");
    click(form, "submitCountsButton");
    EXPECT_TRUE(snack().endsWith(" must be a whole number")) << snack().toStdString();
    EXPECT_EQ(form->findChild<QDialog*>("submitCountDialog"), nullptr);

    // Spaces around a number are ignored, so this is read as 215.
    fields[1]->setText(" 215 ");
    click(form, "submitCountsButton");
    auto* confirm = find<QDialog>(form, "submitCountDialog");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(find<QLabel>(confirm, "dialogMessage")->text(), "You are submitting counts for 2 products.");
    click(confirm, "dialogCancel");
    // Backing out of the confirmation submits nothing and keeps the typed counts, so the
    // storekeeper can go on from where he was.
    EXPECT_EQ(stored("stock_counting_tasks", "T1")["status"], "inProgress");
    EXPECT_EQ(fields[0]->text(), "430");

    click(form, "submitCountsButton");
    // The cancelled dialog may still be a child of the form, so the last one is taken, the one
    // opened by the second press.
    click(form->findChildren<QDialog*>("submitCountDialog").last(), "dialogConfirm");
    settle();
    EXPECT_EQ(snack(), "Stock counting submitted successfully!");
    // The list is fetched anew from the top of the navigator, which also shows that submitting led
    // back to it.
    list = top<StockCountingListScreen>();
    ASSERT_NE(list, nullptr);
    settle();
    EXPECT_EQ(texts(list, "taskStatus"), QStringList{"COMPLETED"});
    EXPECT_EQ(texts(list, "countedStrip"), QStringList{"✓  2 products counted"});
    EXPECT_TRUE(list->findChildren<QPushButton*>("startCountingButton").isEmpty());
    const auto pending = fs->getPendingStockAdjustments();
    ASSERT_EQ(pending.size(), 1u);
    // The request's id is made of the task's id and the product's, so the same task and product
    // give the same id again.
    EXPECT_EQ(pending[0].id, "T1_p1");
    EXPECT_EQ(pending[0].oldStock, 437);
    EXPECT_EQ(pending[0].newStock, 430);
    EXPECT_EQ(pending[0].adjustedBy, "Hari");
}

}  // namespace
}  // namespace tallyvo
