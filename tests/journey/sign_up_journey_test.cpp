// The program as it starts for a user: a new business signs up, its owner
// signs in with e-mail and password, then staff code and phone, and reaches
// the owner's home. Run under a real X server by scripts/signup-journey.sh,
// which keeps the screenshots.

#include <QTemporaryDir>

#include "journey/journey_support.h"
#include "platform/database/sqlite_document_db.h"

namespace tallyvo {
namespace {

using namespace journey;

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

    signUpAndReachOwnersHome(window, j, *services->auth,
                             [](const char* name, QWidget* w) { w->grab().save(artifact(name)); });
    if (::testing::Test::HasFatalFailure()) return;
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
