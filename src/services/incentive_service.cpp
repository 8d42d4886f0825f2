/*
 * Judges a salesman's month against his incentive targets: sums sales and commission from the
 * stored sales, then compares them with the tiers to find the tier reached, the bonus and what the
 * next tier still needs. The get methods read targets and totals through firestore_ and pass them
 * to performanceOf and nextTierOf, which read nothing themselves. In a dual plan a tier asks for
 * commission as well as sales.
 */
#include "services/incentive_service.h"

#include <algorithm>
#include <cctype>

#include "services/firestore_service.h"
#include "services/period.h"

namespace tallyvo {

namespace {

// A share of a target as a percentage, limited to 0..100. A target of 0 or
// less is reached by anything.
double percentOf(double value, double target) {
    if (target <= 0) return 100.0;
    return std::clamp(value / target * 100.0, 0.0, 100.0);
}

}  // namespace

// Takes the first run of digits: "Tier 12 B3" gives 12. A name without digits gives 0 and so ranks
// below the numbered tiers.
std::int64_t IncentiveService::_extractTierNumber(const std::string& tierName) {
    const auto begin = std::find_if(tierName.begin(), tierName.end(),
                                    [](unsigned char c) { return std::isdigit(c) != 0; });
    if (begin == tierName.end()) return 0;
    std::int64_t n = 0;
    for (auto it = begin; it != tierName.end() && std::isdigit(static_cast<unsigned char>(*it)); ++it) {
        // Up to this bound n * 10 + 9 still fits, so the test has to come before the
        // multiplication.
        if (n > (INT64_MAX - 9) / 10) break;  // an absurd run of digits saturates
        n = n * 10 + (*it - '0');
    }
    return n;
}

IncentiveService::Totals IncentiveService::monthTotals(const std::string& salesmanId, int month, int year) {
    const auto [start, end] = monthRange(year, month);
    SalesQuery q;
    q.salesmanId = salesmanId;
    q.startDate = start;
    q.endDate = end;
    Totals totals;
    for (const auto& sale : firestore_.getSales(q)) {
        totals.sales += sale.totalAmount;
        // A sale without a commission adds 0 here but still counts in full towards sales.
        totals.commission += sale.commissionAmount.value_or(0.0);
    }
    return totals;
}

SalesmanPerformance IncentiveService::performanceOf(const std::optional<IncentiveConfigModel>& targets,
                                                    double totalSales, double totalCommission) {
    SalesmanPerformance p;
    p.totalSales = totalSales;
    p.totalCommission = totalCommission;
    // Without tiers the totals are still returned; tier, bonus and progress keep their defaults.
    if (!targets || targets->tiers.empty()) return p;

    // Read from the list as stored, before the sort: its first tier decides for the whole plan.
    const bool dual = targets->tiers.front().commissionTarget > 0;
    std::vector<IncentiveTierConfig> tiers = targets->tiers;
    // Highest sales target first, so the first tier met is the best one reached: with targets of
    // 200, 100 and 50, sales of 120 find 100.
    std::stable_sort(tiers.begin(), tiers.end(), [](const IncentiveTierConfig& a, const IncentiveTierConfig& b) {
        return a.salesTarget > b.salesTarget;
    });
    const auto salesTier = std::find_if(tiers.begin(), tiers.end(),
                                        [&](const IncentiveTierConfig& t) { return t.salesTarget <= totalSales; });
    const IncentiveTierConfig& top = tiers.front();
    // Measured against the top tier, not the next: 120 of 200 shows 60.
    p.salesProgress = percentOf(totalSales, top.salesTarget);

    if (!dual) {
        if (salesTier != tiers.end()) {
            p.achievedTier = salesTier->tierName;
            p.bonusEarned = salesTier->bonusAmount;
        }
        return p;
    }
    // The tiers are still in sales order, so this finds the best commission tier only if
    // commission targets rise along with sales targets.
    const auto commissionTier = std::find_if(tiers.begin(), tiers.end(), [&](const IncentiveTierConfig& t) {
        return t.commissionTarget <= totalCommission;
    });
    if (salesTier != tiers.end() && commissionTier != tiers.end()) {
        const std::int64_t salesNumber = _extractTierNumber(salesTier->tierName);
        const std::int64_t commissionNumber = _extractTierNumber(commissionTier->tierName);
        // The weaker side decides: sales at Tier 3 with commission at Tier 1 earn the bonus of
        // Tier 1. This rests on the numbers in the tier names.
        const std::int64_t reached = std::min(salesNumber, commissionNumber);
        const auto bonusTier = std::find_if(tiers.begin(), tiers.end(), [&](const IncentiveTierConfig& t) {
            return _extractTierNumber(t.tierName) == reached;
        });
        if (bonusTier != tiers.end()) p.bonusEarned = bonusTier->bonusAmount;
        p.achievedTier = salesNumber < commissionNumber ? salesTier->tierName : commissionTier->tierName;
    }
    p.commissionProgress = percentOf(totalCommission, top.commissionTarget);
    return p;
}

std::optional<Json> IncentiveService::nextTierOf(const std::optional<IncentiveConfigModel>& targets,
                                                 double totalSales, double totalCommission) {
    if (!targets || targets->tiers.empty()) return std::nullopt;
    std::vector<IncentiveTierConfig> tiers = targets->tiers;
    // Lowest number first, the reverse of performanceOf, so the first tier not fully met is the
    // next one.
    std::stable_sort(tiers.begin(), tiers.end(), [](const IncentiveTierConfig& a, const IncentiveTierConfig& b) {
        return _extractTierNumber(a.tierName) < _extractTierNumber(b.tierName);
    });
    const bool dual = tiers.front().commissionTarget > 0;
    for (const auto& t : tiers) {
        if (dual) {
            const bool salesMet = totalSales >= t.salesTarget;
            const bool commissionMet = totalCommission >= t.commissionTarget;
            // Both sides must be met to pass a tier. Sales of 120 against 100 with commission of 3
            // against 5 stop here, with 0 and 2 remaining.
            if (salesMet && commissionMet) continue;
            Json info = Json::object();
            info["tierName"] = t.tierName;
            info["salesTarget"] = t.salesTarget;
            info["commissionTarget"] = t.commissionTarget;
            info["bonusAmount"] = t.bonusAmount;
            info["salesRemaining"] = salesMet ? 0.0 : t.salesTarget - totalSales;
            info["commissionRemaining"] = commissionMet ? 0.0 : t.commissionTarget - totalCommission;
            info["salesProgressPercent"] = percentOf(totalSales, t.salesTarget);
            info["commissionProgressPercent"] = percentOf(totalCommission, t.commissionTarget);
            info["salesMet"] = salesMet;
            info["commissionMet"] = commissionMet;
            return info;
        }
        if (t.salesTarget > totalSales) {
            Json info = Json::object();
            info["tierName"] = t.tierName;
            info["salesTarget"] = t.salesTarget;
            info["bonusAmount"] = t.bonusAmount;
            info["salesRemaining"] = t.salesTarget - totalSales;
            info["salesProgressPercent"] = percentOf(totalSales, t.salesTarget);
            return info;
        }
    }
    // Every tier is met; having no targets gives the same answer.
    return std::nullopt;
}

SalesmanPerformance IncentiveService::getSalesmanPerformance(const std::string& salesmanId, int month, int year) {
    const auto targets = firestore_.getIncentiveConfig(salesmanId, month, year);
    const Totals totals = monthTotals(salesmanId, month, year);
    return performanceOf(targets, totals.sales, totals.commission);
}

std::optional<Json> IncentiveService::getNextTierInfo(const std::string& salesmanId, int month, int year) {
    const auto targets = firestore_.getIncentiveConfig(salesmanId, month, year);
    // Leaves before the month's sales are read, as there is nothing to compare them with.
    if (!targets || targets->tiers.empty()) return std::nullopt;
    const Totals totals = monthTotals(salesmanId, month, year);
    return nextTierOf(targets, totals.sales, totals.commission);
}

// Reads targets and sales once for both answers, so performance and next tier rest on the same
// figures.
MonthStanding IncentiveService::getMonthStanding(const std::string& salesmanId, int month, int year) {
    MonthStanding out;
    out.targets = firestore_.getIncentiveConfig(salesmanId, month, year);
    const Totals totals = monthTotals(salesmanId, month, year);
    out.performance = performanceOf(out.targets, totals.sales, totals.commission);
    out.nextTier = nextTierOf(out.targets, totals.sales, totals.commission);
    return out;
}

}  // namespace tallyvo
