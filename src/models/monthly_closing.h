#pragma once
// The snapshot taken when a month is closed: balances and the month's totals.

#include <cstdint>
#include <map>
#include <string>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

struct MonthlyClosing {
    std::string id;  // businessId_year_month
    std::string businessId;
    std::int64_t year = 0;
    std::int64_t month = 0;  // 1..12
    DateTime closingDate;
    RealMap customerBalances;  // customer id -> outstanding balance
    RealMap supplierBalances;  // supplier id -> outstanding balance
    double totalSales = 0.0;
    double totalPurchases = 0.0;
    double totalExpenses = 0.0;
    double totalReceipts = 0.0;
    double totalSupplierPayments = 0.0;
    bool isClosed = false;
    DateTime createdAt;
    // Names as they were at the closing, so a later rename or removal
    // leaves the snapshot readable.
    std::map<std::string, std::string> customerNames;
    std::map<std::string, std::string> supplierNames;

    // The one document a business's month has: "<business>_<year>_<month>".
    static std::string idOf(const std::string& businessId, std::int64_t year, std::int64_t month) {
        return businessId + "_" + std::to_string(year) + "_" + std::to_string(month);
    }

    static MonthlyClosing fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo
