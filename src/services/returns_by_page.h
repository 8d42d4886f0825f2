#pragma once
// The sales returns list read a page at a time, newest return date first,
// with its count and total summed by the database.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "models/sales_return_model.h"
#include "services/dated_pages.h"

namespace tallyvo {

class FirestoreService;

struct ReturnsPage {
    std::vector<SalesReturnModel> returns;
    std::optional<DateCursor> next;  // none once the list is done
};

struct ReturnsTotals {
    std::int64_t count = 0;
    double total = 0.0;  // of totalReturnAmount; a figure that is no number adds nothing
};

// At most `size` of the business's returns after the cursor (from the newest without one).
ReturnsPage getSalesReturnsPage(const FirestoreService& fs, const std::optional<DateCursor>& after, int size);
ReturnsTotals getSalesReturnsTotals(const FirestoreService& fs);
// Every return of the business, newest first, each read as it is handed on.
void forEachSalesReturn(const FirestoreService& fs, const std::function<void(const SalesReturnModel&)>& each);

}  // namespace tallyvo
