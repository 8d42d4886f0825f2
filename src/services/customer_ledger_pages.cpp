/*
 * Builds a customer's ledger from database sums and from pages of his records. The balance and
 * totals functions add up each kind of record over a date range, while CustomerLedgerPages merges
 * the kinds by date, newest first. Its first page starts from the summed balance at the end of the
 * period, and each row placed takes its own effect off again for the row below. Sums and pages
 * share the same range queries and opening row test, so their figures agree only while both keep
 * using them.
 */
#include "services/customer_ledger_pages.h"

#include <cmath>
#include <stdexcept>

#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "services/aggregate_totals.h"
#include "services/business_scope.h"
#include "services/period.h"

namespace tallyvo {

namespace {

// The ledger's sources, in the order of the tables below.
enum LedgerSource : std::size_t { kSaleRows = 0, kReceiptRows = 1, kReturnRows = 2, kOpeningRow = 3 };

// Both tables are indexed by LedgerSource. The opening row has no collection, so kOpeningRow must
// not reach ledgerRecordsOf.
constexpr const char* kLedgerCollections[] = {"sales", "receipts", "sales_returns"};
constexpr const char* kLedgerDateFields[] = {"saleDate", "receiptDate", "returnDate"};

// The end of the filter's last day (exclusive).
std::optional<DateTime> ledgerEnd(const CustomerLedgerFilter& f) {
    // A filter ending on 10 March gives 11 March 00:00, so the whole last day is included.
    return f.to ? std::optional(f.to->startOfDay().addDays(1)) : std::nullopt;
}
std::optional<DateTime> ledgerStart(const CustomerLedgerFilter& f) {
    return f.from ? std::optional(f.from->startOfDay()) : std::nullopt;
}

// His records of one kind dated in [from, before).
Query ledgerRecordsOf(const FirestoreService& fs, std::size_t which, const CustomerModel& customer,
                const std::optional<DateTime>& from, const std::optional<DateTime>& before) {
    Query q = businessScoped(fs, kLedgerCollections[which]).where("customerId", "==", customer.id);
    if (from) q = q.where(kLedgerDateFields[which], ">=", dateText(*from));
    // Up to its last microsecond, as the periods' ranges end.
    if (before) q = q.where(kLedgerDateFields[which], "<=", dateText(before->addMicros(-1)));
    return q;
}

struct LedgerSum {
    double sum = 0.0;
    std::int64_t count = 0;
};
LedgerSum ledgerSum(const Query& q, const char* field) {
    const auto groups = q.aggregate({{field}, std::nullopt});
    // No group means no record matched, which counts as zero.
    if (groups.empty()) return {};
    return {groups.front().sums.at(0), groups.front().count};
}

// Each kind's rows in [from, before): what they add to the debit and the
// credit, and how many rows they are.
struct LedgerKindSums {
    LedgerSum sales, cash, receipts, credited, returns;
};
LedgerKindSums ledgerKindSums(const FirestoreService& fs, const CustomerModel& c, const std::optional<DateTime>& from,
                  const std::optional<DateTime>& before, bool rowsCounted) {
    LedgerKindSums k;
    const Query sales = ledgerRecordsOf(fs, kSaleRows, c, from, before);
    k.sales = ledgerSum(sales, "totalAmount");
    // Narrowed to sales that took cash, so the count is of cash rows and not of all sales.
    k.cash = ledgerSum(sales.where("cashReceived", ">", 0), "cashReceived");
    k.receipts = ledgerSum(ledgerRecordsOf(fs, kReceiptRows, c, from, before), "amount");
    const Query returns = ledgerRecordsOf(fs, kReturnRows, c, from, before);
    // Only returns set against the balance change it, but every return is a row. So the sum comes
    // from this query and the row count from the next, which balances skip because they need no
    // counts.
    k.credited = ledgerSum(returns.where("refundMethod", "==", "adjust_balance"), "totalReturnAmount");
    if (rowsCounted) k.returns = ledgerSum(returns, "totalReturnAmount");
    return k;
}

// The start is inclusive and the end exclusive, like the record ranges. A zero opening balance
// makes no row.
bool openingRowWithin(const CustomerModel& c, const std::optional<DateTime>& from, const std::optional<DateTime>& before) {
    return c.openingBalance != 0.0 && (!from || !(c.createdAt < *from)) && (!before || c.createdAt < *before);
}

std::vector<CustomerLedgerEntry> rowsNewestFirst(std::vector<CustomerLedgerEntry> rows) {
    return {rows.rbegin(), rows.rend()};
}

}  // namespace

double customerBalanceBefore(const FirestoreService& fs, const CustomerModel& customer,
                             const std::optional<DateTime>& before) {
    const LedgerKindSums k = ledgerKindSums(fs, customer, std::nullopt, before, false);
    const double opening = openingRowWithin(customer, std::nullopt, before) ? customer.openingBalance : 0.0;
    // Positive means he owes. An opening of 100, sales of 500, cash of 200, receipts of 150 and
    // credited returns of 50 leave 200.
    return opening + k.sales.sum - k.cash.sum - k.receipts.sum - k.credited.sum;
}

CustomerLedgerTotals customerLedgerTotals(const FirestoreService& fs, const CustomerModel& customer,
                                          const CustomerLedgerFilter& filter) {
    using T = CustomerLedgerType;
    const auto from = ledgerStart(filter);
    const auto before = ledgerEnd(filter);
    const LedgerKindSums k = ledgerKindSums(fs, customer, from, before, true);
    const auto wanted = [&](T type) { return !filter.type || *filter.type == type; };
    CustomerLedgerTotals out;
    // A negative opening balance is shown as a credit of its size: -80 adds 80 to the credit side.
    if (wanted(T::openingBalance) && openingRowWithin(customer, from, before)) {
        (customer.openingBalance > 0 ? out.shown.debit : out.shown.credit) += std::abs(customer.openingBalance);
        ++out.entries;
    }
    // The comma keeps both additions under the one condition; a semicolon there would count the
    // rows whatever the type.
    if (wanted(T::sale)) out.shown.debit += k.sales.sum, out.entries += k.sales.count;
    if (wanted(T::cashAtSale)) out.shown.credit += k.cash.sum, out.entries += k.cash.count;
    if (wanted(T::receipt)) out.shown.credit += k.receipts.sum, out.entries += k.receipts.count;
    if (wanted(T::salesReturn)) out.shown.credit += k.credited.sum, out.entries += k.returns.count;
    return out;
}

ledger::AccountBalances customerAccountBalances(const FirestoreService& fs, const CustomerModel& customer,
                                                const CustomerLedgerFilter& filter) {
    ledger::AccountBalances b{customer.openingBalance, 0.0};
    // Without a start date the opening is the customer's stored figure, whenever he was created.
    // The filter's type plays no part in either balance.
    if (filter.from) b.opening = customerBalanceBefore(fs, customer, ledgerStart(filter));
    b.closing = customerBalanceBefore(fs, customer, ledgerEnd(filter));
    return b;
}

CustomerLedgerPages::CustomerLedgerPages(CustomerModel customer, CustomerLedgerFilter filter)
    : customer_(std::move(customer)), filter_(std::move(filter)), sources_(4) {
    // The whole ledger adds the opening row, sales, receipts, returns in
    // this order; newest first reverses it.
    sources_[kSaleRows].rank = 1;
    sources_[kReceiptRows].rank = 2;
    sources_[kReturnRows].rank = 3;
    sources_[kOpeningRow].rank = 0;
    // Marked exhausted from the start so that next never calls refill for it; its one possible
    // record is queued here.
    sources_[kOpeningRow].exhausted = true;
    if (openingRowWithin(customer_, ledgerStart(filter_), ledgerEnd(filter_)))
        if (auto row = openingLedgerRow(customer_)) sources_[kOpeningRow].records.push_back({std::move(*row)});
}

// Fetches one kind's next older page. Each document stays together as one record, and next reads
// the date of a record's first row, so a record must hold at least one.
void CustomerLedgerPages::refill(const FirestoreService& fs, std::size_t which, int size) {
    Source& s = sources_[which];
    const Query base = ledgerRecordsOf(fs, which, customer_, ledgerStart(filter_), ledgerEnd(filter_));
    DocPage page = pageByDate(base, kLedgerDateFields[which], s.cursor, size);
    for (const auto& d : page.docs) {
        std::vector<CustomerLedgerEntry> rows;
        if (which == kSaleRows)
            addSaleLedgerRows(rows, recordOf<SalesModel>(d));
        else if (which == kReceiptRows)
            rows.push_back(receiptLedgerRow(recordOf<ReceiptModel>(d)));
        else
            rows.push_back(returnLedgerRow(recordOf<SalesReturnModel>(d)));
        s.records.push_back(rowsNewestFirst(std::move(rows)));
    }
    s.cursor = page.next;
    // A page without a following cursor is the last of its kind.
    s.exhausted = !page.next.has_value();
}

std::vector<CustomerLedgerEntry> CustomerLedgerPages::next(const FirestoreService& fs, int size) {
    if (size < 1) throw std::invalid_argument("a page holds at least one row");
    // Summed once, on the first call; later pages carry the balance on, so it covers every kind of
    // row even under a type filter.
    if (!balance_) balance_ = customerBalanceBefore(fs, customer_, ledgerEnd(filter_));
    std::vector<CustomerLedgerEntry> out;
    while (static_cast<int>(out.size()) < size) {
        // A sale can give two rows; when the page fills after the first, the second waits here for
        // the next call.
        if (!ready_.empty()) {
            out.push_back(std::move(ready_.front()));
            ready_.pop_front();
            continue;
        }
        // The newest record among the kinds; each kind holds one ahead.
        Source* newest = nullptr;
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            Source& s = sources_[i];
            // Each kind must have its next record loaded before the dates are compared, or a newer
            // one could be passed over.
            if (s.records.empty() && !s.exhausted) refill(fs, i, size);
            if (s.records.empty()) continue;
            if (!newest) {
                newest = &s;
                continue;
            }
            const DateTime& a = s.records.front().front().date;
            const DateTime& b = newest->records.front().front().date;
            // On equal dates the higher rank wins: a receipt (2) comes before a sale (1), and the
            // opening row (0) comes last.
            if (b < a || (!(a < b) && s.rank > newest->rank)) newest = &s;
        }
        // Every kind has run out, so the page comes back short or empty.
        if (!newest) break;
        for (auto& row : newest->records.front()) {
            // A row shows the balance after it. From a closing 300, a receipt of 50 shows 300 and
            // leaves 350 for the row below; a sale of 200 there shows 350 and leaves 150.
            row.balance = *balance_;
            *balance_ -= row.debit - row.credit;
            // A row of another kind still moves the balance of the rows below it.
            if (filter_.passes(row)) ready_.push_back(std::move(row));
        }
        newest->records.pop_front();
    }
    return out;
}

// Can be false with nothing left to show: a kind is known to be exhausted only after a refill, and
// queued records may all fail the filter. Callers must accept an empty page.
bool CustomerLedgerPages::done() const {
    if (!ready_.empty()) return false;
    for (const auto& s : sources_)
        if (!s.records.empty() || !s.exhausted) return false;
    return true;
}

}  // namespace tallyvo
