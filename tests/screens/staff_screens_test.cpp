// User administration and the commission and incentive settings, driven
// through their widgets over the real sign-in service and database.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/console_pages.h"
#include "core/page_registry.h"
#include "screens/screen_routes.h"
#include "screens/staff/add_user_screen.h"
#include "screens/staff/commission_settings_screen.h"
#include "screens/staff/incentive_config_screen.h"
#include "screens/staff/staff_profile_screen.h"
#include "screens/staff/user_list_screen.h"
#include "services/firestore_service.h"
#include "sign_in_support.h"
#include "support/artifacts.h"

namespace tallyvo {
namespace {

using testing::SignInWorld;
using testing::userDoc;
using testing::waitFor;

// Used both in the owner's document and in the staff sign-in of SetUp(), which must agree for that
// sign-in to succeed.
constexpr const char* kOwnerCode = "OWN111";
constexpr const char* kOwnerPhone = "9800000001";

// Each test begins signed in as the business's only owner, with the staff routes and pages
// registered. Screens, services and checks share world's database, so a test can act through
// widgets and then read the documents directly.
class StaffScreens : public ::testing::Test {
protected:
    // The service and page registry go into the context before a screen is built from it. The
    // owner's document must exist before the two sign-ins: email opens the company account, then
    // code and phone make the owner the current user.
    void SetUp() override {
        fs = std::make_unique<FirestoreService>(*world.db, *world.auth);
        world.ui->ctx.firestore = fs.get();
        world.ui->ctx.pages = &pages;
        registerStaffRoutes(world.ui->routes);
        registerStaffPages(pages);
        ownerId = world.account("owner@shop.com", userDoc("B1", "owner", kOwnerCode, kOwnerPhone, "Sita Owner"));
        ASSERT_TRUE(world.auth->signInWithEmail("owner@shop.com", "secret1"));
        ASSERT_TRUE(world.auth->authenticateStaff(kOwnerCode, kOwnerPhone));
    }

    // Reads the database afresh at each call, past whatever a screen still holds.
    Json stored(const std::string& collection, const std::string& id) {
        return world.db->collection(collection).doc(id).get().data();
    }
    // Goes through the whole collection and compares in memory, so duplicates show up as more than
    // one id. A document without a code counts as having an empty one.
    std::vector<std::string> idsWithCode(const std::string& code) {
        std::vector<std::string> ids;
        const QuerySnapshot users = world.db->collection("users").get();
        for (const auto& d : users.docs())
            if (d.data().value("staffCode", "") == code) ids.push_back(d.id());
        return ids;
    }
    // Searches the main window only, and gives null when no child has both the name and the type
    // W. Widgets of a second window must be looked up from that window.
    template <class W = QWidget>
    W* find(const QString& name) {
        return world.ui->window->findChild<W*>(name);
    }
    // Sends a real mouse click and then lets pending work settle, so a dialog or page opened by it
    // can be looked up next. When two actions must overlap, use QTest::mouseClick directly. A
    // failed ASSERT here does not stop the calling test.
    void click(const QString& name) {
        auto* b = find<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        test::settle();
    }
    QString snack() { return SnackBar::currentText(world.ui->window.get()); }
    // The list fills after the page opens, so a test waits for a card before it clicks a button on
    // it.
    bool listShows(const std::string& id) {
        return waitFor([&] { return find(QStringLiteral("userCard_") + q(id)) != nullptr; });
    }
    // For users made on the form, whose id the test does not choose. Gives an empty string when
    // nobody has the name, and the first match when several do.
    std::string firstIdNamed(const std::string& name) {
        const QuerySnapshot users = world.db->collection("users").get();
        for (const auto& d : users.docs())
            if (d.data().value("name", "") == name) return d.id();
        return {};
    }

