#pragma once
// A person who signs in: the owner of a business or a member of its staff.

#include <optional>
#include <string>

#include "models/date_time.h"
#include "models/enums.h"
#include "models/record_json.h"

namespace tallyvo {

struct UserModel {
    std::string id{};
    std::string name = "Unknown User";
    std::string email{};
    std::string phone{};
    std::string staffCode{};
    std::string businessId{};
    std::string businessName{};
    UserRole role = UserRole::salesman;
    FlagMap permissions{};
    bool isActive = true;
    DateTime createdAt{};
    DateTime updatedAt{};
    std::string address{};
    double salary = 0.0;
    std::string emergencyContact{};
    std::optional<DateTime> dateOfJoining{};

    static UserModel fromJson(const Json& map);
    // "dateOfJoining" is written (last) only when set.
    Json toJson() const;

    struct Changes {
        std::optional<std::string> businessId{};
        std::optional<bool> isActive{};
        std::optional<DateTime> updatedAt{};
    };
    UserModel copyWith(const Changes& c) const;
};

}  // namespace tallyvo
