/*
 * Checks the date-time value from text to fields and back: which strings parse, how a value is
 * written, and how arithmetic, comparison and zone conversion behave. A table of texts drives the
 * parsing test, where a value either fails to parse or is written in one normal form that parses
 * back to itself. The later tests replace the process-wide zone or clock through scoped objects,
 * which undo the change when they go out of scope. The last test reads the real system zone and so
 * depends on the TZ setting of the test run.
 */
#include <gtest/gtest.h>

#include "models/date_time.h"

using namespace tallyvo;

namespace {

struct ParseCase {
    const char* text;
    const char* written;  // nullptr: unparsable
};

// Value-parameterised fixture without state of its own: the test body runs once for each ParseCase
// in the list below.
class DateParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DateParse, ParsesAndWritesBack) {
    const auto& c = GetParam();
    auto parsed = DateTime::parse(c.text);
    // The streamed message is evaluated only when the expectation fails, that is when a value
    // exists, so parsed is not dereferenced while empty.
    if (c.written == nullptr) {
        EXPECT_FALSE(parsed.has_value()) << c.text << " -> " << parsed->toIso();
    } else {
        // ASSERT rather than EXPECT, because the lines below dereference the result and must not
        // run without one.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->toIso(), c.written) << c.text;
        // What we write parses back to the same value.
        auto again = DateTime::parse(parsed->toIso());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, *parsed);
    }
}

// A zone is subtracted to reach UTC and may move the date: 01:00 at +05:45 is 19:15 the day
// before, and 02:00 at -03 is 05:00. A zone needs a time before it, so a bare date followed by Z
// fails. Years beyond four digits need a sign, and fields out of range are refused rather than
// carried over, so 30 February does not become 1 March.
INSTANTIATE_TEST_SUITE_P(
    Grammar, DateParse,
    ::testing::Values(
        // Bare dates: local midnight, with or without hyphens.
        ParseCase{"2024-03-05", "2024-03-05T00:00:00.000"},
        ParseCase{"20240305", "2024-03-05T00:00:00.000"},
        ParseCase{"2024-0305", "2024-03-05T00:00:00.000"},
        ParseCase{"202403-05", "2024-03-05T00:00:00.000"},
        // Times: T or blank, minutes and seconds optional, colons optional.
        ParseCase{"2024-03-05T10", "2024-03-05T10:00:00.000"},
        ParseCase{"2024-03-05 10:30", "2024-03-05T10:30:00.000"},
        ParseCase{"2024-03-05T103045", "2024-03-05T10:30:45.000"},
        ParseCase{"2024-03-05T10:30:45.123", "2024-03-05T10:30:45.123"},
        ParseCase{"2024-03-05T10:30:45,5", "2024-03-05T10:30:45.500"},
        ParseCase{"2024-03-05T10:30:45.123456", "2024-03-05T10:30:45.123456"},
        ParseCase{"2024-03-05T10:30:45.000001", "2024-03-05T10:30:45.000001"},
        // More than six fraction digits: truncated, not rounded.
        ParseCase{"2024-03-05T10:30:45.1234569", "2024-03-05T10:30:45.123456"},
        // Zones: held in UTC.
        ParseCase{"2024-03-05T10:00:00Z", "2024-03-05T10:00:00.000Z"},
        ParseCase{"2024-03-05T10:00:00z", "2024-03-05T10:00:00.000Z"},
        ParseCase{"2024-03-05T10:00:00 Z", "2024-03-05T10:00:00.000Z"},
        ParseCase{"2024-03-05T10:00+05:45", "2024-03-05T04:15:00.000Z"},
        ParseCase{"2024-03-05T10:00+0545", "2024-03-05T04:15:00.000Z"},
        ParseCase{"2024-03-05T02:00-03", "2024-03-05T05:00:00.000Z"},
        ParseCase{"2024-03-05T01:00+05:45", "2024-03-04T19:15:00.000Z"},
        // Boundary and signed years.
        ParseCase{"0000-01-01", "0000-01-01T00:00:00.000"},
        ParseCase{"9999-12-31T23:59:59.999999", "9999-12-31T23:59:59.999999"},
        ParseCase{"-0001-12-31", "-0001-12-31T00:00:00.000"},
        ParseCase{"+010000-01-01", "+010000-01-01T00:00:00.000"},
        ParseCase{"-010000-01-01", "-010000-01-01T00:00:00.000"},
        ParseCase{"2024-02-29", "2024-02-29T00:00:00.000"},
        // Unparsable.
        ParseCase{"", nullptr}, ParseCase{"hello", nullptr}, ParseCase{"2024-3-5", nullptr},
        ParseCase{"24-03-05", nullptr}, ParseCase{"2024-03-05T", nullptr},
        ParseCase{"2024-03-05t10:00", nullptr}, ParseCase{" 2024-03-05", nullptr},
        ParseCase{"2024-03-05 ", nullptr}, ParseCase{"2024-03-05Z", nullptr},
        ParseCase{"2024-03-05T10:00:00.", nullptr}, ParseCase{"2024-03-05T10:00+5", nullptr},
        ParseCase{"2023-02-29", nullptr}, ParseCase{"2024-02-30", nullptr},
        ParseCase{"2024-13-01", nullptr}, ParseCase{"2024-00-10", nullptr},
        ParseCase{"2024-01-00", nullptr}, ParseCase{"2024-03-05T24:00", nullptr},
        ParseCase{"2024-03-05T10:60", nullptr}, ParseCase{"2024-03-05T10:00:60", nullptr},
        ParseCase{"2024-03-05T10:00+05:60", nullptr}, ParseCase{"1234567890", nullptr},
        ParseCase{"999999-01-01", nullptr}));

