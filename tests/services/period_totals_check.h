/*
 * Fetches a year's monthly totals for sales, purchases and expenses, then walks the twelve months,
 * reads each month's records back and compares count and sum. The service must already be set to
 * the business under test, because no business is passed in. Mismatches are recorded without
 * stopping the walk.
 */
#pragma once
// Each month's totals as the database sums them against the month's records
// read by the lists' own queries and added up, to the paisa.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "services/firestore_service.h"
#include "services/period.h"
#include "services/period_totals.h"

namespace tallyvo::testing {

// Rounds to the nearest paisa, since sums of binary fractions can end a hair above or below the
// true amount and cutting off the rest could lose one.
inline std::int64_t paisaOf(double amount) { return std::llround(amount * 100); }

inline void expectMonthsEqualRecordsRead(FirestoreService& fs, int year) {
    const auto sales = monthTotals(fs, Book::sales, year);
    const auto purchases = monthTotals(fs, Book::purchases, year);
    const auto expenses = monthTotals(fs, Book::expenses, year);
    for (int m = 1; m <= 12; ++m) {
        SCOPED_TRACE(std::to_string(year) + "-" + std::to_string(m));
        const auto [from, to] = monthRange(year, m);
        // The totals are indexed from 0, so March is at 2.
        const std::size_t i = static_cast<std::size_t>(m - 1);
        SalesQuery q;
        q.startDate = from;
        q.endDate = to;
        double sold = 0, bought = 0, spent = 0;
        const auto readSales = fs.getSales(q);
        for (const auto& s : readSales) sold += s.totalAmount;
        const auto readPurchases = fs.getPurchasesBetween(from, to);
        // A purchase counts net of its bill discount: 10000 with 500 off adds 9500.
        for (const auto& p : readPurchases) bought += p.totalAmount - p.billDiscount;
        const auto readExpenses = fs.getExpensesBetween(from, to);
        for (const auto& e : readExpenses) spent += e.amount;
        EXPECT_EQ(sales[i].count, static_cast<std::int64_t>(readSales.size()));
        EXPECT_EQ(paisaOf(sales[i].amount), paisaOf(sold));
        EXPECT_EQ(purchases[i].count, static_cast<std::int64_t>(readPurchases.size()));
        EXPECT_EQ(paisaOf(purchases[i].amount), paisaOf(bought));
        EXPECT_EQ(expenses[i].count, static_cast<std::int64_t>(readExpenses.size()));
        EXPECT_EQ(paisaOf(expenses[i].amount), paisaOf(spent));
    }
}

}  // namespace tallyvo::testing
