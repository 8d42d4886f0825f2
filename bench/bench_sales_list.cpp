// The sales list's office load: the sales of a range and the products
// through the data service, then the filters and the summary, against
// hand-written SQLite reading the same rows into the same records, with
// the same filters and summary, in one run. One business holds 100,000
// sales over 2025 and 500 products; a second business holds as many, which
// must not count. Measured for one month (March) and the whole year, and
// what the list shows first for the year (the summary summed by the
// database and the first page of cards, under the same filters) against
// the raw year. A live change on the year's list (one sale of the newest
// page changed) moves the figures by that sale, against the pass over the
// whole year it used to take. Prints the ratio of each pair at the end.

#include <benchmark/benchmark.h>

#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/product_model.h"
#include "models/sales_model.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/sales/sales_list_rules.h"
#include "screens/sales/sales_range_sums.h"
#include "services/firestore_service.h"
#include "services/sales_by_page.h"
#include "services/session.h"

namespace {

using tallyvo::DateTime;
using tallyvo::Json;
using tallyvo::bench::Doc;
namespace sales_list = tallyvo::sales_list;

const int kSales = tallyvo::bench::scaled(100'000);
constexpr int kProducts = 500;

std::vector<Doc> makeDocuments() {
    std::vector<Doc> docs;
    std::mt19937 rng(2025);
    for (const char* b : tallyvo::bench::kBusinesses) {
        const std::string biz = b;
        tallyvo::bench::ProductShape products{.businessId = biz, .prefix = biz + "-p"};
        products.purchasePrice = [](int) { return 40; };
        products.salesPrice = [](int) { return 50; };
        for (int i = 0; i < kProducts; ++i) {
            const auto p = tallyvo::bench::makeProduct(products, i);
            docs.push_back({"products", p.id, biz, p.toJson()});
        }
        // A third paid; the first line of each falls back to the product's price.
        tallyvo::bench::SaleShape sales{.businessId = biz, .drawnTotal = true, .status = true};
        sales.salesmanName = [](int) { return "Salesman"; };
        sales.customerName = [](int) { return "Customer"; };
        sales.lines.productPrefix = biz + "-p";
        sales.lines.productName = [](int) { return "Product"; };
        sales.lines.cost = [](int, int k) { return k == 0 ? 0.0 : 40.0; };
        sales.cash = [](std::mt19937&, int i, double total) { return i % 3 == 0 ? total : 0.0; };
        for (int i = 0; i < kSales; ++i) {
            const DateTime when = *DateTime::parse(tallyvo::bench::someStamp(rng, DateTime::local(2025, 1, 1), 365));
            const auto s = tallyvo::bench::makeSale(rng, sales, i, when);
            docs.push_back({"sales", s.id, biz, s.toJson(), s.saleDate.toIso()});
        }
    }
    return docs;
}

struct Fixture : tallyvo::bench::BenchFixture {
    Fixture() : BenchFixture("sales-list") {
        createTables({"sales", "products"}, "business_id TEXT, date TEXT", "business_date", "business_id, date");
        seed(makeDocuments(), "id, business_id, date, data", &Doc::id, &Doc::businessId, &Doc::date);
        exec("ANALYZE");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The month of March, or the whole year; the list's end bound adds a day.
std::pair<DateTime, DateTime> rangeOf(bool year) {
    return year ? std::pair{DateTime::local(2025, 1, 1), DateTime::local(2025, 12, 31)}
                : std::pair{DateTime::local(2025, 3, 1), DateTime::local(2025, 3, 31)};
}

sales_list::Filters filters() {
    sales_list::Filters f;
    f.status = tallyvo::PaymentStatus::credit;
    return f;
}

void salesListService(benchmark::State& state, bool year) {
    auto& f = fixture();
    const auto [start, end] = rangeOf(year);
    {
        // The query shape's index exists before timing, as it would in use.
        tallyvo::SalesQuery warm;
        warm.startDate = start;
        warm.endDate = end;
        f.service->getSales(warm);
    }
    std::size_t shown = 0;
    double total = 0;
    for (auto _ : state) {
        tallyvo::SalesQuery query;
        query.startDate = start;
        query.endDate = sales_list::rangeEndBound(end);
        const auto sales = f.service->getSales(query);
        sales_list::ProductMap products;
        for (auto& p : f.service->getProducts()) products.emplace(p.id, std::move(p));
        const auto list = sales_list::applyFilters(sales, filters());
        const auto sum = sales_list::summarize(list, products);
        benchmark::DoNotOptimize(sum);
        shown = list.size();
        total = sum.total;
    }
    state.counters["shown"] = static_cast<double>(shown);
    state.counters["total"] = total;
}

void salesListRaw(benchmark::State& state, bool year) {
    auto& f = fixture();
    const auto [start, end] = rangeOf(year);
    sqlite3_stmt* sales = f.prepare(
        "SELECT data FROM sales WHERE business_id=?1 AND date>=?2 AND date<=?3 ORDER BY date DESC");
    sqlite3_stmt* products = f.prepare("SELECT data FROM products WHERE business_id=?1");
    std::size_t shown = 0;
    double total = 0;
    for (auto _ : state) {
        Fixture::bind(sales, 1, "B1");
        Fixture::bind(sales, 2, start.toIso());
        Fixture::bind(sales, 3, sales_list::rangeEndBound(end).toIso());
        std::vector<tallyvo::SalesModel> rows;
        while (sqlite3_step(sales) == SQLITE_ROW)
            rows.push_back(tallyvo::SalesModel::fromJson(
                Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(sales, 0)))));
        sqlite3_reset(sales);
        Fixture::bind(products, 1, "B1");
        sales_list::ProductMap map;
        while (sqlite3_step(products) == SQLITE_ROW) {
            auto p = tallyvo::ProductModel::fromJson(
                Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(products, 0))));
            map.emplace(p.id, std::move(p));
        }
        sqlite3_reset(products);
        const auto list = sales_list::applyFilters(rows, filters());
        const auto sum = sales_list::summarize(list, map);
        benchmark::DoNotOptimize(sum);
        shown = list.size();
        total = sum.total;
    }
    sqlite3_finalize(sales);
    sqlite3_finalize(products);
    state.counters["shown"] = static_cast<double>(shown);
    state.counters["total"] = total;
}

