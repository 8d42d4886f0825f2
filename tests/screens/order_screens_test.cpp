// The order form and the order list against a real database: lines merge
// only in the same unit, a new order is stored pending with its number, the
// empty list tells "none at all" from "none match", and a sale saved from
// an order marks it fulfilled.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include <thread>

#include "components/snack_bar.h"
#include "components/dialogs.h"
#include "components/form_completion.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/orders/order_form_screen.h"
#include "screens/orders/order_list_screen.h"
#include "screens/orders/order_product_dialog.h"
#include "screens/sales/sales_entry_screen.h"
#include "screens/screen_routes.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;

// Fixture whose screens work on a real document database in a temporary directory, with an owner
// signed in and one product and one customer stored. The screens reach the services through plain
// pointers in `ui_.ctx`, so the services must live as long as the window does.
class OrderScreensTest : public ::testing::Test {
protected:
    OrderScreensTest() {
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "testdb");
        fs_ = std::make_unique<FirestoreService>(*db_, ui_.session);
        local_ = std::make_unique<LocalStorageService>(dir_.path().toStdString() + "/device");
        local_->init();
        ui_.ctx.firestore = fs_.get();
        ui_.ctx.localStorage = local_.get();
        registerScreenRoutes(ui_.routes);
        UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
        owner.businessId = "B1";
        ui_.session.user.emplace(owner);
        // The unit picker offers the base unit first, so index 0 is loose kg at 50 and index 1 is
        // the Box of 12 at 600. The stock is zero, yet the tests still take orders for it: an
        // order here does not depend on what the godown holds.
        db_->collection("products").doc("rice").set(
            {{"id", "rice"}, {"businessId", "B1"}, {"name", "Rice"}, {"unit", "kg"}, {"salesPrice", 50},
             {"godownStock", 0}, {"sellingUnits", Json::array({{{"name", "Box"}, {"factor", 12}, {"pricePerUnit", 600}}})}});
        CustomerModel c;
        c.id = "c1";
        c.businessId = "B1";
        c.name = "Sita Store";
        c.phone = "9841";
        c.outstandingBalance = 250;
        db_->collection("customers").doc("c1").set(c.toJson());
    }
    ~OrderScreensTest() override {
        // Members are destroyed in reverse order of declaration, so `fs_` and `db_` would go
        // before `ui_`. Closing the window first, and letting pending events run, keeps the
        // screens from outliving the services they point to.
        ui_.window.reset();
        settle();
    }

    // Writes the document straight to the collection, past the service, so a test can start from
    // any status. The figures agree with one another: 2 boxes at 600 make the total of 1,200, and
    // 2 times 12 gives the 24 kg of base quantity. No salesman is assigned.
    void putOrder(const std::string& id, const std::string& number, OrderStatus status) {
        OrderModel o;
        o.id = id;
        o.businessId = "B1";
        o.orderNumber = number;
        o.orderDate = DateTime::local(2025, 3, 4);
        o.customerId = "c1";
        o.customerName = "Sita Store";
        o.customerPhone = "9841";
        o.lineItems = {{"rice", "Rice", "", 2, 600, "Box", 12, 24}};
        o.totalAmount = 1200;
        o.status = status;
        o.createdAt = o.orderDate;
        o.updatedAt = o.orderDate;
        db_->collection("orders").doc(id).set(o.toJson());
    }
    Json stored(const std::string& collection, const std::string& id) {
        return db_->collection(collection).doc(id).get().data();
    }

    // Adds `qty` of rice in the unit at `unitIndex` through the product dialog.
    void addRice(OrderFormScreen* form, const QString& qty, int unitIndex, const QString& price = {}) {
        // The dialog is looked up right after the click, so it has to open without blocking the
        // caller; a dialog run with its own event loop would hang the test here.
        QTest::mouseClick(form->findChild<QPushButton*>("addProductButton"), Qt::LeftButton);
        auto* d = form->findChild<OrderProductDialog*>("orderProductDialog");
        ASSERT_NE(d, nullptr);
        auto* list = d->findChild<QListWidget*>("productList");
        ASSERT_EQ(list->count(), 1);
        emit list->itemClicked(list->item(0));
        d->findChild<QComboBox*>("unitPicker")->setCurrentIndex(unitIndex);
        // An empty `price` leaves whatever the dialog filled in for the chosen unit.
        if (!price.isEmpty()) d->findChild<QLineEdit*>("priceField")->setText(price);
        d->findChild<QLineEdit*>("quantityField")->setText(qty);
        // A refused line leaves the dialog open, and this helper does not close it; the caller has
        // to, before it adds another line.
        QTest::mouseClick(d->findChild<QPushButton*>("addButton"), Qt::LeftButton);
        settle();
    }

    // Time stands still for the whole test, so an order number worked out from the clock can be
    // computed again afterwards and compared exactly. Being declared first, it is set before the
    // other members are built and released after they are gone.
    clock::ScopedNow now_{DateTime::local(2025, 3, 5, 12, 0, 0, 345)};
    QTemporaryDir dir_;
    test::UiFixture ui_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<FirestoreService> fs_;
    std::unique_ptr<LocalStorageService> local_;
};

