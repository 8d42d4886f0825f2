// An owner who signs in with the staff code an installation once gave every
// new owner takes a code of his own before he goes on.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>

#include "screens/auth/staff_login_screen.h"
#include "services/auth_service.h"
#include "sign_in_support.h"

namespace tallyvo {
namespace {

using testing::SignInWorld;
using testing::userDoc;
using testing::waitFor;

// The tests start from an owner whose stored code is QUELP274, the shared one. Only an owner with
// that code meets the dialog; the last test shows that the role and the code both count.
class StaffCodeRenewalTest : public ::testing::Test {
protected:
    // Needs a sign-in page that can be used, so the company account comes first, then the page,
    // then a wait until the button is enabled. A failed ASSERT here leaves this helper only, not
    // the calling test.
    void signInAs(const char* code, const char* phone) {
        ASSERT_TRUE(world.auth->signInWithEmail("boss@shop.example", "secret1"));
        world.nav().clearAndPush(QStringLiteral("/staff-login"));
        ASSERT_TRUE(waitFor([&] { return world.find<QWidget>("staffLoginButton")->isEnabled(); }));
        world.type("staffCode", QString::fromLatin1(code));
        world.type("staffPhone", QString::fromLatin1(phone));
        world.click("staffLoginButton");
    }
    QDialog* dialog() { return world.find<QDialog>("staffCodeRenewalDialog"); }
    // Reads the document from the database, not from the signed-in user, so it shows what was
    // really saved. A document without the field gives an empty string.
    std::string storedCode() {
        return world.db->collection("users").doc(owner).get().data().value("staffCode", std::string());
    }

    SignInWorld world;
    // Initialised by a call on world, so it must stay declared after it: members are built in
    // order of declaration.
    std::string owner = world.account("boss@shop.example", userDoc("B1", "owner", "QUELP274", "9800000000", "Owner"));
};

TEST_F(StaffCodeRenewalTest, AnOwnerWithTheSharedCodeTakesANewOneShownOnce) {
    signInAs("QUELP274", "9800000000");
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr && dialog()->isVisible(); }));
    EXPECT_EQ(world.topName(), "/staff-login") << "no home before the new code";
    EXPECT_TRUE(world.find<QLabel>("staffCodeRenewalCode")->isHidden());

    world.click("staffCodeRenew");
    auto* code = world.find<QLabel>("staffCodeRenewalCode");
    ASSERT_TRUE(waitFor([&] { return !code->isHidden(); }));
    const std::string fresh = code->text().toStdString();
    EXPECT_TRUE(isStaffCodeForm(fresh)) << fresh;
    EXPECT_NE(fresh, "QUELP274");
    EXPECT_EQ(storedCode(), fresh);
    // Were the old code still remembered, the page would next try a code that no longer matches.
    EXPECT_EQ(world.creds.read(kRememberedStaffCodeName), fresh) << "the remembered sign-in follows";

    world.click("staffCodeRenewalSaved");
    ASSERT_TRUE(waitFor([&] { return world.topName() == "/owner"; }));
    // Same phone in both calls, so the code alone decides: the old one is refused and the new one
    // accepted.
    EXPECT_FALSE(world.auth->authenticateStaff("QUELP274", "9800000000").has_value());
    EXPECT_TRUE(world.auth->authenticateStaff(fresh, "9800000000").has_value());
}

TEST_F(StaffCodeRenewalTest, LeavingTheDialogSignsOutAndKeepsTheCode) {
    signInAs("QUELP274", "9800000000");
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr && dialog()->isVisible(); }));
    world.click("staffCodeRenewalSignOut");
    ASSERT_TRUE(waitFor([&] { return world.topName() == "/login"; }));
    EXPECT_FALSE(world.signedIn());
    EXPECT_EQ(storedCode(), "QUELP274") << "asked again at the next sign-in";
}

TEST_F(StaffCodeRenewalTest, AnOwnerWithHisOwnCodeAndStaffWithAnyCodeGoStraightHome) {
    // The owner gets a code of his own while the salesman takes the shared one, with a different
    // phone to tell them apart.
    world.db->collection("users").doc(owner).update(Json{{"staffCode", "KTRWB508"}});
    world.putUser("sales1", userDoc("B1", "salesman", "QUELP274", "9801111111", "Ram"));
    signInAs("KTRWB508", "9800000000");
    ASSERT_TRUE(waitFor([&] { return world.topName() == "/owner"; }));
    EXPECT_EQ(dialog(), nullptr);
    world.auth->signOut();
    signInAs("QUELP274", "9801111111");
    ASSERT_TRUE(waitFor([&] { return world.topName() == "/salesman"; }));
    EXPECT_EQ(dialog(), nullptr);
}

}  // namespace
}  // namespace tallyvo
