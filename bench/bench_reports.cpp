// The owner's reports over three years of a busy business, each as its page
// reads it against hand-written SQLite computing the same in the same run.
// One business holds 100,000 sales (300,000 lines), 5,000 purchases and
// 5,000 expenses over 2023-2025 and 500 products; a second business holds
// as many, which must not count.
// - the dashboard's load and figures for a year: the data service sums the
//   months and the customers in the database and passes over the year's
//   sales for the best products; the baseline reads the year's rows and
//   computes;
// - the profit and loss load with its monthly and yearly rows;
// - product profit: each product's running sold figures, kept on its
//   document by the postings (services/product_price_lines.h); the baseline
//   reads the same figures kept as columns of its product rows
//   (support/raw_sale_lines.h).
// Each also counts its first run's peak memory rise ("peak_mb"), the
// service's mapped pages let go first as at a page's first opening.
// Prints the service/raw ratios at the end.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "models/expense_model.h"
#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/sales_model.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/reports/dashboard_figures.h"
#include "screens/reports/product_profit_figures.h"
#include "screens/reports/profit_loss_figures.h"
#include "services/day_figures.h"
#include "services/firestore_service.h"
#include "services/period.h"
#include "services/product_price_lines.h"
#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"
#include "support/peak_memory.h"
#include "support/raw_sale_lines.h"

