/*
 * Checks SupplierModel's reading, writing and copying of supplier records. The supplier helper
 * parses a text into a model, and whole records are compared as dumpJson text, so key order
 * counts. Both dates must be present and readable, while other absent fields take defaults; a
 * value of the wrong kind raises RecordReadError.
 */
#include <gtest/gtest.h>

#include "models/supplier_model.h"

using namespace tallyvo;

namespace {

// Uses isActive false because the default is true: a read that ignored the key would then fail the
// round trip.
const char* const kSupplier =
    R"({"id":"sup1","businessId":"B1","name":"Himal Traders","contactPerson":"Hari",)"
    R"("phone":"9800000000","email":"hari@example.com","address":"Kalimati",)"
    R"("gstNumber":"PAN-601234567","openingBalance":5000.0,"outstandingBalance":12500.5,)"
    R"("isActive":false,"createdAt":"2024-01-10T09:00:00.000","updatedAt":"2024-03-05T10:00:00.000Z"})";

SupplierModel supplier(const char* text) { return SupplierModel::fromJson(Json::parse(text)); }

TEST(SupplierModelTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(supplier(kSupplier).toJson()), dumpJson(Json::parse(kSupplier)));
}

TEST(SupplierModelTest, DatesAloneReadAnActiveSupplierWithEmptyFields) {
    // A null isActive counts as absent and gives an active supplier. Balances start at 0.0 and
    // text fields at "".
    const SupplierModel s =
        supplier(R"({"createdAt":"2024-01-10","updatedAt":"2024-01-10","isActive":null})");
    EXPECT_TRUE(s.isActive);
    EXPECT_EQ(dumpJson(s.toJson()),
              R"({"id":"","businessId":"","name":"","contactPerson":"","phone":"","email":"",)"
              R"("address":"","gstNumber":"","openingBalance":0.0,"outstandingBalance":0.0,)"
              R"("isActive":true,"createdAt":"2024-01-10T00:00:00.000",)"
              R"("updatedAt":"2024-01-10T00:00:00.000"})");
}

TEST(SupplierModelTest, RequiredDatesAndWrongKindsFailTheRead) {
    // The first two texts each lack one date, proving that neither stands in for the other. The
    // last three have good dates, so the failure comes from the added key: a quoted balance, a
    // quoted flag and a phone stored as a number.
    const char* const cases[] = {
        R"({"createdAt":"2024-01-10"})",
        R"({"updatedAt":"2024-01-10"})",
        R"({"createdAt":"2024-01-10","updatedAt":"later"})",
        R"({"createdAt":"2024-01-10","updatedAt":"2024-01-10","outstandingBalance":"12500"})",
        R"({"createdAt":"2024-01-10","updatedAt":"2024-01-10","isActive":"true"})",
        R"({"createdAt":"2024-01-10","updatedAt":"2024-01-10","phone":9800000000})",
    };
    for (const char* stored : cases) {
        SCOPED_TRACE(stored);
        EXPECT_THROW(supplier(stored), RecordReadError);
    }
}

TEST(SupplierModelTest, CopyWithStampsOnlyTheBusiness) {
    const SupplierModel original = supplier(kSupplier);
    EXPECT_EQ(dumpJson(original.copyWith({}).toJson()), dumpJson(Json::parse(kSupplier)));
    // Changing just businessId in the expected map means balances, flags and dates must come
    // through the copy as they were; updatedAt is not refreshed.
    Json expected = Json::parse(kSupplier);
    expected["businessId"] = "B2";
    EXPECT_EQ(dumpJson(original.copyWith({.businessId = "B2"}).toJson()), dumpJson(expected));
    EXPECT_EQ(original.businessId, "B1");
}

}  // namespace
