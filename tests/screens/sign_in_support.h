#pragma once
// A headless window over a real sign-in service: the account layer on a
// fresh embedded database (its SMS codes kept in memory), the credential
// store in memory, the real sign-in pages, and labels for the role homes.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <memory>
#include <set>
#include <optional>
#include <string>

#include "core/page_registry.h"
#include "core/route_args.h"
#include "platform/device/credential_store.h"
#include "platform/device/preferences.h"
#include "screens/screen_routes.h"
#include "services/auth_service.h"
#include "support/account_test_support.h"
#include "support/faulty_database.h"
#include "support/ui_fixture.h"

namespace tallyvo::testing {

class SignInWorld {
public:
    explicit SignInWorld(bool phoneGateway = true) {
        db = std::make_unique<SqliteDocumentDatabase>(dir.path().toStdString(), "auth");
        authDb = std::make_unique<FaultyDatabase>(*db);
        if (phoneGateway) sender = std::make_shared<MemoryCodeSender>();
        accounts = std::make_unique<LocalAccountStore>(*db, sender, cheapAccountOptions());
        prefs = std::make_unique<Preferences>(dir.path().toStdString() + "/auth-prefs.ini");
        auth = std::make_unique<AuthService>(*accounts, *authDb, creds, prefs.get());
        auth->restoreSession();
        ui = std::make_unique<test::UiFixture>(1024, 760);
        ui->ctx.auth = auth.get();
        ui->ctx.session = auth.get();
        registerAuthRoutes(ui->routes);
        for (const char* home : {"/owner", "/storekeeper"})
            ui->routes.add(QString::fromLatin1(home), [home](AppContext&, const std::any&) -> QWidget* {
                auto* page = new QLabel(QString::fromLatin1(home));
                page->setObjectName(QStringLiteral("homePage"));
                return page;
            });
        // The accountant's home opens by its page name, not by a route.
        pages.add(QStringLiteral("AccountantDashboard"), [](AppContext&, const std::any&) -> QWidget* {
            auto* page = new QLabel(QStringLiteral("AccountantDashboard"));
            page->setObjectName(QStringLiteral("accountantHome"));
            return page;
        });
        ui->ctx.pages = &pages;
        ui->routes.add(QStringLiteral("/salesman"), [this](AppContext&, const std::any& args) -> QWidget* {
            salesmanArgs = optionalRouteArg<SalesmanArgs>(args);
            return new QLabel(QStringLiteral("/salesman"));
        });
    }

    ~SignInWorld() {
        ui.reset();
        test::settle();
    }

    Navigator& nav() { return *ui->navigator; }
    QWidget* top() { return nav().topPage(); }
    QString topName() { return nav().topName(); }

    template <class W = QWidget>
    W* find(const char* name) {
        return top() ? top()->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }
    void type(const char* field, const QString& text) {
        QLineEdit* edit = find<QLineEdit>(field);
        ASSERT_NE(edit, nullptr) << field;
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Scrolls the button into view first: a click lands where the user
    // would see it.
    void click(const char* button) {
        QAbstractButton* b = find<QAbstractButton>(button);
        ASSERT_NE(b, nullptr) << button;
        QCoreApplication::processEvents();  // pending layouts place the button
        for (QWidget* w = b->parentWidget(); w; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The message under a field ("" when none shows).
    QString fieldError(const std::string& field) {
        auto* label = find<QLabel>((field + "Error").c_str());
        return label && !label->isHidden() ? label->text() : QString();
    }
    QString panel(const char* name) {
        auto* frame = find<QWidget>(name);
        if (!frame || frame->isHidden()) return {};
        auto* text = frame->findChild<QLabel*>(QString::fromLatin1(name) + QStringLiteral("Text"));
        return text ? text->text() : QString();
    }

    // An e-mail account with its user document.
    std::string account(const std::string& email, const Json& user, const std::string& password = "secret1") {
        const std::string uid = accounts->createEmailAccount(email, password);
        putUser(uid, user);
        return uid;
    }
    void putUser(const std::string& id, const Json& doc) { db->collection("users").doc(id).set(doc); }
    // A phone account (made by its first verification) with the given user document, or none.
    std::string phoneAccount(const std::string& number, const std::optional<Json>& user) {
        std::string id;
        auth->signInWithPhone(number, [&](const std::string& v) { id = v; }, {});
        auth->verifyOTP(id, sender->lastCode());  // refused: no profile yet
        auth->signOut();
        std::string uid;
        const QuerySnapshot all = db->collection(kAccountsCollection).get();
        for (const DocumentSnapshot& doc : all.docs())
            if (doc.data().value("provider", "") == "phone" && !phoneUids.count(doc.id())) uid = doc.id();
        phoneUids.insert(uid);
        if (user) putUser(uid, *user);
        clock.advanceSeconds(60);  // past the wait between two codes
        return uid;
    }
    bool signedIn() const { return auth->currentUser().has_value(); }

    TestClock clock;
    QTemporaryDir dir;
    std::unique_ptr<SqliteDocumentDatabase> db;
    std::unique_ptr<FaultyDatabase> authDb;
    std::shared_ptr<MemoryCodeSender> sender;
    std::unique_ptr<LocalAccountStore> accounts;
    MemoryCredentialStore creds;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<AuthService> auth;
    std::optional<SalesmanArgs> salesmanArgs;
    std::set<std::string> phoneUids;
    PageRegistry pages;
    std::unique_ptr<test::UiFixture> ui;
};

// Runs queued work until `done` holds or about two seconds pass.
template <class Pred>
bool waitFor(Pred done) {
    for (int i = 0; i < 200 && !done(); ++i) {
        test::settle();
        if (!done()) QTest::qWait(10);
    }
    return done();
}

}  // namespace tallyvo::testing
