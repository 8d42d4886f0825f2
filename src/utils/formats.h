#pragma once
// The display forms of money, quantities, dates and ages shared by every
// screen, invoice and message, and the one reader of typed numbers.
//
// Amounts are rounded half away from zero on their shortest decimal text
// (150.5 -> "151", 0.125 -> "0.13", 1.005 -> "1.01"), never by the C library,
// whose ties go to even on the binary value. Grouping is our own, so the
// output never depends on the machine's locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/date_time.h"

namespace tallyvo::fmt {

// The amount with exactly `decimals` digits after the point, no grouping:
// "1234.50", "-20.00", "151". A result that rounds to zero has no sign.
// Not-a-number and infinities read "NaN", "Infinity", "-Infinity".
std::string fixed(double value, int decimals);
// Same with a comma between thousands: "1,234.50".
std::string grouped(double value, int decimals);

// "Rs.1,234.50", "-Rs.20.00".
std::string money(double value);
// "Rs.1,235": whole rupees with separators (summaries).
std::string moneyWhole(double value);
// "Rs." directly followed by fixed(value, decimals): "Rs.151", "Rs.150.50",
// "Rs.-20.00" (screens that write amounts without separators).
std::string moneyPlain(double value, int decimals);
// "Rs.150K" from 100,000 up (thousands, whole), else "Rs.45250".
std::string moneyShort(double value);

// How a compact amount is written: from 10,000,000 in crores ("Cr", when
// `crores`), from 100,000 in lakhs ("L"), from 1,000 in thousands ("K"), each
// with its own number of decimals; below 1,000 (and every negative amount)
// the whole number, rounded or cut toward zero. The steps are chosen on the
// unrounded amount, so 99,999 reads "100.0K", never "1.0L".
struct CompactStyle {
    const char* prefix = "";
    bool crores = false;
    int lakhDecimals = 1;
    int thousandDecimals = 1;
    bool cutSmall = false;
};
// "Rs.2.5L", "Rs.100.0K", "Rs.999", "Rs.-1500" (figure cards and hints).
inline constexpr CompactStyle kCompactRupees{"Rs.", false, 1, 1, false};
// "2.5L", "100.0K", "1000" (tier labels).
inline constexpr CompactStyle kCompactAmount{"", false, 1, 1, false};
// "3L", "100K", "999" (chart axes).
inline constexpr CompactStyle kCompactAxis{"", false, 0, 0, true};
// "1.0Cr", "2.5L", "100K", "-250000" (the business charts' axes).
inline constexpr CompactStyle kCompactAxisCrore{"", true, 1, 0, true};
std::string compact(double value, const CompactStyle& style);
// The labels of one chart axis, all in the step its largest magnitude calls
// for, negatives alike ("18K" beside "-14K", "1.6L" beside "-1.2L"), with
// the style's decimals, or more while two labels would read the same or one
// would be off by more than a tenth of the step between them.
std::vector<std::string> axisLabels(const std::vector<double>& values, const CompactStyle& style);

// The shortest text that reads back as the same number, ".0" on whole
// numbers: "3.0", "2.5", "0.30000000000000004".
std::string quantity(double value);
// The quantity followed by its selling unit when it has one: "2.0 Box".
std::string quantityIn(double value, const std::string& unit);

// Date patterns.
std::string ddMMyyyy(const DateTime& d);        // 05/08/2024
std::string dMyyyy(const DateTime& d);          // 5/8/2024
std::string ddMM(const DateTime& d);            // 05/08
std::string ddMMMyyyy(const DateTime& d);       // 05 Aug 2024
std::string ddMMyyyyHHmm(const DateTime& d);    // 05/08/2024 14:07
std::string yyyyMMdd(const DateTime& d);        // 20240805
// "05/08/2024 (2081 Shrawan 21)": the date with its Bikram Sambat date.
std::string dateWithBs(const DateTime& d);

// Whole days from `from` to `now`, the remainder dropped toward zero:
// 23 h -> 0, 47 h -> 1, a date 30 h ahead -> -1.
std::int64_t daysOld(const DateTime& from, const DateTime& now);
// "Just now" under an hour, "2h ago" under a day, else "3d ago".
std::string timeAgo(const DateTime& from, const DateTime& now);

// A typed decimal number: blanks around it ignored, an optional sign,
// digits with an optional point and exponent, the whole part optionally
// grouped by thousands ("12,000", "1,234.50") or the Nepali way by lakhs
// ("1,00,000", "12,34,567.50"). Devanagari digits read as their Latin ones
// ("५,०००" is 5000). Anything else, including "nan", "inf", hex and
// misplaced commas, is unreadable (nullopt).
std::optional<double> readNumber(std::string_view text);
// readNumber, or `fallback` when unreadable.
double readNumberOr(std::string_view text, double fallback);

// The text with each Devanagari digit (U+0966..U+096F) put as its Latin one.
std::string latinDigits(std::string_view text);

// What one number field of a form or an import takes, and the name its
// messages give it.
struct NumberField {
    std::string label;            // "Credit Limit"
    bool whole = false;           // whole pieces only
    bool negative = false;        // below 0 allowed
    bool zero = true;             // 0 allowed
    std::optional<double> blank;  // the value of an empty field; none: required
};
// The field's value, or the message that refuses its text: "Credit Limit
// must be a number", "... cannot be negative", "... must be greater than 0",
// "... must be a whole number", "... is required". Never a silent 0 or 1.
struct FieldValue {
    double value = 0.0;
    std::string error;
    bool ok() const { return error.empty(); }
};
FieldValue readField(std::string_view text, const NumberField& field);
// A sum of money paid or spent: required, above 0.
inline const NumberField kPaidAmount{"Amount", false, false, false, std::nullopt};
// A quantity typed in a selling unit of `factor` base units: read as
// `field` takes it, then refused unless it makes whole base units, as the
// postings refuse a part of a piece: "Quantity must be a whole number of
// pcs" (`baseUnit` names them).
FieldValue readUnitQuantity(std::string_view text, const NumberField& field, double factor,
                            const std::string& baseUnit);

}  // namespace tallyvo::fmt
