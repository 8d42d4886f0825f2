#include <gtest/gtest.h>

#include "core/access_policy.h"

namespace tallyvo {
namespace {

UserModel as(UserRole role) {
    UserModel u;
    u.role = role;
    return u;
}

TEST(AccessPolicy, TheThirtyEightNamesWithTheirFraming) {
    EXPECT_EQ(routeRules().size(), 38u);
    for (const char* unframed :
         {"/", "/login", "/staff-login", "/signup", "/otp-verify", "/owner", "/storekeeper", "/salesman"})
        EXPECT_FALSE(isFramedRoute(unframed)) << unframed;
    for (const char* framed : {"/users", "/products", "/temp-names", "/Products", "/products/", "/nope"})
        EXPECT_TRUE(isFramedRoute(framed)) << framed;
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
    struct Case {
        const char* route;
        std::optional<UserRole> role;
        K kind;
        const char* redirect;
    };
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
        const auto user = c.role ? std::optional<UserModel>(as(*c.role)) : std::nullopt;
        const RouteVerdict v = checkRoute(c.route, user);
        EXPECT_EQ(v.kind, c.kind) << c.route;
        EXPECT_EQ(v.redirect, c.redirect) << c.route;
    }
}

TEST(AccessPolicy, EveryRoleReachesItsOwnHome) {
    for (UserRole r : {UserRole::owner, UserRole::accountant, UserRole::storekeeper, UserRole::salesman})
        EXPECT_EQ(checkRoute(homeRouteOf(r), as(r)).kind, RouteVerdict::Kind::Open);
}

}  // namespace
}  // namespace tallyvo
