// An order's whole road through the real screens on a temporary database:
// taken in the order form, proceeded to a sale through the sales entry (the
// order then shows fulfilled), and part of it brought back through the
// return entry; stock, balance and the return list as the storekeeper sees
// them afterwards. With TALLYVO_ARTIFACTS set, each step leaves a picture.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "components/dialogs.h"
#include "components/snack_bar.h"
#include "core/theme.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/customers/customer_profile_screen.h"
#include "screens/orders/order_form_screen.h"
#include "screens/orders/order_list_screen.h"
#include "screens/orders/order_product_dialog.h"
#include "screens/products/product_list_screen.h"
#include "screens/products/product_screen_support.h"
#include "screens/sales/sales_entry_screen.h"
#include "screens/sales/sales_return_entry_screen.h"
#include "screens/sales/sales_return_list_screen.h"
#include "screens/screen_routes.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/product_service.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;

// The helpers are the fixture's: the files of the suite compile in batches.
class OrderToReturnTest : public ::testing::Test {
protected:
    // Looks up a child by object name and reports the name when it is missing. It uses EXPECT
    // because a gtest ASSERT needs a function returning void.
    template <class W>
    static W* find(QWidget* root, const char* name) {
        auto* w = root->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // A missing label gives a text naming it, so a comparison fails with a readable message
    // instead of a crash on a null pointer.
    static QString text(QWidget* root, const char* name) {
        auto* l = root->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
    }

    // Runs the event loop until `done` holds or about ten seconds pass.
    template <class F>
    static bool waitFor(F done) {
        // Up to 1,000 rounds of 10 ms. `done` is called many times, and once more after the loop,
        // so it must give the same answer when repeated; the calls below that store a found
        // pointer in it keep to this.
        for (int i = 0; i < 1000 && !done(); ++i) {
            settle();
            QTest::qWait(10);
        }
        return done();
    }

    // A dialog is a window of its own: kept as it shows.
    static void keepDialog(QWidget* dialog, const QString& name) {
        if (!qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS")) return;
        // Pending layout and paint events run first, so the picture shows the dialog in its final
        // shape.
        QCoreApplication::processEvents();
        dialog->grab().save(QDir(qEnvironmentVariable("TALLYVO_ARTIFACTS")).filePath(name + QStringLiteral(".png")));
    }

    // The services are built in the body because they depend on one another: the database first,
    // then the service over it and the session, then the product service over that and the device
    // storage. The context gets its pointers once they exist.
    OrderToReturnTest() : ui_(1200, 800) {
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "shop");
        fs_ = std::make_unique<FirestoreService>(*db_, ui_.session);
        local_ = std::make_unique<LocalStorageService>(dir_.path().toStdString() + "/device");
        local_->init();
        products_ = std::make_unique<ProductService>(*fs_, *local_);
        ui_.ctx.firestore = fs_.get();
        ui_.ctx.localStorage = local_.get();
        ui_.ctx.products = products_.get();
        registerScreenRoutes(ui_.routes);
        ui_.window->setStyleSheet(theme::styleSheet());  // as the program applies it
        UserModel owner = test::userWithRole(UserRole::owner, "o1", "Krishna");
        owner.businessId = "B1";
        ui_.session.user.emplace(owner);

        // Rice by the kg and in boxes of 12; ten boxes in the godown.
        ProductModel rice;
        rice.id = "rice";
        rice.businessId = "B1";
        rice.name = "Basmati Rice";
        rice.nameNepali = "बासमती चामल";
        rice.category = "Grains";
        rice.unit = "kg";
        rice.purchasePrice = 40;
        rice.salesPrice = 50;
        rice.godownStock = 120;
        rice.openingStock = 120;
        // A box costs what its 12 kg cost loose, 12 times 50 being 600, so the unit chosen changes
        // the quantities but not the value per kg.
        rice.sellingUnits = {{"box", 12, 600}};
        rice.createdAt = DateTime::local(2025, 1, 1);
        rice.updatedAt = rice.createdAt;
        db_->collection("products").doc("rice").set(rice.toJson());

        CustomerModel c;
        c.id = "c1";
        c.businessId = "B1";
        c.name = "Sita Store";
        c.nameNepali = "सीता स्टोर";
        c.phone = "9841234567";
        c.address = "Pokhara-8";
        // The opening and the outstanding balance start out equal, as no sale or receipt is stored
        // yet. The figures checked later build on this 250.
        c.openingBalance = 250;
        c.outstandingBalance = 250;
        c.isActive = true;
        c.createdAt = DateTime::local(2025, 1, 1);
        c.updatedAt = c.createdAt;
        db_->collection("customers").doc("c1").set(c.toJson());
    }
    ~OrderToReturnTest() override {
        // The screens must go before the services they point to. Left to the members' own order,
        // `products_`, `fs_` and `db_` would be destroyed while the window still stood.
        ui_.window.reset();
        settle();
    }

    // Reads the raw document past the service, so the checks see what was stored and not what a
    // screen or model makes of it.
    Json stored(const std::string& collection, const std::string& id) {
        return db_->collection(collection).doc(id).get().data();
    }
    // A step's picture; a message left from an earlier step (the run is
    // quicker than its few seconds) is put away unless `withMessage`.
    void shot(const QString& name, bool withMessage = false) {
        settle();
        // Only a direct child of the window is looked for, which is where the message bar sits; a
        // widget of that name inside a page or dialog is left alone.
        if (!withMessage)
            if (auto* bar = ui_.window->findChild<QWidget*>("snackBar", Qt::FindDirectChildrenOnly)) bar->hide();
        test::keepScreenshots(ui_.window.get(), name);
    }

    // One line through the product dialog: `qty` in the unit at `unitIndex`.
    void addRice(OrderFormScreen* form, const QString& qty, int unitIndex) {
        QTest::mouseClick(find<QPushButton>(form, "addProductButton"), Qt::LeftButton);
        auto* d = form->findChild<OrderProductDialog*>("orderProductDialog");
        ASSERT_NE(d, nullptr);
        auto* list = find<QListWidget>(d, "productList");
        ASSERT_EQ(list->count(), 1);
        // The item's rectangle is in viewport coordinates, so the click has to be sent to the
        // viewport and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        find<QComboBox>(d, "unitPicker")->setCurrentIndex(unitIndex);
        auto* quantity = find<QLineEdit>(d, "quantityField");
        // Typed keys add to what the field already holds, so any quantity filled in beforehand
        // would become part of the number.
        quantity->clear();
        QTest::keyClicks(quantity, qty);
        // Only the box line is pictured; the kg line added after it would save over the same file.
        if (unitIndex == 1) keepDialog(d, QStringLiteral("02-order-product-dialog"));
        QTest::mouseClick(find<QPushButton>(d, "addButton"), Qt::LeftButton);
        settle();
    }

    // Fixed time: the order number and the dates in the pictures stay put.
    clock::ScopedNow now_{DateTime::local(2025, 3, 5, 9, 15, 0, 345)};
    // Declared before the database, so the directory is removed only after the database has been
    // destroyed.
    QTemporaryDir dir_;
    test::UiFixture ui_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<FirestoreService> fs_;
    std::unique_ptr<LocalStorageService> local_;
    std::unique_ptr<ProductService> products_;
};

// One long test on purpose of its data: the order feeds the sale, and the sale feeds the return,
// so a later step has nothing to work on unless the earlier ones succeeded. Screens are opened and
// left by their own buttons where they have them.
TEST_F(OrderToReturnTest, AnOrderBecomesASaleAndPartOfItComesBack) {
    // --- The order, taken in the form opened from the order list.
    ui_.navigator->clearAndPush("/orders");
    auto* orders = qobject_cast<OrderListScreen*>(ui_.navigator->topPage());
    ASSERT_NE(orders, nullptr);
    // This spy counts the list's loads through the whole test. Connecting it after the page was
    // pushed is early enough, since the load reports its end later, through the event loop.
    QSignalSpy ordersLoaded(orders, &OrderListScreen::loadFinished);
    ASSERT_TRUE(waitFor([&] { return !ordersLoaded.isEmpty(); }));
    EXPECT_TRUE(text(orders, "emptyState").endsWith("No orders yet"));

    QTest::mouseClick(find<QPushButton>(orders, "newOrderButton"), Qt::LeftButton);
    auto* form = qobject_cast<OrderFormScreen*>(ui_.navigator->topPage());
    ASSERT_NE(form, nullptr);
    QSignalSpy formLoaded(form, &OrderFormScreen::loaded);
    ASSERT_TRUE(waitFor([&] { return !formLoaded.isEmpty(); }));
    QTest::mouseClick(find<QPushButton>(form, "customerCard"), Qt::LeftButton);
    auto* customers = form->findChild<AppDialog*>("customerSelectionDialog");
    ASSERT_NE(customers, nullptr);
    auto* customerList = find<QListWidget>(customers, "customerList");
    ASSERT_EQ(customerList->count(), 1);
    keepDialog(customers, QStringLiteral("01-order-customer-picker"));
    QTest::mouseClick(customerList->viewport(), Qt::LeftButton, {},
                      customerList->visualItemRect(customerList->item(0)).center());
    EXPECT_EQ(text(form, "balanceStrip"), "⚠ Current Balance: Rs.250.00");
    addRice(form, "2", 1);  // 2 boxes at 600
    addRice(form, "5", 0);  // 5 loose kg at 50
    ASSERT_EQ(form->lines().size(), 2u);
    // 2 boxes at 600 are 1,200, and 5 kg at 50 add 250.
    EXPECT_EQ(text(form, "orderTotal"), "Rs.1,450.00");
    QTest::keyClicks(find<QPlainTextEdit>(form, "orderNotes"), "Deliver before Friday");
    shot(QStringLiteral("03-order-form"));
    QTest::mouseClick(find<QPushButton>(form, "saveOrderButton"), Qt::LeftButton);
    // Both conditions matter: the form must have closed, and the list must have loaded a second
    // time. Looking at the cards after the first alone could show the list as it was before the
    // order.
    ASSERT_TRUE(waitFor([&] { return ordersLoaded.size() >= 2 && ui_.navigator->topPage() == orders; }));

    const auto saved = fs_->getOrders();
    ASSERT_EQ(saved.size(), 1u);
    // A copy, as the id is needed again after the sale.
    const OrderModel order = saved[0];
    EXPECT_EQ(order.status, OrderStatus::pending);
    // The order number ends in the last eight digits of the epoch milliseconds, which the fixed
    // clock lets the test work out for itself.
    const std::string ms = std::to_string(clock::now().toEpochMillis());
    EXPECT_EQ(order.orderNumber, "ORD-" + ms.substr(ms.size() - 8));
    EXPECT_EQ(order.notes, "Deliver before Friday");
    auto cards = orders->findChildren<QWidget*>("orderCard");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(text(cards[0], "orderStatus"), "⌛ Pending");
    EXPECT_EQ(text(cards[0], "orderTotal"), "Rs.1,450.00");
    // The picture keeps the message shown after the save.
    shot(QStringLiteral("04-order-list-pending"), true);

    // Opened from its card it reads as taken; back to the list.
    QTest::mouseClick(cards[0], Qt::LeftButton);
    auto* opened = qobject_cast<OrderFormScreen*>(ui_.navigator->topPage());
    ASSERT_NE(opened, nullptr);
    ASSERT_TRUE(opened->isEditing());
    QSignalSpy openedLoaded(opened, &OrderFormScreen::loaded);
    ASSERT_TRUE(waitFor([&] { return !openedLoaded.isEmpty(); }));
    EXPECT_EQ(opened->lines().size(), 2u);
    EXPECT_EQ(text(opened, "orderTotal"), "Rs.1,450.00");
    shot(QStringLiteral("05-order-opened"));
    // Left by the back button with nothing changed, so the order goes into the sale as it was
    // taken.
    QTest::mouseClick(find<QToolButton>(opened, "appBarBack"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return ui_.navigator->topPage() == orders; }));