// Takes an order from an empty form to the stored document, meeting a missing customer, a refused
// quantity and a slow position source on the way.
TEST_F(OrderScreensTest, NewOrderMergesOnlyTheSameUnitAndIsStoredPending) {
    OrderFormHooks hooks;
    // The limit is far below the 300 ms the source sleeps, so the save has to give up on the
    // position.
    hooks.positionLimit = std::chrono::milliseconds(50);
    hooks.position = []() -> std::optional<GeoPosition> {  // a position source that never answers in time
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return GeoPosition{27.7, 85.3, std::nullopt};
    };
    auto* form = new OrderFormScreen(ui_.ctx, {}, hooks);
    QSignalSpy loaded(form, &OrderFormScreen::loaded);
    // Stays empty until the page closes; the value inside is what the form hands back, here a bool
    // that is true after a save.
    std::optional<std::any> result;
    ui_.navigator->pushPage(form, false, [&](const std::any& r) { result = r; });
    ASSERT_TRUE(loaded.wait(5000));

    // Neither customer nor lines are there yet, and the customer is what the banner asks for.
    QTest::mouseClick(form->findChild<QPushButton*>("saveOrderButton"), Qt::LeftButton);
    EXPECT_EQ(form->findChild<QLabel*>("errorBanner")->text(), "⚠ Please select a customer");

    addRice(form, "2", 1);              // 2 boxes at 600
    addRice(form, "3", 1, "650");       // 3 more boxes at a new price: one line
    addRice(form, "0.5", 0);            // half a kg: the sale it becomes takes whole kg only
    // Two additions were accepted and one refused, and there is still one line: the boxes merged,
    // and the half kg left nothing behind.
    EXPECT_EQ(form->lines().size(), 1u);
    // The refused dialog is still a child of the form under the same name. It is deleted outright,
    // because the next `addRice` finds its dialog by that name and could otherwise pick up this
    // old one.
    if (auto* refused = form->findChild<OrderProductDialog*>("orderProductDialog")) {
        EXPECT_EQ(SnackBar::currentText(refused), "Quantity must be a whole number of kg");
        refused->reject();
        delete refused;
    }
    addRice(form, "1", 0);              // loose kg: a line of its own
    ASSERT_EQ(form->lines().size(), 2u);
    // 2 and 3 boxes add up to 5, and the later price of 650 applies to the whole merged line, not
    // just to the 3 boxes added with it.
    EXPECT_DOUBLE_EQ(form->lines()[0].quantity, 5);
    EXPECT_DOUBLE_EQ(form->lines()[0].unitPrice, 650);
    EXPECT_EQ(form->lines()[1].sellingUnit, "kg");
    // 5 boxes at 650 are 3,250, and 1 loose kg at 50 brings it to 3,300.
    EXPECT_EQ(form->findChild<QLabel*>("orderTotal")->text(), "Rs.3,300.00");

    QTest::mouseClick(form->findChild<QPushButton*>("customerCard"), Qt::LeftButton);
    auto* dialog = form->findChild<AppDialog*>("customerSelectionDialog");
    ASSERT_NE(dialog, nullptr);
    auto* customers = dialog->findChild<QListWidget*>("customerList");
    ASSERT_EQ(customers->count(), 1);
    emit customers->itemClicked(customers->item(0));
    EXPECT_EQ(form->findChild<QLabel*>("balanceStrip")->text(), "⚠ Current Balance: Rs.250.00");

    test::keepScreenshots(ui_.window.get(), "order-form");
    QTest::mouseClick(form->findChild<QPushButton*>("saveOrderButton"), Qt::LeftButton);
    // The save finishes through the event loop, so this polls for up to about two seconds and
    // stops as soon as the page has reported its result.
    for (int i = 0; i < 100 && !result; ++i) QTest::qWait(20);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(std::any_cast<bool>(*result));
    const auto orders = fs_->getOrders();
    ASSERT_EQ(orders.size(), 1u);
    const OrderModel& o = orders[0];
    // The number is the last eight digits of the epoch milliseconds. It can be recomputed only
    // because the clock is fixed.
    const std::string ms = std::to_string(clock::now().toEpochMillis());
    EXPECT_EQ(o.orderNumber, "ORD-" + ms.substr(ms.size() - 8));
    EXPECT_EQ(o.status, OrderStatus::pending);
    EXPECT_EQ(o.customerName, "Sita Store");
    // Nobody was chosen for the order, so it goes to the signed-in user.
    EXPECT_EQ(o.assignedSalesmanName, "Owner");
    EXPECT_FALSE(o.latitude.has_value());  // saved without waiting for the position
    ASSERT_EQ(o.lineItems.size(), 2u);
    // 5 boxes of 12 are kept as 60 kg as well.
    EXPECT_DOUBLE_EQ(o.lineItems[0].baseQuantity, 60);
}

