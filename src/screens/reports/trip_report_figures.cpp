/*
 * Reads a set of trips with their sales, van moves and customer returns, and turns them into
 * figures, a banner and display rows. Apart from the product list, `load` does the reading up
 * front and fills a Report whose maps are keyed by trip id; the functions after it work only on
 * what they are handed. Its steps build on each other: sales come first because they set the unit
 * costs that value the van moves, and the moves come before the returns because a trip with a
 * loading prices its returned goods the same way. Most failed reads inside `load` are swallowed
 * and narrow the result, while a failed read of salesmen or trips ends it.
 */
#include "screens/reports/trip_report_figures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <set>
#include <unordered_map>

#include "models/line_quantity.h"
#include "services/business_scope.h"
#include "services/firestore_service.h"
#include "services/period.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"
#include "utils/sale_draft.h"

namespace tallyvo::trip_report {
namespace {

// An id that is present but empty counts as no id, so it neither marks a trip as loaded nor starts
// a read.
bool names(const std::optional<std::string>& id) { return id && !id->empty(); }

// The trips' span of one salesman, for one read of his sales.
struct SalesSpan {
    DateTime from;
    std::optional<DateTime> to;  // none while a trip is still active
    // Set once any of his trips has no end, and never cleared again. `to` may still hold the end
    // of another trip then, so the query must look here first.
    bool open = false;
};

// Batch slices win over the line's cost price when there are any: 2 units at 10 and 3 at 12 cost
// 56, whatever costPrice says. Every costing of sales here goes through this, so unit costs, cost
// of sales and returned goods agree.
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
    // The order matters further down: the list is walked backwards there to get each salesman's
    // trips oldest first.
    r.trips = firestore.getTrips(query);

    // Merges the trips that have sales into one span per salesman, so his sales take one query
    // instead of one per trip. Trips of 1-2 March and 5-6 March read 1-6 March; sales in the gap
    // do no harm, since a sale enters a trip only by its id.
    std::map<std::string, SalesSpan> spans;
    for (const auto& t : r.trips) {
        if (t.saleIds.empty()) continue;
        // The first trip seeds the span and needs no merging; later ones can only widen it, so the
        // order of the trips does not matter here.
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
        // Without an end date the query reaches the sales of a trip still under way.
        if (!span.open) sales.endDate = span.to;
        try {
            for (auto& s : firestore.getSales(sales)) found.emplace(s.id, std::move(s));
        } catch (const std::exception&) {
            // Each of his trips' ids is then read on its own below.
        }
    }
    const std::string business = firestore._currentBusinessId();
    for (const auto& t : r.trips) {
        // Makes an entry for each trip, empty when it has no sales. The reference stays valid
        // while other entries are added because a std::map does not move its elements.
        std::vector<SalesModel>& list = r.tripSales[t.id];
        for (const auto& id : t.saleIds) {
            if (const auto it = found.find(id); it != found.end()) {
                // Copied rather than moved, so the sale is still there if another trip names the
                // same id.
                list.push_back(it->second);
                continue;
            }
            try {
                auto sale = firestore.getSaleById(id);
                // A sale that carries another business's id is passed over; one with no business
                // id is kept.
                if (!sale || (!sale->businessId.empty() && sale->businessId != business)) continue;
                // The returns are matched to sales by this id later, so it must be the one the
                // trip names.
                sale->id = id;
                list.push_back(std::move(*sale));
            } catch (const std::exception&) {
                // A missing or unreadable sale is left out.
            }
        }
    }

