/*
 * Drives the code page with simulated key presses and clicks, from a code just sent to the home
 * page of the signed-in role. The fixture puts the login page beneath it, so the stack depth tells
 * whether sign-in cleared what lay below. Codes are read back from the world's sender after
 * open(), because setting up the account sends one as well. Sign-in finishes later than the last
 * key press, so a test waits for a state change before it reads the error panel, the top page or
 * the user.
 */
#include <gtest/gtest.h>

#include "components/snack_bar.h"
#include "screens/auth/otp_verification_screen.h"
#include "sign_in_support.h"

namespace tallyvo {
namespace {

using testing::SignInWorld;
using testing::userDoc;
using testing::waitFor;

class OtpScreenTest : public ::testing::Test {
protected:
    // The login page below, then the code page for a code just sent.
    OTPVerificationScreen* open(const std::string& number, OtpTimings timings = {}) {
        world.nav().push(QStringLiteral("/login"));
        // Focus moves only in the active window.
        world.ui->window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(world.ui->window.get()));
        std::string id;
        // The callback writes into the local id, which the next statement passes to the page. It
        // therefore has to run before signInWithPhone returns; a later call would leave the page
        // with an empty id.
        world.auth->signInWithPhone(number, [&](const std::string& v) { id = v; }, {});
        screen = new OTPVerificationScreen(world.ui->ctx, OtpArgs{id, number}, timings);
        world.nav().pushPage(screen, false);
        return screen;
    }
    QLineEdit* box(int i) { return world.find<QLineEdit>(("otpBox" + std::to_string(i)).c_str()); }
    void typeCode(const std::string& code) {
        // Each key goes straight to the box with the digit's index, so typing works even where
        // focus did not move along. Focus has to be checked separately.
        for (std::size_t i = 0; i < code.size(); ++i) QTest::keyClicks(box(static_cast<int>(i)), QString(code[i]));
    }
    QPushButton* resend() { return world.find<QPushButton>("otpResend"); }

    SignInWorld world;
    // Null until open() runs, then the latest page opened. Read it only while that page is still
    // on the stack.
    OTPVerificationScreen* screen = nullptr;
};

TEST_F(OtpScreenTest, DigitsMoveAlongAndTheSixthVerifies) {
    const std::string uid = world.phoneAccount("+9779801234567", userDoc("B1", "accountant", "", "9801234567", "Gita"));
    open("+9779801234567");
    EXPECT_EQ(world.find<QLabel>("appBarTitle")->text(), "Verify OTP");
    world.type("otpBox0", "a");
    EXPECT_EQ(box(0)->text(), "") << "letters are refused";

    // Wrong code: refused, digits stay.
    const std::string right = world.sender->lastCode();
    // Picks a code that is sure to differ from the sent one: 000000, or 111111 when 000000 happens
    // to be right.
    const std::string wrong = right == "000000" ? "111111" : "000000";
    box(0)->setFocus();
    typeCode(wrong.substr(0, 3));
    EXPECT_TRUE(box(3)->hasFocus());
    QTest::keyClick(box(2), Qt::Key_Backspace);
    EXPECT_EQ(box(2)->text(), "");
    EXPECT_TRUE(box(1)->hasFocus()) << "deleting a digit steps back";
    // Boxes 0 and 1 still hold a digit here and box 2 is empty. As the wrong code repeats one
    // digit, the result is the same whether a filled box replaces its digit or keeps it. No button
    // is pressed: filling the sixth box starts the check.
    typeCode(wrong);
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }));
    EXPECT_EQ(world.panel("otpError"), "Invalid OTP. Please try again.");
    EXPECT_EQ(screen->code(), QString::fromStdString(wrong));
    EXPECT_FALSE(world.signedIn());

    // Five digits: nothing is sent.
    box(5)->clear();
    world.click("otpVerify");
    EXPECT_EQ(world.panel("otpError"), "Please enter complete OTP");
    EXPECT_FALSE(screen->isBusy());

    // The refused digits stay in place, so the boxes are emptied before the right code is typed.
    for (int i = 0; i < 6; ++i) box(i)->clear();
    typeCode(right);
    ASSERT_TRUE(waitFor([&] { return world.top() && world.top()->objectName() == "accountantHome"; }));
    EXPECT_EQ(world.nav().depth(), 1) << "no sign-in page below the home";
    EXPECT_EQ(world.auth->currentUser()->id, uid);
    EXPECT_EQ(world.auth->state().accountMethod, SignInMethod::phone);
}

