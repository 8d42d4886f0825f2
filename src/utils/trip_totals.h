#pragma once
// A trip's figures from the device's copies of its sales and receipts, and
// the totals of its expenses and damages: what the closing page shows is
// what closing the trip stores.

#include <optional>
#include <string>
#include <vector>

#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/trip_model.h"

namespace tallyvo::trip_close {

struct TripSummary {
    double totalSales = 0.0;
    double cashFromSales = 0.0;
    double cashFromReceipts = 0.0;
    double creditGiven = 0.0;
    int customerCount = 0;  // distinct customers of the counted sales
    // The trip's sales and receipts the device holds: one the books refused
    // (set aside, out of its box) is no sale of the trip.
    int saleCount = 0;
    int receiptCount = 0;

    double expectedCash() const { return cashFromSales + cashFromReceipts; }
};

// The trip's own sale and receipt ids, each matched with the first cached
// record of that id; ids without a cached record add nothing, and only
// receipts paid exactly "cash" add to the cash.
TripSummary tripSummary(const TripModel& trip, const std::vector<SalesModel>& cachedSales,
                        const std::vector<ReceiptModel>& cachedReceipts);

double totalExpenses(const std::vector<TripExpense>& expenses);
double totalDamageValue(const std::vector<TripDamage>& damages);

// The trip as closing stores it: completed at `now`, with its figures from
// `sums`, the expenses and damages, and the cash deposited against them.
TripModel closedTrip(const TripModel& trip, const TripSummary& sums, const std::vector<TripExpense>& expenses,
                     const std::vector<TripDamage>& damages, double cashDeposited,
                     const std::optional<std::string>& shortageNote, DateTime now);

}  // namespace tallyvo::trip_close
