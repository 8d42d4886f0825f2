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
#include "support/bench_records.h"

namespace {

using tallyvo::DateTime;
using tallyvo::bench::Doc;
namespace data_export = tallyvo::data_export;

const int kSales = tallyvo::bench::scaled(100'000);
constexpr int kProducts = 500;
const int kCustomers = tallyvo::bench::scaled(2'000);
// The year, picked as days: 1 January to 31 December.
const data_export::Period kYear{DateTime::local(2025, 1, 1), DateTime::local(2025, 12, 31)};

// A year's sales; every fifth product sold in boxes, every third with no
// cost, a third of the sales on credit, some names with a comma.
tallyvo::bench::SaleShape saleShape(const std::string& biz) {
    tallyvo::bench::SaleShape shape;
    shape.businessId = biz;
    shape.salesmanName = [](int n) { return "Salesman s" + std::to_string(n); };
    shape.customers = kCustomers;
    shape.customerName = [](int c) {
        return c % 7 == 0 ? "Shop " + std::to_string(c) + ", Ward 5" : "Shop " + std::to_string(c);
    };
    shape.lines.products = kProducts;
    shape.lines.productName = [](int p) { return "Product " + std::to_string(p); };
    shape.lines.boxEvery = 5;
    shape.lines.priceOffset = 0.25;
    shape.lines.cost = [](int p, int) { return p % 3 == 0 ? 0.0 : 40.0; };
    shape.lines.discounts = true;
    shape.lines.commission = 1.5;
    shape.cash = [](std::mt19937&, int i, double total) { return i % 3 == 0 ? 0.0 : total; };
    return shape;
}

struct Fixture : tallyvo::bench::BenchFixture {
    Fixture() : BenchFixture("export") {
        createTables({"sales"}, "business_id TEXT, date TEXT", "business_date", "business_id, date");
        std::mt19937 rng(44);
        std::vector<Doc> docs;
        for (const char* b : tallyvo::bench::kBusinesses)
            for (int i = 0; i < kSales; ++i) {
                const DateTime when = tallyvo::bench::someMoment(rng, DateTime::local(2025, 1, 1), 365);
                auto s = tallyvo::bench::makeSale(rng, saleShape(b), i, when);
                if (i % 10 == 0) s.notes = "Deliver before 10";
                docs.push_back({"sales", s.id, b, s.toJson(), tallyvo::dateText(s.saleDate)});
            }
        seed(docs, "id, business_id, date, data", &Doc::id, &Doc::businessId, &Doc::date);
        exec("ANALYZE");
    }

    // The year's sales of B1, the newest first.
    std::vector<tallyvo::SalesModel> rawSales(sqlite3_stmt* st) {
        bind(st, 1, "B1");
        bind(st, 2, tallyvo::dateText(kYear.start));
        bind(st, 3, tallyvo::dateText(kYear.last()));
        exec("BEGIN");
        auto out = rows<tallyvo::SalesModel>(st);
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
