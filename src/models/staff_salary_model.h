#pragma once
// One month's salary of one staff member.

#include <optional>
#include <string>

#include "models/date_time.h"
#include "models/enums.h"
#include "models/record_json.h"

namespace tallyvo {

struct StaffSalaryModel {
    std::string id;         // staff identifier, "_", monthYear
    std::string staffId;
    std::string staffName;  // as it was when the record was made
    std::string monthYear;  // "2025-04"
    double amount = 0.0;
    SalaryStatus status = SalaryStatus::due;
    DateTime dueDate;
    std::optional<DateTime> paidDate;  // none while due
    std::string paidBy;
    std::string paymentMethod;
    std::string notes;
    DateTime createdAt;
    // Tenant key; the stored document lists it last.
    std::string businessId;

    static StaffSalaryModel fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo
