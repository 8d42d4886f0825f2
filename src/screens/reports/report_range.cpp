/*
 * Builds inclusive start and end pairs, either a sliding thirty days or whole local days, and
 * writes them as text.
 */
#include "screens/reports/report_range.h"

#include "utils/formats.h"

namespace tallyvo::report_range {

Range lastThirtyDays(const DateTime& now) {
    return {now.addMicros(-30 * DateTime::kMicrosPerDay), now};
}

Range wholeDays(const DateTime& firstDay, const DateTime& lastDay) {
    // UTC input becomes local first, because the calendar day is read from it.
    const DateTime last = lastDay.isUtc() ? lastDay.toLocal() : lastDay;
    const DateTime first = firstDay.isUtc() ? firstDay.toLocal() : firstDay;
    return {first.startOfDay(), DateTime::local(last.year(), last.month(), last.day(), 23, 59, 59, 999, 999)};
}

std::string text(const Range& range) { return fmt::dateWithBs(range.start) + " - " + fmt::dateWithBs(range.end); }

}  // namespace tallyvo::report_range
