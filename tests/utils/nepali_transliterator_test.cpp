/*
 * Checks the conversion of Latin spelling to Devanagari by comparing whole outputs. Expected
 * values are lists of code points turned into UTF-8 by a small helper, which keeps vowel signs and
 * viramas visible where rendered text would merge them. Between them, the two tables of cases
 * cover key matching, the joining of consonants, the two forms of vowels, and characters that are
 * passed through unchanged.
 */
#include "utils/nepali_transliterator.h"

#include <gtest/gtest.h>

#include <vector>

namespace tallyvo {
namespace {

// UTF-8 text of a list of code points, so expectations read as code points.
std::string cp(std::initializer_list<char32_t> points) {
    std::string out;
    for (char32_t c : points) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes are the longest form built here, so the lists must stay at or below
            // 0xFFFF. For example, 0x0928 becomes E0 A4 A8.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct Case {
    std::string input;
    std::string expected;
};

TEST(NepaliTransliterator, WorkedExamples) {
    // A consonant followed by "a" is written bare, while one followed by another consonant or by
    // the end of the word gets the virama 0x094D. So "ram" is 0x0930 for "ra", then 0x092E and
    // 0x094D for the final "m". "Ram" differs because "R" has no key: it is copied, and the "a"
    // after it becomes the independent vowel 0x0905.
    const std::vector<Case> cases = {
        {"namaste", cp({0x0928, 0x092E, 0x0938, 0x094D, 0x0924, 0x0947})},
        {"ram", cp({0x0930, 0x092E, 0x094D})},
        {"raam", cp({0x0930, 0x093E, 0x092E, 0x094D})},
        {"shree", cp({0x0936, 0x094D, 0x0930, 0x0940})},
        {"krishna", cp({0x0915, 0x094D, 0x0930, 0x093F, 0x0936, 0x094D, 0x0928})},
        {"ganga", cp({0x0917, 0x0919})},
        {"kaaThmaadau", cp({0x0915, 0x093E, 0x0920, 0x094D, 0x092E, 0x093E, 0x0926, 0x094C})},
        {"gyan", cp({0x091C, 0x094D, 0x091E, 0x0928, 0x094D})},
        {"x", cp({0x0915, 0x094D, 0x0938, 0x094D})},
        {"Nepal", cp({0x0923, 0x0947, 0x092A, 0x0932, 0x094D})},
        {"123", cp({0x0967, 0x0968, 0x0969})},
        {"aai", cp({0x0906, 0x0907})},
        {"aM", cp({0x0905, 0x0902})},
        {"kM", cp({0x0915, 0x094D, 0x0902})},
        {"maa~", cp({0x092E, 0x093E, 0x0901})},
        {"M", "M"},
        {"Ram", cp({'R', 0x0905, 0x092E, 0x094D})},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NepaliTransliterator::transliterate(c.input), c.expected) << c.input;
    }
}

TEST(NepaliTransliterator, TableOrderAndPassThrough) {
    // A vowel takes its sign form only directly after a converted consonant. In "koi" the "o" is a
    // sign on "k", but the "i" follows a vowel and becomes the independent 0x0907. Devanagari
    // already in the input does not count as such a consonant, so an "a" after it is written as
    // 0x0905.
    const std::vector<Case> cases = {
        // Three-letter keys win over their prefixes; "Sh" and "shh" give the same letter.
        {"ksha", cp({0x0915, 0x094D, 0x0937})},
        {"chhu", cp({0x091B, 0x0941})},
        {"Sha shha", cp({0x0937, ' ', 0x0937})},
        {"tra", cp({0x0924, 0x094D, 0x0930})},
        {"ThaDha", cp({0x0920, 0x0922})},
        // Long vowels, capital vowels, and a vowel after a vowel stands alone.
        {"kai kau kou kee koo", cp({0x0915, 0x0948, ' ', 0x0915, 0x094C, ' ', 0x0915, 0x094C,
                                    ' ', 0x0915, 0x0940, ' ', 0x0915, 0x0942})},
        {"kAkIkUkEkO", cp({0x0915, 0x093E, 0x0915, 0x0940, 0x0915, 0x0942, 0x0915, 0x0947,
                           0x0915, 0x094B})},
        {"kaa i", cp({0x0915, 0x093E, ' ', 0x0907})},
        {"koi", cp({0x0915, 0x094B, 0x0907})},
        // Marks at the start are copied; later ones always apply.
        {"H~a", cp({'H', 0x0901, 0x0905})},
        {"aH", cp({0x0905, 0x0903})},
        {"09", cp({0x0966, 0x096F})},
        // Unkeyed capitals, punctuation and Devanagari pass through.
        {"B.K, R!", "B.K, R!"},
        {cp({0x0928, 0x092E}) + "a", cp({0x0928, 0x092E, 0x0905})},
        {"vawa qa za", cp({0x0935, 0x0935, ' ', 0x0915, ' ', 0x091C})},
    };
    for (const auto& c : cases) {
        // The input is printed on failure because the cases share this one line.
        EXPECT_EQ(NepaliTransliterator::transliterate(c.input), c.expected) << c.input;
    }
}

}  // namespace
}  // namespace tallyvo