// The year under the list's own end bound.
tallyvo::SalesQuery yearQuery() {
    const auto [start, end] = rangeOf(true);
    tallyvo::SalesQuery query;
    query.startDate = start;
    query.endDate = sales_list::rangeEndBound(end);
    return query;
}

// The year's summary and first page, as the list shows them before the
// whole range has been read.
void BM_YearFirstPage_Service(benchmark::State& state) {
    auto& f = fixture();
    const tallyvo::SalesQuery query = yearQuery();
    const auto status = filters().status;
    // The shapes' indexes exist before timing, as they would in use.
    tallyvo::getSalesTotals(*f.service, query, status);
    tallyvo::getSalesPage(*f.service, query, status, std::nullopt, 100);
    double total = 0;
    for (auto _ : state) {
        const auto totals = tallyvo::getSalesTotals(*f.service, query, status);
        const auto page = tallyvo::getSalesPage(*f.service, query, status, std::nullopt, 100);
        sales_list::ProductMap products;
        for (auto& p : f.service->getProducts()) products.emplace(p.id, std::move(p));
        benchmark::DoNotOptimize(page);
        total = totals.total;
    }
    state.counters["total"] = total;
}

// The year's figures after a live change: the newest page as the listener
// delivers it, then either the figures moved by what changed (`live`) or
// the pass over every sale of the year.
void yearLiveChange(benchmark::State& state, bool live) {
    auto& f = fixture();
    const tallyvo::SalesQuery query = yearQuery();
    const auto status = filters().status;
    sales_list::ProductMap products;
    for (auto& p : f.service->getProducts()) products.emplace(p.id, std::move(p));
    sales_list::RangeSums sums;
    tallyvo::forEachSale(*f.service, query, status, [&](const tallyvo::SalesModel& s) { sums.put(s, products); });
    int change = 0;
    double profit = 0;
    for (auto _ : state) {
        auto window = tallyvo::getSalesPage(*f.service, query, status, std::nullopt, 100).sales;
        window.front().totalAmount += ++change % 2 ? 1 : -1;
        window.front().updatedAt = window.front().updatedAt.addMicros(change);
        if (live) {
            if (!sums.follow(window, 100, products).empty()) throw std::logic_error("nothing left the window");
            profit = sums.summary().profit;
        } else {
            sales_list::RangeSums full;
            tallyvo::forEachSale(*f.service, query, status,
                                 [&](const tallyvo::SalesModel& s) { full.put(s, products); });
            profit = full.summary().profit;
        }
        benchmark::DoNotOptimize(profit);
    }
    state.counters["profit"] = profit;
}

void BM_YearLiveChange_Service(benchmark::State& state) { yearLiveChange(state, true); }
void BM_YearPass_Service(benchmark::State& state) { yearLiveChange(state, false); }

void BM_Month_Service(benchmark::State& state) { salesListService(state, false); }
void BM_Month_Raw(benchmark::State& state) { salesListRaw(state, false); }
void BM_Year_Service(benchmark::State& state) { salesListService(state, true); }
void BM_Year_Raw(benchmark::State& state) { salesListRaw(state, true); }

}  // namespace

BENCHMARK(BM_Month_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Month_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Year_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Year_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YearFirstPage_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YearLiveChange_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YearPass_Service)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    tallyvo::bench::RatioReporter reporter(
        "service / raw", 3.0,
        {{"Month", "BM_Month_Service", "BM_Month_Raw"},
         {"Year", "BM_Year_Service", "BM_Year_Raw"},
         {"YearFirst", "BM_YearFirstPage_Service", "BM_Year_Raw", 0.1},
         {"YearLiveChange", "BM_YearLiveChange_Service", "BM_YearPass_Service", 0.1}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
