#pragma once
// What the performance screen shows for one month, from the month's
// standing (services/incentive_service.h) and its tiers: the summary, the
// tier graph's targets, the two progress cards and the next level.

#include <optional>
#include <string>
#include <vector>

#include "models/incentive_config_model.h"
#include "models/record_json.h"
#include "screens/salesman/salesman_home_rules.h"
#include "services/incentive_service.h"

namespace tallyvo::salesman {

struct ProgressCard {
    std::string title;
    bool check = false;        // the green tick instead of a percentage
    std::string percentText;   // "45.3%", or ""
    double fill = 0.0;         // 0..1
    std::string current;       // "Rs.45,200"
    std::string footer;        // "Target: Rs.100,000", "No Commission Target" or "Max Tier Reached"
    bool footerGrey = false;
};

struct NextLevel {
    std::string title;                // "Next Level: Tier 2"
    std::optional<std::string> sell;  // "Sell Rs.80,000 more"
    std::optional<std::string> earn;  // "Earn Rs.4,000 more commission"
    std::string reward;               // "Reward: Bonus Rs.2,500.00"
};

struct PerformanceView {
    std::string totalSales;  // "Rs.121,000"
    std::string earnings;    // commission and bonus
    std::string badge;       // "Tier 1 (+ Rs.1,000.00)" or "No Tier Yet"
    // A month without tiers shows "No targets set for this month" in place
    // of the graph, the cards and the next level.
    bool noTargets = false;
    std::optional<TierThresholds> graph;
    ProgressCard sales;
    std::optional<ProgressCard> commission;  // only with commission earned
    bool topTierReached = false;             // "You've reached the top tier! Great job!"
    std::optional<NextLevel> next;
};

// `tiers`: the month's tiers sorted by target.
PerformanceView performanceView(const SalesmanPerformance& performance, const std::optional<Json>& nextTier,
                                const std::vector<IncentiveTierConfig>& tiers);

// "Rs.45,200": whole rupees, the program's money form.
std::string rupeesSpaced(double amount);

// "January" .. "December".
const std::vector<std::string>& monthNames();

}  // namespace tallyvo::salesman
