#pragma once
// One plain line to the debug console. Never pass staff codes, phone
// numbers, tokens or a user's data.

#include <string_view>

namespace tallyvo {

void logLine(std::string_view line);

// A line about one record or call (a notice sent, a retried posting found
// stored): the category "tallyvo.detail", debug level. Under load a server
// writes thousands of them, so it keeps them off unless asked
// (QT_LOGGING_RULES="tallyvo.detail.debug=true").
void logDetail(std::string_view line);

}  // namespace tallyvo
