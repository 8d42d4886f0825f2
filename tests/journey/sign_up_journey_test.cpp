// The program as it starts for a user: a new business signs up, its owner
// signs in with e-mail and password, then staff code and phone, and reaches
// the owner's home. Run under a real X server by scripts/signup-journey.sh,
// which keeps the screenshots.

#include <QDialog>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "journey/journey_support.h"
#include "main/main_window.h"
#include "main/startup.h"
#include "services/auth_service.h"

namespace tallyvo {
namespace {

using journey::artifact;
using journey::Journey;
using journey::waitFor;

TEST(SignUpJourney, ANewBusinessSignsUpAndItsOwnerReachesTheOwnersHome) {
    journey::Program p;
    p.start({.size = {1280, 800}, .theme = false});
    if (::testing::Test::HasFatalFailure()) return;
    auto& services = p.services;
    MainWindow& window = *p.window;
    Journey j(window);

    journey::signUpAndSignIn(
        j, {"Mirvelo Traders", "Sita Sharma", "sita@mirvelo.com", "9801234567", "secret12"}, [&](const char* step) {
            const std::string at = step;
            if (at == "signup") window.grab().save(artifact("signup-form.png"));
            if (at == "credentials") {
                QTest::qWait(100);
                j.find<QDialog>("credentialsDialog")->grab().save(artifact("signup-credentials.png"));
                EXPECT_FALSE(services->auth->currentUser()) << "nobody is signed in after sign-up";
            }
            if (at == "login") window.grab().save(artifact("login.png"));
            if (at == "staff-login") window.grab().save(artifact("staff-login.png"));
        });
    ASSERT_EQ(j.topName(), "/owner");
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
