/*
 * Drives a RoleBasedShell through a Navigator and fake services to check what each role sees on
 * either side of the 768 px breakpoint. A test calls open(), which builds a fresh ShellWorld and
 * pushes the shell onto it, then finds widgets by object name, clicks them and reads the outcome
 * from world->top(), the navigator's depth or the calls the fakes recorded. The helpers search
 * through the fixture's shell pointer, so a test must call open(), or build world and shell itself
 * in that order, before using them.
 */
#include "components/role_based_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "components/app_bar.h"
#include "components/notification_bell.h"
#include "components/shell_fakes.h"

namespace tallyvo {
namespace {

using testing::ShellWorld;

class ShellTest : public ::testing::Test {
protected:
    // Replaces the whole world before building the shell, because the shell is constructed from
    // the new world's context. The previous world is destroyed by the assignment, so nothing
    // obtained from it may be used after a second call in the same test.
    RoleBasedShell* open(UserRole role, int width, bool withUser = true) {
        world = std::make_unique<ShellWorld>(role, withUser);
        world->host.resize(width, 700);
        auto* body = new QLabel("home body");
        body->setObjectName("homeBody");
        shell = new RoleBasedShell(world->ctx, role, "Storekeeper Dashboard", body);
        // Pushing places the shell in the visible host. The events processed next let layout and
        // visibility settle before a test reads them.
        world->navigator->pushPage(shell, false);
        QApplication::processEvents();
        return shell;
    }
    // Gives nullptr for a button that does not exist, which the tests on missing buttons rely on.
    // Hidden buttons are still found.
    QAbstractButton* button(const QString& name) const {
        return shell->findChild<QAbstractButton*>(name);
    }
    // A missing widget and a hidden one both give false. isVisible() also needs every ancestor to
    // be visible, which is why the world shows its host.
    bool shown(const QString& name) const {
        auto* w = shell->findChild<QWidget*>(name);
        return w && w->isVisible();
    }
    // Buttons of one group share a prefix and end in their position, as in sidebarMenuItem0. Rows
    // that exist but are hidden are not counted.
    int visibleButtons(const QString& prefix) const {
        int n = 0;
        for (auto* b : shell->findChildren<QAbstractButton*>())
            if (b->objectName().startsWith(prefix) && b->isVisible()) ++n;
        return n;
    }

    std::unique_ptr<ShellWorld> world;
    // Becomes null when the shell is deleted, so a test may delete it without leaving a dangling
    // pointer in the fixture.
    QPointer<RoleBasedShell> shell;
};

TEST_F(ShellTest, SidebarFrom768DrawerAndBottomBarBelow) {
    struct Case {
        UserRole role;
        int menuCount;
    };
    // The storekeeper's menu has nine entries, but ShellWorld registers no "/stock-counting/list"
    // route. "My Counting Tasks" is therefore left out and eight rows remain.
    for (const Case c : {Case{UserRole::salesman, 11}, Case{UserRole::storekeeper, 8},
                         Case{UserRole::accountant, 24}}) {
        SCOPED_TRACE(static_cast<int>(c.role));
        open(c.role, 768);
        EXPECT_TRUE(shell->isWide());
        EXPECT_TRUE(shown("shellSidebar"));
        EXPECT_FALSE(shown("shellBottomBar"));
        EXPECT_FALSE(shown("shellMenuButton"));
        EXPECT_EQ(visibleButtons("sidebarMenuItem"), c.menuCount);
        EXPECT_TRUE(button("sidebarMenuItem0")->property("selected").toBool());
        EXPECT_FALSE(button("sidebarMenuItem1")->property("selected").toBool());
        EXPECT_EQ(shell->findChild<QLabel*>("sidebarHeaderName")->text(), "Zorbani Suppliers");

        // The same shell is resized, not reopened, so the layout switches live: 768 was still wide
        // and 767 is already narrow.
        world->host.resize(767, 700);
        QApplication::processEvents();
        EXPECT_FALSE(shell->isWide());
        EXPECT_FALSE(shown("shellSidebar"));
        EXPECT_TRUE(shown("shellBottomBar"));
        EXPECT_TRUE(shown("shellMenuButton"));
        EXPECT_EQ(visibleButtons("bottomNavItem"), 5);
        EXPECT_TRUE(shown("homeBody")) << "the body survives the switch";
    }
}

TEST_F(ShellTest, AppBarActionsPerRole) {
    open(UserRole::accountant, 1000);
    auto* pay = button("shellPaymentEntry");
    auto* receipt = button("shellReceiptEntry");
    auto* logout = button("shellLogout");
    ASSERT_TRUE(pay && receipt && logout);
    EXPECT_EQ(pay->toolTip(), "Payment Entry");
    EXPECT_EQ(receipt->toolTip(), "Receipt Entry");
    EXPECT_TRUE(logout->toolTip().isEmpty());
    // Maps left edges into the shell's coordinates. The widgets' own x() values are relative to
    // their parents and could not be compared if those differ.
    auto x = [this](QWidget* w) { return w->mapTo(shell, QPoint(0, 0)).x(); };
    auto* chip = shell->findChild<QWidget*>("syncStatusChip");
    auto* bell = shell->findChild<QWidget*>("notificationBell");
    ASSERT_TRUE(chip && bell);
    EXPECT_LT(x(chip), x(bell));
    EXPECT_LT(x(bell), x(pay));
    EXPECT_LT(x(pay), x(receipt));
    EXPECT_LT(x(receipt), x(logout));

    QTest::mouseClick(pay, Qt::LeftButton);
    EXPECT_EQ(world->top(), "SupplierPaymentEntryScreen");

    // button() would also find a hidden button, so nullptr means these roles do not get the two
    // entry buttons at all.
    for (UserRole role : {UserRole::storekeeper, UserRole::salesman}) {
        open(role, 1000);
        EXPECT_EQ(button("shellPaymentEntry"), nullptr);
        EXPECT_EQ(button("shellReceiptEntry"), nullptr);
        EXPECT_NE(button("shellLogout"), nullptr);
    }
}

TEST_F(ShellTest, BellFollowsOneSubscription) {
    open(UserRole::storekeeper, 1000);
    auto* badge = shell->findChild<QLabel*>("notificationBadge");
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->isVisible());
    struct Case {
        int count;
        const char* text;
    };
    // An empty text stands for a hidden badge. 99 is the last count shown as a number and 100 the
    // first shown as "99+"; 0 after 250 checks that the badge hides again, and 1 that it comes
    // back.
    for (const Case c : {Case{99, "99"}, Case{100, "99+"}, Case{250, "99+"}, Case{0, ""}, Case{1, "1"}}) {
        world->feed.emitCount(c.count);
        EXPECT_EQ(badge->isVisible(), *c.text != '\0') << c.count;
        if (*c.text) {
            EXPECT_EQ(badge->text(), c.text);
        }
    }
    // Redraws (resize, language) open no new live query.
    world->host.resize(700, 700);
    world->language.setLocale("ne");
    QApplication::processEvents();
    // The fake notes the id at each watchUnreadCount() call, so a second subscription would show
    // up as a second "u1".
    EXPECT_EQ(world->feed.watchedIds, std::vector<std::string>{"u1"});

