#pragma once
// Sales and receipts the books refused when a device pushed them. A refusal
// (the posting's own ServiceError, also as the server's refusal answer) is
// final for that record as it stands: it leaves the pending queue for the
// refused records, kept on the device and reported to the business, which
// notifies the owners. A failure to reach the database is not a refusal:
// the record stays pending and is pushed again.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/receipt_model.h"
#include "models/refused_record.h"
#include "models/sales_model.h"
#include "platform/database/document_db.h"

namespace tallyvo {

class FirestoreService;
class LocalStorageService;

namespace refusals {

RefusedRecord ofSale(const SalesModel& sale, const std::string& reason, const DateTime& at);
RefusedRecord ofReceipt(const ReceiptModel& receipt, const std::string& reason, const DateTime& at);

// Takes the record out of the pending queue and reports it; a report that
// cannot reach the database is made by the next synchronisation.
void setAside(FirestoreService& cloud, LocalStorageService& cache, const RefusedRecord& refused);

// Reports what was set aside unreported, then keeps on the device the
// business's list as the database holds it (the salesman's own, for a
// salesman), so one resolved elsewhere leaves this device too. Raises when
// the database cannot be reached.
void refresh(FirestoreService& cloud, LocalStorageService& cache);

// Follows the business's list as the database changes it (the salesman's
// own, for a salesman), keeping the device's copy in step at once: one
// dropped or posted again on another device leaves this one too.
// `changed` runs after each delivery, on the thread that delivers it. An
// empty registration when nobody who reads the list is signed in.
[[nodiscard]] ListenerRegistration watch(FirestoreService& cloud, LocalStorageService& cache,
                                         std::function<void()> changed);

// The refused records this device shows: the signed-in salesman's own, or
// the business's for the office.
std::vector<RefusedRecord> shown(FirestoreService& cloud, LocalStorageService& cache);

// Resolved: removed from the business and from this device. Raises when the
// database cannot be reached (nothing changes then).
void drop(FirestoreService& cloud, LocalStorageService& cache, const std::string& id);

// The refused sale as it was entered, for the sales entry to post it again.
std::optional<SalesModel> saleOf(const RefusedRecord& refused);

}  // namespace refusals
}  // namespace tallyvo
