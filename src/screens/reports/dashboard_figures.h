#pragma once
// The owner's year at a glance: monthly sales (net of the sales returns
// dated in the month), purchases (net of the bill
// discount), profit and invoice counts, the year's totals, the average and
// best month, the eight best products and customers, and the monthly sales
// of the newest years for the comparison chart. Plain functions over the
// year's sales and monthly sums; the screen only draws them.

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "models/expense_model.h"
#include "models/purchase_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"

namespace tallyvo {
class FirestoreService;
}

namespace tallyvo::dashboard {

using Months = std::array<double, 12>;

struct RankedItem {
    std::string id;
    std::string name;
    double value = 0.0;
};

struct Figures {
    int year = 0;
    std::vector<int> years;  // every year holding a record, newest first
    Months sales{};    // net of the month's returns
    Months returns{};  // what the month's sales returns took back
    Months purchases{};
    Months profit{};
    std::array<int, 12> counts{};
    std::vector<RankedItem> topProducts;   // at most eight, highest first
    std::vector<RankedItem> topCustomers;  // at most eight, highest first
    // Monthly sales of the comparison years (the three newest of `years`).
    std::map<int, Months> yearlySales;
    double totalSales = 0.0;  // net of returns
    double totalReturns = 0.0;
    double totalPurchases = 0.0;
    double totalExpenses = 0.0;
    double netProfit = 0.0;
    double avgMonthly = 0.0;
    double bestMonthValue = 0.0;
    std::string bestMonthName;
    int totalInvoices = 0;
};

// The years newest first; the current year alone when there is none.
std::vector<int> yearList(const std::set<int>& years, int currentYear);
// The year shown: the wanted one when it holds records, else the newest.
int chooseYear(const std::vector<int>& years, int wanted);
// The years of the comparison chart: at most the three newest, oldest first.
std::vector<int> comparisonYears(const std::vector<int>& years);

// The monthly figures that need no line of a record: what the database
// sums for a load, or what records add up to.
struct MonthSums {
    Months purchases{};  // net of the bill discount
    Months expenses{};
    // The monthly sales of the comparison years other than the one shown,
    // net of their returns.
    std::map<int, Months> otherYearsSales;
};

// Every figure for `year` from its sales and returns (their lines give the
// best products: a returned line takes its amount back from its product,
// a return its total from its customer) and the sums. Sales are taken in
// the order given (newest first as read), so a product's or customer's
// name is the one met last.
Figures computeFromSums(const std::vector<SalesModel>& yearSales, const std::vector<SalesReturnModel>& yearReturns,
                        const MonthSums& sums, const std::vector<int>& years, int year);
// The same from every record read: the sums are added up from them.
Figures compute(const std::vector<SalesModel>& sales, const std::vector<PurchaseModel>& purchases,
                const std::vector<ExpenseModel>& expenses, const std::vector<int>& years, int year,
                const std::vector<SalesReturnModel>& returns = {});

struct Axis {
    double bottom = 0.0;
    double top = 1.0;
    double step = 1.0;
};
// Sales and purchases up to 1.15 x the highest; down to 1.1 x the lowest
// profit when a month is in loss.
Axis trendAxis(const Figures& f);
// The comparison chart: 0 up to 1.15 x the highest monthly sales drawn.
Axis comparisonAxis(const Figures& f);

// A bar's length: its value over the list's highest (0 when that is not above 0).
double barLength(const std::vector<RankedItem>& list, std::size_t i);
// A listed customer's share of the listed customers' sum, in per cent.
double share(const std::vector<RankedItem>& list, std::size_t i);
// A month has data when its sales or purchases are above 0.
bool monthHasData(const Figures& f, int month0);

// "1.0Cr", "2.5L", "100K", "999", "-250000": the axes' compact amounts.
std::string shortNum(double value);
// The labels of one value axis of the business charts ("1.0Cr", "2.5L", "-1.2L").
std::vector<std::string> axisNums(const std::vector<double>& values);
// "Jan" ... "Dec", and the axes' initials "J" ... "D".
const char* monthShort(int month0);
const char* monthInitial(int month0);

// What one load reads for a year, and its figures.
struct Load {
    int wantedYear = 0;
    Figures figures;
    // The best products came with the rest, from the months' kept figures.
    bool productsShown = false;
    // The days are kept but not yet the months by product or the party
    // figures (services/day_figures.h): addBestProducts has them kept once.
    bool monthsToKeep = false;
};
// Every figure of the year through the data service: loadFirst, then
// addBestProducts. A failed read raises.
Load load(FirestoreService& db, int wantedYear, int currentYear);
// Every figure from the kept day and month figures and the database's sums
// by customer, so the page shows at once whatever the year holds; the best
// products too, unless the months' figures are not kept (then
// `productsShown` is false and addBestProducts follows).
Load loadFirst(FirestoreService& db, int wantedYear, int currentYear);
// The best products of the loaded year when loadFirst could not give
// them: books whose days are kept get their months by product once (then
// read), else a pass over the year's sale lines. Nothing to do when it did.
void addBestProducts(FirestoreService& db, Load& load);
// The year's best products from the months' kept figures: amounts added
// over its months, each name the one of the earliest month holding it.
std::vector<RankedItem> bestProductsOfMonths(
    const std::map<std::pair<int, int>, std::map<std::string, std::pair<std::string, double>>>& months, int year);

}  // namespace tallyvo::dashboard
