#include "screens/reports/trip_report_figures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <set>
#include <unordered_map>

#include "models/line_quantity.h"
#include "services/firestore_service.h"
#include "services/period.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo::trip_report {
namespace {

bool names(const std::optional<std::string>& id) { return id && !id->empty(); }

// The trips' span of one salesman, for one read of his sales.
struct SalesSpan {
    DateTime from;
    std::optional<DateTime> to;  // none while a trip is still active
    bool open = false;
};

double costOfLine(const SalesLineItem& line) {
    if (!line.costBreakdown.empty()) {
        double cost = 0.0;
        for (const auto& s : line.costBreakdown) cost += s.qty * s.landedCostPerUnit;
        return cost;
    }
    return line.costPrice * lineBaseQuantity(line.baseQuantity, line.quantity, line.conversionFactor);
}

double transactionValue(FirestoreService& firestore, const std::optional<std::string>& id,
                        const std::map<std::string, double>& prices) {
    if (!names(id)) return 0.0;
    try {
        const auto t = firestore.getVanTransactionById(*id);
        return t ? valuation(*t, prices) : 0.0;
    } catch (const std::exception&) {
        return 0.0;  // an unreadable transaction counts nothing
    }
}

}  // namespace

Report load(FirestoreService& firestore, const Filter& filter) {
    Report r;
    const bool salesman = filter.user.role == UserRole::salesman;
    if (!salesman) r.salesmen = firestore.getUsersByRole(UserRole::salesman);
    TripQuery query;
    query.salesmanId = salesman ? std::optional<std::string>(filter.user.id) : filter.salesmanId;
    query.startDate = filter.start;
    query.endDate = filter.end;
    r.trips = firestore.getTrips(query);

    std::map<std::string, SalesSpan> spans;
    for (const auto& t : r.trips) {
        if (t.saleIds.empty()) continue;
        auto [it, added] = spans.try_emplace(t.salesmanId, SalesSpan{t.startTime, t.endTime, !t.endTime});
        SalesSpan& span = it->second;
        if (added) continue;
        span.from = std::min(span.from, t.startTime);
        if (!t.endTime) span.open = true;
        else if (!span.to || *span.to < *t.endTime) span.to = t.endTime;
    }
    std::unordered_map<std::string, SalesModel> found;
    for (const auto& [salesmanId, span] : spans) {
        SalesQuery sales;
        sales.salesmanId = salesmanId;
        sales.startDate = span.from;
        if (!span.open) sales.endDate = span.to;
        try {
            for (auto& s : firestore.getSales(sales)) found.emplace(s.id, std::move(s));
        } catch (const std::exception&) {
            // Each of his trips' ids is then read on its own below.
        }
    }
    const std::string business = firestore._currentBusinessId();
    for (const auto& t : r.trips) {
        std::vector<SalesModel>& list = r.tripSales[t.id];
        for (const auto& id : t.saleIds) {
            if (const auto it = found.find(id); it != found.end()) {
                list.push_back(it->second);
                continue;
            }
            try {
                auto sale = firestore.getSaleById(id);
                if (!sale || (!sale->businessId.empty() && sale->businessId != business)) continue;
                sale->id = id;
                list.push_back(std::move(*sale));
            } catch (const std::exception&) {
                // A missing or unreadable sale is left out.
            }
        }
    }

    // A trip's load is what went into the van for it: the loading it names,
    // else the salesman's loadings after his previous listed trip closed (the
    // close empties the van) or from the start of its day, until it ended.
    // Its return is the one the close linked.
    std::map<std::string, double> prices;
    bool priced = false;
    const auto priceList = [&]() -> const std::map<std::string, double>& {
        if (!priced) {
            for (const auto& p : firestore.getProducts()) prices[p.id] = p.purchasePrice;
            priced = true;
        }
        return prices;
    };
    for (std::size_t i = 0; i < r.trips.size(); ++i) {
        const TripModel& t = r.trips[i];
        const std::map<std::string, double> tripPrices = [&] {
            std::map<std::string, double> out = priceList();
            for (const auto& [id, cost] : unitCostsOfSales(r.tripSales[t.id])) out[id] = cost;
            return out;
        }();
        const auto priceList = [&]() -> const std::map<std::string, double>& { return tripPrices; };
        TripCosts costs;
        if (names(t.loadingTransactionId)) {
            costs.loadCost = transactionValue(firestore, t.loadingTransactionId, priceList());
            costs.loaded = true;
        } else {
            const auto [dayStart, dayEnd] = dayRange(t.startTime);
            DateTime from = dayStart;
            // Trips come newest first: his previous one is further down.
            for (std::size_t j = i + 1; j < r.trips.size(); ++j)
                if (r.trips[j].salesmanId == t.salesmanId) {
                    if (r.trips[j].endTime && *r.trips[j].endTime > from) from = r.trips[j].endTime->addMicros(1);
                    break;
                }
            const DateTime to = t.endTime ? *t.endTime : clock::now();
            try {
                for (const auto& m : firestore.getVanTransactionsBetween(t.salesmanId, from, to)) {
                    if (m.type != VanTransactionType::loading) continue;
                    costs.loadCost += valuation(m, priceList());
                    costs.loaded = true;
                }
            } catch (const std::exception&) {
                // Unreadable moves leave the load unknown.
            }
        }
        if (names(t.returnTransactionId)) {
            costs.returnCost = transactionValue(firestore, t.returnTransactionId, priceList());
            costs.returned = true;
        }
        if (costs.loaded || costs.returned) r.tripCosts[t.id] = costs;
    }
    return r;
}

