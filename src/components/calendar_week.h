#pragma once
// The week as Nepal keeps it: Saturday is the weekly holiday, marked red on
// every calendar; Sunday is a working day. Qt's default marks both red.

#include <QCalendarWidget>
#include <QColor>
#include <QTextCharFormat>

namespace tallyvo {

inline const QColor& holidayRed() {
    static const QColor red(0xD3, 0x2F, 0x2F);
    return red;
}

inline void markWeeklyHoliday(QCalendarWidget* calendar) {
    if (!calendar) return;
    calendar->setFirstDayOfWeek(Qt::Sunday);
    QTextCharFormat working;
    working.setForeground(calendar->palette().color(QPalette::Text));
    calendar->setWeekdayTextFormat(Qt::Sunday, working);
    QTextCharFormat holiday;
    holiday.setForeground(holidayRed());
    calendar->setWeekdayTextFormat(Qt::Saturday, holiday);
}

}  // namespace tallyvo
