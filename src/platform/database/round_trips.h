#pragma once
// The database round trips a thread makes while a log is set on it, each
// with its time: the shared server adds them to its posting timings, so a
// slow posting tells whether the database or the code took the time.

#include <chrono>
#include <vector>

namespace tallyvo::docdb {

struct RoundTripLog {
    std::vector<std::chrono::nanoseconds> trips;
};

// Sets `log` as the calling thread's for its lifetime (nested: the inner one wins).
class ScopedRoundTripLog {
public:
    explicit ScopedRoundTripLog(RoundTripLog& log);
    ~ScopedRoundTripLog();
    ScopedRoundTripLog(const ScopedRoundTripLog&) = delete;
    ScopedRoundTripLog& operator=(const ScopedRoundTripLog&) = delete;

private:
    RoundTripLog* outer_;
};

// Times one round trip for the thread's log, if it has one.
class RoundTripTimer {
public:
    RoundTripTimer();
    ~RoundTripTimer();
    RoundTripTimer(const RoundTripTimer&) = delete;
    RoundTripTimer& operator=(const RoundTripTimer&) = delete;

private:
    RoundTripLog* log_;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace tallyvo::docdb
