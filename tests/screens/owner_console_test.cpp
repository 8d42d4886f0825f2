/*
 * Drives the owner console in a window and checks which page it shows, what it marks as selected,
 * and how often each page is built. ConsoleTest::make() wires a new UiFixture to a fake
 * synchroniser, a fake notification feed, services over a SQLite database and a table of stub
 * pages, then opens the console. Tests click widgets by object name, let events settle, and read
 * the result through shown(), top() and highlighted(). make() can be called again inside a test:
 * it gives a new window and zeroed build counts but keeps the database and the fakes.
 * ConsoleOverlayTest adds records of two businesses for the notification panel, and AccountantTest
 * puts the accountant's dashboard above the console.
 */
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QScrollArea>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "components/custom_app_bar.h"
#include "components/form_completion.h"
#include "components/shell_fakes.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/theme.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/owner/accountant_dashboard.h"
#include "screens/owner/notification_overlay.h"
#include "screens/owner/owner_console_rules.h"
#include "screens/owner/owner_dashboard.h"
#include "screens/screen_routes.h"
#include "services/audit_service.h"
#include "services/firestore_service.h"
#include "services/truck_service.h"
#include "support/artifacts.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

// Gives the numbers 0 to 47, both included, so the default table has a builder for each of these
// 48 pages. Tests about absent pages pass make() a smaller set.
std::set<int> everyPage() {
    std::set<int> pages;
    for (int n = 0; n <= 47; ++n) pages.insert(n);
    return pages;
}

// The default business "b1" is also the prefix of the statistics document that putStats() writes,
// and seed() uses "b2" for the records that must stay hidden.
UserModel userOf(UserRole role, const char* business = "b1") {
    UserModel u = test::userWithRole(role);
    u.businessId = business;
    return u;
}

class ConsoleTest : public ::testing::Test {
protected:
    // 1024 is above the 800/801 switch, so a test that does not call make() itself starts in the
    // wide layout.
    void SetUp() override { make(1024); }

    // A fresh window `width` wide with the console opened through "/owner".
    void make(int width, std::optional<UserRole> role = UserRole::owner, std::set<int> pages = everyPage()) {
        // The old window goes first, because its context holds plain pointers to the table and
        // services that are replaced below.
        ui.reset();
        table = ConsolePageTable();
        // Counting restarts with each window, so a later check such as builds[15] == 1 speaks of
        // the current window alone. The sync fake is not reset here: its online flag and its
        // forced counter carry over from one make() to the next.
        builds.clear();
        feed.watchedIds.clear();
        ui = std::make_unique<test::UiFixture>(width, 700);
        if (role) ui->session.user = userOf(*role);
        // Each builder counts its own run before it creates a page. A page that is moved or reused
        // leaves its count at 1, while a rebuilt one raises it to 2; that is how the tests tell
        // the two apart.
        for (int n : pages)
            table.add(n, [this, n](AppContext&) -> QWidget* {
                ++builds[n];
                return testPage(n);
            });
        // Opened once per test and kept by later make() calls, so records written by seed() are
        // still there when a test asks for a window of another width.
        if (!db) {
            db = std::make_unique<SqliteDocumentDatabase>(dir.path().toStdString(), "console");
        }
        // Both services are constructed with the fixture's session, and each make() brings a new
        // session, so they are created again over the same database.
        firestore = std::make_unique<FirestoreService>(*db, ui->session);
        audit = std::make_unique<AuditService>(*db, ui->session);
        // The context has to be filled before the console is opened below, since the console is
        // constructed from it. It receives bare addresses; this fixture stays the owner.
        ui->ctx.consolePages = &table;
        ui->ctx.syncStatus = &sync;
        ui->ctx.notificationFeed = &feed;
        ui->ctx.firestore = firestore.get();
        ui->ctx.audit = audit.get();
        ui->routes.add(QStringLiteral("/login"), [](AppContext&, const std::any&) -> QWidget* {
            auto* l = new QLabel(QStringLiteral("login"));
            l->setObjectName(QStringLiteral("loginPage"));
            return l;
        });
        registerOwnerRoutes(ui->routes);
        // With a role the console is opened by its route, as in the program. Without one, the
        // widget is put on the navigator directly and the session's user stays as the fixture made
        // it.
        if (role)
            ui->navigator->push(QStringLiteral("/owner"));
        else
            ui->navigator->pushPage(new OwnerDashboard(ui->ctx), false);
        test::settle();
    }

    // A page with a field (to see whether it kept its state); entry forms
    // also get a "Save" that finishes the form.
    QWidget* testPage(int n) {
        auto* w = new QWidget;
        // shown() and top() report this object name, so "page15" in a check means the stub built
        // for number 15.
        w->setObjectName(QStringLiteral("page%1").arg(n));
        auto* column = new QVBoxLayout(w);
        auto* edit = new QLineEdit(w);
        edit->setObjectName(QStringLiteral("pageEdit"));
        column->addWidget(edit);
        if (console::isEntryForm(n)) {
            auto* save = new QPushButton(QStringLiteral("Save"), w);
            save->setObjectName(QStringLiteral("formSave"));
            // The page is the connection's context object, so the connection ends with the page.
            // The same finishForm() call serves both ways a form can be open: embedded in the
            // console it returns to an earlier page, and pushed above the console it is popped.
            QObject::connect(save, &QPushButton::clicked, w, [this, w] { finishForm(ui->ctx, w, 1); });
            column->addWidget(save);
        }
        return w;
    }

