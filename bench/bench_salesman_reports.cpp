// The salesman analytics, the commission report and the dead stock report
// over a busy business, each against hand-written SQLite reading the same
// rows in the same run. One business holds 100,000 sales of 20 salesmen over
// 2023-2025 with a commission each; a second business holds 50,000 more,
// which must not count.
// - analytics of one salesman for a month and for a year;
// - the commission report for a month, all salesmen and one;
// - the dead stock report as its page reads it: each product's running
//   sold figures and latest sale date, kept on its document by the postings
//   (services/product_price_lines.h), against product rows keeping the same
//   figures as columns (support/raw_sale_lines.h), with its first run's
//   peak memory rise ("peak_mb", the service's mapped pages let go first).
// Both sides compute with the same functions; what differs is the reading.
// Prints the service/raw ratios at the end.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "models/commission_model.h"
#include "models/product_model.h"
#include "models/sales_model.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/reports/commission_report_figures.h"
#include "screens/reports/dead_stock_figures.h"
#include "screens/reports/salesman_analytics_figures.h"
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

// Seeds one database with sales, commissions and products, then times pairs of benchmarks over it.
// The first benchmark that runs builds the shared fixture, and the later ones read the same rows,
// so none of them may change the data. In each pair the rows come from the service or from a
// prepared statement, then go through the same report functions. Each side leaves its result in a
// counter, so equal counters show that both read the same rows. At the end the reporter pairs the
// timings by benchmark name.
constexpr int kProducts = 500;
constexpr int kSalesmen = 20;
const std::string kSalesman = "s7";
// A fixed moment just after the seeded years, so the age of each product's last sale, and with it
// valueAtRisk, does not depend on the day the benchmark is run.
const DateTime kNow = DateTime::local(2026, 1, 15, 12);

struct Business {
    const char* id;
    int sales;
};
// B1 comes first because both businesses draw from one random generator: changing B2's count
// leaves B1's rows as they were. The raw queries bind the literal "B1", so renaming it here means
// changing them too.
const Business kBusinesses[] = {{"B1", tallyvo::bench::scaled(100'000)}, {"B2", tallyvo::bench::scaled(50'000)}};

// One of 20 salesmen's sales over 2023-2025, a third of them on credit.
tallyvo::bench::SaleShape saleShape(const std::string& biz) {
    tallyvo::bench::SaleShape shape;
    shape.businessId = biz;
    shape.salesmen = kSalesmen;
    shape.salesmanName = [](int n) { return "Salesman " + std::to_string(n); };
    shape.customerName = [](int) { return "Shop"; };
    shape.lines.products = kProducts;
    shape.lines.productName = [](int p) { return "Product " + std::to_string(p); };
    shape.lines.discounts = true;
    // Cash is either nothing or the whole total, so no sale is paid in part.
    shape.cash = [](std::mt19937& rng, int, double total) { return rng() % 3 == 0 ? 0.0 : total; };
    shape.status = true;
    // commissionOf repeats this rate for its figures per product, so the two must change together.
    shape.commissionRate = 0.005;
    return shape;
}

// Builds the commission that belongs to one sale, copying its business, salesman and date so that
// both records fall in the same periods. The sale must already carry a commissionAmount, since it
// is dereferenced without a check. It takes one number from the caller's generator, and a change
// in how many it takes would alter every sale made after it.
tallyvo::CommissionModel commissionOf(const tallyvo::SalesModel& s, std::mt19937& rng) {
    tallyvo::CommissionModel c;
    c.id = s.id + "-com";
    c.businessId = s.businessId;
    c.salesId = s.id;
    c.invoiceNumber = s.invoiceNumber;
    c.salesmanId = s.salesmanId;
    c.salesmanName = s.salesmanName;
    c.saleDate = s.saleDate;
    // Worked out from quantity and unit price: 4 units at 50 give 4 * 50 * 0.005 = 1.
    for (const auto& l : s.lineItems) c.productCommissions[l.productId] = l.quantity * l.unitPrice * 0.005;
    c.totalCommission = *s.commissionAmount;
    // Of the ten equally likely values, 0-4 give paid, 5-7 pending, 8 partial and 9 forfeited, so
    // about half the records are paid and a tenth each are partial and forfeited.
    const int kind = static_cast<int>(rng() % 10);
    c.status = kind < 5 ? tallyvo::CommissionStatus::paid
                        : kind < 8 ? tallyvo::CommissionStatus::pending
                                   : kind < 9 ? tallyvo::CommissionStatus::partial : tallyvo::CommissionStatus::forfeited;
    // Only a paid record has its commission counted as paid out; the other three statuses keep the
    // whole total in pendingCommission.
    c.paidCommission = c.status == tallyvo::CommissionStatus::paid ? c.totalCommission : 0;
    c.pendingCommission = c.totalCommission - c.paidCommission;
    c.profitMarginMet = true;
    c.createdAt = s.saleDate;
    c.commissionableAmount = s.totalAmount;
    return c;
}

