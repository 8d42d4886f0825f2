/*
 * Drives the staff sign-in page through its widgets and checks which home it opens and what it
 * leaves in the credential store. Two sign-ins are stacked: the company account by email, then a
 * person by staff code and phone. On opening, the page tries a remembered pair by itself; the form
 * serves when there is no pair or it matches nobody. The tests share one world, whose credentials
 * remember() fills and stored() reads. Call remember() before open() to have the pair tried, and
 * test::settle() before typing, since the button waits for that attempt.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QPointer>

#include "core/session_actions.h"
#include "screens/auth/staff_login_screen.h"
#include "sign_in_support.h"

namespace tallyvo {
namespace {

using testing::SignInWorld;
using testing::userDoc;
using testing::waitFor;

class StaffLoginTest : public ::testing::Test {
protected:
    // Four people of one business, one for each role used here. The owner is made with account(),
    // whose email and password companySignIn() uses; the rest are user documents, found by code
    // and phone.
    StaffLoginTest() {
        world.account("boss@shop.example", userDoc("B1", "owner", "QUELP274", "9800000000", "Owner"));
        world.putUser("sales1", userDoc("B1", "salesman", "s-01", "9801111111", "Ram"));
        world.putUser("store1", userDoc("B1", "storekeeper", "K-02", "9802222222", "Mohan"));
        world.putUser("acct1", userDoc("B1", "accountant", "A-03", "9803333333", "Anu"));
    }
    void companySignIn() { ASSERT_TRUE(world.auth->signInWithEmail("boss@shop.example", "secret1")); }
    // Gives null when the top page is of another type, so a test that uses the pointer depends on
    // the page having stayed on top.
    StaffLoginScreen* open() {
        world.nav().clearAndPush(QStringLiteral("/staff-login"));
        return qobject_cast<StaffLoginScreen*>(world.top());
    }
    std::optional<std::string> stored(std::string_view name) { return world.creds.read(name); }
    // The page needs both entries to try a sign-in by itself; with just one it shows the form at
    // once.
    void remember(const char* code, const char* phone) {
        world.creds.write(kRememberedStaffCodeName, code);
        world.creds.write(kRememberedStaffPhoneName, phone);
    }

    SignInWorld world;
};

// The remembered pair belongs to a real salesman, which shows that a valid person is not enough
// without the company account.
TEST_F(StaffLoginTest, WithoutACompanyAccountThePageGivesWayToTheSignIn) {
    remember("s-01", "9801111111");
    open();
    ASSERT_TRUE(waitFor([&] { return world.topName() == "/login"; }));
    EXPECT_FALSE(world.signedIn());
}

TEST_F(StaffLoginTest, TypedSignInIsRememberedAsTypedAndOpensTheHome) {
    companySignIn();
    StaffLoginScreen* page = open();
    ASSERT_NE(page, nullptr);
    test::settle();
    EXPECT_FALSE(page->isChecking());
    world.click("staffLoginButton");
    EXPECT_EQ(world.fieldError("staffCode"), "Please enter your staff code");
    EXPECT_EQ(world.fieldError("staffPhone"), "Please enter your phone number");
    world.type("staffCode", "K-02");
    // Nine digits, one short of the stored 9802222222, so the phone is refused on the form while
    // the code's error clears.
    world.type("staffPhone", "980222222");
    world.click("staffLoginButton");
    EXPECT_EQ(world.fieldError("staffCode"), "");
    EXPECT_EQ(world.fieldError("staffPhone"), "Please enter a valid phone number");

    // Nobody matches: earlier remembered entries stay untouched.
    remember("K-02", "9802222222");
    world.type("staffPhone", "9809999999");
    world.click("staffLoginButton");
    // Busy covers a typed attempt too; checking is kept for the remembered one, which hides the
    // form.
    EXPECT_TRUE(page->isBusy());
    EXPECT_FALSE(page->isChecking()) << "a typed attempt keeps the form";
    ASSERT_TRUE(waitFor([&] { return !page->isBusy(); }));
    EXPECT_EQ(world.panel("staffError"), "Invalid staff code or phone number");
    EXPECT_EQ(stored(kRememberedStaffCodeName), "K-02");

    // Small letters and a prefixed, spaced phone are sent and kept as typed.
    world.type("staffCode", " s-01 ");
    // The outer spaces are trimmed and the inner ones kept: +977 980 1111111 is stored, yet it
    // matches the user saved as 9801111111.
    world.type("staffPhone", " +977 980 1111111 ");
    world.click("staffLoginButton");
    ASSERT_TRUE(waitFor([&] { return world.topName() == "/salesman"; }));
    EXPECT_EQ(world.nav().depth(), 1);
    EXPECT_EQ(world.salesmanArgs->salesmanId, "sales1");
    EXPECT_EQ(stored(kRememberedStaffCodeName), "s-01");
    EXPECT_EQ(stored(kRememberedStaffPhoneName), "+977 980 1111111");
    EXPECT_EQ(world.auth->staffUser()->id, "sales1");
}

TEST_F(StaffLoginTest, TheRememberedPersonIsSignedInWithoutTyping) {
    companySignIn();
    remember("K-02", "9802222222");
    // Another writer holds the database a moment, so the check can be seen.
    std::atomic<bool> holding{false};
    // The flag is raised from inside the transaction, so the page opens only once the database is
    // held. The hold lasts 400 ms, while the poll below asks for at most 60 waits of 5 ms, about
    // 300 ms, so the check should still be pending when it is looked at.
    std::thread blocker([&] {
        world.db->runTransaction([&](Transaction& t) {
            t.get(world.db->collection("users").doc("x"));
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        });
    });
    while (!holding) std::this_thread::yield();
    // Becomes null if the page is destroyed, as when a home replaces it, so the loop and the
    // assertion do not touch a dead page.
    QPointer<StaffLoginScreen> page = open();
    for (int i = 0; i < 60 && page && !page->isChecking(); ++i) QTest::qWait(5);  // no pool wait here
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isChecking());
    EXPECT_FALSE(world.find<QWidget>("staffForm")->isVisible());
    blocker.join();
    ASSERT_TRUE(waitFor([&] { return world.topName() == "/storekeeper"; }));
    EXPECT_EQ(world.nav().depth(), 1);
    EXPECT_EQ(world.auth->staffUser()->id, "store1");
    EXPECT_EQ(stored(kRememberedStaffCodeName), "K-02") << "a remembered success leaves the entries";
}

TEST_F(StaffLoginTest, ARememberedPersonWhoNoLongerMatchesIsForgottenQuietly) {
    companySignIn();
    remember("K-02", "9800000099");  // the phone changed since
    StaffLoginScreen* page = open();
    // Waiting for the erased entry first proves that the attempt ran; an idle page alone could
    // also mean that it had not begun.
    ASSERT_TRUE(waitFor([&] { return !stored(kRememberedStaffCodeName).has_value(); }));
    ASSERT_TRUE(waitFor([&] { return !page->isBusy(); }));
    EXPECT_FALSE(page->isChecking());
    EXPECT_FALSE(stored(kRememberedStaffPhoneName));
    EXPECT_EQ(world.panel("staffError"), "");
    EXPECT_EQ(world.topName(), "/staff-login");

    // Only one entry: the form at once, nothing removed.
    world.creds.write(kRememberedStaffCodeName, "K-02");
    page = open();
    test::settle();
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(stored(kRememberedStaffCodeName), "K-02");
    EXPECT_FALSE(world.auth->staffUser());
}

TEST_F(StaffLoginTest, BackToCompanyLoginForgetsAndSignsOut) {
    companySignIn();
    remember("Z-99", "9800000099");  // matches nobody, but is tried first
    open();
    test::settle();
    // Opening the page used up the first pair, which matched nobody. A new one is written so that
    // the Back button has something to forget.
    remember("K-02", "9802222222");
    world.click("staffBack");
    EXPECT_EQ(world.topName(), "/login");
    EXPECT_EQ(world.nav().depth(), 1);
    EXPECT_FALSE(world.signedIn());
    EXPECT_FALSE(stored(kRememberedStaffCodeName));
    EXPECT_FALSE(stored(kRememberedStaffPhoneName));
}

TEST_F(StaffLoginTest, AnAccountantReachesHisOwnHomeNotTheOwners) {
    companySignIn();
    open();
    test::settle();
    world.type("staffCode", "A-03");
    world.type("staffPhone", "9803333333");
    world.click("staffLoginButton");
    // Told by the page's object name instead of its route name, which the other homes are checked
    // by.
    ASSERT_TRUE(waitFor([&] { return world.top() && world.top()->objectName() == "accountantHome"; }));
    EXPECT_EQ(world.nav().depth(), 1) << "the sign-in page is replaced";
    EXPECT_EQ(world.auth->staffUser()->id, "acct1");
}

TEST_F(StaffLoginTest, EveryLogoutForgetsThePersonSoTheNextSignInAsksAgain) {
    companySignIn();
    open();
    test::settle();  // "Login" waits for the remembered check
    world.type("staffCode", "K-02");
    world.type("staffPhone", "9802222222");
    world.click("staffLoginButton");
    ASSERT_TRUE(waitFor([&] { return world.topName() == "/storekeeper"; }));
    ASSERT_TRUE(stored(kRememberedStaffCodeName));

    // The shell's logout, as the app bar, sidebar and role shell call it.
    signOutToLogin(world.ui->ctx);
    EXPECT_EQ(world.topName(), "/login");
    EXPECT_FALSE(world.signedIn());
    EXPECT_FALSE(stored(kRememberedStaffCodeName));
    EXPECT_FALSE(stored(kRememberedStaffPhoneName));

    // The company account alone is back. With no person remembered, the page stays open and idle,
    // and no staff user is set.
    companySignIn();
    StaffLoginScreen* page = open();
    test::settle();
    EXPECT_EQ(world.topName(), "/staff-login");
    EXPECT_FALSE(page->isBusy());
    EXPECT_FALSE(world.auth->staffUser());
}

}  // namespace
}  // namespace tallyvo
