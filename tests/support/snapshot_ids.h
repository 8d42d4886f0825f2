#pragma once
// The ids of a query's documents, in the order the query gave them.

#include <string>
#include <vector>

#include "platform/database/document_db.h"

namespace tallyvo::test {

inline std::vector<std::string> ids(const QuerySnapshot& snap) {
    std::vector<std::string> out;
    for (const auto& d : snap.docs()) out.push_back(d.id());
    return out;
}

}  // namespace tallyvo::test
