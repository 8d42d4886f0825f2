#pragma once
// The day's figures the postings keep ("daily_stats"/"<business>_<yyyy-mm-dd>"):
// sales ("totalSales", "salesCount", "cashReceived", "creditGiven"), sales
// returns ("totalReturns", "returnCount"), bills ("totalPurchases": total
// less bill discount, "purchaseCount") and expenses ("totalExpenses",
// "expenseCount") of that calendar day of each record's own date. The
// postings add to them after their commit; an edit of a sale or a bill and
// a restore have the days they touch worked out again from the records
// ("refreshDayFigures", "rebuildDayFigures"), so a month's or a year's
// totals are read from a few hundred small documents, never summed over
// its records. No role writes them directly.
//
// The mark "<business>_kept" (its "version" at kVersion) says every day of
// the business is kept; until then the reports sum the records and the
// first office page to need them rebuilds them once.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

class FirestoreService;

namespace day_figures {

inline constexpr int kVersion = 1;
inline constexpr const char* kCollection = "daily_stats";

struct Sums {
    double sales = 0.0;  // gross of returns
    std::int64_t salesCount = 0;
    double cash = 0.0;
    double credit = 0.0;
    double returns = 0.0;
    std::int64_t returnCount = 0;
    double purchases = 0.0;  // total less bill discount
    std::int64_t purchaseCount = 0;
    double expenses = 0.0;
    std::int64_t expenseCount = 0;

    bool holdsRecords() const { return salesCount > 0 || returnCount > 0 || purchaseCount > 0 || expenseCount > 0; }
    Sums& operator+=(const Sums& o);
};

// A day document's figures (an absent or non-numeric key counts 0).
Sums sumsOf(const Json& doc);
// The figure keys as a day document holds them.
Json keysOf(const Sums& s);

// "2025-03-05" of a date's local calendar day.
std::string dayText(const DateTime& date);
// Whether the text is a calendar day "yyyy-MM-dd".
bool isDayText(const std::string& text);
// The mark's id, and a day document's id, of a business.
std::string markId(const std::string& businessId);
std::string dayId(const std::string& businessId, const std::string& day);

// The figures of the current business's records dated on that calendar
// day, summed by the database.
Sums daySumsFromRecords(const FirestoreService& fs, const std::string& day);
// Every calendar day on which the current business holds a record or a
// day document; a failed read raises.
std::set<std::string> daysToRebuild(const FirestoreService& fs);

// Sets the named days' figures from the records: only days holding records
// or a figure already are written; with markKept, the mark follows. The
// posting bodies of "refreshDayFigures" and "rebuildDayFigures".
// `done` (optional) hears how far it is, 0..1.
void refreshDaysHere(const FirestoreService& fs, const std::set<std::string>& days, bool markKept = false,
                     const std::function<void(double)>& done = {});
// Ask for them where the database is (the server, or in process); failures
// reach the caller.
void refreshDays(const FirestoreService& fs, const std::set<std::string>& days);
// `done` hears how far it is where the books run in process (over the
// shared server the server works it out and tells nothing until the end).
void rebuildDays(const FirestoreService& fs, const std::function<void(double)>& done = {});

// (year, month) -> that month's figures.
using Months = std::map<std::pair<int, int>, Sums>;
// The current business's kept figures by month, read from its day
// documents; none while they are not all kept. A failed read raises.
std::optional<Months> readMonths(const FirestoreService& fs);
// The same, and when they are not kept yet, has them rebuilt once and
// reads again; none when that is refused or fails (the caller sums the
// records instead).
std::optional<Months> readMonthsRebuilding(FirestoreService& fs);

}  // namespace day_figures
}  // namespace tallyvo
