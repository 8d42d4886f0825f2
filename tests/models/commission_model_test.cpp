/*
 * Checks how a commission record is read from JSON, written back and copied. Most tests start from
 * the full record in kCommission and use fixtureWith to change or drop keys, so a different result
 * traces to that change. Some fields have a fallback, such as the status and the pending amount;
 * others, such as the total, the sale date and the product map, make fromJson throw
 * RecordReadError.
 */
#include <gtest/gtest.h>

#include "models/commission_model.h"

using namespace tallyvo;

namespace {

// The total of 12.5 is 5.0 paid plus 7.5 pending. Pending differs from the total so that a
// fallback to 12.5 can be told from the stored 7.5. The dates mix local and Z text with three and
// six fraction digits, and each form must survive a round trip.
const char* const kCommission =
    R"({"id":"c1","businessId":"B1","salesId":"s1","invoiceNumber":"INV-0042",)"
    R"("salesmanId":"u7","salesmanName":"Ram","saleDate":"2024-03-05T10:00:00.000",)"
    R"("productCommissions":{"p1":12.5,"p2":0.0},"totalCommission":12.5,)"
    R"("paidCommission":5.0,"pendingCommission":7.5,"status":"partial",)"
    R"("profitMarginMet":false,"createdAt":"2024-03-05T10:00:01.250500",)"
    R"("lastPaymentDate":"2024-03-20T04:15:00.000Z","commissionableAmount":1000.0,)"
    R"("nonCommissionableAmount":250.75})";

CommissionModel commission(const Json& stored) { return CommissionModel::fromJson(stored); }

// The fixture with some keys replaced (null value) or removed (absent key).
Json fixtureWith(std::initializer_list<std::pair<const char*, Json>> changes,
                 std::initializer_list<const char*> removed = {}) {
    // Parsed anew on each call, so changes never reach another case. Removal follows replacement:
    // a key in both lists ends up absent.
    Json m = Json::parse(kCommission);
    for (const auto& [key, value] : changes) m[key] = value;
    for (const char* key : removed) m.erase(key);
    return m;
}

TEST(CommissionModelTest, StoredMapReadsAndWritesBackUnchanged) {
    const char* const fixtures[] = {
        kCommission,
        R"({"id":"c2","businessId":"","salesId":"s2","invoiceNumber":"LOCAL-1709632800000",)"
        R"("salesmanId":"u7","salesmanName":"Ram","saleDate":"2024-03-05T00:00:00.000",)"
        R"("productCommissions":{},"totalCommission":0.0,"paidCommission":0.0,)"
        R"("pendingCommission":0.0,"status":"forfeited","profitMarginMet":true,)"
        R"("createdAt":"2024-03-05T10:00:00.000","lastPaymentDate":null,)"
        R"("commissionableAmount":0.0,"nonCommissionableAmount":0.0})",
    };
    for (const char* text : fixtures) {
        SCOPED_TRACE(text);
        // Both sides go through dumpJson, so spacing in the fixture text does not count.
        EXPECT_EQ(dumpJson(commission(Json::parse(text)).toJson()), dumpJson(Json::parse(text)));
    }
}

TEST(CommissionModelTest, AmountsDefaultAndPendingFollowsTheTotal) {
    // With the total alone stored, pending takes 120 and the other amounts 0. The whole number 120
    // is written back as 120.0 because amounts are held as reals.
    const CommissionModel older = commission(fixtureWith(
        {{"totalCommission", 120}},
        {"paidCommission", "pendingCommission", "commissionableAmount", "nonCommissionableAmount"}));
    EXPECT_EQ(older.pendingCommission, 120.0);
    EXPECT_EQ(older.paidCommission, 0.0);
    const Json written = older.toJson();
    EXPECT_EQ(dumpJson(written["totalCommission"]), "120.0");
    EXPECT_EQ(dumpJson(written["pendingCommission"]), "120.0");
    EXPECT_EQ(dumpJson(written["commissionableAmount"]), "0.0");

    // Null counts as absent, so pending takes the total. A stored 3 is kept although total less
    // paid would give 7.5.
    EXPECT_EQ(commission(fixtureWith({{"pendingCommission", nullptr}})).pendingCommission, 12.5);
    EXPECT_EQ(commission(fixtureWith({{"pendingCommission", 3}})).pendingCommission, 3.0);
}

TEST(CommissionModelTest, ProductCommissionsAreRealsUnderTextKeys) {
    const CommissionModel c = commission(fixtureWith({{"productCommissions", {{"101", 5}}}}));
    ASSERT_EQ(c.productCommissions.size(), 1u);
    EXPECT_EQ(c.productCommissions.at("101"), 5.0);
    EXPECT_EQ(dumpJson(c.toJson()["productCommissions"]), R"({"101":5.0})");
}

TEST(CommissionModelTest, StatusIsMatchedExactlyAndFallsBackToPending) {
    struct Case {
        Json stored;
        CommissionStatus status;
    };
    // "Paid" differs from "paid" in case and so gives pending. A number or null does the same
    // instead of failing the read.
    const Case cases[] = {
        {"forfeited", CommissionStatus::forfeited}, {"paid", CommissionStatus::paid},
        {"Paid", CommissionStatus::pending},        {"settled", CommissionStatus::pending},
        {2, CommissionStatus::pending},             {nullptr, CommissionStatus::pending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(dumpJson(c.stored));
        EXPECT_EQ(commission(fixtureWith({{"status", c.stored}})).status, c.status);
    }
    EXPECT_EQ(commission(fixtureWith({}, {"status"})).status, CommissionStatus::pending);
}

TEST(CommissionModelTest, StrictFieldsFailTheRead) {
    // The total is required by itself: dropping it fails even while a pending amount of 7.5
    // remains. Having a default does not excuse a wrong kind: a missing paid amount reads as 0,
    // but the text "5" throws.
    const Json cases[] = {
        fixtureWith({}, {"profitMarginMet"}),
        fixtureWith({}, {"totalCommission", "pendingCommission"}),
        fixtureWith({}, {"totalCommission"}),
        fixtureWith({{"totalCommission", "120"}}),
        fixtureWith({}, {"id"}),
        fixtureWith({{"salesmanName", nullptr}}),
        fixtureWith({}, {"saleDate"}),
        fixtureWith({{"createdAt", "soon"}}),
        fixtureWith({{"lastPaymentDate", "last week"}}),
        fixtureWith({{"lastPaymentDate", 1709632800000}}),
        fixtureWith({}, {"productCommissions"}),
        fixtureWith({{"productCommissions", nullptr}}),
        fixtureWith({{"productCommissions", {{"p1", "5"}}}}),
        fixtureWith({{"productCommissions", Json::array()}}),
        fixtureWith({{"paidCommission", "5"}}),
        fixtureWith({{"profitMarginMet", 1}}),
    };
    for (const auto& stored : cases) {
        SCOPED_TRACE(dumpJson(stored));
        EXPECT_THROW(commission(stored), RecordReadError);
    }
}

TEST(CommissionModelTest, CopyWithStampsOnlyTheBusiness) {
    const CommissionModel original = commission(Json::parse(kCommission));
    EXPECT_EQ(dumpJson(original.copyWith({}).toJson()), dumpJson(Json::parse(kCommission)));

    // The copy is compared as a whole map, so a second changed field would show up, and the
    // original must keep "B1".
    const CommissionModel stamped = original.copyWith({.businessId = "B9"});
    EXPECT_EQ(dumpJson(stamped.toJson()), dumpJson(fixtureWith({{"businessId", "B9"}})));
    EXPECT_EQ(original.businessId, "B1");
}

}  // namespace
