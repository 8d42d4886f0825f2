/*
 * Adds up a trip's cached sales and receipts, its expenses and its damages, and builds the closed
 * trip from them. tripSummary runs first, and its result is handed to closedTrip, which takes the
 * sales and cash figures as given and sums only the expenses and damages itself.
 */
#include "utils/trip_totals.h"

#include <set>
#include <string_view>
#include <unordered_map>

namespace tallyvo::trip_close {

TripSummary tripSummary(const TripModel& trip, const std::vector<SalesModel>& cachedSales,
                        const std::vector<ReceiptModel>& cachedReceipts) {
    // The first cached record of each id, looked up once per trip entry.
    std::unordered_map<std::string_view, const SalesModel*> sales;
    // try_emplace leaves an existing key alone, which is what keeps the first record. The keys are
    // views into the cached records, so those must stay in place while the maps are used.
    for (const auto& x : cachedSales) sales.try_emplace(x.id, &x);
    std::unordered_map<std::string_view, const ReceiptModel*> receipts;
    for (const auto& x : cachedReceipts) receipts.try_emplace(x.id, &x);

    TripSummary s;
    std::set<std::string> customers;
    // An id listed twice in the trip is added twice.
    for (const auto& id : trip.saleIds) {
        const auto it = sales.find(id);
        if (it == sales.end()) continue;
        ++s.saleCount;
        s.totalSales += it->second->totalAmount;
        s.cashFromSales += it->second->cashReceived;
        s.creditGiven += it->second->creditAmount;
        // The set drops repeats: three sales to two customers count 2.
        customers.insert(it->second->customerId);
    }
    for (const auto& id : trip.receiptIds) {
        const auto it = receipts.find(id);
        if (it == receipts.end()) continue;
        ++s.receiptCount;
        // Receipts in other modes are still in receiptCount.
        if (it->second->paymentMode == "cash") s.cashFromReceipts += it->second->amount;
    }
    s.customerCount = static_cast<int>(customers.size());
    return s;
}

double totalExpenses(const std::vector<TripExpense>& expenses) {
    double sum = 0.0;
    for (const auto& e : expenses) sum += e.amount;
    return sum;
}

double totalDamageValue(const std::vector<TripDamage>& damages) {
    double sum = 0.0;
    for (const auto& d : damages) sum += static_cast<double>(d.quantity) * d.unitPrice;
    return sum;
}

TripModel closedTrip(const TripModel& trip, const TripSummary& sums, const std::vector<TripExpense>& expenses,
                     const std::vector<TripDamage>& damages, double cashDeposited,
                     const std::optional<std::string>& shortageNote, DateTime now) {
    const double spent = totalExpenses(expenses);
    TripModel::Changes c;
    c.status = TripStatus::completed;
    c.endTime = now;
    c.updatedAt = now;
    c.expenses = expenses;
    c.damages = damages;
    c.actualCashDeposited = cashDeposited;
    // Expenses count as cash accounted for: 1000 expected, 800 deposited and 150 spent leave a
    // shortage of 50. A negative result means more was accounted for than expected.
    c.cashShortage = sums.expectedCash() - cashDeposited - spent;
    c.shortageNote = shortageNote;
    c.totalSales = sums.totalSales;
    c.totalCashCollected = sums.expectedCash();
    c.totalCreditGiven = sums.creditGiven;
    c.totalExpenses = spent;
    c.totalDamageValue = totalDamageValue(damages);
    c.customerCount = sums.customerCount;
    return trip.copyWith(c);
}

}  // namespace tallyvo::trip_close