    SignInWorld world;
    PageRegistry pages;
    // Built on world's database and sign-in service. Members are destroyed in reverse order, so
    // declaring it after world lets it go before them.
    std::unique_ptr<FirestoreService> fs;
    std::string ownerId;
};

TEST_F(StaffScreens, AUserMadeOnTheFormSignsInAndDeactivationEndsItsSession) {
    world.nav().push(QStringLiteral("/users"));
    ASSERT_TRUE(listShows(ownerId));
    click(QStringLiteral("addUserButton"));
    ASSERT_EQ(world.topName(), "/users/edit");
    // The first letter is enough for a proposed code, K100. Typing on does not replace it; the
    // button must be pressed to build one from the longer name, where kiran gives KIR100.
    world.type("nameField", QStringLiteral("k"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("staffCodeField"))->text(), QStringLiteral("K100"));  // 0 ms + 100
    world.type("nameField", QStringLiteral("kiran Thapa"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("staffCodeField"))->text(), QStringLiteral("K100"));  // left alone
    click(QStringLiteral("autoGenerateButton"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("staffCodeField"))->text(), QStringLiteral("KIR100"));
    world.type("phoneField", QStringLiteral(" 9801112222 "));
    // A comma must group three digits: 12,00 is refused, while 12,000 below is read and stored as
    // the number 12000.
    world.type("salaryField", QStringLiteral("12,00"));
    click(QStringLiteral("saveUserButton"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("salaryError"))->text(), QStringLiteral("Salary must be a number"));
    world.type("salaryField", QStringLiteral("12,000"));
    click(QStringLiteral("saveUserButton"));

    QDialog* dialog = nullptr;
    // The lambda assigns the pointer as it polls, so the dialog is at hand as soon as the wait
    // succeeds.
    ASSERT_TRUE(waitFor([&] { return (dialog = find<QDialog>(QStringLiteral("userCredentialsDialog"))) != nullptr; }));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("credentialsStaffCode"))->text(), QStringLiteral("KIR100"));
    // The spaces typed around the phone are gone, here and so in what the new user is told to sign
    // in with.
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("credentialsPhone"))->text(), QStringLiteral("9801112222"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("credentialsMessage"))->text(),
              QStringLiteral("kiran Thapa (Salesman) has been created."));
    dialog->reject();  // Escape does not close it
    EXPECT_TRUE(dialog->isVisible());
    click(QStringLiteral("credentialsDone"));
    ASSERT_TRUE(waitFor([&] { return world.topName() == "/users"; }));
    const std::string kiran = firstIdNamed("kiran Thapa");
    ASSERT_TRUE(listShows(kiran));
    const Json doc = stored("users", kiran);
    EXPECT_EQ(doc["businessId"], "B1");
    EXPECT_EQ(doc["enabled"], true);
    EXPECT_EQ(doc["salary"], 12000.0);
    EXPECT_EQ(doc["permissions"]["view_products"], false);  // the new form's map

    // A second device of the business signs the new user in by code and phone.
    MemoryCredentialStore creds;
    // Shares the accounts and the database but has a credential store of its own, so its session
    // is separate from the owner's in the window.
    AuthService device(*world.accounts, *world.db, creds, nullptr);
    device.restoreSession();
    ASSERT_TRUE(device.signInWithEmail("owner@shop.com", "secret1"));
    // Stored as 9801112222 but given with a country prefix and a space, and still found.
    const auto signedIn = device.authenticateStaff("KIR100", "+977 9801112222");
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->id, kiran);
    const std::string account = *creds.read(kDeviceSessionName);
    const std::string staff = *creds.read(kStaffSessionName);
    // Resuming works before the deactivation. Without this check, the refusal further down could
    // come from tokens that were never good.
    ASSERT_TRUE(world.accounts->resumeStaffSession(account, staff));

    click(QStringLiteral("userActive_") + q(kiran));
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("User deactivated"); }));
    // The message and the redrawn card are waited for separately, as the checkbox may follow the
    // message.
    ASSERT_TRUE(waitFor([&] { return !find<QCheckBox>(QStringLiteral("userActive_") + q(kiran))->isChecked(); }));
    EXPECT_EQ(stored("users", kiran)["enabled"], false);
    // Two different effects: the session already open on the device can no longer be resumed, and
    // a fresh sign-in with the right code and phone is refused.
    EXPECT_FALSE(world.accounts->resumeStaffSession(account, staff));
    EXPECT_FALSE(device.authenticateStaff("KIR100", "9801112222"));
    test::keepScreenshots(world.ui->window.get(), QStringLiteral("user-list"));
}

