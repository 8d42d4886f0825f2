#pragma once
// The stock one purchase line brought into the godown, consumed oldest first.

#include <string>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

struct StockBatch {
    std::string id{};  // purchase id + "_" + product id
    std::string businessId{};
    std::string productId{};
    std::string purchaseId{};
    DateTime purchaseDate{};
    double originalQty = 0.0;   // base units
    double remainingQty = 0.0;  // base units
    double landedCostPerUnit = 0.0;
    DateTime createdAt{};

    static StockBatch fromJson(const Json& map);
    Json toJson() const;
};

}  // namespace tallyvo
