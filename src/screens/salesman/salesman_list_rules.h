#pragma once
// What "My Commissions" and "My Customers" work out without widgets: the
// three commission sums and a card's texts; each customer's sale figures,
// the list of his customers that he sold to, its search and the credit
// warning.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/commission_model.h"
#include "models/customer_model.h"
#include "models/date_time.h"
#include "models/sales_model.h"

namespace tallyvo {
class FirestoreService;
}

namespace tallyvo::salesman {

struct CommissionSums {
    double pending = 0.0;
    double paid = 0.0;
    double forfeited = 0.0;
};
// Paid over every record; a forfeited record's unpaid rest counts as
// forfeited only, never also as pending.
CommissionSums commissionSums(const std::vector<CommissionModel>& records);
// "Rs.70.00".
std::string commissionMoney(double value);
// "PENDING", "PAID", "PARTIAL", "FORFEITED".
std::string statusBadge(CommissionStatus status);
// "Mar 05, 2025 (2081 Falgun 21)"; with `time`: "Mar 05, 2025 14:30".
std::string commissionDate(const DateTime& d);
std::string lastPaymentText(const DateTime& d);

struct CustomerStats {
    int saleCount = 0;
    double totalSales = 0.0;
    std::optional<DateTime> lastSaleDate;
};
using CustomerStatsMap = std::map<std::string, CustomerStats>;

CustomerStatsMap customerStats(const std::vector<SalesModel>& sales);
// The same for the given customers of his, read where the sales are: his
// sales' count and total by customer summed by the database, and each
// listed customer's latest sale by its index; no sale is decoded whole.
CustomerStatsMap readCustomerStats(const FirestoreService& fs, const std::string& salesmanId,
                                   const std::vector<CustomerModel>& customers);
// The customers that have stats, latest sale first (none counts as
// 1 January 2000).
std::vector<CustomerModel> customersWithSales(const std::vector<CustomerModel>& customers,
                                              const CustomerStatsMap& stats);
// (The search and the outstanding sum are the credit report's:
// receivables::searchCustomers and totalOutstanding.)
// "Credit limit exceeded (Limit: Rs.0.00)" when the balance is above the
// limit, else nullopt.
std::optional<std::string> creditWarning(const CustomerModel& c);
// "12/03/2025 (2081 Falgun 28)".
std::string lastSaleText(const DateTime& d);

}  // namespace tallyvo::salesman
