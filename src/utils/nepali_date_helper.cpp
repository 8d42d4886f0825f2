/*
 * Converts dates between the two calendars by way of a common day number, days since 1970-01-01.
 * The month lengths in bs_table are summed once into year starts; toBs searches these and walks
 * the months, and toAd adds the months and days back on. The format functions all go through toBs
 * and give the unavailable text when it finds no date.
 */
#include "utils/nepali_date_helper.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "utils/bs_calendar_table.h"

namespace tallyvo::NepaliDateHelper {
namespace {

constexpr std::array<const char*, 12> kMonthNames = {
    "Baisakh", "Jestha", "Ashadh", "Shrawan", "Bhadra", "Ashwin",
    "Kartik",  "Mangsir", "Poush", "Magh",    "Falgun", "Chaitra"};

// Day numbers (days since 1970-01-01) of 1 Baisakh of every table year, plus
// one past the end, so a conversion is a binary search and a short month walk.
struct YearStarts {
    std::array<std::int64_t, bs_table::kYearCount + 1> start{};

    // The anchor has to be the AD date of 1 Baisakh in the table's first year. Each start builds
    // on the one before, so a changed month length moves every later year.
    YearStarts() {
        std::int64_t day = daysFromCivil(bs_table::kAnchorYear, bs_table::kAnchorMonth,
                                         bs_table::kAnchorDay);
        for (int i = 0; i < bs_table::kYearCount; ++i) {
            start[static_cast<std::size_t>(i)] = day;
            for (int m = 0; m < 12; ++m) day += bs_table::kMonthDays[i][m];
        }
        start[bs_table::kYearCount] = day;
    }
};

// Built on the first call, which the language makes thread-safe for a local static, and only read
// afterwards.
const YearStarts& yearStarts() {
    static const YearStarts starts;
    return starts;
}

// Built-in division rounds towards zero, which would put moments before 1970 on the wrong day: one
// microsecond before the epoch must give day -1, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::string twoDigits(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", value);
    return buf;
}

}  // namespace

std::string monthName(int month) {
    if (month < 1 || month > 12) return {};
    return kMonthNames[static_cast<std::size_t>(month - 1)];
}

BsDate firstSupportedDate() { return {bs_table::kFirstYear, 1, 1}; }

BsDate lastSupportedDate() {
    const int year = bs_table::kFirstYear + bs_table::kYearCount - 1;
    return {year, 12, daysInMonth(year, 12)};
}

// Zero also tells toAd that the year or month is invalid, before it uses either as an index.
int daysInMonth(int year, int month) {
    const int index = year - bs_table::kFirstYear;
    if (index < 0 || index >= bs_table::kYearCount || month < 1 || month > 12) return 0;
    return bs_table::kMonthDays[index][month - 1];
}

std::optional<BsDate> toBs(const DateTime& date) {
    const std::int64_t day = floorDiv(date.wallMicros(), DateTime::kMicrosPerDay);
    const auto& starts = yearStarts().start;
    // This check must come before the search: a day before the first start would step back past
    // the beginning, and one after the end would index a year the table lacks.
    if (day < starts.front() || day >= starts.back()) return std::nullopt;
    // The last year start that is not after the day.
    const auto it = std::upper_bound(starts.begin(), starts.end(), day) - 1;
    const int index = static_cast<int>(it - starts.begin());
    // Counts from zero within the year. If Baisakh has 31 days, a rest of 35 leaves 4 in the
    // second month, which is Jestha 5. The loop stops within twelve months because the rest is
    // less than the year's length.
    std::int64_t rest = day - *it;
    int month = 0;
    while (rest >= bs_table::kMonthDays[index][month]) {
        rest -= bs_table::kMonthDays[index][month];
        ++month;
    }
    return BsDate{bs_table::kFirstYear + index, month + 1, static_cast<int>(rest) + 1};
}

std::optional<DateTime> toAd(const BsDate& date) {
    const int length = daysInMonth(date.year, date.month);
    if (length == 0 || date.day < 1 || date.day > length) return std::nullopt;
    const int index = date.year - bs_table::kFirstYear;
    std::int64_t day = yearStarts().start[static_cast<std::size_t>(index)];
    for (int m = 0; m < date.month - 1; ++m) day += bs_table::kMonthDays[index][m];
    // The first of a month adds nothing, hence the minus one.
    day += date.day - 1;
    return DateTime::fromWallMicros(day * DateTime::kMicrosPerDay, false);
}

std::string formatBSOnly(const DateTime& date) {
    const auto bs = toBs(date);
    if (!bs) return kUnavailableText;
    return std::to_string(bs->year) + " " + monthName(bs->month) + " " + twoDigits(bs->day);
}

std::string formatBSShort(const DateTime& date) {
    const auto bs = toBs(date);
    if (!bs) return kUnavailableText;
    return std::to_string(bs->year) + "/" + twoDigits(bs->month) + "/" + twoDigits(bs->day);
}

std::string formatDate(const DateTime& date) {
    // "yyyy-MM-dd" with Western digits; a sign keeps years outside 0..9999 readable.
    const int year = date.year();
    char ad[40];
    // The sign is printed apart because %04d counts it in the width: year -5 would give "-005"
    // instead of "-0005".
    std::snprintf(ad, sizeof ad, "%s%04d-%02d-%02d", year < 0 ? "-" : "",
                  year < 0 ? -year : year, date.month(), date.day());
    return std::string(ad) + " (" + formatBSOnly(date) + ")";
}

}  // namespace tallyvo::NepaliDateHelper
