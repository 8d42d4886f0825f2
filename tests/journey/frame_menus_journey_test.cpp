// Each role, signed in through the program's own start-up, finds its own
// menu beside framed pages: every entry opens that role's page (never a
// refusal, never the dashboard in place of the named page), and a half
// filled sale is not thrown away by a menu without asking. Run under a real
// X server by scripts/frame-menus-journey.sh, which keeps the screenshots.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "components/app_bar.h"
#include "components/desktop_frame.h"
#include "components/form_completion.h"
#include "components/role_menus.h"
#include "core/page_registry.h"
#include "core/route_args.h"
#include "core/theme.h"
#include "l10n/language_provider.h"
#include "main/startup.h"
#include "screens/owner/owner_dashboard.h"
#include "services/auth_service.h"
#include "journey/journey_support.h"
#include "support/artifacts.h"

namespace tallyvo {
namespace {

using journey::Journey;
using journey::picture;
using journey::waitFor;

const journey::Owner kFrameOwner{QStringLiteral("Nirmal Wholesale"), QStringLiteral("Hari Adhikari"),
                            QStringLiteral("hari@nirmal.com"), QStringLiteral("9801112233"),
                            QStringLiteral("secret12")};

// Adds a user from the owner's user list; returns the staff code shown.
QString addUser(Journey& j, const QString& name, const QString& phone, const QString& role) {
    j.click("addUserButton");
    if (!waitFor([&] { return j.topName() == "/users/edit"; })) return {};
    j.type("nameField", name);
    j.click("autoGenerateButton");
    j.type("phoneField", phone);
    auto* combo = j.find<QComboBox>("roleCombo");
    combo->setCurrentIndex(combo->findText(role));
    emit combo->activated(combo->currentIndex());
    j.click("saveUserButton");
    QDialog* dialog = nullptr;
    if (!waitFor([&] { return (dialog = j.find<QDialog>("userCredentialsDialog")) != nullptr; })) return {};
    const QString code = j.find<QLabel>("credentialsStaffCode", dialog)->text();
    j.click("credentialsDone", dialog);
    waitFor([&] { return j.topName() == "/users"; });
    return code;
}

// The sidebar beside the shown page, when the page is framed.
AppSidebar* frameSidebar(Journey& j) {
    QWidget* page = j.top();
    auto* frame = page ? qobject_cast<DesktopLayoutWrapper*>(page->parentWidget()) : nullptr;
    return frame && frame->isFramed() ? frame->findChild<AppSidebar*>() : nullptr;
}

QPushButton* entryButton(AppSidebar* sidebar, int index) {
    return sidebar ? sidebar->findChild<QPushButton*>(QStringLiteral("sidebarEntry%1").arg(index)) : nullptr;
}

// The class of the screen a registered page builds.
QString classOfPage(AppContext& ctx, const QString& pageName) {
    const PageFactory* factory = ctx.pages->find(pageName);
    if (!factory) return {};
    std::unique_ptr<QWidget> page((*factory)(ctx, {}));
    return QString::fromLatin1(page->metaObject()->className());
}

// Opens "/orders" (framed for every role) and clicks each entry of its
// sidebar in turn, checking that the entry's own page opened.
void everyEntryOpensItsPage(Journey& j, MainWindow& window, const char* role) {
    AppContext& ctx = window.context();
    Navigator& nav = window.navigator();
    QStringList refused;
    const auto watch = QObject::connect(&nav, &Navigator::routeRefused, [&](const QString& n) { refused << n; });
    const std::vector<MenuItem> items = sidebarMenuFor(ctx);
    ASSERT_GT(items.size(), 5u) << role;
    int index = 0;
    for (const MenuItem& item : items) {
        if (item.caption) continue;
        SCOPED_TRACE(std::string(role) + ": " + item.label.toStdString());
        nav.push(QStringLiteral("/orders"));
        AppSidebar* sidebar = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sidebar = frameSidebar(j)) != nullptr; }));
        QPushButton* entry = entryButton(sidebar, index++);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->text().endsWith(menuText(item.label)));
        const int depth = nav.depth();
        QTest::mouseClick(entry, Qt::LeftButton);
        test::settle();
        EXPECT_TRUE(refused.isEmpty()) << refused.join(", ").toStdString();
        if (!item.page.isEmpty()) {
            EXPECT_EQ(nav.depth(), depth + 1);
            ASSERT_NE(j.top(), nullptr);
            EXPECT_EQ(QString::fromLatin1(j.top()->metaObject()->className()), classOfPage(ctx, item.page));
            EXPECT_NE(frameSidebar(j), nullptr) << "every page of a role is framed alike";
        } else if (item.consolePage >= 0) {
            ASSERT_EQ(j.topName(), QStringLiteral("/owner"));
            auto* console = qobject_cast<OwnerDashboard*>(j.top());
            ASSERT_NE(console, nullptr);
            EXPECT_EQ(console->selectedPage(), item.consolePage);
        } else {
            EXPECT_EQ(j.topName(), item.routeName);
        }
        refused.clear();
    }
    QObject::disconnect(watch);
}

