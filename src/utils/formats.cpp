/*
 * Turns numbers and dates into display text and typed text back into numbers. On the way out,
 * finite amounts go through split(), which rounds decimal digits in roundedDigits(), and join(),
 * which adds the commas and point; the public functions then place the sign, prefix and suffix. On
 * the way in, readNumber() normalizes digits, blanks, sign and commas before parsing, readField()
 * applies a field's limits, and readUnitQuantity() adds the whole base unit check. Non-finite
 * values must be handled before split(), because the digit code relies on an exponent being
 * present.
 */
#include "utils/formats.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <cstdio>
#include <cstdlib>

#include "utils/nepali_date_helper.h"
#include "utils/real_text.h"

namespace tallyvo::fmt {

namespace {

// Rounds |value| to `decimals` places on its shortest decimal digits and
// gives the integer and fraction digit strings.
void roundedDigits(double magnitude, int decimals, std::string& intPart, std::string& fracPart) {
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // so 1.005 arrives as "1.005e+00" and its last 5 can round up.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.') digits.push_back(c);
    const int exp10 = std::atoi(std::string(sci.substr(ePos + 1)).c_str());

    // magnitude = 0.d1d2..dk x 10^(exp10+1); keep the digits up to 10^-decimals.
    const int pointPos = exp10 + 1;  // digits before the point
    // For 1.005 at 2 decimals, pointPos is 1 and keep is 3: "1005" is cut to "100", the dropped 5
    // raises it to "101", and the split below gives "1" and "01".
    const int keep = pointPos + decimals;
    std::string kept;  // the value x 10^decimals, as an integer digit string
    // At 2 decimals, 0.005 has keep 0 and rounds to "1", later padded to 0.01; 0.004 gives "0".
    // With 0.0005 keep is -1, too small to round up whatever its digit.
    if (keep <= 0) {
        // Everything lies below the last kept place; only a first dropped
        // digit >= 5 exactly at that place can round up.
        kept = (keep == 0 && digits[0] >= '5') ? "1" : "0";
    } else {
        if (static_cast<int>(digits.size()) >= keep) {
            kept = digits.substr(0, static_cast<std::size_t>(keep));
            const bool up = static_cast<int>(digits.size()) > keep &&
                            digits[static_cast<std::size_t>(keep)] >= '5';
            // The carry runs left through the nines. For 9.995 at 2 decimals, "999" turns to "000"
            // and gains a leading 1, giving "1000", which is 10.00.
            if (up) {
                int i = static_cast<int>(kept.size()) - 1;
                while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') {
                    kept[static_cast<std::size_t>(i)] = '0';
                    --i;
                }
                if (i < 0) kept.insert(kept.begin(), '1');
                else ++kept[static_cast<std::size_t>(i)];
            }
        } else {
            // Fewer digits than places: 1234.5 at 2 decimals has "12345" and keep 6, so one zero
            // is added to make 1234.50.
            kept = digits;
            kept.append(static_cast<std::size_t>(keep) - digits.size(), '0');
        }
    }
    // Padding to decimals + 1 digits leaves at least one for the integer part: 0.05 is "5" here,
    // becomes "005" and splits into "0" and "05".
    if (static_cast<int>(kept.size()) < decimals + 1)
        kept.insert(0, static_cast<std::size_t>(decimals + 1) - kept.size(), '0');
    intPart = kept.substr(0, kept.size() - static_cast<std::size_t>(decimals));
    fracPart = kept.substr(kept.size() - static_cast<std::size_t>(decimals));
    // Drop leading zeros of the integer part, keeping one.
    const auto nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
}

std::string nonFinite(double value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}

// A comma goes in wherever the digits still to come are a multiple of three: "1234567" gets one
// before the 2 and one before the 5.
std::string group(const std::string& intPart) {
    std::string out;
    const std::size_t n = intPart.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
        out.push_back(intPart[i]);
    }
    return out;
}

// Sign, integer digits (optionally grouped) and fraction.
struct Parts {
    bool negative = false;
    std::string intPart;
    std::string fracPart;
};

