/*
 * Keeps a per-thread pointer to the request being timed, and process-wide totals, guarded by one
 * mutex, that answered posting requests are added to.
 */
#include "server/posting_times.h"

#include <mutex>

namespace tallyvo::server {

namespace {
thread_local RequestTiming* tCurrent = nullptr;
std::mutex gMutex;
PostingTimes gTimes;
}  // namespace

RequestTiming* currentRequestTiming() { return tCurrent; }

// Scopes nest: the destructor restores the outer pointer, so they must end in reverse order, on
// the thread that opened them.
ScopedRequestTiming::ScopedRequestTiming(RequestTiming& timing) : outer_(tCurrent) { tCurrent = &timing; }
ScopedRequestTiming::~ScopedRequestTiming() { tCurrent = outer_; }

void addPostingTiming(const RequestTiming& t, std::chrono::steady_clock::time_point sent) {
    if (!t.isPosting) return;
    std::lock_guard lock(gMutex);
    ++gTimes.postings;
    gTimes.roundTrips += t.roundTrips;
    gTimes.waited += (t.taken - t.received).count();
    // This span already contains the posting's run, so handled and posting overlap and must not be
    // summed.
    gTimes.handled += (t.handled - t.taken).count();
    gTimes.posting += t.posting.count();
    gTimes.postingCpu += t.postingCpu.count();
    for (std::size_t i = 0; i < t.trip.size(); ++i) gTimes.trip[i] += t.trip[i].count();
    gTimes.answered += (sent - t.handled).count();
}

PostingTimes postingTimes() {
    std::lock_guard lock(gMutex);
    // The copy is made before the lock is released, so its totals and count match.
    return gTimes;
}

void resetPostingTimes() {
    std::lock_guard lock(gMutex);
    gTimes = PostingTimes{};
}

}  // namespace tallyvo::server
