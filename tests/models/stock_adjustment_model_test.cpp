/*
 * Checks StockAdjustmentModel's reading, writing and copying of stock corrections. Two full
 * samples, one rejected and one pending, cover the approval fields both filled and null, and the
 * adjustment helper parses a text into a model. Further tests pin down which key must be present,
 * how an unknown status is treated, and what copyWith may change. Bad input is expected to raise
 * RecordReadError.
 */
#include <gtest/gtest.h>

#include "models/stock_adjustment_model.h"

using namespace tallyvo;

namespace {

// The newStock of -2 is deliberate test data: a negative count passes through reading and writing
// unchanged.
const char* const kRejected =
    R"({"id":"task1_p1","businessId":"B1","productId":"p1","productName":"Rice","oldStock":40,)"
    R"("newStock":-2,"reason":"Stock counting task: Rice, Oil","adjustedBy":"Hari",)"
    R"("updatedAt":"2024-03-05T10:00:00.000","type":"van","salesmanId":"u7","status":"rejected",)"
    R"("approvedBy":"Owner","approvedAt":"2024-03-06T08:00:00.000Z","rejectionReason":"recount"})";

const char* const kPending =
    R"({"id":"a2","businessId":"","productId":"p2","productName":"Oil","oldStock":0,)"
    R"("newStock":12,"reason":"found a carton","adjustedBy":"Unknown",)"
    R"("updatedAt":"2024-03-05T10:00:00.000","type":"godown","salesmanId":null,"status":"pending",)"
    R"("approvedBy":null,"approvedAt":null,"rejectionReason":null})";

StockAdjustmentModel adjustment(const char* text) {
    return StockAdjustmentModel::fromJson(Json::parse(text));
}

TEST(StockAdjustmentModelTest, StoredMapReadsAndWritesBackUnchanged) {
    for (const char* text : {kRejected, kPending}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(dumpJson(adjustment(text).toJson()), dumpJson(Json::parse(text)));
    }
    // A stored null gives an empty optional, and toJson writes it back as null instead of leaving
    // the key out.
    EXPECT_FALSE(adjustment(kPending).approvedAt.has_value());
}

TEST(StockAdjustmentModelTest, OnlyUpdatedAtIsRequired) {
    // Defaults seen here are "godown" for type, "pending" for status, 0 for both counts and null
    // for the approval fields. The bare date is written back as midnight with milliseconds.
    EXPECT_EQ(dumpJson(adjustment(R"({"updatedAt":"2024-03-05"})").toJson()),
              R"({"id":"","businessId":"","productId":"","productName":"","oldStock":0,)"
              R"("newStock":0,"reason":"","adjustedBy":"","updatedAt":"2024-03-05T00:00:00.000",)"
              R"("type":"godown","salesmanId":null,"status":"pending","approvedBy":null,)"
              R"("approvedAt":null,"rejectionReason":null})");

    // There is no fallback to the current time here, so a missing, null or unreadable updatedAt
    // ends the read. The optional approvedAt may be absent, but unreadable text in it also fails,
    // and counts must be JSON integers: 5.0 is refused.
    const char* const cases[] = {
        R"({})",
        R"({"updatedAt":null})",
        R"({"updatedAt":"today"})",
        R"({"updatedAt":"2024-03-05","oldStock":5.0})",
        R"({"updatedAt":"2024-03-05","newStock":"5"})",
        R"({"updatedAt":"2024-03-05","approvedAt":"tomorrow"})",
        R"({"updatedAt":"2024-03-05","type":1})",
    };
    for (const char* stored : cases) {
        SCOPED_TRACE(stored);
        EXPECT_THROW(adjustment(stored), RecordReadError);
    }
}

TEST(StockAdjustmentModelTest, StatusIsMatchedExactlyAndFallsBackToPending) {
    struct Case {
        const char* stored;
        AdjustmentStatus status;
    };
    // Unlike type, where the number 1 throws, a status of the wrong kind quietly becomes pending.
    // Case matters too: "Approved" is not approved.
    const Case cases[] = {
        {R"({"updatedAt":"2024-03-05","status":"approved"})", AdjustmentStatus::approved},
        {R"({"updatedAt":"2024-03-05","status":"rejected"})", AdjustmentStatus::rejected},
        {R"({"updatedAt":"2024-03-05","status":"Approved"})", AdjustmentStatus::pending},
        {R"({"updatedAt":"2024-03-05","status":1})", AdjustmentStatus::pending},
        {R"({"updatedAt":"2024-03-05","status":null})", AdjustmentStatus::pending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(adjustment(c.stored).status, c.status);
    }
}

TEST(StockAdjustmentModelTest, CopyWithStampsOnlyTheBusiness) {
    const StockAdjustmentModel original = adjustment(kPending);
    // An empty argument must yield an equal copy, so fields left unset mean "keep the current
    // value".
    EXPECT_EQ(dumpJson(original.copyWith({}).toJson()), dumpJson(Json::parse(kPending)));
    // The expected map differs from the sample in one key, so a change to any other written field
    // would show up in the comparison.
    Json expected = Json::parse(kPending);
    expected["businessId"] = "B3";
    EXPECT_EQ(dumpJson(original.copyWith({.businessId = "B3"}).toJson()), dumpJson(expected));
    // copyWith returns a new model and leaves its source untouched.
    EXPECT_EQ(original.businessId, "");
}

}  // namespace