    OwnerDashboard* console() const { return ui->window->findChild<OwnerDashboard*>(); }
    // Gives the page inside the console, or an empty string when there is no console or no page,
    // so a comparison fails instead of reading through a null pointer.
    QString shown() const {
        return console() && console()->shownPage() ? console()->shownPage()->objectName() : QString();
    }
    // Searches the whole window at any depth and gives null when no widget has both this name and
    // the type W. Tests use the null to prove that something is not offered.
    template <class W = QWidget>
    W* find(const QString& name) const {
        return ui->window->findChild<W*>(name);
    }
    // Looks for any kind of button, so push buttons and tool buttons both work. A missing button
    // ends this helper but not the calling test, which goes on after the recorded failure. Events
    // are settled before returning, so the effects of the click can be checked straight away.
    void click(const QString& name) {
        auto* w = find<QAbstractButton>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
        test::settle();
    }
    // Collects each marked button, so two items selected at once show up as a vector of two. The
    // isValid() test matters because an unset property converts to 0 and would pass for page 0.
    // Needs an open console.
    std::vector<int> highlighted() const {
        std::vector<int> out;
        for (auto* b : console()->findChildren<QPushButton*>())
            if (b->property("consolePage").isValid() && b->property("selected").toBool())
                out.push_back(b->property("consolePage").toInt());
        return out;
    }
    // Names the navigator's top page. This differs from shown() when a page lies above the
    // console: top() then names that page, while shown() still names the one inside the console.
    QString top() const { return ui->navigator->topPage() ? ui->navigator->topPage()->objectName() : QString(); }

    // Members are destroyed in reverse order: the window goes first, then the services, the fakes
    // and the table it points to, then the database, and the folder holding the database file
    // last. Keep ui at the end and dir at the start.
    QTemporaryDir dir;
    std::unique_ptr<SqliteDocumentDatabase> db;
    ConsolePageTable table;
    testing::FakeSync sync;
    testing::FakeFeed feed;
    // Reading a number that was never built inserts 0, so a check like builds[25] == 0 works
    // without a lookup first.
    std::map<int, int> builds;
    std::unique_ptr<FirestoreService> firestore;
    std::unique_ptr<AuditService> audit;
    std::unique_ptr<test::UiFixture> ui;
};

// Pins both sides of the switch: 801 pixels gives the sidebar frame and 800 gives the tabbed
// layout. Each width gets a new window here; resizing an open one is the next test's subject.
TEST_F(ConsoleTest, LayoutAt801And800) {
    make(801);
    EXPECT_NE(find(QStringLiteral("ownerDesktopFrame")), nullptr);
    EXPECT_EQ(find(QStringLiteral("ownerMobileLayout")), nullptr);
    EXPECT_EQ(shown(), "page0");
    EXPECT_EQ(highlighted(), std::vector<int>{0});

    make(800);
    EXPECT_EQ(find(QStringLiteral("ownerDesktopFrame")), nullptr);
    EXPECT_NE(find(QStringLiteral("ownerMobileLayout")), nullptr);
    EXPECT_EQ(shown(), "page0");
    EXPECT_TRUE(find(QStringLiteral("ownerTab0"))->property("current").toBool());
    EXPECT_TRUE(find(QStringLiteral("quickActionsButton"))->isVisible());
}

TEST_F(ConsoleTest, TheOpenPageAndWhatIsTypedSurviveWidthChanges) {
    click(QStringLiteral("sidebarItem15"));
    EXPECT_EQ(shown(), "page15");
    EXPECT_EQ(highlighted(), std::vector<int>{15});
    QWidget* page15 = console()->shownPage();
    QTest::keyClicks(page15->findChild<QLineEdit*>(QStringLiteral("pageEdit")), QStringLiteral("Ram"));

    // No tab shows it: it stays open as a page of its own above the narrow home.
    ui->resizeTo(420);
    test::settle();
    EXPECT_NE(find(QStringLiteral("ownerMobileLayout")), nullptr);
    EXPECT_EQ(top(), "page15");
    EXPECT_EQ(ui->navigator->topPage()->findChild<QLineEdit*>(QStringLiteral("pageEdit"))->text(), "Ram");
    // One build together with the kept text shows that the widget itself was moved to the
    // navigator, not built again and filled in.
    EXPECT_EQ(builds[15], 1);
    // Closing the moved page uncovers the narrow home on its dashboard tab, not on page 15.
    ASSERT_TRUE(ui->navigator->pop(ui->navigator->topPage()));
    test::settle();
    EXPECT_EQ(shown(), "page0");

    // A tab's page moves between the layouts as it is.
    click(QStringLiteral("ownerTab2"));
    EXPECT_EQ(shown(), "page2");
    EXPECT_EQ(find(QStringLiteral("quickActionsButton")), nullptr);  // Dashboard tab only
    QTest::keyClicks(console()->shownPage()->findChild<QLineEdit*>(QStringLiteral("pageEdit")), QStringLiteral("x"));
    // One pixel over the limit is enough to bring the wide layout back, with the tab's page now
    // marked in the sidebar.
    ui->resizeTo(801);
    test::settle();
    EXPECT_EQ(shown(), "page2");
    EXPECT_EQ(builds[2], 1);
    EXPECT_EQ(console()->shownPage()->findChild<QLineEdit*>(QStringLiteral("pageEdit"))->text(), "x");
    EXPECT_EQ(highlighted(), std::vector<int>{2});

    ui->resizeTo(800);
    test::settle();
    EXPECT_EQ(shown(), "page2");
    EXPECT_EQ(builds[2], 1);
    EXPECT_TRUE(find(QStringLiteral("ownerTab2"))->property("current").toBool());
}

