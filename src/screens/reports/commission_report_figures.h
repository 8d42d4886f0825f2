#pragma once
// The commission report's three tabs and the summary above each: records
// sorted by status (pending and partial, paid, forfeited) in the order read,
// and per tab the sale total, commission, commissionable and
// non-commissionable amounts and the average rate. Plain functions.

#include <map>
#include <string>
#include <vector>

#include "models/commission_model.h"

namespace tallyvo::commission_report {

struct Tabs {
    std::vector<CommissionModel> pending;    // pending and partial
    std::vector<CommissionModel> earned;     // paid
    std::vector<CommissionModel> dismissed;  // forfeited
    std::map<std::string, std::string> productNames;  // product id -> name, for the breakdowns
};

// What a breakdown calls a product: its name, or "Unknown product" for one
// not found (never its raw id).
std::string productLabel(const std::map<std::string, std::string>& names, const std::string& productId);

Tabs partition(const std::vector<CommissionModel>& records);

struct Summary {
    double totalSales = 0.0;  // commissionable + non-commissionable
    double commission = 0.0;  // the whole commission of the records
    double pending = 0.0;     // what of it is still to be paid
    double commissionable = 0.0;
    double nonCommissionable = 0.0;
    double averageRate = 0.0;  // commission / commissionable x 100, 0 without a commissionable amount
};

Summary summarize(const std::vector<CommissionModel>& records);
// The tab's headline: the pending tab what is still pending (a partial
// record's paid part is not), the others the whole commission.
double tabTotal(const Summary& s, bool pendingTab);
// "5.0%".
std::string rateText(double rate);
// The status as stored, in capitals: "PENDING", "PARTIAL", "PAID", "FORFEITED".
std::string statusBadge(CommissionStatus status);

}  // namespace tallyvo::commission_report
