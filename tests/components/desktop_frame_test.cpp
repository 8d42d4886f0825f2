#include <QLabel>
#include <QKeySequence>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>

#include "components/desktop_frame.h"
#include "components/role_based_shell.h"
#include "components/form_completion.h"
#include "components/role_menus.h"
#include "core/page_registry.h"
#include "core/route_args.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::UiFixture;

// The name is both the text and the object name, so a test can tell which page was opened. The
// caller, or the parent it gives the label to, owns it.
QWidget* named(const char* name) {
    auto* w = new QLabel(QString::fromLatin1(name));
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

class DesktopFrameTest : public ::testing::Test {
protected:
    // At 801 pixels the window is one above the limit of 800, so the sidebar shows unless a test
    // resizes.
    DesktopFrameTest() : ui(801, 700) {
        ui.routes.add("/owner", [this](AppContext&, const std::any& args) {
            // The pointer form of any_cast gives null when the arguments are of another type or
            // absent, so a plain push of "/owner" leaves consolePage unset.
            if (const auto* first = std::any_cast<ConsolePageArgs>(&args)) consolePage = first->page;
            return named("ownerPage");
        });
        ui.routes.add("/login", [](AppContext&, const std::any&) { return named("loginPage"); });
        ui.routes.add("/products", [](AppContext&, const std::any&) { return named("productsPage"); });
        ui.session.user = test::userWithRole(UserRole::owner);
    }
    // Tells a sidebar that can be seen from one that is merely there: it may exist and be hidden
    // in a narrow window.
    bool sidebarShown() const {
        auto* sidebar = ui.pages->currentWidget()->findChild<AppSidebar*>();
        return sidebar && sidebar->isVisible();
    }
    UiFixture ui;
    std::optional<int> consolePage;  // the console page "/owner" was opened on
};

TEST_F(DesktopFrameTest, SidebarOnlyAboveEightHundredPixelsAndFollowsResizes) {
    ui.navigator->push("/products");
    QCoreApplication::processEvents();
    EXPECT_TRUE(sidebarShown());
    // The limit itself counts as narrow: 800 hides the sidebar and 801 brings it back, with the
    // page still in place.
    ui.resizeTo(800);
    EXPECT_FALSE(sidebarShown());
    ui.resizeTo(801);
    EXPECT_TRUE(sidebarShown());
    EXPECT_TRUE(ui.pages->currentWidget()->findChild<QLabel*>("productsPage")->isVisible());
}

TEST_F(DesktopFrameTest, UnframedRoutesNeverGetTheSidebar) {
    ui.navigator->push("/owner");
    QCoreApplication::processEvents();
    EXPECT_FALSE(sidebarShown());
    // The page itself is the current widget here, with no wrapper around it.
    EXPECT_EQ(ui.pages->currentWidget()->objectName(), "ownerPage");
}

TEST_F(DesktopFrameTest, NoSecondSidebarBelowAScope) {
    auto* outer = new QWidget;
    // The mark is set on the outer widget, yet the last check asks the page inside the wrapper: a
    // scope holds for what lies below it.
    SidebarScope::mark(outer);
    auto* layout = new QVBoxLayout(outer);
    auto* inner = new DesktopLayoutWrapper(ui.ctx, named("innerPage"), outer);
    layout->addWidget(inner);
    ui.navigator->pushPage(outer, false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(inner->isFramed());
    EXPECT_TRUE(SidebarScope::isPresent(inner->page()));
}

TEST_F(DesktopFrameTest, LogoutLeavesOnlyTheSignInPage) {
    ui.navigator->push("/owner");
    ui.navigator->push("/products");
    QCoreApplication::processEvents();
    QTest::mouseClick(ui.pages->currentWidget()->findChild<QToolButton*>("sidebarLogout"),
                      Qt::LeftButton);
    EXPECT_EQ(ui.navigator->depth(), 1);
    EXPECT_EQ(ui.navigator->topName(), "/login");
}

// The entry of the shown frame's sidebar whose label is `label`.
QPushButton* entryLabelled(UiFixture& ui, const QString& label) {
    // Compares the label property and not the text, because the drawn text has its ampersands
    // doubled. Only the frame now shown is searched, so it must be asked again after a change of
    // page; null means no sidebar or no such entry.
    auto* sidebar = ui.pages->currentWidget()->findChild<AppSidebar*>();
    if (!sidebar) return nullptr;
    for (auto* b : sidebar->findChildren<QPushButton*>())
        if (b->property("label").toString() == label) return b;
    return nullptr;
}

class RoleFrameTest : public DesktopFrameTest {
protected:
    RoleFrameTest() {
        ui.routes.add("/storekeeper", [](AppContext&, const std::any&) { return named("storekeeperHome"); });
        ui.routes.add("/orders", [](AppContext&, const std::any&) { return named("ordersPage"); });
        pages.add(page::orderList, [](AppContext&, const std::any&) -> QWidget* { return named("orderList"); });
        pages.add(page::productList, [](AppContext&, const std::any&) -> QWidget* { return named("productList"); });
        pages.add(page::supplierPaymentEntry,
                  [](AppContext&, const std::any&) -> QWidget* { return named("supplierPayment"); });
        // A form: what is typed into it is lost by leaving.
        pages.add(page::stockAdjustment, [](AppContext&, const std::any&) -> QWidget* {
            auto* form = new QWidget;
            form->setObjectName("adjustmentForm");
            // Watching starts before the field is added, and typing into the field still counts,
            // so a form may build its fields afterwards.
            UnsavedInput::watch(form);
            auto* column = new QVBoxLayout(form);
            auto* field = new QLineEdit(form);
            field->setObjectName("reasonField");
            column->addWidget(field);
            return form;
        });
        // The context only borrows the registry; the fixture owns it.
        ui.ctx.pages = &pages;
    }
    PageRegistry pages;
};

TEST_F(RoleFrameTest, TheFrameShowsTheSignedInRolesOwnMenuAndEachEntryOpensItsPage) {
    ui.session.user = test::userWithRole(UserRole::storekeeper);
    ui.navigator->push("/orders");
    QCoreApplication::processEvents();
    auto* sidebar = ui.pages->currentWidget()->findChild<AppSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(sidebar->findChild<QLabel*>("sidebarSubtitle")->text(), "Storekeeper Dashboard");
    // Entries whose pages are not built are left out: Dashboard, Order View,
    // Stock View, Stock Counting.
    QStringList labels;
    // The pattern takes the menu's entries alone and leaves out the sidebar's other buttons. The
    // order is checked as well, since string lists compare entry by entry.
    for (auto* b : sidebar->findChildren<QPushButton*>(QRegularExpression("^sidebarEntry")))
        labels << b->property("label").toString();
    EXPECT_EQ(labels, QStringList({"Dashboard", "Order View", "Stock View", "Stock Counting", "Stock Adjustment"}));
    QTest::mouseClick(entryLabelled(ui, "Stock View"), Qt::LeftButton);
    // The entry opened its page on top of "/orders", hence two.
    EXPECT_EQ(ui.navigator->depth(), 2);
    EXPECT_EQ(ui.navigator->topPage()->objectName(), "productList");
    // Framed like every page the role opens.
    EXPECT_NE(ui.pages->currentWidget()->findChild<AppSidebar*>(), nullptr);
    QTest::mouseClick(entryLabelled(ui, "Dashboard"), Qt::LeftButton);
    EXPECT_EQ(ui.navigator->topName(), "/storekeeper");
}

// Opening a page from the storekeeper's home moves none of his menu's
// entries: the frame's sidebar draws them where the home's shell does.
TEST_F(RoleFrameTest, OpeningAPageLeavesEveryEntryWhereItWas) {
    ui.session.user = test::userWithRole(UserRole::storekeeper);
    ui.window->resize(1280, 800);
    auto* shell = new RoleBasedShell(ui.ctx, UserRole::storekeeper, "Storekeeper Dashboard", named("homeBody"));
    ui.navigator->pushPage(shell, false);
    QCoreApplication::processEvents();
    std::vector<std::pair<QString, int>> home;
    // Items are numbered from 0 without gaps, so the first number not found ends the list.
    for (int i = 0;; ++i) {
        auto* b = shell->findChild<QPushButton*>(QStringLiteral("sidebarMenuItem%1").arg(i));
        if (!b) break;
        // Measured against the window, because the shell and the frame are separate widget trees
        // and only a common origin makes their positions comparable.
        home.emplace_back(b->text(), b->mapTo(ui.window.get(), QPoint(0, 0)).y());
    }
    // With an empty list the loop below would pass without comparing anything.
    ASSERT_GE(home.size(), 3u);

    ui.navigator->push("/orders");
    QCoreApplication::processEvents();
    auto* sidebar = ui.pages->currentWidget()->findChild<AppSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    for (std::size_t i = 0; i < home.size(); ++i) {
        auto* b = sidebar->findChild<QPushButton*>(QStringLiteral("sidebarEntry%1").arg(i));
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->text(), home[i].first);
        EXPECT_EQ(b->mapTo(ui.window.get(), QPoint(0, 0)).y(), home[i].second) << home[i].first.toStdString();
        // The home page is still on the stack beneath this one, so its buttons can be measured
        // against the frame's.
        EXPECT_EQ(b->height(), shell->findChild<QPushButton*>(QStringLiteral("sidebarMenuItem%1").arg(i))->height());
    }
}

TEST_F(RoleFrameTest, LeavingTypedInputAsksAndCancelKeepsIt) {
    ui.session.user = test::userWithRole(UserRole::storekeeper);
    ui.navigator->push("/orders");
    QCoreApplication::processEvents();
    QTest::mouseClick(entryLabelled(ui, "Stock Adjustment"), Qt::LeftButton);
    QWidget* form = ui.navigator->topPage();
    ASSERT_EQ(form->objectName(), "adjustmentForm");
    // Nothing typed yet: a menu leaves at once.
    EXPECT_FALSE(UnsavedInput::isPresent(form));
    auto* field = form->findChild<QLineEdit*>("reasonField");
    field->setText("set by the screen");  // not typed by the user
    EXPECT_FALSE(UnsavedInput::isPresent(form));
    // A picker's search, typed in a dialog over the form, is not the form's input.
    auto* picker = new QDialog(form);
    // The dialog is a child of the form, so this field is among the form's descendants and must
    // still not count.
    auto* search = new QLineEdit(picker);
    picker->show();
    QTest::keyClicks(search, "soap");
    EXPECT_FALSE(UnsavedInput::isPresent(form));
    delete picker;
    // Clearing from code is not typing either; the mark must come from the key presses that
    // follow.
    field->clear();
    QTest::keyClicks(field, "damaged");
    EXPECT_TRUE(UnsavedInput::isPresent(form));

    QTest::mouseClick(entryLabelled(ui, "Order View"), Qt::LeftButton);
    auto* ask = ui.window->findChild<QDialog*>("leaveUnsaved");
    ASSERT_NE(ask, nullptr);
    QTest::mouseClick(ask->findChild<QPushButton*>("dialogCancel"), Qt::LeftButton);
    test::settle();
    // The same widget is still on top, not a new form, so the typed text is kept.
    EXPECT_EQ(ui.navigator->topPage(), form);
    EXPECT_EQ(field->text(), "damaged");

    QTest::mouseClick(entryLabelled(ui, "Order View"), Qt::LeftButton);
    ask = nullptr;
    // The dialog cancelled earlier may still be in the widget tree, so the visible one is picked
    // and not simply the first by that name.
    for (auto* d : ui.window->findChildren<QDialog*>("leaveUnsaved"))
        if (d->isVisible()) ask = d;
    ASSERT_NE(ask, nullptr);
    QTest::mouseClick(ask->findChild<QPushButton*>("dialogConfirm"), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(ui.navigator->topPage()->objectName(), "orderList");

    // A finished form holds nothing unsaved.
    auto* done = new QWidget;
    // The mark is set by hand on a widget that is neither embedded nor on the stack; finishing
    // clears it all the same.
    UnsavedInput::set(done, true);
    EXPECT_TRUE(UnsavedInput::isPresent(done));
    finishForm(ui.ctx, done);
    EXPECT_FALSE(UnsavedInput::isPresent(done));
    delete done;
}

TEST_F(RoleFrameTest, TheOwnersEntriesLeaveHisConsoleOnTheirPage) {
    // The source is global and not part of the fixture, so it is reset at the end of the test for
    // those that follow.
    setOwnerMenuSource([](AppContext&) {
        return std::vector<MenuItem>{{"", "MANAGEMENT", "", "", -1, true},
                                     {"▣", "Products", "", "/owner", 3, false},
                                     {"±", "Profit & Loss", "", "/owner", 29, false}};
    });
    ui.navigator->push("/orders");
    ui.navigator->push("/products");
    QCoreApplication::processEvents();
    auto* sidebar = ui.pages->currentWidget()->findChild<AppSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(sidebar->findChild<QLabel*>("sidebarSubtitle")->text(), "Owner Dashboard");
    // The entry carries "/owner" and page 29. The click opens that route with 29 in its arguments,
    // the fixture's route stores it in consolePage, and both pages opened before are gone from the
    // stack.
    QTest::mouseClick(entryLabelled(ui, "Profit & Loss"), Qt::LeftButton);
    EXPECT_EQ(ui.navigator->depth(), 1);
    EXPECT_EQ(ui.navigator->topName(), "/owner");
    EXPECT_EQ(consolePage, 29);
    setOwnerMenuSource({});
}

TEST_F(RoleFrameTest, NepaliRedrawsTheRolesMenuAndAmpersandsStayText) {
    ui.session.user = test::userWithRole(UserRole::accountant);
    ui.navigator->push("/orders");
    QCoreApplication::processEvents();
    auto* sidebar = ui.pages->currentWidget()->findChild<AppSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    QPushButton* profitLoss = entryLabelled(ui, "Profit & Loss");
    ASSERT_NE(profitLoss, nullptr);
    // In a button's text Qt takes a single ampersand as the mark of a shortcut key; two of them
    // draw one plain ampersand.
    EXPECT_TRUE(profitLoss->text().endsWith("Profit && Loss")) << profitLoss->text().toStdString();
    EXPECT_TRUE(QKeySequence::mnemonic(profitLoss->text()).isEmpty());
    QTest::mouseClick(sidebar->findChild<QToolButton*>("sidebarLanguage"), Qt::LeftButton);
    EXPECT_EQ(ui.language->languageCode(), "ne");
    EXPECT_EQ(sidebar->findChild<QLabel*>("sidebarFirm")->text(), QStringLiteral("जोर्बानी सप्लायर्स"));
    // Looked up again by its new label; the sidebar itself is the same object before and after the
    // switch.
    EXPECT_NE(entryLabelled(ui, QStringLiteral("नाफा र नोक्सान")), nullptr);
    EXPECT_NE(entryLabelled(ui, "Supplier Payment"), nullptr) << "no Nepali form: stays English";
}

}  // namespace
}  // namespace tallyvo
