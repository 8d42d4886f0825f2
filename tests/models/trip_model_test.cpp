/*
 * Checks how trip records are read from JSON, written back and copied with changes. The fixtures
 * are full JSON texts, and the trip helper builds short maps that differ from a readable one by a
 * key or two. Results are mostly compared as dumped text, so key order and number form (70.0
 * against 70) count as well as the values. The tests share only constant text and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "models/trip_model.h"

using namespace tallyvo;

namespace {

// The money figures agree with one another: expenses 800.0 + 150.5 = 950.5, damages 2 × 70.0 =
// 140.0, and the collected 15000.0 less 950.5 less the deposit of 14000.0 leaves the shortage of
// 49.5. Keep them in step.
const char* const kClosedTrip =
    R"({"id":"t1","businessId":"B1","salesmanId":"u7","salesmanName":"Ram","status":"completed",)"
    R"("startTime":"2024-03-05T07:30:00.000","endTime":"2024-03-05T18:05:00.000",)"
    R"("loadingTransactionId":"vt1","returnTransactionId":"vt2","saleIds":["s1","s2","s3"],)"
    R"("receiptIds":["r1"],"expenses":[)"
    R"({"id":"x1","category":"Fuel","amount":800.0,"note":"Balaju","receiptPhotoUrl":"https://img/1",)"
    R"("timestamp":"2024-03-05T12:00:00.000"},)"
    R"({"id":"x2","category":"Food","amount":150.5,"note":null,"receiptPhotoUrl":null,)"
    R"("timestamp":"2024-03-05T13:10:00.000"}],)"
    R"("actualCashDeposited":14000.0,"cashShortage":49.5,"shortageNote":"change given",)"
    R"("damages":[{"productId":"p1","productName":"Rice","quantity":2,"unitPrice":70.0,)"
    R"("reason":"torn bag","photoUrl":null}],)"
    R"("totalSales":25000.0,"totalCashCollected":15000.0,"totalCreditGiven":10000.0,)"
    R"("totalExpenses":950.5,"totalDamageValue":140.0,"customerCount":3,)"
    R"("createdAt":"2024-03-05T07:30:00.000","updatedAt":"2024-03-05T18:05:00.000"})";

// Keys without a value are null or empty lists, not left out, because toJson is expected to write
// them so. Only updatedAt ends in Z, so a read that lost the difference between UTC and local time
// would show in the dump.
const char* const kActiveTrip =
    R"({"id":"t2","businessId":"","salesmanId":"u7","salesmanName":"Ram","status":"active",)"
    R"("startTime":"2024-03-06T07:30:00.000","endTime":null,"loadingTransactionId":null,)"
    R"("returnTransactionId":null,"saleIds":[],"receiptIds":[],"expenses":[],)"
    R"("actualCashDeposited":0.0,"cashShortage":0.0,"shortageNote":null,"damages":[],)"
    R"("totalSales":0.0,"totalCashCollected":0.0,"totalCreditGiven":0.0,"totalExpenses":0.0,)"
    R"("totalDamageValue":0.0,"customerCount":0,"createdAt":"2024-03-06T07:30:00.000",)"
    R"("updatedAt":"2024-03-06T07:30:00.000Z"})";

// A minimal stored trip with the given keys set or removed.
Json trip(std::initializer_list<std::pair<const char*, Json>> set,
          std::initializer_list<const char*> removed = {}) {
    // businessId, status, the lists and the figures are left out, so a test that passes an empty
    // set sees their defaults.
    Json m = {{"id", "t3"},
              {"salesmanId", "u7"},
              {"salesmanName", "Ram"},
              {"startTime", "2024-03-06T07:30:00"},
              {"createdAt", "2024-03-06T07:30:00"},
              {"updatedAt", "2024-03-06T07:30:00"}};
    // Keys are set before others are erased, so a key named in both lists ends up missing. Setting
    // a key to nullptr keeps it with a null value, which is a different case from erasing it.
    for (const auto& [key, value] : set) m[key] = value;
    for (const char* key : removed) m.erase(key);
    return m;
}

TEST(TripModelTest, StoredMapReadsAndWritesBackUnchanged) {
    for (const char* text : {kClosedTrip, kActiveTrip}) {
        SCOPED_TRACE(text);
        const Json stored = Json::parse(text);
        EXPECT_EQ(dumpJson(TripModel::fromJson(stored).toJson()), dumpJson(stored));
    }
    // Defaults of the minimal trip give the same map as a new active trip.
    Json minimal = trip({});
    minimal["id"] = "t2";
    minimal["startTime"] = "2024-03-06T07:30:00.000";
    minimal["createdAt"] = "2024-03-06T07:30:00.000";
    // The Z has to match kActiveTrip: a time read without it is written without it, and the dumps
    // would differ.
    minimal["updatedAt"] = "2024-03-06T07:30:00.000Z";
    EXPECT_EQ(dumpJson(TripModel::fromJson(minimal).toJson()), dumpJson(Json::parse(kActiveTrip)));
}

TEST(TripModelTest, StatusReadsCompletedOnlyByItsExactName) {
    struct Case {
        Json stored;
        TripStatus status;
    };
    // Case counts as well as spelling. Null and the number 1 fall back to active instead of
    // failing the read, unlike wrong kinds in other fields such as customerCount.
    const Case cases[] = {
        {"completed", TripStatus::completed}, {"closed", TripStatus::active},
        {"Completed", TripStatus::active},    {nullptr, TripStatus::active},
        {1, TripStatus::active},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(dumpJson(c.stored));
        EXPECT_EQ(TripModel::fromJson(trip({{"status", c.stored}})).status, c.status);
    }
    EXPECT_EQ(TripModel::fromJson(trip({})).status, TripStatus::active);
}

TEST(TripModelTest, MissingDatesAndWrongKindsFailTheRead) {
    // Each entry spoils one thing in a readable trip, so the throw can be traced to that change.
    // Counts must be JSON integers: 3.0 fails where 3 reads. In the nested braces, a list of
    // string-keyed pairs becomes an object and the braces around it make the array, so dropping a
    // level would change the shape under test.
    const Json cases[] = {
        trip({}, {"updatedAt"}),
        trip({}, {"createdAt"}),
        trip({}, {"startTime"}),
        trip({}, {"id"}),
        trip({}, {"salesmanName"}),
        trip({{"endTime", "evening"}}),
        trip({{"saleIds", {"s1", 2}}}),
        trip({{"receiptIds", "r1"}}),
        trip({{"customerCount", 3.0}}),
        trip({{"customerCount", "3"}}),
        trip({{"totalSales", "100"}}),
        trip({{"expenses", {{{"id", "x"}, {"category", "Fuel"}, {"timestamp", "2024-03-06"}}}}}),
        trip({{"expenses", {"fuel"}}}),
        trip({{"damages",
               {{{"productId", "p"}, {"productName", "P"}, {"quantity", 2.0}, {"unitPrice", 1},
                 {"reason", "r"}}}}}),
        trip({{"damages", {{{"productId", "p"}, {"productName", "P"}, {"quantity", 2}, {"unitPrice", 1}}}}}),
    };
    for (const auto& stored : cases) {
        SCOPED_TRACE(dumpJson(stored));
        EXPECT_THROW(TripModel::fromJson(stored), RecordReadError);
    }
}

TEST(TripModelTest, ListsAndCountsReadByTheirKinds) {
    // A null saleIds and a missing receiptIds both give an empty list. The price is given as the
    // integer 70, which a real-number field accepts.
    const TripModel t = TripModel::fromJson(trip(
        {{"customerCount", 3},
         {"saleIds", nullptr},
         {"damages", {{{"productId", "p"}, {"productName", "P"}, {"quantity", 2}, {"unitPrice", 70},
                       {"reason", "wet"}}}}}));
    EXPECT_EQ(t.customerCount, 3);
    EXPECT_TRUE(t.saleIds.empty());
    EXPECT_TRUE(t.receiptIds.empty());
    ASSERT_EQ(t.damages.size(), 1u);
    EXPECT_EQ(t.damages[0].quantity, 2);
    EXPECT_FALSE(t.damages[0].photoUrl.has_value());
    // Written back, 70 has become 70.0, and the photoUrl absent from the input appears as null.
    EXPECT_EQ(dumpJson(t.toJson()["damages"]),
              R"([{"productId":"p","productName":"P","quantity":2,"unitPrice":70.0,)"
              R"("reason":"wet","photoUrl":null}])");
}

TEST(TripModelTest, CopyWithReplacesGivenFieldsAndKeepsTheRest) {
    const TripModel closed = TripModel::fromJson(Json::parse(kClosedTrip));
    EXPECT_EQ(dumpJson(closed.copyWith({}).toJson()), dumpJson(Json::parse(kClosedTrip)));

    // No end time given (or given empty) keeps the end time.
    const TripModel touched =
        closed.copyWith({.endTime = std::nullopt, .updatedAt = DateTime::local(2024, 3, 7, 9)});
    // Assigning to an existing key keeps its place in the map, which the text comparison needs.
    Json expected = Json::parse(kClosedTrip);
    expected["updatedAt"] = "2024-03-07T09:00:00.000";
    EXPECT_EQ(dumpJson(touched.toJson()), dumpJson(expected));

    // Closing an active trip: every closing parameter lands in its own field.
    const TripModel active = TripModel::fromJson(Json::parse(kActiveTrip));
    // The values repeat those of kClosedTrip so that it can serve as the expected result. The
    // amounts differ from one another, so two swapped fields would show. Designated initializers
    // must follow the order in which the parameter struct declares its members.
    const TripModel closing = active.copyWith({
        .businessId = "B1",
        .status = TripStatus::completed,
        .endTime = DateTime::local(2024, 3, 5, 18, 5),
        .saleIds = std::vector<std::string>{"s1", "s2", "s3"},
        .receiptIds = std::vector<std::string>{"r1"},
        .expenses = closed.expenses,
        .actualCashDeposited = 14000.0,
        .cashShortage = 49.5,
        .shortageNote = "change given",
        .damages = closed.damages,
        .totalSales = 25000.0,
        .totalCashCollected = 15000.0,
        .totalCreditGiven = 10000.0,
        .totalExpenses = 950.5,
        .totalDamageValue = 140.0,
        .customerCount = 3,
        .updatedAt = DateTime::local(2024, 3, 5, 18, 5),
    });
    // Identity, start, transaction ids and createdAt stay the active trip's.
    expected = Json::parse(kClosedTrip);
    // salesmanId and salesmanName are not in this list because both fixtures carry the same ones.
    for (const char* key : {"id", "startTime", "loadingTransactionId", "returnTransactionId", "createdAt"})
        expected[key] = Json::parse(kActiveTrip)[key];
    EXPECT_EQ(dumpJson(closing.toJson()), dumpJson(expected));
    EXPECT_EQ(dumpJson(active.toJson()), dumpJson(Json::parse(kActiveTrip)));
}

}  // namespace
