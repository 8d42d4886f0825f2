/*
 * Checks conversion between AD and BS dates, the text formats built on it, and the month table
 * behind it. Fixed pairs anchor the calendar, a walk over the supported range checks that both
 * directions agree day by day, and a comparison with the data file checks the month lengths. Dates
 * outside the range give an empty result from the converters and a fallback text from the
 * formatters. Conversion uses the date fields a value carries, so neither its time of day nor a
 * zone offset may move the result.
 */
#include "utils/nepali_date_helper.h"

#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace tallyvo {
namespace {

namespace NDH = NepaliDateHelper;

// One calendar day in both systems; the AD side is local midnight, which is also what toAd must
// return.
struct Known {
    DateTime ad;
    BsDate bs;
};

TEST(NepaliDateConversion, KnownPoints) {
    // Includes both ends of the range and the step over a new year: 12 April 2024 is 2080/12/30
    // and the next day is 2081/1/1. The new year falls on 13 or 14 April, so it cannot be taken as
    // a fixed AD date.
    const std::vector<Known> points = {
        {DateTime::local(1913, 4, 13), {1970, 1, 1}},
        {DateTime::local(1943, 4, 14), {2000, 1, 1}},
        {DateTime::local(2013, 4, 14), {2070, 1, 1}},
        {DateTime::local(2023, 4, 14), {2080, 1, 1}},
        {DateTime::local(2024, 4, 13), {2081, 1, 1}},
        {DateTime::local(2024, 4, 12), {2080, 12, 30}},
        {DateTime::local(2024, 8, 5), {2081, 4, 21}},
        {DateTime::local(2024, 3, 5), {2080, 11, 22}},
        {DateTime::local(2025, 4, 14), {2082, 1, 1}},
        {DateTime::local(2044, 4, 13), {2100, 12, 31}},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.ad.toIso());
        EXPECT_EQ(NDH::toBs(p.ad), p.bs);
        EXPECT_EQ(NDH::toAd(p.bs), p.ad);
    }
}

TEST(NepaliDateConversion, RoundTripsEveryDayOfTheTable) {
    const BsDate first = NDH::firstSupportedDate();
    const BsDate last = NDH::lastSupportedDate();
    const DateTime firstAd = *NDH::toAd(first);
    const DateTime lastAd = *NDH::toAd(last);
    // Pinning the two ends matters because the loop below takes its limits from the code under
    // test; a shortened range would otherwise still pass.
    EXPECT_EQ(firstAd, DateTime::local(1913, 4, 13));
    EXPECT_EQ(lastAd, DateTime::local(2044, 4, 13));

    // Walk the AD days and the BS days side by side; every step must agree.
    BsDate expected = first;
    int days = 0;
    for (DateTime ad = firstAd; ad <= lastAd; ad = ad.addDays(1), ++days) {
        // Converts at 13:00 while the check below expects midnight back, so the time of day must
        // be dropped on the way.
        const auto bs = NDH::toBs(ad.addMicros(13 * 3600 * DateTime::kMicrosPerSecond));
        ASSERT_TRUE(bs) << ad.toIso();
        ASSERT_EQ(*bs, expected) << ad.toIso();
        ASSERT_EQ(NDH::toAd(*bs), ad);
        // The day rolls over only after passing the month's own length, and the month after 12, so
        // 2080/12/30 is followed by 2081/1/1.
        if (++expected.day > NDH::daysInMonth(expected.year, expected.month)) {
            expected.day = 1;
            if (++expected.month > 12) {
                expected.month = 1;
                ++expected.year;
            }
        }
    }
    // The last pass moves one day beyond the table, so a full walk ends on 2101/1/1.
    EXPECT_EQ(expected, (BsDate{last.year + 1, 1, 1}));
    // Both ends are included, hence the + 1.
    EXPECT_EQ(days, daysFromCivil(2044, 4, 13) - daysFromCivil(1913, 4, 13) + 1);
}

TEST(NepaliDateConversion, OutsideTheTableAndInvalidDates) {
    // The last second before the first supported day is still outside, while midnight one second
    // later is inside.
    EXPECT_FALSE(NDH::toBs(DateTime::local(1913, 4, 12, 23, 59, 59)));
    EXPECT_FALSE(NDH::toBs(DateTime::local(2044, 4, 14)));
    EXPECT_FALSE(NDH::toBs(DateTime::local(-5000, 1, 1)));
    // The extreme values on both sides must give an empty result too, without the day arithmetic
    // going wrong on the way.
    EXPECT_FALSE(NDH::toBs(DateTime::fromWallMicros(DateTime::kMaxMicros, false)));
    EXPECT_FALSE(NDH::toBs(DateTime::fromWallMicros(-DateTime::kMaxMicros, false)));
    // Each entry breaks one limit: the year on either side, month 0 and 13, day 0, and a day past
    // the month's end. 2080/12/31 fails only because that month has 30 days, so a general limit of
    // 31 or 32 would not catch it.
    for (BsDate bad : {BsDate{1969, 12, 30}, BsDate{2101, 1, 1}, BsDate{2081, 0, 1},
                       BsDate{2081, 13, 1}, BsDate{2081, 1, 0}, BsDate{2081, 1, 32},
                       BsDate{2080, 12, 31}}) {
        EXPECT_FALSE(NDH::toAd(bad)) << bad.year << "/" << bad.month << "/" << bad.day;
    }
    EXPECT_EQ(NDH::daysInMonth(2081, 1), 31);
    EXPECT_EQ(NDH::daysInMonth(2080, 12), 30);
    // A year outside the table has length 0, not an error.
    EXPECT_EQ(NDH::daysInMonth(2101, 1), 0);
}