double valuation(const VanTransactionModel& transaction, const std::map<std::string, double>& prices) {
    double value = 0.0;
    for (const auto& item : transaction.items) {
        const auto it = prices.find(item.productId);
        value += static_cast<double>(item.quantity) * (it == prices.end() ? 0.0 : it->second);
    }
    return value;
}

std::map<std::string, double> unitCostsOfSales(const std::vector<SalesModel>& sales) {
    std::map<std::string, std::pair<double, double>> sums;  // cost, base units
    for (const auto& s : sales)
        for (const auto& line : s.lineItems) {
            const double units = lineBaseQuantity(line.baseQuantity, line.quantity, line.conversionFactor);
            if (!(units > 0) || (line.costBreakdown.empty() && !(line.costPrice > 0))) continue;
            auto& [cost, base] = sums[line.productId];
            cost += costOfLine(line);
            base += units;
        }
    std::map<std::string, double> out;
    for (const auto& [id, sum] : sums) out.emplace(id, sum.first / sum.second);
    return out;
}

double costOfSales(const std::vector<SalesModel>& sales) {
    double cost = 0.0;
    for (const auto& s : sales)
        for (const auto& line : s.lineItems) cost += costOfLine(line);
    return cost;
}

TripFigures figuresOf(const TripModel& trip, const std::vector<SalesModel>& sales, const TripCosts& costs) {
    TripFigures f;
    f.linked = costs.loaded || names(trip.loadingTransactionId);
    f.returnKnown = f.linked || costs.returned;
    f.load = costs.loadCost;
    f.returned = costs.returnCost;
    f.cogs = f.linked ? f.load - f.returned : costOfSales(sales);
    const bool active = trip.status == TripStatus::active;
    f.sales = trip.totalSales;
    f.customers = static_cast<std::size_t>(std::max<std::int64_t>(0, trip.customerCount));
    if (active) {
        std::set<std::string> customers;
        f.sales = 0.0;
        for (const auto& s : sales) {
            f.sales += s.totalAmount;
            customers.insert(s.customerId);
        }
        f.customers = customers.size();
    }
    f.profit = f.sales - f.cogs - trip.totalExpenses;
    for (const auto& s : sales) {
        f.commission += s.commissionAmount.value_or(0.0);
        f.credit += s.creditAmount;
        f.cash += s.cashReceived;
        switch (s.paymentStatus) {
            case PaymentStatus::paid: ++f.paidCount; break;
            case PaymentStatus::credit: ++f.creditCount; break;
            case PaymentStatus::partial: ++f.partialCount; break;
        }
    }
    f.salesCount = trip.saleIds.size();
    f.shortage = trip.cashShortage > 0.5;
    return f;
}

