// Incentive performance: tiers reached by sales alone or by sales and
// commission together, progress, and the next tier.

#include <gtest/gtest.h>

#include "data_test_support.h"
#include "services/incentive_service.h"

namespace tallyvo::testing {
namespace {

// Targets of salesman s1 for March 2025. The month and salesman matter to the tests that go
// through the database; the tier arithmetic uses the tiers alone.
IncentiveConfigModel targets(std::vector<IncentiveTierConfig> tiers) {
    IncentiveConfigModel c;
    c.id = "cfg";
    c.salesmanId = "s1";
    c.month = 3;
    c.year = 2025;
    c.tiers = std::move(tiers);
    return c;
}

// The numbers are the sales target, the commission target and the bonus, in that order.
const std::vector<IncentiveTierConfig> kDual = {{"Tier 1", 50000, 5000, 1000},
                                                {"Tier 2", 100000, 10000, 2500},
                                                {"Tier 3", 200000, 20000, 5000}};

// With a commission target of 0 in every tier, commission is left out of the reckoning and sales
// alone decide.
std::vector<IncentiveTierConfig> salesOnly() {
    auto tiers = kDual;
    for (auto& t : tiers) t.commissionTarget = 0;
    return tiers;
}

TEST(IncentiveTiers, DualModeTakesTheLowerOfTheTwoTiers) {
    // Sales of 120000 reach Tier 2 but a commission of 6000 reaches only Tier 1, so Tier 1 and its
    // bonus count.
    const auto p = IncentiveService::performanceOf(targets(kDual), 120000, 6000);
    EXPECT_EQ(p.achievedTier, "Tier 1");
    EXPECT_EQ(p.bonusEarned, 1000);
    // Progress is measured against the top tier, not the next one: 120000 / 200000 is 60 percent
    // and 6000 / 20000 is 30.
    EXPECT_DOUBLE_EQ(p.salesProgress, 60);
    EXPECT_DOUBLE_EQ(p.commissionProgress, 30);

    const auto next = IncentiveService::nextTierOf(targets(kDual), 120000, 6000);
    ASSERT_TRUE(next);
    // Here the percentages are against the next tier. Sales are already past 100000, so they stop
    // at 100 with 0 remaining; commission has 10000 - 6000 = 4000 to go and stands at 6000 / 10000
    // = 60 percent.
    EXPECT_EQ(*next, (Json{{"tierName", "Tier 2"},
                           {"salesTarget", 100000.0},
                           {"commissionTarget", 10000.0},
                           {"bonusAmount", 2500.0},
                           {"salesRemaining", 0.0},
                           {"commissionRemaining", 4000.0},
                           {"salesProgressPercent", 100.0},
                           {"commissionProgressPercent", 60.0},
                           {"salesMet", true},
                           {"commissionMet", false}}));
    // Commission alone reaching a tier is not enough.
    EXPECT_FALSE(IncentiveService::performanceOf(targets(kDual), 40000, 25000).achievedTier);
}

TEST(IncentiveTiers, SalesOnlyMode) {
    const auto p = IncentiveService::performanceOf(targets(salesOnly()), 120000, 6000);
    // The same figures as in dual mode now give Tier 2, as the commission of 6000 no longer holds
    // the tier back.
    EXPECT_EQ(p.achievedTier, "Tier 2");
    EXPECT_EQ(p.bonusEarned, 2500);
    EXPECT_DOUBLE_EQ(p.salesProgress, 60);
    EXPECT_DOUBLE_EQ(p.commissionProgress, 0);
    const auto next = IncentiveService::nextTierOf(targets(salesOnly()), 120000, 6000);
    ASSERT_TRUE(next);
    // The commission keys and the "met" flags are absent in this mode, not set to zero. Remaining
    // is 200000 - 120000 = 80000.
    EXPECT_EQ(*next, (Json{{"tierName", "Tier 3"},
                           {"salesTarget", 200000.0},
                           {"bonusAmount", 5000.0},
                           {"salesRemaining", 80000.0},
                           {"salesProgressPercent", 60.0}}));
    EXPECT_FALSE(IncentiveService::performanceOf(targets(salesOnly()), 1000, 0).achievedTier);
}

TEST(IncentiveTiers, LimitsAndEdges) {
    // Above the top target: 100, never more; every tier met: no next tier.
    const auto top = IncentiveService::performanceOf(targets(kDual), 500000, 90000);
    // 500000 / 200000 would be 250 percent and 90000 / 20000 would be 450; both are cut to 100.
    EXPECT_DOUBLE_EQ(top.salesProgress, 100);
    EXPECT_DOUBLE_EQ(top.commissionProgress, 100);
    EXPECT_EQ(top.achievedTier, "Tier 3");
    EXPECT_FALSE(IncentiveService::nextTierOf(targets(kDual), 500000, 90000));
    EXPECT_FALSE(IncentiveService::nextTierOf(targets(salesOnly()), 500000, 0));
    // No targets, or targets without tiers.
    for (const auto& none : {std::optional<IncentiveConfigModel>(), std::optional(targets({}))}) {
        // A missing configuration and one with an empty tier list must behave alike: no tier, no
        // bonus, and zero progress even though there are sales.
        const auto p = IncentiveService::performanceOf(none, 1000, 10);
        EXPECT_FALSE(p.achievedTier);
        EXPECT_FALSE(p.bonusEarned);
        EXPECT_DOUBLE_EQ(p.salesProgress, 0);
        EXPECT_FALSE(IncentiveService::nextTierOf(none, 1000, 10));
    }
    // A target of 0 counts as reached, with no division by zero.
    const auto zero = IncentiveService::performanceOf(targets({{"Tier 1", 0, 0, 100}}), 0, 0);
    EXPECT_EQ(zero.achievedTier, "Tier 1");
    EXPECT_DOUBLE_EQ(zero.salesProgress, 100);
    // One tier with a commission target is enough for dual mode, although Tier 2 has none. With
    // nothing sold the next tier is Tier 1, at 0 of 10.
    const auto dualZero = IncentiveService::nextTierOf(targets({{"Tier 1", 10, 5, 1}, {"Tier 2", 20, 0, 2}}), 0, 0);
    ASSERT_TRUE(dualZero);
    EXPECT_DOUBLE_EQ((*dualZero)["salesProgressPercent"].get<double>(), 0);
    // 15 and 9 pass both targets of Tier 1 (10 and 5). Tier 2 still lacks sales, 15 of 20, while
    // its commission target of 0 counts as met at 100 percent.
    const auto zeroTarget = IncentiveService::nextTierOf(targets({{"Tier 1", 10, 5, 1}, {"Tier 2", 20, 0, 2}}), 15, 9);
    ASSERT_TRUE(zeroTarget);
    EXPECT_EQ((*zeroTarget)["tierName"], "Tier 2");
    EXPECT_DOUBLE_EQ((*zeroTarget)["commissionProgressPercent"].get<double>(), 100);
    EXPECT_EQ((*zeroTarget)["commissionMet"], true);
}

TEST(IncentiveTiers, TierNumbers) {
    EXPECT_EQ(IncentiveService::_extractTierNumber("Tier 2"), 2);
    EXPECT_EQ(IncentiveService::_extractTierNumber("Gold"), 0);
    // The first run of digits is taken whole: 12, not 1 and not 123.
    EXPECT_EQ(IncentiveService::_extractTierNumber("T12 plus 3"), 12);
    // A name without digits sorts before "Tier 1" when looking for the next.
    const auto next = IncentiveService::nextTierOf(targets({{"Tier 1", 100, 0, 1}, {"Starter", 50, 0, 0}}), 10, 0);
    ASSERT_TRUE(next);
    // "Starter" is listed second but counts as number 0, so it is offered first: the order comes
    // from the number in the name, not from the position in the list.
    EXPECT_EQ((*next)["tierName"], "Starter");
}

class IncentiveServiceTest : public DataTest {};

TEST_F(IncentiveServiceTest, ReadsTheMonthsTargetsAndSales) {
    setBusiness("B1");
    fs_->saveIncentiveConfig(targets(kDual));
    // Writes the sale document directly, so its date, salesman and missing commission are stored
    // exactly as given. The date string must parse, as the result is dereferenced unchecked.
    const auto sale = [&](const std::string& id, const std::string& date, double total, std::optional<double> commission,
                          const std::string& salesman = "s1") {
        SalesModel m;
        m.id = id;
        m.businessId = "B1";
        m.salesmanId = salesman;
        m.saleDate = *DateTime::parse(date);
        m.totalAmount = total;
        m.commissionAmount = commission;
        put("sales", id, m.toJson());
    };
    // The month's first instant belongs to it; together with the next two sales this pins both
    // ends of the range.
    sale("a", "2025-03-01T00:00:00.000", 70000, 4000);
    sale("b", "2025-03-31T23:59:59.500", 50000, std::nullopt);  // the month's last second, no commission
    sale("c", "2025-04-01T00:00:00.000", 90000, 9000);          // next month
    sale("d", "2025-03-10T10:00:00.000", 90000, 9000, "s2");   // another salesman
    sale("e", "2025-03-12T10:00:00.000", 1000, 2000);
    IncentiveService service(*fs_);
    const auto p = service.getSalesmanPerformance("s1", 3, 2025);
    // Sales a, b and e: 70000 + 50000 + 1000 = 121000. Their commission is 4000 + 2000, with the
    // missing one counted as 0.
    EXPECT_DOUBLE_EQ(p.totalSales, 121000);
    EXPECT_DOUBLE_EQ(p.totalCommission, 6000);
    // Sales alone would reach Tier 2; a commission of 6000 is short of its 10000.
    EXPECT_EQ(p.achievedTier, "Tier 1");
    ASSERT_TRUE(service.getNextTierInfo("s1", 3, 2025));
    EXPECT_EQ((*service.getNextTierInfo("s1", 3, 2025))["tierName"], "Tier 2");
    EXPECT_FALSE(service.getNextTierInfo("s1", 4, 2025));  // no targets that month
    EXPECT_FALSE(service.getSalesmanPerformance("s1", 4, 2025).achievedTier);
    const MonthStanding march = service.getMonthStanding("s1", 3, 2025);
    ASSERT_TRUE(march.targets);
    EXPECT_EQ(march.targets->tiers.size(), 3u);
    EXPECT_DOUBLE_EQ(march.performance.totalSales, 121000);
    EXPECT_EQ(march.performance.achievedTier, "Tier 1");
    // The combined standing must agree with the separate calls, so a screen using either shows the
    // same next tier.
    EXPECT_EQ(march.nextTier, service.getNextTierInfo("s1", 3, 2025));
    const MonthStanding april = service.getMonthStanding("s1", 4, 2025);
    EXPECT_FALSE(april.targets);
    // Sale c still counts towards April's total although no targets are set for that month.
    EXPECT_DOUBLE_EQ(april.performance.totalSales, 90000);
    EXPECT_FALSE(april.nextTier);
    // With the database unavailable the error must reach the caller; a result of zero would look
    // like a month without sales.
    db_->setUnavailable(true);
    EXPECT_THROW(service.getMonthStanding("s1", 3, 2025), DatabaseError);
    EXPECT_THROW(service.getSalesmanPerformance("s1", 3, 2025), DatabaseError);
}

}  // namespace
}  // namespace tallyvo::testing
