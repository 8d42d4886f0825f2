#pragma once
// The size of a benchmark's data set. Full by default; with the environment
// variable TALLYVO_BENCH_SIZE=small every count is a hundredth (never below
// 1), so the test run can start each program once and see it still runs.

namespace tallyvo::bench {

bool smallDataSet();

// `full` records, or a hundredth of them on a small data set.
int scaled(int full);

}  // namespace tallyvo::bench