// The sign is decided after rounding, so -0.004 at 2 decimals is "0.00", while -0.005 keeps its
// minus as "-0.01". A negative count of decimals is taken as 0.
Parts split(double value, int decimals) {
    Parts p;
    if (decimals < 0) decimals = 0;
    roundedDigits(std::fabs(value), decimals, p.intPart, p.fracPart);
    const bool zero = p.intPart == "0" && p.fracPart.find_first_not_of('0') == std::string::npos;
    p.negative = std::signbit(value) && !zero;
    return p;
}

// Leaves the sign out, so that callers can put it ahead of their own prefix, as money() does with
// "-Rs.".
std::string join(const Parts& p, bool grouping) {
    std::string out = grouping ? group(p.intPart) : p.intPart;
    if (!p.fracPart.empty()) out += "." + p.fracPart;
    return out;
}

std::string two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string year4(int y) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", y);
    return buf;
}

// Indexed by month() - 1, so January is entry 0.
constexpr std::array<const char*, 12> kMonthShort = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) return nonFinite(value);
    const Parts p = split(value, decimals);
    return (p.negative ? "-" : "") + join(p, false);
}

std::string grouped(double value, int decimals) {
    if (!std::isfinite(value)) return nonFinite(value);
    const Parts p = split(value, decimals);
    return (p.negative ? "-" : "") + join(p, true);
}

std::string money(double value) {
    if (!std::isfinite(value)) return "Rs." + nonFinite(value);
    const Parts p = split(value, 2);
    return (p.negative ? "-Rs." : "Rs.") + join(p, true);
}

std::string moneyWhole(double value) {
    if (!std::isfinite(value)) return "Rs." + nonFinite(value);
    const Parts p = split(value, 0);
    return (p.negative ? "-Rs." : "Rs.") + join(p, true);
}

std::string moneyPlain(double value, int decimals) { return "Rs." + fixed(value, decimals); }


// The threshold is tested before rounding: 99,999.6 reads "Rs.100000", while 100,000 reads
// "Rs.100K". Negative amounts are always written in full.
std::string moneyShort(double value) {
    if (value >= 100000.0) return "Rs." + fixed(value / 1000.0, 0) + "K";
    return "Rs." + fixed(value, 0);
}

// The tests run from the largest unit down, so the first that fits wins. Negative amounts and NaN
// fail them all and reach the last line.
std::string compact(double value, const CompactStyle& style) {
    std::string out = style.prefix;
    if (style.crores && value >= 10'000'000.0) return out + fixed(value / 10'000'000.0, 1) + "Cr";
    if (value >= 100'000.0) return out + fixed(value / 100'000.0, style.lakhDecimals) + "L";
    if (value >= 1'000.0) return out + fixed(value / 1'000.0, style.thousandDecimals) + "K";
    return out + fixed(style.cutSmall && std::isfinite(value) ? std::trunc(value) : value, 0);
}

std::vector<std::string> axisLabels(const std::vector<double>& values, const CompactStyle& style) {
    double largest = 0.0;
    for (double v : values)
        if (std::isfinite(v)) largest = std::max(largest, std::abs(v));
    double unit = 1.0;
    const char* suffix = "";
    int decimals = 0;
    if (style.crores && largest >= 10'000'000.0) {
        unit = 10'000'000.0, suffix = "Cr", decimals = 1;
    } else if (largest >= 100'000.0) {
        unit = 100'000.0, suffix = "L", decimals = style.lakhDecimals;
    } else if (largest >= 1'000.0) {
        unit = 1'000.0, suffix = "K", decimals = style.thousandDecimals;
    }
    // Labels may round, but by less than a tenth of the step between them.
    double step = 0.0;
    // Takes the smallest gap above 0 between neighbours in the order given. Repeated values are
    // skipped, as a step of 0 would turn off the rounding check below.
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double gap = std::abs(values[i] - values[i - 1]);
        if (gap > 0 && (step == 0.0 || gap < step)) step = gap;
    }
    // Each pass rebuilds all the labels with one more decimal, at most two beyond the style's.
    // Ticks 0, 1250, 2500 with no decimals would show 1250 as "1K", off by 250 against an allowed
    // 125; one decimal gives "1.3K", off by 50, and is accepted.
    for (int d = decimals;; ++d) {
        std::vector<std::string> out;
        std::set<std::string> seen;
        bool distinct = true;
        const double scale = std::pow(10.0, d);
        for (double v : values) {
            std::string text;
            if (v == 0.0) {
                text = std::string(style.prefix) + "0";
            } else if (unit == 1.0) {
                // Cutting applies only to the pass without decimals. Ticks 0, 0.5, 1 first give
                // "0", "0", "1"; the retry must keep the fraction to tell them apart as "0",
                // "0.5", "1.0".
                const double shown = style.cutSmall && std::isfinite(v) && d == 0 ? std::trunc(v) : v;
                text = style.prefix + fixed(shown, d);
            } else {
                text = style.prefix + fixed(v / unit, d) + suffix;
            }
            // The insert stands before the && so that it runs for each label, even after a clash.
            distinct = seen.insert(text).second && distinct;
            if (unit != 1.0 && step > 0 && std::isfinite(v) &&
                std::abs(std::round(v / unit * scale) / scale * unit - v) > step / 10.0)
                distinct = false;  // too coarse: one more decimal
            out.push_back(std::move(text));
        }
        // Equal input values can never get distinct labels, so this limit is what ends the loop
        // for them.
        if (distinct || d >= decimals + 2) return out;
    }
}

