#pragma once
// What the walks through the program share: finding and using widgets on
// the top page, waiting for queued work, the place of the screenshots, and
// the way a new business signs up and its owner signs in.

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "core/navigator.h"
#include "core/theme.h"
#include "main/main_window.h"
#include "main/startup.h"
#include "models/user_model.h"
#include "services/auth_service.h"
#include "platform/database/document_db.h"
#include "platform/device/credential_store.h"
#include "platform/database/sqlite_document_db.h"  // setApplicationDataFolder
#include "support/ui_fixture.h"

namespace tallyvo::journey {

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
    void type(const char* field, const QString& text, QWidget* in = nullptr) {
        QLineEdit* edit = find<QLineEdit>(field, in);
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
// The program's own start-up on a throw-away data folder, its sessions kept
// in memory.
inline std::unique_ptr<AppServices> startOnFolder(const std::filesystem::path& folder) {
    setApplicationDataFolder(folder);
    StartupSteps steps = StartupSteps::real(folder);
    steps.makeCredentials = [] { return std::make_unique<MemoryCredentialStore>(); };
    return startUp(folder, steps);
}

// The program started as main starts it, on a throw-away data folder, and
// its window shown. The members end in reverse: the window before the
// services it shows, the services before their folder.
struct ProgramOptions {
    QSize size{1280, 800};
    bool theme = true;               // the program's look, as main applies it
    bool memoryCredentials = false;  // sessions kept in memory (startOnFolder)
    // Runs on the started services before the window is made.
    std::function<void(AppServices&)> seed = nullptr;
};

struct Program {
    QTemporaryDir data;
    std::filesystem::path folder;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<MainWindow> window;

    // Check ::testing::Test::HasFatalFailure() after it.
    void start(const ProgramOptions& o = ProgramOptions()) {
        ASSERT_TRUE(data.isValid());
        folder = std::filesystem::path(data.path().toStdString());
        if (o.theme) theme::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        if (o.memoryCredentials) {
            services = startOnFolder(folder);
        } else {
            setApplicationDataFolder(folder);
            services = startUp(folder, StartupSteps::real(folder));
        }
        ASSERT_NE(services->auth, nullptr);
        if (o.seed) o.seed(*services);
        if (::testing::Test::HasFatalFailure()) return;
        window = std::make_unique<MainWindow>(*services);
        window->resize(o.size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

// Narrows the window to the console's narrow home. A wide console page
// stays open across the resize as a page of its own above the home; it is
// closed here to reach the home's drawer and tabs.
inline void narrowToConsoleHome(Journey& j, MainWindow& window, int width, int height) {
    window.resize(width, height);
    QTest::qWait(50);
    if (j.topName() != QStringLiteral("/owner") && j.top()) {
        window.navigator().pop(j.top());
        QTest::qWait(50);
    }
}

inline QString artifact(const char* name) {
    QString dir = qEnvironmentVariable("TALLYVO_ARTIFACT_DIR");
    if (dir.isEmpty()) dir = QStringLiteral(TALLYVO_TEST_BINARY_DIR) + QStringLiteral("/artifacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + QLatin1String(name);
}

// A staff member's sign-in: the company login, then the staff page.
inline void staffSignInAs(Journey& j, const QString& email, const QString& password, const QString& code,
                          const QString& phone) {
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));
    j.type("loginEmail", email);
    j.type("loginPassword", password);
    j.click("loginButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/staff-login"; }));
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("staffLoginButton")->isEnabled(); }));
    j.type("staffCode", code);
    j.type("staffPhone", phone);
    j.click("staffLoginButton");
}

