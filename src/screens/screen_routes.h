#pragma once
// Every area registers its named pages here. An area that builds a routed
// screen adds its register function below and calls it from
// registerScreenRoutes (screen_routes.cpp).

namespace tallyvo {

class PageRegistry;
class RouteTable;

// All named pages of the application, and the not-found page.
void registerScreenRoutes(RouteTable& routes);

// One per area.
void registerAuthRoutes(RouteTable& routes);
void registerMaintenanceRoutes(RouteTable& routes);

// The pages that menus and app-bar buttons open by class name (see
// components/role_menus.h). An area that builds such a screen adds it here.
void registerScreenPages(PageRegistry& pages);

}  // namespace tallyvo
