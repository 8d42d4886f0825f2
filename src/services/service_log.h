#pragma once
// One plain line to the debug console. Never pass staff codes, phone
// numbers, tokens or a user's data.

#include <string_view>

namespace tallyvo {

void logLine(std::string_view line);

}  // namespace tallyvo
