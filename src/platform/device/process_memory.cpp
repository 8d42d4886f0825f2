#include "platform/device/process_memory.h"

#include <atomic>
#include <chrono>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tallyvo {

void tuneAllocator(int arenas) {
#if defined(__GLIBC__)
    // Each thread that meets a locked arena makes another (up to eight per
    // core), and a worker's freed records stay in its own arena: a few keep
    // the workers from waiting on each other and the free pages together.
    ::mallopt(M_ARENA_MAX, arenas);
    // Fixed, so that glibc does not raise the threshold after the first
    // large block is freed and keep every later one in the heap.
    ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // A free top of the heap above this goes back as it is freed.
    ::mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
#else
    (void)arenas;
#endif
}

void releaseFreeHeap() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void releaseFreeHeapSoon() {
    static std::atomic<bool> pending{false};
    if (pending.exchange(true)) return;
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        pending.store(false);
        releaseFreeHeap();
    }).detach();
}

}  // namespace tallyvo
