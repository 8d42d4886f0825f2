#pragma once
// The date range of the salesman analytics and the commission report: the
// last thirty days up to the moment the screen opens, or whole days picked in
// the range dialog (the last one to its very last instant, so a sale at
// 23:59:59.5 counts).

#include <string>

#include "models/date_time.h"

namespace tallyvo::report_range {

struct Range {
    DateTime start;  // inclusive
    DateTime end;    // inclusive
};

// From `now` less thirty days (same time of day) to `now`.
Range lastThirtyDays(const DateTime& now);
// From the first day's midnight to the last day's 23:59:59.999999.
Range wholeDays(const DateTime& firstDay, const DateTime& lastDay);
// "05/03/2025 (2081 Falgun 21) - 05/04/2025 (2081 Chaitra 22)".
std::string text(const Range& range);

}  // namespace tallyvo::report_range
