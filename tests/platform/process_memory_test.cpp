// Records a worker decoded and freed stay with the allocator, spread
// between the few it still holds; giving back the free heap returns their
// pages (glibc on Linux).

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/process_memory.h"

namespace tallyvo {
namespace {

// The program's own resident memory, in MB.
double anonMb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "RssAnon:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
    }
    return -1;
}

TEST(ProcessMemoryTest, ReleaseFreeHeapGivesBackWhatAWorkerFreed) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "glibc's allocator only";
#endif
    if (anonMb() < 0) GTEST_SKIP() << "no /proc/self/status";
    std::vector<std::unique_ptr<char[]>> kept;
    const double before = anonMb();
    std::thread([&] {
        std::vector<std::unique_ptr<char[]>> blocks;
        for (int i = 0; i < 48 * 1024; ++i) {
            blocks.emplace_back(new char[2048]);
            std::fill_n(blocks.back().get(), 2048, static_cast<char>(i));
        }
        // One in 64 outlives the read: the heap's top cannot shrink past it.
        for (std::size_t i = 0; i < blocks.size(); i += 64) kept.push_back(std::move(blocks[i]));
    }).join();
    const double freed = anonMb();
    ASSERT_GT(freed - before, 60.0) << "the freed blocks' pages went back by themselves";
    releaseFreeHeap();
    EXPECT_LT(anonMb(), freed - 60.0);
    EXPECT_EQ(kept.size(), 768u);
}

}  // namespace
}  // namespace tallyvo