    // Each van move counts in one trip: the trip whose close named it; for
    // a trip closed before closes named their moves, or one still active,
    // the moves of its salesman after his previous trip closed (else from
    // the start of its day) until its own close (now while active) that no
    // listed trip names. One read of his moves over his listed trips' span.
    const DateTime now = clock::now();
    // Gathered over all trips before any is costed: a trip that finds its moves by time must not
    // take one that another trip names.
    std::set<std::string> namedAnywhere;
    for (const auto& t : r.trips) {
        if (t.vanMoveIds) namedAnywhere.insert(t.vanMoveIds->begin(), t.vanMoveIds->end());
        if (names(t.loadingTransactionId)) namedAnywhere.insert(*t.loadingTransactionId);
        if (names(t.returnTransactionId)) namedAnywhere.insert(*t.returnTransactionId);
    }
    std::map<std::string, std::vector<std::size_t>> bySalesman;  // listed trips, oldest first
    // Counts down without the unsigned index passing below zero, and runs no step for an empty
    // list. A salesman gets an entry only with a trip in it, so order.front() below is always
    // there.
    for (std::size_t i = r.trips.size(); i-- > 0;) bySalesman[r.trips[i].salesmanId].push_back(i);
    // Both run parallel to r.trips and are filled by trip index.
    std::vector<DateTime> windowFrom(r.trips.size()), windowTo(r.trips.size());
    std::map<std::string, std::vector<VanTransactionModel>> movesOf;  // by salesman, oldest first
    for (const auto& [salesmanId, order] : bySalesman) {
        std::optional<DateTime> previousEnd;
        // Looks for the last trip begun before his earliest listed one. The bound is inclusive, so
        // one microsecond is taken off to keep the listed trip from finding itself. If that
        // earlier trip has no end, previousEnd stays empty.
        try {
            const QuerySnapshot before = businessScoped(firestore, "trips")
                                             .where("salesmanId", "==", salesmanId)
                                             .where("startTime", "<=", dateText(r.trips[order.front()].startTime.addMicros(-1)))
                                             .orderBy("startTime", Direction::Descending)
                                             .limit(1)
                                             .get();
            if (!before.empty()) previousEnd = TripModel::fromJson(before.docs().front().data()).endTime;
        } catch (const std::exception&) {
            // Without it the first trip's moves start with its day.
        }
        for (const std::size_t k : order) {
            const TripModel& t = r.trips[k];
            DateTime from = dayRange(t.startTime).first;
            // A window includes its own end, so the next starts one microsecond later and a move
            // at the very moment of a close falls to the trip that closed. With a close at 09:00
            // and a start at 10:00, a loading at 09:30 belongs to the new trip. If the previous
            // trip ended after this one started, the start of the day stands.
            if (previousEnd && *previousEnd <= t.startTime) from = previousEnd->addMicros(1);
            windowFrom[k] = from;
            windowTo[k] = t.endTime ? *t.endTime : now;
            // Empty after a trip still active, so the trip after it falls back to the start of its
            // day.
            previousEnd = t.endTime;
        }
        // The newest trip need not end last: an older one still active runs until now, past a
        // later one already closed.
        DateTime spanTo = windowTo[order.front()];
        for (const std::size_t k : order) spanTo = std::max(spanTo, windowTo[k]);
        try {
            auto moves = firestore.getVanTransactionsBetween(salesmanId, windowFrom[order.front()], spanTo);
            // The search by time below needs the moves in date order; moves of the same moment
            // keep the order they were read in.
            std::stable_sort(moves.begin(), moves.end(), [](const VanTransactionModel& a, const VanTransactionModel& b) {
                return a.transactionDate < b.transactionDate;
            });
            movesOf[salesmanId] = std::move(moves);
        } catch (const std::exception&) {
            // Unreadable moves: only those the trips name are read below.
        }
    }
    // Points into the vectors of movesOf, which must not be changed from here on.
    std::unordered_map<std::string, const VanTransactionModel*> moveById;
    for (const auto& [salesmanId, moves] : movesOf)
        for (const auto& m : moves) moveById.emplace(m.id, &m);