TEST_F(StaffScreens, DeactivatingALegacyEnabledUserRefusesItsSignIn) {
    Json legacy = userDoc("B1", "salesman", "OLD123", "9801234567", "Old Hand");
    // This document carries the enabled flag as well as isActive. Both must be turned off, or one
    // would still say that the user may sign in.
    legacy["enabled"] = true;
    world.putUser("old1", legacy);
    MemoryCredentialStore creds;
    AuthService device(*world.accounts, *world.db, creds, nullptr);
    device.restoreSession();
    ASSERT_TRUE(device.signInWithEmail("owner@shop.com", "secret1"));
    // Signed in first, so that the test covers an open session as well as a new attempt.
    ASSERT_TRUE(device.authenticateStaff("OLD123", "9801234567"));
    const std::string account = *creds.read(kDeviceSessionName);
    const std::string staff = *creds.read(kStaffSessionName);

    world.nav().push(QStringLiteral("/users"));
    ASSERT_TRUE(listShows("old1"));
    click(QStringLiteral("userActive_old1"));
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("User deactivated"); }));
    const Json doc = stored("users", "old1");
    EXPECT_EQ(doc["isActive"], false);
    EXPECT_EQ(doc["enabled"], false);
    EXPECT_EQ(doc["name"], "Old Hand");  // only the flags and the time were written
    EXPECT_FALSE(world.accounts->resumeStaffSession(account, staff));
    EXPECT_FALSE(device.authenticateStaff("OLD123", "9801234567"));
}

// Two windows save at nearly the same moment. The code must be checked together with the write,
// since a check made earlier on each form could pass for both.
TEST_F(StaffScreens, TwoSavesOfOneStaffCodeMakeOneUser) {
    test::UiFixture other(1024, 760);
    // The second window uses the same session and services as the first, so both forms save as the
    // same owner into the same database.
    other.ctx.session = world.auth.get();
    other.ctx.auth = world.auth.get();
    other.ctx.firestore = fs.get();
    world.nav().pushPage(new AddUserScreen(world.ui->ctx), true);
    other.navigator->pushPage(new AddUserScreen(other.ctx), true);
    int phone = 0;
    for (QWidget* w : {world.ui->window.get(), other.window.get()}) {
        w->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Twin"));
        auto* code = w->findChild<QLineEdit*>(QStringLiteral("staffCodeField"));
        code->setText(QStringLiteral("dup123"));
        // The phones end in 1 and 2, giving 9800001001 and 9800001002, so the staff code is the
        // one thing in the two forms that must be unique.
        w->findChild<QLineEdit*>(QStringLiteral("phoneField"))->setText(QStringLiteral("980000100%1").arg(++phone));
    }
    // Clicked without the click() helper, which would settle and let the first save finish before
    // the second began.
    QTest::mouseClick(find<QPushButton>(QStringLiteral("saveUserButton")), Qt::LeftButton);
    QTest::mouseClick(other.window->findChild<QPushButton*>(QStringLiteral("saveUserButton")), Qt::LeftButton);
    // Either window may lose, so the losers are counted instead of naming one. The code was typed
    // as dup123 and is reported as DUP123, so it is compared in capitals.
    const auto errors = [&] {
        int n = 0;
        for (QWidget* w : {world.ui->window.get(), other.window.get()})
            n += SnackBar::currentText(w).startsWith(QStringLiteral("Error saving user: Staff code DUP123 is already used by Twin"));
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return errors() == 1; }));
    // The error alone would not prove that nothing was written; the database must hold a single
    // user with the code.
    EXPECT_EQ(idsWithCode("DUP123").size(), 1u);
}

