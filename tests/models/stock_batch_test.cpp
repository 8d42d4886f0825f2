/*
 * Checks that StockBatch reads a stored purchase batch and writes it back unchanged, that absent
 * quantities and costs become zero, and that the two dates are mandatory. The batch helper parses
 * each text, and failed reads must throw RecordReadError.
 */
#include <gtest/gtest.h>

#include "models/stock_batch.h"

using namespace tallyvo;

namespace {

const char* const kBatch =
    R"({"id":"pu1_p1","businessId":"B1","productId":"p1","purchaseId":"pu1",)"
    R"("purchaseDate":"2024-03-05T00:00:00.000","originalQty":250.0,"remainingQty":17.5,)"
    R"("landedCostPerUnit":69.123,"createdAt":"2024-03-05T14:22:10.500123"})";

StockBatch batch(const char* text) { return StockBatch::fromJson(Json::parse(text)); }

TEST(StockBatchTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(batch(kBatch).toJson()), dumpJson(Json::parse(kBatch)));
}

TEST(StockBatchTest, QuantitiesDefaultToZeroAndDatesAreRequired) {
    // The whole number 50 is accepted for a fractional quantity and comes back as 50.0, so an
    // integer in storage changes form after one read and write.
    const StockBatch b = batch(R"({"purchaseDate":"2024-03-05","createdAt":"2024-03-05","originalQty":50})");
    EXPECT_EQ(b.remainingQty, 0.0);
    EXPECT_EQ(dumpJson(b.toJson()),
              R"({"id":"","businessId":"","productId":"","purchaseId":"",)"
              R"("purchaseDate":"2024-03-05T00:00:00.000","originalQty":50.0,"remainingQty":0.0,)"
              R"("landedCostPerUnit":0.0,"createdAt":"2024-03-05T00:00:00.000"})");

    // The first three texts lack a usable purchaseDate or createdAt. The last has both, so its
    // failure comes from the quoted remainingQty alone.
    for (const char* stored : {R"({"createdAt":"2024-03-05"})",
                               R"({"purchaseDate":null,"createdAt":"2024-03-05"})",
                               R"({"purchaseDate":"2024-03-05"})",
                               R"({"purchaseDate":"2024-03-05","createdAt":"2024-03-05","remainingQty":"3"})"}) {
        SCOPED_TRACE(stored);
        EXPECT_THROW(batch(stored), RecordReadError);
    }
}

}  // namespace
