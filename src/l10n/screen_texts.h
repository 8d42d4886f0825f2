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

}  // namespace tallyvo