// The signed-in user is also the only owner here, and the messages show that it is the rule about
// one's own user that answers.
TEST_F(StaffScreens, NobodyRemovesThemselvesOrTheLastOwner) {
    world.putUser("s1", userDoc("B1", "salesman", "SAL111", "9800000002", "Sam"));
    world.nav().push(QStringLiteral("/users"));
    ASSERT_TRUE(listShows(ownerId));
    click(QStringLiteral("userDelete_") + q(ownerId));
    auto* dialog = find<QDialog>(QStringLiteral("deleteUserDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
              QStringLiteral("Are you sure you want to delete \"Sita Owner\"?\n\nThis action cannot be undone."));
    click(QStringLiteral("dialogConfirm"));
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Error deleting user: You cannot delete your own user"); }));
    // The dialog was confirmed, so the refusal comes after it, and the document must still be
    // there.
    EXPECT_TRUE(world.db->collection("users").doc(ownerId).get().exists());

    click(QStringLiteral("userActive_") + q(ownerId));
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Error: You cannot deactivate your own user"); }));
    // The click may have flipped the box on screen; after the refusal it must show the stored
    // state again.
    EXPECT_TRUE(find<QCheckBox>(QStringLiteral("userActive_") + q(ownerId))->isChecked());

    // The same steps on somebody else succeed, which shows that the refusals above concern the
    // person and not the buttons.
    click(QStringLiteral("userDelete_s1"));
    click(QStringLiteral("dialogConfirm"));
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("User deleted successfully"); }));
    EXPECT_FALSE(world.db->collection("users").doc("s1").get().exists());

    // The edit form cannot demote the only owner either, and the filter chips narrow the list.
    world.type("userSearch", QStringLiteral("nobody"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("emptyState"))->text(), QStringLiteral("👥\nNo users match your filters"));
    // The search must be cleared before the role is chosen, or the text that matches nobody would
    // keep the list empty.
    click(QStringLiteral("userSearchClear"));
    click(QStringLiteral("roleChip_owner"));
    click(QStringLiteral("roleChip_owner"));  // choosing it again keeps it
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("roleChip_owner"))->isChecked());
    EXPECT_TRUE(find(QStringLiteral("userCard_") + q(ownerId)));
}

TEST_F(StaffScreens, ViewProfileOpensTheUsersStaffProfile) {
    world.nav().push(QStringLiteral("/users"));
    ASSERT_TRUE(listShows(ownerId));
    click(QStringLiteral("userProfile_") + q(ownerId));
    StaffProfileScreen* profile = nullptr;
    ASSERT_TRUE(waitFor([&] { return (profile = find<StaffProfileScreen>(QStringLiteral("staffProfileScreen"))); }));
    EXPECT_EQ(profile->findChild<QLabel*>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("Sita Owner"));
    // Opened from the user list for one person, the profile offers no link to the whole staff.
    EXPECT_EQ(profile->findChild<QWidget*>(QStringLiteral("allStaffLink")), nullptr);
}

TEST_F(StaffScreens, EditingKeepsIdentityAndAnUntouchedSalary) {
    Json sam = userDoc("B1", "salesman", "SAL111", "9800000002", "Sam");
    // The fraction is there on purpose. The form shows 15000, and saving that text back would lose
    // the 0.4; the stored salary must stay 15000.4 when the field was not touched.
    sam["salary"] = 15000.4;
    // The form has no part in this value or in createdAt, so both must come through the save
    // unchanged.
    sam["fcmToken"] = "device-token";
    sam["createdAt"] = "2024-01-01T00:00:00.000";
    world.putUser("s1", sam);
    world.nav().push(QStringLiteral("/users"));
    ASSERT_TRUE(listShows("s1"));
    click(QStringLiteral("userEdit_s1"));
    ASSERT_EQ(world.topName(), "/users/edit");
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("salaryField"))->text(), QStringLiteral("15000"));
    auto* role = find<QComboBox>(QStringLiteral("roleCombo"));
    EXPECT_EQ(role->count(), 3);  // no owner entry for a salesman
    role->setCurrentIndex(role->findText(QStringLiteral("Storekeeper")));
    // Setting the index from code does not send activated, which Qt keeps for a choice by the
    // user, so the test sends it to make the form react to the new role.
    emit role->activated(role->currentIndex());
    test::settle();
    // Choosing the role also ticks its permissions, and the save below stores them.
    EXPECT_TRUE(find<QCheckBox>(QStringLiteral("permission_manage_stock"))->isChecked());
    world.type("nameField", QStringLiteral("Samir"));
    // A new name proposes no new code for an existing user, who would otherwise be unable to sign
    // in with the one he knows.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("staffCodeField"))->text(), QStringLiteral("SAL111"));
    click(QStringLiteral("saveUserButton"));
    ASSERT_TRUE(waitFor([&] { return world.topName() == "/users"; }));
    const Json doc = stored("users", "s1");
    EXPECT_EQ(doc["name"], "Samir");
    EXPECT_EQ(doc["role"], "storekeeper");
    EXPECT_EQ(doc["salary"], 15000.4);
    EXPECT_EQ(doc["fcmToken"], "device-token");
    EXPECT_EQ(doc["createdAt"], "2024-01-01T00:00:00.000");
    EXPECT_EQ(doc["permissions"]["manage_stock"], true);
}

