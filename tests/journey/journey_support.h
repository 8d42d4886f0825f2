#pragma once
// What the journeys through the program's own start-up share: finding and
// driving the top page's widgets, waiting for queued work, where the
// screenshots go, and a new business signing up and its owner reaching the
// owner's home.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "core/navigator.h"
#include "main/main_window.h"
#include "main/startup.h"
#include "services/auth_service.h"
#include "support/ui_fixture.h"

namespace tallyvo::journey {

// Runs queued work until `done` holds or about five seconds pass.
template <class Pred>
inline bool waitFor(Pred done) {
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
inline QString artifact(const char* name) {
    QString dir = qEnvironmentVariable("TALLYVO_ARTIFACT_DIR");
    if (dir.isEmpty()) dir = QStringLiteral(TALLYVO_TEST_BINARY_DIR) + QStringLiteral("/artifacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + QLatin1String(name);
}

// Signs up "Mirvelo Traders" with its owner Sita Sharma, signs her in by
// e-mail and then staff code and phone, and waits for the owner's home.
// `shot` is called at each step with the picture's name and the widget to
// keep (the window, or a dialog).
inline void signUpAndReachOwnersHome(MainWindow& window, Journey& j, AuthService& auth,
                                     const std::function<void(const char*, QWidget*)>& shot = {}) {
    auto keep = [&](const char* name, QWidget* w) {
        if (shot) shot(name, w);
    };
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));
    j.click("loginSignUp");
    ASSERT_EQ(j.topName(), "/signup");
    j.type("signupBusinessName", "Mirvelo Traders");
    j.type("signupAdminName", "Sita Sharma");
    j.type("signupAdminEmail", "sita@mirvelo.com");
    j.type("signupAdminPhone", "9801234567");
    j.type("signupPassword", "secret12");
    j.type("signupConfirm", "secret12");
    keep("signup-form.png", &window);
    j.click("signupCreate");

    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = j.find<QDialog>("credentialsDialog")) != nullptr; }));
    const QString staffCode = j.find<QLabel>("credentialsStaffCode", dialog)->text();
    EXPECT_EQ(staffCode.size(), 8);
    QTest::qWait(100);
    keep("signup-credentials.png", dialog);
    EXPECT_FALSE(auth.currentUser()) << "nobody is signed in after sign-up";
    j.click("credentialsSaved", dialog);
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));

    j.type("loginEmail", "sita@mirvelo.com");
    j.type("loginPassword", "secret12");
    keep("login.png", &window);
    j.click("loginButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/staff-login"; }));
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("staffLoginButton")->isEnabled(); }));

    j.type("staffCode", staffCode);
    j.type("staffPhone", "9801234567");
    keep("staff-login.png", &window);
    j.click("staffLoginButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));
}

}  // namespace tallyvo::journey