TEST(DateTime, WrittenFormPadsAndMarks) {
    EXPECT_EQ(DateTime::local(5, 1, 2, 3, 4, 5, 6).toIso(), "0005-01-02T03:04:05.006");
    // The eighth argument is microseconds. A non-zero value widens the fraction from three digits
    // to six, while the line above stays at three.
    EXPECT_EQ(DateTime::local(2024, 3, 5, 10, 0, 0, 0, 7).toIso(), "2024-03-05T10:00:00.000007");
    EXPECT_EQ(DateTime::utcOf(2024, 3, 5).toIso(), "2024-03-05T00:00:00.000Z");
    // Impossible fields are reported in two ways: fromFields returns an empty optional, whereas
    // local throws.
    EXPECT_FALSE(DateTime::fromFields(2024, 2, 30).has_value());
    EXPECT_THROW(DateTime::local(2024, 1, 1, 24), std::invalid_argument);
}

TEST(DateTime, FieldsAndArithmetic) {
    const auto d = DateTime::local(2024, 3, 5, 10, 30, 45, 123, 456);
    EXPECT_EQ(d.year(), 2024);
    EXPECT_EQ(d.month(), 3);
    EXPECT_EQ(d.day(), 5);
    EXPECT_EQ(d.hour(), 10);
    EXPECT_EQ(d.minute(), 30);
    EXPECT_EQ(d.second(), 45);
    EXPECT_EQ(d.millisecond(), 123);
    EXPECT_EQ(d.microsecond(), 456);
    // Weekdays count from Monday as 1.
    EXPECT_EQ(d.weekday(), 2);  // a Tuesday
    EXPECT_EQ(d.startOfDay().toIso(), "2024-03-05T00:00:00.000");
    // Five days before 5 March is 29 February because 2024 is a leap year. The time of day is
    // carried along unchanged.
    EXPECT_EQ(d.addDays(-5).toIso(), "2024-02-29T10:30:45.123456");
    // A moment just before 1970 catches division that rounds towards zero. With a count from 1970,
    // such rounding would put the start of this day on 1 January 1970.
    const auto old = DateTime::local(1969, 12, 31, 23, 59, 59, 999);
    EXPECT_EQ(old.year(), 1969);
    EXPECT_EQ(old.weekday(), 3);
    EXPECT_EQ(old.startOfDay().toIso(), "1969-12-31T00:00:00.000");
}

TEST(DateTime, InstantsGoThroughTheZone) {
    // Fixes the offset at 20700 seconds for this test, so the results do not depend on the
    // machine's zone.
    clock::ScopedZone zone(std::make_shared<FixedZone>(5 * 3600 + 45 * 60));
    const auto local = DateTime::local(2024, 3, 5, 10, 0);
    EXPECT_EQ(local.toUtc().toIso(), "2024-03-05T04:15:00.000Z");
    EXPECT_EQ(local.toUtc().toLocal(), local);
    // 10:00 local is 04:15 UTC, and the milliseconds count from 1970 in UTC, not from the local
    // wall time.
    EXPECT_EQ(local.toEpochMillis(), 1709612100000LL);
    EXPECT_EQ(DateTime::fromEpochMillis(1709612100000LL)->toIso(), "2024-03-05T10:00:00.000");
    EXPECT_EQ(DateTime::fromEpochMillis(0, true)->toIso(), "1970-01-01T00:00:00.000Z");
    // Same instant, different marks: ordered, but not equal.
    EXPECT_NE(local, local.toUtc());
    // One microsecond either way is enough to order the two, so comparison works on the instant
    // even though the local and UTC marks differ.
    EXPECT_TRUE(local < local.toUtc().addMicros(1));
    EXPECT_TRUE(local.toUtc().addMicros(-1) < local);
    // The limit is 8.64e15 milliseconds, or 100 million days, on either side of 1970. The limit
    // itself is accepted and one millisecond more gives no value.
    EXPECT_FALSE(DateTime::fromEpochMillis(8'640'000'000'000'001LL).has_value());
    EXPECT_TRUE(DateTime::fromEpochMillis(-8'640'000'000'000'000LL, true).has_value());
}

TEST(DateTime, NowIsInjectable) {
    const auto fixed = DateTime::local(2026, 12, 14, 7, 0);
    {
        // The inner block ends the pin, so the checks after it read the clock without it.
        clock::ScopedNow pin(fixed);
        EXPECT_EQ(clock::now(), fixed);
    }
    EXPECT_NE(clock::now(), fixed);
    EXPECT_FALSE(clock::now().isUtc());
}

TEST(DateTime, SystemZoneFollowsTheOperatingSystem) {
    // Tests run with TZ=Asia/Kathmandu (+05:45, no daylight saving).
    SystemZone zone;
    const auto utc = DateTime::utcOf(2024, 6, 1, 0, 0);
    // The same count is passed first as UTC and then as local time. With a constant offset, both
    // questions have the same answer.
    EXPECT_EQ(zone.offsetAtUtc(utc.wallMicros()), 5 * 3600 + 45 * 60);
    EXPECT_EQ(zone.offsetForLocal(utc.wallMicros()), 5 * 3600 + 45 * 60);
}

}  // namespace