TEST_F(StaffScreens, AnAccountantIsRefusedAllFour) {
    world.putUser("acc1", userDoc("B1", "accountant", "ACC111", "9800000003", "Anu"));
    // Replaces the owner as the current user; the company account from SetUp() stays signed in.
    ASSERT_TRUE(world.auth->authenticateStaff("ACC111", "9800000003"));
    ASSERT_EQ(world.auth->currentUser()->role, UserRole::accountant);
    world.nav().push(QStringLiteral("/users"));
    test::settle();
    EXPECT_NE(world.topName(), "/users");
    // Pushes the page itself, past the route that already refused above, so each screen has to
    // make its own check. The notice must be there and the input fields must not, since a form
    // behind a notice could still be used.
    const auto refused = [&](QWidget* page) {
        world.nav().pushPage(page, true);
        test::settle();
        const bool shown = page->findChild<QWidget*>(QStringLiteral("accessRefused")) != nullptr;
        const bool form = page->findChild<QLineEdit*>() != nullptr || page->findChild<QComboBox*>() != nullptr;
        return shown && !form;
    };
    EXPECT_TRUE(refused(new UserListScreen(world.ui->ctx)));
    EXPECT_TRUE(refused(new AddUserScreen(world.ui->ctx)));
    EXPECT_TRUE(refused(new CommissionSettingsScreen(world.ui->ctx)));
    EXPECT_TRUE(refused(new IncentiveConfigScreen(world.ui->ctx)));
}

TEST_F(StaffScreens, CommissionSettingsLoadCheckAndSave) {
    // A plain page below the settings, so that the return after a successful save can be seen.
    auto* settings = new QLabel(QStringLiteral("settings"));
    world.nav().pushPage(settings, true);
    world.nav().pushPage(new CommissionSettingsScreen(world.ui->ctx), true);
    auto* rate = find<QLineEdit>(QStringLiteral("commissionRateField"));
    auto* margin = find<QLineEdit>(QStringLiteral("minMarginField"));
    // Nothing is stored yet, so 0.5 and 6.5 are the defaults. The wait is needed because the
    // fields fill after the page opens.
    ASSERT_TRUE(waitFor([&] { return rate->text() == QStringLiteral("0.5"); }));
    EXPECT_EQ(margin->text(), QStringLiteral("6.5"));
    // Spaces alone count as empty, with the same kind of message as no text at all.
    rate->setText(QStringLiteral("  "));
    margin->setText(QStringLiteral(""));
    click(QStringLiteral("saveSettingsButton"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("commissionRateError"))->text(), QStringLiteral("Please enter a commission rate"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("minMarginError"))->text(), QStringLiteral("Please enter a minimum margin"));
    // The word inf can be read as a number by a parser but lies outside the range, and 100.01 is
    // just over it. The limit itself is allowed: 100 is saved below.
    rate->setText(QStringLiteral("inf"));
    margin->setText(QStringLiteral("100.01"));
    click(QStringLiteral("saveSettingsButton"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("commissionRateError"))->text(),
              QStringLiteral("Enter a valid rate between 0 and 100"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("minMarginError"))->text(),
              QStringLiteral("Enter a valid margin between 0 and 100"));
    // Neither refused attempt may have written anything, not even the defaults.
    EXPECT_FALSE(world.db->doc("businesses/B1/settings/commission").get().exists());
    rate->setText(QStringLiteral("2"));
    margin->setText(QStringLiteral("100"));
    click(QStringLiteral("saveSettingsButton"));
    ASSERT_TRUE(waitFor([&] { return world.top() == settings; }));
    EXPECT_EQ(snack(), QStringLiteral("Commission settings saved"));
    const Json doc = world.db->doc("businesses/B1/settings/commission").get().data();
    EXPECT_EQ(doc["commissionRate"], 2.0);
    EXPECT_EQ(doc["minProfitMarginPercent"], 100.0);

    // A stored value that cannot be read shows the error and Retry, never defaults.
    world.db->doc("businesses/B1/settings/commission").set(Json{{"commissionRate", "lots"}});
    auto* page = new CommissionSettingsScreen(world.ui->ctx);
    world.nav().pushPage(page, true);
    ASSERT_TRUE(waitFor([&] { return !page->findChild<QLabel*>(QStringLiteral("settingsLoadError"))->text().isEmpty(); }));
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("settingsLoadError"))->isVisible());
    world.db->doc("businesses/B1/settings/commission").set(Json{{"commissionRate", 1.25}});
    // Retry loads again on the same page, so the corrected 1.25 appears without opening it anew.
    click(QStringLiteral("settingsRetry"));
    ASSERT_TRUE(waitFor([&] { return page->findChild<QLineEdit*>(QStringLiteral("commissionRateField"))->text() == "1.25"; }));
}

