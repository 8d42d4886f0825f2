#include "screens/reports/dashboard_figures.h"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <unordered_map>

#include "services/firestore_service.h"
#include "services/period.h"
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

Figures compute(const std::vector<SalesModel>& sales, const std::vector<PurchaseModel>& purchases,
                const std::vector<ExpenseModel>& expenses, const std::vector<int>& years, int year) {
    Figures f;
    f.year = year;
    f.years = years;
    for (int y : comparisonYears(years)) f.yearlySales[y] = Months{};
    Months spent{};
    Tally products;
    Tally customers;
    for (const SalesModel& s : sales) {
        const int y = s.saleDate.year();
        const int m = s.saleDate.month() - 1;
        if (const auto it = f.yearlySales.find(y); it != f.yearlySales.end()) it->second[m] += s.totalAmount;
        if (y != year) continue;
        f.sales[m] += s.totalAmount;
        f.counts[m] += 1;
        for (const SalesLineItem& l : s.lineItems)
            products.add(l.productId, l.productName, l.quantity * l.unitPrice - l.discount);
        customers.add(s.customerId, s.customerName, s.totalAmount);
    }
    for (const PurchaseModel& p : purchases)
        if (p.date.year() == year) f.purchases[p.date.month() - 1] += p.totalAmount - p.billDiscount;
    for (const ExpenseModel& e : expenses)
        if (e.date.year() == year) spent[e.date.month() - 1] += e.amount;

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

const char* monthShort(int month0) { return kShort[month0]; }
const char* monthInitial(int month0) { return kInitial[month0]; }

Load load(FirestoreService& db, int wantedYear, int currentYear) {
    Load out;
    out.wantedYear = wantedYear;
    const std::vector<int> years = yearList(db.getRecordYears(), currentYear);
    const int year = chooseYear(years, wantedYear);
    auto yearSales = [&db](int y) {
        SalesQuery q;
        std::tie(q.startDate, q.endDate) = yearRange(y);
        return db.getSales(q);
    };
    // The chosen year's sales, and the comparison years' for their lines.
    std::vector<SalesModel> sales = yearSales(year);
    for (int y : comparisonYears(years)) {
        if (y == year) continue;
        std::vector<SalesModel> more = yearSales(y);
        sales.insert(sales.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    const auto [from, to] = yearRange(year);
    out.figures = compute(sales, db.getPurchasesBetween(from, to), db.getExpensesBetween(from, to), years, year);
    return out;
}

}  // namespace tallyvo::dashboard