// The entry of the shown frame's sidebar whose label is `label`.
QPushButton* entryLabelled(Journey& j, const QString& label) {
    AppSidebar* sidebar = frameSidebar(j);
    if (!sidebar) return nullptr;
    for (auto* b : sidebar->findChildren<QPushButton*>())
        if (b->property("label").toString() == label && b->isVisible()) return b;
    return nullptr;
}

void signOutAndInAs(Journey& j, MainWindow& window, const QString& code, const QString& phone, UserRole role) {
    window.navigator().push(QStringLiteral("/orders"));
    ASSERT_TRUE(waitFor([&] { return frameSidebar(j) != nullptr; }));
    auto* logout = frameSidebar(j)->findChild<QToolButton*>(QStringLiteral("sidebarLogout"));
    ASSERT_NE(logout, nullptr);
    logout->click();
    journey::staffSignInAs(j, kFrameOwner.email, kFrameOwner.password, code, phone);
    ASSERT_TRUE(waitFor([&] {
        const auto user = window.context().session->currentUser();
        return user && user->role == role && j.top() && j.topName() != "/staff-login";
    })) << j.topName().toStdString() << " "
        << (window.context().session->currentUser() ? window.context().session->currentUser()->name : "nobody");
}

// Pictures of the shown framed page: wide, then 420 pixels.
void pictureWideAndNarrow(MainWindow& window, const QString& name) {
    picture(&window, name + QStringLiteral("-wide"));
    window.resize(420, 800);
    test::settle();
    picture(&window, name + QStringLiteral("-420"));
    window.resize(1280, 800);
    test::settle();
}