    QTest::mouseClick(shell->findChild<QToolButton*>("notificationBell"), Qt::LeftButton);
    EXPECT_EQ(world->top(), "NotificationInboxScreen");
    EXPECT_EQ(world->navigator->depth(), 2);
}

// With no signed-in user there is no id to watch or to save a token for. The wait runs 150 ms past
// the delay, so a late save would still be recorded before the check.
TEST_F(ShellTest, NoUserNoBadgeNoToken) {
    open(UserRole::storekeeper, 1000, /*withUser=*/false);
    EXPECT_TRUE(world->feed.watchedIds.empty());
    EXPECT_FALSE(shell->findChild<QLabel*>("notificationBadge")->isVisible());
    QTest::qWait(RoleBasedShell::kTokenDelayMs + 150);
    EXPECT_TRUE(world->feed.tokenIds.empty());
}

TEST_F(ShellTest, TokenSavedOnceAfterTheDelayUnlessClosed) {
    open(UserRole::accountant, 1000);
    EXPECT_TRUE(world->feed.tokenIds.empty()) << "not before the delay";
    // Polls for up to 2000 ms while events keep running and stops as soon as the id is recorded,
    // so the test does not depend on the exact delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !world->feed.tokenIds.empty(); }, 2000));
    EXPECT_EQ(world->feed.tokenIds, std::vector<std::string>{"u1"});

    open(UserRole::accountant, 1000);
    // The second open() made a new feed, so its token list starts empty and anything in it later
    // would come from this deleted shell.
    delete shell.data();  // closed within the delay
    QTest::qWait(RoleBasedShell::kTokenDelayMs + 150);
    EXPECT_TRUE(world->feed.tokenIds.empty());
}

TEST_F(ShellTest, NarrowBottomBarAndDrawer) {
    open(UserRole::storekeeper, 767);
    const int depth = world->navigator->depth();
    auto* more = button("bottomNavItem4");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), "More");
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_TRUE(shell->isDrawerOpen());
    EXPECT_EQ(world->navigator->depth(), depth) << "More pushes nothing";
    EXPECT_EQ(shell->findChild<QLabel*>("drawerHeaderName")->text(), "Zorbani Suppliers");
    EXPECT_EQ(shell->findChild<QLabel*>("drawerHeaderRole")->text(), "Storekeeper Dashboard");

    // A drawer row closes the drawer, then opens its page.
    QTest::mouseClick(button("drawerMenuItem3"), Qt::LeftButton);  // "Van Stock View"
    EXPECT_FALSE(shell->isDrawerOpen());
    EXPECT_EQ(world->top(), "VanLoadingScreen");

    // The first bottom item stays current; "Home" pushes the home route again.
    world->navigator->pop(world->navigator->topPage());
    QApplication::processEvents();
    EXPECT_TRUE(button("bottomNavItem0")->property("current").toBool());
    QTest::mouseClick(button("bottomNavItem0"), Qt::LeftButton);
    EXPECT_EQ(world->top(), "/storekeeper");
}

