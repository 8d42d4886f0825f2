/*
 * Pins down the shared rules that turn JSON values into typed fields and back. A table runs each
 * read rule against a missing key, a null, a value of the right kind and one of the wrong kind,
 * and compares the outcome as text. Separate tests then cover what the table cannot show: bad
 * elements inside lists, number limits, alternative keys, enumeration names, timestamps and
 * writing. Rules that fall back to the current time depend on the clock being pinned first, and
 * expected local times on the zone being fixed.
 */
#include <gtest/gtest.h>

#include <functional>

#include "models/enums.h"
#include "models/record_json.h"

using namespace tallyvo;

namespace {

// The last argument is one microsecond. It makes the written form carry six fractional digits, so
// a fallback that lost its microseconds would not match.
const DateTime kRecordJsonNow = DateTime::local(2026, 12, 14, 7, 0, 0, 0, 1);

// What a rule gives for one stored value: the written form of the result, or
// "FAIL" when the read fails.
using Rule = std::function<Json(const Json& map)>;

// Reduces a result and a failure to one comparable text. A stored text FAIL would be dumped with
// quotes, so it cannot be confused with the marker. Other exception types are not caught here and
// fail the test.
std::string outcome(const Rule& rule, const Json& map) {
    try {
        return dumpJson(rule(map));
    } catch (const RecordReadError&) {
        return "FAIL";
    }
}

// Lets optional results go through the same Rule signature as plain ones, with an empty optional
// shown as null.
template <class T>
Json optJson(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// One row of the table. The two value fields are JSON source pasted into a map, so a text value
// needs its own quotes inside the literal; the three outcome fields are compared with what outcome
// returns.
struct RuleCase {
    const char* name;
    Rule rule;
    const char* rightValue;  // JSON text of a value of the field's kind
    const char* wrongValue;  // JSON text of a value of another kind
    const char* missing;     // outcome for a missing key (and for null)
    const char* right;       // outcome for the right kind
    const char* wrong;       // outcome for the wrong kind
};

class RuleTable : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTable, MissingNullRightAndWrongKind) {
    // Must be in place before the rules run: the date rules that default to the current time would
    // otherwise give a different text on every run.
    clock::ScopedNow pin(kRecordJsonNow);
    const auto& c = GetParam();
    const Json missing = Json::object();
    const Json null = Json::parse(R"({"k":null})");
    // The row's text becomes the value of the single key k; for the first row this parses
    // {"k":"a"}.
    const Json right = Json::parse(std::string(R"({"k":)") + c.rightValue + "}");
    const Json wrong = Json::parse(std::string(R"({"k":)") + c.wrongValue + "}");
    EXPECT_EQ(outcome(c.rule, missing), c.missing) << c.name << " missing";
    // Null shares the expectation of a missing key, which fixes the rule that both are treated
    // alike.
    EXPECT_EQ(outcome(c.rule, null), c.missing) << c.name << " null";
    EXPECT_EQ(outcome(c.rule, right), c.right) << c.name << " right kind";
    EXPECT_EQ(outcome(c.rule, wrong), c.wrong) << c.name << " wrong kind";
}

// The dumped form of kRecordJsonNow, quotes included, because outcome returns JSON text.
const char* kNowText = "\"2026-12-14T07:00:00.000001\"";

// Rows to compare with care: whole rejects 5.0 although its value is integral, while real takes
// 120 and gives 120.0. With a value of the wrong kind most rules fail, but timestampDate gives the
// current time, enumByName its fallback and the WhenList rule an empty list. The flag map and real
// map rows store their keys out of alphabetical order to show that the order is kept.
INSTANTIATE_TEST_SUITE_P(
    Rules, RuleTable,
    ::testing::Values(
        RuleCase{"text required", [](const Json& m) { return Json(read::text(m, "k")); }, R"("a")", "1",
                 "FAIL", R"("a")", "FAIL"},
        RuleCase{"text default", [](const Json& m) { return Json(read::text(m, "k", "d")); }, R"("a")",
                 "true", R"("d")", R"("a")", "FAIL"},
        RuleCase{"text optional", [](const Json& m) { return optJson(read::optText(m, "k")); }, R"("a")",
                 "[]", "null", R"("a")", "FAIL"},
        RuleCase{"whole required", [](const Json& m) { return Json(read::whole(m, "k")); }, "-7", "5.0",
                 "FAIL", "-7", "FAIL"},
        RuleCase{"whole default", [](const Json& m) { return Json(read::whole(m, "k", 3)); }, "12",
                 R"("12")", "3", "12", "FAIL"},
        RuleCase{"whole optional", [](const Json& m) { return optJson(read::optWhole(m, "k")); }, "12",
                 "1.5", "null", "12", "FAIL"},
        RuleCase{"real required", [](const Json& m) { return Json(read::real(m, "k")); }, "120", R"("120")",
                 "FAIL", "120.0", "FAIL"},
        RuleCase{"real default", [](const Json& m) { return Json(read::real(m, "k", 0.0)); }, "2.5",
                 R"("120")", "0.0", "2.5", "FAIL"},
        RuleCase{"real optional", [](const Json& m) { return optJson(read::optReal(m, "k")); }, "3",
                 "false", "null", "3.0", "FAIL"},
        RuleCase{"flag required", [](const Json& m) { return Json(read::flag(m, "k")); }, "true", "1",
                 "FAIL", "true", "FAIL"},
        RuleCase{"flag default", [](const Json& m) { return Json(read::flag(m, "k", true)); }, "false",
                 R"("false")", "true", "false", "FAIL"},
        RuleCase{"flag optional", [](const Json& m) { return optJson(read::optFlag(m, "k")); }, "false",
                 "0", "null", "false", "FAIL"},
        RuleCase{"required date", [](const Json& m) { return Json(read::requiredDate(m, "k").toIso()); },
                 R"("2024-03-05")", "20240305", "FAIL", R"("2024-03-05T00:00:00.000")", "FAIL"},
        RuleCase{"optional date",
                 [](const Json& m) { return write::date(read::optionalDate(m, "k")); },
                 R"("2024-03-05T10:00:00Z")", "{}", "null", R"("2024-03-05T10:00:00.000Z")", "FAIL"},
        RuleCase{"strict date or now",
                 [](const Json& m) { return Json(read::strictDateOrNow(m, "k").toIso()); },
                 R"("2024-03-05")", "1", kNowText, R"("2024-03-05T00:00:00.000")", "FAIL"},
        RuleCase{"lenient date", [](const Json& m) { return Json(read::lenientDate(m, "k").toIso()); },
                 R"("2024-03-05")", "1", kNowText, R"("2024-03-05T00:00:00.000")", "FAIL"},
        RuleCase{"lenient optional date",
                 [](const Json& m) { return write::date(read::lenientOptionalDate(m, "k")); },
                 R"("2024-03-05")", "true", "null", R"("2024-03-05T00:00:00.000")", "FAIL"},
        RuleCase{"timestamp date", [](const Json& m) { return Json(read::timestampDate(m, "k").toIso()); },
                 R"("2024-03-05")", "true", kNowText, R"("2024-03-05T00:00:00.000")", kNowText},
        RuleCase{"name fallback",
                 [](const Json& m) { return write::enumeration(read::enumByName<PaymentStatus>(m, "k")); },
                 R"("partial")", "2", R"("credit")", R"("partial")", R"("credit")"},
        RuleCase{"lower-cased name",
                 [](const Json& m) { return write::enumeration(read::enumByLowerName<UserRole>(m, "k")); },
                 R"("OWNER")", "2", R"("salesman")", R"("owner")", "FAIL"},
        RuleCase{"salary status",
                 [](const Json& m) { return write::enumeration(read::salaryStatus(m, "k")); }, R"("Paid")",
                 "1", R"("due")", R"("paid")", "FAIL"},
        RuleCase{"text list required",
                 [](const Json& m) { return Json(read::textList(m, "k", read::ListRule::Required)); },
                 R"(["a","b"])", R"("a")", "FAIL", R"(["a","b"])", "FAIL"},
        RuleCase{"text list default empty",
                 [](const Json& m) { return Json(read::textList(m, "k", read::ListRule::DefaultEmpty)); },
                 R"(["a"])", R"({"a":1})", "[]", R"(["a"])", "FAIL"},
        RuleCase{"text list when a list",
                 [](const Json& m) { return Json(read::textList(m, "k", read::ListRule::WhenList)); },
                 R"(["a"])", R"("a")", "[]", R"(["a"])", "[]"},
        RuleCase{"whole list",
                 [](const Json& m) { return Json(read::wholeList(m, "k", read::ListRule::DefaultEmpty)); },
                 "[1,2]", "3", "[]", "[1,2]", "FAIL"},
        RuleCase{"flag map", [](const Json& m) { return write::flagMap(read::flagMap(m, "k", true)); },
                 R"({"b":true,"a":false})", "[true]", "{}", R"({"b":true,"a":false})", "FAIL"},
        RuleCase{"required flag map",
                 [](const Json& m) { return write::flagMap(read::flagMap(m, "k", false)); },
                 R"({"a":true})", "true", "FAIL", R"({"a":true})", "FAIL"},
        RuleCase{"real map", [](const Json& m) { return write::realMap(read::realMap(m, "k", true)); },
                 R"({"p2":3,"p1":2.5})", R"("x")", "{}", R"({"p2":3.0,"p1":2.5})", "FAIL"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "lower-cased
        // name" becomes lower_cased_name. Row names must also stay distinct after the replacement.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ' || ch == '-') ch = '_';
        return n;
    });

// The current time stands in for an absent value only; text that is present but unreadable is an
// error.
TEST(ReadRules, StrictDateOrNowStillFailsOnUnparsableText) {
    EXPECT_THROW(read::strictDateOrNow(Json::parse(R"({"k":"soon"})"), "k"), RecordReadError);
}

// WhenList forgives a value that is not a list, yet once it has a list its elements are checked
// like those of the other rules. In the w list, 2.5 fails because a whole-number list takes no
// reals.
TEST(ReadRules, ElementsOfTheWrongKindFailTheList) {
    const Json m = Json::parse(R"({"t":["a",1],"w":[1,2.5],"f":{"a":1},"r":{"a":"1"}})");
    EXPECT_THROW(read::textList(m, "t", read::ListRule::WhenList), RecordReadError);
    EXPECT_THROW(read::wholeList(m, "w", read::ListRule::Required), RecordReadError);
    EXPECT_THROW(read::flagMap(m, "f", true), RecordReadError);
    EXPECT_THROW(read::realMap(m, "r", true), RecordReadError);
}

TEST(ReadRules, WholeNumbersOutsideSigned64BitsFail) {
    // The first number is 2^64 - 1, which fits only an unsigned 64-bit integer; the second is 2^63
    // - 1, the largest signed one.
    const Json m = Json::parse(R"({"big":18446744073709551615,"max":9223372036854775807})");
    EXPECT_THROW(read::whole(m, "big"), RecordReadError);
    EXPECT_EQ(read::whole(m, "max"), INT64_MAX);
    // The same value is accepted as a real, at the precision a double has; the literal on the
    // right is rounded in the same way.
    EXPECT_DOUBLE_EQ(read::real(m, "big"), 18446744073709551615.0);
}

// The first key wins when it holds a value. The default, or the failure where no default is given,
// comes into play only after both keys have been tried.
TEST(ReadRules, AlternativeKeyIsReadOnlyWhenTheFirstIsMissingOrNull) {
    const Json both = Json::parse(R"({"a":"first","b":"second"})");
    const Json nullFirst = Json::parse(R"({"a":null,"b":"second"})");
    const Json neither = Json::parse(R"({"c":"x"})");
    const Json wrongAlt = Json::parse(R"({"b":5})");
    EXPECT_EQ(read::text(both, {"a", "b"}), "first");
    EXPECT_EQ(read::text(nullFirst, {"a", "b"}), "second");
    EXPECT_EQ(read::text(neither, {"a", "b"}, "d"), "d");
    EXPECT_THROW(read::text(neither, {"a", "b"}), RecordReadError);
    // A try block is used instead of EXPECT_THROW because the caught error is examined: it must
    // name b, the key that held the bad value, not the first key in the list.
    try {
        read::text(wrongAlt, {"a", "b"});
        FAIL() << "wrong kind under the alternative key must fail";
    } catch (const RecordReadError& e) {
        EXPECT_EQ(e.key(), "b");
    }
}

TEST(ReadRules, ErrorNamesTheKeyAndReadingNeverChangesTheMap) {
    // The stored 5.0 is a real, so whole refuses it instead of converting it to 5.
    const Json m = Json::parse(R"({"godownStock":5.0})");
    const std::string before = dumpJson(m);
    try {
        read::whole(m, "godownStock");
        FAIL() << "a real in a whole-number field must fail";
    } catch (const RecordReadError& e) {
        EXPECT_EQ(e.key(), "godownStock");
        EXPECT_NE(std::string(e.what()).find("godownStock"), std::string::npos);
    }
    // Compares with the dump taken before the failed read, so a reader that inserted or converted
    // a value on the way would be caught.
    EXPECT_EQ(dumpJson(m), before);
    // A container that is not a map raises the same error type, so callers need only one handler.
    EXPECT_THROW(read::text(Json::array(), "k"), RecordReadError);
}

// enumByName compares letter for letter and returns a fixed fallback for each enumeration: credit,
// pending and loading here. enumByLowerName lowers the stored text first, so Driver matches
// driver, and an unknown name such as cook gives other.
TEST(ReadRules, EnumerationsMatchExactlyAndFallBack) {
    auto status = [](const char* text) {
        return read::enumByName<PaymentStatus>(Json::parse(text), "status");
    };
    EXPECT_EQ(status(R"({"status":"paid"})"), PaymentStatus::paid);
    EXPECT_EQ(status(R"({"status":"Credit"})"), PaymentStatus::credit);
    // This is the telling case for letter case: Paid does not match paid and gives credit. The
    // Credit line above would pass with either kind of comparison.
    EXPECT_EQ(status(R"({"status":"Paid"})"), PaymentStatus::credit);
    EXPECT_EQ(read::enumByName<CountingTaskStatus>(Json::parse(R"({"s":"inProgress"})"), "s"),
              CountingTaskStatus::inProgress);
    EXPECT_EQ(read::enumByName<CountingTaskStatus>(Json::parse(R"({"s":"inprogress"})"), "s"),
              CountingTaskStatus::pending);
    // The stored name carries the trailing underscore of the enumerator. Plain return is therefore
    // unknown and reads as loading, so renaming the enumerator would change how stored records are
    // read.
    EXPECT_EQ(read::enumByName<VanTransactionType>(Json::parse(R"({"t":"return_"})"), "t"),
              VanTransactionType::return_);
    EXPECT_EQ(read::enumByName<VanTransactionType>(Json::parse(R"({"t":"return"})"), "t"),
              VanTransactionType::loading);
    EXPECT_EQ(read::enumByLowerName<StaffRole>(Json::parse(R"({"r":"Driver"})"), "r"), StaffRole::driver);
    EXPECT_EQ(read::enumByLowerName<StaffRole>(Json::parse(R"({"r":"cook"})"), "r"), StaffRole::other);
    EXPECT_EQ(enumName(VanTransactionType::return_), "return_");
    EXPECT_EQ(enumName(CountingTaskStatus::inProgress), "inProgress");
}

TEST(ReadRules, TimestampDateAcceptsTextMillisecondsAndCloudTimestamps) {
    // An offset of 5 h 45 min. The instant 1709612100 s is 04:15 UTC on 5 March 2024, which this
    // zone shows as 10:00.
    clock::ScopedZone zone(std::make_shared<FixedZone>(5 * 3600 + 45 * 60));
    clock::ScopedNow pin(kRecordJsonNow);
    Json m = Json::object();
    m["ms"] = 1709612100000LL;
    // The nanoseconds 123456789 are cut to 123456 microseconds, as the expected text below shows.
    m["ts"] = makeTimestamp(Timestamp{1709612100, 123456789});
    m["bad"] = "not a date";
    // One millisecond past the accepted limit of 8.64e15 ms, which is 100 million days from 1970.
    // The edge value sits exactly on the limit on the negative side.
    m["huge"] = 8'640'000'000'000'001LL;
    m["edge"] = -8'640'000'000'000'000LL;
    m["real"] = 1.5;
    EXPECT_EQ(read::timestampDate(m, "ms").toIso(), "2024-03-05T10:00:00.000");
    EXPECT_EQ(read::timestampDate(m, "ts").toIso(), "2024-03-05T10:00:00.123456");
    EXPECT_EQ(read::timestampDate(m, "bad"), kRecordJsonNow);
    EXPECT_EQ(read::timestampDate(m, "real"), kRecordJsonNow);
    // A whole number out of range is an error, unlike unreadable text or a real, which give the
    // current time.
    EXPECT_THROW(read::timestampDate(m, "huge"), RecordReadError);
    EXPECT_NO_THROW(read::timestampDate(m, "edge"));
}

TEST(RecordMap, TimestampValueIsDistinctFromTextAndRoundTrips) {
    // A zero offset makes the local text below equal to UTC.
    clock::ScopedZone zone(std::make_shared<FixedZone>(0));
    // Seconds may be negative while nanoseconds count forward from them, so this is one nanosecond
    // before 1970.
    const Timestamp ts{-1, 999'999'999};
    const Json v = makeTimestamp(ts);
    EXPECT_TRUE(isTimestamp(v));
    EXPECT_FALSE(isTimestamp(Json("2024-03-05")));
    // Being binary is not enough to count as a timestamp; these plain bytes are refused.
    EXPECT_FALSE(isTimestamp(Json::binary({1, 2, 3})));
    EXPECT_EQ(timestampOf(v), ts);
    EXPECT_FALSE(timestampOf(Json(5)).has_value());
    // Nanoseconds are cut to microseconds (floor, also before 1970).
    EXPECT_EQ(ts.toDateTime()->toIso(), "1969-12-31T23:59:59.999999");
    // A DateTime has microsecond precision, so its 42 microseconds survive the trip through a
    // timestamp; finer digits would be cut.
    const auto d = DateTime::local(2024, 3, 5, 10, 0, 0, 0, 42);
    EXPECT_EQ(timestampOf(makeTimestamp(d))->toDateTime(), d);
}

// The value 2 is written once as a real and once as a whole number, giving 2.0 and 2. Keys appear
// in the order of insertion, z before a, and are not sorted.
TEST(RecordMap, WritingKeepsKindsOrderAndNeverThrows) {
    Json m = Json::object();
    m["z"] = write::real(2);
    m["a"] = std::int64_t{2};
    m["n"] = write::opt(std::optional<std::string>{});
    m["d"] = write::date(DateTime::local(2024, 3, 5));
    // These bytes are not valid UTF-8. The dump must put a replacement character in place of each
    // one, since a strict JSON dump throws on such text.
    m["bad"] = std::string("\xff\xfe");
    EXPECT_EQ(dumpJson(m), R"({"z":2.0,"a":2,"n":null,"d":"2024-03-05T00:00:00.000","bad":"��"})");
}

}  // namespace

// Exercises makeRoom, which reserves space in a map ahead of adding members. The reservation must
// not alter the contents, including the nested list.
TEST(RecordJsonWriteTest, RoomMadeInAMapKeepsItsMembersAndTheirOrder) {
    Json sale = {{"id", "s1"}, {"lineItems", Json::array({{{"productId", "p1"}, {"quantity", 2}}})}, {"total", 5.5}};
    const Json before = sale;
    write::makeRoom(sale, 2);
    // Three members plus room for two gives at least 5. Reading capacity relies on the map type
    // storing its members in a vector-like sequence.
    EXPECT_GE(sale.get_ptr<Json::object_t*>()->capacity(), 5u);
    EXPECT_EQ(sale.dump(), before.dump());
    sale["owedAmount"] = 1.0;
    EXPECT_EQ(sale.dump(), R"({"id":"s1","lineItems":[{"productId":"p1","quantity":2}],"total":5.5,"owedAmount":1.0})");
    // A value that is not a map has nothing to reserve and must be left as it is.
    Json text = "not a map";
    write::makeRoom(text, 3);
    EXPECT_EQ(text, "not a map");
}
