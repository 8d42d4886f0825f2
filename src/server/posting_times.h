#pragma once
// Where a posting request's time goes inside the server, added up over
// every posting request this process answered: the wait for a worker, the
// request's decoding and session, the posting's database round trips and
// its own code, and the answer's way out through the socket's thread. A
// benchmark prints the averages beside its ratio, so a figure explains
// itself on any machine.

#include <array>
#include <chrono>
#include <cstdint>

namespace tallyvo::server {

struct PostingTimes {
    std::uint64_t postings = 0;
    std::uint64_t roundTrips = 0;
    // Totals in nanoseconds.
    std::int64_t waited = 0;    // frame received on the socket's thread -> a worker takes it
    std::int64_t handled = 0;   // the worker's whole handling (decoding, session, posting, answer made)
    std::int64_t posting = 0;   // the posting's run: its round trips and its code
    std::int64_t postingCpu = 0;  // the worker thread's processor time in that run (its code and libpq's)
    std::array<std::int64_t, 4> trip{};  // the first, second, third, and every later round trip
    std::int64_t answered = 0;  // the answer made -> sent from the socket's thread

    double averageMicros(std::int64_t total) const {
        return postings == 0 ? 0.0 : static_cast<double>(total) / 1000.0 / static_cast<double>(postings);
    }
};

// One request's share, filled as it goes.
struct RequestTiming {
    std::chrono::steady_clock::time_point received, taken, handled;
    bool isPosting = false;
    std::chrono::nanoseconds posting{0};
    std::chrono::nanoseconds postingCpu{0};
    std::array<std::chrono::nanoseconds, 4> trip{};
    std::uint64_t roundTrips = 0;
};

// The timing of the request the calling thread is answering (null outside one).
RequestTiming* currentRequestTiming();
class ScopedRequestTiming {
public:
    explicit ScopedRequestTiming(RequestTiming& timing);
    ~ScopedRequestTiming();
    ScopedRequestTiming(const ScopedRequestTiming&) = delete;
    ScopedRequestTiming& operator=(const ScopedRequestTiming&) = delete;

private:
    RequestTiming* outer_;
};

// Adds a posting request's timing once its answer went out.
void addPostingTiming(const RequestTiming& timing, std::chrono::steady_clock::time_point sent);
PostingTimes postingTimes();
void resetPostingTimes();

}  // namespace tallyvo::server
