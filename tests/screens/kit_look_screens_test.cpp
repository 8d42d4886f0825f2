// What the user sees of the shared pieces, in the program's own look (the
// theme's style sheet): a picker's highlighted row keeps its figures
// readable, the purchase form's fields stay put as a discount is typed, and
// the salary tab's button shows no missing glyph. Screenshots, wide and at
// 420 px, when TALLYVO_ARTIFACTS names a folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "core/theme.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/inventory/stock_adjustment_screen.h"
#include "screens/purchases/purchase_entry_screen.h"
#include "screens/screen_routes.h"
#include "screens/staff/staff_profile_screen.h"
#include "services/firestore_service.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;

// Fixture for screens in the real theme over a real SQLite database. Style sheet and palette
// belong to the application object, not to one test, so they are changed on construction and put
// back on destruction.
class KitLookTest : public ::testing::Test {
protected:
    KitLookTest() : ui_(1200, 800) {
        // The current look is saved before the theme is applied. The other way round, the
        // destructor would restore the theme and later tests in the same process would run with
        // it.
        sheet_ = qApp->styleSheet();
        palette_ = QApplication::palette();
        theme::apply(*qApp);
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "look");
        fs_ = std::make_unique<FirestoreService>(*db_, ui_.session);
        ui_.ctx.firestore = fs_.get();
        registerScreenRoutes(ui_.routes);
        UserModel owner = test::userWithRole(UserRole::owner, "o1", "Owner");
        owner.businessId = "B1";
        // The session holds an owner of B1, the same business id the tests give the records they
        // store.
        ui_.session.user.emplace(owner);
    }
    ~KitLookTest() override {
        // ui_ is declared before db_ and fs_, so it is destroyed after them. Swapping in an empty
        // page here, and letting events run, clears the tested screens while the service their
        // context points to still exists.
        ui_.navigator->clearAndPushPage(new QWidget);
        settle();
        qApp->setStyleSheet(sheet_);
        QApplication::setPalette(palette_);
    }

    // Writes the record straight to the database, past the service. Only id, name and the two
    // stocks vary between products.
    void putProduct(const std::string& id, const std::string& name, std::int64_t godown, std::int64_t van) {
        ProductModel p;
        p.id = id;
        p.businessId = "B1";
        p.name = name;
        p.category = "Grains";
        p.unit = "kg";
        p.purchasePrice = 80;
        p.salesPrice = 95;
        p.godownStock = godown;
        p.vanStock = van;
        p.createdAt = DateTime::local(2025, 1, 1);
        p.updatedAt = p.createdAt;
        db_->collection("products").doc(id).set(p.toJson());
    }

    // Searches the whole tree below root. A null root or a missing name is recorded as a failure
    // but does not end the test, so the result needs its own check wherever null is possible.
    template <class W = QWidget>
    static W* find(QWidget* root, const char* name) {
        auto* w = root ? root->findChild<W*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    QWidget* window() { return ui_.window.get(); }

    // Members are destroyed in reverse order: the service, the database it was built on, the UI,
    // and last the directory holding the database file.
    QTemporaryDir dir_;
    test::UiFixture ui_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::unique_ptr<FirestoreService> fs_;
    QString sheet_;
    QPalette palette_;
};

// The blue of the app bar, which the style sheet once gave selected rows:
// the row's blue "Godown" figure vanished on it.
bool nearAppBlue(const QColor& c) {
    // Each channel must lie less than 24 from 0x1976D2, that is from 25, 118, 210. A red of 48
    // still counts as near, a red of 49 does not.
    return std::abs(c.red() - 0x19) < 24 && std::abs(c.green() - 0x76) < 24 && std::abs(c.blue() - 0xD2) < 24;
}

TEST_F(KitLookTest, APickersHighlightedRowKeepsItsBlueFigureReadable) {
    putProduct("p1", "Rice", 40, 6);
    putProduct("p2", "Masoor Dal", 12, 0);
    // Each width gets a freshly built screen, so nothing from the wide round carries over to the
    // narrow one.
    for (const int width : {1200, 420}) {
        window()->resize(width, 800);
        ui_.navigator->clearAndPushPage(new StockAdjustmentScreen(ui_.ctx));
        settle();
        QWidget* screen = ui_.navigator->topPage();
        QTest::mouseClick(find<QPushButton>(screen, "productPicker"), Qt::LeftButton);
        settle();
        auto* dialog = find<QDialog>(screen, "productSearchDialog");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // The dialog may be no wider than the window it was opened from, which matters most at
        // 420.
        EXPECT_LE(dialog->width(), width);
        auto* list = find<QListWidget>(dialog, "productSearchList");
        ASSERT_EQ(list->count(), 2);
        ASSERT_EQ(list->currentRow(), 0);  // the first row is highlighted, ready for Enter
        test::settleLayouts();
        // The viewport is grabbed, not the list with its frame, because visualItemRect gives
        // viewport coordinates and the row's position can then be looked up in the image.
        const QImage shot = list->viewport()->grab().toImage();
        const QRect row = list->visualItemRect(list->item(0));
        // Beside the text, at the row's right end: the highlight itself.
        const QColor mark = shot.pixelColor(row.right() - 4, row.center().y());
        EXPECT_FALSE(nearAppBlue(mark)) << mark.name().toStdString();
        // Lightness runs from 0 to 255. The app bar's blue has about 117, so this bound turns it
        // down too, along with other dark highlights that the check for blue would let through.
        EXPECT_GT(mark.lightness(), 180) << mark.name().toStdString();
        // The second line's figures are drawn in blue and orange.
        auto* text = qobject_cast<QLabel*>(list->itemWidget(list->item(0)));
        // The row's text is in a label set as the item's widget, so it is read from there and not
        // from the item.
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->text().contains("Godown: 12"));  // Masoor Dal: the picker lists by name
        test::keepDialogScreenshot(dialog, width > 420 ? QStringLiteral("product-picker")
                                                       : QStringLiteral("product-picker-narrow"));
        dialog->reject();
        settle();
    }
}

