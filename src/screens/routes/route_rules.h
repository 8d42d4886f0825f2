#pragma once
// What the route screens work out without widgets: the weekday chips, the
// customer dialog's search and ticks, the salesman the form starts on and
// the route it saves.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/customer_model.h"
#include "models/date_time.h"
#include "models/route_model.h"
#include "models/user_model.h"

namespace tallyvo::route_rules {

// "Mon" .. "Sun" for days 1 .. 7.
inline constexpr const char* kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// Ticks and unticks keep the order of ticking; saving sorts.
std::vector<std::int64_t> toggled(std::vector<std::int64_t> days, std::int64_t day, bool on);
std::vector<std::string> toggled(std::vector<std::string> ids, const std::string& id, bool on);
std::vector<std::int64_t> sortedDays(std::vector<std::int64_t> days);

// The dialog's customers: name, Nepali name or address containing the
// search in any case; all for an empty search. Order kept.
std::vector<CustomerModel> filterForDialog(const std::vector<CustomerModel>& customers, const std::string& search);

// "<n> customers" on a route card, "<n> customers selected" on the form.
std::string customerCountText(std::int64_t n);

// The salesman chosen on the form: none ("Unassigned"), or one of the list.
struct SalesmanChoice {
    std::optional<std::string> id;
    std::optional<std::string> name;
};
// The form's start: the route's salesman when the list holds him, else
// unassigned. When the list could not be read, the route's stored salesman
// stays (a save must not drop him unseen).
SalesmanChoice initialSalesman(const std::optional<RouteModel>& route, const std::vector<UserModel>& salesmen,
                               bool salesmenRead);

struct RouteForm {
    std::string name;
    std::string description;
    SalesmanChoice salesman;
    std::vector<std::string> customerIds;
    std::vector<std::int64_t> days;
    bool active = true;
};
// "Required" when the name is blank after trimming.
std::optional<std::string> nameError(const std::string& name);
// The route to store: an edit keeps its id, business and creation time; a
// new one has them empty (the store sets them) and is created now.
RouteModel routeFromForm(const std::optional<RouteModel>& edited, const RouteForm& form, const DateTime& now);

}  // namespace tallyvo::route_rules
