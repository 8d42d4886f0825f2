/*
 * Checks the bar at the top of a page: its title, the order of its buttons, and the logout button,
 * which asks in a dialog before it does anything. The tests click the real buttons and then read
 * the navigator's stack to see whether the user stayed or was sent to the sign-in page.
 */
#include "components/custom_app_bar.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "components/shell_fakes.h"

namespace tallyvo {
namespace {

// A page with the bar, two pages deep.
struct BarPage {
    explicit BarPage(testing::ShellWorld& world) {
        // A page below this one makes the depth 2, so a logout that clears the stack differs from
        // a cancel that leaves it alone.
        world.navigator->push("/owner");
        page = new QWidget;
        page->setObjectName("barPage");
        auto* column = new QVBoxLayout(page);
        auto* extra = new QToolButton;
        extra->setObjectName("extraAction");
        bar = new CustomAppBar(world.ctx, "Orders", true, {extra}, page);
        column->addWidget(bar);
        world.navigator->pushPage(page, false);
        QApplication::processEvents();
    }
    QWidget* page;
    CustomAppBar* bar;
};

// Uses EXPECT and a null return because fatal assertions need a void function; callers must check
// the result.
QDialog* clickLogout(CustomAppBar* bar) {
    auto* logout = bar->findChild<QToolButton*>("appBarLogout");
    EXPECT_NE(logout, nullptr);
    if (!logout) return nullptr;
    EXPECT_EQ(logout->toolTip(), "Logout");
    QTest::mouseClick(logout, Qt::LeftButton);
    // Searched from the window, not the bar, so it is found wherever in the window it is parented.
    auto* dialog = bar->window()->findChild<QDialog*>("logoutDialog");
    EXPECT_TRUE(dialog && dialog->isVisible());
    return dialog;
}

TEST(CustomAppBar, LogoutAsksFirst) {
    testing::ShellWorld world(UserRole::owner);
    BarPage p(world);
    auto x = [&](const char* name) {
        // Maps to the bar's coordinates, so buttons in different containers can be compared.
        return p.bar->findChild<QWidget*>(name)->mapTo(p.bar, QPoint(0, 0)).x();
    };
    EXPECT_LT(x("extraAction"), x("appBarLogout")) << "given actions come first";

    QDialog* dialog = clickLogout(p.bar);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("dialogMessage")->text(), "Are you sure you want to logout?");
    EXPECT_EQ(dialog->findChild<QPushButton*>("dialogCancel")->text(), "Cancel");
    QTest::mouseClick(dialog->findChild<QPushButton*>("dialogCancel"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(world.navigator->depth(), 2);
    EXPECT_EQ(world.top(), "barPage");

    dialog = clickLogout(p.bar);
    ASSERT_NE(dialog, nullptr);
    auto* confirm = dialog->findChild<QPushButton*>("dialogConfirm");
    EXPECT_EQ(confirm->text(), "Logout");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(world.navigator->depth(), 1);
    EXPECT_EQ(world.top(), "/login");
}

TEST(CustomAppBar, NoLogoutUnlessAsked) {
    testing::ShellWorld world(UserRole::owner);
    CustomAppBar bar(world.ctx, "Godown Stock", false);
    EXPECT_EQ(bar.findChild<QToolButton*>("appBarLogout"), nullptr);
    EXPECT_EQ(bar.title(), "Godown Stock");
}

}  // namespace
}  // namespace tallyvo
