/*
 * Checks how truck records move between JSON and TruckModel in both directions. A full record must
 * survive a read and a write unchanged, a four-key record must come out with its defaults filled
 * in, and bad records must stop the read with RecordReadError. Comparisons are on dumped text, so
 * key order and number form matter.
 */
#include <gtest/gtest.h>

#include "models/truck_model.h"

using namespace tallyvo;

namespace {

// isActive false and the interval of 60 differ from the defaults true and 90, so a field that was
// never read would show. The microseconds in updatedAt must survive, while times without them are
// written with milliseconds only.
const char* const kTruck =
    R"({"id":"t1","name":"Tata 1613","numberPlate":"Ba 2 Kha 4521","driverId":"st7",)"
    R"("driverName":"Ram Bahadur","driverPhone":"9841000000","isActive":false,)"
    R"("createdAt":"2024-03-05T10:00:00.000","updatedAt":"2024-03-06T04:15:00.000123Z",)"
    R"("insuranceProvider":"Shikhar","insurancePolicyNumber":"POL-9",)"
    R"("insuranceExpiryDate":"2025-01-15T00:00:00.000","insurancePremium":18500.5,)"
    R"("renewalExpiryDate":"2025-04-13T00:00:00.000","renewalNotes":"bluebook",)"
    R"("lastServiceDate":"2024-12-01T00:00:00.000","nextServiceDate":"2025-03-01T00:00:00.000",)"
    R"("lastServiceCost":4200.0,"serviceIntervalDays":60,"servicingNotes":"oil",)"
    R"("businessId":"B1"})";

TruckModel truck(const char* text) { return TruckModel::fromJson(Json::parse(text)); }

TEST(TruckModelTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(truck(kTruck).toJson()), dumpJson(Json::parse(kTruck)));
}

TEST(TruckModelTest, MinimalDocumentReadsDefaultsAndEmptyTenantKey) {
    const TruckModel t = truck(
        R"({"id":"t1","name":"Tata","createdAt":"2024-03-05","updatedAt":"2024-03-05T10:00Z"})");
    // A date without a time becomes midnight, and missing seconds are filled with zeros. Unset
    // dates and driverId are written as null, but unset texts as empty strings.
    EXPECT_EQ(dumpJson(t.toJson()),
              R"({"id":"t1","name":"Tata","numberPlate":"","driverId":null,"driverName":"",)"
              R"("driverPhone":"","isActive":true,"createdAt":"2024-03-05T00:00:00.000",)"
              R"("updatedAt":"2024-03-05T10:00:00.000Z","insuranceProvider":"",)"
              R"("insurancePolicyNumber":"","insuranceExpiryDate":null,"insurancePremium":0.0,)"
              R"("renewalExpiryDate":null,"renewalNotes":"","lastServiceDate":null,)"
              R"("nextServiceDate":null,"lastServiceCost":0.0,"serviceIntervalDays":90,)"
              R"("servicingNotes":"","businessId":""})");
}

TEST(TruckModelTest, PresentValuesAreTakenAndNullsReadAsMissing) {
    const TruckModel t = truck(
        R"({"id":"t1","name":"Tata","createdAt":"2024-03-05","updatedAt":"2024-03-05",)"
        R"("serviceIntervalDays":60,"insuranceExpiryDate":null,"driverId":null,)"
        R"("insurancePremium":12000,"isActive":null})");
    EXPECT_EQ(t.serviceIntervalDays, 60);
    EXPECT_FALSE(t.insuranceExpiryDate.has_value());
    EXPECT_FALSE(t.driverId.has_value());
    EXPECT_TRUE(t.isActive);
    // The integer 12000 reads as a real number and is written as one.
    EXPECT_EQ(dumpJson(t.toJson()["insurancePremium"]), "12000.0");
}

TEST(TruckModelTest, MissingIdentityOrBadValuesFailTheRead) {
    // Has no braces, so that a case can append one bad key to an otherwise readable record.
    const char* const base = R"("id":"t1","name":"Tata","createdAt":"2024-03-05","updatedAt":"2024-03-05")";
    const std::string cases[] = {
        R"({"name":"Tata","createdAt":"2024-03-05","updatedAt":"2024-03-05"})",
        R"({"id":"t1","createdAt":"2024-03-05","updatedAt":"2024-03-05"})",
        R"({"id":"t1","name":"Tata","updatedAt":"2024-03-05"})",
        R"({"id":"t1","name":"Tata","createdAt":"2024-03-05"})",
        R"({"id":"t1","name":"Tata","createdAt":"yesterday","updatedAt":"2024-03-05"})",
        std::string("{") + base + R"(,"serviceIntervalDays":60.0})",
        std::string("{") + base + R"(,"insuranceExpiryDate":"no date"})",
        std::string("{") + base + R"(,"nextServiceDate":20250301})",
        std::string("{") + base + R"(,"insurancePremium":"18500"})",
        std::string("{") + base + R"(,"isActive":"true"})",
        std::string("{") + base + R"(,"driverId":7})",
        std::string("{") + base + R"(,"businessId":1})",
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c);
        // Parsing happens inside the check, but a mistyped literal can't pass for a refused
        // record: it throws the parser's own exception type, which fails the test.
        EXPECT_THROW(TruckModel::fromJson(Json::parse(c)), RecordReadError);
    }
}

}  // namespace