// All five bottom entries of the salesman are pages, the fifth being "Receipt Entry". The drawer
// is opened from the app bar instead, and a click on the scrim closes it.
TEST_F(ShellTest, SalesmanBarHasNoMoreAndDrawerOpensFromTheMenuButton) {
    open(UserRole::salesman, 767);
    QTest::mouseClick(button("bottomNavItem4"), Qt::LeftButton);
    EXPECT_FALSE(shell->isDrawerOpen());
    EXPECT_EQ(world->top(), "ReceiptEntryScreen");
    world->navigator->pop(world->navigator->topPage());
    QApplication::processEvents();

    QTest::mouseClick(button("shellMenuButton"), Qt::LeftButton);
    EXPECT_TRUE(shell->isDrawerOpen());
    QTest::mouseClick(shell->findChild<QToolButton*>("shellDrawerScrim"), Qt::LeftButton);
    EXPECT_FALSE(shell->isDrawerOpen());

    // "Dashboard" opens the home route with the signed-in salesman.
    QTest::mouseClick(button("drawerMenuItem0"), Qt::LeftButton);
    EXPECT_EQ(world->top(), "/salesman");
    // Only the world's "/salesman" builder fills this value, so it shows that the menu passed the
    // arguments along with the route name.
    ASSERT_TRUE(world->lastSalesmanArgs.has_value());
    EXPECT_EQ(world->lastSalesmanArgs->salesmanId, "u1");
    EXPECT_EQ(world->lastSalesmanArgs->salesmanName, "Hari");
}

// Switches the language inside a living shell. The drawer header keeps the English business name
// while the sidebar header is translated, so the two headers cannot simply show the same text.
TEST_F(ShellTest, NepaliSidebarKeepsEnglishDrawerName) {
    open(UserRole::accountant, 767);
    QTest::mouseClick(button("shellMenuButton"), Qt::LeftButton);
    auto* toggle = shell->findChild<QCheckBox*>("drawerLanguageSwitch");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(shell->findChild<QLabel*>("drawerLanguageLabel")->text(), "English");
    toggle->click();
    EXPECT_EQ(world->language.languageCode(), "ne");
    EXPECT_EQ(shell->findChild<QLabel*>("drawerLanguageLabel")->text(), "नेपाली");
    EXPECT_EQ(shell->findChild<QLabel*>("drawerHeaderName")->text(), "Zorbani Suppliers");
    EXPECT_EQ(button("bottomNavItem0")->text(), "गृह");

    world->host.resize(900, 700);
    QApplication::processEvents();
    EXPECT_EQ(shell->findChild<QLabel*>("sidebarHeaderName")->text(), "जोर्बानी सप्लायर्स");
    // endsWith() leaves room for whatever the row puts before its label. Rows count from zero, so
    // 12 is the thirteenth entry, "Supplier Payment" in English.
    EXPECT_TRUE(button("sidebarMenuItem12")->text().endsWith(QStringLiteral("आपूर्तिकर्तालाई भुक्तानी")));
    EXPECT_TRUE(button("sidebarMenuItem0")->text().endsWith("ड्यासबोर्ड"));
}

TEST_F(ShellTest, EntriesOfPagesNotBuiltYetAreLeftOut) {
    world = std::make_unique<ShellWorld>(UserRole::salesman);
    // A world where only the customer list exists among the menu pages.
    PageRegistry few;
    few.add("CustomerListScreen", [](AppContext&, const std::any&) -> QWidget* {
        auto* l = new QLabel("customers");
        l->setObjectName("CustomerListScreen");
        return l;
    });
    // The registry is swapped before the shell is constructed, so the shell never sees the full
    // set of pages.
    world->ctx.pages = &few;
    shell = new RoleBasedShell(world->ctx, UserRole::salesman, "Welcome, Hari", new QLabel("x"));
    world->navigator->pushPage(shell, false);
    QStringList labels;
    for (const auto& item : shell->menuItems()) labels << item.label;
    // "Customer Entry" and "Customer List" both open CustomerListScreen, and "Dashboard" is a
    // route that the page registry does not affect, so three of the eleven entries stay. By the
    // same rule the bottom bar keeps "Home" and "Customers".
    EXPECT_EQ(labels, QStringList({"Dashboard", "Customer Entry", "Customer List"}));
    EXPECT_EQ(shell->bottomItems().size(), 2u);
}

// Two homes are stacked so that logging out has to clear everything below as well. Replacing only
// the top page would leave a depth of 2.
TEST_F(ShellTest, LogoutLeavesOnlyTheSignInPage) {
    open(UserRole::storekeeper, 1000);
    // A second home over the first, as "Home" leaves it.
    shell = new RoleBasedShell(world->ctx, UserRole::storekeeper, "Storekeeper Dashboard",
                               new QLabel("again"));
    world->navigator->pushPage(shell, false);
    ASSERT_EQ(world->navigator->depth(), 2);
    QTest::mouseClick(button("shellLogout"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(world->navigator->depth(), 1);
    EXPECT_EQ(world->top(), "/login");
}

}  // namespace
}  // namespace tallyvo
