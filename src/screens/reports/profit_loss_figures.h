#pragma once
// The profit and loss report: one row per month of a year, or per year that
// holds records, with revenue net of sales returns, purchases (a bill counts its payable amount,
// total less bill discount), expenses, gross and net profit and the counts,
// and the total row. Plain functions; the screen only draws them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/expense_model.h"
#include "models/purchase_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "services/day_figures.h"

namespace tallyvo {
class FirestoreService;
}

namespace tallyvo::profit_loss {

// One dated amount: what the report keeps of a record, or the sum of a
// month's records.
struct Entry {
    int year = 0;
    int month = 0;  // 1..12
    double amount = 0.0;
    std::int64_t count = 1;  // the records it stands for
};

// The business's records as the report keeps them, and the years they hold.
struct Ledger {
    std::vector<Entry> sales;
    std::vector<Entry> returns;  // sales returns, by their return date
    std::vector<Entry> purchases;
    std::vector<Entry> expenses;
    // What the trips closed in a month spent on the road: expenses too,
    // counted as trips, not as expense records.
    std::vector<Entry> tripExpenses;
    std::vector<int> years;  // newest first; the current year alone when empty
};

Ledger ledgerOf(const std::vector<SalesModel>& sales, const std::vector<SalesReturnModel>& returns,
                const std::vector<PurchaseModel>& purchases, const std::vector<ExpenseModel>& expenses,
                int currentYear);
// The same from the day figures the postings keep, summed by month.
Ledger ledgerOfMonths(const day_figures::Months& months, int currentYear);
// The years holding records, and each one's months of sales, purchases and
// expenses (one entry a month that holds records): read from the kept day
// figures, or summed by the database while they are not kept; the trips
// closed in a month add their road expenses (`tripExpenses`), as the
// month's closing and the dashboard count them; a failed read raises.
Ledger load(FirestoreService& db, int currentYear);

struct Row {
    std::string label;
    DateTime periodStart;
    double revenue = 0.0;  // sales less the returns of the period
    double returns = 0.0;  // what the period's sales returns took back
    double purchases = 0.0;
    double expenses = 0.0;  // expense records and the trips' road expenses
    double grossProfit = 0.0;
    double netProfit = 0.0;
    int salesCount = 0;
    int purchaseCount = 0;
    int expenseCount = 0;  // expense records
    int tripCount = 0;     // trips closed whose road expenses count

    // Something was sold, bought or spent.
    bool active() const { return revenue > 0 || returns > 0 || purchases > 0 || expenses > 0; }
    bool isProfit() const { return netProfit >= 0; }
};

struct Report {
    std::vector<Row> rows;
    Row total;
};

// The year shown: the wanted one when it holds records, else the newest.
int chooseYear(const std::vector<int>& years, int wanted);
// January to December of `year`, and "Total <year>".
Report monthly(const Ledger& ledger, int year);
// One row per year of the ledger, newest first, and "All Years" dated `now`.
Report yearly(const Ledger& ledger, const DateTime& now);

// "51 expenses", or "51 expenses · 496 trips" when trips' road expenses count.
std::string expenseCountText(const Row& row);

// Net over revenue in per cent with one decimal ("20.0"); none without revenue.
std::optional<std::string> marginText(const Row& row);

// The bar chart: shown when a row is active; its top is 1.2 x the largest
// revenue, purchases or net (as a size) of the rows, its grid step a
// quarter of that largest value, at least 1.
bool showChart(const std::vector<Row>& rows);
struct Scale {
    double top = 1.0;
    double step = 1.0;
};
Scale chartScale(const std::vector<Row>& rows);

// "January", and "Jan" for the chart.
const char* monthName(int month);
const char* monthShortName(int month);

}  // namespace tallyvo::profit_loss
