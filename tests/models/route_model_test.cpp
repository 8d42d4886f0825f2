/*
 * Checks a sales route record: reading and writing its stored map, the text shown for its weekly
 * schedule, its customer count and copying with changes. Comparisons use dumped JSON, so one
 * assertion covers all written fields and their order. Lists are taken as stored, and the tests
 * rely on repeated and unsorted entries to show that nothing is sorted or removed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "models/route_model.h"

using namespace tallyvo;

namespace {

// The repeated c3, the days 7, 1, 3 and the false isActive are deliberate test values: sorting,
// removing duplicates or falling back to the default of true would each break the round trip.
const char* const kRoute =
    R"({"id":"r1","businessId":"B1","name":"Hetauda North","description":"Tuesday market",)"
    R"("customerIds":["c3","c1","c3"],"assignedSalesmanId":"u4","assignedSalesmanName":"Hari",)"
    R"("scheduleDays":[7,1,3],"isActive":false,"createdAt":"2024-03-05T10:00:00.000",)"
    R"("updatedAt":"2024-03-06T04:15:00.000Z"})";

// The keys a route cannot do without, written without the enclosing braces so that a test can
// append further keys before closing the map.
const char* const kMinimal =
    R"("id":"r1","name":"North","createdAt":"2024-03-05","updatedAt":"2024-03-05")";

RouteModel route(const std::string& text) { return RouteModel::fromJson(Json::parse(text)); }

TEST(RouteModelTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(route(kRoute).toJson()), dumpJson(Json::parse(kRoute)));
}

TEST(RouteModelTest, MinimalDocumentReadsAnActiveRouteWithoutCustomersOrSalesman) {
    // An explicit null isActive is treated as absent and gives true, as the written map shows.
    const RouteModel r =
        route(std::string("{") + kMinimal + R"(,"assignedSalesmanId":null,"isActive":null})");
    EXPECT_EQ(r.customerCount(), 0);
    EXPECT_EQ(r.scheduleDisplay(), "No schedule");
    EXPECT_EQ(dumpJson(r.toJson()),
              R"({"id":"r1","businessId":"","name":"North","description":"","customerIds":[],)"
              R"("assignedSalesmanId":null,"assignedSalesmanName":null,"scheduleDays":[],)"
              R"("isActive":true,"createdAt":"2024-03-05T00:00:00.000",)"
              R"("updatedAt":"2024-03-05T00:00:00.000"})");
}

// Day 1 is Monday and 7 is Sunday. The display follows the list and neither sorts it nor merges
// repeats, so {7, 1} shows "Sun, Mon".
TEST(RouteModelTest, ScheduleShowsShortDayNamesInStoredOrder) {
    struct Case {
        std::vector<std::int64_t> days;
        const char* shown;
    };
    const Case cases[] = {
        {{1, 3, 5}, "Mon, Wed, Fri"},
        {{7, 1}, "Sun, Mon"},
        {{}, "No schedule"},
        {{2, 2}, "Tue, Tue"},
        {{1, 2, 3, 4, 5, 6, 7}, "Mon, Tue, Wed, Thu, Fri, Sat, Sun"},
        {{6}, "Sat"},
        {{0, 8, 4}, "0, 8, Thu"},  // never stored; shown as the bare number
    };
    for (const auto& c : cases) {
        // The display depends on scheduleDays alone, so a default route with no stored document
        // behind it is enough.
        RouteModel r;
        r.scheduleDays = c.days;
        EXPECT_EQ(r.scheduleDisplay(), c.shown);
    }
}

// The stored list is c3, c1, c3: three entries but two different customers.
TEST(RouteModelTest, CustomerCountCountsRepeatedIdentifiers) {
    EXPECT_EQ(route(kRoute).customerCount(), 3);
}

TEST(RouteModelTest, MissingIdentityOrElementsOfTheWrongKindFailTheRead) {
    // The first four rows lack name, id or createdAt, or hold an unreadable updatedAt. The rest
    // add one bad value to the minimal keys; 1.0 is no whole-number day, and 0 is not accepted for
    // false.
    const std::string cases[] = {
        R"({"id":"r1","createdAt":"2024-03-05","updatedAt":"2024-03-05"})",
        R"({"name":"North","createdAt":"2024-03-05","updatedAt":"2024-03-05"})",
        R"({"id":"r1","name":"North","updatedAt":"2024-03-05"})",
        R"({"id":"r1","name":"North","createdAt":"2024-03-05","updatedAt":"later"})",
        std::string("{") + kMinimal + R"(,"scheduleDays":[1.0]})",
        std::string("{") + kMinimal + R"(,"scheduleDays":"1,3"})",
        std::string("{") + kMinimal + R"(,"customerIds":["c1",2]})",
        std::string("{") + kMinimal + R"(,"customerIds":"c1"})",
        std::string("{") + kMinimal + R"(,"assignedSalesmanName":5})",
        std::string("{") + kMinimal + R"(,"isActive":0})",
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c);
        EXPECT_THROW(route(c), RecordReadError);
    }
}

TEST(RouteModelTest, CopyWithReplacesOnlyTheGivenFields) {
    const RouteModel original = route(kRoute);
    const DateTime created = DateTime::local(2025, 1, 1, 8);
    const DateTime updated = DateTime::local(2025, 1, 2, 9);

    // Designated initialisers must follow the order in which Changes declares its fields, so
    // reordering that struct breaks this call.
    const RouteModel copy =
        original.copyWith({.businessId = "B2", .createdAt = created, .id = "r2", .updatedAt = updated});
    // Assigning to a key that already exists keeps its position, so expected still has the order
    // in which toJson writes.
    Json expected = Json::parse(kRoute);
    expected["id"] = "r2";
    expected["businessId"] = "B2";
    expected["createdAt"] = "2025-01-01T08:00:00.000";
    expected["updatedAt"] = "2025-01-02T09:00:00.000";
    EXPECT_EQ(dumpJson(copy.toJson()), dumpJson(expected));

    // With a single field set, the others must keep the original's values, including createdAt.
    RouteModel::Changes stamp;
    stamp.updatedAt = updated;
    const RouteModel stamped = original.copyWith(stamp);
    expected = Json::parse(kRoute);
    expected["updatedAt"] = "2025-01-02T09:00:00.000";
    EXPECT_EQ(dumpJson(stamped.toJson()), dumpJson(expected));

    // An empty change set gives an equal copy. In particular copyWith does not renew updatedAt by
    // itself; a caller who wants a new stamp has to pass one.
    EXPECT_EQ(dumpJson(original.copyWith({}).toJson()), dumpJson(Json::parse(kRoute)));
    // The original must be untouched after the three copies.
    EXPECT_EQ(dumpJson(original.toJson()), dumpJson(Json::parse(kRoute)));
}

}  // namespace
