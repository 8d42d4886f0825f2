/*
 * Checks TruckTripModel through its JSON form and through the figures it works out itself. The
 * reading tests build text around kMinimalTrip, pass it through the trip helper and compare the
 * result or expect RecordReadError. The calculation test skips JSON and fills a model by hand, to
 * show that calculated figures don't depend on stored totals. The last test covers the labels of
 * expense categories.
 */
#include <gtest/gtest.h>

#include "models/truck_trip_model.h"

using namespace tallyvo;

namespace {

// 1000.0 at a rate of 35.5 gives the income of 35500.0, the expenses add up to 2000.0 + 150.25 =
// 2150.25, and the profit is the difference, 33349.75. The second expense is in UTC and the first
// is not, so both time forms pass through the nested list.
const char* const kTrip =
    R"({"id":"tt1","truckId":"t1","truckName":"Tata","status":"completed",)"
    R"("fromLocation":"Birgunj","toLocation":"Godown","startTime":"2024-03-05T06:00:00.000",)"
    R"("endTime":"2024-03-05T18:30:00.000","totalQtyKg":1000.0,"marketRatePerKg":35.5,)"
    R"("purchaseId":"pu9","expenses":[)"
    R"({"id":"e1","category":"fuel","amount":2000.0,"note":"half tank","timestamp":"2024-03-05T08:00:00.000"},)"
    R"({"id":"e2","category":"tea","amount":150.25,"note":null,"timestamp":"2024-03-05T09:00:00.000Z"}],)"
    R"("totalIncome":35500.0,"totalExpenses":2150.25,"profit":33349.75,"notes":null,)"
    R"("createdAt":"2024-03-05T06:00:00.000","updatedAt":"2024-03-05T18:30:00.000",)"
    R"("businessId":"B1"})";

// Left without braces so that tests can append further keys before closing the object; it is not
// valid JSON by itself.
const char* const kMinimalTrip =
    R"("id":"tt1","truckId":"t1","startTime":"2024-03-05","createdAt":"2024-03-05","updatedAt":"2024-03-05")";

TruckTripModel trip(const std::string& text) { return TruckTripModel::fromJson(Json::parse(text)); }

TEST(TruckTripModelTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(trip(kTrip).toJson()), dumpJson(Json::parse(kTrip)));
}

TEST(TruckTripModelTest, MinimalDocumentReadsAnActiveTripWithoutLines) {
    EXPECT_EQ(dumpJson(trip(std::string("{") + kMinimalTrip + "}").toJson()),
              R"({"id":"tt1","truckId":"t1","truckName":"","status":"active","fromLocation":"",)"
              R"("toLocation":"","startTime":"2024-03-05T00:00:00.000","endTime":null,)"
              R"("totalQtyKg":0.0,"marketRatePerKg":0.0,"purchaseId":null,"expenses":[],)"
              R"("totalIncome":0.0,"totalExpenses":0.0,"profit":0.0,"notes":null,)"
              R"("createdAt":"2024-03-05T00:00:00.000","updatedAt":"2024-03-05T00:00:00.000",)"
              R"("businessId":""})");
}

TEST(TruckTripModelTest, StatusReadsByExactNameWithActiveFallback) {
    struct Case {
        const char* status;  // JSON value, or nullptr for a missing key
        TruckTripStatus expected;
    };
    // The texts are raw JSON: 2 is a number and null a JSON null, and both read as active instead
    // of failing. The quotes inside the raw strings make the others JSON strings.
    const Case cases[] = {
        {nullptr, TruckTripStatus::active},         {R"("completed")", TruckTripStatus::completed},
        {R"("active")", TruckTripStatus::active},   {R"("Completed")", TruckTripStatus::active},
        {R"("closed")", TruckTripStatus::active},   {"2", TruckTripStatus::active},
        {"null", TruckTripStatus::active},
    };
    for (const auto& c : cases) {
        std::string text = "{";
        text.append(kMinimalTrip);
        // A null pointer leaves the key out altogether, which is a different input from a JSON
        // null.
        if (c.status != nullptr) text.append(R"(,"status":)").append(c.status);
        text.append("}");
        SCOPED_TRACE(text);
        EXPECT_EQ(trip(text).status, c.expected);
    }
}

