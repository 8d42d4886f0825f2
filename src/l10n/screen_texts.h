#pragma once
// The English texts pages show beyond the named texts, with their Nepali
// forms: titles, section headings, field labels and buttons, worded as a
// Nepali office says them. A page needs no change to use one: the window
// shows every table text in the current language.

#include <span>

namespace tallyvo {

struct ScreenText {
    const char* english;
    const char* nepali;
};

std::span<const ScreenText> screenTexts();

// Texts a page composes around a figure or a name ("Best: Apr"): "%1".."%9"
// stand for the parts, which are shown in Nepali too when they are table
// texts themselves.
std::span<const ScreenText> screenPatterns();

}  // namespace tallyvo