TEST_F(OtpScreenTest, ASalesmanReachesHisHomeWithIdAndName) {
    const std::string uid = world.phoneAccount("+9779807654321", userDoc("B1", "salesman", "S-1", "9807654321", "Ram"));
    open("+9779807654321");
    typeCode(world.sender->lastCode());
    ASSERT_TRUE(waitFor([&] { return world.topName() == "/salesman"; }));
    EXPECT_EQ(world.nav().depth(), 1);
    ASSERT_TRUE(world.salesmanArgs);
    EXPECT_EQ(world.salesmanArgs->salesmanId, uid);
    EXPECT_EQ(world.salesmanArgs->salesmanName, "Ram");
}

TEST_F(OtpScreenTest, NoProfileOrADisabledUserEndsSignedOutAndIdle) {
    world.phoneAccount("+9779800000001", std::nullopt);
    open("+9779800000001");
    typeCode(world.sender->lastCode());
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }));
    EXPECT_EQ(world.panel("otpError"), "Phone verified but no user profile found. Contact admin.");
    EXPECT_TRUE(world.find<QPushButton>("otpVerify")->isEnabled());
    EXPECT_FALSE(world.signedIn());
    EXPECT_EQ(world.topName(), "");  // the unnamed code page stays

    Json disabled = userDoc("B1", "salesman", "", "9800000002", "Off");
    disabled["isActive"] = false;
    world.phoneAccount("+9779800000002", disabled);
    // Takes the first code page off the stack, so that lookups by object name find the boxes of
    // the page opened next. open() also resets the screen pointer before it is used again.
    world.nav().clearAndPush(QStringLiteral("/login"));
    open("+9779800000002");
    typeCode(world.sender->lastCode());
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }));
    EXPECT_EQ(world.panel("otpError"), "This user is disabled");
    EXPECT_FALSE(world.signedIn());
}

TEST_F(OtpScreenTest, ResendWaitsForTheCountdownThenTheNewCodeVerifies) {
    world.phoneAccount("+9779801111111", userDoc("B1", "storekeeper", "", "9801111111", "Mohan"));
    OtpTimings fast;
    // Shortens the countdown's timer only: 60 steps of 2 ms take about 0.12 s instead of a minute.
    fast.tickMs = 2;
    open("+9779801111111", fast);
    // The first reading is taken before any tick can have run.
    EXPECT_EQ(resend()->text(), "Resend in 60s");
    EXPECT_FALSE(resend()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return resend()->isEnabled(); }));
    EXPECT_EQ(resend()->text(), "Resend OTP");
    EXPECT_EQ(screen->secondsLeft(), 0);

    const std::string firstId = screen->verificationId();
    const std::string firstCode = world.sender->lastCode();
    // The world's clock is separate from the page's countdown. Without this step the number would
    // still be refused as too soon, as the next test shows, although the button is enabled.
    world.clock.advanceSeconds(60);
    world.click("otpResend");
    ASSERT_TRUE(waitFor([&] { return screen->verificationId() != firstId; }));
    EXPECT_EQ(SnackBar::currentText(screen), "OTP resent successfully");
    // Not compared with 60 exactly, because a few 2 ms ticks may already have run before this
    // read.
    EXPECT_GT(screen->secondsLeft(), 50) << "the countdown runs again from 60";
    EXPECT_EQ(world.sender->sent().size(), 3u);  // the profile's first, the page's, the resend
    const std::string secondCode = world.sender->lastCode();
    // With two equal codes, the sign-in below could not show that the new one is the one accepted.
    ASSERT_NE(firstCode, secondCode);
    typeCode(secondCode);
    ASSERT_TRUE(waitFor([&] { return world.topName() == "/storekeeper"; }));
}

TEST_F(OtpScreenTest, AResendThatIsRefusedShowsTheReason) {
    world.phoneAccount("+9779802222222", userDoc("B1", "storekeeper"));
    OtpTimings fast;
    fast.tickMs = 1;
    open("+9779802222222", fast);
    ASSERT_TRUE(waitFor([&] { return resend()->isEnabled(); }));
    const std::string firstId = screen->verificationId();
    world.click("otpResend");  // the clock has not moved: too soon for the number
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }));
    EXPECT_FALSE(world.panel("otpError").isEmpty());
    EXPECT_EQ(screen->verificationId(), firstId);
    EXPECT_EQ(resend()->text(), "Resend OTP") << "the countdown stays at 0";
}

}  // namespace
}  // namespace tallyvo
