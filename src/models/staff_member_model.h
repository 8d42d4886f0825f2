#pragma once
// A person on the payroll who does not sign in (driver, labourer, helper...).

#include <string>

#include "models/date_time.h"
#include "models/enums.h"
#include "models/record_json.h"

namespace tallyvo {

struct StaffMemberModel {
    std::string id;
    std::string name;
    std::string phone;
    StaffRole role = StaffRole::other;
    double salary = 0.0;  // monthly; each new salary record takes this amount
    std::string address;
    DateTime joiningDate;
    bool isActive = true;
    DateTime createdAt;
    DateTime updatedAt;
    // Tenant key; the stored document lists it last.
    std::string businessId;

    static StaffMemberModel fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo
