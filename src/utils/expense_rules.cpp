/*
 * Refuses an expense amount that is not finite and above 0, unless it equals the loaded record's
 * amount.
 */
#include "utils/expense_rules.h"

#include <cmath>

namespace tallyvo::expense_rules {

std::string expenseRefusal(const ExpenseModel& expense, const ExpenseModel* loaded) {
    if (loaded != nullptr && expense.amount == loaded->amount) return {};
    if (!std::isfinite(expense.amount) || !(expense.amount > 0)) return "Amount must be greater than 0";
    return {};
}

}  // namespace tallyvo::expense_rules
