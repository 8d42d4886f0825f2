// The route store: loading, creating, updating and searching routes.

#include <gtest/gtest.h>

#include "services/route_service.h"
#include "store_test_support.h"

namespace tallyvo::testing {
namespace {

// Drives RouteService against a test store: routes are written as documents, loaded into the
// service's list, then changed or searched through it. Checks look at both sides, the list the
// service holds and the document in the store, and at how many notifications each call sent.
// Switching the database to unavailable shows how failures differ: a load swallows the error and
// empties the list, while create and update throw and keep it. The business is set before the
// service is used, since loading and creating depend on it.
RouteModel route(std::string id, std::string name, std::string description = "",
                 std::optional<std::string> salesman = std::nullopt, bool active = true,
                 std::string businessId = "B1") {
    RouteModel r;
    r.id = std::move(id);
    r.businessId = std::move(businessId);
    r.name = std::move(name);
    r.description = std::move(description);
    r.assignedSalesmanName = std::move(salesman);
    r.isActive = active;
    r.createdAt = DateTime::local(2025, 1, 1);
    r.updatedAt = r.createdAt;
    return r;
}

// Keeps the order of the list, so comparing names also checks the order of the routes.
std::vector<std::string> namesOf(const RouteList& list) {
    std::vector<std::string> names;
    for (const auto& r : *list) names.push_back(r.name);
    return names;
}

class RouteServiceTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        setBusiness("B1");
        routes_ = std::make_unique<RouteService>(*fs_);
        // The counter is built on a live service, so it has to come after routes_.
        count_ = std::make_unique<NotifyCount<RouteService>>(*routes_);
    }
    void putRoute(const RouteModel& r) { put("routes", r.id, r.toJson()); }
    // Members are destroyed in reverse order, so the counter declared below goes before the
    // service it was built on.
    std::unique_ptr<RouteService> routes_;
    std::unique_ptr<NotifyCount<RouteService>> count_;
};

TEST_F(RouteServiceTest, LoadKeepsActiveRoutesOfTheBusinessAndFailsWithAnErrorText) {
    putRoute(route("r1", "North Loop"));
    putRoute(route("r2", "Closed", "", std::nullopt, false));
    putRoute(route("r3", "Elsewhere", "", std::nullopt, true, "B2"));
    routes_->loadRoutes();
    // r2 is inactive and r3 belongs to B2, which leaves r1 alone.
    EXPECT_EQ(namesOf(routes_->routes()), (std::vector<std::string>{"North Loop"}));
    // A load notifies twice, whether it works or fails. Reading the count also resets it, so the
    // failed load below gives 2 again and not 4.
    EXPECT_EQ(count_->take(), 2);
    db_->setUnavailable(true);
    routes_->loadRoutes();
    EXPECT_TRUE(routes_->routes()->empty());
    ASSERT_TRUE(routes_->error());
    // rfind with position 0 tests for a prefix only; the rest of the text comes from the database
    // error.
    EXPECT_EQ(routes_->error()->rfind("Failed to load routes: ", 0), 0u);
    EXPECT_FALSE(routes_->isLoading());
    EXPECT_EQ(count_->take(), 2);
    db_->setUnavailable(false);
    routes_->loadRoutes();  // the next load clears it
    EXPECT_FALSE(routes_->error());
    EXPECT_EQ(routes_->routes()->size(), 1u);
}

TEST_F(RouteServiceTest, CreateAppendsACopyWithANewIdentity) {
    const DateTime now = DateTime::local(2025, 3, 5, 9);
    clock::ScopedNow pin(now);
    putRoute(route("r1", "Zeta"));
    routes_->loadRoutes();
    // Drops the notifications of the load, so that the next count belongs to the create alone.
    count_->take();
    // The empty id must be replaced by a generated one, and the business "given" differs from the
    // current B1 on purpose.
    const RouteModel made = routes_->createRoute(route("", "Alpha", "", std::nullopt, true, "given"));
    EXPECT_EQ(count_->take(), 2);
    EXPECT_EQ(made.id.size(), 36u);
    EXPECT_EQ(made.createdAt, now);
    EXPECT_EQ(made.updatedAt, now);
    // The new route goes to the end; sorting by name would have put Alpha first.
    EXPECT_EQ(namesOf(routes_->routes()), (std::vector<std::string>{"Zeta", "Alpha"}));
    // The entry in the list keeps the caller's business, while the stored document carries the
    // current one.
    EXPECT_EQ(routes_->routes()->back().businessId, "given");
    EXPECT_EQ(stored("routes", made.id)["businessId"], "B1");
}

TEST_F(RouteServiceTest, UpdateReplacesTheEntryAndFailuresKeepTheList) {
    putRoute(route("r1", "North"));
    routes_->loadRoutes();
    const DateTime now = DateTime::local(2025, 3, 6, 9);
    clock::ScopedNow pin(now);
    routes_->updateRoute(route("r1", "North Loop"));
    EXPECT_EQ(namesOf(routes_->routes()), (std::vector<std::string>{"North Loop"}));
    // The builder stamps 1 January, so the pinned time can only come from the update.
    EXPECT_EQ(routes_->routes()->front().updatedAt, now);
    EXPECT_EQ(stored("routes", "r1")["name"], "North Loop");
    count_->take();

    db_->setUnavailable(true);
    EXPECT_THROW(routes_->updateRoute(route("r1", "Lost")), DatabaseError);
    EXPECT_EQ(routes_->error()->rfind("Failed to update route: ", 0), 0u);
    EXPECT_THROW(routes_->createRoute(route("", "Lost")), DatabaseError);
    EXPECT_EQ(routes_->error()->rfind("Failed to create route: ", 0), 0u);
    // Two notifications for each of the two failed calls.
    EXPECT_EQ(count_->take(), 4);
    EXPECT_EQ(namesOf(routes_->routes()), (std::vector<std::string>{"North Loop"}));
}

TEST_F(RouteServiceTest, SearchMatchesNameDescriptionOrSalesman) {
    putRoute(route("r1", "North Loop"));
    putRoute(route("r2", "Bazaar", "for northern shops"));
    putRoute(route("r3", "Hill", "", std::string("Northa")));
    putRoute(route("r4", "South", "", std::string("Ram")));
    putRoute(route("r5", "East"));
    routes_->loadRoutes();
    // An empty query filters nothing and gives the loaded list itself.
    EXPECT_EQ(routes_->searchRoutes(""), routes_->routes());
    // Case is ignored and parts of words count: "NORTH" finds "northern" in a description and
    // "Northa" as a salesman.
    EXPECT_EQ(namesOf(routes_->searchRoutes("NORTH")), (std::vector<std::string>{"North Loop", "Bazaar", "Hill"}));
    EXPECT_EQ(namesOf(routes_->searchRoutes("ram")), (std::vector<std::string>{"South"}));
}

}  // namespace
}  // namespace tallyvo::testing
