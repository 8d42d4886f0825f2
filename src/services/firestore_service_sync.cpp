// Reads of the records changed since a time, for the synchroniser's pulls.

#include "services/firestore_service.h"
#include "services/period.h"

namespace tallyvo {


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

}  // namespace tallyvo
