// Bad input a busy office gives, through the real screens and a real
// database: a sale from an order beyond the godown, negative figures and a
// phone of letters in the forms, a phone already stored in an import; each
// refused with its field named and nothing saved. And a desktop without an
// SMS or WhatsApp program: the message is shown to copy, nothing marked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "components/dialogs.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/theme.h"
#include "screens/products/product_price_history_screen.h"
#include "components/snack_bar.h"
#include "platform/database/sqlite_document_db.h"
#include "platform/device/recording_link_opener.h"
#include "screens/customers/bulk_customer_import_screen.h"
#include "screens/customers/customer_form_screen.h"
#include "screens/customers/customer_ui.h"
#include "screens/orders/order_form_screen.h"
#include "screens/orders/order_list_screen.h"
#include "screens/products/product_form_screen.h"
#include "screens/reports/payment_reminders_screen.h"
#include "screens/sales/sale_completion_dialog.h"
#include "screens/sales/sales_entry_screen.h"
#include "screens/screen_routes.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/product_service.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;

// Drives whole screens by clicks and typed text, then checks both what the user reads and what the
// stores hold. The fixture opens a fresh SQLite database and device store in a temporary folder,
// puts pointers to the services into the shared screen context, signs in an owner of business B1
// and seeds one product and one customer. A test pushes a page through the navigator, waits for it
// to load, acts on widgets found by object name and reads messages, collections and preferences.
// The application's look and the link opener are set process-wide, so the destructor puts them
// back.
class EntryRefusalsScreensTest : public ::testing::TestWithParam<const char*> {
protected:
    EntryRefusalsScreensTest() {
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "testdb");
        fs_ = std::make_unique<FirestoreService>(*db_, ui_.session);
        local_ = std::make_unique<LocalStorageService>(dir_.path().toStdString() + "/device");
        local_->init();
        products_ = std::make_unique<ProductService>(*fs_, *local_);
        // The context holds plain pointers to services this fixture owns, so no screen may outlive
        // them.
        ui_.ctx.firestore = fs_.get();
        ui_.ctx.localStorage = local_.get();
        ui_.ctx.products = products_.get();
        // Pages pushed by path, such as "/products/form", resolve through these routes, so they
        // are registered before any test navigates.
        registerScreenRoutes(ui_.routes);
        // The framed pages' sidebar: the owner's console menu.
        registerScreenPages(pages_);
        registerConsolePages(consolePages_);
        ui_.ctx.pages = &pages_;
        ui_.ctx.consolePages = &consolePages_;
        UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
        // The same business id stands on the seeded product and customer and on the orders and
        // sales the tests store.
        owner.businessId = "B1";
        ui_.session.user.emplace(owner);
        // Only the locale changes with the parameter. The expected texts are the same English ones
        // in both runs.
        ui_.language->setLocale(QString::fromLatin1(GetParam()));
        ProductModel sugar;
        sugar.id = "sugar";
        sugar.businessId = "B1";
        sugar.name = "Sugar";
        sugar.unit = "packet";
        sugar.purchasePrice = 92;
        sugar.salesPrice = 110;
        // The refusals of the order test hang on this figure: 190 packets in the godown against an
        // order for 500.
        sugar.godownStock = 190;
        sugar.openingStock = 200;
        db_->collection("products").doc("sugar").set(sugar.toJson());
        CustomerModel c;
        c.id = "c1";
        c.businessId = "B1";
        c.name = "Sita Store";
        // This number is used again by the import test as the clash in row 2, and by the reminder
        // test as the recipient.
        c.phone = "9841000001";
        db_->collection("customers").doc("c1").set(c.toJson());
        // The opener is handed over as a pointer to a member of this fixture, so the destructor
        // has to take it back before the member goes.
        customer_ui::setLinkOpener(&opener_);
        // The program's own look, so the pictures show what a user sees.
        theme::apply(*qApp);
    }
    // Restores the look saved at construction and lets the window go while everything its pages
    // use is still alive.
    ~EntryRefusalsScreensTest() override {
        qApp->setStyleSheet(styleSheet_);
        QApplication::setPalette(palette_);
        QApplication::setFont(font_);
        customer_ui::setLinkOpener(nullptr);
        // Members are destroyed in reverse order, so ui_ would go after db_, fs_ and the other
        // services. Resetting the window here ends the screens first, while the context's pointers
        // still lead to live objects.
        ui_.window.reset();
        settle();
    }
    // Pictures are kept per language: "<name>-en", "<name>-ne".
    QString shot(const char* name) const { return QStringLiteral("%1-%2").arg(name, GetParam()); }
    // Counts the whole collection, seeded documents included: "products" and "customers" start at
    // 1, "sales" and "orders" at 0.
    std::size_t count(const char* collection) { return db_->collection(collection).get().size(); }
    // Searches all descendants for the first one of this type and object name, and returns null
    // when there is none. Where a missing widget should fail the test instead of crashing it, the
    // caller asserts on the result.
    template <class W>
    W* find(QObject* root, const char* name) {
        return root->findChild<W*>(QString::fromLatin1(name));
    }

    PageRegistry pages_;
    ConsolePageTable consolePages_;
    // These three copies are taken as the members are initialised, which comes before the
    // constructor body applies the theme. Moving them into the body after that call would save the
    // themed look instead.
    const QString styleSheet_ = qApp->styleSheet();
    const QPalette palette_ = QApplication::palette();
    const QFont font_ = QApplication::font();
    // Fixes the program's clock at 10:00 on 16 December 2026 for the life of the fixture. The
    // records the tests store are dated before it, the latest at 9:00 that same day.
    clock::ScopedNow now_{DateTime::local(2026, 12, 16, 10)};
    // Declared before the database and the device store, so the folder is removed only after both
    // have been destroyed.
    QTemporaryDir dir_;
    test::UiFixture ui_{1100, 760};
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<FirestoreService> fs_;
    std::unique_ptr<LocalStorageService> local_;
    std::unique_ptr<ProductService> products_;
    RecordingLinkOpener opener_;
};