struct Fixture : tallyvo::bench::BenchFixture {
    Fixture() : BenchFixture("salesman-reports") {
        createTables({"sales", "commissions", "products"}, "business_id TEXT, salesman_id TEXT, date TEXT", "business_date",
                     "business_id, date");
        // Lets the raw queries for one salesman go straight to his date range instead of reading
        // the whole business's period and filtering it. Products have no salesman, so they get no
        // such index.
        for (const char* t : {"sales", "commissions"})
            exec(std::string("CREATE INDEX ") + t + "_business_salesman_date ON " + t +
                 "(business_id, salesman_id, date)");

        // A fixed seed gives the same rows on every run, which keeps results comparable between
        // runs.
        std::mt19937 rng(43);
        std::vector<Doc> docs;
        std::vector<tallyvo::SalesModel> every;
        for (const Business& b : kBusinesses) {
            const std::string biz = b.id;
            const auto shape = saleShape(biz);
            for (int i = 0; i < b.sales; ++i) {
                const DateTime when = tallyvo::bench::someMoment(rng, DateTime::local(2023, 1, 1), 1095);
                auto s = tallyvo::bench::makeSale(rng, shape, i, when);
                const auto c = commissionOf(s, rng);
                // The raw queries compare this column as text with dateText of the period's ends,
                // so stored dates and bounds must come from the same function.
                const std::string date = tallyvo::dateText(s.saleDate);
                docs.push_back({"sales", s.id, biz, s.toJson(), date, s.salesmanId});
                docs.push_back({"commissions", c.id, biz, c.toJson(), date, c.salesmanId});
                // The move must come last: the commission and both documents above are made from
                // s, which is left unspecified afterwards.
                every.push_back(std::move(s));
            }
        }
        // The products (a fifth never sold).
        tallyvo::bench::ProductShape shape{.businessId = "B1"};
        shape.purchasePrice = [](int i) { return 38 + i % 7; };
        shape.godownStock = [](int i) { return i % 50; };
        shape.vanStock = [](int i) { return i % 7; };
        // Sales draw on kProducts products, while 500 + 125 = 625 are stored, which leaves 125
        // without a sale.
        for (int i = 0; i < kProducts + kProducts / 4; ++i) {
            const auto p = tallyvo::bench::makeProduct(shape, i);
            docs.push_back({"products", p.id, "B1", p.toJson()});
        }
        // The member pointers follow the order of the named columns, with the JSON data last.
        // Product rows give no date or salesman, so those fields keep their defaults.
        seed(docs, "id, business_id, salesman_id, date, data", &Doc::id, &Doc::businessId, &Doc::salesmanId, &Doc::date);
        // B1's sale lines kept, as a restore leaves them; the baseline's
        // line table holds both businesses'.
        tallyvo::rebuildProductLines(*service);
        tallyvo::bench::keepSaleLinesRaw(*this, every);
        tallyvo::bench::keepProductFiguresRaw(*this);
        // Runs after all rows and indexes are in place, so the query planner's statistics describe
        // the data the benchmarks read.
        exec("ANALYZE");
    }
};

Fixture& fixture() {
    // Built on the first call and kept until the program exits. Each benchmark calls this before
    // its timed loop, so the seeding is never part of a measurement.
    static Fixture f;
    return f;
}

// A month (March 2025) or a year (2025), each to its last instant.
std::pair<DateTime, DateTime> period(bool year) {
    return year ? tallyvo::yearRange(2025) : tallyvo::monthRange(2025, 3);
}

