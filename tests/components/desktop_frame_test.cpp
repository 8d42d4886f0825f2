#include <QLabel>
#include <QKeySequence>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "components/desktop_frame.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::UiFixture;

QWidget* named(const char* name) {
    auto* w = new QLabel(QString::fromLatin1(name));
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

class DesktopFrameTest : public ::testing::Test {
protected:
    DesktopFrameTest() : ui(801, 700) {
        ui.routes.add("/owner", [](AppContext&, const std::any&) { return named("ownerPage"); });
        ui.routes.add("/login", [](AppContext&, const std::any&) { return named("loginPage"); });
        ui.routes.add("/products", [](AppContext&, const std::any&) { return named("productsPage"); });
        ui.session.user = test::userWithRole(UserRole::owner);
    }
    bool sidebarShown() const {
        auto* sidebar = ui.pages->currentWidget()->findChild<AppSidebar*>();
        return sidebar && sidebar->isVisible();
    }
    UiFixture ui;
};

TEST_F(DesktopFrameTest, SidebarOnlyAboveEightHundredPixelsAndFollowsResizes) {
    ui.navigator->push("/products");
    QCoreApplication::processEvents();
    EXPECT_TRUE(sidebarShown());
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
    EXPECT_EQ(ui.pages->currentWidget()->objectName(), "ownerPage");
}

TEST_F(DesktopFrameTest, NoSecondSidebarBelowAScope) {
    auto* outer = new QWidget;
    SidebarScope::mark(outer);
    auto* layout = new QVBoxLayout(outer);
    auto* inner = new DesktopLayoutWrapper(ui.ctx, named("innerPage"), outer);
    layout->addWidget(inner);
    ui.navigator->pushPage(outer, false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(inner->isFramed());
    EXPECT_TRUE(SidebarScope::isPresent(inner->page()));
}

TEST_F(DesktopFrameTest, EveryItemLeavesOnlyTheHomeConsole) {
    ui.navigator->push("/owner");
    ui.navigator->push("/products");
    QCoreApplication::processEvents();
    auto* products = ui.pages->currentWidget()->findChild<QPushButton*>("sidebarItemProducts");
    ASSERT_NE(products, nullptr);
    QTest::mouseClick(products, Qt::LeftButton);
    EXPECT_EQ(ui.navigator->depth(), 1);
    EXPECT_EQ(ui.navigator->topName(), "/owner");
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

TEST_F(DesktopFrameTest, NepaliChangesExactlyFiveItems) {
    ui.navigator->push("/products");
    QCoreApplication::processEvents();
    auto* sidebar = ui.pages->currentWidget()->findChild<AppSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    const auto items = sidebar->findChildren<QPushButton*>(QRegularExpression("^sidebarItem"));
    EXPECT_EQ(items.size(), 37);
    QStringList before;
    for (auto* item : items) before << item->text();
    QTest::mouseClick(sidebar->findChild<QToolButton*>("sidebarLanguage"), Qt::LeftButton);
    EXPECT_EQ(ui.language->languageCode(), "ne");
    QStringList changed;
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->text() != before[i]) changed << items[i]->objectName();
    EXPECT_EQ(changed, QStringList({"sidebarItemDashboard", "sidebarItemProducts", "sidebarItemOrders",
                                    "sidebarItemExpenses", "sidebarItemSettings"}));
    EXPECT_TRUE(sidebar->findChild<QPushButton*>("sidebarItemProducts")->text().endsWith(
        QStringLiteral("सामानहरू")));
}

TEST_F(DesktopFrameTest, AmpersandsShowAsTextNotShortcuts) {
    ui.navigator->push("/products");
    QCoreApplication::processEvents();
    auto* sidebar = ui.pages->currentWidget()->findChild<AppSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    for (const char* name : {"sidebarItemProfitLoss", "sidebarItemTargetsTiers", "sidebarItemBackupRestore"}) {
        auto* item = sidebar->findChild<QPushButton*>(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(item->text().contains(QStringLiteral(" && "))) << item->text().toStdString();
        EXPECT_TRUE(QKeySequence::mnemonic(item->text()).isEmpty()) << name;
    }
}

}  // namespace
}  // namespace tallyvo