TEST_F(KitLookTest, ThePurchaseFormsFieldsStayPutAsADiscountIsTyped) {
    putProduct("p1", "Rice", 40, 0);
    SupplierModel s;
    s.id = "s1";
    s.businessId = "B1";
    s.name = "Everest Traders";
    s.phone = "9841000001";
    db_->collection("suppliers").doc("s1").set(s.toJson());
    auto* screen = new PurchaseEntryScreen(ui_.ctx, std::nullopt);
    ui_.navigator->pushPage(screen, false);
    settle();
    // Polls with findChild and not with find, which would record a failure on each try made before
    // the field exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->findChild<QLineEdit*>("paidAmountField") != nullptr; }, 5000));
    auto* discount = find<QLineEdit>(screen, "billDiscountField");
    auto* paid = find<QLineEdit>(screen, "paidAmountField");
    auto* reference = find<QLineEdit>(screen, "referenceField");
    test::settleLayouts();
    // Positions are taken relative to the screen, not to the field's parent, so a shift of a
    // container in between is noticed as well.
    const QPoint paidAt = paid->mapTo(screen, QPoint());
    const QPoint referenceAt = reference->mapTo(screen, QPoint());

    // Selecting first makes the typed digits replace what the field holds; without it they could
    // be added to the old text.
    discount->selectAll();
    QTest::keyClicks(discount, "50");
    settle();
    test::settleLayouts();
    // The discount line must really have appeared, or an unmoved field would prove nothing.
    EXPECT_TRUE(find<QWidget>(screen, "billDiscountShown")->isVisible());
    EXPECT_EQ(paid->mapTo(screen, QPoint()), paidAt);
    find<QLineEdit>(screen, "transportCostField")->setText("250");
    settle();
    test::settleLayouts();
    // Compared with the place noted before the discount was typed, so discount and transport cost
    // together must not have moved this field.
    EXPECT_EQ(reference->mapTo(screen, QPoint()), referenceAt);
    test::keepScreenshots(window(), QStringLiteral("purchase-form-discount"));

    // A discount of 0 hides the line again, and the paid field must not move on the way back
    // either.
    discount->setText("0");
    settle();
    test::settleLayouts();
    EXPECT_FALSE(find<QWidget>(screen, "billDiscountShown")->isVisible());
    EXPECT_EQ(paid->mapTo(screen, QPoint()), paidAt);

    // The supplier picker fits the window, wide and narrow.
    for (const int width : {1200, 420}) {
        // The same form stays open and is resized, so the picker opens from a window that has
        // changed its width.
        window()->resize(width, 800);
        settle();
        QTest::mouseClick(find<QPushButton>(screen, "supplierField"), Qt::LeftButton);
        settle();
        auto* picker = find<QDialog>(screen, "supplierSearchDialog");
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
        EXPECT_LE(picker->width(), width);
        EXPECT_EQ(find<QListWidget>(picker, "supplierList")->count(), 1);
        test::keepDialogScreenshot(picker, width > 420 ? QStringLiteral("supplier-picker")
                                                       : QStringLiteral("supplier-picker-narrow"));
        // Closed before the next round, so that the lookup by name there does not find this picker
        // again.
        picker->reject();
        settle();
    }
}

TEST_F(KitLookTest, TheSalaryTabsAddButtonShowsOnlyGlyphsItsFontHas) {
    UserModel hari = test::userWithRole(UserRole::salesman, "sm1", "Hari Salesman");
    hari.businessId = "B1";
    hari.phone = "9811111111";
    hari.createdAt = DateTime::local(2025, 1, 1);
    hari.updatedAt = hari.createdAt;
    db_->collection("users").doc("sm1").set(hari.toJson());
    ui_.navigator->pushPage(new StaffProfileScreen(ui_.ctx, hari), true);
    QWidget* page = ui_.navigator->topPage();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Events are run inside the poll so that the page can get on with its loading between
            // two looks for the button.
            settle();
            return page->findChild<QPushButton*>("addMonthlySalary") != nullptr;
        },
        5000));
    auto* tabs = find<QTabWidget>(page, "profileTabs");
    ASSERT_NE(tabs, nullptr);
    // The tab is brought to the front so that the button is on show in the screenshot.
    tabs->setCurrentWidget(find<QWidget>(page, "salaryTab"));
    settle();
    auto* add = find<QPushButton>(page, "addMonthlySalary");
    // Only the ending is fixed, which leaves room for a symbol in front. The loop below tests that
    // symbol together with the words.
    EXPECT_TRUE(add->text().endsWith("Add Monthly Salary"));
    const QFontMetrics metrics(add->font());
    // Spaces are skipped, as they need no visible glyph. The text is walked in UTF-16 units and a
    // failure prints the unit in hex, so a plus sign would read U+2b.
    for (const QChar c : add->text()) EXPECT_TRUE(c.isSpace() || metrics.inFont(c)) << "U+" << std::hex << static_cast<int>(c.unicode());
    window()->resize(1200, 800);
    test::keepScreenshots(window(), QStringLiteral("salary-tab"));
}

}  // namespace
}  // namespace tallyvo
