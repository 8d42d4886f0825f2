#pragma once
// What may become of a stored order's status. A fulfilled order has been
// sold: reopening it would let it be sold a second time, so it stays
// fulfilled. The order service and the shared server both apply this.

#include <optional>
#include <string>

namespace tallyvo::order_status {

// "" when a stored order whose status is `stored` (nullopt: a new order)
// may be written with `written`; else the refusal.
std::string changeRefusal(const std::optional<std::string>& stored, const std::string& written,
                          const std::string& orderNumber);

}  // namespace tallyvo::order_status
