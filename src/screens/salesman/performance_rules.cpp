/*
 * Turns a salesman's performance figures into the finished texts and bar fills of a view, without
 * touching any widget or store. performanceView() fills the totals and the badge first, then
 * leaves early if no tiers are configured. Otherwise it adds the graph and target cards, and ends
 * with either the top-tier mark or the next-level texts. The next tier arrives as loose JSON,
 * which the small readers at the top turn into plain values.
 */
#include "screens/salesman/performance_rules.h"

#include <algorithm>

#include "utils/formats.h"

namespace tallyvo::salesman {

namespace {

// A key missing from the next-tier map counts as 0, or as not met.
double number(const std::optional<Json>& map, const char* key) {
    // A value of another type counts as missing too: a target stored as the string "5000" reads as
    // 0.
    if (!map || !map->is_object()) return 0.0;
    const auto it = map->find(key);
    return it != map->end() && it->is_number() ? it->get<double>() : 0.0;
}

bool flag(const std::optional<Json>& map, const char* key) {
    if (!map || !map->is_object()) return false;
    const auto it = map->find(key);
    return it != map->end() && it->is_boolean() && it->get<bool>();
}

std::string text(const std::optional<Json>& map, const char* key) {
    if (!map || !map->is_object()) return {};
    const auto it = map->find(key);
    return it != map->end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Example: 62.5 percent of a target of 80000 not yet met gives "62.5%", a fill of 0.625 and a
// "Target:" footer.
ProgressCard card(const std::string& title, bool achieved, bool hasNext, double current, double percent,
                  double target) {
    ProgressCard c;
    c.title = title;
    // At the top tier `achieved` is true but nothing lies ahead, so there is no check mark. The
    // target then reads 0, so no percentage is shown either.
    c.check = achieved && hasNext;
    if (!c.check && target > 0) c.percentText = fmt::fixed(percent, 1) + "%";
    // 130 percent fills the bar to 1.0 and a negative figure leaves it at 0.
    c.fill = std::clamp(percent / 100.0, 0.0, 1.0);
    c.current = rupeesSpaced(current);
    if (hasNext && target > 0) {
        c.footer = "Target: " + rupeesSpaced(target);
    } else if (hasNext) {
        // Tiers without this target: a tier is still ahead, so not "Max".
        c.footer = "No " + title;
        c.footerGrey = true;
    } else {
        c.footer = "Max Tier Reached";
        c.footerGrey = true;
    }
    return c;
}

}  // namespace

std::string rupeesSpaced(double amount) { return fmt::moneyWhole(amount); }

PerformanceView performanceView(const SalesmanPerformance& p, const std::optional<Json>& next,
                                const std::vector<IncentiveTierConfig>& tiers) {
    PerformanceView v;
    v.totalSales = rupeesSpaced(p.totalSales);
    v.earnings = rupeesSpaced(p.totalCommission + p.bonusEarned.value_or(0.0));
    v.badge = p.achievedTier.value_or("No Tier Yet");
    if (p.bonusEarned && *p.bonusEarned > 0) v.badge += " (+ " + fmt::money(*p.bonusEarned) + ")";
    // The totals and badge above are already set; the graph and the cards keep their defaults.
    if (tiers.empty()) {
        v.noTargets = true;
        return v;
    }
    v.graph = thresholdsOf(tiers);
    const bool hasNext = next.has_value();
    v.sales = card("Sales Target", !hasNext || flag(next, "salesMet"), hasNext, p.totalSales, p.salesProgress,
                   number(next, "salesTarget"));
    // With nothing earned yet the commission card is left unset.
    if (p.totalCommission > 0)
        v.commission = card("Commission Target", !hasNext || flag(next, "commissionMet"), hasNext,
                            p.totalCommission, p.commissionProgress, number(next, "commissionTarget"));
    if (!hasNext) {
        v.topTierReached = true;
        return v;
    }
    NextLevel n;
    n.title = "Next Level: " + text(next, "tierName");
    // The sell and earn lines stay empty once their remaining amount is 0, so a tier held back by
    // one target names just that one.
    if (const double sales = number(next, "salesRemaining"); sales > 0) n.sell = "Sell " + rupeesSpaced(sales) + " more";
    if (const double commission = number(next, "commissionRemaining"); commission > 0)
        n.earn = "Earn " + rupeesSpaced(commission) + " more commission";
    n.reward = "Reward: Bonus " + fmt::money(number(next, "bonusAmount"));
    v.next = std::move(n);
    return v;
}

const std::vector<std::string>& monthNames() {
    // Built once, on first use. January has index 0, so a calendar month from 1 to 12 must be
    // lowered by one.
    static const std::vector<std::string> names = {"January", "February", "March",     "April",   "May",      "June",
                                                   "July",    "August",   "September", "October", "November", "December"};
    return names;
}

}  // namespace tallyvo::salesman
