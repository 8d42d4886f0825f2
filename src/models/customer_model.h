#pragma once
// A retail shop that buys from the business.

#include <optional>
#include <string>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

struct CustomerModel {
    std::string id{};
    std::string businessId{};
    std::string name{};
    std::string nameNepali{};
    std::string phone{};
    std::string email{};
    std::string address{};
    std::optional<double> latitude{};
    std::optional<double> longitude{};
    double creditLimit = 0.0;
    double openingBalance = 0.0;
    double outstandingBalance = 0.0;
    std::string createdBySalesmanId{};
    bool isActive = true;
    DateTime createdAt{};
    DateTime updatedAt{};

    static CustomerModel fromJson(const Json& map);
    Json toJson() const;

    struct Changes {
        std::optional<std::string> businessId{};
        std::optional<double> outstandingBalance{};
    };
    CustomerModel copyWith(const Changes& c) const;

    // Both coordinates known and neither zero (0,0 is taken as "not set").
    bool hasLocation() const;
};

}  // namespace tallyvo
