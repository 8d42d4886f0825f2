#pragma once
// Reading the account layer's own maps (stored rows and the server's
// answers): a field of another kind reads as empty.

#include <string>

#include "models/record_json.h"

namespace tallyvo::accounts {

inline std::string textOf(const Json& map, const char* key) {
    if (!map.is_object()) return {};
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace tallyvo::accounts