void analyticsService(benchmark::State& state, bool year) {
    auto& f = fixture();
    const auto [from, to] = period(year);
    tallyvo::SalesQuery q;
    q.salesmanId = kSalesman;
    q.startDate = from;
    q.endDate = to;
    f.service->getSales(q);  // the query shape's index exists before timing, as in use
    double revenue = 0;
    int count = 0;
    for (auto _ : state) {
        const auto figures = tallyvo::salesman_analytics::compute(f.service->getSales(q));
        revenue = figures.revenue;
        count = figures.salesCount;
    }
    state.counters["revenue"] = revenue;
    state.counters["sales"] = count;
}

void analyticsRaw(benchmark::State& state, bool year) {
    auto& f = fixture();
    const auto [from, to] = period(year);
    // Prepared and bound once, outside the timing; SQLite keeps bindings when a statement is
    // reset, so each round only steps through the rows again. The end of the period is inclusive,
    // which is why the condition is date<=?4.
    sqlite3_stmt* st = f.prepare(
        "SELECT data FROM sales WHERE business_id=?1 AND salesman_id=?2 AND date>=?3 AND date<=?4 ORDER BY date DESC");
    Fixture::bind(st, 1, "B1");
    Fixture::bind(st, 2, kSalesman);
    Fixture::bind(st, 3, tallyvo::dateText(from));
    Fixture::bind(st, 4, tallyvo::dateText(to));
    double revenue = 0;
    int count = 0;
    for (auto _ : state) {
        const auto figures = tallyvo::salesman_analytics::compute(f.rows<tallyvo::SalesModel>(st));
        revenue = figures.revenue;
        count = figures.salesCount;
    }
    sqlite3_finalize(st);
    state.counters["revenue"] = revenue;
    state.counters["sales"] = count;
}

// The three tabs and their summaries.
double report(const std::vector<tallyvo::CommissionModel>& records) {
    // Splitting and all three summaries are part of the timed work on both sides; the sum of the
    // three commissions is the figure the two sides can be compared by.
    const auto tabs = tallyvo::commission_report::partition(records);
    return tallyvo::commission_report::summarize(tabs.pending).commission +
           tallyvo::commission_report::summarize(tabs.earned).commission +
           tallyvo::commission_report::summarize(tabs.dismissed).commission;
}

void commissionService(benchmark::State& state, bool one) {
    auto& f = fixture();
    const auto [from, to] = period(false);
    // Left empty it asks for all salesmen, matching the raw query that has no salesman condition.
    std::optional<std::string> salesman;
    if (one) salesman = kSalesman;
    // An untimed first call, as in analyticsService, so that one-time preparation for this query
    // stays out of the loop.
    f.service->getCommissionsBetween(from, to, salesman);
    double total = 0;
    for (auto _ : state) total = report(f.service->getCommissionsBetween(from, to, salesman));
    state.counters["commission"] = total;
}

void commissionRaw(benchmark::State& state, bool one) {
    auto& f = fixture();
    const auto [from, to] = period(false);
    // The salesman is ?4 although it stands second in the text, so parameters 1 to 3 are bound
    // alike for both queries. The query for all salesmen has no fourth parameter, hence the
    // condition on the last bind.
    sqlite3_stmt* st =
        one ? f.prepare("SELECT data FROM commissions WHERE business_id=?1 AND salesman_id=?4 AND date>=?2 AND "
                        "date<=?3 ORDER BY date DESC")
            : f.prepare("SELECT data FROM commissions WHERE business_id=?1 AND date>=?2 AND date<=?3 ORDER BY date DESC");
    Fixture::bind(st, 1, "B1");
    Fixture::bind(st, 2, tallyvo::dateText(from));
    Fixture::bind(st, 3, tallyvo::dateText(to));
    if (one) Fixture::bind(st, 4, kSalesman);
    double total = 0;
    for (auto _ : state) total = report(f.rows<tallyvo::CommissionModel>(st));
    sqlite3_finalize(st);
    state.counters["commission"] = total;
}

