/*
 * Turns a double into text in one pass: special values return at once, and the rest are split into
 * sign, digits and exponent. The exponent then decides between plain notation and exponent
 * notation.
 */
#include "utils/real_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tallyvo {

std::string realText(double value) {
    // NaN and infinities must leave here, because their text has no exponent to split off below.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits, as d.ddde±x.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

    std::string out;
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    const auto ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.') digits.push_back(c);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int exp10 = std::atoi(std::string(sci.substr(ePos + 1)).c_str());

    // value = 0.d1d2...dk x 10^n
    const int k = static_cast<int>(digits.size());
    const int n = exp10 + 1;
    // 1500 gives digits 15 and n = 4, so two zeros are added; 2.75 gives 275 and n = 1.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(n));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // 0.00001 has n = -4, so four zeros precede the 1.
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        // 1e-7 (n = -6) and 1e21 (n = 22) both land here.
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out.push_back(n - 1 < 0 ? '-' : '+');
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

}  // namespace tallyvo
