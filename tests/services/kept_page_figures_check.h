/*
 * Gives tests one call that reads a service both ways and reports each difference as a gtest
 * failure. The records are read up front and reused for the feed, the yearly and the product
 * comparisons, so nothing may be posted while it runs.
 */
#pragma once
// What the feed's counts and sums, the dashboard's best customers and the
// product profit report read from the figures the postings keep, against
// the same counted from every record read, to the paisa.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "screens/reports/dashboard_figures.h"
#include "screens/reports/product_profit_figures.h"
#include "services/day_figures.h"
#include "services/feed_by_page.h"
#include "services/firestore_service.h"
#include "services/period.h"
#include "services/product_price_lines.h"

namespace tallyvo::testing {

// The ASSERTs end this function but not the calling test, which goes on after it.
inline void expectKeptPageFiguresEqualRecords(FirestoreService& fs, const std::vector<int>& years) {
    // Rounds to whole hundredths, as sums added in another order differ in their last bits: 0.1 +
    // 0.2 and 0.3 both give 30.
    const auto paisa = [](double amount) { return std::llround(amount * 100); };
    // Stops when the kept figures are absent, as the comparisons below are about them.
    ASSERT_TRUE(day_figures::readAllDaysSummed(fs).has_value()) << "the party figures are not kept";
    ASSERT_TRUE(productLinesKept(fs));
    const auto sales = fs.getSales();
    const auto purchases = fs.getPurchasesOrThrow();
    const auto receipts = fs.getReceipts();
    const auto expenses = fs.getExpenses();
    const auto returns = fs.getSalesReturns();

    FeedTotals counted;
    // The index is the feed kind: 0 sales, 1 purchases, 2 receipts, 3 expenses.
    for (const auto& s : sales) counted.counts[0]++, counted.sums[0] += s.totalAmount;
    for (const auto& p : purchases) counted.counts[1]++, counted.sums[1] += p.totalAmount;
    for (const auto& r : receipts) counted.counts[2]++, counted.sums[2] += r.amount;
    for (const auto& e : expenses) counted.counts[3]++, counted.sums[3] += e.amount;
    const FeedTotals feed = getFeedTotals(fs);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("feed kind " + std::to_string(i));
        EXPECT_EQ(feed.counts[i], counted.counts[i]);
        EXPECT_EQ(paisa(feed.sums[i]), paisa(counted.sums[i]));
    }

    for (int year : years) {
        SCOPED_TRACE(year);
        const auto got = dashboard::loadFirst(fs, year, year).figures;
        const auto [from, to] = yearRange(year);
        // Purchases and expenses are cut to the year beforehand, while sales and returns go in
        // whole together with the year.
        const auto want = dashboard::compute(sales, fs.getPurchasesBetween(from, to), fs.getExpensesBetween(from, to),
                                             got.years, year, returns);
        // The loop reads both lists by index, so their lengths must agree first; it checks the
        // ranking too.
        ASSERT_EQ(got.topCustomers.size(), want.topCustomers.size());
        for (std::size_t i = 0; i < want.topCustomers.size(); ++i) {
            EXPECT_EQ(got.topCustomers[i].id, want.topCustomers[i].id) << i;
            EXPECT_EQ(got.topCustomers[i].name, want.topCustomers[i].name) << i;
            EXPECT_EQ(paisa(got.topCustomers[i].value), paisa(want.topCustomers[i].value)) << i;
        }
    }

    const auto kept = product_profit::load(fs, product_profit::SortKey::profit);
    EXPECT_TRUE(kept.returnsError.empty()) << kept.returnsError;
    const auto want = product_profit::compute(fs.getProducts(), sales, returns);
    ASSERT_EQ(kept.rows.size(), want.size());
    // Rows are matched by product, so the order of the report is not compared.
    std::map<std::string, product_profit::Row> byProduct;
    for (const auto& r : want) byProduct[r.productId] = r;
    for (const auto& r : kept.rows) {
        SCOPED_TRACE(r.productId);
        // Must come before the lookup, since operator[] would add an empty row for an unknown
        // product.
        ASSERT_TRUE(byProduct.count(r.productId));
        const auto& w = byProduct[r.productId];
        // Units are not money, so they are compared unrounded.
        EXPECT_DOUBLE_EQ(r.unitsSold, w.unitsSold);
        EXPECT_DOUBLE_EQ(r.unitsReturned, w.unitsReturned);
        EXPECT_EQ(paisa(r.revenue), paisa(w.revenue));
        EXPECT_EQ(paisa(r.returned), paisa(w.returned));
        EXPECT_EQ(paisa(r.profit), paisa(w.profit));
    }
}

}  // namespace tallyvo::testing
