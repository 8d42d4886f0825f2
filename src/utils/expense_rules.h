#pragma once
// What the books cannot carry in an expense: the expense posting and the
// shared server's check of a direct write share this one rule.

#include <string>

#include "models/expense_model.h"

namespace tallyvo::expense_rules {

// "Amount must be greater than 0" for an amount not above 0 (or not a
// number), else "". For a change of a stored expense, give it as loaded: an
// amount left as stored passes, so an old record can still be corrected.
std::string expenseRefusal(const ExpenseModel& expense, const ExpenseModel* loaded = nullptr);

}  // namespace tallyvo::expense_rules
