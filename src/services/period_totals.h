#pragma once
// The reports' totals of the current business's sales, purchases and
// expenses over calendar periods, summed by the database
// (services/aggregate_totals.h): every record dated in the period counts,
// and an amount that is no finite number adds nothing.

#include <array>
#include <cstdint>

#include "models/date_time.h"

namespace tallyvo {

class FirestoreService;

// Returns: the sales returns by their return date, summed at their total.
enum class Book { sales, purchases, expenses, returns };

struct PeriodTotal {
    std::int64_t count = 0;
    // Sales: their total; purchases: the payable amount (total less bill
    // discount); expenses: their amount; returns: their total.
    double amount = 0.0;
};

// The book's records of the current business dated from `from` to `to`,
// both included, as their stored date texts compare (services/period.h).
PeriodTotal periodTotal(const FirestoreService& fs, Book book, const DateTime& from, const DateTime& to);

// January to December of `year`, one aggregation a month.
std::array<PeriodTotal, 12> monthTotals(const FirestoreService& fs, Book book, int year);

// What the trips closed from `from` to `to` spent on the road (fuel and the
// like, their "totalExpenses"), dated by their close: the firm's expenses
// as much as its expense records, so every screen that shows a period's
// expenses adds it. `count` is the trips closed.
PeriodTotal tripExpenseTotal(const FirestoreService& fs, const DateTime& from, const DateTime& to);
std::array<PeriodTotal, 12> tripExpenseMonths(const FirestoreService& fs, int year);

}  // namespace tallyvo
