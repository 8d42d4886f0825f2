#pragma once
// Return entry and return list rules: the quantity stepper's bounds and the
// badges of a return card.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "models/user_model.h"

namespace tallyvo::return_rules {

enum class Tone { red, orange, purple, brown, grey, blue };

struct Badge {
    std::string text;
    Tone tone;
};
Badge reasonBadge(const std::string& returnReason);
// Always blue; an unknown method shows as stored.
Badge refundBadge(const std::string& refundMethod);

// The stepper: plus stops at the limit (the whole units still returnable),
// minus at 0.
bool canIncrease(std::int64_t quantity, std::int64_t limit);
bool canDecrease(std::int64_t quantity);

// The list's search: customer names, return number or invoice number
// containing the text, letter case ignored; all for an empty text.
std::vector<SalesReturnModel> searchReturns(const std::vector<SalesReturnModel>& returns, const std::string& text);
// The sale picker's search: invoice number or customer names.
std::vector<SalesModel> searchSales(const std::vector<SalesModel>& sales, const std::string& text);

// The plus control's limit of each line of `sale`: what is left to return
// of its product, unit and factor after earlier returns, less what the
// other lines of the same kind already take in this return.
std::vector<std::int64_t> lineLimits(const SalesModel& sale, const std::vector<SalesReturnModel>& earlierReturns,
                                     const std::vector<std::int64_t>& quantities);

struct ReturnChoice {
    std::vector<std::int64_t> quantities;  // one per sale line
    std::string reason = "damaged";
    std::string refundMethod = "adjust_balance";
    std::string notes;
};
// quantity x unit price over the chosen lines (discounts play no part).
double returnTotal(const SalesModel& sale, const std::vector<std::int64_t>& quantities);
// The record a save stores: one line per sale line with a quantity of 1 or
// more, in the sale's order; blank notes become none.
SalesReturnModel buildReturn(const SalesModel& sale, const ReturnChoice& choice, const UserModel& user,
                             const std::string& id, const DateTime& now);

}  // namespace tallyvo::return_rules
