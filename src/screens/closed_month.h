#pragma once
// A record dated into a month already closed changes that month's figures:
// the entry screens that take a date warn when one is picked, and the
// closing page then shows the month "Pending" for re-closing (its totals
// are worked out again there). Entering it stays allowed.

#include <QWidget>

#include <string>

#include "core/app_context.h"
#include "models/date_time.h"

namespace tallyvo {

// "This month is closed (March 2025): re-close it from Month Closing after saving."
std::string closedMonthWarning(const DateTime& date);

// Looks the date's month up off the window's thread and, when it is closed,
// shows the warning on `page`. Quiet when the closings cannot be read.
void warnIfMonthClosed(AppContext& ctx, QWidget* page, const DateTime& date);

}  // namespace tallyvo
