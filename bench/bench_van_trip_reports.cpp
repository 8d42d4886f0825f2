// The van stock report and the trip report against hand-written SQLite
// reading the same rows in the same run.
// - Van stock: salesman s0 of business B1 with 100,000 sales (three lines
//   each) and 3,000 van transactions; the report's newest page of days (a
//   fortnight back from his newest record, read by date) and current stock.
// - Trips: a year of B1's trips (10 salesmen, 3,000 trips, one in twenty
//   naming its loading) naming 100,000 sales; the figures of every trip and
//   the banner.
// Business B2 holds the same salesman ids with as many trips, sales and
// van transactions, which must not count. Both sides compute with the same
// functions; what differs is the reading. Prints the service/raw ratios.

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

#include "models/product_model.h"
#include "models/sales_model.h"
#include "models/trip_model.h"
#include "models/user_model.h"
#include "models/van_transaction_model.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/reports/trip_report_figures.h"
#include "screens/reports/van_stock_figures.h"
#include "services/firestore_service.h"
#include "services/period.h"
#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"

namespace {

using tallyvo::DateTime;
using tallyvo::bench::Doc;

constexpr int kSalesmen = 10;
// Trip k starts k days after 1 January, so 300 trips per salesman run from 1 January to 27 October
// 2025; the small size stops at 3 January.
const int kTripsPerSalesman = tallyvo::bench::smallDataSet() ? 3 : 300;
constexpr int kSalesPerTrip = 33;          // 10 x 300 x 33 + the rest = 100,000 on trips
// The regular trips carry 10 x 300 x 33 = 99,000 sales; the constructor puts the other 1,000 on
// the last trip.
const int kTripSales = tallyvo::bench::scaled(100'000);
const int kVanHistorySales = tallyvo::bench::scaled(100'000);  // s0's whole history (his trip sales included)
const int kVanTransactions = tallyvo::bench::scaled(3'000);
constexpr int kProducts = 300;
constexpr int kBatch = 1000;
constexpr int kYear = 2025;

// A sale of one salesman at a given moment: every fourth product in boxes,
// every seventh's line with no base quantity, a third on credit.
tallyvo::SalesModel makeSale(std::mt19937& rng, const std::string& biz, const std::string& id,
                             const std::string& salesman, const DateTime& when) {
    tallyvo::bench::SaleShape shape{
        .businessId = biz, .salesman = salesman, .customers = 500, .status = true, .commissionRate = 0.02};
    shape.customerName = [](int) { return "Shop"; };
    shape.lines = {.products = kProducts,
                   .productName = [](int p) { return "Product " + std::to_string(p); },
                   .quantities = 5,
                   .boxEvery = 4,
                   .unstockedEvery = 7,
                   .priceStep = 0,
                   .cost = [](int, int) { return 40.0; }};
    // The payment is either nothing or the full total, so no sale here is part paid.
    shape.cash = [](std::mt19937& r, int, double total) { return r() % 3 == 0 ? 0.0 : total; };
    return tallyvo::bench::makeSale(rng, shape, id, "INV-" + id, when);
}

// Fills the document database behind the service and the raw tables with the same records, apart
// from B2's products, so a ratio compares two readings of equal data. The constructor creates the
// tables, seeds the businesses, writes what is left in pending and runs ANALYZE last.
struct Fixture : tallyvo::bench::BenchFixture {
    std::vector<Doc> pending;

    Fixture() : BenchFixture("van-trips") {
        // The index starts with the two columns the raw queries fix by equality and ends with the
        // date they range over, so a salesman's rows come out in date order without a sort.
        createTables({"sales", "van_transactions", "trips"}, "business_id TEXT, salesman_id TEXT, date TEXT",
                     "by_salesman", "business_id, salesman_id, date");
        // The raw trip query names a business and dates but no salesman, so the index above would
        // give it no direct date range.
        exec("CREATE INDEX trips_by_date ON trips(business_id, date)");
        createTables({"users", "products"}, "business_id TEXT");

        // The fixed seed repeats the same draws on each run, so ratios from two runs rest on the
        // same data.
        std::mt19937 rng(42);
        for (const char* b : tallyvo::bench::kBusinesses) {
            const std::string biz = b;
            for (int i = 0; i < kSalesmen; ++i) {
                tallyvo::UserModel u;
                // Users of both businesses go into one collection, so the id carries the business
                // to keep one salesman 0 from replacing the other.
                u.id = biz + "-s" + std::to_string(i);
                u.businessId = biz;
                u.name = "Salesman " + std::to_string(i);
                u.role = tallyvo::UserRole::salesman;
                add({"users", u.id, biz, u.toJson()});
            }
            tallyvo::bench::ProductShape products{.businessId = biz};
            products.purchasePrice = [](int p) { return 30 + p % 20; };
            for (int p = 0; p < kProducts; ++p) {
                const auto pr = tallyvo::bench::makeProduct(products, p);
                add({"products", biz + "-" + pr.id, biz, pr.toJson()});
            }
            // The year's trips and their sales; one trip in twenty names its loading.
            int onTrips = 0;
            for (int s = 0; s < kSalesmen; ++s) {
                const std::string salesman = "s" + std::to_string(s);
                for (int k = 0; k < kTripsPerSalesman; ++k) {
                    tallyvo::TripModel t;
                    t.id = biz + "-trip-" + salesman + "-" + std::to_string(k);
                    t.businessId = biz;
                    t.salesmanId = salesman;
                    t.salesmanName = "Salesman " + std::to_string(s);
                    t.status = tallyvo::TripStatus::completed;
                    t.startTime = DateTime::local(kYear, 1, 1, 7).addDays(k);
                    // A trip lasts from 7:00 to 17:00. The raw benchmark dereferences endTime on
                    // the trips it reads, so a seeded trip must have one.
                    t.endTime = t.startTime.addMicros(10LL * 3600 * DateTime::kMicrosPerSecond);
                    // Only the last trip of the last salesman takes the remainder. At full size
                    // onTrips is 2,999 x 33 = 98,967 when it is reached, so it gets 33 + (100,000
                    // - 98,967 - 33) = 1,033 sales and the business ends on exactly 100,000.
                    const int count = kSalesPerTrip + (onTrips + kSalesPerTrip < kTripSales && s == kSalesmen - 1 &&
                                                               k == kTripsPerSalesman - 1
                                                           ? kTripSales - onTrips - kSalesPerTrip
                                                           : 0);
                    for (int n = 0; n < count; ++n, ++onTrips) {
                        const std::string id = biz + "-ts-" + std::to_string(onTrips);
                        // Sales start ten minutes into the trip and follow at 30-second steps. On
                        // the longest trip the last one, n = 1,032, comes 31,560 seconds after the
                        // start, about 8 h 46 min. That is still before the 10-hour end, which
                        // matters because the raw side reads sales only up to a trip's end.
                        const auto sale = makeSale(rng, biz, id, salesman,
                                                   t.startTime.addMicros((600 + 30LL * n) * DateTime::kMicrosPerSecond));
                        t.saleIds.push_back(id);
                        t.totalSales += sale.totalAmount;
                        addSale(sale);
                    }
                    t.totalExpenses = 500;
                    // k = 0, 20, ..., 280 gives 15 loadings per salesman, 150 for the 3,000 trips.
                    if (k % 20 == 0) {
                        tallyvo::VanTransactionModel load;
                        load.id = t.id + "-load";
                        load.businessId = biz;
                        // The suffix keeps this loading out of the raw van stock query for s0,
                        // which selects by salesman id; the raw trip benchmark finds it by the id
                        // stored on the trip.
                        load.salesmanId = salesman + "-linked";
                        load.transactionDate = t.startTime;
                        for (int p = 0; p < 20; ++p) load.items.push_back({"p" + std::to_string(p), "P", "", 10});
                        add({"van_transactions", load.id, biz, load.toJson(), tallyvo::dateText(load.transactionDate),
                             load.salesmanId});
                        t.loadingTransactionId = load.id;
                    }
                    // The trip is added after its sales and loading because its JSON is taken
                    // here, and the ids and totals are complete only now.
                    add({"trips", t.id, biz, t.toJson(), tallyvo::dateText(t.startTime), salesman});
                }
            }
            // The rest of s0's history, before the year, and his van transactions.
            const int s0OnTrips = kTripsPerSalesman * kSalesPerTrip;
            // Starts at the number of sales s0 already has from his trips, 300 x 33 = 9,900, so
            // 90,100 more bring his history to 100,000. The remainder on the last trip belongs to
            // s9 and does not enter this count.
            for (int i = s0OnTrips; i < kVanHistorySales; ++i) {
                const DateTime when = tallyvo::bench::someMoment(rng, DateTime::local(2022, 1, 1, 8), 1090, 36000);
                addSale(makeSale(rng, biz, biz + "-hs-" + std::to_string(i), "s0", when));
            }
            for (int i = 0; i < kVanTransactions; ++i) {
                tallyvo::VanTransactionModel t;
                t.id = biz + "-van-" + std::to_string(i);
                t.businessId = biz;
                t.type = i % 4 == 3 ? tallyvo::VanTransactionType::return_ : tallyvo::VanTransactionType::loading;
                t.salesmanId = "s0";
                // The days wrap after 1,450. Day 1,449 is 20 December 2025, later than his last
                // trip on 27 October, so at full size a van transaction is his newest record and
                // decides where the page starts.
                t.transactionDate = DateTime::local(2022, 1, 1, 6).addDays(i % 1450);
                for (int p = 0; p < 8; ++p) {
                    const int product = static_cast<int>(rng() % kProducts);
                    t.items.push_back({"p" + std::to_string(product), "Product " + std::to_string(product), "", 40});
                }
                add({"van_transactions", t.id, biz, t.toJson(), tallyvo::dateText(t.transactionDate), "s0"});
            }
        }
        // add writes only when pending reaches kBatch, so the last partial batch would be lost
        // without this call.
        flush();
        // Gathers the statistics SQLite's planner uses to choose indexes, so it has to follow the
        // inserts.
        exec("ANALYZE");
    }

    void addSale(const tallyvo::SalesModel& s) {
        add({"sales", s.id, s.businessId, s.toJson(), tallyvo::dateText(s.saleDate), s.salesmanId});
    }
    void add(Doc d) {
        pending.push_back(std::move(d));
        if (pending.size() >= kBatch) flush();
    }
    // Writes pending to both sides: the raw rows in one SQLite transaction, the service's
    // documents in one batch committed after it. A failed insert throws before either commit.
    void flush() {
        auto batch = layer->batch();
        exec("BEGIN");
        for (const Doc& d : pending) {
            // The service's documents carry their own ids; the products of
            // the two businesses share theirs, so their rows are keyed apart.
            const std::string docId = d.collection == "products" ? d.data["id"].get<std::string>() : d.id;
            // Product documents are keyed by the shared id, so B2's would overwrite B1's along
            // with their prices. They go only to the raw table, where the key has the business in
            // front.
            if (d.collection != "products" || d.businessId == "B1")
                batch.set(layer->collection(d.collection).doc(docId), d.data);
            // These two tables were created without salesman and date columns, so their insert
            // binds three values instead of five.
            const bool plain = d.collection == "users" || d.collection == "products";
            sqlite3_stmt* ins = prepare(plain ? "INSERT INTO " + d.collection + "(id, business_id, data) VALUES(?1, ?2, ?3)"
                                              : "INSERT INTO " + d.collection +
                                                    "(id, business_id, salesman_id, date, data) VALUES(?1, ?2, ?3, ?4, ?5)");
            bind(ins, 1, d.id);
            bind(ins, 2, d.businessId);
            if (plain) {
                bind(ins, 3, d.data.dump());
            } else {
                bind(ins, 3, d.salesmanId);
                bind(ins, 4, d.date);
                bind(ins, 5, d.data.dump());
            }
            if (sqlite3_step(ins) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(raw));
            sqlite3_finalize(ins);
        }
        exec("COMMIT");
        batch.commit();
        pending.clear();
    }
};

// Seeds on the first call and then hands the same rows to the benchmarks that follow. They call it
// before their timed loop, so the seeding is not measured.
Fixture& fixture() {
    static Fixture f;
    return f;
}

const tallyvo::trip_report::Filter& yearFilter() {
    static const tallyvo::trip_report::Filter f = [] {
        tallyvo::trip_report::Filter filter;
        filter.user.id = "owner";
        filter.user.role = tallyvo::UserRole::owner;
        filter.start = DateTime::local(kYear, 1, 1);
        filter.end = DateTime::local(kYear, 12, 31);
        return filter;
    }();
    return f;
}

void BM_VanStock_Service(benchmark::State& state) {
    auto& f = fixture();
    tallyvo::van_report::load(*f.service, "s0");  // the query shapes' indexes exist before timing
    std::size_t days = 0;
    // Only the last pass's day count is kept. It is printed beside the raw benchmark's count, so
    // the two sides can be checked against each other.
    for (auto _ : state) days = tallyvo::van_report::load(*f.service, "s0").sortedDates.size();
    state.counters["days"] = static_cast<double>(days);
}

void BM_VanStock_Raw(benchmark::State& state) {
    auto& f = fixture();
    // His newest record before a date, over both tables.
    sqlite3_stmt* newest = f.prepare(
        "SELECT max(d) FROM (SELECT max(date) AS d FROM van_transactions WHERE business_id=?1 AND salesman_id=?2 "
        "AND date < ?3 UNION ALL SELECT max(date) FROM sales WHERE business_id=?1 AND salesman_id=?2 AND date < ?3)");
    sqlite3_stmt* moves = f.prepare(
        "SELECT data FROM van_transactions WHERE business_id=?1 AND salesman_id=?2 AND date >= ?3 ORDER BY date DESC");
    sqlite3_stmt* sales =
        f.prepare("SELECT data FROM sales WHERE business_id=?1 AND salesman_id=?2 AND date >= ?3 ORDER BY date DESC");
    // Bound values survive sqlite3_reset, so the business and salesman are bound once and only ?3
    // changes inside the loop.
    for (auto* st : {newest, moves, sales}) {
        Fixture::bind(st, 1, "B1");
        Fixture::bind(st, 2, "s0");
    }
    const auto newestBefore = [&](const std::string& before) {
        sqlite3_reset(newest);
        Fixture::bind(newest, 3, before);
        std::string date;
        // max without GROUP BY returns one row even when nothing matches, with NULL in it. The
        // type check catches that, and an empty string then means no earlier record.
        if (sqlite3_step(newest) == SQLITE_ROW && sqlite3_column_type(newest, 0) != SQLITE_NULL)
            date = reinterpret_cast<const char*>(sqlite3_column_text(newest, 0));
        return date;
    };
    std::size_t days = 0;
    for (auto _ : state) {
        // One transaction around the reads makes them see a single state of the tables.
        f.exec("BEGIN");
        // The text 9999 sorts after the dates seeded here, so this lookup finds his newest record
        // overall. The dereference needs s0 to have at least one record.
        const std::string start =
            tallyvo::dateText(tallyvo::van_report::pageStart(*DateTime::parse(newestBefore("9999"))));
        std::vector<tallyvo::VanTransactionModel> t;
        std::vector<tallyvo::SalesModel> s;
        for (auto* st : {moves, sales}) {
            sqlite3_reset(st);
            Fixture::bind(st, 3, start);
        }
        f.rows(moves, t);
        f.rows(sales, s);
        // The date is not used further; DoNotOptimize keeps this lookup before the page inside the
        // timing.
        benchmark::DoNotOptimize(newestBefore(start));
        f.exec("COMMIT");
        days = tallyvo::van_report::compute(t, s).sortedDates.size();
    }
    for (auto* st : {newest, moves, sales}) sqlite3_finalize(st);
    state.counters["days"] = static_cast<double>(days);
}

void BM_Trips_Service(benchmark::State& state) {
    auto& f = fixture();
    tallyvo::trip_report::load(*f.service, yearFilter());
    double profit = 0;
    for (auto _ : state) profit = tallyvo::trip_report::bannerOf(tallyvo::trip_report::load(*f.service, yearFilter())).profit;
    state.counters["profit"] = profit;
}

void BM_Trips_Raw(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* users = f.prepare("SELECT data FROM users WHERE business_id=?1");
    sqlite3_stmt* trips =
        f.prepare("SELECT data FROM trips WHERE business_id=?1 AND date>=?2 AND date<=?3 ORDER BY date DESC");
    sqlite3_stmt* sales = f.prepare(
        "SELECT data FROM sales WHERE business_id=?1 AND salesman_id=?2 AND date>=?3 AND date<=?4 ORDER BY date DESC");
    sqlite3_stmt* products = f.prepare("SELECT data FROM products WHERE business_id=?1");
    sqlite3_stmt* move = f.prepare("SELECT data FROM van_transactions WHERE id=?1 AND business_id=?2");
    const auto& filter = yearFilter();
    double profit = 0;
    for (auto _ : state) {
        f.exec("BEGIN");
        tallyvo::trip_report::Report r;
        Fixture::bind(users, 1, "B1");
        f.rows(users, r.salesmen);
        // The role and active flag are read from the parsed JSON, since the raw table has no
        // columns for them.
        std::erase_if(r.salesmen, [](const auto& u) { return u.role != tallyvo::UserRole::salesman || !u.isActive; });
        Fixture::bind(trips, 1, "B1");
        Fixture::bind(trips, 2, tallyvo::dateText(filter.start));
        // The filter's end is the start of 31 December, and a trip leaving at 7:00 that day would
        // sort after it, so the bound comes from dayRange.
        Fixture::bind(trips, 3, tallyvo::dateText(tallyvo::dayRange(filter.end).second));
        f.rows(trips, r.trips);
        // One date range per salesman, from his earliest start to his latest end, so his sales are
        // read with one query instead of one per trip. For s0 at full size that is 1 January 7:00
        // to 27 October 17:00.
        std::map<std::string, std::pair<DateTime, DateTime>> spans;
        for (const auto& t : r.trips) {
            auto [it, added] = spans.try_emplace(t.salesmanId, t.startTime, *t.endTime);
            it->second.first = std::min(it->second.first, t.startTime);
            it->second.second = std::max(it->second.second, *t.endTime);
        }
        // Sales are matched to trips by id, not by date, because a salesman's range may also hold
        // sales that no trip names.
        std::unordered_map<std::string, tallyvo::SalesModel> byId;
        for (const auto& [salesman, span] : spans) {
            std::vector<tallyvo::SalesModel> list;
            Fixture::bind(sales, 1, "B1");
            Fixture::bind(sales, 2, salesman);
            Fixture::bind(sales, 3, tallyvo::dateText(span.first));
            Fixture::bind(sales, 4, tallyvo::dateText(span.second));
            f.rows(sales, list);
            // The key is copied from s.id before the sale is moved, as a pair builds its first
            // member first.
            for (auto& s : list) byId.emplace(s.id, std::move(s));
        }
        std::map<std::string, double> prices;
        std::vector<tallyvo::ProductModel> catalogue;
        Fixture::bind(products, 1, "B1");
        f.rows(products, catalogue);
        for (const auto& p : catalogue) prices[p.id] = p.purchasePrice;
        for (const auto& t : r.trips) {
            // operator[] creates the entry, so a trip whose sales are not found still has an empty
            // list.
            auto& list = r.tripSales[t.id];
            for (const auto& id : t.saleIds)
                if (const auto it = byId.find(id); it != byId.end()) list.push_back(it->second);
            // Trips that name no loading get no entry in tripCosts.
            if (!t.loadingTransactionId) continue;
            std::vector<tallyvo::VanTransactionModel> load;
            Fixture::bind(move, 1, *t.loadingTransactionId);
            Fixture::bind(move, 2, "B1");
            f.rows(move, load);
            // A loading that is not found counts as 0 instead of calling front() on an empty list.
            r.tripCosts[t.id] = {load.empty() ? 0.0 : tallyvo::trip_report::valuation(load.front(), prices), 0.0};
        }
        f.exec("COMMIT");
        profit = tallyvo::trip_report::bannerOf(r).profit;
    }
    for (auto* st : {users, trips, sales, products, move}) sqlite3_finalize(st);
    state.counters["profit"] = profit;
}

BENCHMARK(BM_VanStock_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VanStock_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trips_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trips_Raw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The strings are the registered benchmark names, so renaming a BM_ function means changing
    // them here too.
    tallyvo::bench::RatioReporter reporter("service / raw", 3.0,
                                           {{"VanStock", "BM_VanStock_Service", "BM_VanStock_Raw"},
                                            {"Trips", "BM_Trips_Service", "BM_Trips_Raw"}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
