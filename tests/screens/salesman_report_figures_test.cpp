// The figures of the salesman analytics, the dead stock report and the
// commission report on small fixtures worked out by hand, and the date
// range both range-picking reports share.
#include <gtest/gtest.h>

#include "screens/reports/commission_report_figures.h"
#include "screens/reports/dead_stock_figures.h"
#include "screens/reports/report_range.h"
#include "screens/reports/salesman_analytics_figures.h"

namespace tallyvo {
namespace {

// Builds a sale line whose name falls back to the product id, so tests that rank by id can leave
// the name out.
SalesLineItem line(std::string product, double q, double price, double discount = 0, std::string name = "") {
    SalesLineItem l;
    // The name must be taken before the next line moves product away; after the move an unnamed
    // line would copy from a string in an unspecified state.
    l.productName = name.empty() ? product : name;
    l.productId = std::move(product);
    l.quantity = q;
    l.unitPrice = price;
    l.discount = discount;
    // The base quantity equals the quantity, so no unit conversion enters the figures worked out
    // here.
    l.baseQuantity = q;
    return l;
}

// The total is given, not added up from the lines, so a test can pass lines with a total of 0 and
// check that product figures come from the lines alone. The default date is shared by sales that
// don't name one.
SalesModel sale(double total, double cash, PaymentStatus status, std::optional<double> commission,
                std::vector<SalesLineItem> lines = {}, DateTime when = DateTime::local(2025, 3, 1, 10)) {
    SalesModel s;
    s.saleDate = when;
    s.totalAmount = total;
    s.cashReceived = cash;
    // Credit is whatever cash leaves over, so the two parts add up to the total: 4,000 with 1,500
    // in cash leaves 2,500.
    s.creditAmount = total - cash;
    s.paymentStatus = status;
    s.commissionAmount = commission;
    s.lineItems = std::move(lines);
    return s;
}

// ---- Salesman analytics ------------------------------------------------------

TEST(SalesmanAnalyticsFigures, SumsCountsAndCollectionRate) {
    // A paid sale with commission 300, a partial one without any commission.
    const auto f = salesman_analytics::compute({
        sale(6000, 6000, PaymentStatus::paid, 300.0),
        sale(4000, 1500, PaymentStatus::partial, std::nullopt),
    });
    EXPECT_EQ(f.salesCount, 2);
    EXPECT_DOUBLE_EQ(f.revenue, 10000);
    EXPECT_DOUBLE_EQ(f.cash, 7500);
    EXPECT_DOUBLE_EQ(f.credit, 2500);      // the partial sale's credit part
    EXPECT_DOUBLE_EQ(f.commission, 300);   // a missing commission adds 0
    EXPECT_EQ(f.paidCount, 1);
    EXPECT_EQ(f.creditCount, 1);           // partial counts as credit
    // Without receipts the rate is cash over revenue: 7,500 / 10,000.
    EXPECT_EQ(salesman_analytics::collectionRateText(f), "75.0%");
    EXPECT_EQ(salesman_analytics::breakdownShares(f), (std::pair{1, 1}));
}

// Runs each row through compute and checks both texts built from the result, so the cases without
// a usable divisor are held next to an ordinary one.
TEST(SalesmanAnalyticsFigures, CollectionRateEdges) {
    struct Case {
        std::vector<SalesModel> sales;
        std::string rate;
        // Paid comes first and credit second, as the last row shows: three paid sales and one
        // credit sale give {3, 1}. With no sales at all the shares still are 1 and 1, so neither
        // half has zero width.
        std::pair<int, int> shares;
    };
    // In the last row revenue is 300 + 3 x 100 = 600 and cash is 100 + 3 x 100 = 400, which gives
    // 66.7%. Zero revenue yields a dash instead of a division, and no sales yields an empty text.
    const Case cases[] = {
        {{}, "", {1, 1}},                                                        // no sales: no line, equal halves
        {{sale(0, 0, PaymentStatus::paid, 0.0)}, "—", {1, 1}},                   // sales but no revenue
        {{sale(300, 100, PaymentStatus::credit, {}), sale(100, 100, PaymentStatus::paid, {}),
          sale(100, 100, PaymentStatus::paid, {}), sale(100, 100, PaymentStatus::paid, {})},
         "66.7%",
         {3, 1}},
    };
    for (const Case& c : cases) {
        const auto f = salesman_analytics::compute(c.sales);
        EXPECT_EQ(salesman_analytics::collectionRateText(f), c.rate);
        EXPECT_EQ(salesman_analytics::breakdownShares(f), c.shares);
    }
}

TEST(SalesmanAnalyticsFigures, TheCollectionRateCountsReceipts) {
    // 1,000 sold with 400 cash at the sale; 350 collected later by receipt.
    const auto f = salesman_analytics::compute({sale(1000, 400, PaymentStatus::partial, {})}, 350);
    EXPECT_DOUBLE_EQ(f.cash, 400);  // the card's cash stays the cash at the sale
    // (400 + 350) / 1,000. The receipts come in as compute's second argument and count for the
    // rate alone; without them it would be 40.0%.
    EXPECT_EQ(salesman_analytics::collectionRateText(f), "75.0%");
}

TEST(SalesmanAnalyticsFigures, TopFiveProductsByRevenue) {
    // Newest sale first: "Soap (new)" names soap. Six products; "f" is last.
    const auto f = salesman_analytics::compute({
        sale(0, 0, PaymentStatus::paid, {},
             {line("soap", 10, 100, 200, "Soap (new)"), line("a", 1, 500), line("b", 1, 400)}),
        sale(0, 0, PaymentStatus::paid, {},
             {line("soap", 2, 100, 0, "Soap"), line("c", 1, 300), line("d", 1, 600), line("f", 1, 50)}),
    });
    // Fatal on purpose: the indexing below would run past the end of a shorter list.
    ASSERT_EQ(f.topProducts.size(), 5u);
    const std::vector<std::string> ids = {f.topProducts[0].productId, f.topProducts[1].productId,
                                          f.topProducts[2].productId, f.topProducts[3].productId,
                                          f.topProducts[4].productId};
    // Revenues are soap 1,000, d 600, a 500, b 400 and c 300, which leaves f with 50 as the one
    // cut off. The sale totals are 0, so this order can come from the lines only.
    EXPECT_EQ(ids, (std::vector<std::string>{"soap", "d", "a", "b", "c"}));
    // Both sales carry the same default date, so their place in the list decides which name is
    // kept, and callers have to pass the newest sale first.
    EXPECT_EQ(f.topProducts[0].name, "Soap (new)");
    // The discount lowers the revenue, not the quantity.
    EXPECT_DOUBLE_EQ(f.topProducts[0].quantity, 12);
    // Lines of one product are merged across sales: 10 x 100 - 200 is 800, plus 2 x 100 makes
    // 1,000.
    EXPECT_DOUBLE_EQ(f.topProducts[0].revenue, 1000);
}

// ---- The date range ----------------------------------------------------------

TEST(ReportRange, OpeningAndPickedRanges) {
    // The opening range goes back thirty days and keeps the time of day, so it starts at 14:05 and
    // not at midnight.
    const auto open = report_range::lastThirtyDays(DateTime::local(2025, 3, 31, 14, 5));
    EXPECT_EQ(open.start, DateTime::local(2025, 3, 1, 14, 5));
    EXPECT_EQ(open.end, DateTime::local(2025, 3, 31, 14, 5));
    // One picked day runs to its last instant, so 23:59:59.5 is inside.
    const auto day = report_range::wholeDays(DateTime::local(2025, 3, 5, 9), DateTime::local(2025, 3, 5));
    // The 9 o'clock of the picked start is dropped; the range begins at midnight.
    EXPECT_EQ(day.start, DateTime::local(2025, 3, 5));
    // The last two arguments are milliseconds and microseconds, so the end lies one microsecond
    // before the next midnight and an inclusive comparison doesn't reach into the 6th.
    EXPECT_EQ(day.end, DateTime::local(2025, 3, 5, 23, 59, 59, 999, 999));
    EXPECT_LT(DateTime::local(2025, 3, 5, 23, 59, 59, 500), day.end);
    // Compares the day-first date and the opening of the bracket; the rest of the text is left
    // unchecked.
    EXPECT_EQ(report_range::text(day).substr(0, 13), "05/03/2025 (2");
}

// ---- Dead stock --------------------------------------------------------------

ProductModel stockProduct(std::string id, std::string name, std::int64_t godown = 0, std::int64_t van = 0,
                     double price = 0, std::string category = "", std::string nepali = "") {
    ProductModel p;
    p.id = std::move(id);
    p.name = std::move(name);
    // Stock is held in two places, and the report values their sum, so fixtures can split it
    // either way.
    p.godownStock = godown;
    p.vanStock = van;
    p.purchasePrice = price;
    p.category = std::move(category);
    p.nameNepali = std::move(nepali);
    return p;
}

// Puts a case on both sides of each limit: active up to 30 days, slow moving from 31 to 60, dead
// stock from 61 to 90, critical from 91.
TEST(DeadStockFigures, StatusByWholeDays) {
    const DateTime now = DateTime::local(2025, 6, 30, 12);
    struct Case {
        // Given in hours so that a case can fall inside a day: 30 x 24 + 23 hours is still 30
        // whole days, because the part day is cut off, not rounded up.
        std::int64_t hoursAgo;
        std::int64_t days;
        dead_stock::StockStatus status;
    };
    using S = dead_stock::StockStatus;
    const Case cases[] = {
        {30 * 24, 30, S::active},     {30 * 24 + 23, 30, S::active}, {31 * 24, 31, S::slowMoving},
        {60 * 24, 60, S::slowMoving}, {61 * 24, 61, S::deadStock},   {90 * 24, 90, S::deadStock},
        {91 * 24, 91, S::critical},
    };
    for (const Case& c : cases) {
        SalesModel s;
        // The age is subtracted as microseconds, hours x 3,600 x microseconds per second, so no
        // calendar step can shift the limit being tested.
        s.saleDate = now.addMicros(-c.hoursAgo * 3600 * DateTime::kMicrosPerSecond);
        s.lineItems = {line("p", 1, 10)};
        const auto r = dead_stock::process({stockProduct("p", "P")}, {s}, now);
        ASSERT_EQ(r.items.size(), 1u);
        // The hours are streamed into the message so that a failure names its row.
        EXPECT_EQ(r.items[0].daysSinceSale, c.days) << c.hoursAgo;
        EXPECT_EQ(r.items[0].status, c.status) << c.hoursAgo;
    }
}

TEST(DeadStockFigures, ValueAtRiskCountsAndTotals) {
    const DateTime now = DateTime::local(2025, 6, 30, 12);
    // Sets the date and the lines and leaves the other fields at their defaults, since the figures
    // checked here need no totals or payment status.
    auto soldAgo = [&](int days, std::vector<SalesLineItem> lines) {
        SalesModel s;
        s.saleDate = now.addDays(-days);
        s.lineItems = std::move(lines);
        return s;
    };
    const auto r = dead_stock::process(
        {stockProduct("crit", "Critical one", 4, 6, 25), stockProduct("slow", "Slow one", 4, 6, 25),
         stockProduct("never", "Never one"), stockProduct("act", "Active one", 1, 0, 10)},
        {soldAgo(100, {line("crit", 1, 1)}), soldAgo(40, {line("slow", 1, 1)}),
         // Two lines of one product on one sale both count; the later sale wins the date.
         soldAgo(5, {line("act", 2.5, 1), line("act", 1, 1)}), soldAgo(20, {line("act", 3, 1)}),
         soldAgo(1, {line("gone", 9, 1)})},  // a product not on the device shows nowhere
        now);
    // One item per product handed in: the never sold one is kept, and the sale of "gone" adds no
    // fifth.
    ASSERT_EQ(r.items.size(), 4u);
    // 4 + 6 at 25 is 250: at risk when critical, not when slow; the never
    // sold product adds nothing but counts among the items needing attention.
    EXPECT_DOUBLE_EQ(r.valueAtRisk, 250);
    EXPECT_EQ(r.needAttention(), 2);
    EXPECT_EQ(r.count(dead_stock::StockStatus::active), 1);
    EXPECT_EQ(r.count(dead_stock::StockStatus::slowMoving), 1);
    EXPECT_EQ(r.count(dead_stock::StockStatus::critical), 1);
    EXPECT_EQ(r.count(dead_stock::StockStatus::neverSold), 1);
    // Most days first, never sold last.
    EXPECT_EQ(r.items[0].product.id, "crit");
    EXPECT_EQ(r.items[3].product.id, "never");
    // -1 marks a product without any sale; being below every real day count, it also falls last
    // when most days come first.
    EXPECT_EQ(r.items[3].daysSinceSale, -1);
    // With 100, 40 and 5 days since their sales, crit and slow come before act, which puts it at
    // index 2.
    const auto& act = r.items[2];
    EXPECT_EQ(act.product.id, "act");
    // The sales are 5 and 20 days old; the smaller age is the one that counts.
    EXPECT_EQ(act.daysSinceSale, 5);
    // 2.5 + 1 from the later sale and 3 from the earlier one.
    EXPECT_DOUBLE_EQ(act.totalSold, 6.5);
    EXPECT_EQ(dead_stock::soldText(act.totalSold), "6.5");
    // A whole number keeps its one decimal place.
    EXPECT_EQ(dead_stock::soldText(12), "12.0");
}

TEST(DeadStockFigures, FilterSearchAndSort) {
    const DateTime now = DateTime::local(2025, 6, 30, 12);
    // One sale 200 days back makes both Zinc and Salt critical, while apple has no sale and stays
    // never sold.
    SalesModel old;
    old.saleDate = now.addDays(-200);
    old.lineItems = {line("z", 1, 1), line("s", 1, 1)};
    const auto r = dead_stock::process({stockProduct("a", "apple", 1, 0, 500, "Fruit"), stockProduct("z", "Zinc", 1, 0, 100, "Metal"),
                                        stockProduct("s", "Salt", 2, 0, 10, "Grocery", "नुन")},
                                       {old}, now);
    // The filter returns pointers to items, so this copies out the names and lets a whole list be
    // compared at once, order included.
    auto names = [](const std::vector<const dead_stock::Item*>& items) {
        std::vector<std::string> out;
        for (const auto* i : items) out.push_back(i->product.name);
        return out;
    };
    using K = dead_stock::SortKey;
    using S = dead_stock::StockStatus;
    // Names compare by character code, so capitals come before small letters and "apple" lands
    // after "Zinc".
    EXPECT_EQ(names(dead_stock::filtered(r, {}, "", K::name)), (std::vector<std::string>{"Salt", "Zinc", "apple"}));
    // Value is stock times purchase price, highest first: 1 x 500, 1 x 100, 2 x 10.
    EXPECT_EQ(names(dead_stock::filtered(r, {}, "", K::value)), (std::vector<std::string>{"apple", "Zinc", "Salt"}));
    // Zinc and Salt tie at 200 days, so just the never sold product's last place is checked.
    EXPECT_EQ(names(dead_stock::filtered(r, {}, "", K::days)).back(), "apple");
    // Search by name, Nepali name or category, ignoring case; with a filter both apply.
    EXPECT_EQ(names(dead_stock::filtered(r, {}, "METAL", K::days)), (std::vector<std::string>{"Zinc"}));
    EXPECT_EQ(names(dead_stock::filtered(r, {}, "नुन", K::days)), (std::vector<std::string>{"Salt"}));
    // Zinc is critical too but doesn't contain "sa", so the search is what removes it.
    EXPECT_EQ(names(dead_stock::filtered(r, S::critical, "sa", K::name)), (std::vector<std::string>{"Salt"}));
    // The search alone would find Zinc; it has been sold, so the status filter leaves nothing.
    EXPECT_TRUE(dead_stock::filtered(r, S::neverSold, "zinc", K::name).empty());
    // The counts stay those of every product.
    EXPECT_EQ(r.count(S::critical), 2);
    EXPECT_EQ(r.count(S::neverSold), 1);
}

// ---- Commission report -------------------------------------------------------

CommissionModel commission(CommissionStatus status, double commissionable = 0, double other = 0, double total = 0,
                           std::string id = "") {
    // The paid and pending parts stay at their defaults; a test that depends on them sets them on
    // the returned model.
    CommissionModel c;
    c.id = std::move(id);
    c.status = status;
    c.commissionableAmount = commissionable;
    c.nonCommissionableAmount = other;
    c.totalCommission = total;
    return c;
}

// Partial commissions share the pending tab with pending ones, paid ones go to earned and
// forfeited ones to dismissed. The ids are single digits, so a joined string shows both membership
// and order.
TEST(CommissionReportFigures, PartitionKeepsTheOrderRead) {
    using C = CommissionStatus;
    const auto tabs = commission_report::partition({commission(C::paid, 0, 0, 0, "1"), commission(C::partial, 0, 0, 0, "2"),
                                                    commission(C::forfeited, 0, 0, 0, "3"),
                                                    commission(C::pending, 0, 0, 0, "4"), commission(C::paid, 0, 0, 0, "5")});
    auto ids = [](const std::vector<CommissionModel>& l) {
        std::string out;
        for (const auto& c : l) out += c.id;
        return out;
    };
    // Number 2 is partial and number 4 pending, in the order they were passed.
    EXPECT_EQ(ids(tabs.pending), "24");
    EXPECT_EQ(ids(tabs.earned), "15");
    EXPECT_EQ(ids(tabs.dismissed), "3");
    EXPECT_EQ(commission_report::statusBadge(C::partial), "PARTIAL");
    EXPECT_EQ(commission_report::statusBadge(C::forfeited), "FORFEITED");
}

TEST(CommissionReportFigures, Summary) {
    const auto one = commission_report::summarize({commission(CommissionStatus::pending, 10000, 2000, 500)});
    // Total sales is the sum of both amounts, 10,000 + 2,000.
    EXPECT_DOUBLE_EQ(one.totalSales, 12000);
    EXPECT_DOUBLE_EQ(one.commission, 500);
    EXPECT_DOUBLE_EQ(one.commissionable, 10000);
    EXPECT_DOUBLE_EQ(one.nonCommissionable, 2000);
    // The rate is taken over the commissionable amount, 500 / 10,000; over all sales it would come
    // to 4.2%.
    EXPECT_EQ(commission_report::rateText(one.averageRate), "5.0%");
    const auto zero = commission_report::summarize(
        {commission(CommissionStatus::paid, 0, 800, 0), commission(CommissionStatus::paid, 0, 200, 0)});
    EXPECT_DOUBLE_EQ(zero.totalSales, 1000);
    // Nothing here is commissionable, so the rate must come out as 0 and not as the result of
    // dividing by zero.
    EXPECT_EQ(commission_report::rateText(zero.averageRate), "0.0%");
}

TEST(CommissionReportFigures, ThePendingTabSumsWhatIsPending) {
    // Commission 30 with 20 paid and 10 pending, and 20 untouched: 30 is
    // pending, not the whole 50.
    CommissionModel partial = commission(CommissionStatus::partial, 1500, 0, 30);
    // The paid and pending parts add up to the commission of 30 given above.
    partial.paidCommission = 20;
    partial.pendingCommission = 10;
    CommissionModel fresh = commission(CommissionStatus::pending, 1000, 0, 20);
    fresh.pendingCommission = 20;
    const auto s = commission_report::summarize({partial, fresh});
    // The flag asks for the pending tab, where the pending parts count: 10 + 20.
    EXPECT_DOUBLE_EQ(commission_report::tabTotal(s, true), 30);
    // Any other tab shows the full commissions, 30 + 20.
    EXPECT_DOUBLE_EQ(commission_report::tabTotal(s, false), 50);
}

}  // namespace
}  // namespace tallyvo