TripFigures figuresOf(const Report& report, const TripModel& trip) {
    static const std::vector<SalesModel> none;
    const auto sales = report.tripSales.find(trip.id);
    const auto costs = report.tripCosts.find(trip.id);
    return figuresOf(trip, sales == report.tripSales.end() ? none : sales->second,
                     costs == report.tripCosts.end() ? TripCosts{} : costs->second);
}

Banner bannerOf(const Report& report) {
    Banner b;
    b.trips = report.trips.size();
    for (const auto& t : report.trips) {
        const TripFigures f = figuresOf(report, t);
        b.sales += f.sales;
        b.commission += f.commission;
        b.profit += f.profit;
        b.credit += f.credit;
    }
    return b;
}

// ---- Texts ----------------------------------------------------------------------

std::string shortMoney(double value) { return fmt::moneyWhole(value); }

std::string fullMoney(double value) { return fmt::money(value); }

std::string dayText(const DateTime& date) {
    return fmt::ddMMMyyyy(date) + " (" + NepaliDateHelper::formatBSOnly(date) + ")";
}

std::string periodText(const TripModel& trip) {
    return dayText(trip.startTime) + (trip.endTime ? " — " + dayText(*trip.endTime) : std::string(" (Active)"));
}

std::vector<BreakdownRow> breakdown(const TripModel& trip, const TripFigures& f) {
    using Tone = BreakdownRow::Tone;
    const std::string none = "—";
    const bool shortage = f.shortage;
    return {
        {"tripLoadValue", "📦 Load Valuation", f.linked ? fullMoney(f.load) : none, Tone::indigo},
        {"tripReturnValue", "🔙 Return Valuation", f.returnKnown ? fullMoney(f.returned) : none, Tone::blue},
        {"tripCogs", f.linked ? "COGS (Load − Return)" : "COGS (cost of sales)", fullMoney(f.cogs), Tone::plain,
         false, true},
        {"tripTotalSales", "Total Sales", fullMoney(trip.totalSales)},
        {"tripCashCollected", "Cash Collected", fullMoney(trip.totalCashCollected)},
        {"tripCreditGiven", "Credit Given", fullMoney(trip.totalCreditGiven),
         trip.totalCreditGiven > 0 ? Tone::red : Tone::plain},
        {"tripCommission", "Commission", fullMoney(f.commission), Tone::purple},
        {"tripExpenses", "Expenses", fullMoney(trip.totalExpenses)},
        {"tripDamageValue", "Damage Value", fullMoney(trip.totalDamageValue), Tone::plain, false, true},
        {"tripProfit", "💰 Profit (Sales − COGS − Expenses)", fullMoney(f.profit),
         f.profit >= 0 ? Tone::teal : Tone::red, true, true},
        {"tripCashDeposited", "Cash Deposited", fullMoney(trip.actualCashDeposited)},
        {"tripCashCheck", shortage ? "⚠️ Shortage" : "✅ Balanced", fullMoney(std::fabs(trip.cashShortage)),
         shortage ? Tone::red : Tone::green, true},
    };
}

std::string expenseLabel(const TripExpense& expense) {
    std::string category = expense.category;
    std::transform(category.begin(), category.end(), category.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::string label = "  " + category;
    if (expense.note && !expense.note->empty()) label += " (" + *expense.note + ")";
    return label;
}

std::string damageLabel(const TripDamage& damage) {
    return "  " + damage.productName + " x" + std::to_string(damage.quantity) + " (" + damage.reason + ")";
}

std::string customerLabel(const SalesModel& sale) {
    return sale.customerNameNepali.empty() ? sale.customerName : sale.customerName + " / " + sale.customerNameNepali;
}

double saleProfit(const SalesModel& sale) {
    double profit = 0.0;
    for (const auto& line : sale.lineItems) profit += line.profit();
    return profit;
}

}  // namespace tallyvo::trip_report
