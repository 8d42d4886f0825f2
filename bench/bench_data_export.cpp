// The data export's two sales sets over a year of a busy business, each
// against hand-written SQLite reading the same rows in the same run. One
// business holds 100,000 sales (300,000 lines) in 2025; a second business
// holds as many, which must not count. Both sides build the same CSV text
// with the same functions; what differs is the reading.
// Prints the service/raw ratios at the end.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "models/sales_model.h"
#include "platform/database/sqlite_document_db.h"
#include "screens/reports/data_export_sets.h"
#include "services/firestore_service.h"
#include "services/period.h"
#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"

namespace {

using tallyvo::DateTime;
using tallyvo::Json;
namespace data_export = tallyvo::data_export;

const int kSales = tallyvo::bench::scaled(100'000);
constexpr int kProducts = 500;
const int kCustomers = tallyvo::bench::scaled(2'000);
const char* const kBusinesses[] = {"B1", "B2"};
// The year, picked as days: 1 January to 31 December.
const data_export::Period kYear{DateTime::local(2025, 1, 1), DateTime::local(2025, 12, 31)};

tallyvo::SalesModel makeSale(std::mt19937& rng, const std::string& biz, int i) {
    tallyvo::SalesModel s;
    s.id = biz + "-sale-" + std::to_string(i);
    s.businessId = biz;
    s.invoiceNumber = "INV-" + std::to_string(i);
    s.saleDate = DateTime::local(2025, 1, 1)
                     .addDays(static_cast<int>(rng() % 365))
                     .addMicros(static_cast<std::int64_t>(rng() % 86400) * DateTime::kMicrosPerSecond);
    s.salesmanId = "s" + std::to_string(rng() % 20);
    s.salesmanName = "Salesman " + s.salesmanId;
    const int c = static_cast<int>(rng() % kCustomers);
    s.customerId = biz + "-c" + std::to_string(c);
    s.customerName = c % 7 == 0 ? "Shop " + std::to_string(c) + ", Ward 5" : "Shop " + std::to_string(c);
    if (i % 10 == 0) s.notes = "Deliver before 10";
    double total = 0;
    for (int k = 0; k < 3; ++k) {
        tallyvo::SalesLineItem l;
        const int p = static_cast<int>(rng() % kProducts);
        l.productId = "p" + std::to_string(p);
        l.productName = "Product " + std::to_string(p);
        l.quantity = 1 + rng() % 10;
        l.conversionFactor = p % 5 == 0 ? 12 : 1;
        l.baseQuantity = l.quantity * l.conversionFactor;
        l.unitPrice = 50.0 * l.conversionFactor + k + 0.25;
        l.costPrice = p % 3 == 0 ? 0.0 : 40.0;
        l.discount = rng() % 4 == 0 ? 5.0 : 0.0;
        l.commission = 1.5;
        total += l.quantity * l.unitPrice - l.discount;
        s.lineItems.push_back(l);
    }
    s.totalAmount = total;
    s.cashReceived = i % 3 == 0 ? 0.0 : total;
    s.creditAmount = total - s.cashReceived;
    s.createdAt = s.saleDate;
    s.updatedAt = s.saleDate;
    return s;
}

struct Doc {
    std::string collection, id, businessId, date;
    Json data;
};

struct Fixture : tallyvo::bench::BenchFixture {
    Fixture() : BenchFixture("export") {
        exec("CREATE TABLE sales(id TEXT PRIMARY KEY, business_id TEXT, date TEXT, data TEXT)");
        exec("CREATE INDEX sales_business_date ON sales(business_id, date)");
        std::mt19937 rng(44);
        std::vector<Doc> docs;
        for (const char* b : kBusinesses)
            for (int i = 0; i < kSales; ++i) {
                const auto s = makeSale(rng, b, i);
                docs.push_back({"sales", s.id, b, tallyvo::dateText(s.saleDate), s.toJson()});
            }
        seed(docs, "id, business_id, date, data", &Doc::id, &Doc::businessId, &Doc::date);
        exec("ANALYZE");
    }

    // The year's sales of B1, the newest first.
    std::vector<tallyvo::SalesModel> rawSales(sqlite3_stmt* st) {
        std::vector<tallyvo::SalesModel> out;
        bind(st, 1, "B1");
        bind(st, 2, tallyvo::dateText(kYear.start));
        bind(st, 3, tallyvo::dateText(kYear.last()));
        exec("BEGIN");
        while (sqlite3_step(st) == SQLITE_ROW)
            out.push_back(tallyvo::SalesModel::fromJson(
                Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))));
        sqlite3_reset(st);
        exec("COMMIT");
        return out;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void serviceSet(benchmark::State& state, const std::string& key) {
    auto& f = fixture();
    data_export::loadSet(*f.service, key, kYear);  // the query shape's index exists before timing
    std::size_t bytes = 0;
    for (auto _ : state) bytes = data_export::csvText(data_export::loadSet(*f.service, key, kYear)).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}

void rawSet(benchmark::State& state, bool detail) {
    auto& f = fixture();
    sqlite3_stmt* st =
        f.prepare("SELECT data FROM sales WHERE business_id=?1 AND date>=?2 AND date<=?3 ORDER BY date DESC");
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto sales = f.rawSales(st);
        bytes = data_export::csvText(detail ? data_export::salesDetailRows(sales) : data_export::salesRows(sales))
                    .size();
    }
    sqlite3_finalize(st);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Sales_Service(benchmark::State& state) { serviceSet(state, "sales"); }
void BM_Sales_Raw(benchmark::State& state) { rawSet(state, false); }
void BM_SalesDetail_Service(benchmark::State& state) { serviceSet(state, "sales_detail"); }
void BM_SalesDetail_Raw(benchmark::State& state) { rawSet(state, true); }

BENCHMARK(BM_Sales_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sales_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesDetail_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SalesDetail_Raw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tallyvo::bench::RatioReporter reporter("service / raw", 3.0,
                                           {{"Sales", "BM_Sales_Service", "BM_Sales_Raw"},
                                            {"SalesDetail", "BM_SalesDetail_Service", "BM_SalesDetail_Raw"}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
