/*
 * Reads the environment on each call to decide whether record counts are cut to a hundredth.
 */
#include "support/bench_size.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tallyvo::bench {

bool smallDataSet() {
    const char* size = std::getenv("TALLYVO_BENCH_SIZE");
    return size != nullptr && std::strcmp(size, "small") == 0;
}

// 250 becomes 2, and 50 becomes 1 rather than 0.
int scaled(int full) { return smallDataSet() ? std::max(1, full / 100) : full; }

}  // namespace tallyvo::bench
