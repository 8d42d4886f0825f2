#pragma once
// The trip report: salesmen's day trips started in a period, what each
// sold and collected, the value of the goods it took out and brought back,
// its profit and cash check, and a banner over the trips shown. Plain
// functions; the screen only draws them.
//
// A trip's cost of goods is every van move of it, each in this trip alone
// (the moves its close named; for a trip closed before closes named them, or
// one still active, its salesman's moves after his previous trip closed
// until it closes that no listed trip names), at what its sales' units cost
// (else today's purchase prices): the loadings less the goods taken off the
// van (office unloads and the close's return). A trip without any loading
// found takes its cost of goods from its sales' lines, costed as a line's
// profit costs them, so its profit is not overstated by goods never counted.
// What customers gave back of its sales comes off the sales and its goods
// off the cost, each on a line of its own. The banner adds the trips' own
// figures, so its total is the sum of the cards.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "models/trip_model.h"
#include "models/user_model.h"
#include "models/van_transaction_model.h"

namespace tallyvo {
class FirestoreService;
}

namespace tallyvo::trip_report {

// Purchase value of a trip's loading and return transactions.
struct TripCosts {
    double loadCost = 0.0;
    double returnCost = 0.0;
    bool loaded = false;    // the trip's loadings were found
    bool returned = false;  // its closing return was found
};

// What customers gave back of the trip's sales.
struct TripReturns {
    double amount = 0.0;  // sales value returned
    double cost = 0.0;    // the returned goods at the trip's costing
};

struct Report {
    std::vector<TripModel> trips;                               // newest start first
    std::vector<UserModel> salesmen;                            // empty for a salesman
    std::map<std::string, std::vector<SalesModel>> tripSales;   // trip id -> sales read, in saleIds order
    std::map<std::string, TripCosts> tripCosts;                 // trip id -> costs
    std::map<std::string, TripReturns> tripReturns;             // trip id -> returns of its sales
};

struct Filter {
    UserModel user;                          // the signed-in user
    std::optional<std::string> salesmanId;   // none: all salesmen (ignored for a salesman)
    DateTime start;                          // earliest start, inclusive
    DateTime end;                            // its whole calendar day included
};

// The salesmen (unless the user is one), the trips of the filter, their
// sales, the value of their van moves and the returns of their sales. A
// trip's sales are read per salesman over his trips' span and matched by
// id; an id that the span does not hold is read on its own (a missing or
// unreadable one is left out). A salesman's moves are read once over his
// listed trips' span (a named move outside it by id), with one limit-1 read
// for the trip before his earliest; products only when a move holds one
// the trip did not sell. Failures of the salesmen, trips or products reach
// the caller.
Report load(FirestoreService& firestore, const Filter& filter);

// Quantity x the price per base unit over the items (0 for an unknown product).
double valuation(const VanTransactionModel& transaction, const std::map<std::string, double>& prices);
// What a base unit of each product cost on the sales' lines (their batch
// slices, first in first out): the value of a trip's load and return, so
// goods are valued as its sales were costed; a product it did not sell is
// valued at today's purchase price.
std::map<std::string, double> unitCostsOfSales(const std::vector<SalesModel>& sales);
// What the sales' lines cost: their batch slices, else cost price x base units.
double costOfSales(const std::vector<SalesModel>& sales);

struct TripFigures {
    // An active trip's totals are only written when it closes: until then
    // its sales and customers are those of the sales read so far.
    double sales = 0.0;        // totalSales, or the sales read while active
    std::size_t customers = 0; // customerCount, or distinct customers read while active
    bool linked = false;       // its loadings were found
    bool returnKnown = false;  // its return was found, or its loadings (nothing back is 0)
    double load = 0.0;
    double returned = 0.0;
    double returns = 0.0;      // sales value its customers gave back
    double returnsCost = 0.0;  // those goods at the trip's costing
    double cogs = 0.0;         // load - return, or the cost of its sales when unlinked
    double netSales = 0.0;     // sales - returns
    double netCogs = 0.0;      // cogs - returnsCost
    double profit = 0.0;       // netSales - netCogs - totalExpenses
    double commission = 0.0;   // of the sales read
    double credit = 0.0;
    double cash = 0.0;
    // Sales counted by how each was settled when made (cash against total),
    // not by the status later receipts or returns gave the invoice.
    std::size_t paidCount = 0;
    std::size_t creditCount = 0;
    std::size_t partialCount = 0;
    std::size_t salesCount = 0;  // ids named, read or not
    bool shortage = false;       // cashShortage above 0.5
    bool hasReturns() const { return returns != 0 || returnsCost != 0; }
};
TripFigures figuresOf(const TripModel& trip, const std::vector<SalesModel>& sales, const TripCosts& costs,
                      const TripReturns& returns = {});
// What the returns of a trip's sales take back: their amount, and their goods
// at the prices its van moves were valued at (`prices`) or, for a trip
// without them, at what their sale lines cost (none).
TripReturns returnsOf(const std::vector<SalesModel>& sales, const std::vector<SalesReturnModel>& returns,
                      const std::map<std::string, double>* prices);
// The figures of a trip of the report (no sales or costs when absent).
TripFigures figuresOf(const Report& report, const TripModel& trip);

struct Banner {
    std::size_t trips = 0;
    double sales = 0.0;
    double commission = 0.0;
    double profit = 0.0;
    double credit = 0.0;
};
Banner bannerOf(const Report& report);

// ---- Texts ----------------------------------------------------------------------

// "Rs.1235", "Rs.-500": whole rupees without separators (tiles, badges, banner).
std::string shortMoney(double value);
// "Rs.1,234.50", "-Rs.500.00" (the breakdown and details).
std::string fullMoney(double value);
// "05 Mar 2025 (2081 Falgun 21)".
std::string dayText(const DateTime& date);
// "<start> (Active)" or "<start> — <end>".
std::string periodText(const TripModel& trip);

// One line of the breakdown of a closed trip.
struct BreakdownRow {
    std::string key;    // stable name for the widget
    std::string label;
    std::string value;
    enum class Tone { plain, indigo, blue, red, purple, teal, green } tone = Tone::plain;
    bool bold = false;
    bool dividerAfter = false;
};
std::vector<BreakdownRow> breakdown(const TripModel& trip, const TripFigures& f);

// "FUEL (Pump 2)" or "FUEL", after two blanks.
std::string expenseLabel(const TripExpense& expense);
// "Rice x3 (torn)", after two blanks.
std::string damageLabel(const TripDamage& damage);
// "Ram Kirana / राम किराना", or the name alone.
std::string customerLabel(const SalesModel& sale);
// Sum of the lines' profit.
double saleProfit(const SalesModel& sale);

}  // namespace tallyvo::trip_report
