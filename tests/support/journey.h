#pragma once
// Driving the program as it starts for a user (tests/journey): the main
// window's top page, its widgets by objectName, typing and clicking, and
// where screenshots go.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include "core/navigator.h"
#include "main/main_window.h"
#include "support/ui_fixture.h"

namespace tallyvo::test {

// Runs queued work until `done` holds or about five seconds pass.
template <class Pred>
bool waitFor(Pred done) {
    for (int i = 0; i < 250 && !done(); ++i) {
        settle();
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
    template <class W = QWidget>
    W* find(const QString& name, QWidget* in = nullptr) {
        return find<W>(name.toLatin1().constData(), in);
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
    void click(const QString& button, QWidget* in = nullptr) { click(button.toLatin1().constData(), in); }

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

}  // namespace tallyvo::test
