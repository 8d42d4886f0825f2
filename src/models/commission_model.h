/*
 * Holds one commission as plain data, with conversion to and from JSON and a copy that can change
 * the business.
 */
#pragma once
// The commission one sale earns its salesman.

#include <optional>
#include <string>

#include "models/date_time.h"
#include "models/enums.h"
#include "models/record_json.h"

namespace tallyvo {

struct CommissionModel {
    std::string id{};
    std::string businessId{};
    std::string salesId{};
    std::string invoiceNumber{};
    std::string salesmanId{};
    std::string salesmanName{};
    DateTime saleDate{};
    RealMap productCommissions{};  // product id -> amount
    double totalCommission = 0.0;
    // The paid, pending and total amounts are stored separately and nothing here keeps them in
    // step, so code that changes one must set the others.
    double paidCommission = 0.0;
    double pendingCommission = 0.0;
    CommissionStatus status = CommissionStatus::pending;
    bool profitMarginMet = false;
    DateTime createdAt{};
    std::optional<DateTime> lastPaymentDate{};
    double commissionableAmount = 0.0;
    double nonCommissionableAmount = 0.0;

    // An unset member means "keep"; only fields listed here can be changed by copyWith.
    struct Changes {
        std::optional<std::string> businessId{};
    };

    static CommissionModel fromJson(const Json& map);
    Json toJson() const;
    CommissionModel copyWith(const Changes& c) const;
};

}  // namespace tallyvo
