#include "services/returns_by_page.h"

#include "services/aggregate_totals.h"
#include "services/business_scope.h"
#include "services/firestore_service.h"

namespace tallyvo {

ReturnsPage getSalesReturnsPage(const FirestoreService& fs, const std::optional<DateCursor>& after, int size) {
    DocPage docs = pageByDate(businessScoped(fs, "sales_returns"), "returnDate", after, size);
    ReturnsPage page;
    page.next = std::move(docs.next);
    page.returns.reserve(docs.docs.size());
    for (const auto& d : docs.docs) page.returns.push_back(recordOf<SalesReturnModel>(d));
    return page;
}

ReturnsTotals getSalesReturnsTotals(const FirestoreService& fs) {
    const auto groups = businessScoped(fs, "sales_returns").aggregate({{"totalReturnAmount"}, std::nullopt});
    return ReturnsTotals{groups.empty() ? 0 : groups.front().count, totalOf(groups, 0)};
}

void forEachSalesReturn(const FirestoreService& fs, const std::function<void(const SalesReturnModel&)>& each) {
    businessScoped(fs, "sales_returns")
        .orderBy("returnDate", Direction::Descending)
        .forEach([&](const DocumentSnapshot& d) { each(recordOf<SalesReturnModel>(d)); });
}

}  // namespace tallyvo
