#pragma once
// Screenshots kept for a person to look at when asked
// (TALLYVO_ARTIFACTS=<folder>): the window as it is, then narrow.

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace tallyvo::test {

// Layouts settle over a few rounds of posted events (a scroll area sizes its
// page after the page's own layout has run): a grab before that shows
// squeezed fields or a stray scroll bar that the user never sees.
inline void settleLayouts() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

inline void keepScreenshots(QWidget* window, const QString& name, int narrowWidth = 420) {
    if (!qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS")) return;
    const QDir out(qEnvironmentVariable("TALLYVO_ARTIFACTS"));
    settleLayouts();
    window->grab().save(out.filePath(name + QStringLiteral(".png")));
    const QSize wide = window->size();
    window->resize(narrowWidth, wide.height());
    settleLayouts();
    window->grab().save(out.filePath(name + QStringLiteral("-narrow.png")));
    window->resize(wide);
    QCoreApplication::processEvents();
}

// A dialog is a window of its own: kept as it shows, at its own size.
inline void keepDialogScreenshot(QWidget* dialog, const QString& name) {
    if (!qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS")) return;
    QCoreApplication::processEvents();
    dialog->grab().save(QDir(qEnvironmentVariable("TALLYVO_ARTIFACTS")).filePath(name + QStringLiteral(".png")));
}

// The screen where the window stands, with any menu or open list over it
// (a popup is a window of its own, which grab() leaves out).
inline void keepScreenArea(QWidget* window, const QString& name) {
    if (!qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS")) return;
    QCoreApplication::processEvents();
    const QRect area = window->frameGeometry();
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(QDir(qEnvironmentVariable("TALLYVO_ARTIFACTS")).filePath(name + QStringLiteral(".png")));
}

}  // namespace tallyvo::test