TEST_F(OrderScreensTest, EmptyListTellsNoneAtAllFromNoneMatching) {
    auto* list = new OrderListScreen(ui_.ctx);
    // One spy serves all the loads of this test: `wait` returns on the next emission, so each call
    // below pairs with the load started just before it.
    QSignalSpy done(list, &OrderListScreen::loadFinished);
    ui_.navigator->pushPage(list, false);
    ASSERT_TRUE(done.wait(5000));
    auto* empty = list->findChild<QLabel*>("emptyState");
    EXPECT_TRUE(empty->text().endsWith("No orders yet"));

    putOrder("o1", "ORD-00000001", OrderStatus::pending);
    list->loadOrders();
    ASSERT_TRUE(done.wait(5000));
    // Typed in lower case against a number stored in capitals. The search filters the orders
    // already loaded, so its effect is checked at once, with no wait for a load.
    list->findChild<QLineEdit*>("ordersSearch")->setText("ord-0000");
    EXPECT_EQ(list->shownOrders().size(), 1u);
    list->findChild<QLineEdit*>("ordersSearch")->setText("nobody");
    EXPECT_TRUE(empty->isVisible());
    EXPECT_TRUE(empty->text().endsWith("No orders match filters"));

    // A status with no orders at all: the query found none.
    list->findChild<QLineEdit*>("ordersSearch")->clear();
    // Unlike the search, a status chip starts a new load. That is why the pending order does not
    // turn the text into "No orders match filters".
    QTest::mouseClick(list->findChild<QPushButton*>("chip_fulfilled"), Qt::LeftButton);
    ASSERT_TRUE(done.wait(5000));
    EXPECT_TRUE(empty->text().endsWith("No orders yet"));
}

