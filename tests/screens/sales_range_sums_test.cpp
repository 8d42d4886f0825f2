// The office sales list's figures follow live changes by what changed: after
// any run of changes they are those a pass over the whole range gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "screens/sales/sales_range_sums.h"

namespace tallyvo {
namespace {

using sales_list::ProductMap;
using sales_list::RangeSums;

// A range's sales as the database holds them; the list takes in those of
// salesman s1 (its filter), newest first, then the largest id.
class RangeStore {
public:
    std::map<std::string, SalesModel> sales;

    static bool listed(const SalesModel& s) { return s.salesmanId == "s1"; }
    std::vector<SalesModel> list() const {
        std::vector<SalesModel> out;
        for (const auto& [id, s] : sales)
            if (listed(s)) out.push_back(s);
        std::sort(out.begin(), out.end(), [](const SalesModel& a, const SalesModel& b) {
            return a.saleDate != b.saleDate ? b.saleDate < a.saleDate : b.id < a.id;
        });
        return out;
    }
    std::vector<SalesModel> newest(std::size_t window) const {
        auto all = list();
        if (all.size() > window) all.resize(window);
        return all;
    }
    std::optional<SalesModel> listedById(const std::string& id) const {
        const auto it = sales.find(id);
        if (it == sales.end() || !listed(it->second)) return std::nullopt;
        return it->second;
    }
};

class Changes {
public:
    explicit Changes(unsigned seed) : rng_(seed) {}

    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng_); }
    double money() { return pick(1, 500000) / 100.0; }
    // Minutes of three days: many sales share an instant.
    DateTime date() { return DateTime::local(2025, 3, 1).addMicros(pick(0, 3 * 24 * 6) * 600'000'000LL); }

    SalesModel fill(SalesModel s) {
        s.salesmanId = pick(0, 5) ? "s1" : "s2";
        s.saleDate = date();
        s.totalAmount = money();
        s.cashReceived = pick(0, 2) ? std::min(s.totalAmount, money()) : 0;
        s.creditAmount = s.totalAmount - s.cashReceived;
        s.paymentStatus = s.cashReceived == 0 ? PaymentStatus::credit : PaymentStatus::partial;
        s.lineItems.clear();
        for (int i = pick(0, 3); i > 0; --i) {
            SalesLineItem l;
            l.productId = pick(0, 1) ? "rice" : "dal";
            l.quantity = pick(1, 40) / 4.0;
            l.unitPrice = money() / 10;
            l.costPrice = pick(0, 2) ? money() / 20 : 0;  // none: the product's purchase price
            l.conversionFactor = pick(1, 3);
            l.discount = pick(0, 3) ? 0 : pick(0, 500) / 100.0;
            s.lineItems.push_back(l);
        }
        s.updatedAt = DateTime::local(2025, 3, 5).addMicros(++clock_);
        return s;
    }
    SalesModel fresh() {
        SalesModel s;
        s.id = "s" + std::to_string(1000 + next_++);
        return fill(s);
    }

private:
    std::mt19937 rng_;
    int next_ = 0;
    std::int64_t clock_ = 0;
};

// A change the live list sees touches its window: a sale posted, or one of
// the window's sales edited (moved back in time, handed to another salesman,
// re-priced) or deleted.
TEST(SalesRangeSums, LiveChangesLeaveTheFiguresOfAFullPass) {
    ProductMap products;
    products["rice"].purchasePrice = 61.5;
    products["dal"].purchasePrice = 0.35;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Changes changes(seed);
        RangeStore store;
        const std::size_t window = 8;
        // Starts within one window (the range read whole) and grows past it.
        for (int i = changes.pick(0, 6); i > 0; --i) {
            auto s = changes.fresh();
            store.sales[s.id] = s;
        }
        RangeSums sums;
        for (const auto& s : store.list()) sums.put(s, products);

        int checked = 0;
        for (int step = 0; step < 400; ++step) {
            const auto shown = store.newest(window);
            const int kind = changes.pick(0, 9);
            if (kind < 4 || shown.empty()) {
                auto s = changes.fresh();
                // Posted into the window (the list sees nothing further back).
                if (shown.size() == window) s.saleDate = std::max(s.saleDate, shown.back().saleDate);
                store.sales[s.id] = s;
            } else if (kind < 8) {
                const auto& was = shown[static_cast<std::size_t>(changes.pick(0, static_cast<int>(shown.size()) - 1))];
                SalesModel s = changes.fill(was);
                if (kind == 7) s.saleDate = was.saleDate;  // the figures alone change
                store.sales[s.id] = s;
            } else {
                store.sales.erase(shown[static_cast<std::size_t>(changes.pick(0, static_cast<int>(shown.size()) - 1))].id);
            }

            for (const auto& id : sums.follow(store.newest(window), window, products)) {
                sums.settle(id, store.listedById(id), products);
                ++checked;
            }
            const auto all = store.list();
            const auto full = sales_list::summarize(all, products);
            const auto live = sums.summary();
            ASSERT_EQ(live.count, full.count) << "step " << step;
            ASSERT_EQ(live.total, full.total) << "step " << step;
            ASSERT_EQ(live.cash, full.cash) << "step " << step;
            ASSERT_EQ(live.credit, full.credit) << "step " << step;
            ASSERT_EQ(live.profit, full.profit) << "step " << step;
            ASSERT_EQ(sums.size(), all.size());
        }
        EXPECT_GT(checked, 0) << "no sale left the window's span";
    }
}

// Readings come back after a later delivery: one older than what that
// delivery brought is not taken, and a sale it holds is not settled away.
TEST(SalesRangeSums, LateReadingsDoNotUndoALaterDelivery) {
    ProductMap products;
    Changes changes(9);
    RangeStore store;
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        auto s = changes.fresh();
        s.salesmanId = "s1";
        store.sales[s.id] = s;
        ids.push_back(s.id);
    }
    RangeSums sums;
    for (const auto& s : store.list()) sums.put(s, products);
    const std::size_t window = 2;
    const SalesModel before = store.newest(window).front();

    // The newest sale is handed to s2 (it leaves the list) and then back.
    store.sales[before.id].salesmanId = "s2";
    const auto missing = sums.follow(store.newest(window), window, products);
    ASSERT_EQ(missing, std::vector<std::string>{before.id});
    const auto reading = store.listedById(before.id);  // none: read before it came back
    SalesModel back = changes.fill(before);
    back.salesmanId = "s1";
    back.saleDate = before.saleDate;
    store.sales[back.id] = back;
    EXPECT_TRUE(sums.follow(store.newest(window), window, products).empty());
    sums.settle(before.id, reading, products);
    sums.settle(before.id, before, products);  // older than the delivery's
    EXPECT_EQ(sums.summary().total, sales_list::summarize(store.list(), products).total);
    EXPECT_EQ(sums.summary().count, 3);
}

}  // namespace
}  // namespace tallyvo
