// Month closing, the dashboard's figures of today and a salesman's day.

#include <algorithm>
#include <cstdio>
#include <exception>

#include "services/firestore_service.h"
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

    // Every active customer's and every supplier's balance by document id,
    // as getCustomers and getSuppliers list them, read from the database's
    // sums rather than from the records. Each group is one record and they
    // come in id order: appended as they come, since looking each id up
    // would cost the square of their number.
    const auto balancesOf = [](const Query& q) {
        std::vector<AggregateGroup> groups = q.aggregate({{"outstandingBalance"}, std::string(kDocumentIdGroup)});
        RealMap out;
        out.reserve(groups.size());
        for (auto& g : groups) out.emplace_back(std::move(g.value.get_ref<std::string&>()), g.sums.at(0));
        return out;
    };
    RealMap customerBalances = balancesOf(_scoped("customers", Scope::Always).where("isActive", "==", true));
    RealMap supplierBalances = balancesOf(_scoped("suppliers", Scope::WhenSet));

    double sales = 0.0, purchases = 0.0, expenses = 0.0;
    for (int day = 1; day <= daysInMonth(year, month); ++day) {
        const DocumentSnapshot stats = _doc("daily_stats", businessId + "_" + dayKey(year, month, day)).get();
        if (!stats.exists()) continue;
        sales += figure(stats.data(), "totalSales");
        purchases += figure(stats.data(), "totalPurchases");
        expenses += figure(stats.data(), "totalExpenses");
    }

    const auto [start, end] = monthRange(year, month);
    // Summed where the documents are, as figure() counts: a number adds, anything else nothing.
    const auto monthTotal = [&](const char* collection, const char* dateKey) {
        return totalOf(_scoped(collection, Scope::Always)
                           .where(dateKey, ">=", start.toIso())
                           .where(dateKey, "<=", end.toIso())
                           .aggregate({{"amount"}, std::nullopt}));
    };
    const double receipts = monthTotal("receipts", "receiptDate");
    const double payments = monthTotal("supplier_payments", "paymentDate");

    const DateTime now = clock::now();
    MonthlyClosing closing;
    closing.id = businessId + "_" + std::to_string(year) + "_" + std::to_string(month);
    closing.businessId = businessId;
    closing.year = year;
    closing.month = month;
    closing.closingDate = now;
    closing.customerBalances = std::move(customerBalances);
    closing.supplierBalances = std::move(supplierBalances);
    closing.totalSales = sales;
    closing.totalPurchases = purchases;
    closing.totalExpenses = expenses;
    closing.totalReceipts = receipts;
    closing.totalSupplierPayments = payments;
    closing.isClosed = true;
    closing.createdAt = now;
    _doc("monthly_closings", closing.id).set(closing.toJson());

    _audit("created", "monthly_closing", closing.id, std::to_string(year) + "-" + std::to_string(month),
           "Sales: " + realText(sales) + ", Purchases: " + realText(purchases));
    return closing;
}

RealMap FirestoreService::getDashboardStats() {
    RealMap figures{{"totalSales", 0.0}, {"totalExpenses", 0.0}, {"totalPurchases", 0.0}, {"netProfit", 0.0}};
    try {
        const DateTime today = clock::now();
        const DocumentSnapshot stats =
            _doc("daily_stats", _currentBusinessId() + "_" + dayKey(today.year(), today.month(), today.day()))
                .get();
        if (!stats.exists()) return figures;
        const double sales = figure(stats.data(), "totalSales");
        const double expenses = figure(stats.data(), "totalExpenses");
        const double purchases = figure(stats.data(), "totalPurchases");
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
