#pragma once
// The day's figures the postings keep ("daily_stats"/"<business>_<yyyy-mm-dd>"):
// sales ("totalSales", "salesCount", "cashReceived", "creditGiven"), sales
// returns ("totalReturns", "returnCount"), bills ("totalPurchases": total
// less bill discount, "grossPurchases": their totals as stored,
// "purchaseCount"), receipts ("totalReceipts", "receiptCount") and expenses
// ("totalExpenses", "expenseCount") of that calendar day of each record's
// own date. The
// postings add to them after their commit; an edit of a sale or a bill and
// a restore have the days they touch worked out again from the records
// ("refreshDayFigures", "rebuildDayFigures"), so a month's or a year's
// totals are read from a few hundred small documents, never summed over
// its records. No role writes them directly.
//
// Beside the days, each month's sales by product
// ("<business>_products_<yyyy-MM>": "month" and "products", each product id
// mapped to its "amount", quantity x unit price less discount less what the
// month's returns took back, and the "name" its lines carry), which the
// dashboard's best products read: a year is twelve documents, never its
// sale lines. The sale, return and sale edit postings add to them after
// their commit; a rebuild sets them from the records.
//
// Beside them, each year's sales by customer ("<business>_customers_<yyyy>":
// "year" and "customers", each customer id mapped to the "amount" of his
// sales of the year less his returns of it, and "sales", how many), which
// the dashboard's best customers read; and what every sales return took
// back by product ("<business>_returned": "returned", each product id
// mapped to "units" (base units), "amount", "costed" (their cost, as the
// sold line was costed) and "uncosted" (base units of lines sold without a
// cost, costed by whoever reads)), which the product profit report reads.
// The sale, return and sale edit postings add to them after their commit;
// a rebuild sets them from the records.
//
// The mark "<business>_kept" (its "version" at kVersion) says every day of
// the business is kept; until then the reports sum the records and the
// first office page to need them rebuilds them once. Its "productMonths"
// (at kProductMonthsVersion) says the months by product are kept too: books
// kept before them get them once, with the days again, behind the
// dashboard's first figures. Its "partyFigures" (at kPartyFiguresVersion)
// says the days' receipts and gross bills, the years by customer and the
// returned figures are kept: until then their pages sum the records, and
// the dashboard has them kept once as it does the months by product.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <vector>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

class FirestoreService;
class Transaction;
struct SalesModel;
struct SalesReturnModel;

namespace day_figures {

inline constexpr int kVersion = 1;
inline constexpr int kProductMonthsVersion = 1;
inline constexpr int kPartyFiguresVersion = 1;
inline constexpr const char* kCollection = "daily_stats";

struct Sums {
    double sales = 0.0;  // gross of returns
    std::int64_t salesCount = 0;
    double cash = 0.0;
    double credit = 0.0;
    double returns = 0.0;
    std::int64_t returnCount = 0;
    double purchases = 0.0;  // total less bill discount
    double grossPurchases = 0.0;  // totals as stored
    std::int64_t purchaseCount = 0;
    double receipts = 0.0;
    std::int64_t receiptCount = 0;
    double expenses = 0.0;
    std::int64_t expenseCount = 0;

