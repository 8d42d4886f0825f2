#pragma once
// Documents nested to a chosen depth, for the depth limit's tests.

#include <utility>

#include "models/record_json.h"

namespace tallyvo::test {

// {"deep": [[...[leaf]...]]}: `depth` levels of maps and lists, the
// document's own map counting.
inline Json documentOfDepth(int depth, Json leaf = 1) {
    Json v = std::move(leaf);
    for (int i = 1; i < depth; ++i) {
        Json list = Json::array();
        list.push_back(std::move(v));
        v = std::move(list);
    }
    Json doc = Json::object();
    doc["deep"] = std::move(v);
    return doc;
}

}  // namespace tallyvo::test
