/*
 * Shows a message once a day with a single-shot timer that is armed again after each showing.
 * set() stores the time and text and schedules the first showing; fire() shows it and restarts the
 * timer. An empty at_ means that no reminder is set.
 */
#include "components/daily_reminder.h"

#include <algorithm>

#include "models/date_time.h"
#include "platform/device/desktop_notifier.h"

namespace tallyvo {

DailyReminder::DailyReminder(DesktopNotifier* notifier, QObject* parent) : QObject(parent), notifier_(notifier) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &DailyReminder::fire);
}

void DailyReminder::set(QTime at, QString title, QString body) {
    at_ = at;
    title_ = std::move(title);
    body_ = std::move(body);
    schedule();
}

void DailyReminder::cancel() {
    at_.reset();
    timer_.stop();
}

qint64 DailyReminder::msUntilNext() const {
    if (!at_) return -1;
    // At least 1 while a reminder is set, even once next_ has passed, so -1 is left to mean none.
    return std::max<qint64>(1, (next_.wallMicros() - clock::now().wallMicros()) / 1000);
}

void DailyReminder::schedule() {
    if (!at_) return;
    const DateTime now = clock::now();
    next_ = now.startOfDay().addMicros(static_cast<std::int64_t>(at_->msecsSinceStartOfDay()) * 1000);
    // At 10:30 a reminder for 09:00 moves to tomorrow, 81,000,000 ms away; a time equal to now
    // also waits a day.
    if (!(now < next_)) next_ = next_.addDays(1);
    timer_.start(static_cast<int>(msUntilNext()));
}

void DailyReminder::fire() {
    if (!at_) return;
    if (notifier_) notifier_->show(title_, body_);
    emit shown();
    // The same time tomorrow, however late this showing came.
    next_ = next_.addDays(1);
    timer_.start(static_cast<int>(std::min<qint64>(msUntilNext(), 2 * 24 * 3600 * 1000LL)));
}

}  // namespace tallyvo

#include "moc_daily_reminder.cpp"
