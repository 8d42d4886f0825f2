// The owner administers staff from the program's own menus: adds users
// (their credentials shown), edits one, sets a salesman's tier ladder and
// the commission settings, deactivates the salesman; the new accountant
// signs in and their console offers none of it. Run under a real X server by
// scripts/staff-journey.sh, which keeps the screenshots.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QFontMetrics>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "components/qt_text.h"
#include "core/page_registry.h"
#include "l10n/language_provider.h"
#include "main/startup.h"
#include "screens/owner/owner_dashboard.h"
#include "services/auth_service.h"
#include "services/firestore_service.h"
#include "journey/journey_support.h"

namespace tallyvo {
namespace {

using journey::artifact;
using journey::Journey;
using journey::waitFor;

// Lets the owner work on staff through the menus and checks each change twice where it can, on the
// page and in the stored data. Nothing is seeded: the owner signs up, and the two staff members
// are added through the form, whose credentials dialog gives the codes used later. Their stored
// ids are then looked up, because cards, edit buttons and switches bear the id in their names. The
// salesman is edited, given a ladder of tiers and deactivated, in that order, in the same window.
// The accountant's sign-in comes last and checks mainly for what is absent.
template <class W = QWidget>
W* findQ(Journey& j, const QString& name, QWidget* in = nullptr) {
    return j.find<W>(name.toLatin1().constData(), in);
}
// For names that end in an id, such as the edit button of one user. The converted bytes live until
// the click returns, so the pointer stays good that long.
void clickQ(Journey& j, const QString& name) { j.click(name.toLatin1().constData()); }

// The short pause lets Qt work through waiting events, so that the picture shows the page as it
// has settled.
QString shot(QWidget* w, const char* name) {
    QTest::qWait(150);
    const QString path = artifact(name);
    w->grab().save(path);
    return path;
}

// A new business and its owner, signed in up to the owner's home; returns
// the owner's staff code.
QString signUpOwner(Journey& j) {
    // ASSERT macros return nothing and so cannot stand in a function that returns a QString; the
    // lambda gives them a void function to leave. A failure is recorded in the test, but leaves
    // the lambda alone.
    [&] { ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; })); }();
    j.click("loginSignUp");
    j.type("signupBusinessName", QStringLiteral("Mirvelo Traders"));
    j.type("signupAdminName", QStringLiteral("Sita Sharma"));
    j.type("signupAdminEmail", QStringLiteral("sita@mirvelo.com"));
    j.type("signupAdminPhone", QStringLiteral("9801234567"));
    j.type("signupPassword", QStringLiteral("secret12"));
    j.type("signupConfirm", QStringLiteral("secret12"));
    j.click("signupCreate");
    QDialog* dialog = nullptr;
    // An empty code tells the caller that the dialog never came, and the test asserts on that.
    if (!waitFor([&] { return (dialog = j.find<QDialog>("credentialsDialog")) != nullptr; })) return {};
    // Read before the dialog is dismissed, as the label belongs to it. The returned string is a
    // copy of its own.
    const QString code = j.find<QLabel>("credentialsStaffCode", dialog)->text();
    j.click("credentialsSaved", dialog);
    return code;
}

// The e-mail and password are the business's, for the accountant too; the code and phone decide
// who is signed in. The function does not wait for a home page, because owner and accountant land
// on different ones and the caller knows which to expect.
void companySignIn(Journey& j, const QString& code, const QString& phone) {
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));
    j.type("loginEmail", QStringLiteral("sita@mirvelo.com"));
    j.type("loginPassword", QStringLiteral("secret12"));
    j.click("loginButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/staff-login"; }));
    // The button is waited for until it is enabled, so the code and phone are not typed into a
    // page that is not ready to take them.
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("staffLoginButton")->isEnabled(); }));
    j.type("staffCode", code);
    j.type("staffPhone", phone);
    j.click("staffLoginButton");
}

