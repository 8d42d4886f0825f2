#pragma once
// The sales list read a page at a time, and its summary summed by the
// database, so a long range shows its first cards and figures at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/enums.h"
#include "models/sales_model.h"
#include "services/firestore_service.h"

namespace tallyvo {

// Where a page ended: the last sale's stored date and its id (the list's
// order is the date, newest first, then the id, largest first).
struct SalesCursor {
    Json saleDate;
    std::string id;
};

struct SalesPage {
    std::vector<SalesModel> sales;
    // Where the next page starts; none once the range is done.
    std::optional<SalesCursor> next;
};

// The sales list's summary of the range: total, cash received, credit and count.
struct SalesTotals {
    double total = 0.0;
    double cash = 0.0;
    double credit = 0.0;
    std::int64_t count = 0;
};

// The sales getSales(query) lists (its limit aside), only those of the
// payment status when one is given, without an order.
Query salesListFilter(const FirestoreService& fs, const SalesQuery& query, std::optional<PaymentStatus> status);

// At most `size` (at least 1) of those sales after the cursor (from the
// newest without one), in getSales's order.
SalesPage getSalesPage(const FirestoreService& fs, const SalesQuery& query, std::optional<PaymentStatus> status,
                       const std::optional<SalesCursor>& after, int size);

// The summary of those sales, summed by the database: a figure that is no
// number adds nothing.
SalesTotals getSalesTotals(const FirestoreService& fs, const SalesQuery& query, std::optional<PaymentStatus> status);

// The sale of that id if those sales hold it (as it is now); none when it
// is gone or no longer matches.
std::optional<SalesModel> getListedSale(const FirestoreService& fs, const SalesQuery& query,
                                        std::optional<PaymentStatus> status, const std::string& id);

// Where the page that ends with `sale` leaves off.
SalesCursor cursorAfter(const SalesModel& sale);

// Every one of those sales in getSales's order, each read as it is handed
// on (a figure over a long range need not hold the whole range).
void forEachSale(const FirestoreService& fs, const SalesQuery& query, std::optional<PaymentStatus> status,
                 const std::function<void(const SalesModel&)>& each);

// The newest `limit` of those sales (getSales's order), now and after every
// change; delivered on the database's thread. Errors are logged.
[[nodiscard]] ListenerRegistration watchNewestSales(const FirestoreService& fs, const SalesQuery& query,
                                                   std::optional<PaymentStatus> status, int limit,
                                                   std::function<void(std::vector<SalesModel>)> onSales);

}  // namespace tallyvo
