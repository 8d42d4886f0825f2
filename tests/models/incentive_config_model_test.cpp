/*
 * Checks incentive settings and their nested tiers by parsing JSON text, reading the record and
 * comparing what it writes. Small builders supply a valid record around a chosen tier, so a
 * failure can be traced to that tier. Older tiers keep their target under another key, which is
 * accepted on reading but not written back. One bad tier fails the whole record with
 * RecordReadError.
 */
#include <gtest/gtest.h>

#include "models/incentive_config_model.h"

using namespace tallyvo;

namespace {

// Tier 2 stands before Tier 1, so the comparison would also notice tiers being sorted on the way
// through.
const char* const kConfig =
    R"({"id":"ic1","salesmanId":"u4","salesmanName":"Hari","month":3,"year":2025,"tiers":[)"
    R"({"tierName":"Tier 2","salesTarget":200000.0,"commissionTarget":4000.5,"bonusAmount":5000.0},)"
    R"({"tierName":"Tier 1","salesTarget":100000.0,"commissionTarget":0.0,"bonusAmount":2000.0}],)"
    R"("createdAt":"2025-03-01T09:00:00.000","updatedAt":"2025-03-02T04:15:00.000Z",)"
    R"("businessId":"B1"})";

IncentiveConfigModel config(const std::string& text) {
    return IncentiveConfigModel::fromJson(Json::parse(text));
}

// A whole record around one stored tier.
std::string withTier(const char* tier) {
    return std::string(R"({"id":"ic1","salesmanId":"u4","salesmanName":"Hari","month":3,)"
                       R"("year":2025,"createdAt":"2025-03-01","updatedAt":"2025-03-01","tiers":[)") +
           tier + "]}";
}

TEST(IncentiveConfigModelTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(config(kConfig).toJson()), dumpJson(Json::parse(kConfig)));
}

TEST(IncentiveConfigModelTest, DocumentWithoutTenantKeyReadsEmptyAndWritesItLast) {
    const IncentiveConfigModel c = config(withTier(R"({"tierName":"T1","salesTarget":1,"bonusAmount":2})"));
    EXPECT_EQ(c.businessId, "");
    const Json written = c.toJson();
    std::string lastKey;
    // Json keeps keys in insertion order, so after the loop lastKey holds the key that was written
    // last.
    for (const auto& item : written.items()) lastKey = item.key();
    EXPECT_EQ(lastKey, "businessId");
    EXPECT_EQ(written["businessId"], "");
}

TEST(IncentiveConfigModelTest, SalesTargetFallsBackToTheOldKey) {
    struct Case {
        const char* tier;
        double salesTarget;
    };
    // The old key counts only when salesTarget is missing or null. With both present, 60000 wins
    // over 50000.
    const Case cases[] = {
        {R"({"tierName":"T1","targetAmount":50000,"bonusAmount":1})", 50000.0},
        {R"({"tierName":"T1","salesTarget":null,"targetAmount":7,"bonusAmount":1})", 7.0},
        {R"({"tierName":"T1","salesTarget":60000,"targetAmount":50000,"bonusAmount":1})", 60000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tier);
        // Copied by value because the record it comes from is a temporary that is gone at the end
        // of this statement; a reference into it would dangle.
        const IncentiveTierConfig tier = config(withTier(c.tier)).tiers.at(0);
        EXPECT_EQ(tier.salesTarget, c.salesTarget);
        EXPECT_EQ(tier.commissionTarget, 0.0);
        const Json written = tier.toJson();
        EXPECT_FALSE(written.contains("targetAmount"));
        // The expected number goes through dumpJson as well, so 7.0 is spelled the same way on
        // both sides.
        EXPECT_EQ(dumpJson(written),
                  R"({"tierName":"T1","salesTarget":)" + dumpJson(Json(c.salesTarget)) +
                      R"(,"commissionTarget":0.0,"bonusAmount":1.0})");
    }
}

TEST(IncentiveConfigModelTest, BadTiersOrFieldsFailTheWholeRecord) {
    // In the second case the text "5000" fails although a usable targetAmount stands beside it,
    // since a present value blocks the fallback. Month 3.0 fails because a real is not taken for a
    // whole number. A missing tiers list fails too, while the empty lists in other cases are not
    // what makes those fail.
    const std::string cases[] = {
        withTier(R"({"tierName":"T1","bonusAmount":1})"),
        withTier(R"({"tierName":"T1","salesTarget":"5000","targetAmount":5000,"bonusAmount":1})"),
        withTier(R"({"tierName":"T1","salesTarget":5000})"),
        withTier(R"({"salesTarget":5000,"bonusAmount":1})"),
        withTier(R"({"tierName":"T1","salesTarget":5000,"commissionTarget":"0","bonusAmount":1})"),
        withTier(R"("T1")"),
        R"({"id":"ic1","salesmanId":"u4","salesmanName":"Hari","month":3.0,"year":2025,)"
        R"("tiers":[],"createdAt":"2025-03-01","updatedAt":"2025-03-01"})",
        R"({"id":"ic1","salesmanId":"u4","salesmanName":"Hari","month":3,)"
        R"("tiers":[],"createdAt":"2025-03-01","updatedAt":"2025-03-01"})",
        R"({"id":"ic1","salesmanId":"u4","salesmanName":"Hari","month":3,"year":2025,)"
        R"("createdAt":"2025-03-01","updatedAt":"2025-03-01"})",
        R"({"id":"ic1","salesmanId":"u4","salesmanName":"Hari","month":3,"year":2025,)"
        R"("tiers":{},"createdAt":"2025-03-01","updatedAt":"2025-03-01"})",
        R"({"id":"ic1","salesmanId":"u4","month":3,"year":2025,)"
        R"("tiers":[],"createdAt":"2025-03-01","updatedAt":"2025-03-01"})",
        R"({"id":"ic1","salesmanId":"u4","salesmanName":"Hari","month":3,"year":2025,)"
        R"("tiers":[],"createdAt":"2025-03-01"})",
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c);
        EXPECT_THROW(config(c), RecordReadError);
    }
}

}  // namespace
