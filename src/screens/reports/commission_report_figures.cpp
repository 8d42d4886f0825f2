/*
 * Sorts commission records by status and works out the sums, rate and texts shown for them. The
 * functions keep no state: partition copies the records and leaves productNames empty for its
 * caller to fill, then summarize runs over one tab's list and tabTotal picks the headline from its
 * result.
 */
#include "screens/reports/commission_report_figures.h"

#include <cctype>

#include "models/enums.h"
#include "utils/formats.h"

namespace tallyvo::commission_report {

Tabs partition(const std::vector<CommissionModel>& records) {
    Tabs t;
    for (const CommissionModel& c : records) {
        switch (c.status) {
            case CommissionStatus::paid: t.earned.push_back(c); break;
            case CommissionStatus::forfeited: t.dismissed.push_back(c); break;
            case CommissionStatus::pending:
            case CommissionStatus::partial: t.pending.push_back(c); break;
        }
    }
    return t;
}

std::string productLabel(const std::map<std::string, std::string>& names, const std::string& productId) {
    const auto it = names.find(productId);
    return it != names.end() && !it->second.empty() ? it->second : "Unknown product";
}

Summary summarize(const std::vector<CommissionModel>& records) {
    Summary s;
    for (const CommissionModel& c : records) {
        s.commissionable += c.commissionableAmount;
        s.nonCommissionable += c.nonCommissionableAmount;
        s.totalSales += c.commissionableAmount + c.nonCommissionableAmount;
        s.commission += c.totalCommission;
        s.pending += c.pendingCommission;
    }
    // The rate is weighted by amount, not a mean of the records' own rates: 50 on 1000 and 10 on
    // 100 give 60 / 1100, about 5.5%.
    s.averageRate = s.commissionable > 0 ? s.commission / s.commissionable * 100.0 : 0.0;
    return s;
}

double tabTotal(const Summary& s, bool pendingTab) { return pendingTab ? s.pending : s.commission; }

std::string rateText(double rate) { return fmt::fixed(rate, 1) + "%"; }

std::string statusBadge(CommissionStatus status) {
    std::string name(enumName(status));
    // The inner cast matters because toupper is undefined for a negative char.
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return name;
}

}  // namespace tallyvo::commission_report
