#pragma once
// Business scoping for the services that write their own collections
// (trucks, haul trips, staff, salaries).

#include <string>
#include <string_view>

#include "services/firestore_service.h"

namespace tallyvo {

// The collection, kept to the current business; with none, to no business.
inline Query businessScoped(const FirestoreService& fs, std::string_view collection) {
    return fs.database().collection(collection).where("businessId", "==", fs._currentBusinessId());
}

inline void stampCurrentBusiness(const FirestoreService& fs, Json& map) {
    map["businessId"] = fs._currentBusinessId();
}

// An edited record keeps its own business; one without takes the current.
inline void stampBusinessWhenEmpty(const FirestoreService& fs, Json& map) {
    const auto it = map.find("businessId");
    if (it != map.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) return;
    const std::string businessId = fs._currentBusinessId();
    if (!businessId.empty()) map["businessId"] = businessId;
}

}  // namespace tallyvo
