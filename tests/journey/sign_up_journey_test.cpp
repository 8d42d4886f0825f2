// The program as it starts for a user: a new business signs up, its owner
// signs in with e-mail and password, then staff code and phone, and reaches
// the owner's home. Run under a real X server by scripts/signup-journey.sh,
// which keeps the screenshots.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "core/navigator.h"
#include "main/main_window.h"
#include "main/startup.h"
#include "platform/database/sqlite_document_db.h"
#include "services/auth_service.h"
#include "support/journey.h"

namespace tallyvo {
namespace {

using test::artifact;
using test::Journey;
using test::waitFor;

TEST(SignUpJourney, ANewBusinessSignsUpAndItsOwnerReachesTheOwnersHome) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const std::filesystem::path folder(data.path().toStdString());
    setApplicationDataFolder(folder);
    auto services = startUp(folder, StartupSteps::real(folder));
    ASSERT_NE(services->auth, nullptr);
    MainWindow window(*services);
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Journey j(window);

    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));
    j.click("loginSignUp");
    ASSERT_EQ(j.topName(), "/signup");
    j.type("signupBusinessName", "Mirvelo Traders");
    j.type("signupAdminName", "Sita Sharma");
    j.type("signupAdminEmail", "sita@mirvelo.com");
    j.type("signupAdminPhone", "9801234567");
    j.type("signupPassword", "secret12");
    j.type("signupConfirm", "secret12");
    window.grab().save(artifact("signup-form.png"));
    j.click("signupCreate");

    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = j.find<QDialog>("credentialsDialog")) != nullptr; }));
    const QString staffCode = j.find<QLabel>("credentialsStaffCode", dialog)->text();
    EXPECT_EQ(staffCode.size(), 8);
    QTest::qWait(100);
    dialog->grab().save(artifact("signup-credentials.png"));
    EXPECT_FALSE(services->auth->currentUser()) << "nobody is signed in after sign-up";
    j.click("credentialsSaved", dialog);
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));

    j.type("loginEmail", "sita@mirvelo.com");
    j.type("loginPassword", "secret12");
    window.grab().save(artifact("login.png"));
    j.click("loginButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/staff-login"; }));
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("staffLoginButton")->isEnabled(); }));

    j.type("staffCode", staffCode);
    j.type("staffPhone", "9801234567");
    window.grab().save(artifact("staff-login.png"));
    j.click("staffLoginButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));
    EXPECT_EQ(window.navigator().depth(), 1);
    const auto owner = services->auth->currentUser();
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->name, "Sita Sharma");
    EXPECT_EQ(owner->role, UserRole::owner);
    EXPECT_EQ(owner->businessName, "Mirvelo Traders");
    EXPECT_TRUE(services->auth->staffUser());
    QTest::qWait(200);
    window.grab().save(artifact("owner-home.png"));
}

}  // namespace
}  // namespace tallyvo
