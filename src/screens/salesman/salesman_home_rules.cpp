/*
 * Turns plain lists of sales, customers, receipts and incentive tiers into the numbers and texts
 * of the salesman's home, without keeping state between calls. HomePeriods::at comes first, since
 * its boundaries decide what homeFigures counts; deviceHome prepares the device's lists and then
 * goes through that same function. For tiers the order is byTarget, then homeThresholds, then
 * tierStanding, then tierHint. The rest are small independent rules that take finished figures or
 * flags and return ready text, weights or colours.
 */
#include "screens/salesman/salesman_home_rules.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "utils/customer_rules.h"
#include "utils/formats.h"

namespace tallyvo::salesman {

namespace {

// Moments are compared as microseconds since the epoch, so two values compare by when they
// happened and not by their calendar fields.
std::int64_t instant(const DateTime& d) { return d.toEpochMicros(); }

// Half-open on purpose: a sale stamped exactly at midnight falls in the day that starts then and
// not also in the one that ends.
bool within(std::int64_t at, const DateTime& from, const DateTime& to) {
    return at >= instant(from) && at < instant(to);
}

}  // namespace

HomePeriods HomePeriods::at(const DateTime& nowAny) {
    HomePeriods p;
    // Year, month and day are read from this value below, so it must be local first. With UTC
    // fields, a sale near midnight could land in the wrong day or month.
    p.now = nowAny.isUtc() ? nowAny.toLocal() : nowAny;
    const int y = p.now.year();
    const int m = p.now.month();
    p.todayStart = DateTime::local(y, m, p.now.day());
    p.tomorrowStart = p.todayStart.addDays(1);
    p.monthStart = DateTime::local(y, m, 1);
    // Month 12 has no month 13 to ask for: December 2024 gives 1 January 2025 here, and January
    // steps back to December of the year before on the next line.
    p.nextMonthStart = m == 12 ? DateTime::local(y + 1, 1, 1) : DateTime::local(y, m + 1, 1);
    p.previousMonthStart = m == 1 ? DateTime::local(y - 1, 12, 1) : DateTime::local(y, m - 1, 1);
    p.windowStart = p.now.addMicros(-kTrendDays * DateTime::kMicrosPerDay);
    return p;
}

DateTime HomePeriods::readFrom() const {
    // Usually the previous month starts earlier, but not after a short month: at noon on 1 March
    // of a common year the window reaches back to 30 January, before 1 February.
    return instant(previousMonthStart) < instant(windowStart) ? previousMonthStart : windowStart;
}

// The test also covers a month whose total is negative, so neither ratio divides by zero or turns
// a negative total into a share.
double HomeFigures::cashRatio() const { return monthSales > 0 ? monthCash / monthSales : 0.0; }
double HomeFigures::creditRatio() const { return monthSales > 0 ? monthCredit / monthSales : 0.0; }

HomeFigures homeFigures(const std::vector<SalesModel>& sales, const std::vector<SalesModel>& newest,
                        const HomePeriods& p) {
    HomeFigures f;
    struct Product {
        std::string name;
        double revenue = 0.0;
    };
    std::vector<Product> products;  // in the order first met
    // Maps a product id to its position in products. The vector keeps the order of first meeting,
    // which a hash map would lose and the tie-breaking below needs.
    std::unordered_map<std::string, std::size_t> productIndex;
    const std::int64_t now = instant(p.now);
    const std::int64_t windowStart = instant(p.windowStart);

    // The periods overlap, so one sale can add to several figures: a sale made today counts in
    // today, in the month and in the last days of the trend.
    for (const SalesModel& s : sales) {
        const std::int64_t d = instant(s.saleDate);
        if (within(d, p.todayStart, p.tomorrowStart)) f.todaySales += s.totalAmount;
        if (within(d, p.monthStart, p.nextMonthStart)) {
            f.monthSales += s.totalAmount;
            f.monthCash += s.cashReceived;
            f.monthCredit += s.creditAmount;
            f.monthCommission += s.commissionAmount.value_or(0.0);
            for (const SalesLineItem& line : s.lineItems) {
                // products.size() is the position the new entry will get, so the push_back must
                // follow before anything else grows the vector. For a known id the stored position
                // is left as it was.
                auto [it, added] = productIndex.try_emplace(line.productId, products.size());
                if (added) products.push_back({});
                Product& product = products[it->second];
                // Revenue is net of the line's discount: 3 pieces at 100 with 20 off add 280.
                product.revenue += line.quantity * line.unitPrice - line.discount;
                product.name = line.productName;  // the last line read names it
            }
        }
        if (within(d, p.previousMonthStart, p.monthStart)) f.lastMonthSales += s.totalAmount;
        // The comparison is strict because a sale exactly 30 days old would give daysAgo 30, one
        // past the oldest slot.
        if (d > windowStart) {
            // Rolling 24-hour periods ending now; a sale stamped up to a day
            // ahead counts in the last one.
            const std::int64_t daysAgo = (now - d) / DateTime::kMicrosPerDay;
            // A sale 25 hours old has daysAgo 1 and goes into slot 28. The bounds keep the index
            // inside the array when a sale is dated a day or more ahead and daysAgo turns
            // negative.
            if (daysAgo >= 0 && daysAgo < kTrendDays) f.dailySales[static_cast<std::size_t>(29 - daysAgo)] += s.totalAmount;
        }
    }

    std::stable_sort(products.begin(), products.end(),
                     [](const Product& a, const Product& b) { return a.revenue > b.revenue; });
    // Names and values are pushed in pairs, so the same index in both lists means the same
    // product.
    for (std::size_t i = 0; i < products.size() && i < kTopProductCount; ++i) {
        f.topProductNames.push_back(products[i].name);
        f.topProductValues.push_back(products[i].revenue);
    }

    // The newest list joins only here, after the totals, so its older sales can fill the recent
    // list without changing a figure. Ids already in sales are skipped.
    std::vector<SalesModel> all = sales;
    std::set<std::string> seen;
    for (const SalesModel& s : sales) seen.insert(s.id);
    for (const SalesModel& s : newest)
        if (seen.insert(s.id).second) all.push_back(s);
    std::stable_sort(all.begin(), all.end(), [](const SalesModel& a, const SalesModel& b) {
        return instant(a.saleDate) > instant(b.saleDate);
    });
    // The guard matters because resize would pad a shorter list with empty sales.
    if (all.size() > kRecentCount) all.resize(kRecentCount);
    f.recentSales = std::move(all);
    return f;
}

CustomerFigures customerFigures(const std::vector<CustomerModel>& customers) {
    CustomerFigures out;
    out.count = static_cast<int>(customers.size());
    for (const CustomerModel& c : customers) out.outstanding += c.outstandingBalance;
    return out;
}

DeviceHome deviceHome(const std::vector<SalesModel>& deviceSales, const std::vector<CustomerModel>& cachedCustomers,
                      const std::vector<ReceiptModel>& deviceReceipts, const std::string& salesmanId,
                      const HomePeriods& periods) {
    std::vector<SalesModel> his;
    for (const auto& s : deviceSales)
        if (s.salesmanId == salesmanId) his.push_back(s);
    // Newest first, so that the first five can be taken as the newest sales below.
    std::stable_sort(his.begin(), his.end(), [](const SalesModel& a, const SalesModel& b) { return a.saleDate > b.saleDate; });
    std::vector<SalesModel> recent;
    for (const auto& s : his)
        if (!(s.saleDate < periods.readFrom())) recent.push_back(s);
    std::vector<SalesModel> newest;
    // With 2 recent sales out of 8, the first five include those 2 again; homeFigures drops them
    // by id and adds the other 3. The min keeps the range inside a list shorter than five.
    if (recent.size() < kRecentCount)
        newest.assign(his.begin(), his.begin() + static_cast<std::ptrdiff_t>(std::min(his.size(), kRecentCount)));
    DeviceHome out;
    out.figures = homeFigures(recent, newest, periods);
    std::vector<CustomerModel> customers;
    // Balances are worked out from the unfiltered device sales and receipts; the salesman and
    // active tests then choose whose balances count.
    for (auto& c : customer_rules::withDeviceBalances(cachedCustomers, deviceSales, deviceReceipts))
        if (c.createdBySalesmanId == salesmanId && c.isActive) customers.push_back(std::move(c));
    out.customers = customerFigures(customers);
    return out;
}

// ---- Tiers -----------------------------------------------------------------

std::vector<IncentiveTierConfig> byTarget(std::vector<IncentiveTierConfig> tiers) {
    std::stable_sort(tiers.begin(), tiers.end(), [](const IncentiveTierConfig& a, const IncentiveTierConfig& b) {
        return a.salesTarget < b.salesTarget;
    });
    return tiers;
}

std::optional<TierThresholds> thresholdsOf(const std::vector<IncentiveTierConfig>& t) {
    if (t.empty()) return std::nullopt;
    // The list must already be in ascending order, since targets are taken by position and tiers
    // past the third are ignored. A single target of 500,000 gives 700,000 and 1,000,000, the same
    // three that homeThresholds falls back to.
    if (t.size() >= 3) return TierThresholds{t[0].salesTarget, t[1].salesTarget, t[2].salesTarget};
    if (t.size() == 2) return TierThresholds{t[0].salesTarget, t[1].salesTarget, 1.5 * t[1].salesTarget};
    return TierThresholds{t[0].salesTarget, 1.4 * t[0].salesTarget, 2.0 * t[0].salesTarget};
}

TierThresholds homeThresholds(const std::vector<IncentiveTierConfig>& ascending) {
    return thresholdsOf(ascending).value_or(TierThresholds{500'000, 700'000, 1'000'000});
}

TierStanding tierStanding(const TierThresholds& t, double sales) {
    TierStanding s;
    s.targets = t;
    if (t.t3 > 0) {
        // With targets of 500,000, 700,000 and 1,000,000 and sales of 620,000, progress is 0.62,
        // the markers sit at 0.5 and 0.7, nextTier is 2 and remaining is 80,000.
        s.progress = std::clamp(sales / t.t3, 0.0, 1.0);
        s.share1 = std::clamp(t.t1 / t.t3, 0.0, 1.0);
        s.share2 = std::clamp(t.t2 / t.t3, 0.0, 1.0);
    } else {
        s.progress = sales > 0 ? 1.0 : 0.0;
    }
    s.reached = {t.t1 <= sales, t.t2 <= sales, t.t3 <= sales};
    if (sales < t.t1) {
        s.nextTier = 1;
        s.remaining = t.t1 - sales;
    } else if (sales < t.t2) {
        s.nextTier = 2;
        s.remaining = t.t2 - sales;
    } else if (sales < t.t3) {
        s.nextTier = 3;
        s.remaining = t.t3 - sales;
    } else {
        s.nextTier = 0;
    }
    if (s.progress > 0.08) s.percentText = fmt::fixed(s.progress * 100.0, 0) + "%";
    return s;
}

std::string tierHint(const TierStanding& s) {
    if (s.nextTier == 0) return "All tiers achieved! 🎉";
    return fmt::compact(s.remaining, fmt::kCompactRupees) + " more to reach Tier " + std::to_string(s.nextTier);
}

double tierLabelLeft(double share, double width, double labelWidth) {
    // On a bar 300 wide with a 48 wide label, a share of 0.7 gives 186 and a share of 1 is held at
    // 252. Taking the max last gives 0 even when the label is wider than the bar.
    return std::max(0.0, std::min(share * width - labelWidth / 2.0, width - labelWidth));
}

// ---- The other cards ---------------------------------------------------------

PaymentSplit paymentSplit(const HomeFigures& f) {
    PaymentSplit out;
    const double cash = f.cashRatio() * 100.0;
    const double credit = f.creditRatio() * 100.0;
    // The weights are truncated but at least 1, so a month paid wholly in cash still leaves the
    // credit part a sliver of the bar.
    out.cashWeight = std::max(1, static_cast<int>(std::trunc(cash)));
    out.creditWeight = std::max(1, static_cast<int>(std::trunc(credit)));
    // Whole shares that add to 100 when there were sales.
    const double cashShown = std::round(cash);
    out.cashPercent = fmt::fixed(cashShown, 0) + "%";
    // Rounding both shares separately could pass 100: 62.5 and 37.5 would show as 63 and 38.
    // Taking credit as the remainder shows 37.
    out.creditPercent = fmt::fixed(f.monthSales > 0 ? 100.0 - cashShown : std::round(credit), 0) + "%";
    out.cash = f.monthSales * f.cashRatio();
    out.credit = f.monthSales * f.creditRatio();
    return out;
}

Growth growthOf(double monthSales, double lastMonthSales) {
    Growth g;
    // 87,700 after 100,000 gives -12.3. The text drops the sign because the word decrease carries
    // it; without sales last month the percent stays 0 and counts as up.
    if (lastMonthSales > 0) g.percent = (monthSales - lastMonthSales) / lastMonthSales * 100.0;
    g.up = g.percent >= 0;
    g.text = fmt::fixed(std::fabs(g.percent), 1) + "% " + (g.up ? "increase" : "decrease") + " from last month";
    return g;
}

TrendAxis trendAxis(const std::array<double, kTrendDays>& daily) {
    const double largest = *std::max_element(daily.begin(), daily.end());
    TrendAxis axis;
    axis.top = largest > 0 ? largest * 1.15 : 1.0;
    // A best day of 1,000 gives a top of 1,150 and lines every 250. The minimum of 1 matters when
    // all days are zero: the chart steps by this interval and would not advance on 0.
    axis.interval = std::max(largest / 4.0, 1.0);
    return axis;
}

std::string trendDayLabel(int x) {
    // The range test is needed besides the remainder, as -5 % 5 is also 0.
    if (x < 0 || x >= 30 || x % 5 != 0) return {};
    return std::to_string(kTrendDays - x);
}

std::string recentSaleTitle(const SalesModel& sale) {
    std::string title = "#" + sale.invoiceNumber + " - " + sale.customerName;
    if (!sale.customerNameNepali.empty()) title += " / " + sale.customerNameNepali;
    return title;
}

// ---- Banners -----------------------------------------------------------------

SyncBanner syncBannerFor(bool online, bool syncing, int pending, std::int64_t brought) {
    // Worked out before the branches because it is also carried while a synchronisation runs, when
    // records may still be waiting.
    const bool syncNow = online && pending > 0;
    if (!online) return {SyncBannerKind::Offline, "You're offline — data saved locally", "#C62828", false};
    if (syncing) {
        std::string text = "Syncing data...";
        if (brought > 0) text += " " + fmt::grouped(static_cast<double>(brought), 0) + " records";
        return {SyncBannerKind::Syncing, text, "#FF8F00", syncNow};
    }
    if (pending > 0) return {SyncBannerKind::Pending, std::to_string(pending) + " items pending sync", "#E65100", syncNow};
    return {};
}

TripBanner tripBannerFor(bool hasActiveTrip, bool serviceBusy, bool loadAnswered, bool starting) {
    if (hasActiveTrip) return {true, false};
    // All three flags must agree, and an active trip has already returned above with the start
    // disabled.
    return {false, loadAnswered && !serviceBusy && !starting};
}

}  // namespace tallyvo::salesman
