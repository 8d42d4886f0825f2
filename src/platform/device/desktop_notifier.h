#pragma once
// Short messages shown by the desktop (the system tray's balloons), in place
// of a phone's local notifications. The user-interface layer owns one and
// calls it on the user-interface thread.

#include <QIcon>
#include <QString>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QSystemTrayIcon;

namespace tallyvo {

class DesktopNotifier {
public:
    virtual ~DesktopNotifier();
    // Shows the message, or does nothing where the desktop cannot.
    virtual void show(const QString& title, const QString& body) = 0;
};

// The system tray icon of the application, shown while it lives. Needs a
// QApplication.
class TrayNotifier final : public DesktopNotifier {
public:
    explicit TrayNotifier(const QIcon& icon, const QString& toolTip);
    ~TrayNotifier() override;
    // False where the desktop has no tray or its tray shows no messages.
    bool available() const;
    void show(const QString& title, const QString& body) override;

private:
    std::unique_ptr<QSystemTrayIcon> tray_;
};

// Remembers the messages instead of showing them (tests, headless runs).
class RecordingNotifier final : public DesktopNotifier {
public:
    void show(const QString& title, const QString& body) override {
        std::lock_guard lock(mutex_);
        shown_.emplace_back(title, body);
    }
    std::vector<std::pair<QString, QString>> shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<QString, QString>> shown_;
};

}  // namespace tallyvo