    // A trip's goods at what its sales' units cost, else today's purchase price.
    std::map<std::string, double> prices;
    bool priced = false;
    // Reads the products at the first price that the sales cannot give, and once only; when the
    // sales cover all goods, no product is read.
    const auto priceList = [&]() -> const std::map<std::string, double>& {
        if (!priced) {
            for (const auto& p : firestore.getProducts()) prices[p.id] = p.purchasePrice;
            priced = true;
        }
        return prices;
    };
    std::map<std::string, std::map<std::string, double>> unitCosts;  // by trip
    // Tries the trip's own sales, then the purchase price, then 0. The unit costs are worked out
    // at the first call for a trip and kept, so the same product may carry different prices in two
    // trips.
    const auto priceOf = [&](const TripModel& t, const std::string& productId) {
        auto [costs, fresh] = unitCosts.try_emplace(t.id);
        if (fresh) costs->second = unitCostsOfSales(r.tripSales[t.id]);
        if (const auto it = costs->second.find(productId); it != costs->second.end()) return it->second;
        if (const auto p = priceList().find(productId); p != priceList().end()) return p->second;
        return 0.0;
    };
    const auto valueOf = [&](const TripModel& t, const VanTransactionModel& m) {
        double value = 0.0;
        for (const auto& item : m.items) value += static_cast<double>(item.quantity) * priceOf(t, item.productId);
        return value;
    };
    for (std::size_t i = 0; i < r.trips.size(); ++i) {
        const TripModel& t = r.trips[i];
        TripCosts costs;
        std::set<std::string> counted;  // each move once, however it was found
        const auto add = [&](const VanTransactionModel& m) {
            // A move without an id cannot be recognised again and is counted each time it comes
            // up.
            if (!m.id.empty() && !counted.insert(m.id).second) return;
            if (m.type == VanTransactionType::loading) {
                costs.loadCost += valueOf(t, m);
                costs.loaded = true;
            } else {
                costs.returnCost += valueOf(t, m);
                costs.returned = true;
            }
        };
        // Takes a move already read where it can and reads the rest by id. One read this way gets
        // the id it was asked for if it has none, so that `counted` can know it again, and counts
        // only if it belongs to the trip's salesman.
        const auto addNamed = [&](const std::string& id) {
            if (id.empty()) return;
            if (const auto it = moveById.find(id); it != moveById.end()) return add(*it->second);
            try {
                if (auto m = firestore.getVanTransactionById(id)) {
                    if (m->id.empty()) m->id = id;
                    if (m->salesmanId == t.salesmanId) add(*m);
                }
            } catch (const std::exception&) {
                // An unreadable transaction counts nothing.
            }
        };
        // A list that is present but empty still decides: the trip closed with no moves, and no
        // search by time follows. Only an absent list leads to the window.
        if (t.vanMoveIds) {
            for (const auto& id : *t.vanMoveIds) addNamed(id);
        } else if (const auto it = movesOf.find(t.salesmanId); it != movesOf.end()) {
            const auto& moves = it->second;
            // Jumps to the first move at or after the window's start; the loop then runs up to and
            // including its end.
            auto m = std::lower_bound(moves.begin(), moves.end(), windowFrom[i],
                                      [](const VanTransactionModel& a, const DateTime& d) { return a.transactionDate < d; });
            for (; m != moves.end() && !(windowTo[i] < m->transactionDate); ++m)
                if (namedAnywhere.count(m->id) == 0) add(*m);
        }
        // These ids may repeat moves already added above; `counted` lets them through once.
        if (names(t.loadingTransactionId)) addNamed(*t.loadingTransactionId);
        if (names(t.returnTransactionId)) addNamed(*t.returnTransactionId);
        // Naming a transaction sets the flag by itself, even when the transaction gave no value.
        if (names(t.loadingTransactionId)) costs.loaded = true;
        if (names(t.returnTransactionId)) costs.returned = true;
        // A trip with neither gets no entry, and figuresOf then takes empty costs.
        if (costs.loaded || costs.returned) r.tripCosts[t.id] = costs;
    }