std::string quantity(double value) { return realText(value); }

std::string quantityIn(double value, const std::string& unit) {
    return unit.empty() ? quantity(value) : quantity(value) + " " + unit;
}

std::string ddMMyyyy(const DateTime& d) { return two(d.day()) + "/" + two(d.month()) + "/" + year4(d.year()); }

std::string dMyyyy(const DateTime& d) {
    return std::to_string(d.day()) + "/" + std::to_string(d.month()) + "/" + year4(d.year());
}

std::string ddMM(const DateTime& d) { return two(d.day()) + "/" + two(d.month()); }

std::string ddMMMyyyy(const DateTime& d) {
    return two(d.day()) + " " + kMonthShort[static_cast<std::size_t>(d.month() - 1)] + " " + year4(d.year());
}

std::string ddMMyyyyHHmm(const DateTime& d) { return ddMMyyyy(d) + " " + two(d.hour()) + ":" + two(d.minute()); }

std::string yyyyMMdd(const DateTime& d) { return year4(d.year()) + two(d.month()) + two(d.day()); }

std::string dateWithBs(const DateTime& d) {
    return ddMMyyyy(d) + " (" + NepaliDateHelper::formatBSOnly(d) + ")";
}

std::int64_t daysOld(const DateTime& from, const DateTime& now) {
    return (now.toEpochMicros() - from.toEpochMicros()) / DateTime::kMicrosPerDay;
}

// A `from` later than `now` gives a negative age and also reads "Just now". Days are cut, not
// rounded: 47 hours is "1d ago".
std::string timeAgo(const DateTime& from, const DateTime& now) {
    const std::int64_t micros = now.toEpochMicros() - from.toEpochMicros();
    const std::int64_t hours = micros / (3600 * DateTime::kMicrosPerSecond);
    if (hours < 1) return "Just now";
    if (hours < 24) return std::to_string(hours) + "h ago";
    return std::to_string(micros / DateTime::kMicrosPerDay) + "d ago";
}

