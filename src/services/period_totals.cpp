/*
 * Turns a span of local time into a count and a sum that the database works out, so no record is
 * read one by one here. A book is mapped to its query, its date field and its amount fields, and
 * these make one range query with one aggregation. The first group gives the count, and the money
 * is taken from the groups by field position. The yearly functions repeat the single-period call
 * for month after month and put January at index 0. Nothing is kept between calls.
 */
#include "services/period_totals.h"

#include "services/aggregate_totals.h"
#include "services/business_scope.h"
#include "services/firestore_service.h"
#include "services/period.h"

namespace tallyvo {

namespace {

// Each book read as its lists read it: sales always under the current
// business, purchases and expenses under it when there is one.
Query bookQuery(const FirestoreService& fs, Book book) {
    if (book == Book::sales) return fs.database().collection("sales").where("businessId", "==", fs._currentBusinessId());
    if (book == Book::returns) return businessScoped(fs, "sales_returns");
    return businessScoped(fs, book == Book::purchases ? "purchases" : "expenses");
}

const char* dateField(Book book) {
    if (book == Book::sales) return "saleDate";
    return book == Book::returns ? "returnDate" : "date";
}

Aggregation amountOf(Book book) {
    switch (book) {
        case Book::sales: return {{"totalAmount"}, std::nullopt};
        case Book::purchases: return {{"totalAmount", "billDiscount"}, std::nullopt};
        case Book::returns: return {{"totalReturnAmount"}, std::nullopt};
        // Expenses leave the switch here and get their field from the return after it.
        case Book::expenses: break;
    }
    return {{"amount"}, std::nullopt};
}

}  // namespace

PeriodTotal periodTotal(const FirestoreService& fs, Book book, const DateTime& from, const DateTime& to) {
    const char* field = dateField(book);
    const auto groups = bookQuery(fs, book)
                            .where(field, ">=", dateText(from))
                            .where(field, "<=", dateText(to))
                            .aggregate(amountOf(book));
    PeriodTotal t;
    // An empty answer counts as 0 records, since front() may not be called on an empty list.
    t.count = groups.empty() ? 0 : groups.front().count;
    t.amount = totalOf(groups, 0);
    // Position 1 is the second field amountOf names for purchases, so the order of the fields
    // there matters: totals of 1000 with bill discounts of 50 give 950.
    if (book == Book::purchases) t.amount -= totalOf(groups, 1);
    return t;
}

std::array<PeriodTotal, 12> monthTotals(const FirestoreService& fs, Book book, int year) {
    std::array<PeriodTotal, 12> months;
    for (int m = 1; m <= 12; ++m) {
        const auto [from, to] = monthRange(year, m);
        months[static_cast<std::size_t>(m - 1)] = periodTotal(fs, book, from, to);
    }
    return months;
}

PeriodTotal tripExpenseTotal(const FirestoreService& fs, const DateTime& from, const DateTime& to) {
    const auto groups = businessScoped(fs, "trips")
                            .where("endTime", ">=", dateText(from))
                            .where("endTime", "<=", dateText(to))
                            .aggregate({{"totalExpenses"}, std::nullopt});
    PeriodTotal t;
    t.count = groups.empty() ? 0 : groups.front().count;
    t.amount = totalOf(groups, 0);
    return t;
}

std::array<PeriodTotal, 12> tripExpenseMonths(const FirestoreService& fs, int year) {
    std::array<PeriodTotal, 12> months;
    for (int m = 1; m <= 12; ++m) {
        const auto [from, to] = monthRange(year, m);
        months[static_cast<std::size_t>(m - 1)] = tripExpenseTotal(fs, from, to);
    }
    return months;
}

}  // namespace tallyvo
