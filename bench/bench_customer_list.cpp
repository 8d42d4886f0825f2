// The customer list's load: the business's active customers and each one's
// computed balance (opening balance + credit of his sales - his receipts)
// through the data service (the sums made by the database), against
// hand-written SQLite reading every row and summing the same figures, in
// one run. One business holds 5,000
// customers, 80,000 sales and 20,000 receipts; a second business holds as
// many, which must not count. Prints the service/raw ratio at the end.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "models/customer_model.h"
#include "models/sales_model.h"
#include "platform/database/sqlite_document_db.h"
#include "services/firestore_service.h"
#include "services/session.h"
#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"

namespace {

using tallyvo::DateTime;
using tallyvo::Json;
using tallyvo::bench::Doc;

// Counts are per business: makeDocuments repeats them for each entry of kBusinesses, so the tables
// hold several times these figures.
const int kCustomers = tallyvo::bench::scaled(5'000);
const int kSales = tallyvo::bench::scaled(80'000);
const int kReceipts = tallyvo::bench::scaled(20'000);

// Each call advances rng, so the order of calls in makeDocuments is part of what fixes the
// generated data.
std::string stamp(std::mt19937& rng) { return tallyvo::bench::someStamp(rng, DateTime::local(2025, 1, 1), 365, true); }

// One generator with a fixed seed runs through all the businesses, so each run loads the same
// documents. An extra draw anywhere shifts every value drawn after it.
std::vector<Doc> makeDocuments() {
    std::vector<Doc> docs;
    std::mt19937 rng(21);
    for (const char* b : tallyvo::bench::kBusinesses) {
        const std::string biz = b;
        tallyvo::bench::CustomerShape customers{
            .businessId = biz, .address = true, .inactiveEvery = 50, .createdAt = DateTime::local(2024, 12, 1)};
        // Spreads the customers over ten creators by index: customer 37 gets "s7".
        customers.createdBy = [](int i) { return "s" + std::to_string(i % 10); };
        for (int i = 0; i < kCustomers; ++i) {
            const auto c = tallyvo::bench::makeCustomer(rng, customers, i);
            docs.push_back(
                {.collection = "customers", .id = c.id, .businessId = biz, .data = c.toJson(), .active = c.isActive});
        }
        tallyvo::bench::SaleShape sales{.businessId = biz,
                                        .salesmen = 10,
                                        .customers = kCustomers,
                                        .drawnTotal = true,
                                        .createdByRole = "salesman"};
        // Cash is a whole number from 0 to 999, drawn without regard to the sale's index or total.
        sales.cash = [](std::mt19937& rng, int, double) { return static_cast<double>(rng() % 1000); };
        for (int i = 0; i < kSales; ++i) {
            // makeSale takes a DateTime, so the text is parsed back. The result is dereferenced
            // unchecked, which requires stamp to return text that DateTime::parse accepts.
            const DateTime when = *DateTime::parse(stamp(rng));
            const auto s = tallyvo::bench::makeSale(rng, sales, i, when);
            docs.push_back({"sales", s.id, biz, s.toJson()});
        }
        for (int i = 0; i < kReceipts; ++i) {
            const std::string date = stamp(rng);
            // Builds ids such as "B1-c42". They have to match the ids makeCustomer gives, or the
            // raw side finds no balance to subtract the receipt from.
            const std::string customer = biz + "-c" + std::to_string(rng() % kCustomers);
            const Json r =
                tallyvo::bench::receiptDoc(biz, i, customer, 100.0 + static_cast<double>(rng() % 900), date, true);
            docs.push_back({"receipts", r["id"].get<std::string>(), biz, r});
        }
    }
    return docs;
}

// All three tables share one column layout, though only the customers query filters on active. The
// member pointers passed to seed follow the order of the column list before data.
struct Fixture : tallyvo::bench::BenchFixture {
    Fixture() : BenchFixture("customers") {
        createTables({"sales", "receipts", "customers"}, "business_id TEXT, active INTEGER", "business",
                     "business_id, active");
        seed(makeDocuments(), "id, business_id, active, data", &Doc::id, &Doc::businessId, &Doc::active);
        // Runs after seeding because ANALYZE records statistics about the rows present, which
        // SQLite's planner uses to choose indexes.
        exec("ANALYZE");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// A missing key or a value that is not a number counts as 0 rather than throwing, so one odd
// document leaves the sum usable.
double number(const Json& m, const char* key) {
    const auto it = m.find(key);
    return it != m.end() && it->is_number() ? it->get<double>() : 0.0;
}

void BM_CustomerList_Service(benchmark::State& state) {
    auto& f = fixture();
    // The query shapes' indexes exist before timing, as they would in use.
    f.service->getCustomerBalances(f.service->getCustomers());
    double due = 0;
    std::size_t shown = 0;
    for (auto _ : state) {
        const std::vector<tallyvo::CustomerModel> customers = f.service->getCustomers();
        const std::map<std::string, double> balances = f.service->getCustomerBalances(customers);
        // Reset in each iteration, so the counter shows one load's total and not the sum over all
        // iterations.
        due = 0;
        for (const auto& [id, b] : balances) due += b;
        shown = customers.size();
    }
    state.counters["customers"] = static_cast<double>(shown);
    state.counters["totalDue"] = due;
}

void BM_CustomerList_Raw(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* customers = f.prepare("SELECT data FROM customers WHERE business_id=?1 AND active=1");
    sqlite3_stmt* sales = f.prepare("SELECT data FROM sales WHERE business_id=?1");
    sqlite3_stmt* receipts = f.prepare("SELECT data FROM receipts WHERE business_id=?1");
    double due = 0;
    std::size_t shown = 0;
    for (auto _ : state) {
        // One transaction around the three reads gives them the same snapshot of the database.
        f.exec("BEGIN");
        std::vector<tallyvo::CustomerModel> list;
        std::unordered_map<std::string, double> balance;
        Fixture::bind(customers, 1, "B1");
        while (sqlite3_step(customers) == SQLITE_ROW) {
            list.push_back(tallyvo::CustomerModel::fromJson(
                Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(customers, 0)))));
            // Seeds the map with active customers only; the loops below adjust these entries and
            // add none.
            balance[list.back().id] = list.back().openingBalance;
        }
        sqlite3_reset(customers);
        // Sales add their credit and receipts subtract their amount: an opening balance of 200
        // with 500 on credit and 300 received ends at 400.
        for (auto [stmt, sign, key] : {std::tuple{sales, 1.0, "creditAmount"}, std::tuple{receipts, -1.0, "amount"}}) {
            Fixture::bind(stmt, 1, "B1");
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                const Json m = Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
                // Uses find and not operator[], which would create entries for inactive customers
                // and bring their sales into the total.
                const auto it = balance.find(m.value("customerId", std::string()));
                if (it != balance.end()) it->second += sign * number(m, key);
            }
            // A statement must be reset before it can be bound again in the next iteration.
            sqlite3_reset(stmt);
        }
        f.exec("COMMIT");
        due = 0;
        for (const auto& [id, b] : balance) due += b;
        shown = list.size();
    }
    for (auto* st : {customers, sales, receipts}) sqlite3_finalize(st);
    // Same counter names as the service side, so the two rows can be compared to see that both
    // computed the same figures.
    state.counters["customers"] = static_cast<double>(shown);
    state.counters["totalDue"] = due;
}

BENCHMARK(BM_CustomerList_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerList_Raw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tallyvo::bench::RatioReporter reporter("service / raw", 0.2,
                                           {{"CustomerList", "BM_CustomerList_Service", "BM_CustomerList_Raw"}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