TEST_F(ConsoleTest, SelectedItemRuleAndTheSharedLedger) {
    // Page 35 is reached from the top bar and has no sidebar item to mark, so the selection is
    // empty and does not stay on the previous item.
    click(QStringLiteral("topBarAction35"));
    EXPECT_EQ(shown(), "page35");
    EXPECT_TRUE(highlighted().empty());
    click(QStringLiteral("sidebarItem0"));
    EXPECT_EQ(shown(), "page0");
    EXPECT_EQ(highlighted(), std::vector<int>{0});

    // Items 12 and 25 share one page. Opening 12 builds it, and opening 25 shows the very same
    // widget and moves just the mark. Number 25's own builder therefore never runs, and a repeated
    // click on 25 changes nothing.
    click(QStringLiteral("sidebarItem12"));
    QWidget* ledger = console()->shownPage();
    QTest::keyClicks(ledger->findChild<QLineEdit*>(QStringLiteral("pageEdit")), QStringLiteral("Ram"));
    click(QStringLiteral("sidebarItem25"));
    EXPECT_EQ(console()->shownPage(), ledger);
    EXPECT_EQ(ledger->findChild<QLineEdit*>(QStringLiteral("pageEdit"))->text(), "Ram");
    EXPECT_EQ(highlighted(), std::vector<int>{25});
    click(QStringLiteral("sidebarItem25"));
    EXPECT_EQ(console()->shownPage(), ledger);
    EXPECT_EQ(builds[12], 1);
    EXPECT_EQ(builds[25], 0);
}

TEST_F(ConsoleTest, PagesMissingFromTheTable) {
    make(1024, UserRole::owner, {0, 1, 2, 15});
    EXPECT_EQ(find(QStringLiteral("sidebarItem3")), nullptr);
    EXPECT_NE(find(QStringLiteral("sidebarItem15")), nullptr);
    EXPECT_EQ(find(QStringLiteral("topBarAction35")), nullptr);
    // 32 and 3 are numbers left out of this table, while 99 and -1 lie outside the whole range.
    // All four end on the empty page with nothing marked.
    for (int n : {32, 3, 99, -1}) {
        console()->selectPage(n);
        test::settle();
        EXPECT_EQ(shown(), "emptyPage") << n;
        EXPECT_TRUE(highlighted().empty()) << n;
    }
    // Without page 0 the narrow home still opens, but it drops the tab button and the quick
    // actions that belong to that page.
    make(800, UserRole::owner, {1, 2, 15});
    EXPECT_EQ(shown(), "emptyPage");  // tab 0's screen is not built yet
    EXPECT_EQ(find(QStringLiteral("ownerTab0")), nullptr);
    EXPECT_EQ(find(QStringLiteral("quickActionsButton")), nullptr);
}

TEST_F(ConsoleTest, AnAccountantIsNeverOfferedOrShownAnOwnerOnlyPage) {
    const std::set<int> ownerOnly = {6, 14, 21, 22, 28, 47};
    make(1024, UserRole::accountant);
    for (int n : everyPage()) {
        const QString name = QStringLiteral("sidebarItem%1").arg(n);
        const bool inSidebar = std::any_of(console::sidebarEntries().begin(), console::sidebarEntries().end(),
                                           [n](const auto& e) { return e.page == n; });
        // Pages without a sidebar entry have no button for any role, so the comparison below would
        // fail for them for the wrong reason.
        if (!inSidebar) continue;
        EXPECT_EQ(find(name) != nullptr, !ownerOnly.count(n)) << n;
    }
    // Selecting by number goes past the missing buttons. A build count of 0 shows that the page is
    // refused before its builder runs, not built and then hidden.
    for (int n : ownerOnly) {
        console()->selectPage(n);
        test::settle();
        EXPECT_EQ(shown(), "page0") << n;
        EXPECT_EQ(builds[n], 0) << n;
    }
    EXPECT_EQ(console()->selectedPage(), 0);

    make(800, UserRole::accountant);
    console()->openDrawer();
    for (int n : ownerOnly) EXPECT_EQ(find(QStringLiteral("drawerPage%1").arg(n)), nullptr) << n;
    // The drawer does hold a permitted page, so the missing entries checked above are not simply
    // the result of an empty drawer.
    EXPECT_NE(find(QStringLiteral("drawerPage34")), nullptr);
    for (int n : ownerOnly) console()->pushPage(n);
    test::settle();
    // A depth of 1 is the console alone: none of the refused pages was pushed.
    EXPECT_EQ(ui->navigator->depth(), 1);
    for (int n : ownerOnly) EXPECT_EQ(builds[n], 0) << n;
}

TEST_F(ConsoleTest, ConnectivityBannerFollowsTheSynchroniser) {
    auto* banner = find(QStringLiteral("connectivityBanner"));
    auto* text = find<QLabel>(QStringLiteral("bannerText"));
    auto* syncNow = find<QPushButton>(QStringLiteral("bannerSyncNow"));
    ASSERT_TRUE(banner && text && syncNow);

    // The arguments are syncing, online and pending count, in that order. Being offline wins over
    // 4 waiting items and hides the sync button, a running sync wins over the count, and an idle
    // online state with 3 items shows the count and the button.
    sync.set(false, true, 0);
    EXPECT_FALSE(banner->isVisible());
    sync.set(false, false, 4);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(text->text(), QStringLiteral("You're offline — data saved locally"));
    EXPECT_FALSE(syncNow->isVisible());
    sync.set(true, true, 4);
    EXPECT_EQ(text->text(), "Syncing data...");
    sync.set(false, true, 3);
    EXPECT_EQ(text->text(), "3 items pending sync");
    ASSERT_TRUE(syncNow->isVisible());
    // Opening the console while online has already forced one sync, so the click is measured
    // against the current counter and not against zero.
    const int before = sync.forced;
    QTest::mouseClick(syncNow, Qt::LeftButton);
    EXPECT_EQ(sync.forced, before + 1);
}

