/*
 * Registers factories for the staff screens in three tables: routes by path, pages by name and
 * console pages by number. Each factory builds a new screen on every call, so two openings share
 * no widget state.
 */
#include <QString>

#include "core/console_pages.h"
#include "core/page_registry.h"
#include "core/route_table.h"
#include "screens/screen_routes.h"
#include "screens/staff/activity_log_screen.h"
#include "screens/staff/add_user_screen.h"
#include "screens/staff/commission_settings_screen.h"
#include "screens/staff/incentive_config_screen.h"
#include "screens/staff/salesman_location_screen.h"
#include "screens/staff/staff_profile_screen.h"
#include "screens/staff/user_list_screen.h"

namespace tallyvo {

void registerStaffRoutes(RouteTable& routes) {
    // The route argument is ignored here. Console page 6 builds the same class, so a constructor
    // change touches both entries.
    routes.add(QStringLiteral("/users"), [](AppContext& ctx, const std::any&) -> QWidget* {
        return new UserListScreen(ctx);
    });
    routes.add(QStringLiteral("/users/edit"), [](AppContext& ctx, const std::any& args) -> QWidget* {
        return new AddUserScreen(ctx, optionalRouteArg<UserModel>(args));
    });
}

void registerStaffPages(PageRegistry& pages) {
    // Opened by the settings screen's owner-only row.
    pages.add(QStringLiteral("CommissionSettingsScreen"), [](AppContext& ctx, const std::any&) -> QWidget* {
        return new CommissionSettingsScreen(ctx);
    });
    // The user list's "View Profile" pushes it with the user.
    pages.add(QStringLiteral("StaffProfileScreen"), [](AppContext& ctx, const std::any& args) -> QWidget* {
        // No parent is passed, so the new page starts unowned and whoever calls the factory must
        // take it over.
        return new StaffProfileScreen(ctx, optionalRouteArg<UserModel>(args));
    });
}

// The numbers are keys, not positions, so gaps are fine and reordering the lines must not renumber
// them.
void registerStaffConsolePages(ConsolePageTable& pages) {
    pages.add(6, [](AppContext& ctx) -> QWidget* { return new UserListScreen(ctx); });
    pages.add(9, [](AppContext& ctx) -> QWidget* { return new SalesmanLocationScreen(ctx); });
    pages.add(14, [](AppContext& ctx) -> QWidget* { return new IncentiveConfigScreen(ctx); });
    pages.add(34, [](AppContext& ctx) -> QWidget* { return new ActivityLogScreen(ctx); });
    // Console factories get no route argument, hence the explicit nullopt for the user.
    pages.add(44, [](AppContext& ctx) -> QWidget* { return new StaffProfileScreen(ctx, std::nullopt); });
}

}  // namespace tallyvo
