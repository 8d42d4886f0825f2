/*
 * Shows short messages through a tray icon that the notifier owns.
 */
#include "platform/device/desktop_notifier.h"

#include <QSystemTrayIcon>

namespace tallyvo {

namespace {
constexpr int kMessageMillis = 8000;
}

DesktopNotifier::~DesktopNotifier() = default;

TrayNotifier::TrayNotifier(const QIcon& icon, const QString& toolTip)
    : tray_(std::make_unique<QSystemTrayIcon>(icon)) {
    tray_->setToolTip(toolTip);
    // A tray message needs the icon to be shown.
    if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

// Defined here, where QSystemTrayIcon is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete the icon.
TrayNotifier::~TrayNotifier() = default;

bool TrayNotifier::available() const {
    return QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
}

void TrayNotifier::show(const QString& title, const QString& body) {
    if (!available()) return;
    tray_->showMessage(title, body, QSystemTrayIcon::Information, kMessageMillis);
}

}  // namespace tallyvo