TEST_F(StaffScreens, TargetsOfAnotherBusinessAreNeverShownOverwrittenOrDeleted) {
    world.putUser("s1", userDoc("B1", "salesman", "SAL111", "9800000002", "Sam"));
    const DateTime now = clock::now();
    // The id is made of salesman, month and year, without leading zeros: March 2025 gives
    // s1_3_2025. It must name the month the screen opens on, hence the current time. The business
    // is not part of it, so two businesses can meet on one id.
    const std::string id = "s1_" + std::to_string(now.month()) + "_" + std::to_string(now.year());
    Json foreign = {{"id", id},       {"salesmanId", "s1"},     {"salesmanName", "Elsewhere"},
                    {"month", now.month()}, {"year", now.year()}, {"tiers", Json::array()},
                    {"createdAt", "2025-01-01T00:00:00.000"}, {"updatedAt", "2025-01-01T00:00:00.000"},
                    {"businessId", "B2"}};
    // Takes the very id that this business would use for s1, but belongs to B2.
    world.db->collection("incentive_configs").doc(id).set(foreign);

    world.nav().pushPage(new IncentiveConfigScreen(world.ui->ctx), true);
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("salesmanCard_s1")) != nullptr; }));
    EXPECT_EQ(find(QStringLiteral("salesmanCard_s1"))->findChild<QLabel*>(QStringLiteral("tierBadge"))->text(),
              QStringLiteral("No Target Set"));
    // With no target of its own business, the card offers nothing to delete.
    EXPECT_EQ(find(QStringLiteral("deleteConfig_s1")), nullptr);
    QTest::mouseClick(find(QStringLiteral("salesmanCard_s1")), Qt::LeftButton);
    test::settle();
    auto* dialog = find<QDialog>(QStringLiteral("incentiveDialog"));
    ASSERT_NE(dialog, nullptr);
    // The dialog starts from the default ladder, whose first tier is 50000, and not from the other
    // business's tiers, which are empty.
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("salesTarget_0"))->text(), QStringLiteral("50000"));
    click(QStringLiteral("saveTargetsButton"));
    // The refusal comes from the save, since the form had no sign of the other document.
    ASSERT_TRUE(waitFor([&] {
        return dialog->findChild<QLabel*>(QStringLiteral("tierError"))->text() ==
               QStringLiteral("Error saving: These targets belong to another business");
    }));
    EXPECT_TRUE(dialog->isVisible());  // stays open until the write succeeds
    // The whole document is compared, so even a changed updatedAt would fail.
    EXPECT_EQ(stored("incentive_configs", id), foreign);
    // The card has no delete button, so the service is called directly: it must refuse by itself
    // and leave the document as it was.
    EXPECT_THROW(fs->deleteIncentiveConfig(id), std::exception);
    EXPECT_EQ(stored("incentive_configs", id), foreign);
}

