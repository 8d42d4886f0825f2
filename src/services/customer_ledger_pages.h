#pragma once
// One customer's ledger read a page at a time, newest first: his sales,
// receipts and returns (whoever took them), each by its own date
// (services/dated_pages.h), merged as pages are asked for, with his
// opening row in its place. Each row's running balance is worked back from
// the balance at the end of the shown period, which the database sums from
// his records (by business, customer and date), so a page costs what it
// shows and the balances run on across pages. The shown rows' figures are
// summed by the database too.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "models/customer_model.h"
#include "services/dated_pages.h"
#include "utils/account_ledger.h"
#include "utils/customer_ledger.h"

namespace tallyvo {

class FirestoreService;

// The running balance of his ledger just before `before` (the sum of every
// row dated earlier); with none, his closing balance.
double customerBalanceBefore(const FirestoreService& fs, const CustomerModel& customer,
                             const std::optional<DateTime>& before);

// What the rows passing the filter add up to, and how many they are.
struct CustomerLedgerTotals {
    ledger::Totals shown;
    std::int64_t entries = 0;
};
CustomerLedgerTotals customerLedgerTotals(const FirestoreService& fs, const CustomerModel& customer,
                                          const CustomerLedgerFilter& filter);

// The statement's opening and closing balance around the filter's period
// (ledger::accountBalances, from the database's sums).
ledger::AccountBalances customerAccountBalances(const FirestoreService& fs, const CustomerModel& customer,
                                                const CustomerLedgerFilter& filter);

// One pass down his ledger under the filter, newest first. Not for two
// threads at once.
class CustomerLedgerPages {
public:
    CustomerLedgerPages(CustomerModel customer, CustomerLedgerFilter filter);

    // The next `size` (at least 1) rows that pass, each with the running
    // balance of the whole ledger; rows of one instant come in the reverse
    // of the order the whole ledger adds them (a sale's cash row before it).
    std::vector<CustomerLedgerEntry> next(const FirestoreService& fs, int size);
    bool done() const;

private:
    struct Source {
        int rank = 0;  // among rows of one instant, the higher comes first
        std::deque<std::vector<CustomerLedgerEntry>> records;  // each record's rows, newest first
        std::optional<DateCursor> cursor;
        bool exhausted = false;
    };
    void refill(const FirestoreService& fs, std::size_t which, int size);

    CustomerModel customer_;
    CustomerLedgerFilter filter_;
    std::vector<Source> sources_;  // sales, receipts, returns, the opening row
    std::optional<double> balance_;  // after the next row to place
    std::deque<CustomerLedgerEntry> ready_;
};

}  // namespace tallyvo
