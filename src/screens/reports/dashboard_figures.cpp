#include "screens/reports/dashboard_figures.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "services/firestore_service.h"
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
    std::vector<RankedItem> items;
    std::unordered_map<std::string, std::size_t> index;

    void add(const std::string& id, const std::string& name, double value) {
        const auto [it, fresh] = index.try_emplace(id, items.size());
        if (fresh) items.push_back({id, {}, 0.0});
        RankedItem& item = items[it->second];
        item.value += value;
        item.name = name;
    }
    std::vector<RankedItem> top() const {
        std::vector<RankedItem> list = items;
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
    return {years.rbegin(), years.rend()};
}

int chooseYear(const std::vector<int>& years, int wanted) {
    if (years.empty() || std::find(years.begin(), years.end(), wanted) != years.end()) return wanted;
    return years.front();
}

std::vector<int> comparisonYears(const std::vector<int>& years) {
    std::vector<int> ascending(years.begin(), years.end());
    std::sort(ascending.begin(), ascending.end());
    if (ascending.size() > 3) ascending.erase(ascending.begin(), ascending.end() - 3);
    return ascending;
}

Figures computeFromSums(const std::vector<SalesModel>& yearSales, const std::vector<SalesReturnModel>& yearReturns,
                        const MonthSums& sums, const std::vector<int>& years, int year) {
    Figures f;
    f.year = year;
    f.years = years;
    for (int y : comparisonYears(years)) {
        const auto other = sums.otherYearsSales.find(y);
        f.yearlySales[y] = y != year && other != sums.otherYearsSales.end() ? other->second : Months{};
    }
    Months* shownYear = nullptr;
    if (const auto it = f.yearlySales.find(year); it != f.yearlySales.end()) shownYear = &it->second;
    Tally products;
    Tally customers;
    for (const SalesModel& s : yearSales) {
        if (s.saleDate.year() != year) continue;
        const int m = s.saleDate.month() - 1;
        if (shownYear) (*shownYear)[m] += s.totalAmount;
        f.sales[m] += s.totalAmount;
        f.counts[m] += 1;
        for (const SalesLineItem& l : s.lineItems)
            products.add(l.productId, l.productName, l.quantity * l.unitPrice - l.discount);
        customers.add(s.customerId, s.customerName, s.totalAmount);
    }
    for (const SalesReturnModel& r : yearReturns) {
        if (r.returnDate.year() != year) continue;
        const int m = r.returnDate.month() - 1;
        if (shownYear) (*shownYear)[m] -= r.totalReturnAmount;
        f.sales[m] -= r.totalReturnAmount;
        f.returns[m] += r.totalReturnAmount;
        f.totalReturns += r.totalReturnAmount;
        for (const ReturnLineItem& l : r.lineItems)
            products.add(l.productId, l.productName, -(static_cast<double>(l.quantity) * l.unitPrice));
        customers.add(r.customerId, r.customerName, -r.totalReturnAmount);
    }
    f.purchases = sums.purchases;
    const Months& spent = sums.expenses;

    int monthsWithSales = 0;
    int best = 0;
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
    f.avgMonthly = monthsWithSales > 0 ? f.totalSales / monthsWithSales : 0.0;
    f.bestMonthValue = f.sales[best];
    f.bestMonthName = kShort[best];
    f.topProducts = products.top();
    f.topCustomers = customers.top();
    return f;
}

Figures compute(const std::vector<SalesModel>& sales, const std::vector<PurchaseModel>& purchases,
                const std::vector<ExpenseModel>& expenses, const std::vector<int>& years, int year,
                const std::vector<SalesReturnModel>& returns) {
    MonthSums sums;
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

Axis trendAxis(const Figures& f) {
    const double high = std::max(highest(f.sales), highest(f.purchases));
    const double low = *std::min_element(f.profit.begin(), f.profit.end());
    Axis a;
    a.top = high > 0 ? high * 1.15 : 1.0;
    a.bottom = low < 0 ? low * 1.1 : 0.0;
    a.step = std::max(high / 4.0, 1.0);
    return a;
}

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
    return high > 0 && i < list.size() ? list[i].value / high : 0.0;
}

double share(const std::vector<RankedItem>& list, std::size_t i) {
    double sum = 0.0;
    for (const auto& r : list) sum += r.value;
    return sum > 0 && i < list.size() ? list[i].value / sum * 100.0 : 0.0;
}

bool monthHasData(const Figures& f, int month0) { return f.sales[month0] > 0 || f.purchases[month0] > 0; }

std::string shortNum(double value) { return fmt::compact(value, fmt::kCompactAxisCrore); }

std::vector<std::string> axisNums(const std::vector<double>& values) {
    return fmt::axisLabels(values, fmt::kCompactAxisCrore);
}

const char* monthShort(int month0) { return kShort[month0]; }
const char* monthInitial(int month0) { return kInitial[month0]; }

Load load(FirestoreService& db, int wantedYear, int currentYear) {
    Load out;
    out.wantedYear = wantedYear;
    const std::vector<int> years = yearList(db.getRecordYears(), currentYear);
    const int year = chooseYear(years, wantedYear);
    // The chosen year's sales are read for their lines; the rest is summed.
    SalesQuery q;
    std::tie(q.startDate, q.endDate) = yearRange(year);
    const std::vector<SalesModel> sales = db.getSales(q);
    const std::vector<SalesReturnModel> returns = db.getSalesReturnsBetween(*q.startDate, *q.endDate);
    MonthSums sums;
    auto months = [&db](Book book, int y) {
        Months m{};
        const auto totals = monthTotals(db, book, y);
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
    out.figures = computeFromSums(sales, returns, sums, years, year);
    return out;
}

}  // namespace tallyvo::dashboard
