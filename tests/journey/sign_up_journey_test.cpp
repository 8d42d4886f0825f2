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
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

// Runs queued work until `done` holds or about five seconds pass.
template <class Pred>
bool waitFor(Pred done) {
    for (int i = 0; i < 250 && !done(); ++i) {
        test::settle();
        if (!done()) QTest::qWait(20);
    }
    return done();
}

class Journey {
public:
    explicit Journey(MainWindow& window) : window_(window) {}

    QWidget* top() { return window_.navigator().topPage(); }
    QString topName() { return window_.navigator().topName(); }

    template <class W = QWidget>
    W* find(const char* name, QWidget* in = nullptr) {
        QWidget* root = in ? in : top();
        return root ? root->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }
    void type(const char* field, const QString& text) {
        QLineEdit* edit = find<QLineEdit>(field);
        ASSERT_NE(edit, nullptr) << field;
        QTest::keyClicks(edit, text);
    }
    void click(const char* button, QWidget* in = nullptr) {
        QCoreApplication::processEvents();
        auto* b = find<QAbstractButton>(button, in);
        ASSERT_NE(b, nullptr) << button;
        for (QWidget* w = b->parentWidget(); w; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }

private:
    MainWindow& window_;
};

// Where the screenshots go: TALLYVO_ARTIFACT_DIR, else the test build folder.
QString artifact(const char* name) {
    QString dir = qEnvironmentVariable("TALLYVO_ARTIFACT_DIR");
    if (dir.isEmpty()) dir = QStringLiteral(TALLYVO_TEST_BINARY_DIR) + QStringLiteral("/artifacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + QLatin1String(name);
}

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