// The total counts the orders still standing; a salesman's list, however
// opened, holds only the orders assigned to him.
TEST_F(OrderScreensTest, TotalLeavesCancelledOutAndASalesmanSeesOnlyHisOrders) {
    putOrder("o1", "ORD-00000001", OrderStatus::pending);
    putOrder("o2", "ORD-00000002", OrderStatus::cancelled);
    putOrder("o3", "ORD-00000003", OrderStatus::confirmed);
    // Only this order gets a salesman. Its half rupee shows how the total is rounded.
    db_->collection("orders").doc("o3").update(Json{{"assignedSalesmanId", "s1"}, {"totalAmount", 2500.5}});
    auto* list = new OrderListScreen(ui_.ctx);
    QSignalSpy done(list, &OrderListScreen::loadFinished);
    ui_.navigator->pushPage(list, false);
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(list->findChild<QLabel*>("ordersCount")->text(), "3");
    // 1,200 and 2,500.50 make 3,700.50, shown as 3,701. The cancelled order's 1,200 is left out
    // here although the count above includes it.
    EXPECT_EQ(list->findChild<QLabel*>("ordersValue")->text(), "Rs.3,701");
    ui_.navigator->pop(list);
    settle();

    UserModel salesman = test::userWithRole(UserRole::salesman, "s1", "Ram");
    salesman.businessId = "B1";
    // The same context and database serve the second list; only the signed-in user differs, so the
    // shorter list comes from the role alone.
    ui_.session.user.reset();
    ui_.session.user.emplace(salesman);
    auto* his = new OrderListScreen(ui_.ctx);
    QSignalSpy hisDone(his, &OrderListScreen::loadFinished);
    ui_.navigator->pushPage(his, false);
    ASSERT_TRUE(hisDone.wait(5000));
    ASSERT_EQ(his->shownOrders().size(), 1u);
    EXPECT_EQ(his->shownOrders().front().id, "o3");
    EXPECT_EQ(his->findChild<QLabel*>("ordersValue")->text(), "Rs.2,501");
}

// Goes from the list to the sales entry twice, once leaving without a sale and once reporting one,
// and checks the order's stored status after both.
TEST_F(OrderScreensTest, SaleSavedFromAnOrderMarksItFulfilled) {
    putOrder("o1", "ORD-00000001", OrderStatus::pending);
    putOrder("o2", "ORD-00000002", OrderStatus::cancelled);
    auto* list = new OrderListScreen(ui_.ctx);
    QSignalSpy done(list, &OrderListScreen::loadFinished);
    ui_.navigator->pushPage(list, false);
    ASSERT_TRUE(done.wait(5000));
    auto cards = list->findChildren<QWidget*>("orderCard");
    ASSERT_EQ(cards.size(), 2);
    int proceedButtons = 0;
    for (auto* c : cards) proceedButtons += c->findChild<QPushButton*>("proceedToSaleButton") != nullptr;
    EXPECT_EQ(proceedButtons, 1);  // cancelled orders cannot become a sale
    test::keepScreenshots(ui_.window.get(), "order-list");

    // The cards are looked up anew on each call, since a reload may have replaced them. One of the
    // two has a button, so one click is made. A null entry is only noted here, as a gtest ASSERT
    // cannot be used in a function that returns a value; the callers assert it.
    auto proceed = [&] {
        for (auto* c : list->findChildren<QWidget*>("orderCard"))
            if (auto* b = c->findChild<QPushButton*>("proceedToSaleButton")) QTest::mouseClick(b, Qt::LeftButton);
        settle();  // the order is read again before it is sold
        auto* entry = qobject_cast<SalesEntryScreen*>(ui_.navigator->topPage());
        EXPECT_NE(entry, nullptr);
        return entry;
    };
    // Left without a sale: the order stays pending.
    auto* entry = proceed();
    ASSERT_NE(entry, nullptr);
    finishForm(ui_.ctx, entry);
    settle();
    EXPECT_EQ(stored("orders", "o1")["status"], "pending");

    entry = proceed();
    ASSERT_NE(entry, nullptr);
    finishForm(ui_.ctx, entry, true);  // what the entry does after a save
    // The list loads again after the reported save, and the status is read only once that load is
    // over.
    ASSERT_TRUE(done.wait(5000));
    // No sale was posted in this test, so it is the result reported by the entry that marks the
    // order.
    EXPECT_EQ(stored("orders", "o1")["status"], "fulfilled");
    EXPECT_EQ(list->findChildren<QPushButton*>("proceedToSaleButton").size(), 0);
}

}  // namespace
}  // namespace tallyvo