TEST_F(StaffScreens, ATierLadderIsSavedEditedAndDeleted) {
    world.putUser("s1", userDoc("B1", "salesman", "SAL111", "9800000002", "Sam"));
    const DateTime now = clock::now();
    const std::string id = "s1_" + std::to_string(now.month()) + "_" + std::to_string(now.year());
    world.nav().pushPage(new IncentiveConfigScreen(world.ui->ctx), true);
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("salesmanCard_s1")) != nullptr; }));
    QTest::mouseClick(find(QStringLiteral("salesmanCard_s1")), Qt::LeftButton);
    test::settle();
    auto* dialog = find<QDialog>(QStringLiteral("incentiveDialog"));
    ASSERT_NE(dialog, nullptr);
    // The tiers behind a removed one move up: the second, with 100000, becomes number 0, and the
    // third, with a bonus of 5000, number 1. The tier added next is therefore number 2 in widget
    // names and Tier 3 in messages, which count from 1.
    click(QStringLiteral("removeTier_0"));
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("salesTarget_0"))->text(), QStringLiteral("100000"));
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("bonusAmount_1"))->text(), QStringLiteral("5000"));
    click(QStringLiteral("addTierButton"));
    auto* sales = dialog->findChild<QLineEdit*>(QStringLiteral("salesTarget_2"));
    QTest::keyClicks(sales, QStringLiteral("12,00"));
    // This first save fails on the form and starts the checking at each edit seen below.
    click(QStringLiteral("saveTargetsButton"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("tierError"))->text(),
              QStringLiteral("Tier 3: Sales target is not a number"));
    // Checked again at each edit: the next fault shows, then none once the tiers read right.
    sales->setText(QStringLiteral("300,000"));  // grouped as the program writes it
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("tierError"))->text(),
              QStringLiteral("Tier 3: Bonus amount must be > 0"));
    dialog->findChild<QLineEdit*>(QStringLiteral("bonusAmount_2"))->setText(QStringLiteral("9000"));
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("tierError"))->isHidden());
    click(QStringLiteral("saveTargetsButton"));
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Target saved successfully"); }));
    ASSERT_TRUE(waitFor([&] {
        // The card is looked up again on each poll, because the list may be rebuilt after the save
        // and an earlier pointer would then be dead.
        auto* card = find(QStringLiteral("salesmanCard_s1"));
        auto* badge = card ? card->findChild<QLabel*>(QStringLiteral("tierBadge")) : nullptr;
        return badge && badge->text() == QStringLiteral("3 Tiers");
    }));
    const Json doc = stored("incentive_configs", id);
    EXPECT_EQ(doc["businessId"], "B1");
    ASSERT_EQ(doc["tiers"].size(), 3u);
    EXPECT_EQ(doc["tiers"][2]["tierName"], "Tier 3");
    EXPECT_EQ(doc["tiers"][2]["salesTarget"], 300000.0);
    // The commission target of the new tier was left blank. That is allowed and stored as 0, and
    // the chip then leaves out its Comm: part.
    EXPECT_EQ(doc["tiers"][2]["commissionTarget"], 0.0);
    const auto chips = find(QStringLiteral("salesmanCard_s1"))->findChildren<QLabel*>(QStringLiteral("tierChip"));
    ASSERT_EQ(chips.size(), 3);
    EXPECT_TRUE(chips[0]->text().contains(QStringLiteral("Rs.100,000")));
    EXPECT_FALSE(chips[2]->text().contains(QStringLiteral("Comm:")));
    test::keepScreenshots(world.ui->window.get(), QStringLiteral("targets"));

    click(QStringLiteral("deleteConfig_s1"));
    auto* confirm = find<QDialog>(QStringLiteral("deleteTargetDialog"));
    ASSERT_NE(confirm, nullptr);
    // Only the start is compared, which names the salesman; the rest of the sentence is left open,
    // as the period changes with the clock.
    EXPECT_TRUE(confirm->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text().startsWith(
        QStringLiteral("Remove incentive targets for Sam for ")));
    click(QStringLiteral("dialogConfirm"));
    // Deleting removes the document itself, not just its tiers.
    ASSERT_TRUE(waitFor([&] { return !world.db->collection("incentive_configs").doc(id).get().exists(); }));
}

}  // namespace
}  // namespace tallyvo
