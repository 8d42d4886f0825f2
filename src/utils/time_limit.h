#pragma once
// Waiting for a write at most so long: the limit ends the wait, not the
// write, which goes on in the background and may still land later. Only
// for writes that are safe to repeat (the postings count once per id).

#include <chrono>
#include <functional>

namespace tallyvo {

// Runs `write` on a thread of its own and waits at most `limit`; raises
// "timed out after N s" when the limit passes first, or the write's error.
void runWithin(std::function<void()> write, std::chrono::milliseconds limit);

}  // namespace tallyvo
