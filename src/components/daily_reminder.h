#pragma once
// A message shown on the desktop every day at a set time while the program
// runs. Nothing is stored: it ends with the program. The main window holds
// the one instance beside its tray notifier.

#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>

#include <optional>

#include "models/date_time.h"

namespace tallyvo {

class DesktopNotifier;

class DailyReminder : public QObject {
    Q_OBJECT
public:
    // `notifier` may be null (no tray): the reminder then shows nothing.
    explicit DailyReminder(DesktopNotifier* notifier, QObject* parent = nullptr);

    // Replaces any earlier reminder; the first showing is the next `at`.
    void set(QTime at, QString title, QString body);
    void cancel();
    std::optional<QTime> time() const { return at_; }
    bool isRunning() const { return timer_.isActive(); }
    // Milliseconds until the next showing, measured on clock::now().
    qint64 msUntilNext() const;

signals:
    void shown();

private:
    void schedule();
    void fire();

    DesktopNotifier* notifier_;
    QTimer timer_;
    std::optional<QTime> at_;
    DateTime next_;
    QString title_;
    QString body_;
};

}  // namespace tallyvo
