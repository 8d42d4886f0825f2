/*
 * Ties page factories to route names, checking at registration that each name has an access rule.
 */
#include "core/route_table.h"

#include <QStringList>

#include <stdexcept>

#include "core/access_policy.h"

namespace tallyvo {

void RouteTable::add(const QString& name, PageFactory factory) {
    const std::string key = name.toStdString();
    // The role check treats unknown names as open, so a page added without a rule would be open to
    // everyone.
    if (!findRouteRule(key)) throw std::logic_error("route not in the route rules: " + key);
    if (!factories_.emplace(name, std::move(factory)).second)
        throw std::logic_error("route registered twice: " + key);
}

const PageFactory* RouteTable::find(const QString& name) const {
    const auto it = factories_.find(name);
    return it == factories_.end() ? nullptr : &it->second;
}

QStringList RouteTable::names() const {
    QStringList out;
    for (const auto& [name, _] : factories_) out << name;
    return out;
}

}  // namespace tallyvo