TEST(TruckTripModelTest, MissingKeysOrBadLinesFailTheRead) {
    // The first three lack updatedAt, truckId and startTime. The others append one bad value to a
    // readable trip. An expense line that is not an object, lacks its amount or category, or has a
    // bad amount or timestamp fails the whole trip, not just that line.
    const std::string cases[] = {
        R"({"id":"tt1","truckId":"t1","startTime":"2024-03-05","createdAt":"2024-03-05"})",
        R"({"id":"tt1","startTime":"2024-03-05","createdAt":"2024-03-05","updatedAt":"2024-03-05"})",
        R"({"id":"tt1","truckId":"t1","createdAt":"2024-03-05","updatedAt":"2024-03-05"})",
        std::string("{") + kMinimalTrip + R"(,"endTime":"tonight"})",
        std::string("{") + kMinimalTrip + R"(,"totalQtyKg":"1000"})",
        std::string("{") + kMinimalTrip + R"(,"expenses":{"id":"e1"}})",
        std::string("{") + kMinimalTrip + R"(,"expenses":["fuel"]})",
        std::string("{") + kMinimalTrip +
            R"(,"expenses":[{"id":"e1","category":"fuel","timestamp":"2024-03-05"}]})",
        std::string("{") + kMinimalTrip +
            R"(,"expenses":[{"id":"e1","category":"fuel","amount":"20","timestamp":"2024-03-05"}]})",
        std::string("{") + kMinimalTrip +
            R"(,"expenses":[{"id":"e1","amount":20,"timestamp":"2024-03-05"}]})",
        std::string("{") + kMinimalTrip +
            R"(,"expenses":[{"id":"e1","category":"fuel","amount":20,"timestamp":"soon"}]})",
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c);
        EXPECT_THROW(trip(c), RecordReadError);
    }
}

TEST(TruckTripModelTest, CalculatedFiguresIgnoreTheStoredTotals) {
    TruckTripModel t;
    t.totalQtyKg = 1000;
    t.marketRatePerKg = 35;
    // Set at odds with the empty expense list: 1 and 2 would turn up in the results if the
    // calculation used the stored totals.
    t.totalExpenses = 1;
    t.profit = 2;
    EXPECT_DOUBLE_EQ(t.calculatedExpenses(), 0.0);
    EXPECT_DOUBLE_EQ(t.calculatedProfit(), 35000.0);

    TruckTripExpense fuel;
    fuel.amount = 2000;
    TruckTripExpense toll;
    toll.amount = 500;
    t.expenses = {fuel, toll};
    EXPECT_DOUBLE_EQ(t.calculatedExpenses(), 2500.0);
    // The expenses of 2000 + 500 = 2500 come off the income of 1000 × 35 = 35000.
    EXPECT_DOUBLE_EQ(t.calculatedProfit(), 32500.0);

    t.marketRatePerKg = 2;
    // 1000 × 2 − 2500 = −500: a loss stays negative and is not cut off at zero.
    EXPECT_DOUBLE_EQ(t.calculatedProfit(), -500.0);
}

TEST(TruckTripModelTest, CategoryLabelsMatchCodesExactly) {
    // An unknown code, even an empty one, is its own label. TOLL coming back as it is, and not as
    // Toll / Tax, shows that case counts.
    const std::pair<const char*, const char*> cases[] = {
        {"fuel", "Fuel"},
        {"driver_allowance", "Driver Trip Allowance"},
        {"labor", "Labor Cost"},
        {"maintenance", "Maintenance"},
        {"toll", "Toll / Tax"},
        {"other", "Other"},
        {"Fuel", "Fuel"},
        {"TOLL", "TOLL"},
        {"parking", "parking"},
        {"", ""},
    };
    for (const auto& [code, label] : cases) EXPECT_EQ(TruckTripExpense::categoryLabel(code), label) << code;
}

}  // namespace
