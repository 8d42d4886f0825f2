/*
 * Checks how a notification is read from a stored JSON map and written back. Missing keys get
 * defaults and an unreadable creation time becomes the current time, but the other fields tested
 * with a wrong kind make fromJson throw RecordReadError. The fixture fixes both zone and clock, so
 * local times and the fallback time come out the same on any machine.
 */
#include <gtest/gtest.h>

#include <memory>

#include "models/app_notification.h"

using namespace tallyvo;

namespace {

const DateTime kAppNotificationNow = DateTime::local(2025, 4, 14, 9, 30, 0, 250);
// 20,700 seconds, or 5 h 45 min: 04:15 UTC is 10:00 local in these tests.
constexpr std::int64_t kNepalOffset = 5 * 3600 + 45 * 60;

class AppNotificationTest : public ::testing::Test {
protected:
    clock::ScopedZone zone_{std::make_shared<FixedZone>(kNepalOffset)};
    clock::ScopedNow now_{kAppNotificationNow};
};

// createdAt holds whole microseconds (123456000 ns), so nothing is lost on the way through
// DateTime. The data map mixes text, real, list, timestamp and null to show that nested values
// survive as they are.
Json stored() {
    return Json{
        {"id", "n1"},
        {"title", "New sale"},
        {"body", "INV-0042 · रु 1,200"},
        {"category", "sale"},
        {"isRead", true},
        {"createdAt", makeTimestamp(Timestamp{1709612100, 123456000})},
        {"data", Json{{"saleId", "s42"},
                      {"amount", 1200.0},
                      {"lines", Json::array({1, 2})},
                      {"at", makeTimestamp(Timestamp{1709612100, 0})},
                      {"extra", nullptr}}},
    };
}

TEST_F(AppNotificationTest, StoredMapReadsAndWritesBackUnchanged) {
    const Json map = stored();
    EXPECT_EQ(dumpJson(AppNotification::fromJson(map, "n1").toJson()), dumpJson(map));
}

TEST_F(AppNotificationTest, DocumentIdentifierWinsOverStoredId) {
    const AppNotification n = AppNotification::fromJson(stored(), "doc-7");
    EXPECT_EQ(n.id, "doc-7");
    EXPECT_EQ(n.toJson()["id"], "doc-7");
    // With no stored id to override, the argument alone supplies it.
    EXPECT_EQ(AppNotification::fromJson(Json::object(), "doc-8").id, "doc-8");
}

TEST_F(AppNotificationTest, EmptyDocumentReadsUnreadWithEmptyTextsAndData) {
    const AppNotification n = AppNotification::fromJson(Json::object(), "n1");
    EXPECT_EQ(n.title, "");
    EXPECT_EQ(n.body, "");
    EXPECT_EQ(n.category, "");
    EXPECT_FALSE(n.isRead);
    EXPECT_EQ(n.createdAt, kAppNotificationNow);
    EXPECT_TRUE(n.data.is_object());
    EXPECT_TRUE(n.data.empty());
}

TEST_F(AppNotificationTest, CreatedAtReadsTimestampOrTextAndNeverFails) {
    const DateTime tenLocal = DateTime::local(2024, 3, 5, 10);
    struct Case {
        const char* label;
        Json value;  // discarded (key left out) when label starts with "missing"
        DateTime expected;
    };
    // 1709612100 is 04:15 UTC, so 10:00 local. Of 123456789 ns, 123 ms and 456 µs are kept and the
    // last 789 ns dropped. The number 20240305 is read by its digits as year, month and day, while
    // 1.5 falls back to the clock.
    const Case cases[] = {
        {"timestamp", makeTimestamp(Timestamp{1709612100, 0}), tenLocal},
        {"timestamp with nanoseconds", makeTimestamp(Timestamp{1709612100, 123456789}),
         DateTime::local(2024, 3, 5, 10, 0, 0, 123, 456)},
        {"local text", "2024-03-05T10:00:00.000", tenLocal},
        {"utc text", "2024-03-05T04:15:00Z", DateTime::utcOf(2024, 3, 5, 4, 15)},
        {"date-like number", 20240305, DateTime::local(2024, 3, 5)},
        {"missing", nullptr, kAppNotificationNow},
        {"null", nullptr, kAppNotificationNow},
        {"text no date", "yesterday", kAppNotificationNow},
        {"flag", true, kAppNotificationNow},
        {"map", Json{{"seconds", 1709612100}}, kAppNotificationNow},
        {"real", 1.5, kAppNotificationNow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Json map = Json::object();
        // Just the exact label "missing" leaves the key out; the "null" case stores an explicit
        // null. Both must give the current time.
        if (std::string_view(c.label) != "missing") map["createdAt"] = c.value;
        const AppNotification n = AppNotification::fromJson(map, "n1");
        EXPECT_EQ(n.createdAt, c.expected);
        EXPECT_EQ(n.createdAt.isUtc(), c.expected.isUtc());
    }
}

TEST_F(AppNotificationTest, CreatedAtIsWrittenAsTimestampOfTheSameInstant) {
    const DateTime utc = DateTime::utcOf(2024, 3, 5, 4, 15, 0, 5, 7);
    AppNotification n;
    n.createdAt = utc;
    const Json written = n.toJson();
    ASSERT_TRUE(isTimestamp(written["createdAt"]));
    // 5 ms and 7 µs make 5,007 µs, or 5,007,000 ns. The timestamp keeps no zone, so the UTC value
    // reads back as local 10:00 with the same epoch microseconds.
    EXPECT_EQ(*timestampOf(written["createdAt"]), (Timestamp{1709612100, 5007000}));

    const AppNotification back = AppNotification::fromJson(written, "n1");
    EXPECT_FALSE(back.createdAt.isUtc());
    EXPECT_EQ(back.createdAt, DateTime::local(2024, 3, 5, 10, 0, 0, 5, 7));
    EXPECT_EQ(back.createdAt.toEpochMicros(), utc.toEpochMicros());
}

// A present value of the wrong kind is not converted, not even the text "true" for a flag. Null
// data, checked last, reads as an empty map instead.
TEST_F(AppNotificationTest, FieldsOfTheWrongKindFailTheRead) {
    const Json cases[] = {
        Json{{"title", 5}},
        Json{{"body", Json::array({"x"})}},
        Json{{"category", false}},
        Json{{"isRead", "true"}},
        Json{{"data", Json::array({1, 2})}},
        Json{{"data", "saleId=s42"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(dumpJson(c));
        EXPECT_THROW(AppNotification::fromJson(c, "n1"), RecordReadError);
    }
    EXPECT_TRUE(AppNotification::fromJson(Json{{"data", nullptr}}, "n1").data.empty());
}

}  // namespace
