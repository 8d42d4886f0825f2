/*
 * Keeps one factory per console page number in an ordered map and rejects bad numbers when a page
 * is added, so that a lookup needs no range check.
 */
#include "core/console_pages.h"

#include <stdexcept>
#include <string>

namespace tallyvo {

void ConsolePageTable::add(int number, ConsolePageFactory factory) {
    if (number < kFirst || number > kLast)
        throw std::logic_error("console page out of range: " + std::to_string(number));
    if (!factories_.emplace(number, std::move(factory)).second)
        throw std::logic_error("console page registered twice: " + std::to_string(number));
}

const ConsolePageFactory* ConsolePageTable::find(int number) const {
    const auto it = factories_.find(number);
    // The pointer leads into the map, whose entries stay in place when later pages are added.
    return it == factories_.end() ? nullptr : &it->second;
}

std::vector<int> ConsolePageTable::numbers() const {
    std::vector<int> out;
    out.reserve(factories_.size());
    for (const auto& [number, factory] : factories_) out.push_back(number);
    return out;
}

}  // namespace tallyvo
