#pragma once
// Return entry and return list rules: the quantity stepper's bounds and the
// badges of a return card.

#include <cstdint>
#include <string>

namespace tallyvo::return_rules {

enum class Tone { red, orange, purple, brown, grey, blue };

struct Badge {
    std::string text;
    Tone tone;
};
Badge reasonBadge(const std::string& returnReason);
// Always blue; an unknown method shows as stored.
Badge refundBadge(const std::string& refundMethod);

// The stepper: plus stops at the limit (the whole units still returnable),
// minus at 0.
bool canIncrease(std::int64_t quantity, std::int64_t limit);
bool canDecrease(std::int64_t quantity);

}  // namespace tallyvo::return_rules
