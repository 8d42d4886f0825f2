/*
 * Checks how numbers, money and dates become text, how typed text becomes numbers again, and the
 * shape of record ids. Most tests run a table in which one input is paired with its result for
 * each style or field, so the differences between styles can be read along a row. Dates and ages
 * use fixed times passed in, and the record id test pins the clock. The reading tests accept the
 * grouping that the money forms write, so a change to grouping concerns both directions.
 */
#include "utils/formats.h"

#include <cmath>
#include <limits>
#include <regex>

#include <gtest/gtest.h>

#include "utils/record_id.h"

namespace tallyvo {
namespace {

// One amount in three forms: two decimals, whole with grouping, and whole without grouping. The
// minus sign stands before "Rs." in the first two but after it in the third, so -20 gives "-Rs.20"
// and "Rs.-20".
struct MoneyCase {
    double value;
    std::string money;       // Rs.1,234.50
    std::string whole;       // Rs.1,235
    std::string plain0;      // Rs.1235
};

TEST(Formats, MoneyFormsRoundHalfAwayFromZeroWithOwnGrouping) {
    // Each form rounds the original amount, not another form's result: 0.125 is 0.13 with decimals
    // but 0 whole. Rounding comes before grouping, since 999.995 becomes 1,000.00 and gains a
    // comma. A sign left on a rounded zero is dropped, and 1e21 is written out without an
    // exponent.
    const std::vector<MoneyCase> cases = {
        {0.0, "Rs.0.00", "Rs.0", "Rs.0"},
        {1234.5, "Rs.1,234.50", "Rs.1,235", "Rs.1235"},
        {150.5, "Rs.150.50", "Rs.151", "Rs.151"},
        {0.125, "Rs.0.13", "Rs.0", "Rs.0"},
        {1.005, "Rs.1.01", "Rs.1", "Rs.1"},      // on the decimal text, not the binary value
        {2.675, "Rs.2.68", "Rs.3", "Rs.3"},
        {-20.0, "-Rs.20.00", "-Rs.20", "Rs.-20"},
        {-0.125, "-Rs.0.13", "Rs.0", "Rs.0"},
        {-0.001, "Rs.0.00", "Rs.0", "Rs.0"},    // no "-0.00"
        {999.995, "Rs.1,000.00", "Rs.1,000", "Rs.1000"},
        {999999.5, "Rs.999,999.50", "Rs.1,000,000", "Rs.1000000"},
        {1234567.891, "Rs.1,234,567.89", "Rs.1,234,568", "Rs.1234568"},
        {100.0, "Rs.100.00", "Rs.100", "Rs.100"},
        {0.5, "Rs.0.50", "Rs.1", "Rs.1"},
        {0.004, "Rs.0.00", "Rs.0", "Rs.0"},
        {0.005, "Rs.0.01", "Rs.0", "Rs.0"},
        {1e21, "Rs.1,000,000,000,000,000,000,000.00", "Rs.1,000,000,000,000,000,000,000",
         "Rs.1000000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(fmt::money(c.value), c.money);
        EXPECT_EQ(fmt::moneyWhole(c.value), c.whole);
        EXPECT_EQ(fmt::moneyPlain(c.value, 0), c.plain0);
    }
    EXPECT_EQ(fmt::moneyPlain(150.5, 2), "Rs.150.50");
    // Rounding happens once. Going through two decimals first would turn 12.345 into 12.35 and
    // then wrongly into 12.4.
    EXPECT_EQ(fmt::fixed(12.345, 1), "12.3");
    EXPECT_EQ(fmt::fixed(12.35, 1), "12.4");
    EXPECT_EQ(fmt::grouped(-1234567.0, 0), "-1,234,567");
    // NaN has no digits to round or group, so it comes out as a word after the prefix.
    EXPECT_EQ(fmt::money(std::numeric_limits<double>::quiet_NaN()), "Rs.NaN");
}

TEST(Formats, ShortMoneyInThousandsFromOneLakh) {
    EXPECT_EQ(fmt::moneyShort(150000), "Rs.150K");
    EXPECT_EQ(fmt::moneyShort(100000), "Rs.100K");
    EXPECT_EQ(fmt::moneyShort(150500), "Rs.151K");  // 150.5 thousands, half up
    // The step depends on the amount before rounding. 99999.5 is still under 100000, so it stays
    // in rupees although it rounds up to that figure, and it gets no comma.
    EXPECT_EQ(fmt::moneyShort(99999.5), "Rs.100000");
    EXPECT_EQ(fmt::moneyShort(45250.40), "Rs.45250");
    EXPECT_EQ(fmt::moneyShort(0), "Rs.0");
}

// The steps are chosen on the unrounded amount; each style has its own
// decimals, prefix and treatment of small and negative amounts.
TEST(Formats, CompactAmountsPerStyle) {
    struct Case {
        double value;
        const char* rupees;     // figure cards and hints
        const char* amount;     // tier labels
        const char* axis;       // chart axes
        const char* axisCrore;  // the business charts' axes
    };
    // 99,960 is below one lakh, so it stays in thousands and reads "100.0K", not "1.0L". The axis
    // styles cut small amounts instead of rounding them: 999.6 gives 999, against 1000 in the
    // others. Only the last style has a crore step, so 12,345,678 is "1.2Cr" there and "123.5L" in
    // "Rs." style. Negative amounts are not shortened in any of the four.
    const Case cases[] = {
        {99'960, "Rs.100.0K", "100.0K", "100K", "100K"},
        {99'999, "Rs.100.0K", "100.0K", "100K", "100K"},
        {100'000, "Rs.1.0L", "1.0L", "1L", "1.0L"},
        {250'000, "Rs.2.5L", "2.5L", "3L", "2.5L"},
        {12'345'678, "Rs.123.5L", "123.5L", "123L", "1.2Cr"},
        {10'000'000, "Rs.100.0L", "100.0L", "100L", "1.0Cr"},
        {1'500, "Rs.1.5K", "1.5K", "2K", "2K"},
        {1'000, "Rs.1.0K", "1.0K", "1K", "1K"},
        {999.6, "Rs.1000", "1000", "999", "999"},
        {999, "Rs.999", "999", "999", "999"},
        {0, "Rs.0", "0", "0", "0"},
        {-1'500, "Rs.-1500", "-1500", "-1500", "-1500"},
        {-250'000.7, "Rs.-250001", "-250001", "-250000", "-250000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(fmt::compact(c.value, fmt::kCompactRupees), c.rupees);
        EXPECT_EQ(fmt::compact(c.value, fmt::kCompactAmount), c.amount);
        EXPECT_EQ(fmt::compact(c.value, fmt::kCompactAxis), c.axis);
        EXPECT_EQ(fmt::compact(c.value, fmt::kCompactAxisCrore), c.axisCrore);
    }
}

TEST(Formats, AxisLabelsShareOneStepWithTheirNegatives) {
    using V = std::vector<std::string>;
    // The step is shared by the whole axis, so -13500 becomes "-14K" beside "18K". Formatted alone
    // by compact, a negative amount would stay in full.
    EXPECT_EQ(fmt::axisLabels({-13500, 0, 18000}, fmt::kCompactAxis), (V{"-14K", "0", "18K"}));
    EXPECT_EQ(fmt::axisLabels({-119625, 0, 160000}, fmt::kCompactAxisCrore), (V{"-1.2L", "0", "1.6L"}));
    EXPECT_EQ(fmt::axisLabels({0, 250, 500, 750}, fmt::kCompactAxis), (V{"0", "250", "500", "750"}));
    // One more decimal where whole thousands would repeat.
    EXPECT_EQ(fmt::axisLabels({0, 500, 1000, 1500}, fmt::kCompactAxis), (V{"0", "0.5K", "1.0K", "1.5K"}));
    // Two and a half steps work the same way in crore: 1.5e7 is 1.5 crore, so both labels take one
    // decimal, while 0 stays plain.
    EXPECT_EQ(fmt::axisLabels({0, 1.5e7, 3e7}, fmt::kCompactAxisCrore), (V{"0", "1.5Cr", "3.0Cr"}));
    // A step of 2450 would read "2K", "5K", "7K": one more decimal.
    EXPECT_EQ(fmt::axisLabels({0, 2450, 4900, 7350}, fmt::kCompactAxis), (V{"0", "2.5K", "4.9K", "7.4K"}));
}

TEST(Formats, QuantityIsShortestTextWithPointZeroOnWholeNumbers) {
    EXPECT_EQ(fmt::quantity(3), "3.0");
    EXPECT_EQ(fmt::quantity(2.5), "2.5");
    EXPECT_EQ(fmt::quantity(0.25), "0.25");
    // Nothing is rounded away here: the text has as many digits as are needed to read back the
    // same double.
    EXPECT_EQ(fmt::quantity(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(fmt::quantity(-4), "-4.0");
    EXPECT_EQ(fmt::quantity(1500), "1500.0");
}

TEST(Formats, DatePatternsAndBikramSambat) {
    // A one-digit day and month show which patterns pad with zeros, and an hour past noon shows
    // the 24-hour clock.
    const DateTime d = DateTime::local(2024, 8, 5, 14, 7, 9);
    EXPECT_EQ(fmt::ddMMyyyy(d), "05/08/2024");
    EXPECT_EQ(fmt::dMyyyy(d), "5/8/2024");
    EXPECT_EQ(fmt::ddMM(d), "05/08");
    EXPECT_EQ(fmt::ddMMMyyyy(d), "05 Aug 2024");
    EXPECT_EQ(fmt::ddMMyyyyHHmm(d), "05/08/2024 14:07");
    EXPECT_EQ(fmt::yyyyMMdd(d), "20240805");
    // The same day follows in the Bikram Sambat calendar, whose year and months differ from the
    // Gregorian ones.
    EXPECT_EQ(fmt::dateWithBs(d), "05/08/2024 (2081 Shrawan 21)");
    EXPECT_EQ(fmt::ddMMMyyyy(DateTime::local(2025, 12, 31)), "31 Dec 2025");
}

TEST(Formats, DaysOldTruncatesTowardZero) {
    const DateTime now = DateTime::local(2024, 8, 5, 12, 0);
    struct Case {
        std::int64_t hoursAgo;
        std::int64_t days;
        const char* ago;
    };
    // Negative hours lie in the future. There -30 hours is -1 day, where rounding down would give
    // -2. The age text does not show future times and reads "Just now" for them, and it changes
    // from hours to days at exactly 24.
    const std::vector<Case> cases = {
        {0, 0, "Just now"}, {1, 0, "1h ago"},  {23, 0, "23h ago"}, {24, 1, "1d ago"}, {26, 1, "1d ago"},
        {47, 1, "1d ago"},  {48, 2, "2d ago"}, {-1, 0, "Just now"}, {-30, -1, "Just now"},
        {-47, -1, "Just now"}, {-48, -2, "Just now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hoursAgo);
        // The sign is turned, because a positive number of hours ago means moving back from now.
        const DateTime from = now.addMicros(-c.hoursAgo * 3600 * DateTime::kMicrosPerSecond);
        EXPECT_EQ(fmt::daysOld(from, now), c.days);
        EXPECT_EQ(fmt::timeAgo(from, now), c.ago);
    }
    // A minute short of a day is still 0 days.
    EXPECT_EQ(fmt::daysOld(now.addMicros(-(DateTime::kMicrosPerDay - 60 * DateTime::kMicrosPerSecond)), now), 0);
}

TEST(Formats, OneNumberReaderReadsGroupedDigitsAndRefusesNonFiniteAndJunk) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // A comma must stand before each group of three digits and may not follow the point, so "1,2"
    // and "1.000,5" are refused. "1e999" is too large for a double and is refused instead of
    // becoming infinity. An exponent may follow grouped digits: "12,000e2" is 1200000.
    const std::vector<Case> cases = {
        {"150.50", 150.5}, {"  42 ", 42.0}, {"+7", 7.0},     {"-3.5", -3.5},   {".5", 0.5},
        {"5.", 5.0},       {"1e3", 1000.0}, {"0", 0.0},      {"", std::nullopt}, {"   ", std::nullopt},
        {"nan", std::nullopt}, {"NaN", std::nullopt}, {"inf", std::nullopt}, {"-Infinity", std::nullopt},
        {"1e999", std::nullopt}, {"0x10", std::nullopt}, {"12abc", std::nullopt},
        {"--1", std::nullopt}, {"+-1", std::nullopt}, {".", std::nullopt}, {"1e", std::nullopt},
        {"Rs.5", std::nullopt},
        // Grouped as the program writes amounts, and only so.
        {"1,000", 1000.0}, {"12,000", 12000.0}, {"-1,234,567.50", -1234567.5}, {" 18,000 ", 18000.0},
        {"1,2", std::nullopt}, {",100", std::nullopt}, {"100,", std::nullopt},
        {"1234,567", std::nullopt}, {"1,,000", std::nullopt}, {"1.000,5", std::nullopt}, {"12,000e2", 1200000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fmt::readNumber(c.text), c.value);
    }
    // The fallback is used only when the text cannot be read. A readable number wins over it.
    EXPECT_EQ(fmt::readNumberOr("abc", 1.0), 1.0);
    EXPECT_EQ(fmt::readNumberOr("2.5", 1.0), 2.5);
}

// What a Nepali office types: Devanagari digits, lakh grouping, and the
// field's own rule on what it takes, each refusal by the field's name.
TEST(Formats, NumberFieldsReadNepaliDigitsAndGroupingAndRefuseByName) {
    // After the label come three flags: whole numbers only, negative allowed and zero allowed. The
    // last value is what empty text gives, and without one the field is required. So an empty
    // limit is 0, while an empty quantity is refused.
    const fmt::NumberField limit{"Credit Limit", false, false, true, 0.0};
    const fmt::NumberField pieces{"Quantity", true, false, false, std::nullopt};
    const fmt::NumberField opening{"Opening Balance", false, true, true, 0.0};
    const fmt::NumberField price{"Price", false, false, false, std::nullopt};
    struct Case {
        const char* text;
        const fmt::NumberField* field;
        double value;
        const char* error;
    };
    // Groups may be thousands or lakhs, but one text has to follow one of them throughout:
    // "12,3,456" fits neither. A negative figure is told "greater than 0" where zero is refused
    // too. Whole is judged by value, so "1e3" passes as 1000 pieces.
    const std::vector<Case> cases = {
        {"५०००", &limit, 5000, ""},
        {"५,०००", &limit, 5000, ""},
        {"१,००,०००", &limit, 100000, ""},
        {"1,00,000", &limit, 100000, ""},
        {"12,34,567.50", &limit, 1234567.5, ""},
        {"1,234,567", &limit, 1234567, ""},
        {" ५००.५० ", &limit, 500.5, ""},
        {"५0०", &limit, 500, ""},  // mixed scripts are still digits
        {"", &limit, 0, ""},
        {"  ", &limit, 0, ""},
        {"abc", &limit, 0, "Credit Limit must be a number"},
        {"५ हजार", &limit, 0, "Credit Limit must be a number"},
        {"12,3,456", &limit, 0, "Credit Limit must be a number"},
        {"123,45,678", &limit, 0, "Credit Limit must be a number"},
        {"1,000,00", &limit, 0, "Credit Limit must be a number"},
        {"5.000.000", &limit, 0, "Credit Limit must be a number"},
        {"-५००", &limit, 0, "Credit Limit cannot be negative"},
        {"-५००", &opening, -500, ""},
        {"२", &pieces, 2, ""},
        {"१२", &pieces, 12, ""},
        {"1.5", &pieces, 0, "Quantity must be a whole number"},
        {"०", &pieces, 0, "Quantity must be greater than 0"},
        {"-2", &pieces, 0, "Quantity must be greater than 0"},
        {"", &pieces, 0, "Quantity is required"},
        {"two", &pieces, 0, "Quantity must be a number"},
        {"1e3", &pieces, 1000, ""},
        {"0.5", &price, 0.5, ""},
        {"0", &price, 0, "Price must be greater than 0"},
        {"nan", &price, 0, "Price must be a number"},
        {"१e९९९", &price, 0, "Price must be a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " as " + c.field->label);
        const auto got = fmt::readField(c.text, *c.field);
        EXPECT_EQ(got.error, c.error);
        // The value is compared only when the text was accepted. The 0 in a refused row is there
        // to fill the column and is not checked.
        if (got.ok()) {
            EXPECT_EQ(got.value, c.value);
        }
    }
    // Only the digits change. The hyphen, the blank and the Nepali full stop stay, so this does
    // not check whether the text is a number.
    EXPECT_EQ(fmt::latinDigits("९८४१-२३४५६७ ।"), "9841-234567 ।");
}

TEST(RecordId, MillisecondsThenEightRandomHexDigits) {
    // With the clock pinned, both ids share the same milliseconds, so only the random part can
    // make them differ.
    clock::ScopedNow pin(DateTime::local(2024, 8, 5, 12, 0));
    const std::string a = makeRecordId();
    const std::string b = makeRecordId();
    const std::string ms = std::to_string(DateTime::local(2024, 8, 5, 12, 0).toEpochMillis());
    // regex_match has to cover the whole text, so extra characters before or after the id would
    // fail too.
    EXPECT_TRUE(std::regex_match(a, std::regex(ms + "-[0-9a-f]{8}"))) << a;
    EXPECT_TRUE(std::regex_match(b, std::regex(ms + "-[0-9a-f]{8}"))) << b;
    EXPECT_NE(a, b);  // same millisecond, different documents
}

}  // namespace
}  // namespace tallyvo
