#pragma once
// What the salesman's home shows, worked out without widgets: the day, the
// month and the month before, thirty rolling days, the best products and
// the newest sales from his sales; the tier rule that the home's tier card
// and the performance screen share; the payment split, the comparison with
// last month, the trend chart's axis and the two banners.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/customer_model.h"
#include "models/date_time.h"
#include "models/incentive_config_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"

namespace tallyvo::salesman {

// The instants one load measures from, all from one reading of the clock.
// Periods run from their start up to the next one's start.
struct HomePeriods {
    DateTime now;
    DateTime todayStart;
    DateTime tomorrowStart;
    DateTime monthStart;
    DateTime nextMonthStart;
    DateTime previousMonthStart;
    DateTime windowStart;  // now minus 30 x 24 hours

    static HomePeriods at(const DateTime& now);
    // The oldest sale any figure needs: the earlier of the previous month's
    // start and the window's.
    DateTime readFrom() const;
};

inline constexpr int kTrendDays = 30;
inline constexpr std::size_t kRecentCount = 5;
inline constexpr std::size_t kTopProductCount = 5;

struct HomeFigures {
    double todaySales = 0.0;
    double monthSales = 0.0;
    double monthCash = 0.0;
    double monthCredit = 0.0;
    double monthCommission = 0.0;
    double lastMonthSales = 0.0;
    // Index 29 is the last 24 hours, index 0 the day from 30 to 29 days ago.
    std::array<double, kTrendDays> dailySales{};
    std::vector<std::string> topProductNames;
    std::vector<double> topProductValues;
    std::vector<SalesModel> recentSales;  // newest first, at most five

    // The month's cash and credit as shares of its sales; 0 without sales.
    double cashRatio() const;
    double creditRatio() const;
};

// `sales`: his sales from readFrom() on (any order); `newest`: his newest
// sales of all time, needed only when fewer than five are that recent.
HomeFigures homeFigures(const std::vector<SalesModel>& sales, const std::vector<SalesModel>& newest,
                        const HomePeriods& periods);

struct CustomerFigures {
    int count = 0;
    double outstanding = 0.0;
};
CustomerFigures customerFigures(const std::vector<CustomerModel>& customers);

// The home's figures from the device's own copies, for when the database
// cannot be read: his sales kept on the device (read from the database or
// not pushed yet) and his active customers at their device balances
// (customer_rules::deviceBalance).
struct DeviceHome {
    HomeFigures figures;
    CustomerFigures customers;
};
DeviceHome deviceHome(const std::vector<SalesModel>& deviceSales, const std::vector<CustomerModel>& cachedCustomers,
                      const std::vector<ReceiptModel>& deviceReceipts, const std::string& salesmanId,
                      const HomePeriods& periods);

// ---- Tiers -----------------------------------------------------------------

// Sorted by sales target, lowest first; equal targets keep their order.
std::vector<IncentiveTierConfig> byTarget(std::vector<IncentiveTierConfig> tiers);

struct TierThresholds {
    double t1 = 0.0;
    double t2 = 0.0;
    double t3 = 0.0;
    bool operator==(const TierThresholds&) const = default;
};
// The lowest three targets of tiers sorted by target; with two, the third
// is 1.5 x the second; with one, 1.4 x and 2 x it. None without tiers.
std::optional<TierThresholds> thresholdsOf(const std::vector<IncentiveTierConfig>& ascending);
// The home's card: 500,000, 700,000 and 1,000,000 when no tier is set.
TierThresholds homeThresholds(const std::vector<IncentiveTierConfig>& ascending);

struct TierStanding {
    TierThresholds targets;
    double progress = 0.0;  // toward the third target, 0..1
    // Where the first two targets sit along the bar, 0..1.
    double share1 = 0.0;
    double share2 = 0.0;
    std::array<bool, 3> reached{};
    int nextTier = 1;         // 1..3; 0 when all three are reached
    double remaining = 0.0;   // still to sell for nextTier
    std::string percentText;  // "62%" inside the bar; "" up to 8 %
};
// A third target of 0 or less cannot be divided by: any sale fills the bar,
// and the markers stay at the start.
TierStanding tierStanding(const TierThresholds& targets, double sales);
// "Rs.1.0L more to reach Tier 2", or "All tiers achieved! 🎉".
std::string tierHint(const TierStanding& standing);
// The left edge of a tier's label above the bar: centred on its share of
// the width, kept inside the bar.
double tierLabelLeft(double share, double width, double labelWidth = 48.0);

// ---- The other cards ---------------------------------------------------------

struct PaymentSplit {
    int cashWeight = 1;    // the bar's two parts share its width so
    int creditWeight = 1;
    std::string cashPercent;  // "64%"
    std::string creditPercent;
    double cash = 0.0;
    double credit = 0.0;
};
PaymentSplit paymentSplit(const HomeFigures& figures);

struct Growth {
    double percent = 0.0;  // 0 when last month sold nothing
    bool up = true;
    std::string text;      // "12.3% decrease from last month"
};
Growth growthOf(double monthSales, double lastMonthSales);

struct TrendAxis {
    double top = 1.0;       // the y range is 0..top
    double interval = 1.0;  // between grid lines and labels
};
TrendAxis trendAxis(const std::array<double, kTrendDays>& daily);
// "30", "25", ... "5" under days 0, 5, ... 25; "" elsewhere.
std::string trendDayLabel(int x);

// "#INV-0012 - Sita Store / सीता स्टोर".
std::string recentSaleTitle(const SalesModel& sale);

// ---- Banners -----------------------------------------------------------------

enum class SyncBannerKind { None, Offline, Syncing, Pending };

struct SyncBanner {
    SyncBannerKind kind = SyncBannerKind::None;
    std::string text;
    std::string colour;
    bool syncNow = false;
    bool operator==(const SyncBanner&) const = default;
};
// Offline first, then a synchronisation running, then records waiting;
// "Sync Now" whenever online with records waiting. `brought`: records the
// running synchronisation has pulled so far, counted after "Syncing data...".
SyncBanner syncBannerFor(bool online, bool syncing, int pending, std::int64_t brought = 0);

struct TripBanner {
    bool active = false;       // the green strip with "End Trip"
    bool startEnabled = false;
    bool operator==(const TripBanner&) const = default;
};
// A start is offered once the opening look for an active trip has answered,
// and not while one is being started.
TripBanner tripBannerFor(bool hasActiveTrip, bool serviceBusy, bool loadAnswered, bool starting);

}  // namespace tallyvo::salesman
