/*
 * Decides which roles may open a route or a console page, perform an action or remove a record.
 * Routes are looked up in a table built here, while actions and removals rest on the rights
 * module. checkRoute() also names the route to go to instead, using homeRouteOf() for a refused
 * user. Without a signed-in user the console page, action and removal checks answer false.
 */
#include "core/access_policy.h"

#include "platform/rights/rights_table.h"

namespace tallyvo {

namespace {
using R = UserRole;
constexpr RoleSet kOwner{R::owner};
constexpr RoleSet kOffice{R::owner, R::accountant};
constexpr RoleSet kAll = RoleSet::all();
// Routes are planned by the owner and the storekeeper.
constexpr RoleSet kRouteEditors{R::owner, R::storekeeper};
}  // namespace

// A page is open to the roles whose menus or home screens lead to it; the
// owner reaches every page of the business from the owner console, but not
// another role's home. User administration is the owner's alone.
const std::vector<RouteRule>& routeRules() {
    // A row gives the name, whether the route is framed, and its roles; std::nullopt means no
    // sign-in is needed. A role's home route must list that role, since checkRoute() points
    // refused users there.
    static const std::vector<RouteRule> rules = {
        {"/", false, std::nullopt},
        {"/login", false, std::nullopt},
        {"/staff-login", false, std::nullopt},
        {"/signup", false, std::nullopt},
        {"/otp-verify", false, std::nullopt},
        {"/owner", false, kOffice},
        {"/storekeeper", false, RoleSet{R::storekeeper}},
        {"/salesman", false, RoleSet{R::salesman}},
        {"/users", true, kOwner},
        {"/users/edit", true, kOwner},
        {"/orders", true, kAll},
        {"/orders/form", true, kAll},
        {"/products", true, RoleSet{R::owner, R::accountant, R::storekeeper}},
        {"/products/form", true, kOffice},
        {"/products/profile", true, RoleSet{R::owner, R::accountant, R::storekeeper}},
        {"/customers", true, RoleSet{R::owner, R::accountant, R::salesman}},
        {"/customers/profile", true, RoleSet{R::owner, R::accountant, R::salesman}},
        {"/customers/form", true, RoleSet{R::owner, R::accountant, R::salesman}},
        {"/suppliers", true, kOffice},
        {"/suppliers/detail", true, kOffice},
        {"/suppliers/form", true, kOffice},
        {"/sales/new", true, RoleSet{R::owner, R::accountant, R::salesman}},
        {"/sales/list", true, RoleSet{R::owner, R::accountant, R::salesman}},
        {"/expenses", true, kOffice},
        {"/expenses/new", true, kOffice},
        {"/van/loading", true, RoleSet{R::owner, R::accountant, R::storekeeper}},
        {"/van/return", true, RoleSet{R::owner, R::storekeeper}},
        {"/purchases", true, kOffice},
        {"/purchases/new", true, kOffice},
        {"/salesman/commission", true, RoleSet{R::salesman}},
        {"/salesman/performance", true, RoleSet{R::salesman}},
        {"/routes", true, kOffice},
        {"/routes/form", true, kRouteEditors},
        {"/stock-adjustment/approval", true, kOffice},
        {"/stock-counting/tasks", true, kOffice},
        {"/stock-counting/list", true, RoleSet{R::owner, R::storekeeper}},
        {"/inventory/godown", true, RoleSet{R::owner, R::accountant, R::storekeeper}},
        {"/temp-names", true, kOffice},
    };
    return rules;
}

// Matches the exact name, so a path with a trailing slash or a query is not found. The pointer
// refers into the static table and stays valid; null means the name is not listed.
const RouteRule* findRouteRule(std::string_view name) {
    for (const auto& rule : routeRules())
        if (rule.name == name) return &rule;
    return nullptr;
}

bool isFramedRoute(std::string_view name) {
    const RouteRule* rule = findRouteRule(name);
    return rule ? rule->framed : true;
}

std::string homeRouteOf(UserRole role) {
    switch (role) {
        case UserRole::owner:
        case UserRole::accountant: return "/owner";
        case UserRole::storekeeper: return "/storekeeper";
        case UserRole::salesman: return "/salesman";
    }
    return "/login";
}

RouteVerdict checkRoute(std::string_view name, const std::optional<UserModel>& user) {
    const RouteRule* rule = findRouteRule(name);
    // The table is consulted before the user, so routes without roles open signed out. An unlisted
    // name gets the same default verdict, so a new page needs a row with roles before any role
    // check applies to it.
    if (!rule || !rule->roles) return {};
    if (!user) return {RouteVerdict::Kind::SignInFirst, "/login"};
    if (rule->roles->contains(user->role)) return {};
    // A salesman asking for /suppliers is refused and pointed to /salesman; an accountant asking
    // for /storekeeper is pointed to /owner.
    return {RouteVerdict::Kind::Refused, homeRouteOf(user->role)};
}

// The console's administration pages: users, targets and tiers, the two
// imports, backup and restore, month closing.
bool isOwnerOnlyConsolePage(int page) {
    switch (page) {
        case 6: case 14: case 21: case 22: case 28: case 47: return true;
        default: return false;
    }
}

bool mayOpenConsolePage(int page, const std::optional<UserModel>& user) {
    if (!user) return false;
    switch (user->role) {
        case UserRole::owner: return true;
        // Page 14 is closed to an accountant and page 15 is open, like any number
        // isOwnerOnlyConsolePage() does not list.
        case UserRole::accountant: return !isOwnerOnlyConsolePage(page);
        case UserRole::storekeeper:
        case UserRole::salesman: return false;
    }
    return false;
}

// The actions' roles come from the rights table the shared server enforces.
const std::vector<ActionRule>& actionRules() {
    // The lambda runs once, on the first call; later calls return the same vector.
    static const std::vector<ActionRule> rules = [] {
        std::vector<ActionRule> out;
        for (const auto& a : rights::actionRights()) out.push_back({a.name, a.roles});
        return out;
    }();
    return rules;
}

bool mayPerform(std::string_view actionName, const std::optional<UserModel>& user) {
    if (!user) return false;
    // The first rule with the name decides; an action without a rule is refused to everyone, the
    // owner included.
    for (const auto& rule : actionRules())
        if (rule.name == actionName) return rule.roles.contains(user->role);
    return false;
}

bool mayRemoveRecord(std::string_view collection, const Json& stored, const std::optional<UserModel>& user) {
    // The user test comes first, so user->role is not read from an empty optional.
    return user && rights::mayWriteDirectly(enumName(user->role), collection, stored, std::nullopt);
}

}  // namespace tallyvo