namespace {

using tallyvo::DateTime;
using tallyvo::bench::Doc;

// The counts passed through scaled can differ from the figures written here, so code below must
// not rely on the full size. The product count stays fixed, which keeps the every-fifth and
// every-third patterns over products the same at each scale.
const int kSales = tallyvo::bench::scaled(100'000);
const int kPurchases = tallyvo::bench::scaled(5'000);
const int kExpenses = tallyvo::bench::scaled(5'000);
constexpr int kProducts = 500;
const int kCustomers = tallyvo::bench::scaled(2'000);
constexpr int kYear = 2025;
// Set to the year after the last seeded one and passed in place of the clock's year, so the
// reports cover the same years whenever the bench is run.
constexpr int kCurrentYear = 2026;

// B1's sales or B2's, over 2023-2025; every fifth product sold in boxes, every third with no cost.
tallyvo::bench::SaleShape saleShape(const std::string& biz) {
    tallyvo::bench::SaleShape shape;
    shape.businessId = biz;
    shape.customers = kCustomers;
    shape.customerName = [](int c) { return "Shop " + std::to_string(c); };
    shape.lines.products = kProducts;
    shape.lines.productName = [](int p) { return "Product " + std::to_string(p); };
    shape.lines.boxEvery = 5;
    // Takes the product's number and ignores the second argument: products 0, 3 and 6 cost 0,
    // products 1, 2 and 4 cost 40. The reports thus meet both sales with a cost and sales without
    // one.
    shape.lines.cost = [](int p, int) { return p % 3 == 0 ? 0.0 : 40.0; };
    shape.lines.discounts = true;
    return shape;
}

// Draws from the caller's generator, so each call moves on the sequence that the rest of the
// seeding uses.
DateTime someMoment(std::mt19937& rng) { return tallyvo::bench::someMoment(rng, DateTime::local(2023, 1, 1), 1095); }

// The seeded database the benchmarks share. The constructor writes the same facts twice, as
// documents the service reads and as plain tables for the raw baselines, so a change to one side
// must be made on the other or the ratios compare different work.
struct Fixture : tallyvo::bench::BenchFixture {
    Fixture() : BenchFixture("reports") {
        // The four tables get the same columns, so products have a date column too although no
        // date is given for them below.
        createTables({"sales", "purchases", "expenses", "products"}, "business_id TEXT, date TEXT", "business_date",
                     "business_id, date");

        // One generator with a fixed seed runs through both businesses, so the data is the same on
        // each run at a given size. An added or removed draw shifts all the records after it.
        std::mt19937 rng(41);
        std::vector<Doc> docs;
        std::vector<tallyvo::SalesModel> every;
        for (const char* b : tallyvo::bench::kBusinesses) {
            const std::string biz = b;
            const auto shape = saleShape(biz);
            for (int i = 0; i < kSales; ++i) {
                // The moment is drawn in a statement of its own because makeSale takes the
                // generator too, and C++ leaves the order of argument evaluation open.
                const DateTime when = someMoment(rng);
                auto s = tallyvo::bench::makeSale(rng, shape, i, when);
                docs.push_back({"sales", s.id, biz, s.toJson(), tallyvo::dateText(s.saleDate)});
                // The move comes last, after the document has been built from the sale's id, JSON
                // and date. The vector keeps both businesses' sales for the raw line table.
                every.push_back(std::move(s));
            }
            tallyvo::bench::PurchaseShape bills{.businessId = biz, .suppliers = 100, .date = someMoment, .lines = 0};
            bills.supplierName = [](int) { return "Mill"; };
            for (int i = 0; i < kPurchases; ++i) {
                auto p = tallyvo::bench::makePurchase(rng, bills, i);
                // Totals run from 5000 to 24999 and the discount below from 0 to 199, so a
                // purchase net of its discount is at least 4801 and never turns negative.
                p.totalAmount = 5000.0 + static_cast<double>(rng() % 20000);
                p.billDiscount = static_cast<double>(rng() % 200);
                // The shape asks for no lines, and each purchase then gets this same single one.
                // The line does not add up to the total drawn above.
                p.items = {{"p1", "Product 1", "", 10, 100, 0, 1000, 0}};
                docs.push_back({"purchases", p.id, biz, p.toJson(), tallyvo::dateText(p.date)});
            }
            for (int i = 0; i < kExpenses; ++i) {
                // Drawn before the call below for the same reason as a sale's moment: two draws
                // inside one argument list could come in either order.
                const double amount = 100.0 + static_cast<double>(rng() % 3000);
                const auto e = tallyvo::bench::makeExpense(biz, "-exp-", i, "Fuel", amount, someMoment(rng));
                docs.push_back({"expenses", e.id, biz, e.toJson(), tallyvo::dateText(e.date)});
            }
        }
        // The products.
        tallyvo::bench::ProductShape shape{.businessId = "B1"};
        // Prices cycle with the product's number from 38 to 44, for example 38 for product 0, 44
        // for product 6 and 38 again for product 7. With the sales price at 50 that leaves 6 to 12
        // between them.
        shape.purchasePrice = [](int i) { return 38 + i % 7; };
        shape.salesPrice = [](int) { return 50; };
        std::vector<tallyvo::ProductModel> products;
        for (int i = 0; i < kProducts; ++i) products.push_back(tallyvo::bench::makeProduct(shape, i));
        // Products are seeded for B1 only and without a date, which is why the day sums further
        // down pass over them.
        for (const auto& p : products) docs.push_back({"products", p.id, "B1", p.toJson()});
        // The documents must be stored before the rebuild calls below, which are handed nothing
        // but the service and so work from what it holds.
        seed(docs, "id, business_id, date, data", &Doc::id, &Doc::businessId, &Doc::date);
        // B1's sale lines kept, as a restore leaves them; the baseline's
        // line table holds both businesses'.
        tallyvo::rebuildProductLines(*service);
        tallyvo::bench::keepSaleLinesRaw(*this, every);
        tallyvo::bench::keepProductFiguresRaw(*this);
        // Destroys the sale models once the raw tables have been filled from them, so they are not
        // held while the day figures are built.
        every.clear();
        // B1's day figures kept, as a restore leaves them; the baseline keeps
        // the same figures in a table of its own, a row per business and day.
        tallyvo::day_figures::rebuildDays(*service);
        exec("CREATE TABLE raw_days (business_id TEXT, day TEXT, sales REAL, sales_count INTEGER, purchases REAL, "
             "purchase_count INTEGER, expenses REAL, expense_count INTEGER, PRIMARY KEY (business_id, day))");
        // Keyed by business and day, so the two businesses' figures for one date stay apart. The
        // map's order is also the primary key's order, so the rows go into raw_days already
        // sorted.
        std::map<std::pair<std::string, std::string>, tallyvo::day_figures::Sums> days;
        for (const Doc& d : docs) {
            // Guards the substr below: a document without a full date, such as a product, belongs
            // to no day.
            if (d.date.size() < 10) continue;
            // The first ten characters are the day, so 2025-03-14 followed by a time becomes
            // 2025-03-14. The first document of a day creates the entry and later ones add to it.
            auto& day = days[{d.businessId, d.date.substr(0, 10)}];
            // Wrapping the literal in std::string makes this a comparison of text, even if the
            // collection is held as a plain character pointer.
            if (d.collection == std::string("sales")) {
                day.sales += d.data["totalAmount"].get<double>();
                ++day.salesCount;
            } else if (d.collection == std::string("purchases")) {
                // Purchases are kept net of the bill discount: a total of 7000 with a discount of
                // 150 adds 6850 to the day. The raw day report reads this sum as it stands and
                // cannot take the discount off later.
                day.purchases += d.data["totalAmount"].get<double>() - d.data["billDiscount"].get<double>();
                ++day.purchaseCount;
            } else if (d.collection == std::string("expenses")) {
                day.expenses += d.data["amount"].get<double>();
                ++day.expenseCount;
            }
        }
        // One transaction around all the inserts, since SQLite would otherwise commit each row by
        // itself, which is far slower.
        exec("BEGIN");
        sqlite3_stmt* put = prepare("INSERT INTO raw_days VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        for (const auto& [key, d] : days) {
            bind(put, 1, key.first);
            bind(put, 2, key.second);
            sqlite3_bind_double(put, 3, d.sales);
            sqlite3_bind_int64(put, 4, d.salesCount);
            sqlite3_bind_double(put, 5, d.purchases);
            sqlite3_bind_int64(put, 6, d.purchaseCount);
            sqlite3_bind_double(put, 7, d.expenses);
            sqlite3_bind_int64(put, 8, d.expenseCount);
            // An INSERT returns no rows, so SQLITE_DONE is its only success. Stopping here keeps a
            // half-filled table from being measured as a baseline.
            if (sqlite3_step(put) != SQLITE_DONE) throw std::runtime_error("raw_days insert failed");
            // A statement must be reset before its parameters can be bound again. Reset leaves the
            // old values bound, but the eight binds above replace them all for the next row.
            sqlite3_reset(put);
        }
        sqlite3_finalize(put);
        exec("COMMIT");

        // Runs last so that the planner's statistics describe the filled tables, for the service's
        // queries and the raw ones alike.
        exec("ANALYZE");
    }

    // The rows of one business dated within a year, the newest first.
    template <class R>
    std::vector<R> yearRows(sqlite3_stmt* st, int year, std::vector<R> out = {}) {
        const auto [from, to] = tallyvo::yearRange(year);
        bind(st, 1, "B1");
        bind(st, 2, tallyvo::dateText(from));
        bind(st, 3, tallyvo::dateText(to));
        rows(st, out);
        return out;
    }
};

// The fixture is built on the first call, by whichever benchmark runs first, and then shared. Each
// benchmark calls this before its timing loop, so seeding is not counted in the times.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// The first run's peak memory rise, the service's mapped pages let go
// first, as at a page's first opening.
template <class F>
void countPeak(benchmark::State& state, Fixture& f, F&& work) {
    // Must come before the measurement: pages still mapped from an earlier load would otherwise
    // not show up as a rise. Google Benchmark may call a benchmark several times while settling
    // its iteration count, so this is repeated on each call.
    f.layer->releaseReadMemory();
    state.counters["peak_mb"] = tallyvo::bench::peakRiseMb(work);
}

void BM_Dashboard_Service(benchmark::State& state) {
    auto& f = fixture();
    // The query shapes' indexes exist before timing, as they would in use.
    tallyvo::dashboard::load(*f.service, kYear, kCurrentYear);
    countPeak(state, f, [&] { tallyvo::dashboard::load(*f.service, kYear, kCurrentYear); });
    double net = 0;
    // The profit is kept and reported as a counter, so the result is used and can be held against
    // the raw baseline's counter of the same name.
    for (auto _ : state) net = tallyvo::dashboard::load(*f.service, kYear, kCurrentYear).figures.netProfit;
    state.counters["netProfit"] = net;
}

// Its two steps: the figures the page shows first, then the best products.
void BM_DashboardFirst_Service(benchmark::State& state) {
    auto& f = fixture();
    // Loads the whole dashboard untimed, so one-off work on first use falls outside both the peak
    // and the timing.
    tallyvo::dashboard::load(*f.service, kYear, kCurrentYear);
    countPeak(state, f, [&] { tallyvo::dashboard::loadFirst(*f.service, kYear, kCurrentYear); });
    // The result is otherwise unused, so DoNotOptimize keeps the compiler from dropping it.
    for (auto _ : state) benchmark::DoNotOptimize(tallyvo::dashboard::loadFirst(*f.service, kYear, kCurrentYear));
}

void BM_DashboardBest_Service(benchmark::State& state) {
    auto& f = fixture();
    // The first step is loaded once, outside the timing. The same object then goes through each
    // timed call, so after the untimed call below it has already been through this step.
    auto first = tallyvo::dashboard::loadFirst(*f.service, kYear, kCurrentYear);
    tallyvo::dashboard::addBestProducts(*f.service, first);
    countPeak(state, f, [&] { tallyvo::dashboard::addBestProducts(*f.service, first); });
    for (auto _ : state) tallyvo::dashboard::addBestProducts(*f.service, first);
}

void BM_Dashboard_Raw(benchmark::State& state) {
    auto& f = fixture();
    // The order matters: the statements are stored by position, and further down ranges[0] is read
    // as sales, ranges[1] as purchases and ranges[2] as expenses.
    const char* const tables[] = {"sales", "purchases", "expenses"};
    std::vector<sqlite3_stmt*> yearsOf, ranges;
    for (const char* t : tables) {
        // Reads the year from the start of the date text, so 2024-07-01 gives 2024. The statements
        // are prepared once, outside the timed work.
        yearsOf.push_back(f.prepare(std::string("SELECT DISTINCT CAST(substr(date, 1, 4) AS INTEGER) FROM ") + t +
                                    " WHERE business_id=?1"));
        ranges.push_back(f.prepare(std::string("SELECT data FROM ") + t +
                                   " WHERE business_id=?1 AND date>=?2 AND date<=?3 ORDER BY date DESC"));
    }
    double net = 0;
    auto once = [&] {
        // One transaction around the reads gives them all the same view of the data and spares
        // SQLite a lock and unlock for each statement.
        f.exec("BEGIN");
        // A set, because the three tables largely hold the same years and each should appear once
        // in the list.
        std::set<int> found;
        for (sqlite3_stmt* st : yearsOf) {
            Fixture::bind(st, 1, "B1");
            while (sqlite3_step(st) == SQLITE_ROW) found.insert(sqlite3_column_int(st, 0));
            sqlite3_reset(st);
        }
        // The years are picked by the dashboard's own functions rather than by rules written again
        // here, so the choice cannot drift from theirs.
        const auto years = tallyvo::dashboard::yearList(found, kCurrentYear);
        const int year = tallyvo::dashboard::chooseYear(years, kYear);
        auto sales = f.yearRows<tallyvo::SalesModel>(ranges[0], year);
        // Adds the sales of the comparison years to those already read, skipping the chosen year
        // so that its sales are not counted twice. Moving the vector in and back out avoids
        // copying the models. Purchases and expenses are read for the chosen year alone.
        for (int y : tallyvo::dashboard::comparisonYears(years))
            if (y != year) sales = f.yearRows<tallyvo::SalesModel>(ranges[0], y, std::move(sales));
        const auto purchases = f.yearRows<tallyvo::PurchaseModel>(ranges[1], year);
        const auto expenses = f.yearRows<tallyvo::ExpenseModel>(ranges[2], year);
        f.exec("COMMIT");
        // Works on the models in memory, so the transaction can end before the figures are
        // computed.
        net = tallyvo::dashboard::compute(sales, purchases, expenses, years, year).netProfit;
    };
    countPeak(state, f, once);
    for (auto _ : state) once();
    for (auto* st : yearsOf) sqlite3_finalize(st);
    for (auto* st : ranges) sqlite3_finalize(st);
    state.counters["netProfit"] = net;
}

void BM_ProfitLoss_Service(benchmark::State& state) {
    auto& f = fixture();
    // An untimed first load, so that one-off work is done before the peak and the times are taken.
    tallyvo::profit_loss::load(*f.service, kCurrentYear);
    double net = 0;
    auto once = [&] {
        const auto ledger = tallyvo::profit_loss::load(*f.service, kCurrentYear);
        const auto monthly = tallyvo::profit_loss::monthly(ledger, kYear);
        // The sum is a check value, not a figure of the report: 2025 counts in both parts. It
        // makes use of both tables of rows and gives the three profit and loss benchmarks one
        // number to compare.
        net = tallyvo::profit_loss::yearly(ledger, DateTime::local(kCurrentYear, 1, 1)).total.netProfit +
              monthly.total.netProfit;
    };
    countPeak(state, f, once);
    for (auto _ : state) once();
    state.counters["netProfit"] = net;
}

void BM_ProfitLoss_Raw(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* sales = f.prepare("SELECT data FROM sales WHERE business_id=?1");
    sqlite3_stmt* purchases = f.prepare("SELECT data FROM purchases WHERE business_id=?1");
    sqlite3_stmt* expenses = f.prepare("SELECT data FROM expenses WHERE business_id=?1");
    // Bound once for all runs, because resetting an SQLite statement keeps its bindings and the
    // business does not change.
    for (auto* st : {sales, purchases, expenses}) Fixture::bind(st, 1, "B1");
    double net = 0;
    auto once = [&] {
        f.exec("BEGIN");
        std::vector<tallyvo::SalesModel> s;
        std::vector<tallyvo::PurchaseModel> p;
        std::vector<tallyvo::ExpenseModel> e;
        f.rows(sales, s);
        f.rows(purchases, p);
        f.rows(expenses, e);
        f.exec("COMMIT");
        // Enters the same ledger functions as the service's benchmark, so the two differ in how
        // the ledger is obtained, not in how its rows are made. The rows of all years are read,
        // since the yearly part needs them.
        const auto ledger = tallyvo::profit_loss::ledgerOf(s, {}, p, e, kCurrentYear);
        const auto monthly = tallyvo::profit_loss::monthly(ledger, kYear);
        net = tallyvo::profit_loss::yearly(ledger, DateTime::local(kCurrentYear, 1, 1)).total.netProfit +
              monthly.total.netProfit;
    };
    countPeak(state, f, once);
    for (auto _ : state) once();
    for (auto* st : {sales, purchases, expenses}) sqlite3_finalize(st);
    state.counters["netProfit"] = net;
}

// The same report from a hand-written table of day figures: each day's
// row read and added to its month.
void BM_ProfitLoss_RawDays(benchmark::State& state) {
    auto& f = fixture();
    // Reads one row per day, at most 1096 for three years, where the baseline above parses about
    // 110,000 documents at full size.
    sqlite3_stmt* days = f.prepare(
        "SELECT day, sales, sales_count, purchases, purchase_count, expenses, expense_count FROM raw_days "
        "WHERE business_id=?1");
    double net = 0;
    auto once = [&] {
        f.exec("BEGIN");
        tallyvo::day_figures::Months months;
        Fixture::bind(days, 1, "B1");
        while (sqlite3_step(days) == SQLITE_ROW) {
            // Copied into a string because SQLite's text pointer is only good until the next step
            // or reset.
            const std::string day = reinterpret_cast<const char*>(sqlite3_column_text(days, 0));
            // Takes year and month by position: 2025-08-14 gives 2025 and 8. std::stoi reads base
            // ten by default, so the leading zero does no harm. A month's first day creates its
            // entry.
            auto& m = months[{std::stoi(day.substr(0, 4)), std::stoi(day.substr(5, 2))}];
            m.sales += sqlite3_column_double(days, 1);
            m.salesCount += sqlite3_column_int64(days, 2);
            m.purchases += sqlite3_column_double(days, 3);
            m.purchaseCount += sqlite3_column_int64(days, 4);
            m.expenses += sqlite3_column_double(days, 5);
            m.expenseCount += sqlite3_column_int64(days, 6);
        }
        // Returns the statement to its start; without it the bind at the top of the next run would
        // fail.
        sqlite3_reset(days);
        f.exec("COMMIT");
        const auto ledger = tallyvo::profit_loss::ledgerOfMonths(months, kCurrentYear);
        const auto monthly = tallyvo::profit_loss::monthly(ledger, kYear);
        net = tallyvo::profit_loss::yearly(ledger, DateTime::local(kCurrentYear, 1, 1)).total.netProfit +
              monthly.total.netProfit;
    };
    countPeak(state, f, once);
    for (auto _ : state) once();
    sqlite3_finalize(days);
    state.counters["netProfit"] = net;
}

void BM_ProductProfit_Service(benchmark::State& state) {
    auto& f = fixture();
    const auto key = tallyvo::product_profit::SortKey::profit;
    tallyvo::product_profit::load(*f.service, key);
    double profit = 0;
    auto once = [&] {
        const auto rows = tallyvo::product_profit::load(*f.service, key).rows;
        // With profit as the sort key the first row serves as the top one. An empty report gives 0
        // instead of reading a row that is not there.
        profit = rows.empty() ? 0 : rows.front().profit;
    };
    countPeak(state, f, once);
    for (auto _ : state) once();
    state.counters["topProfit"] = profit;
}

void BM_ProductProfit_Raw(benchmark::State& state) {
    auto& f = fixture();
    // The document comes first, so the sold columns begin at index 1. Their order must match the
    // order of the ProductSaleTotals members filled below, as nothing but position ties them
    // together.
    sqlite3_stmt* products = f.prepare(std::string("SELECT data, ") + tallyvo::bench::kRawSoldColumns +
                                       " FROM products WHERE business_id=?1");
    Fixture::bind(products, 1, "B1");
    double profit = 0;
    auto once = [&] {
        f.exec("BEGIN");
        std::vector<tallyvo::ProductModel> p;
        std::map<std::string, tallyvo::ProductSaleTotals> sold;
        while (sqlite3_step(products) == SQLITE_ROW) {
            auto col = [&](int i) { return sqlite3_column_double(products, i); };
            p.push_back(tallyvo::ProductModel::fromJson(
                tallyvo::Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(products, 0)))));
            // The id comes from the product just pushed, so the push must stay ahead of this line.
            // The totals are keyed by that id for compute to match them to products.
            sold.emplace(p.back().id, tallyvo::ProductSaleTotals{col(1), col(2), col(3), col(4), col(5), col(6)});
        }
        sqlite3_reset(products);
        f.exec("COMMIT");
        const auto rows = tallyvo::product_profit::compute(p, sold, {}, {});
        profit = rows.empty() ? 0 : rows.front().profit;
    };
    countPeak(state, f, once);
    for (auto _ : state) once();
    sqlite3_finalize(products);
    state.counters["topProfit"] = profit;
}

// Benchmarks run in the order they are registered, and the function names double as the names the
// reporter looks up, so renaming one means changing the table in main too.
BENCHMARK(BM_Dashboard_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardFirst_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardBest_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dashboard_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfitLoss_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfitLoss_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfitLoss_RawDays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductProfit_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductProfit_Raw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Each entry holds a label, the service's benchmark and its baseline. The profit and loss
    // service appears twice, once against reading all documents and once against the kept day
    // table. The two part-by-part dashboard benchmarks have no baseline and so no entry.
    tallyvo::bench::RatioReporter reporter("service / raw", 3.0,
                                           {{"Dashboard", "BM_Dashboard_Service", "BM_Dashboard_Raw"},
                                            {"ProfitLoss", "BM_ProfitLoss_Service", "BM_ProfitLoss_Raw"},
                                            {"ProfitLoss (kept days)", "BM_ProfitLoss_Service", "BM_ProfitLoss_RawDays"},
                                            {"ProductProfit", "BM_ProductProfit_Service", "BM_ProductProfit_Raw"}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
