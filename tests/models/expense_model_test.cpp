/*
 * Checks that an expense survives reading and writing unchanged, and which keys it can do without.
 * Both dates are required, the other keys have defaults, and a value of the wrong kind fails the
 * read with RecordReadError instead of being replaced by a default.
 */
#include <gtest/gtest.h>

#include "models/expense_model.h"

using namespace tallyvo;

namespace {

const char* const kExpense =
    R"({"id":"e1","businessId":"B1","title":"Van diesel","amount":3500.0,"category":"Fuel",)"
    R"("date":"2024-03-05T00:00:00.000","notes":"Balaju pump","supplierName":"Sajha",)"
    R"("paymentMode":"credit","relatedTo":"Vehicle","userId":"u1","userName":"Sita",)"
    R"("createdAt":"2024-03-05T18:40:00.000"})";

TEST(ExpenseModelTest, StoredMapReadsAndWritesBackUnchanged) {
    const Json stored = Json::parse(kExpense);
    EXPECT_EQ(dumpJson(ExpenseModel::fromJson(stored).toJson()), dumpJson(stored));
}

TEST(ExpenseModelTest, DatesAloneReadDefaultsAndMissingDatesFail) {
    // The whole number 12 is written as 12.0. The unparsable updatedAt does no harm because the
    // model neither reads nor writes that key.
    const ExpenseModel e = ExpenseModel::fromJson(
        Json::parse(R"({"date":"2024-03-05","createdAt":"2024-03-05","amount":12,"updatedAt":"x"})"));
    EXPECT_EQ(dumpJson(e.toJson()),
              R"({"id":"","businessId":"","title":"","amount":12.0,"category":"Other",)"
              R"("date":"2024-03-05T00:00:00.000","notes":"","supplierName":"",)"
              R"("paymentMode":"cash","relatedTo":"","userId":"","userName":"",)"
              R"("createdAt":"2024-03-05T00:00:00.000"})");

    // The first two records each lack one date. The last two have both, so their failure comes
    // from the text amount and the numeric category alone.
    for (const char* stored : {R"({"createdAt":"2024-03-05"})", R"({"date":"2024-03-05"})",
                               R"({"date":"2024-03-05","createdAt":"2024-03-05","amount":"12"})",
                               R"({"date":"2024-03-05","createdAt":"2024-03-05","category":4})"}) {
        SCOPED_TRACE(stored);
        EXPECT_THROW(ExpenseModel::fromJson(Json::parse(stored)), RecordReadError);
    }
}

}  // namespace
