/*
 * Checks how van transactions are read from JSON and written back. Variants are made by the
 * transaction helper, which starts from kLoading and sets or erases keys. Together the tests fix
 * which fields are strict: an unknown type or a missing Nepali product name falls back, while a
 * missing item list, creator, date or salesman id stops the read with RecordReadError.
 */
#include <gtest/gtest.h>

#include "models/van_transaction_model.h"

using namespace tallyvo;

namespace {

// The second item, with quantity 0, its id as name and no Nepali name, must be kept like the
// first. The Devanagari text must come back as the same characters.
const char* const kVanReturn =
    R"({"id":"vt2","businessId":"B1","type":"return_","salesmanId":"u7","salesmanName":"Ram",)"
    R"("transactionDate":"2024-03-05T18:05:00.000","items":[)"
    R"({"productId":"p1","productName":"Rice","productNameNepali":"चामल","quantity":12},)"
    R"({"productId":"p9","productName":"p9","productNameNepali":"","quantity":0}],)"
    R"("notes":null,"createdBy":"trip_close","createdAt":"2024-03-05T18:05:00.000",)"
    R"("latitude":27.7172,"longitude":85.324})";

// Besides its own read test, this is the base record for the variants, so it has to stay readable
// as it stands.
const char* const kLoading =
    R"({"id":"vt1","businessId":"","type":"loading","salesmanId":"u7","salesmanName":"Ram",)"
    R"("transactionDate":"2024-03-05T07:00:00.000Z","items":[],"notes":"morning load",)"
    R"("createdBy":"u1","createdAt":"2024-03-05T07:00:00.000Z","latitude":null,"longitude":null})";

Json transaction(std::initializer_list<std::pair<const char*, Json>> set,
                 std::initializer_list<const char*> removed = {}) {
    Json m = Json::parse(kLoading);
    for (const auto& [key, value] : set) m[key] = value;
    for (const char* key : removed) m.erase(key);
    return m;
}

TEST(VanTransactionModelTest, StoredMapReadsAndWritesBackUnchanged) {
    for (const char* text : {kVanReturn, kLoading}) {
        SCOPED_TRACE(text);
        const Json stored = Json::parse(text);
        EXPECT_EQ(dumpJson(VanTransactionModel::fromJson(stored).toJson()), dumpJson(stored));
    }
}

TEST(VanTransactionModelTest, OnlyTheStoredNameReturnUnderscoreReadsAsAReturn) {
    struct Case {
        Json stored;
        VanTransactionType type;
    };
    // return is a C++ keyword, hence the underscore in the enumerator, and the stored name has it
    // too. Without it, or with a capital, the text is not recognised and the transaction reads as
    // a loading. Changing the stored spelling would therefore turn returns into loadings without
    // any error.
    const Case cases[] = {
        {"return_", VanTransactionType::return_}, {"return", VanTransactionType::loading},
        {"Return_", VanTransactionType::loading}, {"loading", VanTransactionType::loading},
        {nullptr, VanTransactionType::loading},   {1, VanTransactionType::loading},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(dumpJson(c.stored));
        const VanTransactionModel t = VanTransactionModel::fromJson(transaction({{"type", c.stored}}));
        EXPECT_EQ(t.type, c.type);
    }
    EXPECT_EQ(VanTransactionModel::fromJson(transaction({}, {"type"})).type,
              VanTransactionType::loading);
    const Json written =
        VanTransactionModel::fromJson(transaction({{"type", "return_"}})).toJson();
    EXPECT_EQ(written["type"], "return_");
}

TEST(VanTransactionModelTest, PositionIsAnOptionalReal) {
    const VanTransactionModel t =
        VanTransactionModel::fromJson(transaction({{"latitude", 27}, {"longitude", nullptr}}));
    // An optional equals 27.0 only when it holds that value, so this also shows that the position
    // is present.
    EXPECT_EQ(t.latitude, 27.0);
    EXPECT_FALSE(t.longitude.has_value());
    EXPECT_EQ(dumpJson(t.toJson()["latitude"]), "27.0");
    // A position without a value is written as null, not left out.
    EXPECT_EQ(dumpJson(t.toJson()["longitude"]), "null");
}

TEST(VanTransactionModelTest, ItemsReadStrictlyExceptTheNepaliName) {
    const VanTransactionModel t = VanTransactionModel::fromJson(
        transaction({{"items", {{{"productId", "p1"}, {"productName", "Rice"}, {"quantity", 5}}}}}));
    ASSERT_EQ(t.items.size(), 1u);
    EXPECT_EQ(t.items[0].productNameNepali, "");
    EXPECT_EQ(t.items[0].quantity, 5);

    // Unlike a trip's saleIds, a null item list fails the read. An item without its id, name or
    // quantity, or with 2.0 in place of 2, fails the whole transaction.
    const Json cases[] = {
        transaction({}, {"items"}),
        transaction({{"items", nullptr}}),
        transaction({{"items", {{{"productId", "p1"}, {"productName", "Rice"}, {"quantity", 2.0}}}}}),
        transaction({{"items", {{{"productId", "p1"}, {"quantity", 2}}}}}),
        transaction({{"items", {{{"productName", "Rice"}, {"quantity", 2}}}}}),
        transaction({{"items", {{{"productId", "p1"}, {"productName", "Rice"}}}}}),
        transaction({}, {"createdBy"}),
        transaction({}, {"transactionDate"}),
        transaction({}, {"salesmanId"}),
        transaction({{"latitude", "27.7"}}),
        transaction({{"notes", 3}}),
    };
    for (const auto& stored : cases) {
        SCOPED_TRACE(dumpJson(stored));
        EXPECT_THROW(VanTransactionModel::fromJson(stored), RecordReadError);
    }
}

}  // namespace
