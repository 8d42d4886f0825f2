// The salesman's home figures, the shared tier rule, the cards' small
// calculations, the banners and the performance screen's view, on tables of
// cases at their edges.

#include <gtest/gtest.h>

#include "screens/salesman/performance_rules.h"
#include "screens/salesman/salesman_home_rules.h"

namespace tallyvo::salesman {
namespace {

// Credit is worked out as total minus cash, so a case that gives no cash is a sale wholly on
// credit. The commission stays unset unless one is passed, which is not the same as a commission
// of 0.
SalesModel saleAt(const std::string& id, const DateTime& when, double total, double cash = 0,
                  std::optional<double> commission = std::nullopt) {
    SalesModel s;
    s.id = id;
    s.invoiceNumber = "INV-" + id;
    s.saleDate = when;
    s.totalAmount = total;
    s.cashReceived = cash;
    s.creditAmount = total - cash;
    s.commissionAmount = commission;
    return s;
}

// The discount is an amount off the whole line, not off each unit: 2 x 300 with a discount of 20
// counts as 580 in the product totals checked below.
SalesLineItem line(const std::string& id, const std::string& name, double qty, double price, double discount = 0) {
    SalesLineItem l;
    l.productId = id;
    l.productName = name;
    l.quantity = qty;
    l.unitPrice = price;
    l.discount = discount;
    return l;
}

// Counts elapsed hours, not calendar days, and a negative count moves forward in time. 23 hours
// before 10:00 on 15 March is 11:00 on 14 March.
DateTime minus(const DateTime& t, std::int64_t hours) { return t.addMicros(-hours * 3600 * DateTime::kMicrosPerSecond); }

TEST(SalesmanHomeFigures, PeriodsAndRollingDays) {
    const DateTime now = DateTime::local(2025, 3, 15, 10, 0);
    const HomePeriods p = HomePeriods::at(now);
    // The read has to cover both the previous month and the rolling 30 days, so it begins at the
    // earlier start. Here 30 x 24 hours back is 13 February 10:00, and 1 February comes first.
    EXPECT_EQ(p.readFrom(), DateTime::local(2025, 2, 1));
    struct Case {
        const char* what;
        DateTime when;
        bool today, month, lastMonth;
        // Index 29 is the newest day and 0 the oldest: 29 less the number of full 24-hour spans
        // since the sale. 25 hours ago is one span, so 28; midnight on 1 March is 14 days and 10
        // hours back, so 15.
        int bucket;  // -1: in no daily total
    };
    const DateTime midnight = DateTime::local(2025, 3, 15);
    // Today and the months go by the calendar while the daily totals go by elapsed time, so the
    // two can disagree. A sale one microsecond before midnight is not today's, yet it shares
    // bucket 29 with today's sales. Sales less than a day ahead also land in 29; from the case of
    // 25 hours ahead on they are in no bucket, though that one still counts for the month.
    const Case cases[] = {
        {"today's midnight", midnight, true, true, false, 29},
        {"a microsecond before today's midnight", midnight.addMicros(-1), false, true, false, 29},
        {"23 hours ago, yesterday by the calendar", minus(now, 23), false, true, false, 29},
        {"25 hours ago", minus(now, 25), false, true, false, 28},
        {"exactly 30 x 24 hours ago", minus(now, 720), false, false, true, -1},
        {"a second less than 30 days ago", minus(now, 720).addMicros(1'000'000), false, false, true, 0},
        {"the 1st of this month at midnight", DateTime::local(2025, 3, 1), false, true, false, 15},
        {"the 1st of last month at midnight", DateTime::local(2025, 2, 1), false, false, true, -1},
        {"last day of the month before last", DateTime::local(2025, 1, 31, 23, 0), false, false, false, -1},
        {"23 hours ahead", minus(now, -23), false, true, false, 29},
        {"two hours ahead, still today", minus(now, -2), true, true, false, 29},
        {"25 hours ahead", minus(now, -25), false, true, false, -1},
        {"next month", DateTime::local(2025, 4, 2), false, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs with a single sale, so any figure that is not 0 must have come from it.
        // The empty second list is the separate read of newest sales, which plays no part here.
        const HomeFigures f = homeFigures({saleAt("a", c.when, 100, 40, 5)}, {}, p);
        EXPECT_EQ(f.todaySales, c.today ? 100 : 0);
        EXPECT_EQ(f.monthSales, c.month ? 100 : 0);
        EXPECT_EQ(f.monthCommission, c.month ? 5 : 0);
        EXPECT_EQ(f.lastMonthSales, c.lastMonth ? 100 : 0);
        // All the buckets are checked, not just the expected one, so a sale counted twice or put
        // in a neighbouring day fails and the message gives its index.
        for (int i = 0; i < kTrendDays; ++i) EXPECT_EQ(f.dailySales[static_cast<std::size_t>(i)], i == c.bucket ? 100 : 0) << i;
    }
}

TEST(SalesmanHomeFigures, FirstOfJanuaryLooksBackToDecember) {
    const HomePeriods p = HomePeriods::at(DateTime::local(2025, 1, 1, 8, 0));
    EXPECT_EQ(p.previousMonthStart, DateTime::local(2024, 12, 1));
    // 30 days before 1 January 08:00 is 2 December 08:00, so the start of the previous month is
    // the earlier bound and decides where the read begins.
    EXPECT_EQ(p.readFrom(), DateTime::local(2024, 12, 1));
    const HomeFigures f =
        homeFigures({saleAt("dec", DateTime::local(2024, 12, 31, 23, 0), 300), saleAt("jan", DateTime::local(2025, 1, 1, 7, 0), 50)},
                    {}, p);
    EXPECT_EQ(f.lastMonthSales, 300);
    EXPECT_EQ(f.monthSales, 50);
    // Late in a month the 30 days reach further back than the previous month.
    EXPECT_EQ(HomePeriods::at(DateTime::local(2025, 3, 2, 12, 0)).readFrom(), DateTime::local(2025, 1, 31, 12, 0));
}

TEST(SalesmanHomeFigures, RatiosProductsAndNewestSales) {
    const DateTime now = DateTime::local(2025, 3, 15, 10, 0);
    const HomePeriods p = HomePeriods::at(now);
    // Nothing this month: both ratios 0.
    const HomeFigures none = homeFigures({saleAt("old", DateTime::local(2025, 2, 10), 900, 900)}, {}, p);
    // The one sale is from February, so March has sales of 0 to divide by. The ratios must come
    // out as 0 and not as a NaN, which would fail these comparisons.
    EXPECT_EQ(none.cashRatio(), 0);
    EXPECT_EQ(none.creditRatio(), 0);
    EXPECT_TRUE(none.topProductNames.empty());

    // The two sales together have cash of 600 + 400 on totals of 2,000, which gives the cash ratio
    // of 0.5, and the credit of 400 + 600 gives the other half.
    SalesModel a = saleAt("a", DateTime::local(2025, 3, 2), 1000, 600);
    // Rice comes to (2 x 300 - 20) + 300 = 880 over its two lines.
    a.lineItems = {line("rice", "Rice", 2, 300, 20), line("rice", "Rice", 1, 300), line("dal", "Dal", 1, 120)};
    SalesModel b = saleAt("b", DateTime::local(2025, 3, 3), 1000, 400);
    // Dal has the same id under another name here, so grouping by id gives 120 + 100 = 220. These
    // lines add up to 600 while the sale totals 1,000: product values are taken from the lines,
    // not from the sale's total.
    b.lineItems = {line("oil", "Oil", 1, 500), line("dal", "Masoor Dal", 1, 100)};
    const HomeFigures f = homeFigures({a, b}, {}, p);
    EXPECT_DOUBLE_EQ(f.cashRatio(), 0.5);
    EXPECT_DOUBLE_EQ(f.creditRatio(), 0.5);
    // Two lines of one product add up; a renamed product shows the last name read.
    EXPECT_EQ(f.topProductNames, (std::vector<std::string>{"Rice", "Oil", "Masoor Dal"}));
    EXPECT_EQ(f.topProductValues, (std::vector<double>{880, 500, 220}));

    // Six top products: the best five. Newest five: older ones come from the
    // separate newest read when the period holds fewer.
    std::vector<SalesModel> many;
    // Date and amount rise together, so m5 is both the newest sale and the best product. With six
    // of each, P0 must drop out of the products and m0 out of the recent sales.
    for (int i = 0; i < 6; ++i) {
        SalesModel s = saleAt("m" + std::to_string(i), DateTime::local(2025, 3, 10 + i), 100.0 * (i + 1));
        s.lineItems = {line("p" + std::to_string(i), "P" + std::to_string(i), 1, 100.0 * (i + 1))};
        many.push_back(s);
    }
    const HomeFigures top = homeFigures(many, {}, p);
    EXPECT_EQ(top.topProductNames, (std::vector<std::string>{"P5", "P4", "P3", "P2", "P1"}));
    ASSERT_EQ(top.recentSales.size(), 5u);
    EXPECT_EQ(top.recentSales.front().id, "m5");
    // The first sale is in both lists and must appear once, which is why the size is 2 and not 3.
    // The sale of 2023 lies before the read's start and can come in through the second list alone.
    const HomeFigures few = homeFigures({many[0]}, {many[0], saleAt("ancient", DateTime::local(2023, 5, 1), 1)}, p);
    ASSERT_EQ(few.recentSales.size(), 2u);
    EXPECT_EQ(few.recentSales[1].id, "ancient");

    CustomerModel c1;
    c1.outstandingBalance = 250.5;
    CustomerModel c2;
    c2.outstandingBalance = 100;
    const CustomerFigures cf = customerFigures({c1, c2});
    EXPECT_EQ(cf.count, 2);
    EXPECT_DOUBLE_EQ(cf.outstanding, 350.5);
}

// Names are given in the order of the arguments, before any sorting. With {80'000, 50'000} the
// name "Tier 1" belongs to the higher target, so tests that look at names pass the targets in
// ascending order.
std::vector<IncentiveTierConfig> tiersOf(std::vector<double> targets) {
    std::vector<IncentiveTierConfig> out;
    int n = 0;
    for (double t : targets) out.push_back({"Tier " + std::to_string(++n), t, 0, 0});
    return out;
}

TEST(TierRule, ThresholdsForZeroToFiveTiers) {
    struct Case {
        std::vector<double> targets;
        TierThresholds home;
        // Whether thresholdsOf gives a value at all. It differs from the home's rule for an empty
        // list: the home falls back to default thresholds, the graph has nothing to draw.
        bool graph;
    };
    // Missing thresholds are scaled up from those present. One tier of 100,000 gives x 1.4 =
    // 140,000 and x 2 = 200,000; two tiers of 50,000 and 80,000 give a third of 80,000 x 1.5 =
    // 120,000. Of five tiers the lowest three are used. A single target of 0 scales to zeros and
    // still counts as a tier, so it does not bring back the defaults.
    const Case cases[] = {
        {{}, {500'000, 700'000, 1'000'000}, false},
        {{100'000}, {100'000, 140'000, 200'000}, true},
        {{80'000, 50'000}, {50'000, 80'000, 120'000}, true},
        {{300, 100, 500, 200, 400}, {100, 200, 300}, true},
        {{0}, {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        // Sorting comes first because both threshold functions are given the list in ascending
        // order; two of the cases are passed in unsorted.
        const auto sorted = byTarget(tiersOf(c.targets));
        EXPECT_EQ(homeThresholds(sorted), c.home);
        EXPECT_EQ(thresholdsOf(sorted).has_value(), c.graph);
    }
}

TEST(TierRule, ProgressChipsAndHints) {
    const TierThresholds defaults{500'000, 700'000, 1'000'000};
    struct Case {
        double sales;
        std::array<bool, 3> reached;
        std::string hint;
        // Sales as a share of the third threshold, empty until the share is above 8 %.
        std::string percent;
    };
    // A tier is reached at exactly its threshold. At 999,960 the share of 99.996 % rounds to
    // "100%" while the third tier is still open, so the text must not be read as a sign that all
    // tiers are met; the hint gives the remaining 40.
    const Case cases[] = {
        {0, {false, false, false}, "Rs.5.0L more to reach Tier 1", ""},
        {80'000, {false, false, false}, "Rs.4.2L more to reach Tier 1", ""},  // exactly 8 %: no text
        {100'000, {false, false, false}, "Rs.4.0L more to reach Tier 1", "10%"},
        {500'000, {true, false, false}, "Rs.2.0L more to reach Tier 2", "50%"},  // exactly t1
        {600'000, {true, false, false}, "Rs.1.0L more to reach Tier 2", "60%"},
        {999'960, {true, true, false}, "Rs.40 more to reach Tier 3", "100%"},
        {1'000'000, {true, true, true}, "All tiers achieved! 🎉", "100%"},
        {2'500'000, {true, true, true}, "All tiers achieved! 🎉", "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sales);
        const TierStanding s = tierStanding(defaults, c.sales);
        EXPECT_EQ(s.reached, c.reached);
        EXPECT_EQ(tierHint(s), c.hint);
        EXPECT_EQ(s.percentText, c.percent);
    }
    const TierStanding one = tierStanding({100'000, 140'000, 200'000}, 0);
    // The shares place the first two thresholds along a bar that ends at the third: 100,000 /
    // 200,000 and 140,000 / 200,000.
    EXPECT_DOUBLE_EQ(one.share1, 0.5);
    EXPECT_DOUBLE_EQ(one.share2, 0.7);
    // A third target of 0: nothing to divide by.
    for (double sales : {0.0, 10.0}) {
        const TierStanding zero = tierStanding({0, 0, 0}, sales);
        // With a target of 0 the progress is full as soon as there are sales and empty without
        // them. The hint says all tiers are achieved in both cases, since sales of 0 already equal
        // the thresholds.
        EXPECT_EQ(zero.progress, sales > 0 ? 1.0 : 0.0);
        EXPECT_EQ(zero.share1, 0);
        EXPECT_EQ(zero.share2, 0);
        EXPECT_EQ(tierHint(zero), "All tiers achieved! 🎉");
    }
    // Labels stay on the bar: centred on their share, clamped at both ends.
    EXPECT_EQ(tierLabelLeft(0.5, 400), 176);
    // The label is 48 wide: half of 400 is 200, less 24, which gives the 176 above. At the right
    // end 400 - 24 would run over the edge, so it stops at 400 - 48 = 352. On a bar of 30 the
    // right limit would be negative and 0 wins.
    EXPECT_EQ(tierLabelLeft(0.0, 400), 0);
    EXPECT_EQ(tierLabelLeft(1.0, 400), 352);
    EXPECT_EQ(tierLabelLeft(1.0, 30), 0);
}

TEST(HomeCards, PaymentGrowthAxisAndTitles) {
    HomeFigures f;
    PaymentSplit none = paymentSplit(f);
    // Without sales the two parts get equal weights, so the bar still has widths to share out
    // while the texts read 0%.
    EXPECT_EQ(none.cashWeight, 1);
    EXPECT_EQ(none.creditWeight, 1);
    EXPECT_EQ(none.cashPercent, "0%");
    EXPECT_EQ(none.cash, 0);
    f.monthSales = 1000;
    f.monthCash = 646;
    f.monthCredit = 354;
    const PaymentSplit split = paymentSplit(f);
    EXPECT_EQ(split.cashWeight, 64);  // truncated for the widths
    EXPECT_EQ(split.creditWeight, 35);
    EXPECT_EQ(split.cashPercent, "65%");  // rounded for the text
    EXPECT_EQ(split.creditPercent, "35%");
    EXPECT_DOUBLE_EQ(split.cash, 646);
    // Rounded on its own each share would read 38% + 63%: they add to 100.
    f.monthCash = 375;
    f.monthCredit = 625;
    EXPECT_EQ(paymentSplit(f).cashPercent, "38%");
    // The credit text is what the cash text leaves of 100, so 62.5 % shows as 62% beside the 38%.
    EXPECT_EQ(paymentSplit(f).creditPercent, "62%");

    struct G {
        double month, last;
        std::string text;
        bool up;
    };
    // Growth is measured against last month, and the text carries no sign: 8,766 against 10,000 is
    // -12.34 %, shown as a 12.3% decrease. A last month of 0 gives 0.0% instead of a division by
    // zero, and no change counts as up.
    for (const G& g : {G{5000, 0, "0.0% increase from last month", true},
                       G{8766, 10000, "12.3% decrease from last month", false},
                       G{15000, 10000, "50.0% increase from last month", true},
                       G{10000, 10000, "0.0% increase from last month", true}}) {
        EXPECT_EQ(growthOf(g.month, g.last).text, g.text);
        EXPECT_EQ(growthOf(g.month, g.last).up, g.up);
    }

    std::array<double, kTrendDays> daily{};
    // A month of empty days still needs an axis with some height, so top and interval fall back to
    // 1.
    EXPECT_EQ(trendAxis(daily).top, 1);
    EXPECT_EQ(trendAxis(daily).interval, 1);
    daily[29] = 40'000;
    // The top leaves 15 % of room above the highest day, 40,000 x 1.15 = 46,000. The interval is a
    // quarter of that highest day, not of the top.
    EXPECT_DOUBLE_EQ(trendAxis(daily).top, 46'000);
    EXPECT_DOUBLE_EQ(trendAxis(daily).interval, 10'000);
    EXPECT_EQ(trendDayLabel(0), "30");
    // A label tells how many days back the bucket lies, 30 less the index, and is blank unless
    // that is a multiple of five: index 25 gives 5, index 3 would give 27 and index 29 would give
    // 1.
    EXPECT_EQ(trendDayLabel(25), "5");
    EXPECT_EQ(trendDayLabel(3), "");
    EXPECT_EQ(trendDayLabel(29), "");

    SalesModel s = saleAt("12", DateTime::local(2025, 3, 1), 10);
    s.customerName = "Sita Store";
    EXPECT_EQ(recentSaleTitle(s), "#INV-12 - Sita Store");
    s.customerNameNepali = "सीता स्टोर";
    EXPECT_EQ(recentSaleTitle(s), "#INV-12 - Sita Store / सीता स्टोर");
}

TEST(HomeBanners, SyncAndTrip) {
    struct Case {
        bool online, syncing;
        int pending;
        SyncBannerKind kind;
        std::string text;
        bool syncNow;
        // Records brought in so far by the running sync. The default of 0 keeps the count out of
        // the text and lets most cases leave it off.
        std::int64_t brought = 0;
    };
    // Offline comes before a running sync, and a running sync before pending items. The button
    // follows the pending count while online, even during a sync; offline it is withheld although
    // three items wait.
    const Case cases[] = {
        {true, false, 0, SyncBannerKind::None, "", false},
        {false, false, 3, SyncBannerKind::Offline, "You're offline — data saved locally", false},
        {false, true, 0, SyncBannerKind::Offline, "You're offline — data saved locally", false},
        {true, true, 2, SyncBannerKind::Syncing, "Syncing data...", true},
        {true, true, 0, SyncBannerKind::Syncing, "Syncing data...", false},
        {true, true, 1, SyncBannerKind::Syncing, "Syncing data... 2,000 records", true, 2000},
        {true, false, 4, SyncBannerKind::Pending, "4 items pending sync", true},
    };
    for (const Case& c : cases) {
        const SyncBanner b = syncBannerFor(c.online, c.syncing, c.pending, c.brought);
        EXPECT_EQ(b.kind, c.kind);
        EXPECT_EQ(b.text, c.text);
        EXPECT_EQ(b.syncNow, c.syncNow);
    }
    EXPECT_EQ(tripBannerFor(false, false, false, false), (TripBanner{false, false}));  // still looking
    // Start is offered when the look for a trip has finished, none is active, the service is idle
    // and no start is running. The cases around this one change one of these at a time.
    EXPECT_EQ(tripBannerFor(false, false, true, false), (TripBanner{false, true}));
    EXPECT_EQ(tripBannerFor(false, true, true, false), (TripBanner{false, false}));  // service busy
    EXPECT_EQ(tripBannerFor(false, false, true, true), (TripBanner{false, false}));  // a start running
    EXPECT_EQ(tripBannerFor(true, false, true, false), (TripBanner{true, false}));
}

// The two progress values are the same whatever sales are passed, so a test can tell whether a
// percentage was taken from here or from the next tier's data.
SalesmanPerformance performanceWith(double sales, double commission, std::optional<std::string> tier = {},
                                    std::optional<double> bonus = {}) {
    SalesmanPerformance p;
    p.totalSales = sales;
    p.totalCommission = commission;
    p.achievedTier = std::move(tier);
    p.bonusEarned = bonus;
    p.salesProgress = 45.25;
    p.commissionProgress = 20;
    return p;
}

TEST(PerformanceView, SalesOnlyDualAndNoTargets) {
    const auto tiers = byTarget(tiersOf({50'000, 80'000}));
    // Sales-only tiers with a next tier, some commission earned.
    const Json salesOnlyNext = {{"tierName", "Tier 2"},   {"salesTarget", 80000.0},        {"bonusAmount", 2500.0},
                                {"salesRemaining", 35000.0}, {"salesProgressPercent", 56.0}};
    // The next tier has no commissionTarget entry, and that is what makes it a tier on sales
    // alone.
    const PerformanceView v = performanceView(performanceWith(45'000, 900, "Tier 1", 5000), salesOnlyNext, tiers);
    EXPECT_EQ(v.totalSales, "Rs.45,000");
    // Earnings are the commission plus the tier's bonus, 900 + 5,000.
    EXPECT_EQ(v.earnings, "Rs.5,900");
    EXPECT_EQ(v.badge, "Tier 1 (+ Rs.5,000.00)");
    ASSERT_TRUE(v.graph);
    EXPECT_EQ(v.graph->t3, 120'000);
    // This is the performance's own 45.25, not the next tier's 56.0. As 45.25 is exact in binary,
    // the text also shows that halves are rounded up.
    EXPECT_EQ(v.sales.percentText, "45.3%");
    EXPECT_FALSE(v.sales.check);
    EXPECT_EQ(v.sales.footer, "Target: Rs.80,000");
    // The commission card appears because 900 was earned, although no target exists to measure it
    // against; hence the empty percentage.
    ASSERT_TRUE(v.commission);
    EXPECT_EQ(v.commission->percentText, "");
    EXPECT_EQ(v.commission->footer, "No Commission Target");  // Tier 2 is still ahead
    EXPECT_TRUE(v.commission->footerGrey);
    ASSERT_TRUE(v.next);
    EXPECT_EQ(v.next->title, "Next Level: Tier 2");
    EXPECT_EQ(v.next->sell, "Sell Rs.35,000 more");
    EXPECT_FALSE(v.next->earn);
    EXPECT_EQ(v.next->reward, "Reward: Bonus Rs.2,500.00");
    EXPECT_FALSE(v.topTierReached);

    // Dual: the next tier's sales met, its commission not.
    const Json dualNext = {{"tierName", "Tier 2"},        {"salesTarget", 80000.0},      {"commissionTarget", 8000.0},
                           {"bonusAmount", 2500.5},        {"salesRemaining", 0.0},       {"commissionRemaining", 4000.0},
                           {"salesProgressPercent", 100.0}, {"commissionProgressPercent", 50.0},
                           {"salesMet", true},             {"commissionMet", false}};
    const PerformanceView d = performanceView(performanceWith(90'000, 4000, "Tier 1", 0), dualNext, tiers);
    EXPECT_EQ(d.badge, "Tier 1");  // a bonus of 0 adds nothing
    // The tick follows the next tier's salesMet: the card's own progress is still 45.25 here.
    EXPECT_TRUE(d.sales.check);
    EXPECT_EQ(d.sales.footer, "Target: Rs.80,000");
    ASSERT_TRUE(d.commission);
    // Again the performance's own value of 20, while the next tier's data says 50.0.
    EXPECT_EQ(d.commission->percentText, "20.0%");
    EXPECT_EQ(d.commission->footer, "Target: Rs.8,000");
    ASSERT_TRUE(d.next);
    // With 0 left to sell there is no sales line, and the commission still to earn stands alone.
    // The reward keeps two decimals where the other amounts are whole rupees.
    EXPECT_FALSE(d.next->sell);
    EXPECT_EQ(d.next->earn, "Earn Rs.4,000 more commission");
    EXPECT_EQ(d.next->reward, "Reward: Bonus Rs.2,500.50");

    // Every tier met: no next tier.
    const PerformanceView top = performanceView(performanceWith(500'000, 0, "Tier 2", 2500), std::nullopt, tiers);
    // Having no next tier is not enough for this: the month must also have tiers, as the last case
    // shows with the same sales and an empty list.
    EXPECT_TRUE(top.topTierReached);
    EXPECT_FALSE(top.commission);  // no commission this month
    EXPECT_EQ(top.sales.footer, "Max Tier Reached");
    EXPECT_FALSE(top.sales.check);

    // A month without tiers: nothing about tiers reached.
    const PerformanceView none = performanceView(performanceWith(500'000, 300), std::nullopt, {});
    EXPECT_TRUE(none.noTargets);
    EXPECT_EQ(none.badge, "No Tier Yet");
    EXPECT_FALSE(none.topTierReached);
    EXPECT_FALSE(none.graph);
    // 300 was earned, yet there is no commission card, unlike the 900 in the first case: a month
    // without tiers leaves the card out.
    EXPECT_FALSE(none.commission);
    EXPECT_FALSE(none.next);
}

}  // namespace
}  // namespace tallyvo::salesman
