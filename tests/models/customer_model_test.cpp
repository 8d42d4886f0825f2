/*
 * Checks customer records by turning JSON into the model and back and comparing the dumped text,
 * so a change in a value, a number's form or the key order shows up. One stored record is the
 * base, and tests that need a variation edit a fresh copy of it before reading. Bad input must
 * surface as RecordReadError, while absent optional keys fall back to defaults. The location test
 * skips JSON and builds the model directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "models/customer_model.h"

using namespace tallyvo;

namespace {

// Amounts carry a decimal point because the model writes them as reals: 50000 would come back as
// 50000.0 and the text comparison would fail.
const char* const kCustomer =
    R"({"id":"c1","businessId":"B1","name":"Shiva Store","nameNepali":"शिव स्टोर",)"
    R"("phone":"9841000000","email":"","address":"Baneshwor","latitude":27.7,)"
    R"("longitude":85.3,"creditLimit":50000.0,"openingBalance":1200.5,)"
    R"("outstandingBalance":3400.0,"createdBySalesmanId":"u7","isActive":true,)"
    R"("createdAt":"2024-03-05T10:00:00.000","updatedAt":"2024-03-06T11:00:00.000"})";

Json customerWith(const std::function<void(Json&)>& change) {
    // Parsing anew on every call keeps one case's edit from reaching the next.
    Json m = Json::parse(kCustomer);
    change(m);
    return m;
}

TEST(CustomerModelTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(CustomerModel::fromJson(Json::parse(kCustomer)).toJson()),
              dumpJson(Json::parse(kCustomer)));
}

TEST(CustomerModelTest, MissingAmountsAndCoordinatesReadAsDefaults) {
    const CustomerModel c = CustomerModel::fromJson(customerWith([](Json& m) {
        for (const char* k : {"creditLimit", "openingBalance", "outstandingBalance", "latitude",
                              "businessId", "nameNepali", "email", "address", "isActive"})
            m.erase(k);
        // A null stands for an absent value just as an erased key does, so the two coordinates
        // cover both spellings of absence.
        m["longitude"] = nullptr;
    }));
    const Json written = c.toJson();
    for (const char* k : {"creditLimit", "openingBalance", "outstandingBalance"})
        EXPECT_EQ(dumpJson(written[k]), "0.0") << k;
    EXPECT_TRUE(written["latitude"].is_null());
    EXPECT_TRUE(written["longitude"].is_null());
    EXPECT_EQ(written["isActive"], true);
    // Reading the filled-in record again must change nothing: once written, the defaults are
    // stable.
    EXPECT_EQ(dumpJson(CustomerModel::fromJson(written).toJson()), dumpJson(written));
}

TEST(CustomerModelTest, ReadFailsOnMissingRequiredKeysAndWrongKinds) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
    };
    const Case cases[] = {
        {"no phone", [](Json& m) { m.erase("phone"); }},
        {"no name", [](Json& m) { m["name"] = nullptr; }},
        {"no createdBySalesmanId", [](Json& m) { m.erase("createdBySalesmanId"); }},
        {"no createdAt", [](Json& m) { m.erase("createdAt"); }},
        {"updatedAt not a date", [](Json& m) { m["updatedAt"] = "2024-13-01"; }},
        {"creditLimit as text", [](Json& m) { m["creditLimit"] = "0"; }},
        {"latitude as text", [](Json& m) { m["latitude"] = "27.7"; }},
        {"isActive as number", [](Json& m) { m["isActive"] = 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(CustomerModel::fromJson(customerWith(c.change)), RecordReadError);
    }
}

TEST(CustomerModelTest, HasLocationNeedsTwoNonZeroCoordinates) {
    struct Case {
        std::optional<double> latitude, longitude;
        bool located;
    };
    // One coordinate is not enough, and zero counts as unset. -0.0 compares equal to 0.0, so it is
    // unset too, while other negative values are real positions.
    const Case cases[] = {
        {27.7, std::nullopt, false}, {std::nullopt, 85.3, false}, {27.7, 0.0, false},
        {0.0, 85.3, false},          {-0.0, 85.3, false},         {27.7, 85.3, true},
        {-33.9, -70.6, true},        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // -999 only gives a missing coordinate something printable in the trace.
        SCOPED_TRACE(testing::Message() << c.latitude.value_or(-999) << ", " << c.longitude.value_or(-999));
        const CustomerModel customer{.latitude = c.latitude, .longitude = c.longitude};
        EXPECT_EQ(customer.hasLocation(), c.located);
    }
}

TEST(CustomerModelTest, CopyWithReplacesOnlyTheGivenFields) {
    const CustomerModel original = CustomerModel::fromJson(Json::parse(kCustomer));
    EXPECT_EQ(dumpJson(original.copyWith({}).toJson()), dumpJson(Json::parse(kCustomer)));
    // Zero is a given value here, not an omitted one, so 3400.0 must become 0.0 in the copy.
    const CustomerModel changed = original.copyWith({.businessId = "B2", .outstandingBalance = 0});
    Json expected = Json::parse(kCustomer);
    expected["businessId"] = "B2";
    expected["outstandingBalance"] = 0.0;
    EXPECT_EQ(dumpJson(changed.toJson()), dumpJson(expected));
    EXPECT_EQ(original.outstandingBalance, 3400.0);
}

}  // namespace
