/*
 * Refuses to replace a stored "fulfilled" status with any other and returns the message to show,
 * or an empty string when the write may proceed.
 */
#include "utils/order_status.h"

namespace tallyvo::order_status {

std::string changeRefusal(const std::optional<std::string>& stored, const std::string& written,
                          const std::string& orderNumber) {
    if (!stored || *stored != "fulfilled" || written == "fulfilled") return {};
    const std::string name = orderNumber.empty() ? std::string("This order") : "Order " + orderNumber;
    return name + " is already fulfilled: it was sold and cannot be reopened";
}

}  // namespace tallyvo::order_status
