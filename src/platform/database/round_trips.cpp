/*
 * Scopes swap a thread-local log pointer and put the old one back, so they must end in reverse
 * order of their making.
 */
#include "platform/database/round_trips.h"

namespace tallyvo::docdb {

namespace {
thread_local RoundTripLog* tCurrent = nullptr;
}

ScopedRoundTripLog::ScopedRoundTripLog(RoundTripLog& log) : outer_(tCurrent) { tCurrent = &log; }
ScopedRoundTripLog::~ScopedRoundTripLog() { tCurrent = outer_; }

// The log is fixed here and must outlive the timer, even if another is set meanwhile.
RoundTripTimer::RoundTripTimer() : log_(tCurrent) {
    if (log_ != nullptr) started_ = std::chrono::steady_clock::now();
}

RoundTripTimer::~RoundTripTimer() {
    if (log_ != nullptr) log_->trips.push_back(std::chrono::steady_clock::now() - started_);
}

}  // namespace tallyvo::docdb