std::string latinDigits(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // U+0966..U+096F are E0 A5 A6..AF in UTF-8.
        if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE0 &&
            static_cast<unsigned char>(text[i + 1]) == 0xA5) {
            // The third byte holds the digit: 0xAB - 0xA6 is 5. Skipping two bytes here plus the
            // loop's own step passes the whole character; other bytes are copied unchanged.
            const auto third = static_cast<unsigned char>(text[i + 2]);
            if (third >= 0xA6 && third <= 0xAF) {
                out.push_back(static_cast<char>('0' + (third - 0xA6)));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

namespace {

// The whole part's digits without its commas, when the commas group it
// by thousands (1,234,567) or by lakhs (12,34,567); else nullopt.
std::optional<std::string> ungrouped(std::string_view whole) {
    std::vector<std::size_t> sizes;
    std::string digits;
    std::size_t run = 0;
    for (char ch : whole) {
        if (ch == ',') {
            sizes.push_back(run);
            run = 0;
        } else {
            if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
            digits += ch;
            ++run;
        }
    }
    sizes.push_back(run);
    // Both groupings end in three digits and need at least one digit ahead of the first comma.
    if (sizes.back() != 3 || sizes.front() == 0) return std::nullopt;
    const std::size_t middles = sizes.size() - 2;  // groups between the first and the last
    // True when there are no middle groups, which is how "12,000" passes as thousands.
    const auto all = [&](std::size_t n) {
        for (std::size_t i = 1; i + 1 < sizes.size(); ++i)
            if (sizes[i] != n) return false;
        return true;
    };
    const bool thousands = sizes.front() <= 3 && all(3);
    const bool lakhs = sizes.front() <= 2 && middles > 0 && all(2);
    if (!thousands && !lakhs) return std::nullopt;
    return digits;
}

}  // namespace

std::optional<double> readNumber(std::string_view typed) {
    // Kept in a named string because `text` is only a view into it.
    const std::string latin = latinDigits(typed);
    std::string_view text = latin;
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a leading plus.
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Digits or a point must follow: this shuts out "nan", "inf" and a
    // second sign, which from_chars would otherwise take.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return std::nullopt;
    // Declared outside the block below, since `text` may view it until the parse is done.
    std::string plain;
    if (text.find(',') != std::string_view::npos) {
        // Only the part before the point or exponent may be grouped; with neither, the whole text
        // is checked.
        const std::size_t end = std::min(text.find_first_of(".eE"), text.size());
        const auto digits = ungrouped(text.substr(0, end));
        if (!digits) return std::nullopt;
        plain = *digits;
        plain.append(text.substr(end));
        // Needed even after ungrouped(): in "123.4,5" the whole part "123" passes on its own, and
        // the comma comes back with the appended rest.
        if (plain.find(',') != std::string::npos) return std::nullopt;  // a comma after the point
        text = plain;
    }
    double value = 0.0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The parse must use up the whole text, so "12abc" is refused rather than read as 12.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;  // "1e999"
    return negative ? -value : value;
}

double readNumberOr(std::string_view text, double fallback) {
    const auto v = readNumber(text);
    return v ? *v : fallback;
}

FieldValue readField(std::string_view text, const NumberField& field) {
    FieldValue out;
    std::string_view t = text;
    while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
    if (t.empty()) {
        // The blank value is returned as it stands, without the limits checked below.
        if (field.blank) out.value = *field.blank;
        else out.error = field.label + " is required";
        return out;
    }
    const auto v = readNumber(t);
    // The order of the tests picks the message. With zero and negative both barred, -5 is told it
    // must be greater than 0; with zero allowed, it is told it cannot be negative. With only zero
    // barred, -5 passes on to the whole number test.
    if (!v) out.error = field.label + " must be a number";
    else if (*v <= 0 && !field.zero && (*v == 0 || !field.negative))
        out.error = field.label + " must be greater than 0";
    else if (*v < 0 && !field.negative) out.error = field.label + " cannot be negative";
    else if (field.whole && std::trunc(*v) != *v) out.error = field.label + " must be a whole number";
    else out.value = *v == 0 ? 0.0 : *v;  // no "-0"
    return out;
}

// The returned value stays in the typed unit; the factor serves the check alone. With a factor of
// 12, 0.5 makes 6 pieces and is accepted as 0.5, while 0.3 makes 3.6 and is refused.
FieldValue readUnitQuantity(std::string_view text, const NumberField& field, double factor,
                            const std::string& baseUnit) {
    FieldValue out = readField(text, field);
    if (!out.ok()) return out;
    // A factor of 0 or less counts as 1, so the typed number itself must then be whole.
    const double base = out.value * (factor > 0 ? factor : 1.0);
    // The tolerance absorbs binary error: 0.07 x 100 comes out slightly above 7 and must still
    // count as whole.
    if (std::abs(base - std::round(base)) > 1e-6) {
        out.error = field.label + " must be a whole number of " + (baseUnit.empty() ? std::string("pcs") : baseUnit);
        out.value = 0.0;
    }
    return out;
}

}  // namespace tallyvo::fmt
