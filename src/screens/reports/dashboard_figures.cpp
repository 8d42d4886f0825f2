/*
 * Turns a year's sales, returns, purchases and expenses into month arrays, totals and ranked lists
 * ready to draw. Both routes end in assemble: compute adds up records already in memory, while
 * loadFirst takes month sums from the kept day figures or, failing those, from the database.
 * loadFirst settles the year first, since the later reads depend on it, and may leave the best
 * products empty. addBestProducts must then run on the same Load, because it reads the chosen year
 * and the two flags set there. The axis and bar helpers work only on finished figures.
 */
#include "screens/reports/dashboard_figures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <tuple>
#include <unordered_map>

#include "services/aggregate_totals.h"
#include "services/business_scope.h"
#include "services/day_figures.h"
#include "services/firestore_service.h"
#include "services/service_log.h"
#include "services/sales_by_page.h"
#include "services/period.h"
#include "services/period_totals.h"
#include "utils/formats.h"

namespace tallyvo::dashboard {

namespace {

constexpr const char* kShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kInitial[12] = {"J", "F", "M", "A", "M", "J", "J", "A", "S", "O", "N", "D"};

// Values by id in the order first met, with the last name met.
struct Tally {
    // Positions stored in index stay valid because items is only appended to; top() sorts a copy
    // for that reason.
    std::vector<RankedItem> items;
    std::unordered_map<std::string, std::size_t> index;

