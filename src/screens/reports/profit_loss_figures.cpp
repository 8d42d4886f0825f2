/*
 * Turns sales, returns, purchases and expenses into profit and loss rows by month or by year. The
 * books first become a Ledger of amounts with a year and month, one entry per record from ledgerOf
 * or one per month and book from ledgerOfMonths and load, and monthly and yearly add up either
 * kind alike. Returns are taken off revenue, gross profit is revenue less purchases, and net
 * profit takes off the expenses too. load has to settle the ledger's years before it adds the trip
 * expenses, which are read year by year.
 */
#include "screens/reports/profit_loss_figures.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "services/aggregate_totals.h"
#include "services/business_scope.h"
#include "services/firestore_service.h"
#include "services/period.h"
#include "services/period_totals.h"
#include "utils/formats.h"

namespace tallyvo::profit_loss {

namespace {

constexpr const char* kNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kShortNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The day is dropped since no report goes finer than a month, and the entry's count keeps its
// default.
Entry entryOf(const DateTime& d, double amount) { return {d.year(), d.month(), amount}; }

// Adds the entries that `take` accepts to the row.
template <class Take>
void fill(Row& row, const Ledger& l, Take take) {
    // The comma keeps both sums under the one if; with a semicolon the count would take in entries
    // that were not accepted.
    for (const Entry& e : l.sales)
        if (take(e)) row.revenue += e.amount, row.salesCount += static_cast<int>(e.count);
    for (const Entry& e : l.returns)
        if (take(e)) row.revenue -= e.amount, row.returns += e.amount;
    for (const Entry& e : l.purchases)
        if (take(e)) row.purchases += e.amount, row.purchaseCount += static_cast<int>(e.count);
    for (const Entry& e : l.expenses)
        if (take(e)) row.expenses += e.amount, row.expenseCount += static_cast<int>(e.count);
    // Trip sums join the expenses, but their count stays apart so that expenseCountText can name
    // the trips separately.
    for (const Entry& e : l.tripExpenses)
        if (take(e)) row.expenses += e.amount, row.tripCount += static_cast<int>(e.count);
    // Worked out once all lists are in. Sales of 1000, returns of 100, purchases of 600 and
    // expenses of 200 give a revenue of 900, a gross profit of 300 and a net profit of 100.
    row.grossProfit = row.revenue - row.purchases;
    row.netProfit = row.revenue - row.purchases - row.expenses;
}

// Adds the profits as they stand on the rows, so each row must have its own worked out first.
Row sum(const std::vector<Row>& rows, std::string label, const DateTime& date) {
    Row t;
    t.label = std::move(label);
    t.periodStart = date;
    for (const Row& r : rows) {
        t.revenue += r.revenue;
        t.returns += r.returns;
        t.purchases += r.purchases;
        t.expenses += r.expenses;
        t.grossProfit += r.grossProfit;
        t.netProfit += r.netProfit;
        t.salesCount += r.salesCount;
        t.purchaseCount += r.purchaseCount;
        t.expenseCount += r.expenseCount;
        t.tripCount += r.tripCount;
    }
    return t;
}

}  // namespace

Ledger ledgerOf(const std::vector<SalesModel>& sales, const std::vector<SalesReturnModel>& returns,
                const std::vector<PurchaseModel>& purchases, const std::vector<ExpenseModel>& expenses,
                int currentYear) {
    Ledger l;
    std::set<int> years;
    l.sales.reserve(sales.size());
    for (const SalesModel& s : sales) {
        l.sales.push_back(entryOf(s.saleDate, s.totalAmount));
        years.insert(s.saleDate.year());
    }
    for (const SalesReturnModel& r : returns) {
        l.returns.push_back(entryOf(r.returnDate, r.totalReturnAmount));
        years.insert(r.returnDate.year());
    }
    l.purchases.reserve(purchases.size());
    for (const PurchaseModel& p : purchases) {
        // A purchase counts net of its bill discount: 1000 with 50 off enters as 950.
        l.purchases.push_back(entryOf(p.date, p.totalAmount - p.billDiscount));
        years.insert(p.date.year());
    }
    l.expenses.reserve(expenses.size());
    for (const ExpenseModel& e : expenses) {
        l.expenses.push_back(entryOf(e.date, e.amount));
        years.insert(e.date.year());
    }
    // Books without a record still get one year, so the yearly report has a row to show.
    if (years.empty()) years.insert(currentYear);
    // The set runs upwards and is read backwards, which puts the newest year first; chooseYear
    // falls back on that first place.
    l.years.assign(years.rbegin(), years.rend());
    return l;
}

Ledger ledgerOfMonths(const day_figures::Months& months, int currentYear) {
    Ledger l;
    std::set<int> years;
    for (const auto& [ym, s] : months) {
        const auto [y, m] = ym;
        // The test is on the count, not the amount, so a month whose sales add up to zero still
        // brings its number of sales.
        if (s.salesCount > 0) l.sales.push_back({y, m, s.sales, s.salesCount});
        if (s.returnCount > 0) l.returns.push_back({y, m, s.returns, s.returnCount});
        if (s.purchaseCount > 0) l.purchases.push_back({y, m, s.purchases, s.purchaseCount});
        if (s.expenseCount > 0) l.expenses.push_back({y, m, s.expenses, s.expenseCount});
        if (s.holdsRecords()) years.insert(y);
    }
    if (years.empty()) years.insert(currentYear);
    l.years.assign(years.rbegin(), years.rend());
    return l;
}

namespace {

// A closed trip's expenses (fuel and the like) are the expenses of the month
// it closed in, as the month's closing counts them: one sum a month by the
// database (counted as the trips closed that month).
void addTripExpenses(const FirestoreService& db, Ledger& l) {
    // Only years already in the ledger are asked for; trips add no year of their own.
    for (const int y : l.years) {
        const auto months = tripExpenseMonths(db, y);
        // January is at index 0, hence m - 1. A month whose trips add up to nothing is left out
        // together with its trip count.
        for (int m = 1; m <= 12; ++m)
            if (const PeriodTotal& t = months[static_cast<std::size_t>(m - 1)]; t.amount > 0)
                l.tripExpenses.push_back({y, m, t.amount, t.count});
    }
}

Ledger loadBooks(FirestoreService& db, int currentYear) {
    // A few hundred day documents, not every record of the books.
    if (const auto months = day_figures::readMonthsRebuilding(db)) return ledgerOfMonths(*months, currentYear);
    Ledger l;
    const std::set<int> years = db.getRecordYears();
    l.years.assign(years.rbegin(), years.rend());
    // Only the ledger's list gets the current year. The loop below goes over the set, which is
    // still empty, so no totals are asked for.
    if (l.years.empty()) l.years.push_back(currentYear);
    const std::pair<Book, std::vector<Entry>*> books[] = {
        {Book::sales, &l.sales}, {Book::returns, &l.returns}, {Book::purchases, &l.purchases},
        {Book::expenses, &l.expenses}};
    // Reached when the day figures give no months: one call per book and year, so three years take
    // twelve. The pointers lead into the ledger's own lists, which the entries go straight into.
    for (int y : years)
        for (const auto& [book, entries] : books) {
            const auto months = monthTotals(db, book, y);
            for (int m = 1; m <= 12; ++m)
                if (const PeriodTotal& t = months[static_cast<std::size_t>(m - 1)]; t.count > 0)
                    entries->push_back({y, m, t.amount, t.count});
        }
    return l;
}

}  // namespace

Ledger load(FirestoreService& db, int currentYear) {
    Ledger l = loadBooks(db, currentYear);
    addTripExpenses(db, l);
    return l;
}

int chooseYear(const std::vector<int>& years, int wanted) {
    // An empty list gives back the year wanted. With 2025 and 2023 listed, a wish for 2024 gives
    // 2025, the first.
    if (years.empty() || std::find(years.begin(), years.end(), wanted) != years.end()) return wanted;
    return years.front();
}

Report monthly(const Ledger& ledger, int year) {
    Report r;
    // All twelve rows are made up front, so a month without entries shows zeros and each entry
    // finds its row by month number.
    r.rows.resize(12);
    for (int m = 1; m <= 12; ++m) {
        Row& row = r.rows[static_cast<std::size_t>(m - 1)];
        row.label = kNames[m - 1];
        row.periodStart = DateTime::local(year, m, 1);
    }
    // One pass over each list: every entry of the year lands in its month.
    auto add = [&](const std::vector<Entry>& list, double Row::*amount, int Row::*count) {
        for (const Entry& e : list) {
            // The month test also guards the index below: month 0 would become -1 and wrap to a
            // huge position in the cast.
            if (e.year != year || e.month < 1 || e.month > 12) continue;
            Row& row = r.rows[static_cast<std::size_t>(e.month - 1)];
            row.*amount += e.amount;
            row.*count += static_cast<int>(e.count);
        }
    };
    // The member pointers tell add which amount and count to raise. Returns need their own loop,
    // as they lower one field, raise another and have no count in the row.
    add(ledger.sales, &Row::revenue, &Row::salesCount);
    for (const Entry& e : ledger.returns) {
        if (e.year != year || e.month < 1 || e.month > 12) continue;
        Row& row = r.rows[static_cast<std::size_t>(e.month - 1)];
        row.revenue -= e.amount;
        row.returns += e.amount;
    }
    add(ledger.purchases, &Row::purchases, &Row::purchaseCount);
    add(ledger.expenses, &Row::expenses, &Row::expenseCount);
    add(ledger.tripExpenses, &Row::expenses, &Row::tripCount);
    // The profits wait until the last list is in, because returns and trips still change revenue
    // and expenses.
    for (Row& row : r.rows) {
        row.grossProfit = row.revenue - row.purchases;
        row.netProfit = row.revenue - row.purchases - row.expenses;
    }
    r.total = sum(r.rows, "Total " + std::to_string(year), DateTime::local(year, 1, 1));
    return r;
}

Report yearly(const Ledger& ledger, const DateTime& now) {
    Report r;
    // Rows follow the order of the ledger's years. An entry of a year not listed lands in no row
    // and so not in the total either, which is summed from the rows.
    for (int y : ledger.years) {
        Row row;
        row.label = std::to_string(y);
        row.periodStart = DateTime::local(y, 1, 1);
        fill(row, ledger, [y](const Entry& e) { return e.year == y; });
        r.rows.push_back(std::move(row));
    }
    r.total = sum(r.rows, "All Years", now);
    return r;
}

std::string expenseCountText(const Row& row) {
    std::string text = std::to_string(row.expenseCount) + (row.expenseCount == 1 ? " expense" : " expenses");
    // One expense and two trips read "1 expense · 2 trips"; without trips the second part is left
    // off.
    if (row.tripCount > 0) text += " · " + std::to_string(row.tripCount) + (row.tripCount == 1 ? " trip" : " trips");
    return text;
}

std::optional<std::string> marginText(const Row& row) {
    // Without positive revenue there is no percentage to give. A net profit of 100 on a revenue of
    // 900 gives "11.1", the percent sign being left to the caller.
    if (!(row.revenue > 0)) return std::nullopt;
    return fmt::fixed(row.netProfit / row.revenue * 100.0, 1);
}

bool showChart(const std::vector<Row>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.active(); });
}

Scale chartScale(const std::vector<Row>& rows) {
    double high = 0.0;
    // Net profit counts by its size, so a deep loss stretches the scale as a gain would.
    for (const Row& r : rows) high = std::max({high, r.revenue, r.purchases, std::fabs(r.netProfit)});
    Scale s;
    // A highest value of 3000 gives a top of 3600 and a step of 750. When all is zero, both become
    // 1, so neither the axis nor its step is ever zero.
    s.top = high > 0 ? high * 1.2 : 1.0;
    s.step = std::max(high / 4.0, 1.0);
    return s;
}

// The month must be 1 to 12, as it is used as an index unchecked; the same holds for the short
// names.
const char* monthName(int month) { return kNames[month - 1]; }
const char* monthShortName(int month) { return kShortNames[month - 1]; }

}  // namespace tallyvo::profit_loss
