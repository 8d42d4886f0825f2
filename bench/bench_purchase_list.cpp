// The purchase list's load: every bill of the business through the data
// service, then the filters, the summary and the two drop-downs, against
// hand-written SQLite reading the same rows into the same records, with the
// same filters and summary, in one run. One business holds 20,000 bills over
// 2025 from 200 suppliers; a second business holds as many, which must not
// count. Measured with the opening filter (March) and with a supplier and a
// payment method over the whole year. Prints the service/raw ratios.

#include <benchmark/benchmark.h>

#include "support/bench_size.h"
#include "support/ratio_reporter.h"
#include "support/bench_fixture.h"
#include "support/bench_records.h"
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "models/purchase_model.h"
#include "platform/database/sqlite_document_db.h"
#include "services/firestore_service.h"
#include "utils/purchase_rules.h"

namespace {

using tallyvo::DateTime;
using tallyvo::Json;
using tallyvo::PurchaseModel;
using tallyvo::bench::Doc;
namespace purchase_list = tallyvo::purchase_list;

const int kBills = tallyvo::bench::scaled(20'000);
const char* const kMethods[] = {"Cash", "Bank Transfer", "Cheque", "Credit"};

std::vector<Doc> makeDocuments() {
    std::vector<Doc> docs;
    std::mt19937 rng(2025);
    for (const char* b : tallyvo::bench::kBusinesses) {
        const std::string biz = b;
        // A quarter with a discount; a third paid, a third half paid.
        tallyvo::bench::PurchaseShape bills{
            .businessId = biz, .idPart = "-bill-", .supplierPrefix = "-s", .productPrefix = "p", .ownProducts = true};
        bills.supplierName = [](int n) { return "Supplier " + std::to_string(n); };
        bills.date = [](std::mt19937& r) { return tallyvo::bench::someMoment(r, DateTime::local(2025, 1, 1), 365); };
        bills.productName = [](int) { return "Product"; };
        bills.discount = [](std::mt19937&, int i) { return i % 4 == 0 ? 50.0 : 0.0; };
        bills.paid = [](std::mt19937&, int i, double total) {
            return i % 3 == 0 ? total : i % 3 == 1 ? total / 2 : 0.0;
        };
        for (int i = 0; i < kBills; ++i) {
            PurchaseModel p = tallyvo::bench::makePurchase(rng, bills, i);
            p.paymentMethod = kMethods[rng() % 4];
            docs.push_back({"purchases", p.id, biz, p.toJson(), p.date.toIso()});
        }
    }
    return docs;
}

struct Fixture : tallyvo::bench::BenchFixture {
    Fixture() : BenchFixture("purchase-list") {
        createTables({"purchases"}, "business_id TEXT, date TEXT", "business_date", "business_id, date");
        seed(makeDocuments(), "id, business_id, date, data", &Doc::id, &Doc::businessId, &Doc::date);
        exec("ANALYZE");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The opening filter (March, as opened on its last day), or one supplier
// paid in cash over the whole year.
purchase_list::Filters filtersOf(bool supplier) {
    purchase_list::Filters f;
    if (!supplier) {
        f.from = DateTime::local(2025, 3, 1);
        f.to = DateTime::local(2025, 3, 31, 9);
        return f;
    }
    f.from = DateTime::local(2025, 1, 1);
    f.to = DateTime::local(2025, 12, 31);
    f.supplierId = "B1-s7";
    f.paymentMethod = "Cash";
    return f;
}

// What the screen computes once the bills are read.
std::size_t show(const std::vector<PurchaseModel>& all, const purchase_list::Filters& filters) {
    const auto list = purchase_list::applyFilters(all, filters);
    const auto sum = purchase_list::summarize(list);
    const auto suppliers = purchase_list::uniqueSuppliers(all);
    const auto methods = purchase_list::uniquePaymentMethods(all);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(suppliers.size() + methods.size());
    return list.size();
}

void listService(benchmark::State& state, bool supplier) {
    auto& f = fixture();
    f.service->getPurchasesOrThrow();  // the query shape's index exists before timing, as in use
    std::size_t shown = 0, read = 0;
    for (auto _ : state) {
        const auto all = f.service->getPurchasesOrThrow();
        shown = show(all, filtersOf(supplier));
        read = all.size();
    }
    state.counters["read"] = static_cast<double>(read);
    state.counters["shown"] = static_cast<double>(shown);
}

void listRaw(benchmark::State& state, bool supplier) {
    auto& f = fixture();
    sqlite3_stmt* bills =
        tallyvo::bench::prepare(f.raw, "SELECT data FROM purchases WHERE business_id=?1 ORDER BY date DESC");
    std::size_t shown = 0, read = 0;
    for (auto _ : state) {
        tallyvo::bench::bind(bills, 1, "B1");
        std::vector<PurchaseModel> all;
        while (sqlite3_step(bills) == SQLITE_ROW)
            all.push_back(PurchaseModel::fromJson(Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(bills, 0)))));
        sqlite3_reset(bills);
        shown = show(all, filtersOf(supplier));
        read = all.size();
    }
    sqlite3_finalize(bills);
    state.counters["read"] = static_cast<double>(read);
    state.counters["shown"] = static_cast<double>(shown);
}

void BM_Month_Service(benchmark::State& state) { listService(state, false); }
void BM_Month_Raw(benchmark::State& state) { listRaw(state, false); }
void BM_Supplier_Service(benchmark::State& state) { listService(state, true); }
void BM_Supplier_Raw(benchmark::State& state) { listRaw(state, true); }

}  // namespace

BENCHMARK(BM_Month_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Month_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Supplier_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Supplier_Raw)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    tallyvo::bench::RatioReporter reporter(
        "service / raw", 3.0,
        {{"Month", "BM_Month_Service", "BM_Month_Raw"}, {"Supplier", "BM_Supplier_Service", "BM_Supplier_Raw"}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