// The first run's peak memory rise, the service's mapped pages let go
// first, as at a page's first opening.
template <class F>
void countPeak(benchmark::State& state, Fixture& f, F&& work) {
    f.layer->releaseReadMemory();
    // Runs the work once outside the timed loop, so measuring memory does not add to the reported
    // time.
    state.counters["peak_mb"] = tallyvo::bench::peakRiseMb(work);
}

void BM_DeadStock_Service(benchmark::State& state) {
    auto& f = fixture();
    // This load comes before the memory measurement, so peak_mb leaves out what only the very
    // first load has to set up.
    tallyvo::dead_stock::load(*f.service, kNow);
    double atRisk = 0;
    auto once = [&] { atRisk = tallyvo::dead_stock::load(*f.service, kNow).valueAtRisk; };
    countPeak(state, f, once);
    for (auto _ : state) once();
    state.counters["valueAtRisk"] = atRisk;
}

void BM_DeadStock_Raw(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* products =
        f.prepare("SELECT data, sold_quantity, last_sale FROM products WHERE business_id=?1");
    Fixture::bind(products, 1, "B1");
    double atRisk = 0;
    auto once = [&] {
        f.exec("BEGIN");
        std::vector<tallyvo::ProductModel> p;
        std::unordered_map<std::string, tallyvo::dead_stock::Sold> sold;
        while (sqlite3_step(products) == SQLITE_ROW) {
            // The column's text is valid only until the next step, so it is parsed into a model at
            // once.
            p.push_back(tallyvo::ProductModel::fromJson(
                tallyvo::Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(products, 0)))));
            // A product that never sold has NULL here, which SQLite returns as a null pointer. It
            // stays in p but gets no entry in sold, and process receives it that way.
            if (const auto* last = reinterpret_cast<const char*>(sqlite3_column_text(products, 2)))
                sold.emplace(p.back().id,
                             tallyvo::dead_stock::Sold{DateTime::parse(last).value(), sqlite3_column_double(products, 1)});
        }
        // Makes the statement ready for the next round while keeping the business bound.
        sqlite3_reset(products);
        f.exec("COMMIT");
        atRisk = tallyvo::dead_stock::process(p, sold, kNow).valueAtRisk;
    };
    countPeak(state, f, once);
    for (auto _ : state) once();
    sqlite3_finalize(products);
    state.counters["valueAtRisk"] = atRisk;
}

void BM_AnalyticsMonth_Service(benchmark::State& s) { analyticsService(s, false); }
void BM_AnalyticsMonth_Raw(benchmark::State& s) { analyticsRaw(s, false); }
void BM_AnalyticsYear_Service(benchmark::State& s) { analyticsService(s, true); }
void BM_AnalyticsYear_Raw(benchmark::State& s) { analyticsRaw(s, true); }
void BM_CommissionsAll_Service(benchmark::State& s) { commissionService(s, false); }
void BM_CommissionsAll_Raw(benchmark::State& s) { commissionRaw(s, false); }
void BM_CommissionsOne_Service(benchmark::State& s) { commissionService(s, true); }
void BM_CommissionsOne_Raw(benchmark::State& s) { commissionRaw(s, true); }

// The macro registers each function under its own name, which main's pairs repeat as strings.
// Renaming a function, or adding arguments that extend its benchmark name, means updating the pair
// as well.
BENCHMARK(BM_AnalyticsMonth_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyticsMonth_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyticsYear_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyticsYear_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommissionsAll_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommissionsAll_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommissionsOne_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommissionsOne_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeadStock_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeadStock_Raw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Each entry holds a label, then the service benchmark, then the raw one. That order makes the
    // ratio service over raw: 30 ms against 20 ms gives 1.5.
    tallyvo::bench::RatioReporter reporter(
        "service / raw", 3.0,
        {{"Analytics month", "BM_AnalyticsMonth_Service", "BM_AnalyticsMonth_Raw"},
         {"Analytics year", "BM_AnalyticsYear_Service", "BM_AnalyticsYear_Raw"},
         {"Commissions all", "BM_CommissionsAll_Service", "BM_CommissionsAll_Raw"},
         {"Commissions one", "BM_CommissionsOne_Service", "BM_CommissionsOne_Raw"},
         {"DeadStock", "BM_DeadStock_Service", "BM_DeadStock_Raw"}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
