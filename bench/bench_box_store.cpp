// Opening a sales box of 100,000 records and reading every sale back.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/files/box_store.h"
#include "services/local_storage_service.h"

namespace {

using namespace tallyvo;

constexpr int kSales = 100000;

SalesModel sale(int i) {
    char id[16];
    std::snprintf(id, sizeof id, "s%07d", i);
    SalesModel s;
    s.id = id;
    s.businessId = "biz-1";
    s.invoiceNumber = std::string("INV-") + id;
    s.saleDate = DateTime::local(2024, 3, 5, 10, 30);
    s.salesmanId = "u1";
    s.salesmanName = "Ram Bahadur";
    s.customerId = "c" + std::to_string(i % 500);
    s.customerName = "Shop " + std::to_string(i % 500);
    for (int l = 0; l < 3; ++l) {
        SalesLineItem line;
        line.productId = "p" + std::to_string((i + l) % 300);
        line.productName = "Product " + line.productId;
        line.quantity = 2 + l;
        line.unitPrice = 60.5;
        line.baseQuantity = 24.0 * (2 + l);
        line.costBreakdown = {BatchCostSlice{"b1", line.baseQuantity, 4.5}};
        s.lineItems.push_back(line);
    }
    s.totalAmount = 1200;
    s.cashReceived = 1000;
    s.creditAmount = 200;
    s.paymentStatus = PaymentStatus::partial;
    s.createdByUserId = "u1";
    s.createdByRole = "salesman";
    s.isSynced = i % 10 != 0;
    s.createdAt = DateTime::local(2024, 3, 5, 10, 31);
    s.updatedAt = s.createdAt;
    return s;
}

// One folder with the filled sales box, shared by every benchmark.
const std::string& folder() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/tallyvo-bench-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) std::abort();
        std::string d = tmpl;
        {
            BoxStore store(d);
            Box& box = store.open(LocalStorageService::kSalesBox);
            for (int i = 0; i < kSales; ++i) box.put(sale(i).id, sale(i).toJson(), BoxFlush::No);
            box.flush();
        }
        std::atexit([] { std::filesystem::remove_all(folder()); });
        return d;
    }();
    return dir;
}

void BM_OpenSalesBox(benchmark::State& state) {
    const std::string& dir = folder();
    for (auto _ : state) {
        BoxStore store(dir);
        benchmark::DoNotOptimize(store.open(LocalStorageService::kSalesBox).size());
    }
    state.counters["bytes"] = static_cast<double>(
        std::filesystem::file_size(dir + "/sales" + std::string(kBoxDataExtension)));
}
BENCHMARK(BM_OpenSalesBox)->Unit(benchmark::kMillisecond);

void BM_GetAllSales(benchmark::State& state) {
    LocalStorageService cache(folder());
    cache.init();
    for (auto _ : state) {
        auto sales = cache.getAllSales();
        if (sales.size() != kSales) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(sales.data());
    }
}
BENCHMARK(BM_GetAllSales)->Unit(benchmark::kMillisecond);

// What start-up and a first sales list cost together.
void BM_InitAndGetAllSales(benchmark::State& state) {
    const std::string& dir = folder();
    for (auto _ : state) {
        LocalStorageService cache(dir);
        cache.init();
        auto sales = cache.getAllSales();
        if (sales.size() != kSales) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(sales.data());
    }
}
BENCHMARK(BM_InitAndGetAllSales)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
