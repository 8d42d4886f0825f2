#pragma once
// A salesman's month against his incentive targets: what he sold and earned
// in commission, the tier reached and its bonus, and what the next tier
// still asks of him.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/incentive_config_model.h"
#include "models/record_json.h"

namespace tallyvo {

class FirestoreService;

struct SalesmanPerformance {
    double totalSales = 0.0;
    double totalCommission = 0.0;
    std::optional<std::string> achievedTier;
    std::optional<double> bonusEarned;
    double salesProgress = 0.0;       // 0..100
    double commissionProgress = 0.0;  // 0..100; 0 when tiers go by sales alone
};

// A month's targets with the figures of both operations below, from one
// read of the targets and one of the sales.
struct MonthStanding {
    std::optional<IncentiveConfigModel> targets;
    SalesmanPerformance performance;
    std::optional<Json> nextTier;
};

class IncentiveService {
public:
    explicit IncentiveService(FirestoreService& firestore) : firestore_(firestore) {}

    // Both read the month's targets and sales; failures reach the caller.
    SalesmanPerformance getSalesmanPerformance(const std::string& salesmanId, int month, int year);
    // The next tier still to reach, as a map of five keys (sales alone) or
    // ten (sales and commission); none without targets or when all are met.
    std::optional<Json> getNextTierInfo(const std::string& salesmanId, int month, int year);
    MonthStanding getMonthStanding(const std::string& salesmanId, int month, int year);

    // The first run of digits in the name, 0 when there is none.
    static std::int64_t _extractTierNumber(const std::string& tierName);

    // The calculations on given figures (the operations above read them).
    static SalesmanPerformance performanceOf(const std::optional<IncentiveConfigModel>& targets,
                                             double totalSales, double totalCommission);
    static std::optional<Json> nextTierOf(const std::optional<IncentiveConfigModel>& targets, double totalSales,
                                          double totalCommission);

private:
    struct Totals {
        double sales = 0.0;
        double commission = 0.0;
    };
    Totals monthTotals(const std::string& salesmanId, int month, int year);

    FirestoreService& firestore_;
};

}  // namespace tallyvo