// Takes a confirmed order through the list's own button into the sales entry, then tries to save
// it. The stock check has to hold for lines that arrive from an order as well as for typed ones.
TEST_P(EntryRefusalsScreensTest, ASaleFromAnOrderBeyondTheGodownIsRefusedLikeAnyOther) {
    OrderModel o;
    o.id = "o1";
    o.businessId = "B1";
    o.orderNumber = "ORD-00000001";
    o.orderDate = DateTime::local(2026, 12, 15);
    o.customerId = "c1";
    o.customerName = "Sita Store";
    o.customerPhone = "9841000001";
    // 500 packets at 110 make the total of 55000 below, and are 310 more than the godown holds.
    o.lineItems = {{"sugar", "Sugar", "", 500, 110, "packet", 1, 500}};
    o.totalAmount = 55000;
    o.status = OrderStatus::confirmed;
    o.createdAt = o.updatedAt = o.orderDate;
    db_->collection("orders").doc("o1").set(o.toJson());

    auto* list = new OrderListScreen(ui_.ctx);
    // The spy is attached before the page is pushed, so a load that finishes early is not missed.
    QSignalSpy listed(list, &OrderListScreen::loadFinished);
    ui_.navigator->pushPage(list, true);
    ASSERT_TRUE(listed.wait(5000));
    QTest::mouseClick(list->findChild<QPushButton*>("proceedToSaleButton"), Qt::LeftButton);
    // The order is read again before it is sold; the entry then loads.
    SalesEntryScreen* entry = nullptr;
    // While the list is still on top the cast gives null and the wait goes on. The assignment
    // inside the condition leaves the entry in hand once it appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (entry = qobject_cast<SalesEntryScreen*>(ui_.navigator->topPage())); }, 5000));
    // Said as the order's lines arrive, and again when saving.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return SnackBar::currentText(entry) == "Insufficient stock! Godown has only 190 packet available."; }, 5000))
        << SnackBar::currentText(entry).toStdString();
    // Both messages have the same words, so the text alone could not tell them apart. The first
    // bar is hidden before Save is clicked.
    if (auto* bar = ui_.window->findChild<QWidget*>("snackBar")) bar->hide();
    QTest::mouseClick(find<QPushButton>(entry, "saveButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(SnackBar::currentText(entry), "Insufficient stock! Godown has only 190 packet available.");
    test::keepScreenshots(ui_.window.get(), shot("sale-from-order-refused"));
    // A refused sale must leave no trace in any of four places: the database, the device's own
    // store, the stock and the order. Had it gone through, the godown would stand at 190 - 500 =
    // -310.
    EXPECT_EQ(count("sales"), 0u);
    EXPECT_TRUE(local_->getAllSales().empty());
    EXPECT_EQ(fs_->getProductById("sugar")->godownStock, 190);
    EXPECT_EQ(db_->collection("orders").doc("o1").get().data()["status"], "confirmed");
}

// Each form is opened with an empty argument, so there is no record to edit. The product form is
// refused twice on the same page, the customer form once for two fields together.
TEST_P(EntryRefusalsScreensTest, FormsNameTheFieldTheyRefuseAndSaveNothing) {
    // The product form: a negative price under its field, negative stock in a message.
    ui_.navigator->push("/products/form", std::any());
    settle();
    auto* product = qobject_cast<ProductFormScreen*>(ui_.navigator->topPage());
    ASSERT_NE(product, nullptr);
    find<QLineEdit>(product, "nameField")->setText("Salt");
    find<QLineEdit>(product, "purchasePriceField")->setText("-10");
    find<QLineEdit>(product, "salesPriceField")->setText("20");
    QTest::mouseClick(find<QPushButton>(product, "saveButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(find<QLabel>(product, "purchasePriceError")->text(), "Purchase Price cannot be negative");
    test::keepScreenshots(ui_.window.get(), shot("product-form-negative-price"));
    // The price is put right first, so the negative stock is the one bad figure left and the
    // second refusal can only be about it.
    find<QLineEdit>(product, "purchasePriceField")->setText("10");
    find<QLineEdit>(product, "godownStockField")->setText("-20");
    QTest::mouseClick(find<QPushButton>(product, "saveButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(SnackBar::currentText(product), "Godown Stock cannot be negative");
    test::keepScreenshots(ui_.window.get(), shot("product-form-negative-stock"));
    // The one product is the seeded sugar; neither attempt to save Salt added another.
    EXPECT_EQ(count("products"), 1u);
    ui_.navigator->pop(product);
    settle();
    // The bar is looked up from the window, not from the form just popped, and is hidden so the
    // stock message cannot show in the customer form's picture.
    if (auto* bar = ui_.window->findChild<QWidget*>("snackBar")) bar->hide();

    // The customer form: letters in the phone, a negative credit limit.
    ui_.navigator->push("/customers/form", std::any());
    settle();
    QWidget* form = ui_.navigator->topPage();
    find<QLineEdit>(form, "nameField")->setText("Hari Kirana");
    // Two fields are wrong at once, and both errors are expected after a single click: the form
    // must not stop at the first field it refuses.
    find<QLineEdit>(form, "phoneField")->setText("98abc12xyz");
    find<QLineEdit>(form, "creditLimitField")->setText("-500");
    QTest::mouseClick(find<QPushButton>(form, "saveButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(find<QLabel>(form, "phoneError")->text(), "Phone Number may hold only digits, with an optional + in front");
    EXPECT_EQ(find<QLabel>(form, "creditLimitError")->text(), "Credit Limit cannot be negative");
    test::keepScreenshots(ui_.window.get(), shot("customer-form-refused"));
    EXPECT_EQ(count("customers"), 1u);
}

TEST_P(EntryRefusalsScreensTest, AnImportRefusesAPhoneAlreadyUsedNamingTheRow) {
    const QString path = dir_.filePath("customers.csv");
    {
        // The inner block ends the QFile's life, which flushes and closes it, so the screen reads
        // a complete file.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Row numbers in the warnings count the header as row 1, so Asha Store is row 2 and Minus
        // is row 6.
        f.write("name,phone,credit_limit\n"
                "Asha Store,9841000001,100\n"   // Sita Store's phone
                "Gita Pasal,9841000002,100\n"
                "Gita Again,9841000002,100\n"   // the same phone twice in the file
                "Letters,abcdefghij,100\n"
                "Minus,9841000003,-1000\n");
    }
    bool done = false;
    // The file chooser is replaced by a function returning the path, so no system dialog opens. It
    // holds its own copy of the path and serves the second pick too, after the file has been
    // rewritten.
    auto* screen = new BulkCustomerImportScreen(ui_.ctx, {.chooseFile = [path](QWidget*) { return path; }});
    QObject::connect(screen, &BulkCustomerImportScreen::importFinished, [&] { done = true; });
    ui_.navigator->pushPage(screen, true);
    QTest::mouseClick(find<QPushButton>(screen, "pickFileButton"), Qt::LeftButton);
    settle();
    // Of the five rows in the file two are left to import. The result's "1 of 2" counts against
    // these two, not against the five.
    EXPECT_EQ(screen->rowCount(), 2u);
    QTest::mouseClick(find<QPushButton>(screen, "importButton"), Qt::LeftButton);
    // Polls for up to 500 x 10 ms, five seconds. Testing the flag also covers an import that
    // finishes within the click itself, where waiting for a later signal would time out.
    for (int i = 0; i < 500 && !done; ++i) QTest::qWait(10);
    ASSERT_TRUE(done);
    const QString warnings = find<QLabel>(screen, "warningsBox")->text();
    EXPECT_TRUE(warnings.contains("Row 2: phone 9841000001 is already used by \"Sita Store\", skipped")) << warnings.toStdString();
    EXPECT_TRUE(warnings.contains("Row 4: phone 9841000002 for \"Gita Again\" is already in row 3, skipped"));
    EXPECT_TRUE(warnings.contains("Row 5: phone \"abcdefghij\" for \"Letters\""));
    EXPECT_TRUE(warnings.contains("Row 6: credit_limit '-1000' for \"Minus\" cannot be negative, skipped"));
    auto* dialog = find<AppDialog>(screen, "importCompleteDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(find<QLabel>(dialog, "importCompleteText")->text(),
              "1 of 2 customers imported successfully.\n\n1 failed.");
    dialog->reject();  // the result stays on the page
    settle();
    test::keepScreenshots(ui_.window.get(), shot("customer-import-result"));
    // Sita Store and the one imported row, Gita Pasal, the only one no warning names.
    EXPECT_EQ(count("customers"), 2u);
    // The shared number still leads to the stored customer: Asha Store was neither added nor
    // written over her.
    EXPECT_EQ(fs_->getCustomerByPhone("9841000001")->name, "Sita Store");

    // Once no row is left, the cards above keep their own height.
    const int cardHeight = find<QWidget>(screen, "importCard")->height();
    screen->toggleAll(false);
    // The signal only ever sets the flag to true, so without this reset the second wait would end
    // at once on the first import's result.
    done = false;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One row with an unused number and no credit_limit column, so it imports and leaves the
        // list empty.
        f.write("name,phone\nNew Shop,9841000009\n");
    }
    QTest::mouseClick(find<QPushButton>(screen, "pickFileButton"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>(screen, "importButton"), Qt::LeftButton);
    for (int i = 0; i < 500 && !done; ++i) QTest::qWait(10);
    ASSERT_TRUE(done);
    EXPECT_EQ(screen->rowCount(), 0u);
    if (auto* d = find<AppDialog>(screen, "importCompleteDialog")) d->reject();
    settle();
    // The height is compared exactly, so pending layout work has to be finished before it is read.
    test::settleLayouts();
    EXPECT_EQ(find<QWidget>(screen, "importCard")->height(), cardHeight);
    test::keepScreenshots(ui_.window.get(), shot("customer-import-all-imported"));
}

// Sends the same reminder three times: closed without copying, copied, and in a narrow window.
// Only copying may write the customer's reminder mark.
TEST_P(EntryRefusalsScreensTest, WithoutAnSmsOrWhatsAppProgramTheMessageIsShownToCopy) {
    opener_.openableSchemes.clear();  // this desktop opens neither link
    SalesModel s;
    s.id = "s1";
    s.businessId = "B1";
    s.invoiceNumber = "INV-0001";
    s.customerId = "c1";
    s.customerName = "Sita Store";
    s.saleDate = DateTime::local(2026, 12, 1);
    s.totalAmount = 5500;
    // The whole total is on credit, so the customer owes 5500 and appears in the reminders list.
    s.creditAmount = 5500;
    s.paymentStatus = PaymentStatus::credit;
    s.createdAt = s.updatedAt = s.saleDate;
    db_->collection("sales").doc("s1").set(s.toJson());

    auto* screen = new PaymentRemindersScreen(ui_.ctx);
    QSignalSpy loaded(screen, &PaymentRemindersScreen::loaded);
    ui_.navigator->pushPage(screen, true);
    ASSERT_TRUE(loaded.wait(5000));
    QTest::mouseClick(screen->findChild<QToolButton*>("reminderSend"), Qt::LeftButton);
    settle();
    auto* dialog = screen->findChild<QDialog*>("messageFallbackDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "WhatsApp could not be opened");
    const QString text = find<QPlainTextEdit>(dialog, "unsentMessageText")->toPlainText();
    EXPECT_TRUE(text.startsWith("🔔 *Payment Reminder*"));
    EXPECT_TRUE(text.contains("INV-0001"));
    // The sale above sets no phone, so the number shown comes from the stored customer.
    EXPECT_EQ(find<QLabel>(dialog, "unsentPhone")->text(), "To: 9841000001");
    test::keepDialogScreenshot(dialog, shot("whatsapp-unsent"));
    // Closed without copying: not handed on, the row is not marked reminded.
    QTest::mouseClick(find<QPushButton>(dialog, "dialogOk"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(screen->findChild<QLabel*>("reminderState")->text().endsWith("Never reminded"));
    // The mark is kept in the preferences under "reminder_" and the customer's id. Checking it
    // beside the label shows that nothing was stored, not merely that nothing was displayed.
    EXPECT_FALSE(ui_.preferences->getString("reminder_c1").has_value());
    // Copied: the user sends it himself, so it counts as reminded.
    QTest::mouseClick(screen->findChild<QToolButton*>("reminderSend"), Qt::LeftButton);
    settle();
    QDialog* again = nullptr;
    // The dialog closed earlier may still be a child of the screen under the same name, and a
    // plain search by name could return that one. The visible dialog is the one just opened.
    for (auto* d : screen->findChildren<QDialog*>("messageFallbackDialog"))
        if (d->isVisible()) again = d;
    ASSERT_NE(again, nullptr);
    QTest::mouseClick(find<QPushButton>(again, "copyMessageButton"), Qt::LeftButton);
    // The clipboard must hold the full message, equal to the text read from the first dialog.
    EXPECT_EQ(QApplication::clipboard()->text(), text);
    QTest::mouseClick(find<QPushButton>(again, "dialogOk"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(ui_.preferences->getString("reminder_c1").has_value());
    EXPECT_TRUE(screen->findChild<QLabel*>("reminderState")->text().endsWith("Reminded Just now"));

    // At 420 pixels the dialog keeps within the window.
    ui_.resizeTo(420);
    settle();
    QTest::mouseClick(screen->findChild<QToolButton*>("reminderSend"), Qt::LeftButton);
    settle();
    auto dialogs = screen->findChildren<QDialog*>("messageFallbackDialog");
    QDialog* narrow = nullptr;
    for (auto* d : dialogs)
        if (d->isVisible()) narrow = d;
    ASSERT_NE(narrow, nullptr);
    EXPECT_LT(narrow->width(), ui_.window->width());
    test::keepDialogScreenshot(narrow, shot("whatsapp-unsent-narrow"));
}

// The completion dialog gets its opener as an argument here, and the sale is passed in directly
// without being stored.
TEST_P(EntryRefusalsScreensTest, AnInvoiceSmsNoProgramOpensIsShownNotCalledSent) {
    opener_.openableSchemes.clear();
    SalesModel sale;
    sale.id = "s1";
    sale.invoiceNumber = "INV-0003";
    sale.customerName = "Sita Store";
    sale.saleDate = DateTime::local(2026, 12, 16, 9);
    sale.totalAmount = 550;
    sale.creditAmount = 550;
    auto* page = new QWidget;
    ui_.navigator->pushPage(page, true);
    auto* done = new SaleCompletionDialog(sale, *fs_->getCustomerById("c1"), 550, &opener_, {}, page);
    // open() returns at once, where exec() would block in its own event loop and the clicks below
    // would never run.
    done->open();
    settle();
    QTest::mouseClick(find<QPushButton>(done, "sendSmsButton"), Qt::LeftButton);
    settle();
    // With no program to take the message, the success text would be false, so its absence is
    // checked besides the fallback dialog.
    EXPECT_NE(SnackBar::currentText(done), "SMS sent!");
    auto* dialog = done->findChild<QDialog*>("messageFallbackDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "SMS could not be opened");
    const QString text = find<QPlainTextEdit>(dialog, "unsentMessageText")->toPlainText();
    EXPECT_TRUE(text.startsWith("Invoice #INV-0003\nDate: 16/12/2026"));
    EXPECT_TRUE(text.contains("Your Total Outstanding: Rs.550.00"));
    test::keepDialogScreenshot(dialog, shot("sms-unsent"));
    QTest::mouseClick(find<QPushButton>(dialog, "dialogOk"), Qt::LeftButton);
    done->close();
    settle();
}

TEST_P(EntryRefusalsScreensTest, TheOrderFormsWarningGoesOnceTheCustomerIsChosen) {
    auto* form = new OrderFormScreen(ui_.ctx, {}, {});
    QSignalSpy loaded(form, &OrderFormScreen::loaded);
    ui_.navigator->pushPage(form, true);
    ASSERT_TRUE(loaded.wait(5000));
    // No customer has been chosen yet, so saving is refused. The banner is read straight after the
    // click, which means its text has to be set within the click's handling.
    QTest::mouseClick(find<QPushButton>(form, "saveOrderButton"), Qt::LeftButton);
    auto* banner = find<QLabel>(form, "errorBanner");
    EXPECT_EQ(banner->text(), "⚠ Please select a customer");
    // The customer picker: Enter in its search picks the first customer.
    QTest::mouseClick(find<QPushButton>(form, "customerCard"), Qt::LeftButton);
    settle();
    QDialog* picker = nullptr;
    // The picker is found by being the visible dialog under the form, so no other dialog may be
    // open at this point.
    for (auto* d : form->findChildren<QDialog*>())
        if (d->isVisible()) picker = d;
    ASSERT_NE(picker, nullptr);
    auto* search = picker->findChild<QLineEdit*>();
    ASSERT_NE(search, nullptr);
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    // The label found before the picker opened is checked again, so the form has to hide this same
    // widget and not replace it.
    EXPECT_FALSE(banner->isVisible());
    test::keepScreenshots(ui_.window.get(), shot("order-form-customer-chosen"));
}

TEST_P(EntryRefusalsScreensTest, PriceHistoryNamesTheChosenProduct) {
    auto* screen = new ProductPriceHistoryScreen(ui_.ctx);
    ui_.navigator->pushPage(screen, true);
    auto* selector = find<QPushButton>(screen, "productSelector");
    // The selector exists as soon as the page is pushed but may still be hidden, so the test waits
    // until it can be clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->isVisible(); }, 5000));
    QTest::mouseClick(selector, Qt::LeftButton);
    settle();
    auto* search = find<QLineEdit>(screen, "productSearchField");
    ASSERT_NE(search, nullptr);
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    EXPECT_TRUE(selector->text().contains("Sugar"));
    // Dark text on the white box: the raised buttons' white would hide it.
    const QImage box = selector->grab().toImage();
    int dark = 0;
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) dark += qGray(box.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 50);
    test::keepScreenshots(ui_.window.get(), shot("price-history-chosen"));
}

// Runs each of the seven tests once per language, fourteen runs in all, every one with a new
// fixture and database.
INSTANTIATE_TEST_SUITE_P(Languages, EntryRefusalsScreensTest, ::testing::Values("en", "ne"));

}  // namespace
}  // namespace tallyvo