// Scrolls the tier dialog to its end: "+ Add Tier" is in sight, in glyphs
// its font has, and the last tier card whole above it.
void seeAddTier(Journey& j, QDialog* tiers, std::size_t count) {
    auto* scroll = j.find<QScrollArea>("tierScroll", tiers);
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // Positions are measured below, so the scrolling must have taken effect first.
    test::settle();
    auto* add = j.find<QPushButton>("addTierButton", tiers);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->text(), QStringLiteral("+ Add Tier"));
    // A character that the font lacks would be drawn as a box or from another font, so each one is
    // looked up in the button's own font. A failure prints its code in hexadecimal.
    const QFontMetrics metrics(add->font());
    for (const QChar c : add->text())
        EXPECT_TRUE(c.isSpace() || metrics.inFont(c)) << "U+" << std::hex << static_cast<int>(c.unicode());
    // Less than the size hint would mean that the layout has squeezed the button.
    EXPECT_GE(add->height(), add->sizeHint().height());
    const QRect view = scroll->viewport()->rect();
    // The button's corner is turned into the viewport's coordinates, so that both rectangles are
    // measured from the same origin. Qt needs the viewport to be a parent of the button, near or
    // far, for this.
    const QRect button(add->mapTo(scroll->viewport(), QPoint(0, 0)), add->size());
    EXPECT_TRUE(view.contains(button)) << "the button lies outside the scrolled view";
    // Cards are numbered from 0: with a count of 4 the last is tierCard_3, and tierCard_4 must not
    // exist.
    const QString last = QStringLiteral("tierCard_") + QString::number(count - 1);
    auto* card = findQ(j, last, tiers);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(view.contains(QRect(card->mapTo(scroll->viewport(), QPoint(0, 0)), card->size())));
    EXPECT_EQ(findQ(j, QStringLiteral("tierCard_") + QString::number(count), tiers), nullptr);
    // The dialog stays inside its window.
    EXPECT_LE(tiers->width(), tiers->parentWidget()->window()->width());
}

// Gives the first user with exactly this name, or an empty id when there is none. It serves here
// because each name is used once.
std::string idOf(FirestoreService& fs, const std::string& name) {
    for (const UserModel& u : fs.getUsers())
        if (u.name == name) return u.id;
    return {};
}

// Adds a user through "Add User" on the shown user list; returns the staff
// code of the credentials dialog.
QString addUser(Journey& j, MainWindow& window, const QString& name, const QString& phone,
                std::optional<QString> role, const char* screenshot = nullptr) {
    j.click("addUserButton");
    // As in the sign-up, an empty code stands for failure; the callers compare its first three
    // letters, which an empty text cannot match.
    if (!waitFor([&] { return j.topName() == "/users/edit"; })) return {};
    j.type("nameField", name);
    j.click("autoGenerateButton");  // the first letter alone was filled while typing
    j.type("phoneField", phone);
    j.type("salaryField", QStringLiteral("18000"));
    // Without a role the form keeps the one it opened with; the salesman is added in that way.
    if (role) {
        auto* combo = j.find<QComboBox>("roleCombo");
        combo->setCurrentIndex(combo->findText(*role));
        // Qt sends activated only when a user picks an entry, not when code sets the index, so the
        // signal is sent by hand for a form that listens to it.
        emit combo->activated(combo->currentIndex());
    }
    if (screenshot) shot(&window, screenshot);
    j.click("saveUserButton");
    QDialog* dialog = nullptr;
    if (!waitFor([&] { return (dialog = j.find<QDialog>("userCredentialsDialog")) != nullptr; })) return {};
    // Taken while the dialog is open: the staff code is needed again when the accountant signs in.
    const QString code = j.find<QLabel>("credentialsStaffCode", dialog)->text();
    if (screenshot) shot(dialog, "user-credentials.png");
    j.click("credentialsDone", dialog);
    waitFor([&] { return j.topName() == "/owner"; });
    return code;
}

