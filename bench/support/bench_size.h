#pragma once
// The size of a benchmark's data set. Full by default; with the environment
// variable TALLYVO_BENCH_SIZE=small every count is a hundredth (never below
// 1), so the test run can start each program once and see it still runs.

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tallyvo::bench {

inline bool smallDataSet() {
    const char* size = std::getenv("TALLYVO_BENCH_SIZE");
    return size != nullptr && std::strcmp(size, "small") == 0;
}

// `full` records, or a hundredth of them on a small data set.
inline int scaled(int full) { return smallDataSet() ? std::max(1, full / 100) : full; }

}  // namespace tallyvo::bench
