/*
 * Drives the sign-in page as a user would, typing into and clicking widgets found by object name,
 * then checks what is shown, what is sent and which page is on top. The fixture opens /login
 * before each of its tests; the test without a phone gateway builds its own world. An accepted
 * attempt runs on after the click, so busy state and cleared messages are read at once, while
 * outcomes are read after waiting for the page to go idle or for the route to change.
 */
#include <gtest/gtest.h>

#include "core/route_args.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/otp_verification_screen.h"
#include "sign_in_support.h"

namespace tallyvo {
namespace {

using testing::SignInWorld;
using testing::userDoc;
using testing::waitFor;

class LoginScreenTest : public ::testing::Test {
protected:
    LoginScreenTest() { world.nav().push(QStringLiteral("/login")); }
    // The cast is made afresh at each call and gives null as soon as another page is on top, so
    // use it only while the sign-in page is showing.
    LoginScreen* login() { return qobject_cast<LoginScreen*>(world.top()); }
    SignInWorld world;
};

TEST_F(LoginScreenTest, EmptyEmailFormShowsBothMessagesAndSendsNothing) {
    ASSERT_NE(login(), nullptr);
    EXPECT_FALSE(login()->isPhoneMode());
    // isVisibleTo asks whether the field would show if the page did, so the answer does not depend
    // on the window being on screen.
    EXPECT_FALSE(world.find<QWidget>("loginPhone")->isVisibleTo(login()));
    world.click("loginButton");
    EXPECT_EQ(world.fieldError("loginEmail"), "Please enter your email");
    EXPECT_EQ(world.fieldError("loginPassword"), "Please enter your password");
    // Idle straight after the click: the form refused the input itself and no attempt was started.
    EXPECT_FALSE(login()->isBusy());
    EXPECT_EQ(world.panel("loginError"), "");

    // Five characters are refused, six go to the service (which refuses them).
    world.type("loginEmail", "boss@shop.example");
    world.type("loginPassword", "abcde");
    world.click("loginButton");
    EXPECT_EQ(world.fieldError("loginEmail"), "");
    EXPECT_EQ(world.fieldError("loginPassword"), "Password must be at least 6 characters");
    world.type("loginPassword", "abcdef");
    world.click("loginButton");
    EXPECT_EQ(world.fieldError("loginPassword"), "");
    // No account was added to this world, so the attempt has to fail, and its answer goes to the
    // page's panel, not to a field.
    ASSERT_TRUE(waitFor([&] { return !login()->isBusy(); }));
    EXPECT_EQ(world.panel("loginError"), "Invalid email or password");
}

TEST_F(LoginScreenTest, CompanySignInHandsOverToTheStaffPage) {
    world.account("boss@shop.example", userDoc("B1", "owner", "QUELP274", "9800000000", "Owner"), " pass 1 ");
    // The account is kept under the address without blanks, so the sign-in succeeds only if those
    // around the typed email are dropped.
    world.type("loginEmail", "  boss@shop.example ");
    world.type("loginPassword", " pass 1 ");  // sent as typed, blanks included
    world.click("loginButton");
    // Read before any waiting, while the attempt is still running; the disabled button keeps a
    // second click from starting another.
    EXPECT_TRUE(login()->isBusy());
    EXPECT_FALSE(world.find<QPushButton>("loginButton")->isEnabled());
    // The wait watches the route name, because login() turns null once the staff page takes over.
    ASSERT_TRUE(waitFor([&] { return world.topName() == "/staff-login"; }));
    EXPECT_EQ(world.nav().depth(), 1) << "the sign-in page is no longer below";
    EXPECT_EQ(world.auth->state().accountMethod, SignInMethod::email);
}

TEST_F(LoginScreenTest, AFailedAttemptStaysOnScreenAcrossAModeSwitch) {
    world.type("loginEmail", "nobody@shop.example");
    world.type("loginPassword", "secret1");
    world.click("loginButton");
    ASSERT_TRUE(waitFor([&] { return !login()->isBusy(); }));
    EXPECT_EQ(world.panel("loginError"), "Invalid email or password");
    world.click("loginPhoneMode");
    EXPECT_TRUE(login()->isPhoneMode());
    // The panel is shared by both modes, so switching must not clear it.
    EXPECT_EQ(world.panel("loginError"), "Invalid email or password");
    EXPECT_TRUE(world.find<QWidget>("loginOtpNote")->isVisibleTo(login()));
    EXPECT_FALSE(world.find<QWidget>("loginSignUp")->isVisibleTo(login()));
    world.click("loginEmailMode");
    EXPECT_EQ(world.find<QLineEdit>("loginEmail")->text(), "nobody@shop.example");

    // A disabled account is told apart from a wrong password.
    Json disabled = userDoc("B1", "owner");
    disabled["isActive"] = false;
    world.account("off@shop.example", disabled);
    world.type("loginEmail", "off@shop.example");
    // The password is not typed again: its field still holds "secret1" after both switches. Were
    // it empty, the form would stop the attempt before the service could answer.
    world.click("loginButton");
    EXPECT_EQ(world.panel("loginError"), "") << "cleared when an attempt starts";
    ASSERT_TRUE(waitFor([&] { return !login()->isBusy(); }));
    EXPECT_EQ(world.panel("loginError"), "Login failed: This user is disabled");
}

TEST_F(LoginScreenTest, PhoneWayOpensTheCodePageWithTheNumberSent) {
    world.click("loginPhoneMode");
    // Nine digits, one short of a number that is taken; the refusal comes before the sender is
    // asked for anything.
    world.type("loginPhone", "980123456");
    world.click("loginButton");
    EXPECT_EQ(world.fieldError("loginPhone"), "Please enter a valid phone number");
    EXPECT_TRUE(world.sender->sent().empty());

    world.type("loginPhone", " 9801234567");
    world.click("loginButton");
    EXPECT_TRUE(login()->isBusy());
    ASSERT_TRUE(waitFor([&] { return world.topName() == "/otp-verify"; }));
    ASSERT_EQ(world.sender->sent().size(), 1u);
    // The leading blank is gone and the country code is put in front: " 9801234567" is sent as
    // "+9779801234567".
    EXPECT_EQ(world.sender->sent()[0].phoneNumber, "+9779801234567");
    auto* otp = qobject_cast<OTPVerificationScreen*>(world.top());
    ASSERT_NE(otp, nullptr);
    EXPECT_FALSE(otp->verificationId().empty());
    EXPECT_EQ(world.nav().depth(), 2);

    // Back: the sign-in page again, idle, with the number still typed.
    world.click("appBarBack");
    // Lets the return to the page below finish before the top page is read.
    test::settle();
    ASSERT_NE(login(), nullptr);
    EXPECT_FALSE(login()->isBusy());
    EXPECT_EQ(world.find<QLineEdit>("loginPhone")->text(), " 9801234567");
}

TEST(LoginScreenPhone, AnErrorReportEndsTheWaitWithItsMessage) {
    // The gateway is chosen when the world is built, so this test cannot use the fixture's
    // ready-made one.
    SignInWorld world(/*phoneGateway=*/false);
    world.nav().push(QStringLiteral("/login"));
    world.click("loginPhoneMode");
    world.type("loginPhone", "+9779801234567");
    world.click("loginButton");
    // The pointer may be kept across the wait because a failed attempt leaves this page in place.
    auto* login = qobject_cast<LoginScreen*>(world.top());
    ASSERT_TRUE(waitFor([&] { return !login->isBusy(); }));
    EXPECT_EQ(world.panel("loginError"), "Phone sign-in is not set up on this installation");
    EXPECT_EQ(world.topName(), "/login");
}

TEST_F(LoginScreenTest, SignUpOpensOverTheSignInPage) {
    world.click("loginSignUp");
    EXPECT_EQ(world.topName(), "/signup");
    // Sign-up is pushed over the page and leaves it below, unlike a completed sign-in, which ends
    // at depth 1.
    EXPECT_EQ(world.nav().depth(), 2);
}

// The branch is chosen at compile time, so this test and the screen must be built with the same
// setting of TALLYVO_DEBUG_SIGN_IN.
TEST_F(LoginScreenTest, TheQuickSignInExistsOnlyInDevelopmentBuilds) {
#ifdef TALLYVO_DEBUG_SIGN_IN
    ASSERT_NE(world.find<QWidget>("loginDebugHeading"), nullptr);
    world.click("loginDebugStorekeeper");
    EXPECT_EQ(world.topName(), "/storekeeper");
#else
    // Null means that the widgets were not created at all; a merely hidden one would still be
    // found, as loginPhone is in email mode.
    EXPECT_EQ(world.find<QWidget>("loginDebugHeading"), nullptr);
    for (const char* name : {"loginDebugOwner", "loginDebugStorekeeper", "loginDebugSalesman", "loginDebugAccountant"})
        EXPECT_EQ(world.find<QWidget>(name), nullptr) << name;
#endif
}

}  // namespace
}  // namespace tallyvo
