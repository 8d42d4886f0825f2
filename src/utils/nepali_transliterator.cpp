/*
 * Reads Roman text from left to right and writes Devanagari, taking the first table key that
 * matches at each position. A consonant also consumes the vowel after it, which becomes a
 * dependent sign, or gets a virama when none follows. Signs and digits are tested before the
 * tables, and whatever matches nothing is copied.
 */
#include "utils/nepali_transliterator.h"

namespace tallyvo {
namespace {

struct Consonant {
    std::string_view key;
    std::string_view output;
};

// Longer keys stand before the single letters they begin with; first match wins.
constexpr Consonant kConsonants[] = {
    {"ksh", "क्ष"}, {"chh", "छ"}, {"shh", "ष"}, {"kh", "ख"}, {"gh", "घ"}, {"ng", "ङ"},
    {"ch", "च"},   {"jh", "झ"}, {"Th", "ठ"},  {"Dh", "ढ"}, {"th", "थ"}, {"dh", "ध"},
    {"ph", "फ"},   {"bh", "भ"}, {"sh", "श"},  {"Sh", "ष"}, {"gy", "ज्ञ"}, {"tr", "त्र"},
    {"k", "क"},    {"g", "ग"},  {"c", "च"},   {"j", "ज"},  {"T", "ट"},  {"D", "ड"},
    {"N", "ण"},    {"t", "त"},  {"d", "द"},   {"n", "न"},  {"p", "प"},  {"f", "फ"},
    {"b", "ब"},    {"m", "म"},  {"y", "य"},   {"r", "र"},  {"l", "ल"},  {"v", "व"},
    {"w", "व"},    {"s", "स"},  {"h", "ह"},   {"q", "क"},  {"x", "क्स"}, {"z", "ज"},
};
// Stops the build when an entry is added or lost without this count being changed too.
static_assert(std::size(kConsonants) == 42);

struct Vowel {
    std::string_view key;
    std::string_view independent;
    std::string_view sign;  // after a consonant; empty for the inherent "a"
};

// The two-letter keys must come first, or "aa" would be read as two separate "a" keys.
constexpr Vowel kVowels[] = {
    {"aa", "आ", "ा"}, {"ai", "ऐ", "ै"}, {"au", "औ", "ौ"}, {"ee", "ई", "ी"},
    {"oo", "ऊ", "ू"}, {"ou", "औ", "ौ"}, {"a", "अ", ""},   {"i", "इ", "ि"},
    {"u", "उ", "ु"},  {"e", "ए", "े"},  {"o", "ओ", "ो"},  {"A", "आ", "ा"},
    {"I", "ई", "ी"},  {"U", "ऊ", "ू"},  {"E", "ए", "े"},  {"O", "ओ", "ो"},
};
static_assert(std::size(kVowels) == 16);

constexpr std::string_view kVirama = "्";
constexpr std::string_view kAnusvara = "ं";
constexpr std::string_view kVisarga = "ः";
constexpr std::string_view kCandrabindu = "ँ";

// Returns a pointer into the table itself, or null when no key fits, so the order of the entries
// decides between overlapping keys.
template <typename Entry, std::size_t N>
const Entry* firstMatch(const Entry (&table)[N], std::string_view rest) {
    for (const auto& entry : table) {
        if (rest.starts_with(entry.key)) return &entry;
    }
    return nullptr;
}

}  // namespace

std::string NepaliTransliterator::transliterate(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        const std::string_view rest = text.substr(pos);
        // These marks attach to what is already written. At the very start they match no table key
        // either, and are copied as typed.
        if (!out.empty() && (c == 'M' || c == 'H' || c == '~')) {
            out += c == 'M' ? kAnusvara : c == 'H' ? kVisarga : kCandrabindu;
            ++pos;
        } else if (c >= '0' && c <= '9') {
            // U+0966 + digit, always in the three-byte block E0 A5 A6..AF.
            out += "\xE0\xA5";
            // For '5' the last byte is 0xA6 + 5 = 0xAB.
            out += static_cast<char>(0xA6 + (c - '0'));
            ++pos;
        } else if (const Consonant* consonant = firstMatch(kConsonants, rest)) {
            pos += consonant->key.size();
            out += consonant->output;
            // Looks directly behind the consonant key. In "namaste" the "s" is followed by "t", so
            // it gets a virama, while "t" takes the sign for "e". An "a" is consumed but adds
            // nothing.
            if (const Vowel* vowel = firstMatch(kVowels, text.substr(pos))) {
                out += vowel->sign;
                pos += vowel->key.size();
            } else {
                out += kVirama;
            }
        } else if (const Vowel* vowel = firstMatch(kVowels, rest)) {
            // Reached at the start of a word or after another vowel, where no consonant can carry
            // a sign.
            out += vowel->independent;
            pos += vowel->key.size();
        } else {
            out += c;
            ++pos;
        }
    }
    return out;
}

}  // namespace tallyvo