    // --- "Proceed to Sale": the sales entry filled from the order; part paid in cash.
    const int loadsBeforeSale = ordersLoaded.size();
    // The number of loads was noted just before this click, so that the reload after the sale can
    // be told from earlier ones, however many there were.
    QTest::mouseClick(find<QPushButton>(orders, "proceedToSaleButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<SalesEntryScreen*>(ui_.navigator->topPage()) != nullptr; }));
    auto* entry = qobject_cast<SalesEntryScreen*>(ui_.navigator->topPage());
    ASSERT_NE(entry, nullptr);
    // The end of loading alone is not enough: the lines and the customer come from the order, and
    // the checks below need them filled in.
    ASSERT_TRUE(waitFor([&] { return !entry->isLoading() && entry->selectedCustomer().has_value(); }));
    ASSERT_EQ(entry->lines().size(), 2u);
    // The lines keep the order's sequence and units: the boxes come first and stay 2 boxes, not 24
    // kg.
    EXPECT_EQ(entry->lines()[0].sellingUnit, "box");
    EXPECT_DOUBLE_EQ(entry->lines()[0].quantity, 2);
    EXPECT_EQ(text(entry, "customerName"), "Sita Store");
    // 450 paid out of 1,450 leaves 1,000 on credit, which the customer's balance has to show after
    // the sale.
    QTest::keyClicks(find<QLineEdit>(entry, "cashField"), "450");
    EXPECT_EQ(text(entry, "totalValue"), "Rs.1,450.00");
    shot(QStringLiteral("06-sale-from-order"));
    QTest::mouseClick(find<QPushButton>(entry, "saveButton"), Qt::LeftButton);
    QDialog* done = nullptr;
    // The predicate also stores the dialog it finds, so `done` is set once the wait succeeds.
    ASSERT_TRUE(waitFor([&] { return (done = entry->findChild<QDialog*>("saleCompletionDialog")) != nullptr; }));
    // Read while the dialog is open, for comparison with the stored sale after it has closed.
    const QString invoice = text(done, "completionInvoice");
    keepDialog(done, QStringLiteral("07-sale-saved"));
    QTest::mouseClick(find<QPushButton>(done, "doneButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return ordersLoaded.size() > loadsBeforeSale && ui_.navigator->topPage() == orders; }));

    EXPECT_EQ(stored("orders", order.id)["status"], "fulfilled");
    // Looked up again because the list has reloaded; the cards found earlier may no longer exist.
    cards = orders->findChildren<QWidget*>("orderCard");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(text(cards[0], "orderStatus"), "✔✔ Fulfilled");
    // A fulfilled order offers no second sale.
    EXPECT_EQ(cards[0]->findChild<QPushButton*>("proceedToSaleButton"), nullptr);
    shot(QStringLiteral("08-order-list-fulfilled"));
    // 2 boxes and 5 kg left the godown; 1000 of the 1450 is owed.
    EXPECT_EQ(stored("products", "rice")["godownStock"], 120 - 29);
    // The 250 owed from before plus the 1,000 left unpaid. The 450 in cash never enters the
    // balance.
    EXPECT_DOUBLE_EQ(stored("customers", "c1")["outstandingBalance"].get<double>(), 1250);
    const auto sales = fs_->getSales();
    ASSERT_EQ(sales.size(), 1u);
    // The label may carry other text around the number, so it only has to contain it.
    EXPECT_TRUE(invoice.contains(QString::fromStdString(sales[0].invoiceNumber))) << invoice.toStdString();
    EXPECT_EQ(sales[0].notes, "Deliver before Friday");  // carried over from the order

    // --- A box comes back damaged, against that sale.
    auto* returns = new SalesReturnListScreen(ui_.ctx);
    QSignalSpy returnsLoaded(returns, &SalesReturnListScreen::loadFinished);
    ui_.navigator->pushPage(returns);
    ASSERT_TRUE(waitFor([&] { return !returnsLoaded.isEmpty(); }));
    QTest::mouseClick(find<QPushButton>(returns, "newReturnButton"), Qt::LeftButton);
    auto* back = qobject_cast<SalesReturnEntryScreen*>(ui_.navigator->topPage());
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(waitFor([&] { return !back->isLoading(); }));
    QTest::mouseClick(find<QPushButton>(back, "saleSelector"), Qt::LeftButton);
    auto* search = back->findChild<AppDialog*>("saleSearchDialog");
    ASSERT_NE(search, nullptr);
    // Finds the sale by part of the customer's name, typed in lower case.
    QTest::keyClicks(find<QLineEdit>(search, "saleSearchField"), "sita");
    auto* saleList = find<QListWidget>(search, "saleSearchList");
    ASSERT_EQ(saleList->count(), 1);
    keepDialog(search, QStringLiteral("09-return-sale-search"));
    QTest::mouseClick(saleList->viewport(), Qt::LeftButton, {}, saleList->visualItemRect(saleList->item(0)).center());
    settle();
    // The return offers the sale's lines in their own order, so index 0 is the boxes and index 1
    // the loose kg.
    const auto lines = back->findChildren<QFrame*>("returnLine");
    ASSERT_EQ(lines.size(), 2);
    auto* plus = lines[0]->findChild<QToolButton*>("plusButton");
    // Pressed three times although 2 boxes were sold: the third press must change nothing.
    QTest::mouseClick(plus, Qt::LeftButton);
    QTest::mouseClick(plus, Qt::LeftButton);
    QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_EQ(back->quantities(), (std::vector<std::int64_t>{2, 0}));  // never more than the 2 boxes sold
    EXPECT_FALSE(plus->isEnabled());
    // Takes the quantity from 2 down to 1, so a single box worth 600 is returned.
    QTest::mouseClick(lines[0]->findChild<QToolButton*>("minusButton"), Qt::LeftButton);
    find<QRadioButton>(back, "reason_damaged")->click();
    QTest::keyClicks(find<QPlainTextEdit>(back, "returnNotes"), "Torn box");
    EXPECT_EQ(text(back, "returnTotal"), "Rs.600.00");
    // No refund method is picked in this test; the entry starts out with the one that lowers the
    // customer's balance.
    EXPECT_EQ(text(back, "refundSummary"), "Customer balance will be reduced by Rs.600.00");
    // The summary's line amount stands at the right, under the total.
    auto* summaryLine = back->findChild<QWidget*>("summaryLine");
    ASSERT_NE(summaryLine, nullptr);
    EXPECT_EQ(text(summaryLine, "summaryLineText"), "Basmati Rice / बासमती चामल × 1");
    EXPECT_EQ(text(summaryLine, "summaryLineAmount"), "Rs.600.00");
    settle();
    // The two labels have different parents, so their right edges are mapped into the entry's own
    // coordinates before they are compared. The events run just before this let the layout finish,
    // and the check allows 2 pixels of difference.
    auto rightEdge = [back](QWidget* w) { return w->mapTo(back, QPoint(w->width(), 0)).x(); };
    EXPECT_NEAR(rightEdge(summaryLine->findChild<QLabel*>("summaryLineAmount")),
                rightEdge(back->findChild<QLabel*>("returnTotal")), 2);
    shot(QStringLiteral("10-return-entry"));
    auto* scroll = back->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // The summary lies further down the page; scrolling to the end brings it into the second
    // picture.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shot(QStringLiteral("11-return-entry-summary"));
    const int loadsBeforeReturn = returnsLoaded.size();
    QTest::mouseClick(find<QPushButton>(back, "processReturnButton"), Qt::LeftButton);
    // As after the sale, the test waits for the page to close and for a load newer than the noted
    // count, so the cards below include this return.
    ASSERT_TRUE(waitFor([&] { return returnsLoaded.size() > loadsBeforeReturn && ui_.navigator->topPage() == returns; }));

    EXPECT_EQ(text(returns, "returnsCount"), "1 Returns");
    EXPECT_EQ(text(returns, "returnsTotal"), "Total: Rs.600.00");
    const auto returnCards = returns->findChildren<QFrame*>("returnCard");
    ASSERT_EQ(returnCards.size(), 1);
    EXPECT_EQ(text(returnCards[0], "returnCustomer"), "Sita Store / सीता स्टोर");
    EXPECT_EQ(text(returnCards[0], "reasonBadge"), "Damaged");
    QTest::mouseClick(returnCards[0], Qt::LeftButton);  // its details
    shot(QStringLiteral("12-return-list"), true);
    // 120 less the 29 sold, plus the 12 kg of one box, gives 103. Goods returned as damaged are
    // counted into the godown like any others.
    EXPECT_EQ(stored("products", "rice")["godownStock"], 120 - 29 + 12);
    // 1,250 less the 600 credited.
    EXPECT_DOUBLE_EQ(stored("customers", "c1")["outstandingBalance"].get<double>(), 650);

    // --- What the storekeeper checks: the godown and what Sita Store owes.
    ui_.navigator->push("/products");
    auto* stock = qobject_cast<ProductListScreen*>(ui_.navigator->topPage());
    ASSERT_NE(stock, nullptr);
    // The device's copy shows first, then the cloud's figure replaces it.
    const auto godown = [&] { return stock->model()->index(0).data(ProductListModel::GodownRole).toString(); };
    // The list may first show an older figure, so the test waits for the text itself and not
    // merely for a row. 103 kg is the stock found in the database above, here as the screen words
    // it.
    EXPECT_TRUE(waitFor([&] { return stock->model()->rowCount() == 1 && godown() == "Godown: 103 kg"; }))
        << godown().toStdString();
    shot(QStringLiteral("13-stock-after-return"));

    // The route takes the customer as its argument. The record is read again here, after the
    // return, so the profile does not open on the balance from before it.
    ui_.navigator->push("/customers/profile", std::any(fs_->getCustomerById("c1").value()));
    auto* profile = qobject_cast<CustomerProfileScreen*>(ui_.navigator->topPage());
    ASSERT_NE(profile, nullptr);
    // The balance is read only once the profile has loaded.
    ASSERT_TRUE(waitFor([&] { return !profile->isLoading(); }));
    // 250 opening + 1000 on credit - 600 returned.
    EXPECT_EQ(text(profile, "outstanding"), "Rs.650.00");
    shot(QStringLiteral("14-customer-after-return"));
}

}  // namespace
}  // namespace tallyvo
