// The expense list's load (every expense of the business, newest first,
// and their total) and the fleet list's load (every truck, then each
// truck's profit summary over its haul trips, one truck after another),
// through the services, against hand-written SQLite reading the same rows
// into the same records in one run. One business holds 20,000 expenses and
// 50 trucks with 20,000 trips; a second business holds as many, which must
// not count. Prints the service/raw ratios.

#include <benchmark/benchmark.h>

#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"
#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "models/expense_model.h"
#include "models/truck_model.h"
#include "models/truck_trip_model.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/expenses/expense_rules.h"
#include "services/firestore_service.h"
#include "services/truck_service.h"

namespace {

using tallyvo::DateTime;
using tallyvo::ExpenseModel;
using tallyvo::Json;
using tallyvo::TruckModel;
using tallyvo::TruckTripModel;

const int kExpenses = tallyvo::bench::scaled(20'000);
constexpr int kTrucks = 50;
const int kTrips = tallyvo::bench::scaled(20'000);

// One seeded document with the columns its raw table needs. For an expense `key` is its date; for
// a trip `key` is its start time and `extra` its truck's id; a truck leaves both empty.
struct Row {
    std::string collection, id, businessId, key, extra;
    Json data;
};

// Draws from one generator with a fixed seed, so each run at the same size gets the same rows. The
// draws are consumed in sequence: adding or moving one changes the values that follow, the second
// business's included.
std::vector<Row> makeRows() {
    std::vector<Row> rows;
    std::mt19937 rng(2025);
    const char* categories[] = {"fuel", "toll", "labor", "driver_allowance"};
    for (const char* b : tallyvo::bench::kBusinesses) {
        const std::string biz = b;
        for (int i = 0; i < kExpenses; ++i) {
            const double amount = 100 + rng() % 5000;
            // The remainder is 0 to 364, so dates run from 1 January to 31 December 2025 and come
            // in no order; the newest-first query cannot lean on the order of insertion.
            const DateTime date = DateTime::local(2025, 1, 1).addDays(static_cast<int>(rng() % 365));
            ExpenseModel e = tallyvo::bench::makeExpense(biz, "-e", i, "Expense " + std::to_string(i), amount, date);
            e.category = "Fuel";
            e.relatedTo = "Vehicle";
            e.createdAt = e.date;
            rows.push_back({"expenses", e.id, biz, e.date.toIso(), "", e.toJson()});
        }
        for (int t = 0; t < kTrucks; ++t) {
            TruckModel truck;
            truck.id = biz + "-t" + std::to_string(t);
            truck.businessId = biz;
            truck.name = "Truck " + std::to_string(t);
            truck.numberPlate = "BA " + std::to_string(t);
            rows.push_back({"trucks", truck.id, biz, "", "", truck.toJson()});
        }
        for (int i = 0; i < kTrips; ++i) {
            TruckTripModel trip;
            trip.id = biz + "-h" + std::to_string(i);
            trip.businessId = biz;
            trip.truckId = biz + "-t" + std::to_string(rng() % kTrucks);
            // Trips 0, 5, 10 and so on are active: 4,000 of 20,000. The raw fleet benchmark reads
            // them too, then leaves them out of its sums.
            trip.status = i % 5 == 0 ? tallyvo::TruckTripStatus::active : tallyvo::TruckTripStatus::completed;
            trip.fromLocation = "Birgunj";
            trip.toLocation = "Kathmandu";
            trip.startTime = DateTime::local(2025, 1, 1).addDays(static_cast<int>(rng() % 365));
            trip.totalQtyKg = 1000 + rng() % 5000;
            trip.marketRatePerKg = 20;
            for (int k = 0; k < 2; ++k) {
                tallyvo::TruckTripExpense x;
                x.id = trip.id + "-x" + std::to_string(k);
                x.category = categories[rng() % 4];
                x.amount = 500 + rng() % 2000;
                x.timestamp = trip.startTime;
                trip.expenses.push_back(x);
            }
            // Stands after the expense loop because calculatedExpenses can only work from what the
            // trip holds by then. At 1,000 kg and a rate of 20 the income is 20,000; expenses of
            // 500 and 700 would leave a profit of 18,800. Active trips keep the model's starting
            // values.
            if (trip.status == tallyvo::TruckTripStatus::completed) {
                trip.totalIncome = trip.totalQtyKg * trip.marketRatePerKg;
                trip.totalExpenses = trip.calculatedExpenses();
                trip.profit = trip.totalIncome - trip.totalExpenses;
            }
            trip.createdAt = trip.startTime;
            rows.push_back({"truck_trips", trip.id, biz, trip.startTime.toIso(), trip.truckId, trip.toJson()});
        }
    }
    return rows;
}

// The raw tables must stand before they are seeded. Beside the whole record in `data` they carry
// the columns that the hand-written queries filter and sort by, so those queries need not look
// into the JSON.
struct Fixture : tallyvo::bench::BenchFixture {
    Fixture() : BenchFixture("expenses-trucks") {
        createTables({"expenses"}, "business_id TEXT, date TEXT", "business_date", "business_id, date");
        createTables({"trucks"}, "business_id TEXT", "business", "business_id");
        createTables({"truck_trips"}, "business_id TEXT, truck_id TEXT, start_time TEXT", "business_truck",
                     "business_id, truck_id");
        // Each collection's raw table has its own columns.
        const std::vector<Row> rows = makeRows();
        const auto of = [&](const char* collection) {
            std::vector<Row> out;
            std::copy_if(rows.begin(), rows.end(), std::back_inserter(out),
                         [&](const Row& r) { return r.collection == collection; });
            return out;
        };
        seed(of("expenses"), "id, business_id, date, data", &Row::id, &Row::businessId, &Row::key);
        seed(of("trucks"), "id, business_id, data", &Row::id, &Row::businessId);
        // The member pointers follow the column list in order, with `data` left off the end:
        // truck_id comes from `extra` and start_time from `key`. Swapping the two would file trips
        // under their dates, and the raw query by truck would find none.
        seed(of("truck_trips"), "id, business_id, truck_id, start_time, data", &Row::id, &Row::businessId, &Row::extra,
             &Row::key);
        // Runs after the seeding because the planner's statistics describe the rows present at
        // that moment; gathered earlier they would describe empty tables.
        exec("ANALYZE");
    }
};

// Built by the first benchmark that asks for it and shared by the later ones. The benchmarks ask
// before their timed loops, so the seeding is not counted in their times.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Needs a statement that has just stepped to a row and whose first column is the JSON text. The
// text belongs to SQLite and lasts only until the next step or reset, so it is parsed at once.
template <class R>
R parsed(sqlite3_stmt* s) {
    return R::fromJson(Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
}

void BM_Expenses_Service(benchmark::State& state) {
    auto& f = fixture();
    f.service->getExpenses();  // the query shape's index exists before timing, as in use
    std::size_t read = 0;
    for (auto _ : state) {
        const auto list = f.service->getExpenses();
        benchmark::DoNotOptimize(tallyvo::expense_rules::total(list));
        read = list.size();
    }
    state.counters["read"] = static_cast<double>(read);
}

void BM_Expenses_Raw(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* q =
        tallyvo::bench::prepare(f.raw, "SELECT data FROM expenses WHERE business_id=?1 ORDER BY date DESC");
    std::size_t read = 0;
    for (auto _ : state) {
        tallyvo::bench::bind(q, 1, "B1");
        std::vector<ExpenseModel> list;
        while (sqlite3_step(q) == SQLITE_ROW) list.push_back(parsed<ExpenseModel>(q));
        // Needed before the next round binds: SQLite refuses a bind on a statement that was
        // stepped after its last reset.
        sqlite3_reset(q);
        benchmark::DoNotOptimize(tallyvo::expense_rules::total(list));
        read = list.size();
    }
    sqlite3_finalize(q);
    state.counters["read"] = static_cast<double>(read);
}

void BM_Fleet_Service(benchmark::State& state) {
    auto& f = fixture();
    tallyvo::TruckService trucks(*f.service);
    // Runs one summary outside the timed loop, so that whatever a first call sets up is not
    // charged to the first iteration.
    trucks.getTruckProfitSummary("B1-t0");
    std::size_t read = 0;
    for (auto _ : state) {
        const auto list = trucks.getTrucks();
        double trips = 0;
        for (const auto& t : list) trips += trucks.getTruckProfitSummary(t.id)["totalTrips"];
        benchmark::DoNotOptimize(trips);
        read = list.size();
    }
    state.counters["trucks"] = static_cast<double>(read);
}

void BM_Fleet_Raw(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* qt = tallyvo::bench::prepare(f.raw, "SELECT data FROM trucks WHERE business_id=?1");
    sqlite3_stmt* qh =
        tallyvo::bench::prepare(f.raw, "SELECT data FROM truck_trips WHERE business_id=?1 AND truck_id=?2");
    std::size_t read = 0;
    for (auto _ : state) {
        tallyvo::bench::bind(qt, 1, "B1");
        std::vector<TruckModel> list;
        while (sqlite3_step(qt) == SQLITE_ROW) list.push_back(parsed<TruckModel>(qt));
        // The trucks are read to the end before the first trip query, the same order of work as in
        // the service benchmark: one list, then one query for each truck.
        sqlite3_reset(qt);
        double trips = 0;
        for (const auto& t : list) {
            tallyvo::bench::bind(qh, 1, "B1");
            tallyvo::bench::bind(qh, 2, t.id);
            double income = 0, expenses = 0;
            while (sqlite3_step(qh) == SQLITE_ROW) {
                const TruckTripModel trip = parsed<TruckTripModel>(qh);
                // The test comes after the parse, so an active trip costs a full read but adds
                // nothing to income, expenses or the count.
                if (trip.status != tallyvo::TruckTripStatus::completed) continue;
                income += trip.totalIncome;
                expenses += trip.totalExpenses;
                ++trips;
            }
            sqlite3_reset(qh);
            benchmark::DoNotOptimize(income - expenses);
        }
        benchmark::DoNotOptimize(trips);
        read = list.size();
    }
    sqlite3_finalize(qt);
    sqlite3_finalize(qh);
    state.counters["trucks"] = static_cast<double>(read);
}

}  // namespace

BENCHMARK(BM_Expenses_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expenses_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fleet_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fleet_Raw)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The names must match the registered functions exactly. In each entry the label is followed
    // by the time on top and the time below: 240 ms for the service over 100 ms raw gives 2.4,
    // under the target of 3.
    tallyvo::bench::RatioReporter reporter(
        "service / raw", 3.0,
        {{"Expenses", "BM_Expenses_Service", "BM_Expenses_Raw"}, {"Fleet", "BM_Fleet_Service", "BM_Fleet_Raw"}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
