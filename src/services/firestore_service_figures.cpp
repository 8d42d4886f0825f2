// Month closing, the dashboard's figures of today and a salesman's day.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <future>
#include <cmath>
#include <map>
#include <set>

#include "services/firestore_service.h"
#include "services/period_totals.h"
#include "services/aggregate_totals.h"
#include "services/business_scope.h"
#include "services/salesman_activity.h"
#include "services/period.h"
#include "services/service_error.h"
#include "services/service_log.h"
#include "utils/real_text.h"

namespace tallyvo {

namespace {

std::string dayKey(int year, int month, int day) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

// A figure as stored; absent (or not a number) counts as 0.
double figure(const Json& map, const char* key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Text as stored; absent or not text gives the fallback.
std::string textOf(const Json& map, const char* key, const std::string& fallback) {
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// ---- Activity entries ----------------------------------------------------------
// A document whose date or position cannot be read ends the gathering.
struct UnreadableEntry : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::optional<double> position(const Json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return std::nullopt;
    if (!it->is_number()) throw UnreadableEntry(std::string("\"") + key + "\" is not a number");
    return it->get<double>();
}

DateTime when(const Json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string()) throw UnreadableEntry(std::string("\"") + key + "\" is not text");
    const auto parsed = DateTime::parse(it->get_ref<const std::string&>());
    if (!parsed) throw UnreadableEntry(std::string("\"") + key + "\" is not a date");
    return *parsed;
}

std::string textOr(const Json& map, const char* key, const std::string& fallback) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return fallback;
    if (!it->is_string()) throw UnreadableEntry(std::string("\"") + key + "\" is not text");
    return it->get<std::string>();
}

double amountOf(const Json& map) {
    const auto it = map.find("totalAmount");
    if (it == map.end() || it->is_null()) return 0.0;
    if (!it->is_number()) throw UnreadableEntry("\"totalAmount\" is not a number");
    return it->get<double>();
}

SalesmanActivityEntry entryOf(const DocumentSnapshot& doc, const char* dateKey) {
    const Json& m = doc.data();
    SalesmanActivityEntry e;
    e.id = doc.id();
    e.latitude = position(m, "latitude");
    e.longitude = position(m, "longitude");
    e.timestamp = when(m, dateKey);
    return e;
}

}  // namespace

MonthlyClosing FirestoreService::_closeMonthHere(int year, int month) {
    if (month < 1 || month > 12 || year < 1 || year > 9999)
        throw ServiceError("Invalid month: " + std::to_string(year) + "-" + std::to_string(month));
    const std::string businessId = _currentBusinessId();

    const auto [start, end] = monthRange(year, month);
    const std::string to = end.toIso();
    // Sums per customer or supplier of what was dated after the month's end.
    const auto laterBy = [&](const char* collection, const char* dateKey, const char* groupKey,
                             std::vector<std::string> sums) {
        std::map<std::string, std::vector<double>> out;
        for (auto& g : _scoped(collection, Scope::Always)
                           .where(dateKey, ">", to)
                           .aggregate({std::move(sums), std::string(groupKey)}))
            if (g.value.is_string()) out[g.value.get<std::string>()] = std::move(g.sums);
        return out;
    };
    const auto later = [](const std::map<std::string, std::vector<double>>& m, const std::string& id,
                          std::size_t i = 0) {
        const auto it = m.find(id);
        return it == m.end() || it->second.size() <= i ? 0.0 : it->second[i];
    };

    // Balances as they stood at the month's end: today's stored balance with
    // every later posting taken back by the one balance rule (a sale's credit,
    // a receipt, a return credited to the balance; a bill net of its discount
    // and what was paid with it, a supplier payment).
    const auto creditLater = laterBy("sales", "saleDate", "customerId", {"creditAmount"});
    const auto receiptsLater = laterBy("receipts", "receiptDate", "customerId", {"amount"});
    std::map<std::string, double> returnsLater;
    const QuerySnapshot returnDocs = _scoped("sales_returns", Scope::Always).where("returnDate", ">", to).get();
    for (const auto& d : returnDocs.docs()) {
        const Json& m = d.data();
        // Credited to the balance unless refunded another way (the record's default).
        if (textOf(m, "refundMethod", "adjust_balance") == "adjust_balance")
            returnsLater[textOf(m, "customerId", "")] += figure(m, "totalReturnAmount");
    }
    const auto billsLater =
        laterBy("purchases", "date", "supplierId", {"totalAmount", "billDiscount", "paidAmount"});
    const auto paymentsLater = laterBy("supplier_payments", "paymentDate", "supplierId", {"amount"});

    RealMap customerBalances, supplierBalances;
    std::map<std::string, std::string> customerNameOf, supplierNameOf;
    // Customers and suppliers come in id order; one made after the month's
    // end had no balance then.
    // Read as stored, as the sums would count them: a missing figure is 0.
    const QuerySnapshot customers = _scoped("customers", Scope::Always).where("isActive", "==", true).get();
    for (const auto& d : customers.docs()) {
        const Json& m = d.data();
        const std::string& id = d.id();
        if (textOf(m, "createdAt", "") > to) continue;
        const double balance = figure(m, "outstandingBalance") - later(creditLater, id) + later(receiptsLater, id) +
                               (returnsLater.count(id) ? returnsLater.at(id) : 0.0);
        customerBalances.emplace_back(id, balance);
        customerNameOf[id] = textOf(m, "name", "");
    }
    const QuerySnapshot suppliers = _scoped("suppliers", Scope::WhenSet).get();
    for (const auto& d : suppliers.docs()) {
        const Json& m = d.data();
        const std::string& id = d.id();
        if (textOf(m, "createdAt", "") > to) continue;
        const double bills = later(billsLater, id, 0) - later(billsLater, id, 1) - later(billsLater, id, 2);
        supplierBalances.emplace_back(id, figure(m, "outstandingBalance") - bills + later(paymentsLater, id));
        supplierNameOf[id] = textOf(m, "name", "");
    }

    const MonthTotals totals = _monthTotals(year, month);

    const DateTime now = clock::now();
    MonthlyClosing closing;
    closing.id = MonthlyClosing::idOf(businessId, year, month);
    closing.businessId = businessId;
    closing.year = year;
    closing.month = month;
    closing.closingDate = now;
    closing.customerBalances = std::move(customerBalances);
    closing.supplierBalances = std::move(supplierBalances);
    closing.totalSales = totals.sales;
    closing.totalPurchases = totals.purchases;
    closing.totalExpenses = totals.expenses;
    closing.totalReceipts = totals.receipts;
    closing.totalSupplierPayments = totals.supplierPayments;
    closing.isClosed = true;
    closing.createdAt = now;
    for (const auto& [id, b] : closing.customerBalances) closing.customerNames[id] = customerNameOf[id];
    for (const auto& [id, b] : closing.supplierBalances) closing.supplierNames[id] = supplierNameOf[id];
    WriteBatch batch = _db.batch();
    batch.set(_doc("monthly_closings", closing.id), closing.toJson());
    _auditIn(batch, "created", "monthly_closing", closing.id, std::to_string(year) + "-" + std::to_string(month),
             "Sales: " + realText(totals.sales) + ", Purchases: " + realText(totals.purchases));
    batch.commit();
    return closing;
}

FirestoreService::MonthTotals FirestoreService::_monthTotals(int year, int month) const {
    const std::string businessId = _currentBusinessId();
    MonthTotals t;
    // The month's days read together: over the shared server one trip, not one a day.
    std::vector<DocumentRef> days;
    for (int day = 1; day <= daysInMonth(year, month); ++day)
        days.push_back(_doc("daily_stats", businessId + "_" + dayKey(year, month, day)));
    for (const DocumentSnapshot& stats : _db.readTogether(days, {}).docs) {
        if (!stats.exists()) continue;
        t.sales += figure(stats.data(), "totalSales");
        t.purchases += figure(stats.data(), "totalPurchases");
        t.expenses += figure(stats.data(), "totalExpenses");
    }
    const auto [start, end] = monthRange(year, month);
    // Summed where the documents are, as figure() counts: a number adds, anything else nothing.
    const auto monthTotal = [&, from = start.toIso(), to = end.toIso()](const char* collection, const char* dateKey,
                                                                        const char* amountKey) {
        return totalOf(_scoped(collection, Scope::Always)
                           .where(dateKey, ">=", from)
                           .where(dateKey, "<=", to)
                           .aggregate({{amountKey}, std::nullopt}));
    };
    // Sales net of the month's returns, as profit and loss counts them; a
    // trip's expenses (fuel and the like) are the month's expenses too, and
    // what was paid with a bill is a payment to its supplier.
    t.sales -= monthTotal("sales_returns", "returnDate", "totalReturnAmount");
    t.expenses += monthTotal("trips", "endTime", "totalExpenses");
    t.receipts = monthTotal("receipts", "receiptDate", "amount");
    t.supplierPayments =
        monthTotal("supplier_payments", "paymentDate", "amount") + monthTotal("purchases", "date", "paidAmount");
    return t;
}

std::set<std::string> FirestoreService::getClosingsToReclose(const std::vector<MonthlyClosing>& closings) const {
    // A record dated into the month since it was closed moves one of its
    // totals; such a month's snapshot is out of date.
    const auto differs = [](double a, double b) { return std::fabs(a - b) > 0.005; };
    std::set<std::string> out;
    // A few months at a time: each is a handful of reads, which over the
    // shared server are round trips that need not wait for one another.
    constexpr std::size_t kAtOnce = 6;
    std::vector<const MonthlyClosing*> months;
    for (const MonthlyClosing& c : closings)
        if (c.month >= 1 && c.month <= 12 && c.year >= 1 && c.year <= 9999) months.push_back(&c);
    for (std::size_t from = 0; from < months.size(); from += kAtOnce) {
        std::vector<std::future<MonthTotals>> running;
        const std::size_t to = std::min(months.size(), from + kAtOnce);
        for (std::size_t i = from; i < to; ++i)
            running.push_back(std::async(std::launch::async, [this, c = months[i]] {
                return _monthTotals(static_cast<int>(c->year), static_cast<int>(c->month));
            }));
        for (std::size_t i = from; i < to; ++i) {
            const MonthlyClosing& c = *months[i];
            const MonthTotals now = running[i - from].get();
            if (differs(now.sales, c.totalSales) || differs(now.purchases, c.totalPurchases) ||
                differs(now.expenses, c.totalExpenses) || differs(now.receipts, c.totalReceipts) ||
                differs(now.supplierPayments, c.totalSupplierPayments))
                out.insert(c.id);
        }
    }
    return out;
}

RealMap FirestoreService::getDashboardStats() {
    RealMap figures{{"totalSales", 0.0}, {"totalExpenses", 0.0}, {"totalPurchases", 0.0}, {"netProfit", 0.0}};
    try {
        const DateTime today = clock::now();
        const DocumentSnapshot stats =
            _doc("daily_stats", _currentBusinessId() + "_" + dayKey(today.year(), today.month(), today.day()))
                .get();
        // Sales net of the day's returns, as the yearly dashboard counts them.
        const auto [start, end] = dayRange(today);
        const double returns = totalOf(_scoped("sales_returns", Scope::Always)
                                           .where("returnDate", ">=", start.toIso())
                                           .where("returnDate", "<=", end.toIso())
                                           .aggregate({{"totalReturnAmount"}, std::nullopt}));
        const Json none = Json::object();
        const Json& day = stats.exists() ? stats.data() : none;
        const double sales = figure(day, "totalSales") - returns;
        // The trips closed today spent on the road too, as every report counts it.
        const double expenses = figure(day, "totalExpenses") + tripExpenseTotal(*this, start, end).amount;
        const double purchases = figure(day, "totalPurchases");
        figures["totalSales"] = sales;
        figures["totalExpenses"] = expenses;
        figures["totalPurchases"] = purchases;
        figures["netProfit"] = sales - expenses - purchases;
    } catch (const std::exception& e) {
        logLine(std::string("Error fetching dashboard stats: ") + e.what());
        for (auto& [key, value] : figures) value = 0.0;
    }
    return figures;
}

void gatherSalesmanActivity(const FirestoreService& fs, const std::string& salesmanId, const DateTime& day,
                            std::vector<SalesmanActivityEntry>& entries) {
    const auto [start, end] = dayRange(day);
    const auto ofDay = [&](const char* collection, const char* salesmanKey, const char* dateKey) {
        return businessScoped(fs, collection)
            .where(salesmanKey, "==", salesmanId)
            .where(dateKey, ">=", start.toIso())
            .where(dateKey, "<=", end.toIso())
            .get();
    };
    // Orders and sales read alike: a numbered record of a customer with
    // an amount and a status.
    const auto addRecords = [&](const QuerySnapshot& snap, const char* dateKey, const char* type,
                                const char* label, const char* numberKey, const char* statusKey,
                                const char* defaultStatus) {
        for (const auto& doc : snap.docs()) {
            SalesmanActivityEntry e = entryOf(doc, dateKey);
            const Json& m = doc.data();
            e.type = type;
            e.details = std::string(label) + textOr(m, numberKey, doc.id().substr(0, 6));
            e.amount = amountOf(m);
            e.customerName = textOr(m, "customerName", "Unknown");
            e.status = textOr(m, statusKey, defaultStatus);
            entries.push_back(std::move(e));
        }
    };
    addRecords(ofDay("orders", "assignedSalesmanId", "orderDate"), "orderDate", "order", "Order #",
               "orderNumber", "status", "pending");
    addRecords(ofDay("sales", "salesmanId", "saleDate"), "saleDate", "sale", "Sale #", "invoiceNumber",
               "paymentStatus", "paid");
    const QuerySnapshot moves = ofDay("van_transactions", "salesmanId", "transactionDate");
    for (const auto& doc : moves.docs()) {
        SalesmanActivityEntry e = entryOf(doc, "transactionDate");
        const std::string type = textOr(doc.data(), "type", "loading");
        e.type = "van_" + type;
        e.details = type == "loading" ? "Van Load" : "Van Return";
        e.status = "completed";
        entries.push_back(std::move(e));
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SalesmanActivityEntry& a, const SalesmanActivityEntry& b) {
                         return a.timestamp < b.timestamp;
                     });
}

std::vector<SalesmanActivityEntry> FirestoreService::getSalesmanActivity(const std::string& salesmanId,
                                                                         const DateTime& day) {
    std::vector<SalesmanActivityEntry> entries;
    try {
        gatherSalesmanActivity(*this, salesmanId, day, entries);
    } catch (const std::exception& e) {
        logLine(std::string("Error fetching salesman activity: ") + e.what());
    }
    return entries;
}


}  // namespace tallyvo