// Keeps the window as a picture when TALLYVO_ARTIFACTS names a folder
// (the snack bar hidden, so it covers nothing).
inline void picture(QWidget* window, const QString& name) {
    if (!qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS")) return;
    QTest::qWait(100);
    if (auto* bar = window->findChild<QWidget*>("snackBar", Qt::FindDirectChildrenOnly)) bar->hide();
    window->grab().save(QDir(qEnvironmentVariable("TALLYVO_ARTIFACTS")).filePath(name + QStringLiteral(".png")));
}

struct Owner {
    QString business, name, email, phone, password;
};

// Signs the business up from the login page and its owner in, through the
// sign-up, login and staff pages, ending on "/owner". `atSteps` runs on
// each page before its button is pressed (pictures).
inline void signUpAndSignIn(Journey& j, const Owner& o, const std::function<void(const char* step)>& atSteps = {}) {
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));
    j.click("loginSignUp");
    ASSERT_EQ(j.topName(), "/signup");
    j.type("signupBusinessName", o.business);
    j.type("signupAdminName", o.name);
    j.type("signupAdminEmail", o.email);
    j.type("signupAdminPhone", o.phone);
    j.type("signupPassword", o.password);
    j.type("signupConfirm", o.password);
    if (atSteps) atSteps("signup");
    j.click("signupCreate");

    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = j.find<QDialog>("credentialsDialog")) != nullptr; }));
    const QString staffCode = j.find<QLabel>("credentialsStaffCode", dialog)->text();
    EXPECT_EQ(staffCode.size(), 8);
    if (atSteps) atSteps("credentials");
    j.click("credentialsSaved", dialog);
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));

    j.type("loginEmail", o.email);
    j.type("loginPassword", o.password);
    if (atSteps) atSteps("login");
    j.click("loginButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/staff-login"; }));
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("staffLoginButton")->isEnabled(); }));

    j.type("staffCode", staffCode);
    j.type("staffPhone", o.phone);
    if (atSteps) atSteps("staff-login");
    j.click("staffLoginButton");
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));
}

// Signs up the owner Sita Sharma of Zorbani Suppliers as `email` (password
// "secret12") in the business `businessId`; nothing when it fails.
inline std::optional<UserModel> addOwner(AuthService& auth, const std::string& email, const std::string& businessId) {
    auth.setSigningUp(true);
    const auto uid = auth.createAccount(email, "secret12");
    std::optional<UserModel> made;
    if (uid) {
        UserModel owner;
        owner.id = *uid;
        owner.name = "Sita Sharma";
        owner.email = email;
        owner.phone = "9801234567";
        owner.staffCode = "SITA0001";
        owner.businessId = businessId;
        owner.businessName = "Zorbani Suppliers";
        owner.role = UserRole::owner;
        owner.isActive = true;
        if (auth.createUserProfile(owner)) made.emplace(owner);
    }
    auth.setSigningUp(false);
    return made;
}

// Stores a staff member of the owner's business: the owner's record with
// its own id, name, phone, staff code and role, and no email.
inline void addStaff(DocumentDatabase& db, const UserModel& owner, const char* id, const char* name, const char* phone,
                     const char* code, UserRole role) {
    UserModel u = owner;
    u.id = id;
    u.name = name;
    u.email = "";
    u.phone = phone;
    u.staffCode = code;
    u.role = role;
    db.collection("users").doc(u.id).set(u.toJson());
}

// Logs out from the owner console and signs the company in again as the
// staff member of `code` and `phone`, through the login and staff pages.
inline void signInAsStaff(Journey& j, const Owner& company, const QString& code, const QString& phone) {
    ASSERT_TRUE(waitFor([&] { return j.find<QWidget>("sidebarLogout") != nullptr; }));
    j.click("sidebarLogout");
    staffSignInAs(j, company.email, company.password, code, phone);
}

// A visible entry of the role shell's menu whose text ends with `text`.
inline QAbstractButton* shellMenuEntry(QWidget* root, const QString& text) {
    for (auto* b : root->findChildren<QAbstractButton*>())
        if (b->objectName().startsWith("sidebarMenuItem") && b->text().endsWith(text) && b->isVisible()) return b;
    return nullptr;
}

// Whether the accountant's own home (the role shell) is the top page.
inline bool accountantHomeShown(Journey& j) {
    QWidget* top = j.top();
    return top && top->objectName() == QStringLiteral("accountantDashboard") && top->isVisible();
}

}  // namespace tallyvo::journey
