#include "services/van_stock.h"

#include <cmath>
#include <limits>

#include "models/line_quantity.h"

namespace tallyvo {

std::int64_t wholeBaseUnits(const SalesLineItem& line) {
    const double base = lineBaseQuantity(line.baseQuantity, line.quantity, line.conversionFactor);
    // A NaN or an absurd figure on a damaged line counts nothing rather than
    // overflowing the conversion.
    if (!std::isfinite(base) || std::fabs(base) > 9.0e15) return 0;
    return static_cast<std::int64_t>(std::trunc(base));
}

VanStock vanStockOf(const std::vector<VanTransactionModel>& transactions,
                    const std::vector<SalesModel>& sales) {
    VanStock stock;
    for (const auto& t : transactions) {
        const std::int64_t sign = t.type == VanTransactionType::loading ? 1 : -1;
        for (const auto& item : t.items) stock[item.productId] += sign * item.quantity;
    }
    for (const auto& sale : sales)
        for (const auto& line : sale.lineItems) stock[line.productId] -= wholeBaseUnits(line);
    std::erase_if(stock, [](const auto& entry) { return entry.second < 1; });
    return stock;
}

}  // namespace tallyvo
