/*
 * Holds page factories by name in a sorted map, refusing a second entry under the same name
 * instead of replacing the first.
 */
#include "core/page_registry.h"

#include <stdexcept>

namespace tallyvo {

void PageRegistry::add(const QString& pageName, PageFactory factory) {
    if (!factories_.emplace(pageName, std::move(factory)).second)
        throw std::logic_error("page registered twice: " + pageName.toStdString());
}

const PageFactory* PageRegistry::find(const QString& pageName) const {
    const auto it = factories_.find(pageName);
    return it == factories_.end() ? nullptr : &it->second;
}

QStringList PageRegistry::names() const {
    QStringList out;
    // Names come out in the map's sorted order, not in order of registration.
    for (const auto& [name, factory] : factories_) out << name;
    return out;
}

}  // namespace tallyvo
