#pragma once
// Reading the figures of an aggregation (platform/database/document_db.h).

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/database/document_db.h"

namespace tallyvo {

// One summed field per group whose value is text (the id of a record);
// groups of other values name no record and are left out.
inline std::map<std::string, double> totalsByText(const std::vector<AggregateGroup>& groups, std::size_t sum = 0) {
    std::map<std::string, double> out;
    for (const auto& g : groups)
        if (g.value.is_string()) out.emplace(g.value.get<std::string>(), g.sums.at(sum));
    return out;
}

// One summed field of an aggregation without groups.
inline double totalOf(const std::vector<AggregateGroup>& groups, std::size_t sum = 0) {
    return groups.empty() ? 0.0 : groups.front().sums.at(sum);
}

}  // namespace tallyvo