TEST(StaffJourney, TheOwnerAdministersStaffAndTheAccountantSeesNoneOfIt) {
    journey::Program p;
    p.start({.size = {1280, 800}, .theme = false});
    if (::testing::Test::HasFatalFailure()) return;
    auto& services = p.services;
    MainWindow& window = *p.window;
    Journey j(window);
    FirestoreService& fs = *services->firestore;

    const QString ownerCode = signUpOwner(j);
    ASSERT_FALSE(ownerCode.isEmpty());
    companySignIn(j, ownerCode, QStringLiteral("9801234567"));
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));

    // Users, from the sidebar.
    j.click("sidebarItem6");
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("userListScreen") != nullptr; }));
    const QString ramCode = addUser(j, window, QStringLiteral("Ram Bahadur"), QStringLiteral("9812345678"),
                                    std::nullopt, "user-form.png");
    // The three letters show that the code was made from the full name, and not from the single
    // letter the form had at first.
    ASSERT_EQ(ramCode.left(3), QStringLiteral("RAM"));
    const QString anuCode = addUser(j, window, QStringLiteral("Anu Karki"), QStringLiteral("9823456789"),
                                    QStringLiteral("Accountant"));
    ASSERT_EQ(anuCode.left(3), QStringLiteral("ANU"));
    const std::string ram = idOf(fs, "Ram Bahadur");
    ASSERT_FALSE(ram.empty());
    ASSERT_TRUE(waitFor([&] { return findQ(j, QStringLiteral("userCard_") + q(ram)) != nullptr; }));

    // Edit: a new e-mail address.
    clickQ(j, QStringLiteral("userEdit_") + q(ram));
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/users/edit"; }));
    j.type("emailField", QStringLiteral("ram@mirvelo.com"));
    j.click("saveUserButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));
    // The stored record is checked before the list, so a card that merely looks right is not
    // enough.
    ASSERT_TRUE(waitFor([&] { return fs.getUserById(ram)->email == "ram@mirvelo.com"; }));
    ASSERT_TRUE(waitFor([&] { return findQ(j, QStringLiteral("userCard_") + q(ram)) != nullptr; }));
    shot(&window, "user-list.png");

    // Targets & Tiers, from the sidebar: Ram's ladder.
    j.click("sidebarItem14");
    ASSERT_TRUE(waitFor([&] { return findQ(j, QStringLiteral("salesmanCard_") + q(ram)) != nullptr; }));
    QTest::mouseClick(findQ(j, QStringLiteral("salesmanCard_") + q(ram)), Qt::LeftButton);
    QDialog* tiers = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tiers = j.find<QDialog>("incentiveDialog")) != nullptr; }));
    // The new tier has index 3, which makes it the fourth; the ladder therefore opens with three.
    // The badge must read "4 Tiers" after saving, and the scroll check is given the same count.
    j.click("addTierButton", tiers);
    test::settle();
    QTest::keyClicks(j.find<QLineEdit>("salesTarget_3", tiers), QStringLiteral("400000"));
    QTest::keyClicks(j.find<QLineEdit>("bonusAmount_3", tiers), QStringLiteral("12000"));
    shot(tiers, "targets-dialog.png");
    seeAddTier(j, tiers, 4);
    shot(tiers, "targets-dialog-add-tier.png");
    j.click("saveTargetsButton", tiers);
    // Card and badge are fetched anew at each try, because the list may replace its cards after
    // the save.
    ASSERT_TRUE(waitFor([&] {
        QWidget* card = findQ<QWidget>(j, QStringLiteral("salesmanCard_") + q(ram));
        auto* badge = card ? card->findChild<QLabel*>(QStringLiteral("tierBadge")) : nullptr;
        return badge && badge->text() == QStringLiteral("4 Tiers");
    }));
    const DateTime now = clock::now();
    // The ladder belongs to one person and one month; the page is expected to have saved it for
    // the current month.
    ASSERT_TRUE(fs.getIncentiveConfig(ram, now.month(), now.year()));
    shot(&window, "targets.png");

    // Narrow, as a page of its own: the same ladder, its dialog inside the window.
    window.resize(420, 800);
    // The width must have settled before the page is opened, since the dialog's size is compared
    // with the window's below.
    test::settle();
    pushConsolePage(window.context(), 14);
    ASSERT_TRUE(waitFor([&] { return findQ(j, QStringLiteral("salesmanCard_") + q(ram)) != nullptr; }));
    QTest::mouseClick(findQ(j, QStringLiteral("salesmanCard_") + q(ram)), Qt::LeftButton);
    // The variable still points to the dialog of the wide window, so it is set again here. Asking
    // for a visible one keeps a dialog that has been closed from passing.
    ASSERT_TRUE(waitFor([&] { return (tiers = j.find<QDialog>("incentiveDialog")) != nullptr && tiers->isVisible(); }));
    EXPECT_LE(tiers->width(), 420);
    seeAddTier(j, tiers, 4);
    shot(tiers, "targets-dialog-narrow.png");
    j.click("dialogCancel", tiers);
    test::settle();
    // Drops the page pushed for the narrow check, so that the wide window goes on from the owner's
    // home alone.
    window.navigator().clearAndPush(QStringLiteral("/owner"));
    window.resize(1280, 800);
    test::settle();

    // Commission settings, as the settings screen's owner-only row opens them.
    const PageFactory* settings = window.context().pages->find(QStringLiteral("CommissionSettingsScreen"));
    // The registry gives null for a name it does not know, and the factory is called right after
    // this.
    ASSERT_NE(settings, nullptr);
    window.navigator().pushPage((*settings)(window.context(), {}), true);
    // Once 0.5 is shown the page has filled its fields; text typed earlier could be overwritten
    // when the values arrive.
    ASSERT_TRUE(waitFor([&] { return j.find<QLineEdit>("commissionRateField")->text() == QStringLiteral("0.5"); }));
    // Emptied first, as otherwise the new rate would be added to the old text and give something
    // like 0.51.5.
    j.find<QLineEdit>("commissionRateField")->clear();
    j.type("commissionRateField", QStringLiteral("1.5"));
    j.find<QLineEdit>("minMarginField")->clear();
    j.type("minMarginField", QStringLiteral("8"));
    shot(&window, "commission-settings.png");
    j.click("saveSettingsButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));
    const auto stored = fs.getCommissionSettings();
    ASSERT_TRUE(stored);
    // The rate is stored as the percentage typed, not as a fraction. Both 1.5 and 8.0 have an
    // exact binary form, so plain equality works.
    EXPECT_EQ((*stored)["commissionRate"], 1.5);
    EXPECT_EQ((*stored)["minProfitMarginPercent"], 8.0);

    // Back to the users: Ram is deactivated.
    j.click("sidebarItem6");
    ASSERT_TRUE(waitFor([&] { return findQ(j, QStringLiteral("userActive_") + q(ram)) != nullptr; }));
    clickQ(j, QStringLiteral("userActive_") + q(ram));
    // The stored flag is waited for first and the box after it, which shows that the list follows
    // the data. The record itself stays: the user's card is looked for again below.
    ASSERT_TRUE(waitFor([&] { return !fs.getUserById(ram)->isActive; }));
    ASSERT_TRUE(waitFor([&] {
        auto* box = findQ<QCheckBox>(j, QStringLiteral("userActive_") + q(ram));
        return box && !box->isChecked();
    }));

    // Nepali, then narrow through the drawer.
    j.click("sidebarLanguage");
    ASSERT_TRUE(waitFor([&] { return window.context().language->languageCode() == QStringLiteral("ne"); }));
    j.click("sidebarItem6");
    ASSERT_TRUE(waitFor([&] { return findQ(j, QStringLiteral("userCard_") + q(ram)) != nullptr; }));
    shot(&window, "user-list-nepali.png");
    // "Dashboard" is found by its English text later on, so the language is set back as soon as
    // the picture is kept.
    window.context().language->setLocale(QStringLiteral("en"));
    narrowToConsoleHome(j, window, 420, 800);
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("ownerMenuButton") != nullptr; }));
    j.click("ownerMenuButton");
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("drawerPage6") != nullptr; }));
    j.click("drawerPage6");
    ASSERT_TRUE(waitFor([&] { return findQ(j, QStringLiteral("userCard_") + q(ram)) != nullptr; }));
    shot(&window, "user-list-narrow.png");
    window.navigator().clearAndPush(QStringLiteral("/owner"));
    window.resize(1280, 800);
    test::settle();

    // The accountant signs in: no users, targets or settings for them.
    j.click("sidebarLogout");
    companySignIn(j, anuCode, QStringLiteral("9823456789"));
    // Role and page are both asked for, since the user may be known before his home is drawn.
    ASSERT_TRUE(waitFor([&] {
        const auto user = services->auth->currentUser();
        return user && user->role == UserRole::accountant && accountantHomeShown(j);
    }));
    // His home has no users or targets card; nor has the console his menu's "Dashboard" opens.
    for (const char* entry : {"accountantCard6", "accountantCard14"})
        EXPECT_EQ(window.findChild<QWidget*>(QString::fromLatin1(entry)), nullptr) << entry;
    QAbstractButton* dashboard = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dashboard = shellMenuEntry(&window, QStringLiteral("Dashboard"))) != nullptr; }));
    QTest::mouseClick(dashboard, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("sidebarItem15") != nullptr; }));  // the console is drawn
    for (const char* entry : {"accountantCard6", "accountantCard14", "sidebarItem6", "sidebarItem14", "drawerPage6"})
        EXPECT_EQ(window.findChild<QWidget*>(QString::fromLatin1(entry)), nullptr) << entry;
    shot(&window, "accountant-console.png");
    // Opens the page by its route, past every menu. Leaving the entries out is not enough: the
    // navigator itself must refuse this user.
    window.navigator().push(QStringLiteral("/users"));
    // There is no event to wait for when nothing should happen, so the program is given time to
    // settle before absence is checked.
    test::settle();
    EXPECT_NE(j.topName(), QStringLiteral("/users"));
    // Looks for the list itself as well, in case it were built under another route name.
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("userListScreen")), nullptr);
}

}  // namespace
}  // namespace tallyvo
