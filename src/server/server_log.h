#pragma once
// The server's log, for its operator: start and stop, refused requests,
// errors and slow requests, one line each on standard error with the time
// and level. Lines about single records (each notice sent) are the
// services' "tallyvo.detail" category at debug level, off unless asked for.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tallyvo::server {

// Writes every log line of the process as "<UTC time> <level> <text>" and
// keeps the detail lines off unless `details`.
void installServerLog(bool details);

void logInfo(std::string_view line);
void logWarning(std::string_view line);

// At most `perSecond` lines of one kind a second, so a flood (a load the
// server cannot keep up with, a hostile client) cannot bury the rest; the
// next line let through says how many were left out.
class LineLimiter {
public:
    explicit LineLimiter(int perSecond = 10) : perSecond_(perSecond) {}
    // The line to log, or nothing while this second's lines are spent.
    std::optional<std::string> admit(std::string line);

private:
    const int perSecond_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point second_{};
    int used_ = 0;
    std::int64_t leftOut_ = 0;
};

}  // namespace tallyvo::server