    // Receipts alone make no report's month: they only join the feed's sums.
    bool holdsRecords() const { return salesCount > 0 || returnCount > 0 || purchaseCount > 0 || expenseCount > 0; }
    Sums& operator+=(const Sums& o);
};

// A day document's figures (an absent or non-numeric key counts 0).
Sums sumsOf(const Json& doc);
// The figure keys as a day document holds them.
Json keysOf(const Sums& s);

// "2025-03-05" of a date's local calendar day.
std::string dayText(const DateTime& date);
// Whether the text is a calendar day "yyyy-MM-dd".
bool isDayText(const std::string& text);
// The mark's id, and a day document's id, of a business.
std::string markId(const std::string& businessId);
std::string dayId(const std::string& businessId, const std::string& day);
// A year's document of sales by customer, and the returned figures' document.
std::string customerYearId(const std::string& businessId, int year);
std::string returnedId(const std::string& businessId);

// Whether the mark holds every figure: the days, the months by product and
// the party figures. One document read.
struct MarkState {
    bool days = false;
    bool productMonths = false;
    bool party = false;
};
MarkState readMark(const FirestoreService& fs);
// The feed's figures of every kept day of the business (sales, gross bills,
// receipts and expenses with their counts; the rest 0), summed by the
// database; none unless the days and the party figures are all kept.
std::optional<Sums> readAllDaysSummed(const FirestoreService& fs);

// The figures of the current business's records dated on that calendar
// day, summed by the database.
Sums daySumsFromRecords(const FirestoreService& fs, const std::string& day);
// Every calendar day on which the current business holds a record or a
// day document; a failed read raises.
std::set<std::string> daysToRebuild(const FirestoreService& fs);

// Sets the named days' figures from the records: only days holding records
// or a figure already are written; with markKept, the mark follows. The
// posting bodies of "refreshDayFigures" and "rebuildDayFigures".
// `done` (optional) hears how far it is, 0..1.
void refreshDaysHere(const FirestoreService& fs, const std::set<std::string>& days, bool markKept = false,
                     const std::function<void(double)>& done = {});
// Ask for them where the database is (the server, or in process); failures
// reach the caller.
void refreshDays(const FirestoreService& fs, const std::set<std::string>& days);
// `done` hears how far it is where the books run in process (over the
// shared server the server works it out and tells nothing until the end).
void rebuildDays(const FirestoreService& fs, const std::function<void(double)>& done = {});
// The body of "rebuildDayFigures": every day and month by product, set
// from the records, and the mark that they are kept.
void rebuildDaysHere(const FirestoreService& fs, const std::function<void(double)>& done = {});

// What lines added to one product (a return's lines take back).
struct ProductAmount {
    std::string productId;
    std::string name;
    double amount = 0.0;
};
// A sale's lines (sign -1 takes them back, as an edit does) and a return's.
std::vector<ProductAmount> productAmountsOf(const SalesModel& sale, double sign = 1.0);
std::vector<ProductAmount> productAmountsOf(const SalesReturnModel& salesReturn);
// "2025-03" of a date's local calendar month, and a month document's id.
std::string monthText(const DateTime& date);
std::string productMonthId(const std::string& businessId, const std::string& month);
// The merge write adding the amounts to a month document (names as given).
Json productMonthChanges(const std::string& businessId, const std::string& month,
                         const std::vector<ProductAmount>& amounts, const std::string& now);
// Adds them to the month of `date` once the transaction commits (failures
// are logged, as the day's are).
void addProductsAfter(const FirestoreService& fs, Transaction& t, const DateTime& date,
                      const std::vector<ProductAmount>& amounts) noexcept;
// Every month's products set from the business's sales and returns (each
// product's name the one on its oldest line of the month); months that no
// longer hold one are emptied. The years by customer and the returned
// figures are set in the same pass.
void rebuildProductMonthsHere(const FirestoreService& fs);

// A sale's amount added to (sign 1) or taken back from (sign -1) its
// customer's year, and a return's taken back, once the transaction commits.
void addCustomerAfter(const FirestoreService& fs, Transaction& t, const SalesModel& sale, double sign) noexcept;
void addCustomerAfter(const FirestoreService& fs, Transaction& t, const SalesReturnModel& salesReturn) noexcept;

// What returns took back of one product.
struct Returned {
    double units = 0.0;     // base units
    double amount = 0.0;    // unit price x quantity
    double costed = 0.0;    // cost of the units whose sold line held one
    double uncosted = 0.0;  // base units whose sold line held none
    Returned& operator+=(const Returned& o);
    Returned negated() const { return {-units, -amount, -costed, -uncosted}; }
};
// A return's lines by product, costed as the lines of the sale it names
// (the first line of the product holding a cost).
std::map<std::string, Returned> returnedOf(const SalesReturnModel& salesReturn, const SalesModel& sale);
// Adds them to the returned figures once the transaction commits.
void addReturnedAfter(const FirestoreService& fs, Transaction& t, const std::map<std::string, Returned>& returned) noexcept;
// The kept returned figures by product; none until the party figures are kept.
std::optional<std::map<std::string, Returned>> readReturned(const FirestoreService& fs);

// (year, month) -> that month's figures.
using Months = std::map<std::pair<int, int>, Sums>;
// (year, month) -> product id -> (name, amount).
using ProductMonths = std::map<std::pair<int, int>, std::map<std::string, std::pair<std::string, double>>>;

// year -> customer id -> (amount, sales).
using CustomerYears = std::map<int, std::map<std::string, std::pair<double, std::int64_t>>>;

// Both, as one read of the business's documents gives them.
struct Kept {
    Months months;
    ProductMonths products;
    CustomerYears customers;
    bool productsKept = false;   // false: `products` is not to be read
    bool customersKept = false;  // false: `customers` is not to be read
};
// None while the days are not kept.
std::optional<Kept> readKept(const FirestoreService& fs);
// The same, the days rebuilt once when not kept (the months by product
// with them); books whose days are kept but not their months are returned
// as they are (rebuildDays makes the months; it reads every sale).
std::optional<Kept> readKeptRebuilding(FirestoreService& fs);
// The current business's kept figures by month, read from its day
// documents; none while they are not all kept. A failed read raises.
std::optional<Months> readMonths(const FirestoreService& fs);
// The same, and when they are not kept yet, has them rebuilt once and
// reads again; none when that is refused or fails (the caller sums the
// records instead).
std::optional<Months> readMonthsRebuilding(FirestoreService& fs);

}  // namespace day_figures
}  // namespace tallyvo
