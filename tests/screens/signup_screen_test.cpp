/*
 * Drives the sign-up page through its widgets and checks both what the user sees and what lands in
 * the in-memory world's database. The fixture stacks the page on the login route; a test fills the
 * fields, presses the create button and then polls, because the sign-up finishes after the click
 * returns. Success shows up as the credentials dialog, refusal as the error panel with the page
 * still open. In the paths checked here the sign-up leaves nobody signed in, and the owner signs
 * in separately afterwards.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>

#include <set>

#include "screens/auth/signup_screen.h"
#include "services/auth_service.h"
#include "sign_in_support.h"

namespace tallyvo {
namespace {

using testing::SignInWorld;
using testing::userDoc;
using testing::waitFor;

class SignupTest : public ::testing::Test {
protected:
    // The login route goes in first so that closing the sign-up page leaves something beneath it;
    // the tests expect /login on top at depth 1 afterwards.
    SignupTest() {
        world.nav().push(QStringLiteral("/login"));
        open();
    }
    void open() {
        page = new SignupScreen(world.ui->ctx);
        world.nav().pushPage(page, false);
    }
    // The blanks around the names and the phone are deliberate: the stored owner must come out
    // trimmed, while the fields themselves keep the text as typed. The email goes in unpadded,
    // since a leading blank is refused.
    void fill(const QString& email = "sita@mirvelo.com") {
        world.type("signupBusinessName", "  Mirvelo Traders ");
        world.type("signupAdminName", " Sita Sharma ");
        world.type("signupAdminEmail", email);
        world.type("signupAdminPhone", " 9801234567 ");
        world.type("signupPassword", "secret1");
        world.type("signupConfirm", "secret1");
    }
    // Gives null both before the dialog opens and after the page is gone, so it can be polled at
    // any moment.
    QDialog* dialog() { return page ? page->findChild<QDialog*>(QStringLiteral("credentialsDialog")) : nullptr; }
    // A missing label yields a marker text, so a comparison fails with a readable message instead
    // of dereferencing null.
    QString row(const char* name) {
        auto* label = dialog() ? dialog()->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Gives a null Json when no profile has the email, which is why the caller checks is_object()
    // before indexing.
    Json userOf(const std::string& email) {
        const QuerySnapshot users = world.db->collection("users").get();
        for (const DocumentSnapshot& doc : users.docs())
            if (doc.data().value("email", "") == email) return doc.data();
        return Json();
    }
    std::size_t accountCount() { return world.db->collection(kAccountsCollection).get().size(); }

    SignInWorld world;
    // Becomes null by itself when the page is destroyed; the tests wait on that to know the page
    // has closed.
    QPointer<SignupScreen> page;
};

TEST_F(SignupTest, FieldRulesApplyToTheTextAsTyped) {
    world.click("signupCreate");
    EXPECT_EQ(world.fieldError("signupBusinessName"), "Please enter your business name");
    EXPECT_EQ(world.fieldError("signupAdminName"), "Please enter admin name");
    EXPECT_EQ(world.fieldError("signupAdminEmail"), "Please enter your email");
    EXPECT_EQ(world.fieldError("signupAdminPhone"), "Please enter your phone number");
    EXPECT_EQ(world.fieldError("signupPassword"), "Please enter a password");
    EXPECT_EQ(world.fieldError("signupConfirm"), "Please confirm your password");

    // The phone has nine digits where the one in fill() has ten, and the email is sound but for
    // its leading blank. An empty fieldError means that the field passed.
    world.type("signupBusinessName", "M");
    world.type("signupAdminName", "Sita");
    world.type("signupAdminEmail", " sita@mirvelo.com");
    world.type("signupAdminPhone", "980123456");
    world.type("signupPassword", "secret1");
    world.type("signupConfirm", "secret2");
    world.click("signupCreate");
    EXPECT_EQ(world.fieldError("signupBusinessName"), "Business name must be at least 2 characters");
    EXPECT_EQ(world.fieldError("signupAdminName"), "");
    EXPECT_EQ(world.fieldError("signupAdminEmail"), "Please enter a valid email");
    EXPECT_EQ(world.fieldError("signupAdminPhone"), "Please enter a valid phone number");
    EXPECT_EQ(world.fieldError("signupPassword"), "");
    EXPECT_EQ(world.fieldError("signupConfirm"), "Passwords do not match");
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(accountCount(), 0u);
}

TEST_F(SignupTest, ANewBusinessGetsItsOwnerAndTheDetailsToKeep) {
    fill();
    world.click("signupCreate");
    // Checked before any waiting, while the sign-up is still under way.
    EXPECT_TRUE(page->isBusy());
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    EXPECT_FALSE(page->isBusy());
    EXPECT_FALSE(world.auth->isSigningUp());
    EXPECT_FALSE(world.signedIn());

    const Json owner = userOf("sita@mirvelo.com");
    ASSERT_TRUE(owner.is_object());
    EXPECT_EQ(owner["name"], "Sita Sharma");
    EXPECT_EQ(owner["phone"], "9801234567") << "no prefix is added";
    EXPECT_EQ(owner["businessName"], "Mirvelo Traders");
    EXPECT_EQ(owner["role"], "owner");
    // A code of his own, in the form staff codes take, shown in the dialog.
    const std::string code = owner["staffCode"];
    EXPECT_TRUE(isStaffCodeForm(code)) << code;
    EXPECT_EQ(owner["permissions"], (Json{{"all", true}}));
    EXPECT_EQ(owner["isActive"], true);
    EXPECT_FALSE(owner.contains("dateOfJoining"));
    EXPECT_FALSE(std::string(owner["businessId"]).empty());

    EXPECT_EQ(row("credentialsBusinessName"), "Mirvelo Traders");
    EXPECT_EQ(row("credentialsBusinessId").toStdString(), owner["businessId"]);
    EXPECT_EQ(row("credentialsAdminEmail"), "sita@mirvelo.com");
    EXPECT_EQ(row("credentialsStaffCode").toStdString(), code);
    // The business has no document of its own: its id and name stand in the owner's profile.
    EXPECT_TRUE(world.db->collection("businesses").get().empty());

    world.click("credentialsSaved");
    ASSERT_TRUE(waitFor([&] { return page == nullptr; }));
    EXPECT_EQ(world.topName(), "/login");
    EXPECT_EQ(world.nav().depth(), 1);
    EXPECT_FALSE(world.signedIn());

    // The owner then signs in like everybody else.
    EXPECT_TRUE(world.auth->signInWithEmail("sita@mirvelo.com", "secret1"));
    EXPECT_TRUE(world.auth->authenticateStaff(code, "9801234567").has_value());
    EXPECT_FALSE(world.auth->authenticateStaff("QUELP274", "9801234567").has_value());
}

TEST_F(SignupTest, EachSignUpDrawsItsOwnStaffCode) {
    std::set<std::string> codes;
    for (const char* email : {"sita@mirvelo.com", "gita@karnali.com", "hari@bheri.com"}) {
        // The first round uses the page the constructor opened; later rounds need a new one, as
        // the saved button closed the last.
        if (page == nullptr) open();
        fill(QString::fromLatin1(email));
        world.click("signupCreate");
        ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; })) << email;
        const std::string shown = row("credentialsStaffCode").toStdString();
        EXPECT_TRUE(isStaffCodeForm(shown)) << shown;
        EXPECT_EQ(userOf(email)["staffCode"], shown);
        codes.insert(shown);
        world.click("credentialsSaved");
        // Without this wait the next round could find the old page and its old dialog.
        ASSERT_TRUE(waitFor([&] { return page == nullptr; }));
    }
    EXPECT_EQ(codes.size(), 3u) << "no two owners share a code";
}

TEST_F(SignupTest, AnAddressThatHasAnAccountIsRefused) {
    world.account("sita@mirvelo.com", userDoc("B1", "owner"));
    fill();
    world.click("signupCreate");
    ASSERT_TRUE(waitFor([&] { return !page->isBusy(); }));
    EXPECT_EQ(world.panel("signupError"), "Failed to create account. Email may already be in use.");
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(world.auth->isSigningUp());
    EXPECT_FALSE(world.signedIn());
    EXPECT_EQ(world.find<QLineEdit>("signupBusinessName")->text(), "  Mirvelo Traders ") << "fields keep their text";
}

TEST_F(SignupTest, AProfileThatCannotBeWrittenTakesItsAccountAlong) {
    // Makes the profile write fail after the account has been made, so the sign-up has to take the
    // account back.
    world.authDb->failOn = "users";
    fill();
    world.click("signupCreate");
    ASSERT_TRUE(waitFor([&] { return !page->isBusy(); }));
    EXPECT_EQ(world.panel("signupError"), "Failed to create user profile");
    EXPECT_EQ(accountCount(), 0u) << "no account without a profile is left";
    EXPECT_FALSE(world.auth->isSigningUp());
    EXPECT_FALSE(world.signedIn());

    // Once the database takes the write, the same address signs up.
    world.authDb->failOn.clear();
    // The fields are not filled again, as the refused attempt left them as they were.
    world.click("signupCreate");
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    EXPECT_EQ(accountCount(), 1u);
}

TEST_F(SignupTest, LeavingDuringTheSignUpStillEndsSignedOut) {
    fill();
    world.click("signupCreate");
    world.click("signupLogin");  // closes the page at once
    EXPECT_EQ(world.topName(), "/login");
    // Lets the sign-up run to its end with its page already closed; page must not be used from
    // here on.
    test::settle();
    EXPECT_FALSE(world.auth->isSigningUp());
    EXPECT_FALSE(world.signedIn());
}

}  // namespace
}  // namespace tallyvo
