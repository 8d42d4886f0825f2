/*
 * Shares the numbers below count among threads through one atomic counter, and keeps each thread's
 * exception in its own slot until all are joined.
 */
#include "services/in_parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace tallyvo {

void inParallel(std::size_t count, const std::function<void(std::size_t)>& task, unsigned most) {
    std::atomic<std::size_t> next{0};
    const auto run = [&](std::exception_ptr& failure) {
        try {
            for (std::size_t i = next++; i < count; i = next++) task(i);
        } catch (...) {
            // Later draws give count or more, so the other threads stop after the task in hand.
            next = count;
            failure = std::current_exception();
        }
    };
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>(count, std::clamp(most, 1u, processors));
    // At least one slot, since the caller's thread uses failures[0] even when count is 0.
    std::vector<std::exception_ptr> failures(std::max<std::size_t>(threads, 1));
    std::vector<std::thread> running;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            running.emplace_back([&, t] { run(failures[t]); });
        } catch (const std::system_error&) {
            break;  // fewer at once
        }
    }
    run(failures[0]);
    for (auto& t : running) t.join();
    for (const auto& f : failures)
        if (f) std::rethrow_exception(f);
}

}  // namespace tallyvo
