/*
 * Reads expenses through the business-scoped query, either one page at a time by "date" or as a
 * single aggregation over "amount"; a page's `next` cursor goes back in as `after` to reach the
 * following page.
 */
#include "services/expenses_by_page.h"

#include "services/aggregate_totals.h"
#include "services/business_scope.h"
#include "services/firestore_service.h"

namespace tallyvo {

ExpensesPage getExpensesPage(const FirestoreService& fs, const std::optional<DateCursor>& after, int size) {
    DocPage docs = pageByDate(businessScoped(fs, "expenses"), "date", after, size);
    ExpensesPage page;
    page.next = std::move(docs.next);
    page.expenses.reserve(docs.docs.size());
    for (const auto& d : docs.docs) page.expenses.push_back(recordOf<ExpenseModel>(d));
    return page;
}

ExpensesTotals getExpensesTotals(const FirestoreService& fs) {
    const auto groups = businessScoped(fs, "expenses").aggregate({{"amount"}, std::nullopt});
    // No group from the aggregation means a count of 0.
    return ExpensesTotals{groups.empty() ? 0 : groups.front().count, totalOf(groups, 0)};
}

}  // namespace tallyvo
