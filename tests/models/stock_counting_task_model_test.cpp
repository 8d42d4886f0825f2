/*
 * Checks StockCountingTaskModel, which reads a counting task with its categories and counted
 * entries and writes it back. Categories can be stored as a list or as one comma-joined text; the
 * read accepts both and toJson writes both, deriving the text from the list. The task helper takes
 * parsed Json, so tests can pass texts or maps built in place. Status is lenient, while ids,
 * counts, dates and list elements are strict and raise RecordReadError.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/stock_counting_task_model.h"

using namespace tallyvo;

namespace {

const DateTime kStockCountingTaskNow = DateTime::local(2025, 1, 2, 3, 4, 5, 6);

// The category text must equal the list joined with ", ", because toJson rebuilds it from the
// list. Any other spacing would break the round trip.
const char* const kTask =
    R"({"id":"task1","businessId":"B1","categories":["Rice","Oil"],"category":"Rice, Oil",)"
    R"("stockType":"van","assignedToId":"u4","assignedToName":"Hari","status":"completed",)"
    R"("createdBy":"Owner","createdAt":"2024-03-05T09:00:00.000",)"
    R"("completedAt":"2024-03-05T16:30:00.250Z","entries":[)"
    R"({"productId":"p1","productName":"Rice","countedQty":38},)"
    R"({"productId":"p2","productName":"Oil","countedQty":0}]})";

StockCountingTaskModel task(const Json& stored) { return StockCountingTaskModel::fromJson(stored); }

TEST(StockCountingTaskModelTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(task(Json::parse(kTask)).toJson()), dumpJson(Json::parse(kTask)));
}

TEST(StockCountingTaskModelTest, BareDocumentReadsDefaultsWithCreationNow) {
    // Covers both texts in the loop: a missing and a null createdAt each take this time, while
    // completedAt stays null.
    clock::ScopedNow now(kStockCountingTaskNow);
    for (const char* stored : {R"({})", R"({"createdAt":null})"}) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(dumpJson(task(Json::parse(stored)).toJson()),
                  R"({"id":"","businessId":"","categories":[],"category":"","stockType":"godown",)"
                  R"("assignedToId":"","assignedToName":"","status":"pending","createdBy":"",)"
                  R"("createdAt":"2025-01-02T03:04:05.006","completedAt":null,"entries":[]})");
    }
}

// A list under categories wins, even an empty one. Otherwise the category text is used, and
// without usable text the result is an empty list.
TEST(StockCountingTaskModelTest, CategoriesComeFromTheListOrTheOlderJoinedText) {
    struct Case {
        const char* stored;
        std::vector<std::string> categories;
        const char* joined;
    };
    // "Rice,Oil ,,Sugar" is cut at the commas, each piece is trimmed and the blank one dropped,
    // leaving three names. Text without a comma is taken whole and untrimmed, so " Rice " keeps
    // its blanks and "" gives one empty name, whereas " , ," gives none.
    const Case cases[] = {
        {R"({"categories":["Rice","Oil"],"category":"Rice, Oil"})", {"Rice", "Oil"}, "Rice, Oil"},
        {R"({"categories":[],"category":"Rice"})", {}, ""},
        {R"({"category":"Rice,Oil ,,Sugar"})", {"Rice", "Oil", "Sugar"}, "Rice, Oil, Sugar"},
        {R"({"category":" Rice "})", {" Rice "}, " Rice "},
        {R"({"category":""})", {""}, ""},
        {R"({"category":" , ,"})", {}, ""},
        // Unicode blanks and the byte-order mark are trimmed like spaces.
        {"{\"category\":\"\u00a0Rice\ufeff,\u3000Oil\u2003\"}", {"Rice", "Oil"}, "Rice, Oil"},
        {"{\"category\":\"\u091a\u093e\u092e\u0932 , Oil\"}", {"\u091a\u093e\u092e\u0932", "Oil"},
         "\u091a\u093e\u092e\u0932, Oil"},
        {R"({"categories":"Rice","category":"Oil, Sugar"})", {"Oil", "Sugar"}, "Oil, Sugar"},
        {R"({"categories":null,"category":"Oil"})", {"Oil"}, "Oil"},
        {R"({"categories":{"a":"Rice"}})", {}, ""},
        {R"({"category":5})", {}, ""},
        {R"({"category":["Rice"]})", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const StockCountingTaskModel t = task(Json::parse(c.stored));
        EXPECT_EQ(t.categories, c.categories);
        // Older text is normalised on writing: "Rice,Oil ,,Sugar" comes back as "Rice, Oil, Sugar"
        // next to the matching list.
        const Json written = t.toJson();
        EXPECT_EQ(written["categories"], Json(c.categories));
        EXPECT_EQ(written["category"], c.joined);
    }
}

TEST(StockCountingTaskModelTest, StatusIsMatchedExactlyAndFallsBackToPending) {
    struct Case {
        Json stored;
        CountingTaskStatus status;
    };
    // Matching is case-sensitive, so "inprogress" is pending. Null and a flag are also pending
    // instead of failing the read.
    const Case cases[] = {
        {"inProgress", CountingTaskStatus::inProgress}, {"completed", CountingTaskStatus::completed},
        {"inprogress", CountingTaskStatus::pending},    {"pending", CountingTaskStatus::pending},
        {nullptr, CountingTaskStatus::pending},         {true, CountingTaskStatus::pending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(dumpJson(c.stored));
        EXPECT_EQ(task(Json{{"status", c.stored}}).status, c.status);
    }
}

TEST(StockCountingTaskModelTest, WrongKindsAndBadDatesFailTheRead) {
    // A null createdAt means now, but unreadable text or a number of milliseconds fails. A list
    // under categories must hold text throughout, so the 1 in the first case fails the read,
    // although a categories value that is not a list is merely passed over.
    const char* const cases[] = {
        R"({"categories":["Rice",1]})",
        R"({"createdAt":"not a date"})",
        R"({"createdAt":1709632800000})",
        R"({"completedAt":"later"})",
        R"({"entries":[{"countedQty":4.0}]})",
        R"({"entries":[{"countedQty":"4"}]})",
        R"({"entries":"none"})",
        R"({"entries":[3]})",
        R"({"stockType":null,"assignedToId":7})",
    };
    for (const char* stored : cases) {
        SCOPED_TRACE(stored);
        EXPECT_THROW(task(Json::parse(stored)), RecordReadError);
    }
    // An entry may omit its count, which then reads as 0 and is written out as 0, the same as a
    // counted zero.
    const StockCountingTaskModel t = task(Json::parse(R"({"entries":[{"productId":"p1"}]})"));
    ASSERT_EQ(t.entries.size(), 1u);
    EXPECT_EQ(t.entries[0].countedQty, 0);
    EXPECT_EQ(dumpJson(t.toJson()["entries"]), R"([{"productId":"p1","productName":"","countedQty":0}])");
}

TEST(StockCountingTaskModelTest, CopyWithStampsOnlyTheBusiness) {
    const StockCountingTaskModel original = task(Json::parse(kTask));
    // With nothing set, the copy must write the same text as the source, entries and categories
    // included.
    EXPECT_EQ(dumpJson(original.copyWith({}).toJson()), dumpJson(Json::parse(kTask)));
    Json expected = Json::parse(kTask);
    expected["businessId"] = "B4";
    EXPECT_EQ(dumpJson(original.copyWith({.businessId = "B4"}).toJson()), dumpJson(expected));
    EXPECT_EQ(original.businessId, "B1");
}

}  // namespace