TEST(NepaliDateConversion, UsesTheValuesOwnDayWithoutZoneShift) {
    // 2024-04-12T20:00Z is already the 13th in Kathmandu, but a UTC value
    // converts by its own fields.
    EXPECT_EQ(NDH::toBs(DateTime::utcOf(2024, 4, 12, 20)), (BsDate{2080, 12, 30}));
    // One microsecond after midnight already counts as the new day, and one microsecond before it
    // still counts as the old one.
    EXPECT_EQ(NDH::toBs(DateTime::local(2024, 4, 13, 0, 0, 0, 0, 1)), (BsDate{2081, 1, 1}));
    EXPECT_EQ(NDH::toBs(DateTime::local(2024, 4, 12, 23, 59, 59, 999, 999)),
              (BsDate{2080, 12, 30}));
}

// The compiled-in table must be the data file, line by line.
TEST(NepaliDateConversion, TableMatchesDataFile) {
    // The macro is joined to the path as adjacent string literals, so the build must define it as
    // a quoted string.
    std::ifstream in(TALLYVO_SOURCE_DIR "/data/bs-calendar.tsv");
    ASSERT_TRUE(in);
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with "#" are not rows and must not reach the row count.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int year = 0;
        fields >> year;
        for (int month = 1; month <= 12; ++month) {
            // Reset for each month, so a row with too few fields compares 0 with the table instead
            // of repeating the previous length.
            int length = 0;
            fields >> length;
            ASSERT_EQ(NDH::daysInMonth(year, month), length) << year << "/" << month;
        }
        ++rows;
    }
    // The loop only checks years present in the file; the count reveals years missing from it:
    // 2100 - 1970 + 1 = 131 rows.
    EXPECT_EQ(rows, NDH::lastSupportedDate().year - NDH::firstSupportedDate().year + 1);
}

// One date with its three texts; the full form is the ISO date followed by the bsOnly text in
// brackets.
struct FormatCase {
    DateTime date;
    std::string bsOnly;
    std::string bsShort;
    std::string full;
};

TEST(NepaliDateFormats, PaddingRules) {
    const std::vector<FormatCase> cases = {
        // 5 Baisakh 2081: day and month padded, year as is.
        {DateTime::local(2024, 4, 17), "2081 Baisakh 05", "2081/01/05",
         "2024-04-17 (2081 Baisakh 05)"},
        {DateTime::local(2024, 8, 5, 15, 30), "2081 Shrawan 21", "2081/04/21",
         "2024-08-05 (2081 Shrawan 21)"},
        {DateTime::local(2024, 3, 5), "2080 Falgun 22", "2080/11/22",
         "2024-03-05 (2080 Falgun 22)"},
        {DateTime::local(2025, 3, 2), "2081 Falgun 18", "2081/11/18",
         "2025-03-02 (2081 Falgun 18)"},
        {DateTime::local(2024, 4, 12), "2080 Chaitra 30", "2080/12/30",
         "2024-04-12 (2080 Chaitra 30)"},
        {DateTime::local(2013, 4, 14), "2070 Baisakh 01", "2070/01/01",
         "2013-04-14 (2070 Baisakh 01)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toIso());
        EXPECT_EQ(NDH::formatBSOnly(c.date), c.bsOnly);
        EXPECT_EQ(NDH::formatBSShort(c.date), c.bsShort);
        EXPECT_EQ(NDH::formatDate(c.date), c.full);
    }
}

TEST(NepaliDateFormats, TimeOfDayIsNotShown) {
    // The first and last microsecond of one day, compared with each other because the exact text
    // is covered above.
    const DateTime morning = DateTime::local(2024, 8, 5, 0, 0, 0, 0, 1);
    const DateTime night = DateTime::local(2024, 8, 5, 23, 59, 59, 999, 999);
    EXPECT_EQ(NDH::formatBSOnly(morning), NDH::formatBSOnly(night));
    EXPECT_EQ(NDH::formatBSShort(morning), NDH::formatBSShort(night));
    EXPECT_EQ(NDH::formatDate(morning), NDH::formatDate(night));
}

TEST(NepaliDateFormats, OutsideTheTableGivesFallbackText) {
    const DateTime late = DateTime::local(2050, 1, 2);
    EXPECT_EQ(NDH::formatBSOnly(late), "BS unavailable");
    EXPECT_EQ(NDH::formatBSShort(late), "BS unavailable");
    // Only the BS part falls back; the AD date is still printed, with its year padded to four
    // digits, as in 0005-06-07.
    EXPECT_EQ(NDH::formatDate(late), "2050-01-02 (BS unavailable)");
    EXPECT_EQ(NDH::formatDate(DateTime::local(1900, 12, 31)), "1900-12-31 (BS unavailable)");
    EXPECT_EQ(NDH::formatDate(DateTime::local(5, 6, 7)), "0005-06-07 (BS unavailable)");
}

TEST(NepaliDateFormats, MonthNames) {
    const char* names[] = {"Baisakh", "Jestha", "Ashadh", "Shrawan", "Bhadra", "Ashwin",
                           "Kartik",  "Mangsir", "Poush", "Magh",    "Falgun", "Chaitra"};
    // Months count from 1 and the array from 0. Numbers just outside 1 to 12 give an empty name.
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(NDH::monthName(m), names[m - 1]);
    EXPECT_EQ(NDH::monthName(0), "");
    EXPECT_EQ(NDH::monthName(13), "");
}

}  // namespace
}  // namespace tallyvo