TEST(FrameMenusJourney, EachRoleFindsItsOwnMenuBesideFramedPagesAndNoSaleIsLostUnasked) {
    journey::Program p;
    p.start({.size = {1280, 800}});
    if (::testing::Test::HasFatalFailure()) return;
    MainWindow& window = *p.window;
    Journey j(window);
    journey::signUpAndSignIn(j, kFrameOwner);

    // The owner adds one user of each other role.
    window.navigator().push(QStringLiteral("/users"));
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("addUserButton") != nullptr; }));
    struct Staff {
        const char* name;
        const char* phone;
        const char* roleText;
        UserRole role;
        QString code;
    };
    Staff staff[] = {
        {"Anu Karki", "9823456789", "Accountant", UserRole::accountant, {}},
        {"Bishnu Rai", "9834567890", "Storekeeper", UserRole::storekeeper, {}},
        {"Ram Thapa", "9845678901", "Salesman", UserRole::salesman, {}},
    };
    for (Staff& s : staff) {
        s.code = addUser(j, QString::fromUtf8(s.name), QString::fromLatin1(s.phone), QString::fromLatin1(s.roleText));
        ASSERT_FALSE(s.code.isEmpty()) << s.name;
    }

    // The owner's frame carries his console's menu; each entry leaves the
    // console on its page.
    window.navigator().push(QStringLiteral("/suppliers"));
    ASSERT_TRUE(waitFor([&] { return frameSidebar(j) != nullptr; }));
    EXPECT_EQ(frameSidebar(j)->findChild<QLabel*>(QStringLiteral("sidebarSubtitle"))->text(),
              QStringLiteral("Owner Dashboard"));
    pictureWideAndNarrow(window, QStringLiteral("owner-frame"));
    everyEntryOpensItsPage(j, window, "owner");

    for (const Staff& s : staff) {
        signOutAndInAs(j, window, s.code, QString::fromLatin1(s.phone), s.role);
        window.navigator().push(QStringLiteral("/orders"));
        ASSERT_TRUE(waitFor([&] { return frameSidebar(j) != nullptr; }));
        // Headed by the role's own name, not the owner's.
        const QString subtitle = frameSidebar(j)->findChild<QLabel*>(QStringLiteral("sidebarSubtitle"))->text();
        EXPECT_TRUE(subtitle.startsWith(QString::fromLatin1(s.roleText))) << subtitle.toStdString();
        pictureWideAndNarrow(window, QStringLiteral("%1-frame").arg(QString::fromLatin1(s.roleText).toLower()));
        everyEntryOpensItsPage(j, window, s.roleText);
    }

    // The salesman half fills a sale, then reaches for another page. His
    // frame's menu is his wide home's sidebar, entry for entry.
    window.navigator().push(QStringLiteral("/orders"));
    ASSERT_TRUE(waitFor([&] { return entryLabelled(j, QStringLiteral("My Sales")) != nullptr; }));
    {
        AppContext& ctx = window.context();
        const PageFactory* newSale = ctx.pages->find(page::salesEntry);
        ASSERT_NE(newSale, nullptr);
        window.navigator().pushPage((*newSale)(ctx, std::any()), true);
    }
    ASSERT_TRUE(waitFor([&] {
        auto* cash = j.find<QLineEdit>("cashField");
        return cash && cash->isVisible();
    }));
    QWidget* sale = j.top();
    j.type("cashField", QStringLiteral("500"));
    QTest::mouseClick(entryLabelled(j, QStringLiteral("My Sales")), Qt::LeftButton);
    QDialog* ask = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ask = window.findChild<QDialog*>(QStringLiteral("leaveUnsaved"))) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ask));
    QTest::qWait(200);
    test::keepScreenArea(&window, QStringLiteral("leave-unsaved-dialog"));  // the dialog over the sale
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("dialogCancel")), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(j.top(), sale);
    EXPECT_EQ(j.find<QLineEdit>("cashField")->text(), QStringLiteral("500"));

    // Asked again, the salesman lets the sale go.
    QTest::mouseClick(entryLabelled(j, QStringLiteral("My Sales")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        ask = window.findChild<QDialog*>(QStringLiteral("leaveUnsaved"));
        return ask && ask->isVisible();
    }));
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("dialogConfirm")), Qt::LeftButton);
    test::settle();
    EXPECT_NE(j.top(), sale);
    EXPECT_EQ(QString::fromLatin1(j.top()->metaObject()->className()),
              classOfPage(window.context(), page::salesList));

    // In Nepali the salesman's frame follows the language.
    window.context().language->setLocale(QStringLiteral("ne"));
    window.navigator().push(QStringLiteral("/orders"));
    ASSERT_TRUE(waitFor([&] { return frameSidebar(j) != nullptr; }));
    EXPECT_NE(entryLabelled(j, window.context().language->texts().text(Txt::dashboard)), nullptr);
    EXPECT_EQ(window.context().language->texts().text(Txt::dashboard), QStringLiteral("ड्यासबोर्ड"));
    pictureWideAndNarrow(window, QStringLiteral("salesman-frame-nepali"));
    window.context().language->setLocale(QStringLiteral("en"));
}

// Keeps the picture of a modal dialog the next click opens, then closes it.
void pictureNextDialog(const QString& name) {
    QTimer::singleShot(300, [name] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            picture(dialog, name);
            if (QWidget* over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr) {
                EXPECT_LE(dialog->width(), over->width()) << name.toStdString();
            }
            dialog->reject();
        } else {
            ADD_FAILURE() << "no dialog for " << name.toStdString();
        }
    });
}

