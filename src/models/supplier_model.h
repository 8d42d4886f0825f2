#pragma once
// A supplier the business buys from, with its balances.

#include <optional>
#include <string>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

struct SupplierModel {
    std::string id{};
    std::string businessId{};
    std::string name{};
    std::string contactPerson{};
    std::string phone{};
    std::string email{};
    std::string address{};
    std::string gstNumber{};
    double openingBalance = 0.0;
    double outstandingBalance = 0.0;  // owed to the supplier now
    bool isActive = true;
    DateTime createdAt{};
    DateTime updatedAt{};

    struct Changes {
        std::optional<std::string> businessId{};
    };

    static SupplierModel fromJson(const Json& map);
    Json toJson() const;
    SupplierModel copyWith(const Changes& c) const;
};

}  // namespace tallyvo