    // The returns of the trips' sales, from the earliest trip's start on:
    // the goods back at the prices its van moves were valued at.
    std::optional<DateTime> earliest;
    for (const auto& t : r.trips)
        if (!t.saleIds.empty() && (!earliest || t.startTime < *earliest)) earliest = t.startTime;
    // Reads on until now, not to the last trip's end, because customers can give goods back long
    // after a trip has closed.
    if (earliest) {
        std::vector<SalesReturnModel> returns;
        try {
            returns = firestore.getSalesReturnsBetween(*earliest, now);
        } catch (const std::exception&) {
            // Unreadable returns take nothing back.
        }
        std::unordered_map<std::string, std::vector<SalesReturnModel>> bySale;
        for (auto& ret : returns) bySale[ret.originalSaleId].push_back(std::move(ret));
        if (!bySale.empty())
            for (const auto& t : r.trips) {
                std::vector<SalesReturnModel> ofTrip;
                for (const auto& sale : r.tripSales[t.id])
                    if (const auto it = bySale.find(sale.id); it != bySale.end())
                        ofTrip.insert(ofTrip.end(), it->second.begin(), it->second.end());
                if (ofTrip.empty()) continue;
                const auto costs = r.tripCosts.find(t.id);
                // Must agree with the test in figuresOf: goods that went into the cost at van
                // prices have to come off at the same prices, or the net cost mixes two costings.
                const bool linked = costs != r.tripCosts.end() && costs->second.loaded;
                std::map<std::string, double> tripPrices;
                if (linked) {
                    // Collects the distinct products first, then prices each once.
                    for (const auto& ret : ofTrip)
                        for (const auto& item : ret.lineItems) tripPrices.emplace(item.productId, 0.0);
                    for (auto& [id, price] : tripPrices) price = priceOf(t, id);
                }
                const TripReturns back = returnsOf(r.tripSales[t.id], ofTrip, linked ? &tripPrices : nullptr);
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

// The average is weighted by units: 5 units costing 56 and 5 costing 50 give 106 / 10 = 10.6 a
// unit.
std::map<std::string, double> unitCostsOfSales(const std::vector<SalesModel>& sales) {
    std::map<std::string, std::pair<double, double>> sums;  // cost, base units
    for (const auto& s : sales)
        for (const auto& line : s.lineItems) {
            const double units = lineBaseQuantity(line.baseQuantity, line.quantity, line.conversionFactor);
            // Lines without units are skipped, so the division below never meets a zero. Lines
            // with no cost recorded are skipped too: they would pull the average down, and a
            // product with only such lines falls back to its purchase price.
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
        // A return of a sale outside the list adds neither amount nor cost.
        if (sale == sales.end()) continue;
        back.amount += ret.totalReturnAmount;
        for (const auto& item : ret.lineItems) {
            // Returned quantities are in the unit of sale: 2 packs of 12 are 24 base units.
            const double base = static_cast<double>(item.quantity) * item.conversionFactor;
            if (prices) {
                const auto it = prices->find(item.productId);
                back.cost += base * (it == prices->end() ? 0.0 : it->second);
                continue;
            }
            // At what the sale's line of it cost a base unit.
            for (const auto& line : sale->lineItems) {
                const double sold = lineBaseQuantity(line.baseQuantity, line.quantity, line.conversionFactor);
                // The first line of the product with a quantity sets the cost, and the break keeps
                // a second line of it from being charged again. If 120 base units cost 600, 24
                // given back take off 24 * 600 / 120 = 120.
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
    // A loading the trip names is enough, even when no costs were passed in.
    f.linked = costs.loaded || names(trip.loadingTransactionId);
    f.returnKnown = f.linked || costs.returned;
    f.load = costs.loadCost;
    f.returned = costs.returnCost;
    f.returns = returns.amount;
    f.returnsCost = returns.cost;
    // With a load of 1000 and 300 brought back the cost is 700, and the sales' own line costs play
    // no part.
    f.cogs = f.linked ? f.load - f.returned : costOfSales(sales);
    const bool active = trip.status == TripStatus::active;
    f.sales = trip.totalSales;
    // Clamped before the cast, as a negative count would turn into a huge unsigned one.
    f.customers = static_cast<std::size_t>(std::max<std::int64_t>(0, trip.customerCount));
    if (active) {
        std::set<std::string> customers;
        f.sales = 0.0;
        for (const auto& s : sales) {
            f.sales += s.totalAmount;
            // A set, so two sales to one customer count him once.
            customers.insert(s.customerId);
        }
        f.customers = customers.size();
    }
    f.netSales = f.sales - f.returns;
    f.netCogs = f.cogs - f.returnsCost;
    // Commission is shown but not taken off. Sales 1500, returns 100, cost 700, returned goods 40
    // and expenses 200 give 1400 - 660 - 200 = 540.
    f.profit = f.netSales - f.netCogs - trip.totalExpenses;
    for (const auto& s : sales) {
        f.commission += s.commissionAmount.value_or(0.0);
        f.credit += s.creditAmount;
        f.cash += s.cashReceived;
        // As it was settled when made: a later receipt or return moves the
        // invoice's status, not how the trip sold.
        switch (sale_draft::paymentStatusFor(s.totalAmount, s.cashReceived)) {
            case PaymentStatus::paid: ++f.paidCount; break;
            case PaymentStatus::credit: ++f.creditCount; break;
            case PaymentStatus::partial: ++f.partialCount; break;
        }
    }
    // Counts the ids, so it can exceed the paid, credit and partial counts together when a sale
    // could not be read.
    f.salesCount = trip.saleIds.size();
    // Exactly 0.5 is not yet a shortage, and neither is a negative value.
    f.shortage = trip.cashShortage > 0.5;
    return f;
}

TripFigures figuresOf(const Report& report, const TripModel& trip) {
    // Stands in for missing sales, so both branches below are references and no list of sales is
    // copied.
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
    // Given back by customers: their amount off the sales, their goods off
    // the cost, each on a line of its own, so every line is what it says.
    const bool back = f.hasReturns();
    // An unknown load or return shows a dash, since a zero would claim that nothing was moved. The
    // divider closes the cost group: it follows COGS here, or Net COGS when the two return lines
    // come in between.
    std::vector<BreakdownRow> rows{
        {"tripLoadValue", "📦 Load Valuation", f.linked ? fullMoney(f.load) : none, Tone::indigo},
        {"tripReturnValue", "🔙 Return Valuation", f.returnKnown ? fullMoney(f.returned) : none, Tone::blue},
        {"tripCogs", f.linked ? "COGS (Load − Return)" : "COGS (cost of sales)", fullMoney(f.cogs), Tone::plain,
         false, !back},
    };
    if (back) {
        rows.push_back({"tripGoodsBack", "Goods Returned by Customers", fullMoney(-f.returnsCost), Tone::blue});
        rows.push_back({"tripNetCogs", "Net COGS", fullMoney(f.netCogs), Tone::plain, false, true});
    }
    rows.push_back({"tripTotalSales", "Total Sales", fullMoney(f.sales)});
    if (back) {
        rows.push_back({"tripSalesReturns", "Sales Returns", fullMoney(-f.returns), Tone::red});
        rows.push_back({"tripNetSales", "Net Sales", fullMoney(f.netSales)});
    }
    // Cash, credit, damage and expenses are the trip's stored totals, while commission and profit
    // come from the figures worked out above. The profit label names net amounts only when the net
    // lines are shown.
    const std::vector<BreakdownRow> rest{
        {"tripCashCollected", "Cash Collected", fullMoney(trip.totalCashCollected)},
        {"tripCreditGiven", "Credit Given", fullMoney(trip.totalCreditGiven),
         trip.totalCreditGiven > 0 ? Tone::red : Tone::plain},
        {"tripCommission", "Commission", fullMoney(f.commission), Tone::purple},
        {"tripExpenses", "Expenses", fullMoney(trip.totalExpenses)},
        {"tripDamageValue", "Damage Value", fullMoney(trip.totalDamageValue), Tone::plain, false, true},
        {"tripProfit", back ? "💰 Profit (Net Sales − Net COGS − Expenses)" : "💰 Profit (Sales − COGS − Expenses)",
         fullMoney(f.profit), f.profit >= 0 ? Tone::teal : Tone::red, true, true},
        {"tripCashDeposited", "Cash Deposited", fullMoney(trip.actualCashDeposited)},
        {"tripCashCheck", shortage ? "⚠️ Shortage" : "✅ Balanced", fullMoney(std::fabs(trip.cashShortage)),
         shortage ? Tone::red : Tone::green, true},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

std::string expenseLabel(const TripExpense& expense) {
    std::string category = expense.category;
    // Goes byte by byte as unsigned char, because std::toupper is undefined for the negative
    // values a plain char can hold.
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

// Neither customer returns nor trip expenses enter here, so the sales' profits need not add up to
// the trip's.
double saleProfit(const SalesModel& sale) {
    double profit = 0.0;
    for (const auto& line : sale.lineItems) profit += line.profit();
    return profit;
}

}  // namespace tallyvo::trip_report