// Each state of the banner, and none, leaves the page's field where the
// pointer is: a click aimed at it lands on it.
TEST_F(ConsoleTest, TheBannerNeverMovesThePageUnderThePointer) {
    make(1280);
    ui->window->resize(1280, 800);
    sync.set(false, true, 0);
    test::settle();
    auto* field = find<QLineEdit>(QStringLiteral("pageEdit"));
    auto* banner = find(QStringLiteral("connectivityBanner"));
    ASSERT_TRUE(field && banner);
    ASSERT_FALSE(banner->isVisible());
    // The reference position is taken while the banner is hidden. Every later state, including the
    // return to idle at the end of the list, is compared with this same point.
    const QPoint at = field->mapTo(ui->window.get(), QPoint(0, 0));
    struct State {
        bool syncing, online;
        int pending;
    };
    for (const State s : {State{true, true, 0}, State{false, true, 3}, State{false, false, 2}, State{true, true, 5},
                          State{false, true, 0}}) {
        sync.set(s.syncing, s.online, s.pending);
        test::settle();
        // Any one reason is enough to show the banner: offline with 2 items gives true, while
        // idle, online and 0 items gives false.
        EXPECT_EQ(banner->isVisible(), s.syncing || !s.online || s.pending > 0);
        EXPECT_EQ(field->mapTo(ui->window.get(), QPoint(0, 0)), at) << s.syncing << s.online << s.pending;
    }
    // A click at the field's place while the banner shows reaches the field.
    sync.set(true, true, 0);
    test::settle();
    // childAt() gives the deepest widget at the point, which may be a part inside the line edit,
    // so a descendant of the field counts as a hit too.
    QWidget* hit = ui->window->childAt(at + QPoint(4, 4));
    EXPECT_TRUE(hit == field || field->isAncestorOf(hit));
}

TEST_F(ConsoleTest, FirstFrameSynchronisesOnlyWhenOnline) {
    // SetUp() has already opened one console online, which accounts for the single forced sync.
    EXPECT_EQ(sync.forced, 1);
    sync.forced = 0;
    // Must be set before make(), since the request is made while the console opens; make() leaves
    // the flag as it is.
    sync.online = false;
    make(1024);
    EXPECT_EQ(sync.forced, 0);
}

TEST_F(ConsoleTest, LogoutFromSidebarAndDrawerAsksNothing) {
    click(QStringLiteral("sidebarLogout"));
    EXPECT_EQ(ui->navigator->topName(), "/login");
    // A depth of 1 means the login page took the place of the console instead of lying on top of
    // it. The second half needs a new window because the first console is gone by then.
    EXPECT_EQ(ui->navigator->depth(), 1);
    EXPECT_EQ(find(QStringLiteral("logoutDialog")), nullptr);

    make(800);
    console()->openDrawer();
    click(QStringLiteral("drawerLogout"));
    EXPECT_EQ(ui->navigator->topName(), "/login");
    EXPECT_EQ(ui->navigator->depth(), 1);
    EXPECT_EQ(find(QStringLiteral("logoutDialog")), nullptr);
}

TEST_F(ConsoleTest, TheBell) {
    // Without a user there is no bell, and the console does not ask the feed to watch anything
    // either.
    make(1024, std::nullopt);
    EXPECT_EQ(find(QStringLiteral("notificationBell")), nullptr);
    EXPECT_TRUE(feed.watchedIds.empty());

    make(1024);
    ASSERT_NE(find(QStringLiteral("notificationBell")), nullptr);
    auto* badge = find<QLabel>(QStringLiteral("notificationBadge"));
    feed.emitCount(0);
    EXPECT_FALSE(badge->isVisible());
    // 99 is the last count shown in full; 100 turns into "99+".
    feed.emitCount(99);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), "99");
    feed.emitCount(100);
    EXPECT_EQ(badge->text(), "99+");
}

TEST_F(ConsoleTest, EmbeddedFormReturnsToThePageShownBeforeIt) {
    click(QStringLiteral("sidebarItem15"));
    click(QStringLiteral("topBarAction35"));
    click(QStringLiteral("topBarAction36"));
    EXPECT_EQ(shown(), "page36");
    click(QStringLiteral("formSave"));
    // The form goes back past page 35, which was opened just before it from the same bar, to the
    // sidebar page 15.
    EXPECT_EQ(shown(), "page15");
    // The second build shows that page 15 is created anew on the return, so what a form has saved
    // can appear in it. Its earlier widget is not kept.
    EXPECT_EQ(builds[15], 2);
    EXPECT_EQ(ui->navigator->topName(), "/owner");
    EXPECT_EQ(highlighted(), std::vector<int>{15});

    make(1024);
    click(QStringLiteral("topBarAction37"));
    click(QStringLiteral("formSave"));
    // With nothing opened before the form, the return goes to the start page. The depth stays 1
    // because in the wide layout the form is embedded, not pushed.
    EXPECT_EQ(shown(), "page0");
    EXPECT_EQ(ui->navigator->depth(), 1);
}

