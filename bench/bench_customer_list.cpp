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

const int kCustomers = tallyvo::bench::scaled(5'000);
const int kSales = tallyvo::bench::scaled(80'000);
const int kReceipts = tallyvo::bench::scaled(20'000);
const char* const kBusinesses[] = {"B1", "B2"};

std::string stamp(std::mt19937& rng) {
    const DateTime d = DateTime::local(2025, 1, 1).addDays(static_cast<int>(rng() % 365));
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:00.000", d.year(), d.month(), d.day(),
                  static_cast<int>(rng() % 24), static_cast<int>(rng() % 60));
    return buf;
}

struct Doc {
    std::string collection, id, businessId;
    bool active = true;
    Json data;
};

std::vector<Doc> makeDocuments() {
    std::vector<Doc> docs;
    std::mt19937 rng(21);
    for (const char* b : kBusinesses) {
        const std::string biz = b;
        for (int i = 0; i < kCustomers; ++i) {
            tallyvo::CustomerModel c;
            c.id = biz + "-c" + std::to_string(i);
            c.businessId = biz;
            c.name = "Shop " + std::to_string(i);
            c.phone = "98" + std::to_string(10000000 + i);
            c.address = "Ward " + std::to_string(i % 30);
            c.openingBalance = static_cast<double>(rng() % 5000);
            c.outstandingBalance = c.openingBalance;
            c.createdBySalesmanId = "s" + std::to_string(i % 10);
            c.isActive = i % 50 != 0;
            c.createdAt = DateTime::local(2024, 12, 1);
            c.updatedAt = c.createdAt;
            docs.push_back({"customers", c.id, biz, c.isActive, c.toJson()});
        }
        for (int i = 0; i < kSales; ++i) {
            tallyvo::SalesModel s;
            s.id = biz + "-sale-" + std::to_string(i);
            s.businessId = biz;
            s.invoiceNumber = "INV-" + std::to_string(i);
            s.saleDate = *DateTime::parse(stamp(rng));
            s.salesmanId = "s" + std::to_string(rng() % 10);
            s.customerId = biz + "-c" + std::to_string(rng() % kCustomers);
            s.lineItems = tallyvo::bench::threeSaleLines(rng);
            s.totalAmount = 1000.0 + static_cast<double>(rng() % 5000);
            s.cashReceived = static_cast<double>(rng() % 1000);
            s.creditAmount = s.totalAmount - s.cashReceived;
            s.createdByUserId = s.salesmanId;
            s.createdByRole = "salesman";
            s.createdAt = s.saleDate;
            s.updatedAt = s.saleDate;
            docs.push_back({"sales", s.id, biz, true, s.toJson()});
        }
        for (int i = 0; i < kReceipts; ++i) {
            const std::string date = stamp(rng);
            const std::string id = biz + "-rcpt-" + std::to_string(i);
            docs.push_back({"receipts", id, biz, true,
                            {{"id", id}, {"businessId", biz}, {"customerId", biz + "-c" + std::to_string(rng() % kCustomers)},
                             {"customerName", "Shop"}, {"salesmanId", "s1"}, {"salesmanName", "Ram"},
                             {"amount", 100.0 + static_cast<double>(rng() % 900)}, {"paymentMode", "cash"},
                             {"receiptDate", date}, {"createdAt", date}}});
        }
    }
    return docs;
}

struct Fixture : tallyvo::bench::BenchFixture {
    Fixture() : BenchFixture("customers") {
        for (const char* t : {"sales", "receipts", "customers"}) {
            exec(std::string("CREATE TABLE ") + t +
                 "(id TEXT PRIMARY KEY, business_id TEXT, active INTEGER, data TEXT)");
            exec(std::string("CREATE INDEX ") + t + "_business ON " + t + "(business_id, active)");
        }
        seed(makeDocuments(), "id, business_id, active, data", &Doc::id, &Doc::businessId, &Doc::active);
        exec("ANALYZE");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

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
        f.exec("BEGIN");
        std::vector<tallyvo::CustomerModel> list;
        std::unordered_map<std::string, double> balance;
        Fixture::bind(customers, 1, "B1");
        while (sqlite3_step(customers) == SQLITE_ROW) {
            list.push_back(tallyvo::CustomerModel::fromJson(
                Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(customers, 0)))));
            balance[list.back().id] = list.back().openingBalance;
        }
        sqlite3_reset(customers);
        for (auto [stmt, sign, key] : {std::tuple{sales, 1.0, "creditAmount"}, std::tuple{receipts, -1.0, "amount"}}) {
            Fixture::bind(stmt, 1, "B1");
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                const Json m = Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
                const auto it = balance.find(m.value("customerId", std::string()));
                if (it != balance.end()) it->second += sign * number(m, key);
            }
            sqlite3_reset(stmt);
        }
        f.exec("COMMIT");
        due = 0;
        for (const auto& [id, b] : balance) due += b;
        shown = list.size();
    }
    for (auto* st : {customers, sales, receipts}) sqlite3_finalize(st);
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
