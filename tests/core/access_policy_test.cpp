/*
 * Checks the access policy from outside through its free functions, with no window or navigator.
 * The expectations are written out again here by hand, so a change to a route, a console page or a
 * named action needs the same change in these tables. Two default rules matter as much as the
 * tables: an unknown route name passes the guard, while an unknown action is refused. The home
 * routes tie the parts together, because a refused user is redirected to the home of his role.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/access_policy.h"

namespace tallyvo {
namespace {

// A user with nothing but the role filled in; the policy calls below have to decide from that
// alone.
UserModel as(UserRole role) {
    UserModel u;
    u.role = role;
    return u;
}

TEST(AccessPolicy, TheThirtyEightNamesWithTheirFraming) {
    // A bare count, so a route added to the policy fails here first, and again in TablePerRole,
    // where its name and letters must be written down.
    EXPECT_EQ(routeRules().size(), 38u);
    for (const char* unframed :
         {"/", "/login", "/staff-login", "/signup", "/otp-verify", "/owner", "/storekeeper", "/salesman"})
        EXPECT_FALSE(isFramedRoute(unframed)) << unframed;
    // Framing is the default: the last three names are not in the table, yet they count as framed,
    // as a listed page does.
    for (const char* framed : {"/users", "/products", "/temp-names", "/Products", "/products/", "/nope"})
        EXPECT_TRUE(isFramedRoute(framed)) << framed;
    // Lookup is by exact name. A different case or a trailing slash makes another, unknown route.
    EXPECT_EQ(findRouteRule("/Products"), nullptr);
    EXPECT_EQ(findRouteRule("/products/"), nullptr);
}

TEST(AccessPolicy, HomeRouteOfEachRole) {
    EXPECT_EQ(homeRouteOf(UserRole::owner), "/owner");
    EXPECT_EQ(homeRouteOf(UserRole::accountant), "/owner");
    EXPECT_EQ(homeRouteOf(UserRole::storekeeper), "/storekeeper");
    EXPECT_EQ(homeRouteOf(UserRole::salesman), "/salesman");
}

TEST(AccessPolicy, GuardPerRoleAndRoute) {
    using K = RouteVerdict::Kind;
    // One question to the guard and its full answer. An empty role means nobody is signed in; an
    // empty redirect goes with Open.
    struct Case {
        const char* route;
        std::optional<UserRole> role;
        K kind;
        const char* redirect;
    };
    // A refusal names the user's own home, as with an accountant at "/users" who is sent to
    // "/owner"; with nobody signed in the answer is "/login" instead. The owner has no pass to
    // everything: "/salesman" is refused to him too. The last row shows that an unlisted name is
    // let through even without a user.
    const Case cases[] = {
        {"/owner", UserRole::owner, K::Open, ""},
        {"/owner", UserRole::accountant, K::Open, ""},
        {"/owner", UserRole::salesman, K::Refused, "/salesman"},
        {"/owner", UserRole::storekeeper, K::Refused, "/storekeeper"},
        {"/owner", std::nullopt, K::SignInFirst, "/login"},
        {"/users", UserRole::owner, K::Open, ""},
        {"/users", UserRole::accountant, K::Refused, "/owner"},
        {"/users/edit", UserRole::accountant, K::Refused, "/owner"},
        {"/salesman", UserRole::owner, K::Refused, "/owner"},
        {"/salesman", UserRole::salesman, K::Open, ""},
        {"/products", UserRole::storekeeper, K::Open, ""},
        {"/products", UserRole::salesman, K::Refused, "/salesman"},
        {"/customers", UserRole::salesman, K::Open, ""},
        {"/suppliers", UserRole::storekeeper, K::Refused, "/storekeeper"},
        {"/login", std::nullopt, K::Open, ""},
        {"/", std::nullopt, K::Open, ""},
        {"/otp-verify", UserRole::salesman, K::Open, ""},
        {"/no-such-page", std::nullopt, K::Open, ""},
    };
    for (const Case& c : cases) {
        // The wrapping in optional is needed: a plain UserModel and nullopt have no common type
        // for the conditional.
        const auto user = c.role ? std::optional<UserModel>(as(*c.role)) : std::nullopt;
        const RouteVerdict v = checkRoute(c.route, user);
        EXPECT_EQ(v.kind, c.kind) << c.route;
        EXPECT_EQ(v.redirect, c.redirect) << c.route;
    }
}

TEST(AccessPolicy, EveryRoleReachesItsOwnHome) {
    // Were a role refused at its own home, the redirect after a refusal would lead straight into
    // another refusal.
    for (UserRole r : {UserRole::owner, UserRole::accountant, UserRole::storekeeper, UserRole::salesman})
        EXPECT_EQ(checkRoute(homeRouteOf(r), as(r)).kind, RouteVerdict::Kind::Open);
}

// Every role against every console page, named route and named action.
TEST(AccessPolicy, TablePerRole) {
    // Kept in the same order as the letters O, A, K, S below, since the route loop pairs the two
    // arrays by index.
    const UserRole roles[] = {UserRole::owner, UserRole::accountant, UserRole::storekeeper, UserRole::salesman};
    const std::set<int> ownerOnly = {6, 14, 21, 22, 28, 47};
    // The range starts below zero on purpose of the rule, not of the pages: what is not in
    // ownerOnly is open to the accountant, so even page -2 answers yes to him, while page 6
    // answers no.
    for (int page = -2; page <= 50; ++page) {
        EXPECT_TRUE(mayOpenConsolePage(page, as(UserRole::owner))) << page;
        EXPECT_EQ(mayOpenConsolePage(page, as(UserRole::accountant)), !ownerOnly.count(page)) << page;
        EXPECT_EQ(isOwnerOnlyConsolePage(page), ownerOnly.count(page) == 1) << page;
        EXPECT_FALSE(mayOpenConsolePage(page, as(UserRole::storekeeper))) << page;
        EXPECT_FALSE(mayOpenConsolePage(page, as(UserRole::salesman))) << page;
        EXPECT_FALSE(mayOpenConsolePage(page, std::nullopt)) << page;
    }

    // Routes: O owner, A accountant, K storekeeper, S salesman; "*" anyone.
    const std::map<std::string, std::string> routes = {
        {"/", "*"}, {"/login", "*"}, {"/staff-login", "*"}, {"/signup", "*"}, {"/otp-verify", "*"},
        {"/owner", "OA"}, {"/storekeeper", "K"}, {"/salesman", "S"}, {"/users", "O"}, {"/users/edit", "O"},
        {"/orders", "OAKS"}, {"/orders/form", "OAKS"}, {"/products", "OAK"}, {"/products/form", "OA"},
        {"/products/profile", "OAK"}, {"/customers", "OAS"}, {"/customers/profile", "OAS"},
        {"/customers/form", "OAS"}, {"/suppliers", "OA"}, {"/suppliers/detail", "OA"},
        {"/suppliers/form", "OA"}, {"/sales/new", "OAS"}, {"/sales/list", "OAS"}, {"/expenses", "OA"},
        {"/expenses/new", "OA"}, {"/van/loading", "OAK"}, {"/van/return", "OK"}, {"/purchases", "OA"},
        {"/purchases/new", "OA"}, {"/salesman/commission", "S"}, {"/salesman/performance", "S"},
        {"/routes", "OA"}, {"/routes/form", "OK"}, {"/stock-adjustment/approval", "OA"},
        {"/stock-counting/tasks", "OA"}, {"/stock-counting/list", "OK"}, {"/inventory/godown", "OAK"},
        {"/temp-names", "OA"},
    };
    // Equal sizes here and a successful find for each rule below together catch a route missing on
    // either side.
    ASSERT_EQ(routeRules().size(), routes.size());
    const char letters[] = {'O', 'A', 'K', 'S'};
    for (const auto& rule : routeRules()) {
        const auto it = routes.find(std::string(rule.name));
        ASSERT_NE(it, routes.end()) << rule.name;
        for (int i = 0; i < 4; ++i) {
            // For "/van/return", marked "OK", the four turns expect open, refused, open, refused.
            const bool open = it->second == "*" || it->second.find(letters[i]) != std::string::npos;
            EXPECT_EQ(checkRoute(rule.name, as(roles[i])).kind == RouteVerdict::Kind::Open, open)
                << rule.name << " " << letters[i];
        }
        EXPECT_EQ(checkRoute(rule.name, std::nullopt).kind == RouteVerdict::Kind::Open, it->second == "*")
            << rule.name;
    }

    // Named actions: the owner's alone, but routes are the storekeeper's
    // too, and loading a van from the report follows the van pages.
    const std::map<std::string_view, std::string> beyondOwner = {
        {action::editRoutes, "k"}, {action::loadVan, "ak"}, {action::unloadVan, "k"}};
    EXPECT_EQ(actionRules().size(), 11u);
    for (const auto& rule : actionRules()) {
        EXPECT_TRUE(mayPerform(rule.name, as(UserRole::owner))) << rule.name;
        const auto extra = beyondOwner.find(rule.name);
        // An action without an entry gets an empty string, in which no letter is found, so the
        // three other roles are expected to be refused.
        const std::string others = extra == beyondOwner.end() ? "" : extra->second;
        for (auto [r, letter] : {std::pair{UserRole::accountant, 'a'}, {UserRole::storekeeper, 'k'},
                                 {UserRole::salesman, 's'}})
            EXPECT_EQ(mayPerform(rule.name, as(r)), others.find(letter) != std::string::npos)
                << rule.name << " " << letter;
        EXPECT_FALSE(mayPerform(rule.name, std::nullopt)) << rule.name;
    }
    EXPECT_TRUE(mayPerform(action::commissionSettings, as(UserRole::owner)));
    // An unknown action is refused even to the owner, the reverse of an unknown route.
    EXPECT_FALSE(mayPerform("noSuchAction", as(UserRole::owner)));
}

}  // namespace
}  // namespace tallyvo
