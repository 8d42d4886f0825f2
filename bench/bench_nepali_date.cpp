// Bikram Sambat conversion and formatting run for every row of long lists,
// so each call must be a table lookup.
#include <benchmark/benchmark.h>

#include "utils/nepali_date_helper.h"

namespace {

using namespace tallyvo;

void BM_AdToBs(benchmark::State& state) {
    const DateTime start = DateTime::local(1913, 4, 13, 10);
    std::int64_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(NepaliDateHelper::toBs(start.addDays(offset)));
        offset = (offset + 7919) % 47000;
    }
}
BENCHMARK(BM_AdToBs);

void BM_BsToAd(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        const BsDate date{1970 + i % 131, 1 + i % 12, 1 + i % 29};
        benchmark::DoNotOptimize(NepaliDateHelper::toAd(date));
        ++i;
    }
}
BENCHMARK(BM_BsToAd);

void BM_FormatDate(benchmark::State& state) {
    const DateTime date = DateTime::local(2024, 8, 5, 15, 30);
    for (auto _ : state) benchmark::DoNotOptimize(NepaliDateHelper::formatDate(date));
}
BENCHMARK(BM_FormatDate);

}  // namespace

BENCHMARK_MAIN();
