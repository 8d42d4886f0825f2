#pragma once
// Phonetic Roman typing to Devanagari, by greedy left-to-right key matching.

#include <string>
#include <string_view>

namespace tallyvo {

class NepaliTransliterator {
public:
    // UTF-8 in and out. Every key is ASCII and UTF-8 never reuses ASCII bytes
    // inside a multi-byte character, so text that is already Devanagari (or
    // any other script) passes through unchanged.
    static std::string transliterate(std::string_view text);
};

}  // namespace tallyvo
