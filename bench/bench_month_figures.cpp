// The month closing snapshot and today's dashboard figures through the data
// service, against hand-written SQLite reading the same rows and writing the
// same closing document, in one run. One business holds 100,000 sales,
// 20,000 receipts and 5,000 purchases over 2025 (with their day statistics,
// 2,000 customers, 200 suppliers and 2,000 supplier payments); a second
// business holds as many records, which must not count. Prints the
// service/raw ratio of each pair at the end.

#include <benchmark/benchmark.h>

#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "models/customer_model.h"
#include "models/sales_model.h"
#include "models/supplier_model.h"
#include "platform/database/sqlite_document_db.h"
#include "services/firestore_service.h"
#include "services/session.h"

namespace {

using tallyvo::DateTime;
using tallyvo::Json;
using tallyvo::bench::Doc;

// Seeds a generated year for several businesses, then times two jobs, each through the service and
// through prepared SQLite statements. One static fixture holds the seeded data for all four
// benchmarks and is built by the first one that asks for it. The seeding adds up each day's sales
// and purchases as it makes them and writes them as day statistics, which the raw side reads in
// place of the single sales. Both benchmarks of a pair report the same counters, so their results
// can be compared as well as their times.
const int kSales = tallyvo::bench::scaled(100'000);
const int kReceipts = tallyvo::bench::scaled(20'000);
const int kPurchases = tallyvo::bench::scaled(5'000);
const int kPayments = tallyvo::bench::scaled(2'000);
// Receipts pick their customer with a remainder by this number, so it has to stay above zero at
// whatever size the run is scaled to.
const int kCustomers = tallyvo::bench::scaled(2'000);
// Not scaled like the counts above, so a small run still spreads its purchases and payments over
// 200 suppliers.
constexpr int kSuppliers = 200;
constexpr int kYear = 2025;
// The raw closing spells this month out in its day ids, its date range and its closing id
// B1_2025_3. A change here or to kYear has to be made there too, or the two sides close different
// months.
constexpr int kMonth = 3;

// The day counts from zero: 0 is 1 January and 364 is 31 December, so a draw of rng() % 365 stays
// within 2025.
std::string dayText(int dayOfYear) { return tallyvo::bench::dayText(DateTime::local(kYear, 1, 1).addDays(dayOfYear)); }
std::string stamp(std::mt19937& rng, int dayOfYear) {
    return tallyvo::bench::stampOn(rng, DateTime::local(kYear, 1, 1).addDays(dayOfYear));
}

// Makes the records of the businesses one after another from one generator with a fixed seed, so
// runs of one size seed the same rows. A draw that is added or moved changes the values drawn
// after it. The day statistics come last for each business because they are the sums gathered
// while its sales and purchases were made.
std::vector<Doc> makeDocuments() {
    std::vector<Doc> docs;
    std::mt19937 rng(2025);
    for (const char* b : tallyvo::bench::kBusinesses) {
        const std::string biz = b;
        // Starts empty for each business, so the amounts of one do not reach the statistics of the
        // other.
        std::map<std::string, std::pair<double, double>> perDay;  // sales, purchases
        const tallyvo::bench::SaleShape sales{
            .businessId = biz, .customers = kCustomers, .drawnTotal = true, .noCash = true};
        for (int i = 0; i < kSales; ++i) {
            // One draw serves both the sale's time and its key in perDay. With two draws the
            // amount would land on a day other than the sale's own.
            const int day = static_cast<int>(rng() % 365);
            const auto s = tallyvo::bench::makeSale(rng, sales, i, *DateTime::parse(stamp(rng, day)));
            perDay[dayText(day)].first += s.totalAmount;
            docs.push_back({"sales", s.id, biz, s.toJson(), s.saleDate.toIso()});
        }
        for (int i = 0; i < kReceipts; ++i) {
            const std::string date = stamp(rng, static_cast<int>(rng() % 365));
            const std::string customer = biz + "-c" + std::to_string(rng() % kCustomers);
            const Json r =
                tallyvo::bench::receiptDoc(biz, i, customer, 100.0 + static_cast<double>(rng() % 900), date, false);
            docs.push_back({"receipts", r["id"].get<std::string>(), biz, r, date});
        }
        for (int i = 0; i < kPurchases; ++i) {
            const int day = static_cast<int>(rng() % 365);
            const std::string date = stamp(rng, day);
            const std::string id = biz + "-pur-" + std::to_string(i);
            // Whole amounts from 5,000 to 24,999.
            const double total = 5000.0 + static_cast<double>(rng() % 20000);
            perDay[dayText(day)].second += total;
            docs.push_back({"purchases",
                            id,
                            biz,
                            {{"id", id},
                             {"businessId", biz},
                             {"supplierId", biz + "-sup" + std::to_string(rng() % kSuppliers)},
                             {"date", date},
                             {"totalAmount", total}},
                            date});
        }
        // Payments, like receipts, are not added to perDay, so the raw closing has to total both
        // from their own rows by date.
        for (int i = 0; i < kPayments; ++i) {
            const std::string date = stamp(rng, static_cast<int>(rng() % 365));
            const std::string supplier = biz + "-sup" + std::to_string(rng() % kSuppliers);
            const Json p =
                tallyvo::bench::supplierPaymentDoc(biz, i, supplier, 500.0 + static_cast<double>(rng() % 5000), date);
            docs.push_back({"supplier_payments", p["id"].get<std::string>(), biz, p, date});
        }
        const tallyvo::bench::CustomerShape customers{.businessId = biz,
                                                      .address = true,
                                                      .opening = false,
                                                      .outstandingRange = 100000,
                                                      .outstandingDivisor = 10.0,
                                                      .inactiveEvery = 25};
        for (int i = 0; i < kCustomers; ++i) {
            const auto c = tallyvo::bench::makeCustomer(rng, customers, i);
            // The active flag goes into its own column as well as the JSON, since the raw closing
            // picks its customers by that column. A customer gets no date.
            docs.push_back(
                {.collection = "customers", .id = c.id, .businessId = biz, .data = c.toJson(), .active = c.isActive});
        }
        for (int i = 0; i < kSuppliers; ++i) {
            tallyvo::SupplierModel s;
            s.id = biz + "-sup" + std::to_string(i);
            s.businessId = biz;
            s.name = "Mill " + std::to_string(i);
            // From 0 to 99,999.9 in steps of a tenth.
            s.outstandingBalance = static_cast<double>(rng() % 1000000) / 10.0;
            docs.push_back({"suppliers", s.id, biz, s.toJson()});
        }
        // The id joins business and day, as in B1_2025-03-15, and the raw benchmarks look rows up
        // by exactly that text. A day with neither a sale nor a purchase gets no row, so a reader
        // has to accept a missing one.
        for (const auto& [day, sums] : perDay) {
            const std::string id = biz + "_" + day;
            docs.push_back({"daily_stats",
                            id,
                            biz,
                            {{"businessId", biz},
                             {"date", day},
                             {"totalSales", sums.first},
                             {"totalPurchases", sums.second},
                             {"totalExpenses", 1500.0}},
                            day});
        }
    }
    return docs;
}

struct Fixture : tallyvo::bench::BenchFixture {
    Fixture() : BenchFixture("figures") {
        // With FULL, SQLite waits for the disk when it commits, so the raw closing's time includes
        // a durable write.
        exec("PRAGMA synchronous=FULL");
        createTables({"sales", "receipts", "purchases", "supplier_payments", "customers", "suppliers", "daily_stats",
                      "monthly_closings"},
                     "business_id TEXT, date TEXT, active INTEGER", "business_date", "business_id, date");
        // Matches the closing's customer query, which asks for equality on both columns.
        exec("CREATE INDEX customers_business_active ON customers(business_id, active)");

        // The member pointers fill the columns in the order the list names them, so the two have
        // to be changed together.
        seed(makeDocuments(), "id, business_id, date, active, data", &Doc::id, &Doc::businessId, &Doc::date, &Doc::active);
        // Run after the rows are in, because the planner's statistics are taken from what the
        // tables hold at that moment.
        exec("ANALYZE");
    }
};

// The static is built on the first call. The benchmarks call this before their loops, so the
// seeding is not timed.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Parses at once, because SQLite's text pointer holds only until the statement is stepped, reset
// or finalized. The column must not be NULL, which would come back as a null pointer.
Json rowData(sqlite3_stmt* s, int column) {
    return Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(s, column)));
}

// A missing key or a value that is not a number counts as 0, so such a record leaves a sum
// unchanged.
double number(const Json& m, const char* key) {
    const auto it = m.find(key);
    return it != m.end() && it->is_number() ? it->get<double>() : 0.0;
}

// ---- Month closing -----------------------------------------------------------------

void BM_CloseMonth_Service(benchmark::State& state) {
    auto& f = fixture();
    // The clock stands at 09:00 on 1 April, just after the month being closed. The raw side writes
    // the same moment as text.
    tallyvo::clock::ScopedNow now(DateTime::local(kYear, 4, 1, 9));
    // The query shapes' indexes exist before timing, as they would in use.
    f.service->closeMonth(kYear, kMonth);
    double sales = 0;
    std::size_t customers = 0;
    for (auto _ : state) {
        const tallyvo::MonthlyClosing c = f.service->closeMonth(kYear, kMonth);
        sales = c.totalSales;
        customers = c.customerBalances.size();
    }
    state.counters["customers"] = static_cast<double>(customers);
    state.counters["sales"] = sales;
}

void BM_CloseMonth_Raw(benchmark::State& state) {
    auto& f = fixture();
    const std::string biz = "B1";
    // The statements are prepared once, outside the loop, so the timing covers binding, stepping
    // and resetting but not the parsing of SQL.
    sqlite3_stmt* customers = f.prepare("SELECT id, data FROM customers WHERE business_id=?1 AND active=1");
    sqlite3_stmt* suppliers = f.prepare("SELECT id, data FROM suppliers WHERE business_id=?1");
    sqlite3_stmt* day = f.prepare("SELECT data FROM daily_stats WHERE id=?1");
    sqlite3_stmt* receipts = f.prepare("SELECT data FROM receipts WHERE business_id=?1 AND date>=?2 AND date<=?3");
    sqlite3_stmt* payments =
        f.prepare("SELECT data FROM supplier_payments WHERE business_id=?1 AND date>=?2 AND date<=?3");
    // The id is the same in every iteration, so REPLACE keeps one closing row and the table does
    // not grow with the iteration count.
    sqlite3_stmt* put = f.prepare(
        "INSERT OR REPLACE INTO monthly_closings(id, business_id, date, active, data) VALUES(?1, ?2, ?3, 1, ?4)");
    // The bounds are compared as text, which works because ISO stamps sort in time order. The
    // upper one ends in six nines, so a stamp such as 23:59:59.999 on the 31st still falls inside.
    const std::string from = "2025-03-01T00:00:00.000";
    const std::string to = "2025-03-31T23:59:59.999999";
    double sales = 0;
    std::size_t customerCount = 0;
    for (auto _ : state) {
        // One transaction around the reads gives them one view of the data and saves taking a lock
        // for each statement.
        f.exec("BEGIN");
        Json customerBalances = Json::object();
        Fixture::bind(customers, 1, biz);
        while (sqlite3_step(customers) == SQLITE_ROW)
            customerBalances[reinterpret_cast<const char*>(sqlite3_column_text(customers, 0))] =
                number(rowData(customers, 1), "outstandingBalance");
        sqlite3_reset(customers);
        Json supplierBalances = Json::object();
        Fixture::bind(suppliers, 1, biz);
        while (sqlite3_step(suppliers) == SQLITE_ROW)
            supplierBalances[reinterpret_cast<const char*>(sqlite3_column_text(suppliers, 0))] =
                number(rowData(suppliers, 1), "outstandingBalance");
        sqlite3_reset(suppliers);
        double s = 0, p = 0, e = 0;
        for (int d = 1; d <= 31; ++d) {
            char id[32];
            // The day is padded to two digits to match the seeded ids: day 5 gives B1_2025-03-05.
            std::snprintf(id, sizeof id, "B1_2025-03-%02d", d);
            Fixture::bind(day, 1, id);
            if (sqlite3_step(day) == SQLITE_ROW) {
                const Json m = rowData(day, 0);
                s += number(m, "totalSales");
                p += number(m, "totalPurchases");
                e += number(m, "totalExpenses");
            }
            sqlite3_reset(day);
        }
        double r = 0, pay = 0;
        // Both queries take the same three parameters, so one loop serves them, and the pointer
        // says which total the amounts go to.
        for (auto [stmt, total] : {std::pair{receipts, &r}, std::pair{payments, &pay}}) {
            Fixture::bind(stmt, 1, biz);
            Fixture::bind(stmt, 2, from);
            Fixture::bind(stmt, 3, to);
            while (sqlite3_step(stmt) == SQLITE_ROW) *total += number(rowData(stmt, 0), "amount");
            sqlite3_reset(stmt);
        }
        // Ends the reads before the document is built. The insert below then runs outside a
        // transaction and commits by itself.
        f.exec("COMMIT");
        const std::string now = "2025-04-01T09:00:00.000";
        const Json closing = {{"id", "B1_2025_3"}, {"businessId", biz}, {"year", kYear}, {"month", kMonth},
                              {"closingDate", now}, {"customerBalances", customerBalances},
                              {"supplierBalances", supplierBalances}, {"totalSales", s}, {"totalPurchases", p},
                              {"totalExpenses", e}, {"totalReceipts", r}, {"totalSupplierPayments", pay},
                              {"isClosed", true}, {"createdAt", now}};
        Fixture::bind(put, 1, "B1_2025_3");
        Fixture::bind(put, 2, biz);
        Fixture::bind(put, 3, now);
        Fixture::bind(put, 4, closing.dump());
        if (sqlite3_step(put) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(f.raw));
        sqlite3_reset(put);
        sales = s;
        customerCount = customerBalances.size();
    }
    for (auto* st : {customers, suppliers, day, receipts, payments, put}) sqlite3_finalize(st);
    state.counters["customers"] = static_cast<double>(customerCount);
    state.counters["sales"] = sales;
}

// ---- Dashboard figures ---------------------------------------------------------------

void BM_Dashboard_Service(benchmark::State& state) {
    auto& f = fixture();
    // Makes 15 March the current day, the same day whose row the raw side fetches.
    tallyvo::clock::ScopedNow now(DateTime::local(kYear, 3, 15, 9));
    double net = 0;
    for (auto _ : state) net = f.service->getDashboardStats()["netProfit"];
    state.counters["netProfit"] = net;
}

void BM_Dashboard_Raw(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* day = f.prepare("SELECT data FROM daily_stats WHERE id=?1");
    double net = 0;
    for (auto _ : state) {
        Fixture::bind(day, 1, "B1_2025-03-15");
        if (sqlite3_step(day) == SQLITE_ROW) {
            const Json m = rowData(day, 0);
            // Stays at 0 when the day has no row, which can happen in a run scaled far down.
            net = number(m, "totalSales") - number(m, "totalExpenses") - number(m, "totalPurchases");
        }
        sqlite3_reset(day);
    }
    sqlite3_finalize(day);
    state.counters["netProfit"] = net;
}

BENCHMARK(BM_CloseMonth_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseMonth_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dashboard_Service)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dashboard_Raw)->Unit(benchmark::kMicrosecond);

}  // namespace

// The pairs are matched by benchmark name, given here as text, so renaming a benchmark function
// means changing its name here too.
int main(int argc, char** argv) {
    tallyvo::bench::RatioReporter reporter(
        "service / raw", 3.0,
        {{"CloseMonth", "BM_CloseMonth_Service", "BM_CloseMonth_Raw", 0.3},
         {"Dashboard", "BM_Dashboard_Service", "BM_Dashboard_Raw"}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
