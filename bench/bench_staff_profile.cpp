// A salesman's staff profile load (his sales, receipts, commissions and
// trips, newest first, and the figures over them) through the screen's
// loader, against hand-written SQLite reading the same rows and computing
// the same figures, in one run. The business holds 100,000 sales, 20,000 of
// them his, 10,000 receipts, 20,000 commissions and 300 trips of his; a
// second business holds 20,000 sales and as many commissions under the same
// salesman id, which must not count. Prints the service/raw ratio.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "models/commission_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/trip_model.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/staff/staff_profile_rules.h"
#include "screens/staff/staff_profile_screen.h"
#include "services/firestore_service.h"
#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"

namespace {

using tallyvo::DateTime;
using tallyvo::bench::Doc;

// Seeds one SQLite fixture with a salesman's records, then times two ways of loading them. The
// service benchmark goes through the screen's loader, the raw one through prepared statements, and
// both hand their rows to the same figuresOf, so the difference lies in the reading. The first
// call of fixture() builds the data before a timed loop starts, and both benchmarks then share it.
// The record counts below also serve as the expected results, so generator and check must keep
// using the same constants.
const int kBusinessSales = tallyvo::bench::scaled(100'000);
const int kHisSales = tallyvo::bench::scaled(20'000);
const int kReceipts = tallyvo::bench::scaled(10'000);
const int kCommissions = tallyvo::bench::scaled(20'000);
constexpr int kTrips = 300;
const int kOtherSales = tallyvo::bench::scaled(20'000);
const DateTime kNow = DateTime::local(2025, 12, 31, 12, 0);
const std::string kSalesman = "sm1";

// Within the 700 days before now.
DateTime someDay(std::mt19937& rng) { return tallyvo::bench::someMomentBefore(rng, kNow, 700); }

// One generator with a fixed seed feeds every record, so each run gets the same data. The order of
// the calls is part of that: moving a block or adding a draw changes all records made after it.
std::vector<Doc> makeDocuments() {
    std::vector<Doc> docs;
    std::mt19937 rng(45);
    // The first "his" sales go to kSalesman and the rest rotate over nine others. With 20,000 his,
    // sale 19,999 is still his and sale 20,000 goes to "other2", as 20,000 % 9 is 2.
    const auto addSales = [&](const std::string& biz, int count, int his) {
        // One line each; a third on credit.
        tallyvo::bench::SaleShape shape{.businessId = biz, .customerPrefix = "c", .status = true};
        shape.salesmanName = [](int) { return "Hari"; };
        shape.customerName = [](int) { return "Customer"; };
        shape.lines = {.count = 1, .productName = [](int) { return "Product"; }, .quantities = 20, .priceStep = 0};
        // A sale is paid in full or not at all; there are no part payments.
        shape.cash = [](std::mt19937& r, int, double total) { return r() % 3 == 0 ? 0.0 : total; };
        for (int i = 0; i < count; ++i) {
            shape.salesman = i < his ? kSalesman : "other" + std::to_string(i % 9);
            const auto s = tallyvo::bench::makeSale(rng, shape, i, someDay(rng));
            // Doc is filled by position. The date and salesman are repeated outside the JSON
            // because the raw queries filter and sort on those columns, so they must agree with
            // the model.
            docs.push_back({"sales", s.id, biz, s.toJson(), s.saleDate.toIso(), s.salesmanId});
        }
    };
    // All of these belong to kSalesman. The sale date is drawn afresh and need not match the date
    // of the sale that salesId names.
    const auto addCommissions = [&](const std::string& biz, int count) {
        for (int i = 0; i < count; ++i) {
            tallyvo::CommissionModel c;
            c.id = biz + "-com-" + std::to_string(i);
            c.businessId = biz;
            c.salesmanId = kSalesman;
            c.salesmanName = "Hari";
            c.salesId = biz + "-sale-" + std::to_string(i);
            c.invoiceNumber = "INV-" + std::to_string(i);
            c.saleDate = someDay(rng);
            c.totalCommission = static_cast<double>(rng() % 200);
            // Nothing has been paid out yet, so the whole amount, 0 to 199, is pending.
            c.pendingCommission = c.totalCommission;
            c.createdAt = c.saleDate;
            docs.push_back({"commissions", c.id, biz, c.toJson(), c.saleDate.toIso(), kSalesman});
        }
    };
    addSales("B1", kBusinessSales, kHisSales);
    // Every sale of the second business carries the same salesman id. A load that filtered by
    // salesman alone would find 40,000 sales at full size instead of 20,000, and the row check
    // would catch it.
    addSales("B2", kOtherSales, kOtherSales);
    addCommissions("B1", kCommissions);
    addCommissions("B2", kOtherSales);
    for (int i = 0; i < kReceipts; ++i) {
        tallyvo::ReceiptModel r;
        r.id = "B1-rec-" + std::to_string(i);
        r.businessId = "B1";
        r.salesmanId = kSalesman;
        r.customerId = "c" + std::to_string(rng() % 2000);
        r.customerName = "Customer";
        // Whole amounts from 100 to 5,099.
        r.amount = 100.0 + static_cast<double>(rng() % 5000);
        r.receiptDate = someDay(rng);
        r.createdAt = r.receiptDate;
        docs.push_back({"receipts", r.id, "B1", r.toJson(), r.receiptDate.toIso(), kSalesman});
    }
    for (int i = 0; i < kTrips; ++i) {
        tallyvo::TripModel t;
        t.id = "B1-trip-" + std::to_string(i);
        t.businessId = "B1";
        t.salesmanId = kSalesman;
        t.salesmanName = "Hari";
        // One trip is active and the other 299 are completed, so both states occur in the data.
        t.status = i == 0 ? tallyvo::TripStatus::active : tallyvo::TripStatus::completed;
        t.startTime = someDay(rng);
        // The numbers stay below kHisSales, the range given to him in addSales. An id may be drawn
        // twice for one trip, and totalSales below is a fixed figure, not the sum of these sales.
        for (int k = 0; k < 60; ++k) t.saleIds.push_back("B1-sale-" + std::to_string(rng() % kHisSales));
        t.totalSales = 30000;
        t.createdAt = t.startTime;
        t.updatedAt = t.startTime;
        docs.push_back({"trips", t.id, "B1", t.toJson(), t.startTime.toIso(), kSalesman});
    }
    return docs;
}

struct Fixture : tallyvo::bench::BenchFixture {
    Fixture() : BenchFixture("staff") {
        // Business and salesman come first because the queries fix both by equality; the date
        // comes last so that the rows can be read in date order without a separate sort.
        createTables({"sales", "receipts", "commissions", "trips"}, "business_id TEXT, salesman_id TEXT, date TEXT",
                     "salesman", "business_id, salesman_id, date");
        // The member pointers follow the order of the column names, with the JSON data last. A
        // change to one list needs the same change in the other.
        seed(makeDocuments(), "id, business_id, salesman_id, date, data", &Doc::id, &Doc::businessId, &Doc::salesmanId, &Doc::date);
        // Run after seeding, because the planner's statistics are taken from the rows present at
        // that moment.
        exec("ANALYZE");
    }
};

// A function-local static is built once, however often the benchmark library calls the functions
// while it settles the number of iterations.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Both benchmarks report the same counters, so their printed lines can be compared for equal
// results as well as for time.
void count(benchmark::State& state, const tallyvo::staff_profile::Figures& f, std::size_t sales) {
    state.counters["sales"] = static_cast<double>(sales);
    state.counters["trips"] = f.completedTrips;
    state.counters["balance"] = f.runningBalance();
}

void BM_StaffProfileLoad_Service(benchmark::State& state) {
    auto& f = fixture();
    // Declared outside the loop so that the last iteration's rows are still there for the check
    // after it.
    tallyvo::StaffProfileData d;
    tallyvo::staff_profile::Figures figures;
    for (auto _ : state) {
        d = tallyvo::loadStaffProfileData(*f.service, kSalesman);
        figures = tallyvo::staff_profile::figuresOf(d.sales, d.receipts, d.commissions, d.trips);
    }
    // Checked after the loop, so it costs no measured time. A wrong count marks the benchmark as
    // failed instead of letting a time for the wrong rows stand.
    if (std::ssize(d.sales) != kHisSales || std::ssize(d.receipts) != kReceipts || std::ssize(d.commissions) != kCommissions ||
        d.trips.size() != kTrips)
        state.SkipWithError("wrong rows");
    count(state, figures, d.sales.size());
}

void BM_StaffProfileLoad_Raw(benchmark::State& state) {
    auto& f = fixture();
    // Prepares and binds once per benchmark call. SQLite keeps bindings when a statement is reset,
    // so the loop can run the same four statements again without binding them anew.
    const auto query = [&](const char* table) {
        sqlite3_stmt* st = f.prepare(std::string("SELECT data FROM ") + table +
                                     " WHERE business_id=?1 AND salesman_id=?2 ORDER BY date DESC");
        Fixture::bind(st, 1, "B1");
        Fixture::bind(st, 2, kSalesman);
        return st;
    };
    sqlite3_stmt* sales = query("sales");
    sqlite3_stmt* receipts = query("receipts");
    sqlite3_stmt* commissions = query("commissions");
    sqlite3_stmt* trips = query("trips");
    tallyvo::staff_profile::Figures figures;
    std::size_t n = 0;
    for (auto _ : state) {
        // One transaction around the four reads gives them a single view of the data and spares
        // SQLite starting and ending a read transaction for each statement.
        f.exec("BEGIN");
        auto s = f.rows<tallyvo::SalesModel>(sales);
        auto r = f.rows<tallyvo::ReceiptModel>(receipts);
        auto c = f.rows<tallyvo::CommissionModel>(commissions);
        auto t = f.rows<tallyvo::TripModel>(trips);
        f.exec("COMMIT");
        // Computed after the commit but still inside the timed loop, as on the service side.
        figures = tallyvo::staff_profile::figuresOf(s, r, c, t);
        n = s.size();
    }
    // The fixture's connection outlives this function, and each call prepares new statements, so
    // they have to be released here.
    for (auto* st : {sales, receipts, commissions, trips}) sqlite3_finalize(st);
    count(state, figures, n);
}

BENCHMARK(BM_StaffProfileLoad_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaffProfileLoad_Raw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The benchmarks are paired by their names as text; renaming a function means changing its
    // string here too.
    tallyvo::bench::RatioReporter reporter(
        "service / raw", 3.0, {{"StaffProfileLoad", "BM_StaffProfileLoad_Service", "BM_StaffProfileLoad_Raw"}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