TEST_F(ConsoleTest, NarrowLayoutOpensPagesAboveTheConsole) {
    make(800);
    click(QStringLiteral("ownerMenuButton"));
    EXPECT_TRUE(console()->isDrawerOpen());
    click(QStringLiteral("drawerPage25"));
    EXPECT_FALSE(console()->isDrawerOpen());
    EXPECT_EQ(top(), "page25");
    ui->navigator->pop(ui->navigator->topPage());
    test::settle();

    // Escape closes the quick-action sheet.
    click(QStringLiteral("quickActionsButton"));
    QWidget* sheet = find(QStringLiteral("quickActionSheet"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    // The key goes to whichever widget has the focus, as a real key press would, and to the sheet
    // when nothing has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
    test::settle();
    EXPECT_FALSE(sheet->isVisible());

    // The language menu opens inside the window's right edge.
    ui->window->resize(700, 800);
    test::settle();
    auto* languageButton = find<QToolButton>(QStringLiteral("languageMenuButton"));
    ASSERT_NE(languageButton, nullptr);
    click(QStringLiteral("languageMenuButton"));
    auto* menu = languageButton->findChild<QMenu*>(QStringLiteral("languageMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    // The menu is a window of its own with geometry in screen coordinates, so the window's right
    // edge is converted to the screen before the two are compared.
    EXPECT_LE(menu->geometry().right(), ui->window->mapToGlobal(QPoint(ui->window->width(), 0)).x());
    test::keepScreenArea(ui->window.get(), "narrow-home-language-menu");
    menu->close();
    test::settle();

    click(QStringLiteral("quickActionsButton"));
    click(QStringLiteral("quickAction46"));
    EXPECT_EQ(top(), "page46");
    // A pushed form finishes by popping itself, back to the same tab.
    click(QStringLiteral("formSave"));
    EXPECT_EQ(ui->navigator->depth(), 1);
    EXPECT_EQ(shown(), "page0");

    console()->openDrawer();
    // A tab entry in the drawer switches the tab in place, unlike the page entry used above, which
    // pushes a page.
    click(QStringLiteral("drawerTab1"));
    EXPECT_EQ(console()->selectedTab(), 1);
    EXPECT_EQ(console()->findChild<CustomAppBar*>(), nullptr);  // Analytics: no app bar
    EXPECT_EQ(shown(), "page1");
}

// ---- The notification panel over real services -----------------------------------

class ConsoleOverlayTest : public ConsoleTest {
protected:
    // Writes three entries that "b1" should see (one truck with insurance about to expire and two
    // log entries) and two of "b2" that it should not. The records go through the current
    // services, so a window must exist; they outlast later make() calls.
    void seed() {
        const DateTime now = clock::now();
        test::FakeSession other;
        other.user = userOf(UserRole::owner, "b2");
        FirestoreService otherFirestore(*db, other);
        TruckModel mine;
        mine.id = "t1";
        mine.name = "Tata";
        mine.insuranceExpiryDate = now.addDays(2);
        TruckService(*firestore).createTruck(mine);
        // Copied with the same expiry date, so this truck would raise an alert as well if the
        // business were not taken into account.
        TruckModel theirs = mine;
        theirs.id = "t2";
        theirs.name = "Foreign truck";
        TruckService(otherFirestore).createTruck(theirs);
        audit->log("created", &ui->session, std::nullopt, "sale", "s1", "INV-0001");
        audit->log("created", &ui->session, std::nullopt, "receipt", "r1", "Receipt from Ram");
        // Written by the same audit service as the two above; just the session passed in makes it
        // the other business's entry.
        audit->log("created", &other, std::nullopt, "sale", "s9", "Foreign sale");
    }
    // Tiles carry their title in a child label, not in the button's own text, so the search goes
    // from each button down to its labels. Gives null when no tile has the title.
    QAbstractButton* tileTitled(const QString& title) {
        for (auto* b : ui->window->findChildren<QAbstractButton*>())
            for (auto* l : b->findChildren<QLabel*>())
                if (l->text() == title) return b;
        return nullptr;
    }
    QStringList titles() {
        QStringList out;
        for (auto* l : ui->window->findChildren<QLabel*>())
            if (l->objectName() == "logTitle" || l->objectName() == "alertTitle") out << l->text();
        // Sorted, so that checks compare which entries are listed and do not depend on the order
        // of the widgets.
        out.sort();
        return out;
    }
};

// Saves what the window shows when TALLYVO_SCREENSHOT_DIR names a folder.
void keepShot(QWidget* window, const char* name) {
    const QString dir = qEnvironmentVariable("TALLYVO_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    // The style sheet stays on the window after the picture is taken. Tests that measure styled
    // widgets set it themselves, so their result does not depend on whether pictures are kept.
    window->setStyleSheet(theme::styleSheet());  // as the program applies it
    test::settle();
    window->grab().save(dir + QStringLiteral("/") + QString::fromLatin1(name));
}

TEST_F(ConsoleOverlayTest, FrameGeometryAndPanelPlacement) {
    seed();
    make(1280);
    ui->window->resize(1280, 800);
    test::settle();
    EXPECT_EQ(find(QStringLiteral("ownerSidebar"))->width(), 250);
    EXPECT_EQ(find(QStringLiteral("ownerTopBar"))->height(), 56);
    EXPECT_FALSE(find(QStringLiteral("connectivityBanner"))->isVisible());
    keepShot(ui->window.get(), "owner-console-wide.png");
    // Three pending items put the banner up first, so the panel's placement is measured with the
    // banner showing.
    sync.set(false, true, 3);
    ui->window->setStyleSheet(theme::styleSheet());  // as the program applies it
    click(QStringLiteral("notificationBell"));
    test::settle();
    const QRect panel = find(QStringLiteral("notificationPanel"))->geometry();
    // Dark titles on the white card, rows tall enough for both lines, no bar under the chips.
    for (auto* l : ui->window->findChildren<QLabel*>()) {
        if (l->objectName() == "logTitle" || l->objectName() == "alertTitle") {
            EXPECT_EQ(l->palette().color(l->foregroundRole()), QColor(0x21, 0x21, 0x21)) << l->text().toStdString();
        }
    }
    for (auto* b : ui->window->findChildren<QAbstractButton*>()) {
        if (b->objectName().startsWith("logTile_") || b->objectName() == "alertTile") {
            // A tile must be at least as high as its layout's minimum, or its lines of text would
            // be cut off.
            EXPECT_GE(b->height(), b->layout()->minimumSize().height())
                << b->objectName().toStdString() << " min " << b->minimumHeight() << " visible " << b->isVisible();
        }
    }
    auto* chips = find<QScrollArea>(QStringLiteral("segmentRow"));
    ASSERT_NE(chips, nullptr);
    EXPECT_FALSE(chips->horizontalScrollBar()->isVisible());
    EXPECT_EQ(panel.width(), NotificationOverlay::kPanelWidth);
    EXPECT_EQ(panel.top(), 52);
    // QRect::right() is left + width - 1, so 1 is added to get the true edge: 1280 - 16 = 1264, a
    // margin of 16 pixels.
    EXPECT_EQ(panel.right() + 1, 1280 - 16);
    EXPECT_GT(panel.height(), 200);  // header, chips and three tiles
    EXPECT_LE(panel.height(), NotificationOverlay::kPanelMaxHeight);
    keepShot(ui->window.get(), "owner-console-banner-panel.png");

    make(800);
    ui->window->resize(800, 800);
    test::settle();
    EXPECT_EQ(find(QStringLiteral("ownerSidebar")), nullptr);
    keepShot(ui->window.get(), "owner-console-narrow.png");
    console()->openDrawer();
    keepShot(ui->window.get(), "owner-console-drawer.png");
}

TEST_F(ConsoleOverlayTest, SegmentsAndOnlyThisBusiness) {
    seed();
    click(QStringLiteral("notificationBell"));
    ASSERT_NE(console()->notificationPanel(), nullptr);
    test::settle();
    NotificationOverlay* panel = console()->notificationPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isLoading());
    // Two log entries and one vehicle alert make the 3 counted on the "All" chip. Nothing
    // belonging to "b2" is listed or counted.
    EXPECT_EQ(titles(), (QStringList{"INV-0001", "Receipt from Ram", "Tata — Insurance"}));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("segment_all"))->text(), "◉ All (3)");
    EXPECT_EQ(find<QPushButton>(QStringLiteral("segment_vehicle"))->text(), "⛟ Vehicle (1)");
    EXPECT_EQ(find<QLabel>(QStringLiteral("vehicleAlertPill"))->text(), "1");
    EXPECT_NE(find(QStringLiteral("segment_receipt")), nullptr);

    click(QStringLiteral("segment_vehicle"));
    EXPECT_EQ(titles(), (QStringList{"Tata — Insurance"}));
    click(QStringLiteral("segment_sale"));
    EXPECT_EQ(titles(), (QStringList{"INV-0001"}));

    // A tap on an entry selects its page in the wide layout.
    click(QStringLiteral("segment_all"));
    QAbstractButton* receipt = tileTitled(QStringLiteral("Receipt from Ram"));
    ASSERT_NE(receipt, nullptr);
    QTest::mouseClick(receipt, Qt::LeftButton);
    test::settle();
    EXPECT_EQ(console()->notificationPanel(), nullptr);
    EXPECT_EQ(find(QStringLiteral("notificationOverlay")), nullptr);
    EXPECT_EQ(shown(), "page16");
    EXPECT_EQ(highlighted(), std::vector<int>{16});
}

TEST_F(ConsoleOverlayTest, NarrowLayoutPushesTheTappedPage) {
    seed();
    make(800);
    click(QStringLiteral("notificationBell"));
    QAbstractButton* alert = tileTitled(QStringLiteral("Tata — Insurance"));
    ASSERT_NE(alert, nullptr);
    QTest::mouseClick(alert, Qt::LeftButton);
    test::settle();
    EXPECT_EQ(console()->notificationPanel(), nullptr);
    EXPECT_EQ(top(), "page45");
    // The console and the page above it: in this layout a tap pushes the page, where the wide
    // layout selects it inside the console.
    EXPECT_EQ(ui->navigator->depth(), 2);
}

// However a page was opened, narrowing to 420 pixels and widening again
// keeps it on screen, built once, with what was typed in it.
TEST_F(ConsoleOverlayTest, ThePageOpenedAnyWayOutlivesANarrowWindow) {
    seed();
    struct Way {
        const char* how;
        int page;
        std::function<void()> open;
    };
    const std::vector<Way> ways = {
        {"sidebar", 8, [this] { click(QStringLiteral("sidebarItem8")); }},
        {"top bar", 42, [this] { click(QStringLiteral("topBarAction42")); }},
        {"top bar", 41, [this] { click(QStringLiteral("topBarAction41")); }},
        {"overlay", 45,
         [this] {
             click(QStringLiteral("notificationBell"));
             QAbstractButton* alert = tileTitled(QStringLiteral("Tata — Insurance"));
             ASSERT_NE(alert, nullptr);
             QTest::mouseClick(alert, Qt::LeftButton);
             test::settle();
         }},
    };
    // Searches the whole window, so the field is found whether its page sits in the console or on
    // the navigator. Gives null if the page no longer exists.
    const auto typedIn = [this](int page) -> QLineEdit* {
        QWidget* w = find(QStringLiteral("page%1").arg(page));
        return w ? w->findChild<QLineEdit*>(QStringLiteral("pageEdit")) : nullptr;
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(std::string(way.how) + " " + std::to_string(way.page));
        // A new window for each way of opening, so the build counts below start from zero.
        make(1280);
        way.open();
        // A failure inside open() ends just that function, so this check stops the test before the
        // field is used without a page to hold it.
        ASSERT_EQ(shown(), QStringLiteral("page%1").arg(way.page));
        // Inserts the Devanagari text directly instead of simulating key presses for it.
        typedIn(way.page)->insert(QStringLiteral("१,५००"));

        ui->resizeTo(420);
        test::settle();
        EXPECT_EQ(top(), QStringLiteral("page%1").arg(way.page));
        ASSERT_NE(typedIn(way.page), nullptr);
        EXPECT_TRUE(typedIn(way.page)->isVisible());
        EXPECT_EQ(typedIn(way.page)->text(), "१,५००");

        ui->resizeTo(1280);
        test::settle();
        // Back at depth 1 the page is inside the console again, not left lying above it.
        EXPECT_EQ(ui->navigator->depth(), 1);
        EXPECT_EQ(shown(), QStringLiteral("page%1").arg(way.page));
        ASSERT_NE(typedIn(way.page), nullptr);
        EXPECT_TRUE(typedIn(way.page)->isVisible());
        EXPECT_EQ(typedIn(way.page)->text(), "१,५००");
        EXPECT_EQ(builds[way.page], 1);
        EXPECT_EQ(find(QStringLiteral("emptyPage")), nullptr);

        // And once more: the same page, still the one built.
        ui->resizeTo(420);
        test::settle();
        EXPECT_TRUE(typedIn(way.page) && typedIn(way.page)->isVisible());
        ui->resizeTo(1280);
        test::settle();
        EXPECT_EQ(shown(), QStringLiteral("page%1").arg(way.page));
        EXPECT_EQ(builds[way.page], 1);
    }

    // Opened from the narrow home: a page of its own at every width.
    make(420);
    click(QStringLiteral("quickActionsButton"));
    click(QStringLiteral("quickAction42"));
    ASSERT_EQ(top(), "page42");
    typedIn(42)->insert(QStringLiteral("१,५००"));
    ui->resizeTo(1280);
    test::settle();
    // Unlike the pages above, this one was pushed by the user's own choice in the narrow layout,
    // so widening does not take it into the console.
    EXPECT_EQ(top(), "page42");
    EXPECT_TRUE(typedIn(42)->isVisible());
    ui->resizeTo(420);
    test::settle();
    EXPECT_EQ(top(), "page42");
    EXPECT_TRUE(typedIn(42)->isVisible());
    EXPECT_EQ(typedIn(42)->text(), "१,५००");
    EXPECT_EQ(builds[42], 1);

    // A page opened over the moved one keeps both where the user put them.
    make(1280);
    click(QStringLiteral("sidebarItem8"));
    ui->resizeTo(420);
    test::settle();
    ui->navigator->pushPage(testPage(99), true);
    ui->resizeTo(1280);
    test::settle();
    EXPECT_EQ(top(), "page99");
    ui->navigator->pop(ui->navigator->topPage());
    test::settle();
    // Page 8 had been moved to the navigator, and with page 99 above it widening left it there.
    // After the pop it is still the navigator's top page.
    EXPECT_EQ(top(), "page8");
    EXPECT_TRUE(find(QStringLiteral("page8"))->isVisible());
}

TEST_F(ConsoleOverlayTest, ThePanelOpensTheInbox) {
    seed();
    make(1280);
    // Without the inbox page, the panel offers no way there.
    click(QStringLiteral("notificationBell"));
    test::settle();
    EXPECT_EQ(find(QStringLiteral("notificationInboxButton")), nullptr);

    PageRegistry pages;
    pages.add(QStringLiteral("NotificationInboxScreen"), [](AppContext&, const std::any&) -> QWidget* {
        auto* l = new QLabel(QStringLiteral("inbox"));
        l->setObjectName(QStringLiteral("inboxStandIn"));
        return l;
    });
    for (int width : {1280, 800}) {
        SCOPED_TRACE(width);
        make(width);
        // Set after each make(), which replaces the fixture and its context. The console is
        // already open at this point, so the registry has to be in place before the bell opens the
        // panel.
        ui->ctx.pages = &pages;
        click(QStringLiteral("notificationBell"));
        test::settle();
        click(QStringLiteral("notificationInboxButton"));
        test::settle();
        EXPECT_EQ(console()->notificationPanel(), nullptr);
        EXPECT_EQ(top(), "inboxStandIn");
        ui->navigator->pop(ui->navigator->topPage());
        test::settle();
    }
}

TEST_F(ConsoleTest, RecentTransactionsAreOneClickAwayAtEitherWidth) {
    click(QStringLiteral("sidebarItem32"));
    EXPECT_EQ(shown(), "page32");
    EXPECT_EQ(highlighted(), std::vector<int>{32});
    make(800);
    // Tab and page numbers differ here: the fourth tab, number 3, shows page 32, while tab 1 shows
    // page 1.
    click(QStringLiteral("ownerTab3"));
    EXPECT_EQ(shown(), "page32");
    EXPECT_EQ(console()->findChild<CustomAppBar*>(), nullptr);  // the feed's own title bar
    // The other tabs stay where they were.
    click(QStringLiteral("ownerTab1"));
    EXPECT_EQ(shown(), "page1");
    EXPECT_EQ(console()->selectedTab(), 1);
}

TEST_F(ConsoleOverlayTest, AModuleWithoutARowReadsByItsName) {
    seed();
    audit->log("created", &ui->session, std::nullopt, "supplier_payment", "p1", "Nabil Traders");
    make(1280);
    ui->window->resize(1280, 800);
    click(QStringLiteral("notificationBell"));
    test::settle();
    // A module name without a label of its own is turned into words: "supplier_payment" becomes
    // "Supplier Payment" on the chip and capitals in the section header, with a space for the
    // underscore in both.
    EXPECT_EQ(find<QPushButton>(QStringLiteral("segment_supplier_payment"))->text(), "ⓘ Supplier Payment (1)");
    QStringList headers;
    for (auto* l : ui->window->findChildren<QLabel*>(QStringLiteral("sectionHeader"))) headers << l->text();
    EXPECT_TRUE(headers.contains("ⓘ SUPPLIER PAYMENT (1)")) << headers.join(" | ").toStdString();
    EXPECT_FALSE(headers.join(" ").contains("SUPPLIER_PAYMENT"));
    keepShot(ui->window.get(), "owner-overlay-module-names.png");
}

TEST_F(ConsoleOverlayTest, EmptyPanelAndALateLoad) {
    // Clicked without running the event loop: the load is still on its way.
    auto* bell = find<QAbstractButton>(QStringLiteral("notificationBell"));
    // Uses QTest directly because click() settles events, and by then the loading state would have
    // passed.
    QTest::mouseClick(bell, Qt::LeftButton);
    EXPECT_TRUE(console()->notificationPanel()->isLoading());
    EXPECT_NE(find(QStringLiteral("notificationSpinner")), nullptr);
    test::settle();
    EXPECT_EQ(find<QLabel>(QStringLiteral("noNotifications"))->text(), "No notifications yet");
    EXPECT_EQ(find(QStringLiteral("segmentRow")), nullptr);

    // Closed (a tap outside the panel) before the load ends: nothing changes.
    seed();
    QTest::mouseClick(bell, Qt::LeftButton);
    auto* overlay = find(QStringLiteral("notificationOverlay"));
    // The point near the top left corner lies outside the panel, which sits at the right edge.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(console()->notificationPanel(), nullptr);
    // Runs whatever the load still had queued. With the panel gone it must neither bring the
    // overlay back nor list any title.
    test::settle();
    EXPECT_EQ(find(QStringLiteral("notificationOverlay")), nullptr);
    EXPECT_TRUE(titles().isEmpty());
    EXPECT_EQ(shown(), "page0");
}

// ---- The accountant's home -------------------------------------------------------

class AccountantTest : public ConsoleTest {
protected:
    // Replaces the base SetUp() without calling it, so one window is built, for the accountant
    // from the start. The dashboard then goes above the console that make() opened.
    void SetUp() override {
        make(1024, UserRole::accountant);
        home = new AccountantDashboard(ui->ctx);
        ui->navigator->pushPage(home, false);
        test::settle();
    }
    void putStats(double sales, double expenses, double purchases) {
        const DateTime today = clock::now();
        // The document is found by its id: business, underscore and today's date with zeros filled
        // in, in the form b1_YYYY-MM-DD. A month of 3 has to be written as 03 or the dashboard's
        // lookup would miss it.
        const std::string id = "b1_" + QString::asprintf("%04d-%02d-%02d", today.year(), today.month(), today.day())
                                           .toStdString();
        db->collection("daily_stats")
            .doc(id)
            .set(Json{{"totalSales", sales}, {"totalExpenses", expenses}, {"totalPurchases", purchases}});
        // The figures are written straight to the database, so the dashboard is told to read them
        // again.
        click(QStringLiteral("refreshStats"));
    }
    QLabel* value(const char* name) { return find<QLabel>(QString::fromLatin1(name)); }
    // The page is handed to the navigator in SetUp(); this pointer is just for access and must not
    // be deleted here.
    AccountantDashboard* home = nullptr;
};

TEST_F(AccountantTest, TodaysFigures) {
    // No statistics document exists yet, and that reads as zero for each figure, not as an error.
    EXPECT_EQ(value("statIncome")->text(), "Rs.0");
    EXPECT_EQ(value("statExpenses")->text(), "Rs.0");
    EXPECT_EQ(value("statNetProfit")->text(), "Rs.0");
    EXPECT_EQ(value("statNetProfit")->property("colour").toString(), console::netProfitColour(0));

    // Income 1234.6 is rounded to 1,235. Purchases count against the profit too: 1234.6 - 100 -
    // 2000 = -865.4, shown as -Rs.865 with the minus sign before the currency.
    putStats(1234.6, 100, 2000);
    EXPECT_EQ(value("statIncome")->text(), "Rs.1,235");
    EXPECT_EQ(value("statExpenses")->text(), "Rs.100");
    EXPECT_EQ(value("statNetProfit")->text(), "-Rs.865");
    // -1 stands for any loss here; the next check makes sure that a loss and zero do not share a
    // colour.
    EXPECT_EQ(value("statNetProfit")->property("colour").toString(), console::netProfitColour(-1));
    EXPECT_NE(console::netProfitColour(-1), console::netProfitColour(0));
}

TEST_F(AccountantTest, CardsOpenTheirScreensAboveTheHome) {
    for (int n : {5, 7, 17, 13, 44, 32}) EXPECT_NE(find(QStringLiteral("accountantCard%1").arg(n)), nullptr) << n;
    click(QStringLiteral("accountantCard32"));
    EXPECT_EQ(top(), "page32");
    // The opened page covers the home, so it is closed before the next card is clicked.
    ui->navigator->pop(ui->navigator->topPage());
    test::settle();
    click(QStringLiteral("accountantCard44"));
    EXPECT_EQ(top(), "page44");
    EXPECT_NE(home->shell(), nullptr);
}

}  // namespace
}  // namespace tallyvo
