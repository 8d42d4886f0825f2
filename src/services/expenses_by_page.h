#pragma once
// The expense list read a page at a time, newest date first, with its
// count and total summed by the database.

#include <cstdint>
#include <optional>
#include <vector>

#include "models/expense_model.h"
#include "services/dated_pages.h"

namespace tallyvo {

class FirestoreService;

struct ExpensesPage {
    std::vector<ExpenseModel> expenses;
    std::optional<DateCursor> next;  // none once the list is done
};

struct ExpensesTotals {
    std::int64_t count = 0;
    double total = 0.0;  // of amount; a figure that is no number adds nothing
};

// At most `size` of the business's expenses after the cursor (from the newest without one).
ExpensesPage getExpensesPage(const FirestoreService& fs, const std::optional<DateCursor>& after, int size);
ExpensesTotals getExpensesTotals(const FirestoreService& fs);

}  // namespace tallyvo
