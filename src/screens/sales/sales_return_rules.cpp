#include "screens/sales/sales_return_rules.h"

namespace tallyvo::return_rules {

Badge reasonBadge(const std::string& r) {
    if (r == "damaged") return {"Damaged", Tone::red};
    if (r == "wrong_item") return {"Wrong Item", Tone::orange};
    if (r == "quality") return {"Quality Issue", Tone::purple};
    if (r == "expired") return {"Expired", Tone::brown};
    return {"Other", Tone::grey};
}

Badge refundBadge(const std::string& m) {
    if (m == "adjust_balance") return {"Balance Adjusted", Tone::blue};
    if (m == "cash") return {"Cash Refund", Tone::blue};
    if (m == "replacement") return {"Replacement", Tone::blue};
    return {m, Tone::blue};
}

bool canIncrease(std::int64_t quantity, std::int64_t limit) { return quantity < limit; }
bool canDecrease(std::int64_t quantity) { return quantity > 0; }

}  // namespace tallyvo::return_rules
