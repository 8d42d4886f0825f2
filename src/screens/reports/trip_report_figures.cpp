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
    // A trip's goods at what its sales' units cost, else today's purchase price.
    const auto pricesOf = [&](const TripModel& t) {
        std::map<std::string, double> out = priceList();
        for (const auto& [id, cost] : unitCostsOfSales(r.tripSales[t.id])) out[id] = cost;
        return out;
    };
    for (std::size_t i = 0; i < r.trips.size(); ++i) {
        const TripModel& t = r.trips[i];
        const std::map<std::string, double> tripPrices = pricesOf(t);
        TripCosts costs;
        std::set<std::string> counted;  // each move once, however it was found
        const auto add = [&](const VanTransactionModel& m) {
            if (!m.id.empty() && !counted.insert(m.id).second) return;
            if (m.type == VanTransactionType::loading) {
                costs.loadCost += valuation(m, tripPrices);
                costs.loaded = true;
            } else {
                costs.returnCost += valuation(m, tripPrices);
                costs.returned = true;
            }
        };
        const auto addNamed = [&](const std::optional<std::string>& id) {
            if (!names(id)) return;
            try {
                if (auto m = firestore.getVanTransactionById(*id)) {
                    if (m->id.empty()) m->id = *id;
                    add(*m);
                }
            } catch (const std::exception&) {
                // An unreadable transaction counts nothing.
            }
        };
        addNamed(t.loadingTransactionId);
        if (names(t.loadingTransactionId)) costs.loaded = true;
        // Every move of his van during the trip: from after his previous
        // listed trip closed (the close empties the van) or the start of its
        // day, until it ended.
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
            for (const auto& m : firestore.getVanTransactionsBetween(t.salesmanId, from, to)) add(m);
        } catch (const std::exception&) {
            // Unreadable moves leave what was found.
        }
        addNamed(t.returnTransactionId);
        if (names(t.returnTransactionId)) costs.returned = true;
        if (costs.loaded || costs.returned) r.tripCosts[t.id] = costs;
    }

    // The returns of the trips' sales, from the earliest trip's start on.
    std::optional<DateTime> earliest;
    for (const auto& t : r.trips)
        if (!t.saleIds.empty() && (!earliest || t.startTime < *earliest)) earliest = t.startTime;
    if (earliest) {
        std::vector<SalesReturnModel> returns;
        try {
            returns = firestore.getSalesReturnsBetween(*earliest, clock::now());
        } catch (const std::exception&) {
            // Unreadable returns take nothing back.
        }
        if (!returns.empty())
            for (const auto& t : r.trips) {
                const auto costs = r.tripCosts.find(t.id);
                const bool linked = costs != r.tripCosts.end() && costs->second.loaded;
                const std::map<std::string, double> tripPrices = linked ? pricesOf(t) : std::map<std::string, double>{};
                const TripReturns back = returnsOf(r.tripSales[t.id], returns, linked ? &tripPrices : nullptr);
                if (back.amount != 0 || back.cost != 0) r.tripReturns[t.id] = back;
            }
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

TripReturns returnsOf(const std::vector<SalesModel>& sales, const std::vector<SalesReturnModel>& returns,
                      const std::map<std::string, double>* prices) {
    TripReturns back;
    for (const auto& ret : returns) {
        const auto sale = std::find_if(sales.begin(), sales.end(),
                                       [&](const SalesModel& s) { return s.id == ret.originalSaleId; });
        if (sale == sales.end()) continue;
        back.amount += ret.totalReturnAmount;
        for (const auto& item : ret.lineItems) {
            const double base = static_cast<double>(item.quantity) * item.conversionFactor;
            if (prices) {
                const auto it = prices->find(item.productId);
                back.cost += base * (it == prices->end() ? 0.0 : it->second);
                continue;
            }
            // At what the sale's line of it cost a base unit.
            for (const auto& line : sale->lineItems) {
                const double sold = lineBaseQuantity(line.baseQuantity, line.quantity, line.conversionFactor);
                if (line.productId != item.productId || !(sold > 0)) continue;
                back.cost += base * costOfLine(line) / sold;
                break;
            }
        }
    }
    return back;
}

double costOfSales(const std::vector<SalesModel>& sales) {
    double cost = 0.0;
    for (const auto& s : sales)
        for (const auto& line : s.lineItems) cost += costOfLine(line);
    return cost;
}

TripFigures figuresOf(const TripModel& trip, const std::vector<SalesModel>& sales, const TripCosts& costs,
                      const TripReturns& returns) {
    TripFigures f;
    f.linked = costs.loaded || names(trip.loadingTransactionId);
    f.returnKnown = f.linked || costs.returned;
    f.load = costs.loadCost;
    f.returned = costs.returnCost;
    f.returns = returns.amount;
    f.cogs = (f.linked ? f.load - f.returned : costOfSales(sales)) - returns.cost;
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
    f.profit = f.sales - f.returns - f.cogs - trip.totalExpenses;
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
    const auto returns = report.tripReturns.find(trip.id);
    return figuresOf(trip, sales == report.tripSales.end() ? none : sales->second,
                     costs == report.tripCosts.end() ? TripCosts{} : costs->second,
                     returns == report.tripReturns.end() ? TripReturns{} : returns->second);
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
    std::vector<BreakdownRow> rows{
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
    // Given back by customers: off the sales, their goods off the cost.
    if (f.returns != 0)
        rows.insert(rows.begin() + 4, BreakdownRow{"tripSalesReturns", "Sales Returns", fullMoney(-f.returns), Tone::red});
    return rows;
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
