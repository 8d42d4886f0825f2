#pragma once
// Calendar periods as the stored date texts are compared.

#include <string>
#include <utility>

#include "models/date_time.h"

namespace tallyvo {

// Stored dates are local-time text, compared as text.
inline std::string dateText(const DateTime& d) { return (d.isUtc() ? d.toLocal() : d).toIso(); }

// From the 1st at 00:00 to the very end of the last day (23:59:59.999999),
// local time, so that no record of the month's last second falls outside.
inline std::pair<DateTime, DateTime> monthRange(int year, int month) {
    return {DateTime::local(year, month, 1),
            DateTime::local(year, month, daysInMonth(year, month), 23, 59, 59, 999, 999)};
}

// The same for a calendar year: 1 January 00:00 to 31 December 23:59:59.999999.
inline std::pair<DateTime, DateTime> yearRange(int year) {
    return {DateTime::local(year, 1, 1), DateTime::local(year, 12, 31, 23, 59, 59, 999, 999)};
}

// The same for one calendar day.
inline std::pair<DateTime, DateTime> dayRange(const DateTime& day) {
    const DateTime d = day.isUtc() ? day.toLocal() : day;
    return {DateTime::local(d.year(), d.month(), d.day()),
            DateTime::local(d.year(), d.month(), d.day(), 23, 59, 59, 999, 999)};
}

}  // namespace tallyvo
