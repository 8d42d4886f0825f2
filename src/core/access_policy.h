#pragma once
// The one access table: which signed-in roles may open each named route,
// each owner-console page and each named action, and the home route of each
// role. Plain C++: the route guard, the console, the menus and tests read the
// same table. Checks take the signed-in user, not a bare role.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/enums.h"
#include "models/user_model.h"
#include "platform/rights/rights_table.h"

namespace tallyvo {

// The rights table's set of roles.
using RoleSet = rights::Roles;

struct RouteRule {
    std::string_view name;
    // Framed by the desktop frame on wide windows.
    bool framed;
    // nullopt: open to anyone, signed in or not (the gate and sign-in pages).
    std::optional<RoleSet> roles;
};

// The named routes in table order.
const std::vector<RouteRule>& routeRules();
// The rule of an exact name; nullptr for an unknown name.
const RouteRule* findRouteRule(std::string_view name);
// Unknown names are framed like any other page.
bool isFramedRoute(std::string_view name);

// The home route of a role: "/owner" for owner and accountant,
// "/storekeeper", "/salesman".
std::string homeRouteOf(UserRole role);

struct RouteVerdict {
    enum class Kind { Open, SignInFirst, Refused };
    Kind kind = Kind::Open;
    // For SignInFirst "/login"; for Refused the user's home route.
    std::string redirect;
};

// Whether `user` (none when nobody is signed in) may open the route. Unknown
// names are open (they show the not-found page).
RouteVerdict checkRoute(std::string_view name, const std::optional<UserModel>& user);

// Owner-console pages (numbers 0-47). Owners open every number; accountants
// every number but the owner-only ones; other roles and nobody none. A
// number without a screen passes the policy and shows an empty page area.
bool isOwnerOnlyConsolePage(int page);
bool mayOpenConsolePage(int page, const std::optional<UserModel>& user);

// Named actions that are not pages of their own.
namespace action {
inline constexpr std::string_view commissionSettings = "commissionSettings";
inline constexpr std::string_view incentiveSettings = "incentiveSettings";
inline constexpr std::string_view manageUsers = "manageUsers";
inline constexpr std::string_view backupRestore = "backupRestore";
inline constexpr std::string_view monthlyClosing = "monthlyClosing";
inline constexpr std::string_view importProducts = "importProducts";
inline constexpr std::string_view importCustomers = "importCustomers";
// Approving or rejecting a stock adjustment.
inline constexpr std::string_view decideStockAdjustments = "decideStockAdjustments";
// Creating and editing sales routes.
inline constexpr std::string_view editRoutes = "editRoutes";
// Loading and unloading a salesman's van from the van stock report: the
// roles that may open "/van/loading" and "/van/return".
inline constexpr std::string_view loadVan = "loadVan";
inline constexpr std::string_view unloadVan = "unloadVan";
}  // namespace action

struct ActionRule {
    std::string_view name;
    RoleSet roles;
};

const std::vector<ActionRule>& actionRules();
// Unknown actions are refused, as is everything when nobody is signed in.
bool mayPerform(std::string_view actionName, const std::optional<UserModel>& user);

// Whether the user may remove the stored record of the collection by hand:
// a record holding posted figures (a balance, stock) is the owner's to remove.
bool mayRemoveRecord(std::string_view collection, const Json& stored, const std::optional<UserModel>& user);

}  // namespace tallyvo
