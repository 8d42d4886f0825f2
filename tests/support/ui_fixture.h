#pragma once

#include <chrono>
// A headless window with a navigator, for widget tests: a fake session whose
// user the test sets, the language over a temporary preference file, and a
// route table the test fills.

#include <QApplication>
#include <QCoreApplication>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <optional>

#include "components/desktop_frame.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "core/route_table.h"
#include "l10n/language_provider.h"
#include "platform/device/preferences.h"
#include "services/session.h"

namespace tallyvo::test {

class FakeSession final : public Session {
public:
    std::optional<UserModel> user;
    std::optional<UserModel> staff;
    std::optional<UserModel> currentUser() const override { return user; }
    std::optional<UserModel> staffUser() const override { return staff; }
    std::string cachedBusinessId() const override { return {}; }
};

inline UserModel userWithRole(UserRole role, std::string id = "u1", std::string name = "Ram") {
    UserModel u;
    u.id = std::move(id);
    u.name = std::move(name);
    u.role = role;
    return u;
}

// Runs queued events until the thread pool is idle and nothing is pending.
inline void settle() {
    for (int i = 0; i < 5; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Runs the event loop until `done` holds or `limit` passes (slow work on
// the thread pool: reads, postings); true when it held.
template <class F>
bool waitLong(F done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        settle();
        QTest::qWait(10);
    }
    return true;
}

// A click where the user's pointer lands: sent through the window, so the
// widget under the point takes it, as on a screen (a child that lets the
// mouse through passes it on). `pos` is in `at`'s coordinates.
inline void userClick(QWidget* at, QPoint pos = {}, bool twice = false) {
    if (pos.isNull()) pos = at->rect().center();
    QWidget* top = at->window();
    QWindow* handle = top->windowHandle();
    const QPoint inWindow = at->mapTo(top, pos);
    if (twice)
        QTest::mouseDClick(handle, Qt::LeftButton, {}, inWindow);
    else
        QTest::mouseClick(handle, Qt::LeftButton, {}, inWindow);
    QCoreApplication::processEvents();
}

struct UiFixture {
    QTemporaryDir dir;
    FakeSession session;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<LanguageProvider> language;
    AppContext ctx;
    RouteTable routes;
    std::unique_ptr<QWidget> window;
    QStackedWidget* pages = nullptr;
    Navigator* navigator = nullptr;

    explicit UiFixture(int width = 1024, int height = 700, bool framed = true) {
        preferences = std::make_unique<Preferences>(
            std::filesystem::path(dir.path().toStdString()) / "preferences.ini");
        language = std::make_unique<LanguageProvider>(preferences.get());
        ctx.preferences = preferences.get();
        ctx.language = language.get();
        ctx.session = &session;
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        pages = new QStackedWidget(window.get());
        column->addWidget(pages);
        navigator = new Navigator(ctx, routes, pages, window.get());
        ctx.navigator = navigator;
        if (framed) useDesktopFrame(*navigator, ctx);
        window->resize(width, height);
        window->show();
    }

    ~UiFixture() {
        window.reset();
        settle();
    }

    void resizeTo(int width) {
        window->resize(width, window->height());
        QCoreApplication::processEvents();
    }
};

}  // namespace tallyvo::test