// The screens mended for a demanding user, wide and at 420 pixels, one in
// Nepali; the pictures are looked at by hand.
TEST(FrameMenusJourney, ChangedScreensWideAndNarrow) {
    journey::Program p;
    p.start({.size = {1280, 800}});
    if (::testing::Test::HasFatalFailure()) return;
    MainWindow& window = *p.window;
    Journey j(window);
    journey::signUpAndSignIn(j, kFrameOwner);
    Navigator& nav = window.navigator();

    // The user list: a user without an e-mail address has no empty line.
    nav.push(QStringLiteral("/users"));
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("addUserButton") != nullptr; }));
    const QString code = addUser(j, QStringLiteral("Ram Bahadur Thapa Magar"), QStringLiteral("9845678901"),
                                 QStringLiteral("Salesman"));
    ASSERT_FALSE(code.isEmpty());
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("userEmail") != nullptr; }));
    for (auto* email : j.top()->findChildren<QLabel*>(QStringLiteral("userEmail")))
        EXPECT_NE(email->text().trimmed(), QStringLiteral("✉")) << "an empty e-mail line is shown";
    pictureWideAndNarrow(window, QStringLiteral("user-list"));

    // The salesman's profile: the figures at their full height.
    QWidget* eye = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (auto* w : j.top()->findChildren<QToolButton*>())
            if (w->objectName().startsWith(QStringLiteral("userProfile_")) && w->isVisible()) return (eye = w) != nullptr;
        return false;
    }));
    static_cast<QToolButton*>(eye)->click();
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("profileTabs") != nullptr; }));
    pictureWideAndNarrow(window, QStringLiteral("staff-profile"));

    // The purchase entry's date field at 420 pixels.
    nav.push(QStringLiteral("/purchases/new"));
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("dateField") != nullptr; }));
    pictureWideAndNarrow(window, QStringLiteral("purchase-entry"));
    for (const char* route : {"/purchases", "/sales/list", "/expenses/new"}) {
        nav.push(QString::fromLatin1(route));
        test::settle();
        pictureWideAndNarrow(window, QString::fromLatin1(route + 1).replace(QLatin1Char('/'), QLatin1Char('-')));
    }

    // The console: settings with its title, the narrow dashboard's button.
    nav.clearAndPush(QStringLiteral("/owner"), ConsolePageArgs{2});
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("settingsScreen") != nullptr; }));
    auto* settingsTitle = qobject_cast<AppBar*>(j.find<QWidget>("settingsScreen")->findChild<AppBar*>());
    ASSERT_NE(settingsTitle, nullptr);
    EXPECT_TRUE(settingsTitle->isVisible()) << "the wide console titles the settings page";
    picture(&window, QStringLiteral("console-settings-wide"));
    window.resize(420, 800);
    test::settle();
    auto* console = qobject_cast<OwnerDashboard*>(j.top());
    ASSERT_NE(console, nullptr);
    console->selectTab(2);
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("settingsScreen") != nullptr; }));
    // The narrow tab's own bar titles it: no second title.
    EXPECT_FALSE(j.find<QWidget>("settingsScreen")->findChild<AppBar*>()->isVisible());
    picture(&window, QStringLiteral("console-settings-420"));
    window.resize(1280, 800);
    test::settle();
    nav.clearAndPush(QStringLiteral("/owner"));
    window.resize(420, 800);
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("quickActionsButton") != nullptr; }));
    picture(&window, QStringLiteral("console-dashboard-420"));
    window.resize(1280, 800);
    test::settle();

    // The salesman's home, sale and receipt at 420 pixels.
    signOutAndInAs(j, window, code, QStringLiteral("9845678901"), UserRole::salesman);
    window.resize(420, 800);
    test::settle();
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("roleBasedShell") != nullptr; }));
    picture(&window, QStringLiteral("salesman-home-420"));
    window.context().language->setLocale(QStringLiteral("ne"));
    test::settle();
    picture(&window, QStringLiteral("salesman-home-nepali-420"));
    window.context().language->setLocale(QStringLiteral("en"));
    test::settle();
    openMenuItem(window.context(), {{}, {}, page::salesEntry, {}});
    ASSERT_TRUE(waitFor([&] {
        auto* pick = j.find<QWidget>("selectCustomerButton");
        return pick && pick->isVisible();
    }));
    picture(&window, QStringLiteral("sales-entry-420"));
    pictureNextDialog(QStringLiteral("customer-picker-420"));
    j.click("selectCustomerButton");
    test::settle();
    pictureNextDialog(QStringLiteral("product-picker-420"));
    j.click("addProductButton");
    test::settle();
    openMenuItem(window.context(), {{}, {}, page::receiptEntry, {}});
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("receiptDateButton") != nullptr; }));
    picture(&window, QStringLiteral("receipt-entry-420"));
    window.resize(1280, 800);
    test::settle();
}

}  // namespace
}  // namespace tallyvo
