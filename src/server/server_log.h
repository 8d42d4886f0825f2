#pragma once
// The server's log, for its operator: start and stop, refused requests,
// errors and slow requests, one line each on standard error with the time
// and level. Lines about single records (each notice sent) are the
// services' "tallyvo.detail" category at debug level, off unless asked for.

#include <string_view>

namespace tallyvo::server {

// Writes every log line of the process as "<UTC time> <level> <text>" and
// keeps the detail lines off unless `details`.
void installServerLog(bool details);

void logInfo(std::string_view line);
void logWarning(std::string_view line);

}  // namespace tallyvo::server