    void add(const std::string& id, const std::string& name, double value) {
        // The size before the append is the position the new item will get; for an id already
        // present try_emplace ignores it and returns the old position.
        const auto [it, fresh] = index.try_emplace(id, items.size());
        if (fresh) items.push_back({id, {}, 0.0});
        RankedItem& item = items[it->second];
        item.value += value;
        // Written on each call, so the order in which records are fed in decides the name, and an
        // empty name met last replaces an earlier one.
        item.name = name;
    }
    std::vector<RankedItem> top() const {
        std::vector<RankedItem> list = items;
        // The stable sort leaves equal values in the order first met. Nothing is filtered by sign,
        // so with fewer than eight positive items one whose returns exceed its sales can still be
        // listed with a negative value.
        std::stable_sort(list.begin(), list.end(),
                         [](const RankedItem& a, const RankedItem& b) { return a.value > b.value; });
        if (list.size() > 8) list.resize(8);
        for (auto& i : list)
            if (i.name.empty()) i.name = "Unknown";
        return list;
    }
};

double highest(const Months& m) { return *std::max_element(m.begin(), m.end()); }

}  // namespace

std::vector<int> yearList(const std::set<int>& years, int currentYear) {
    if (years.empty()) return {currentYear};
    // The set iterates upwards, so reading it backwards gives newest first, which chooseYear
    // relies on when it falls back to the front.
    return {years.rbegin(), years.rend()};
}

int chooseYear(const std::vector<int>& years, int wanted) {
    // An empty list accepts the wanted year as it is, which also keeps front() below from being
    // called on nothing. With 2024 and 2023 listed, wanting 2020 gives 2024.
    if (years.empty() || std::find(years.begin(), years.end(), wanted) != years.end()) return wanted;
    return years.front();
}

std::vector<int> comparisonYears(const std::vector<int>& years) {
    std::vector<int> ascending(years.begin(), years.end());
    std::sort(ascending.begin(), ascending.end());
    // The oldest years are at the front after sorting, so 2021 to 2024 becomes 2022, 2023, 2024.
    if (ascending.size() > 3) ascending.erase(ascending.begin(), ascending.end() - 3);
    return ascending;
}

namespace {

// The year's sales by month, gross of returns, and what returns took back.
struct YearSales {
    Months sales{};
    Months returns{};
    std::array<int, 12> counts{};
};

// Expects gross sales in ys and nets them itself, whereas sums.otherYearsSales must arrive already
// net. Passing net sales for the shown year would take its returns off twice.
Figures assemble(const YearSales& ys, std::vector<RankedItem> topProducts, std::vector<RankedItem> topCustomers,
                 const MonthSums& sums, const std::vector<int>& years, int year) {
    Figures f;
    f.year = year;
    f.years = years;
    for (int y : comparisonYears(years)) {
        const auto other = sums.otherYearsSales.find(y);
        // The shown year gets zeros here and is filled in the month loop below; a comparison year
        // missing from the sums stays at zero rather than dropping out of the chart.
        f.yearlySales[y] = y != year && other != sums.otherYearsSales.end() ? other->second : Months{};
    }
    // Stays null when the shown year is not among the three newest, for example 2021 with records
    // up to 2024; the comparison then leaves it out.
    Months* shownYear = nullptr;
    if (const auto it = f.yearlySales.find(year); it != f.yearlySales.end()) shownYear = &it->second;
    for (int m = 0; m < 12; ++m) {
        f.sales[m] = ys.sales[m] - ys.returns[m];
        if (shownYear) (*shownYear)[m] = f.sales[m];
        f.returns[m] = ys.returns[m];
        f.totalReturns += ys.returns[m];
        f.counts[m] = ys.counts[m];
    }
    f.purchases = sums.purchases;
    const Months& spent = sums.expenses;

    int monthsWithSales = 0;
    int best = 0;
    // Needs the net sales and purchases set above. The strict comparison gives a tie to the
    // earlier month, so a year without sales reports January with 0.
    for (int m = 0; m < 12; ++m) {
        f.profit[m] = f.sales[m] - f.purchases[m] - spent[m];
        f.totalSales += f.sales[m];
        f.totalPurchases += f.purchases[m];
        f.totalExpenses += spent[m];
        f.totalInvoices += f.counts[m];
        if (f.sales[m] > 0) ++monthsWithSales;
        if (f.sales[m] > f.sales[best]) best = m;
    }
    f.netProfit = f.totalSales - f.totalPurchases - f.totalExpenses;
    // Divides by the months with net sales above 0, not by twelve: 300 in one month and 100 in
    // another average 200. The check avoids dividing by zero in an empty year.
    f.avgMonthly = monthsWithSales > 0 ? f.totalSales / monthsWithSales : 0.0;
    f.bestMonthValue = f.sales[best];
    f.bestMonthName = kShort[best];
    f.topProducts = std::move(topProducts);
    f.topCustomers = std::move(topCustomers);
    return f;
}

// A sale's lines add to their products, a return's lines take back.
void addLines(Tally& products, const SalesModel& s) {
    for (const SalesLineItem& l : s.lineItems)
        products.add(l.productId, l.productName, l.quantity * l.unitPrice - l.discount);
}
void addLines(Tally& products, const SalesReturnModel& r) {
    for (const ReturnLineItem& l : r.lineItems)
        products.add(l.productId, l.productName, -(static_cast<double>(l.quantity) * l.unitPrice));
}

}  // namespace

// Records dated outside the year are skipped, so callers may pass more than one year's. Returns
// are added after the sales, so a product or customer found in both takes its name from the
// returns.
Figures computeFromSums(const std::vector<SalesModel>& yearSales, const std::vector<SalesReturnModel>& yearReturns,
                        const MonthSums& sums, const std::vector<int>& years, int year) {
    YearSales ys;
    Tally products;
    Tally customers;
    for (const SalesModel& s : yearSales) {
        if (s.saleDate.year() != year) continue;
        // Dates count months from 1, the arrays from 0.
        const int m = s.saleDate.month() - 1;
        ys.sales[m] += s.totalAmount;
        ys.counts[m] += 1;
        addLines(products, s);
        customers.add(s.customerId, s.customerName, s.totalAmount);
    }
    for (const SalesReturnModel& r : yearReturns) {
        if (r.returnDate.year() != year) continue;
        ys.returns[r.returnDate.month() - 1] += r.totalReturnAmount;
        addLines(products, r);
        customers.add(r.customerId, r.customerName, -r.totalReturnAmount);
    }
    return assemble(ys, products.top(), customers.top(), sums, years, year);
}

Figures compute(const std::vector<SalesModel>& sales, const std::vector<PurchaseModel>& purchases,
                const std::vector<ExpenseModel>& expenses, const std::vector<int>& years, int year,
                const std::vector<SalesReturnModel>& returns) {
    MonthSums sums;
    // Creating the entries first makes the map a filter: the loops below add a record only if its
    // year is already a key, so the shown year and years outside the comparison are passed over.
    for (int y : comparisonYears(years))
        if (y != year) sums.otherYearsSales[y] = Months{};
    for (const SalesModel& s : sales)
        if (const auto it = sums.otherYearsSales.find(s.saleDate.year()); it != sums.otherYearsSales.end())
            it->second[s.saleDate.month() - 1] += s.totalAmount;
    for (const SalesReturnModel& r : returns)
        if (const auto it = sums.otherYearsSales.find(r.returnDate.year()); it != sums.otherYearsSales.end())
            it->second[r.returnDate.month() - 1] -= r.totalReturnAmount;
    for (const PurchaseModel& p : purchases)
        if (p.date.year() == year) sums.purchases[p.date.month() - 1] += p.totalAmount - p.billDiscount;
    for (const ExpenseModel& e : expenses)
        if (e.date.year() == year) sums.expenses[e.date.month() - 1] += e.amount;
    return computeFromSums(sales, returns, sums, years, year);
}

// With a highest bar of 100000 and a lowest profit of -20000 the axis runs from -22000 to 115000
// in steps of 25000. The fallbacks keep top and step above 0 when there are no sales or purchases.
Axis trendAxis(const Figures& f) {
    const double high = std::max(highest(f.sales), highest(f.purchases));
    const double low = *std::min_element(f.profit.begin(), f.profit.end());
    Axis a;
    a.top = high > 0 ? high * 1.15 : 1.0;
    a.bottom = low < 0 ? low * 1.1 : 0.0;
    a.step = std::max(high / 4.0, 1.0);
    return a;
}

// The bottom stays at its default of 0, so a month whose returns exceed its sales does not extend
// this axis downwards.
Axis comparisonAxis(const Figures& f) {
    double high = 0.0;
    for (const auto& [y, months] : f.yearlySales) high = std::max(high, highest(months));
    Axis a;
    a.top = high > 0 ? high * 1.15 : 1.0;
    a.step = std::max(high / 4.0, 1.0);
    return a;
}

double barLength(const std::vector<RankedItem>& list, std::size_t i) {
    double high = 0.0;
    for (const auto& r : list) high = std::max(high, r.value);
    // The index check comes before the element is read, so a position past the end gives 0. Values
    // of 200 and 50 give lengths 1 and 0.25; a negative value gives a negative length.
    return high > 0 && i < list.size() ? list[i].value / high : 0.0;
}

double share(const std::vector<RankedItem>& list, std::size_t i) {
    double sum = 0.0;
    for (const auto& r : list) sum += r.value;
    // Negative values lower the sum too. Listed values of 600, 300 and 100 give the first 60 per
    // cent.
    return sum > 0 && i < list.size() ? list[i].value / sum * 100.0 : 0.0;
}

bool monthHasData(const Figures& f, int month0) { return f.sales[month0] > 0 || f.purchases[month0] > 0; }

std::string shortNum(double value) { return fmt::compact(value, fmt::kCompactAxisCrore); }

std::vector<std::string> axisNums(const std::vector<double>& values) {
    return fmt::axisLabels(values, fmt::kCompactAxisCrore);
}

// Takes a month from 0 to 11 and does not check it, as does monthInitial.
const char* monthShort(int month0) { return kShort[month0]; }
const char* monthInitial(int month0) { return kInitial[month0]; }

Load loadFirst(FirestoreService& db, int wantedYear, int currentYear) {
    Load out;
    out.wantedYear = wantedYear;
    // Month figures from the kept day figures (a few hundred small
    // documents); summed over the records only while they are not kept.
    std::optional<day_figures::Kept> keptAll = day_figures::readKeptRebuilding(db);
    // Moves the months out of keptAll, so from here on they are read through kept; the customers,
    // products and flags of keptAll are untouched and used further down.
    const std::optional<day_figures::Months> kept =
        keptAll ? std::optional<day_figures::Months>(std::move(keptAll->months)) : std::nullopt;
    std::set<int> recordYears;
    if (kept) {
        for (const auto& [ym, s] : *kept)
            if (s.holdsRecords()) recordYears.insert(ym.first);
    } else {
        recordYears = db.getRecordYears();
    }
    const std::vector<int> years = yearList(recordYears, currentYear);
    const int year = chooseYear(years, wantedYear);
    const auto [from, to] = yearRange(year);
    MonthSums sums;
    // Dereferences kept, so it may run only when the day figures are kept; monthTotals checks that
    // first. A month without an entry counts as zero.
    auto keptMonth = [&kept](Book book, int y, int m) {
        PeriodTotal t;
        const auto it = kept->find({y, m});
        if (it == kept->end()) return t;
        const day_figures::Sums& s = it->second;
        switch (book) {
            case Book::sales: return PeriodTotal{s.salesCount, s.sales};
            case Book::returns: return PeriodTotal{s.returnCount, s.returns};
            case Book::purchases: return PeriodTotal{s.purchaseCount, s.purchases};
            case Book::expenses: return PeriodTotal{s.expenseCount, s.expenses};
        }
        return t;
    };
    // Gives the same twelve totals from either source, so the code below need not know which one
    // was used. Kept months are keyed from 1 and land one place lower in the array.
    auto monthTotals = [&](Book book, int y) {
        if (!kept) return tallyvo::monthTotals(db, book, y);
        std::array<PeriodTotal, 12> out;
        for (int m = 1; m <= 12; ++m) out[static_cast<std::size_t>(m - 1)] = keptMonth(book, y, m);
        return out;
    };
    auto months = [&](Book book, int y) {
        Months m{};
        const auto totals = monthTotals(book, y);
        for (std::size_t i = 0; i < m.size(); ++i) m[i] = totals[i].amount;
        return m;
    };
    for (int y : comparisonYears(years))
        if (y != year) {
            Months net = months(Book::sales, y);
            const Months back = months(Book::returns, y);
            for (std::size_t i = 0; i < net.size(); ++i) net[i] -= back[i];
            sums.otherYearsSales[y] = net;
        }
    sums.purchases = months(Book::purchases, year);
    sums.expenses = months(Book::expenses, year);
    // The trips' road expenses (fuel and the like) are the month's expenses
    // too, as profit and loss and the month's closing count them.
    const auto road = tripExpenseMonths(db, year);
    for (std::size_t i = 0; i < sums.expenses.size(); ++i) sums.expenses[i] += road[i].amount;

    YearSales ys;
    // Reads the totals directly instead of through months, which drops the invoice counts needed
    // here. The sales stay gross because assemble subtracts the returns.
    const auto sold = monthTotals(Book::sales, year);
    for (std::size_t i = 0; i < 12; ++i) {
        ys.sales[i] = sold[i].amount;
        ys.counts[i] = static_cast<int>(sold[i].count);
    }
    ys.returns = months(Book::returns, year);

    // The best customers from the year's kept figures by customer (else the
    // database's sums over the year); a listed
    // customer's name is the one on the oldest of his returns of the year,
    // else on his oldest sale of it (the last met reading newest first).
    SalesQuery range;
    range.startDate = from;
    range.endDate = to;
    const Query yearSales = salesListFilter(db, range, std::nullopt);
    const Query yearReturns = businessScoped(db, "sales_returns")
                                  .where("returnDate", ">=", dateText(from))
                                  .where("returnDate", "<=", dateText(to));
    std::map<std::string, double> byCustomer;
    // An entry with a zero count still passes if its amount is at least 0.005 either way: 0.004 is
    // dropped, 0.01 is kept.
    if (keptAll && keptAll->customersKept) {
        // A customer counts once he has a sale or a return in the year, as
        // the sums by customer count him.
        if (const auto it = keptAll->customers.find(year); it != keptAll->customers.end())
            for (const auto& [id, f] : it->second)
                if (f.second > 0 || std::abs(f.first) >= 0.005) byCustomer[id] = f.first;
    } else {
        byCustomer = totalsByText(yearSales.aggregate({{"totalAmount"}, "customerId"}));
        // A customer with returns but no sales in the year gets an entry starting at 0, so 50
        // returned leaves him at -50.
        for (const auto& [id, back] : totalsByText(yearReturns.aggregate({{"totalReturnAmount"}, "customerId"})))
            byCustomer[id] -= back;
    }
    std::vector<RankedItem> customers;
    customers.reserve(byCustomer.size());
    for (const auto& [id, value] : byCustomer) customers.push_back({id, {}, value});
    std::stable_sort(customers.begin(), customers.end(),
                     [](const RankedItem& a, const RankedItem& b) { return a.value > b.value; });
    // Cut before the names are looked up, so the loop below makes at most two small queries for
    // each of eight customers.
    if (customers.size() > 8) customers.resize(8);
    for (auto& c : customers) {
        for (const auto& [q, field] : {std::pair{yearReturns, "returnDate"}, std::pair{yearSales, "saleDate"}}) {
            const QuerySnapshot oldest = q.where("customerId", "==", c.id).orderBy(field).limit(1).get();
            if (oldest.empty()) continue;
            // The first record found settles the name: if its field is absent or not text, the
            // name becomes "Unknown" and the other collection is not tried.
            const Json* name = oldest.docs().front().get("customerName");
            c.name = name != nullptr && name->is_string() ? name->get<std::string>() : std::string();
            break;
        }
        if (c.name.empty()) c.name = "Unknown";
    }
    // Left empty when the months by product are not kept; productsShown tells the caller that
    // addBestProducts still has to fill the list.
    std::vector<RankedItem> products;
    if (keptAll && keptAll->productsKept) products = bestProductsOfMonths(keptAll->products, year);
    out.figures = assemble(ys, std::move(products), std::move(customers), sums, years, year);
    out.productsShown = keptAll && keptAll->productsKept;
    // Books kept before the months by product or the party figures get them once.
    out.monthsToKeep = keptAll && (!keptAll->productsKept || !keptAll->customersKept);
    return out;
}

std::vector<RankedItem> bestProductsOfMonths(
    const std::map<std::pair<int, int>, std::map<std::string, std::pair<std::string, double>>>& months, int year) {
    Tally products;
    for (const auto& [ym, byProduct] : months) {
        if (ym.first != year) continue;
        for (const auto& [id, figures] : byProduct) {
            // Does not use Tally::add, which would overwrite the name with each later month. The
            // map runs from the earliest month on, so the name set at first insertion stays while
            // the amounts add up.
            const auto [it, fresh] = products.index.try_emplace(id, products.items.size());
            if (fresh) products.items.push_back({id, figures.first, 0.0});
            products.items[it->second].value += figures.second;
        }
    }
    return products.top();
}

void addBestProducts(FirestoreService& db, Load& load) {
    // Products already shown are not enough to stop here: if the customer figures are still to be
    // kept, the rebuild below has to run.
    if (load.productsShown && !load.monthsToKeep) return;
    if (load.monthsToKeep) {
        // Once for books kept before the months by product: then read.
        try {
            day_figures::rebuildDays(db);
            // Cleared only once the rebuild has returned; if it throws, the flag stays set, the
            // error is logged and the function carries on without the kept months.
            load.monthsToKeep = false;
            if (const auto kept = day_figures::readKept(db); kept && kept->productsKept) {
                load.figures.topProducts = bestProductsOfMonths(kept->products, load.figures.year);
                load.productsShown = true;
                return;
            }
        } catch (const std::exception& e) {
            logLine(std::string("[Dashboard] The months by product could not be kept: ") + e.what());
        }
    }
    // Reached with products shown when the rebuild failed or left no months by product; the list
    // from loadFirst then stands.
    if (load.productsShown) return;
    // A pass over the year's sales, each decoded as it streams by and let
    // go: the rows the month sums already read. Summing the kept lines
    // instead reads another collection's rows (SQLite 3.40 looks every
    // summed document up), and its planner takes the lines' index by
    // product, so a year's sum reads every line of the business.
    SalesQuery range;
    // Uses the year loadFirst settled on, which can differ from wantedYear, so the products match
    // the other figures.
    std::tie(range.startDate, range.endDate) = yearRange(load.figures.year);
    Tally products;
    // Sales go in before returns, as in computeFromSums, so names resolve alike. The list is
    // assigned only after both reads, so one that throws leaves the earlier list in place.
    forEachSale(db, range, std::nullopt, [&](const SalesModel& s) { addLines(products, s); });
    for (const SalesReturnModel& r : db.getSalesReturnsBetween(*range.startDate, *range.endDate))
        addLines(products, r);
    load.figures.topProducts = products.top();
}

Load load(FirestoreService& db, int wantedYear, int currentYear) {
    Load out = loadFirst(db, wantedYear, currentYear);
    addBestProducts(db, out);
    return out;
}

}  // namespace tallyvo::dashboard
