/*
 * Turns commission, customer and sale records into the sums, texts and order the salesman's lists
 * show. Customer figures come either from sales already in memory or from sums the database makes;
 * both ways fill the same map, keyed by customer id. customersWithSales then takes an entry in
 * that map as proof of a sale, so neither way may leave an entry for a customer without one.
 */
#include "screens/salesman/salesman_list_rules.h"

#include <algorithm>
#include <set>

#include "models/record_json.h"
#include "services/firestore_service.h"
#include "services/sales_by_page.h"

#include "utils/customer_rules.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo::salesman {

// A forfeited record of 100 with 30 paid adds 30 to paid and 70 to forfeited; its
// pendingCommission is left out, so the rest is not counted twice.
CommissionSums commissionSums(const std::vector<CommissionModel>& records) {
    CommissionSums s;
    for (const auto& r : records) {
        s.paid += r.paidCommission;
        if (r.status == CommissionStatus::forfeited)
            s.forfeited += r.totalCommission - r.paidCommission;
        else
            s.pending += r.pendingCommission;
    }
    return s;
}

std::string commissionMoney(double value) { return fmt::money(value); }

std::string statusBadge(CommissionStatus status) {
    switch (status) {
        case CommissionStatus::pending: return "PENDING";
        case CommissionStatus::paid: return "PAID";
        case CommissionStatus::partial: return "PARTIAL";
        case CommissionStatus::forfeited: return "FORFEITED";
    }
    // Reached only by a value outside the enumerators. With no default label above, a compiler can
    // warn when a new status lacks its badge.
    return {};
}

namespace {
// "Mar 05, 2025" from "05 Mar 2025".
std::string englishMonthDayYear(const DateTime& d) {
    // Cuts by position: the month is at 3 to 5, the day at 0 and 1, the year from 7 on. It holds
    // only while ddMMMyyyy keeps a two-digit day and a three-letter month.
    const std::string s = fmt::ddMMMyyyy(d);
    return s.substr(3, 3) + " " + s.substr(0, 2) + ", " + s.substr(7);
}
}  // namespace

std::string commissionDate(const DateTime& d) {
    return englishMonthDayYear(d) + " (" + NepaliDateHelper::formatBSOnly(d) + ")";
}

std::string lastPaymentText(const DateTime& d) {
    // The time is the last five characters, "14:30", whatever the date before it looks like.
    const std::string hm = fmt::ddMMyyyyHHmm(d);
    return "Last Payment: " + englishMonthDayYear(d) + " " + hm.substr(hm.size() - 5);
}

CustomerStatsMap customerStats(const std::vector<SalesModel>& sales) {
    CustomerStatsMap stats;
    for (const auto& s : sales) {
        // The first sale of a customer creates the entry with zeros here, so an entry means at
        // least one sale.
        CustomerStats& c = stats[s.customerId];
        ++c.saleCount;
        c.totalSales += s.totalAmount;
        if (!c.lastSaleDate || *c.lastSaleDate < s.saleDate) c.lastSaleDate = s.saleDate;
    }
    return stats;
}

CustomerStatsMap readCustomerStats(const FirestoreService& fs, const std::string& salesmanId,
                                   const std::vector<CustomerModel>& customers) {
    if (customers.empty()) return {};  // nobody to list: no sale is read
    SalesQuery q;
    q.salesmanId = salesmanId;
    // One filter serves both the grouped sums and the lookups of the newest sale below, so they
    // cover the same sales.
    const Query his = salesListFilter(fs, q, std::nullopt);
    std::set<std::string> listed;
    for (const auto& c : customers) listed.insert(c.id);
    CustomerStatsMap stats;
    for (const AggregateGroup& g : his.aggregate({{"totalAmount"}, "customerId"})) {
        // Skipped before stats[id] is touched, because that access alone would create an entry and
        // make the customer look like a buyer.
        if (!g.value.is_string() || !listed.count(g.value.get<std::string>()) || g.count == 0) continue;
        const std::string id = g.value.get<std::string>();
        CustomerStats& c = stats[id];
        c.saleCount = static_cast<int>(g.count);
        // Sums come in the order of the fields asked for; totalAmount is the only one, hence index
        // 0.
        c.totalSales = g.sums.at(0);
        // One small query for each group kept: sorted newest first and cut to one document.
        const QuerySnapshot newest =
            his.where("customerId", "==", id).orderBy("saleDate", Direction::Descending).limit(1).get();
        if (!newest.empty()) c.lastSaleDate = read::optionalDate(newest.docs().front().data(), "saleDate");
    }
    return stats;
}

std::vector<CustomerModel> customersWithSales(const std::vector<CustomerModel>& customers,
                                              const CustomerStatsMap& stats) {
    const DateTime floor = DateTime::local(2000, 1, 1);
    const auto lastOf = [&](const CustomerModel& c) {
        const auto it = stats.find(c.id);
        return it != stats.end() && it->second.lastSaleDate ? *it->second.lastSaleDate : floor;
    };
    std::vector<CustomerModel> out;
    for (const auto& c : customers)
        if (stats.count(c.id) > 0) out.push_back(c);
    // The arguments are swapped in the comparison to put the latest first. Customers with equal
    // dates keep the order they came in.
    std::stable_sort(out.begin(), out.end(),
                     [&](const CustomerModel& a, const CustomerModel& b) { return lastOf(b) < lastOf(a); });
    return out;
}

std::optional<std::string> creditWarning(const CustomerModel& c) {
    // No limit set means none: a customer without one is never over it.
    if (!customer_rules::isOverLimit(c, c.outstandingBalance)) return std::nullopt;
    return "Credit limit exceeded (Limit: " + fmt::money(c.creditLimit) + ")";
}

std::string lastSaleText(const DateTime& d) { return fmt::dateWithBs(d); }

}  // namespace tallyvo::salesman
