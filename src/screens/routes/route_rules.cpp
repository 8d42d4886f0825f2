#include "screens/routes/route_rules.h"

#include <algorithm>
#include <cctype>

#include "utils/sale_draft.h"

namespace tallyvo::route_rules {

namespace {
template <class T>
std::vector<T> toggledIn(std::vector<T> list, const T& value, bool on) {
    const auto it = std::find(list.begin(), list.end(), value);
    if (on && it == list.end()) list.push_back(value);
    if (!on && it != list.end()) list.erase(it);
    return list;
}

std::string trimmedBlanks(const std::string& s) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto b = std::find_if_not(s.begin(), s.end(), blank);
    const auto e = std::find_if_not(s.rbegin(), s.rend(), blank).base();
    return b < e ? std::string(b, e) : std::string();
}
}  // namespace

std::vector<std::int64_t> toggled(std::vector<std::int64_t> days, std::int64_t day, bool on) {
    return toggledIn(std::move(days), day, on);
}

std::vector<std::string> toggled(std::vector<std::string> ids, const std::string& id, bool on) {
    return toggledIn(std::move(ids), id, on);
}

std::vector<std::int64_t> sortedDays(std::vector<std::int64_t> days) {
    std::sort(days.begin(), days.end());
    return days;
}

std::vector<CustomerModel> filterForDialog(const std::vector<CustomerModel>& customers, const std::string& search) {
    if (search.empty()) return customers;
    std::vector<CustomerModel> out;
    for (const auto& c : customers)
        if (sale_draft::containsIgnoringCase(c.name, search) || sale_draft::containsIgnoringCase(c.nameNepali, search) ||
            sale_draft::containsIgnoringCase(c.address, search))
            out.push_back(c);
    return out;
}

std::string customerCountText(std::int64_t n) { return std::to_string(n) + " customers"; }

SalesmanChoice initialSalesman(const std::optional<RouteModel>& route, const std::vector<UserModel>& salesmen,
                               bool salesmenRead) {
    if (!route || !route->assignedSalesmanId) return {};
    if (!salesmenRead) return {route->assignedSalesmanId, route->assignedSalesmanName};
    for (const auto& u : salesmen)
        if (u.id == *route->assignedSalesmanId) return {u.id, u.name};
    return {};
}

std::optional<std::string> nameError(const std::string& name) {
    if (trimmedBlanks(name).empty()) return std::string("Required");
    return std::nullopt;
}

RouteModel routeFromForm(const std::optional<RouteModel>& edited, const RouteForm& form, const DateTime& now) {
    RouteModel r;
    if (edited) {
        r.id = edited->id;
        r.businessId = edited->businessId;
    }
    r.name = trimmedBlanks(form.name);
    r.description = trimmedBlanks(form.description);
    r.customerIds = form.customerIds;
    r.assignedSalesmanId = form.salesman.id;
    r.assignedSalesmanName = form.salesman.id ? form.salesman.name : std::nullopt;
    r.scheduleDays = sortedDays(form.days);
    r.isActive = form.active;
    r.createdAt = edited ? edited->createdAt : now;
    r.updatedAt = now;
    return r;
}

}  // namespace tallyvo::route_rules
