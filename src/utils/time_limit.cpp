/*
 * Bounds the wait for a write by running it on a detached thread that reports through a promise.
 */
#include "utils/time_limit.h"

#include <exception>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace tallyvo {

void runWithin(std::function<void()> write, std::chrono::milliseconds limit) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // The thread holds its own write and a share of the promise, since both may be needed after
    // the caller has left. Whatever write refers to must live as long.
    std::thread([write = std::move(write), done] {
        try {
            write();
            done->set_value();
        } catch (...) {
            // An exception leaving the thread would end the program; stored here, it is rethrown
            // by get().
            done->set_exception(std::current_exception());
        }
    }).detach();
    if (finished.wait_for(limit) != std::future_status::ready)
        throw std::runtime_error("timed out after " + std::to_string(limit.count() / 1000) + " s");
    finished.get();
}

}  // namespace tallyvo
