// Reads of the records changed since a time, for the synchroniser's pulls.

#include "services/firestore_service.h"
#include "services/period.h"

#include <algorithm>

namespace tallyvo {


// Fetches the records of one collection that changed since a point the caller already holds, in
// two ways. The getters made by the macro compare updatedAt with a time and return all matches in
// one list. getChangedAfter goes by version instead and returns one page with the version to
// continue from, so the caller keeps the position between calls.
#define TALLYVO_UPDATED_AFTER(Name, Record, collection)                                              \
    std::vector<Record> FirestoreService::Name(const DateTime& time) {                               \
        return _toRecords<Record>(                                                                   \
            _scoped(collection, Scope::Always).where("updatedAt", ">", dateText(time)).get());       \
    }

TALLYVO_UPDATED_AFTER(getProductsUpdatedAfter, ProductModel, "products")
TALLYVO_UPDATED_AFTER(getCustomersUpdatedAfter, CustomerModel, "customers")
TALLYVO_UPDATED_AFTER(getSalesUpdatedAfter, SalesModel, "sales")
TALLYVO_UPDATED_AFTER(getPurchasesUpdatedAfter, PurchaseModel, "purchases")
TALLYVO_UPDATED_AFTER(getExpensesUpdatedAfter, ExpenseModel, "expenses")
TALLYVO_UPDATED_AFTER(getReceiptsUpdatedAfter, ReceiptModel, "receipts")

#undef TALLYVO_UPDATED_AFTER

template <class R>
FirestoreService::ChangePage<R> FirestoreService::getChangedAfter(std::string_view collection, std::int64_t version,
                                                                  std::int64_t pageSize,
                                                                  const std::optional<OnlyWhere>& only) {
    Query q = _scoped(collection, Scope::Always);
    // The filter joins the query before the limit, so pageSize counts only records that match it.
    if (only) q = q.where(only->field, "==", only->value);
    const QuerySnapshot snap = q.changedAfter(version).limit(pageSize).get();
    ChangePage<R> page;
    // Starts from the caller's version, so an empty page hands the same position back.
    page.version = version;
    page.records.reserve(snap.size());
    for (const auto& doc : snap.docs()) {
        page.records.push_back(_toRecord<R>(doc));
        // The highest version wins, whatever order the documents come in: from 40, documents at 43
        // and 41 give 43.
        page.version = std::max(page.version, doc.version());
    }
    // Full means the limit was reached, not that more is waiting: with pageSize 50 and exactly 50
    // changes left, the next call returns an empty page that is not full.
    page.full = static_cast<std::int64_t>(snap.size()) >= pageSize;
    return page;
}

// The template's body is in this source file, so a record type used from another one needs its
// instantiation here, or the link fails.
template FirestoreService::ChangePage<ProductModel> FirestoreService::getChangedAfter<ProductModel>(
    std::string_view, std::int64_t, std::int64_t, const std::optional<OnlyWhere>&);
template FirestoreService::ChangePage<CustomerModel> FirestoreService::getChangedAfter<CustomerModel>(
    std::string_view, std::int64_t, std::int64_t, const std::optional<OnlyWhere>&);
template FirestoreService::ChangePage<SalesModel> FirestoreService::getChangedAfter<SalesModel>(
    std::string_view, std::int64_t, std::int64_t, const std::optional<OnlyWhere>&);
template FirestoreService::ChangePage<PurchaseModel> FirestoreService::getChangedAfter<PurchaseModel>(
    std::string_view, std::int64_t, std::int64_t, const std::optional<OnlyWhere>&);
template FirestoreService::ChangePage<ExpenseModel> FirestoreService::getChangedAfter<ExpenseModel>(
    std::string_view, std::int64_t, std::int64_t, const std::optional<OnlyWhere>&);
template FirestoreService::ChangePage<ReceiptModel> FirestoreService::getChangedAfter<ReceiptModel>(
    std::string_view, std::int64_t, std::int64_t, const std::optional<OnlyWhere>&);

}  // namespace tallyvo
