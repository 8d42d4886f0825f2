/*
 * Carries a trip from opening its close screen to the close itself. openingFigures tries to sync,
 * adds records missing from the trip's lists and sums the result; loadReturnGoods works out what
 * is left in the van; closeWithReturn books the return and then closes. A CloseRefused stops the
 * close, but while opening it is only logged, so the figures can still be shown.
 */
#include "screens/salesman/trip_close_flow.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "services/local_storage_service.h"
#include "services/product_service.h"
#include "services/service_log.h"
#include "services/sync_service.h"
#include "services/trip_service.h"
#include "services/van_service.h"

namespace tallyvo::trip_close {

// Sleeps on the calling thread between tries, so it must not be called on the UI thread.
void syncBeforeClose(SyncService* sync, const LocalStorageService& local, const TripModel& trip) {
    const auto offline = [] {
        return CloseRefused("You're offline. Connect to the internet and sync before closing the trip.");
    };
    if (!sync) throw offline();
    // A run already going answers false at once: wait for it (at most 30 s),
    // then run one that surely holds the newest sales.
    bool ran = false;
    for (int i = 0; i < 150 && !ran; ++i) {
        // Asked anew in each round, so a connection lost while waiting ends the wait at once.
        if (!sync->isOnline()) throw offline();
        ran = sync->forceSyncNow();
        // Leaves the loop without an error of its own; the checks below decide whether the close
        // is refused.
        if (!ran && !sync->isSyncing()) break;  // the run itself failed
        if (!ran) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!sync->isOnline()) throw offline();
    // Runs even when no sync succeeded: what counts is whether records of this trip are still only
    // on the device.
    refuseWhileDeviceOnly(local, trip);
}

void refuseWhileDeviceOnly(const LocalStorageService& local, const TripModel& trip) {
    const DeviceOnly left = deviceOnlyOf(trip, local.getUnsyncedSales(), local.getUnsyncedReceipts());
    if (left.any()) throw CloseRefused(left.refusalText());
}

// Adds by id only what the given trip's lists lack, then reads the active trip again, because the
// trip passed in does not show the additions. If no trip or another one is active by then, the
// given trip comes back unchanged.
TripModel completeTripLists(TripService& trips, const LocalStorageService& local, const TripModel& trip) {
    const auto listed = [](const std::vector<std::string>& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    for (const auto& sale : local.getAllSales())
        if (sale.tripId == trip.id && !listed(trip.saleIds, sale.id)) trips.addSaleToTrip(sale.id);
    for (const auto& receipt : local.getAllReceipts())
        if (receipt.tripId == trip.id && !listed(trip.receiptIds, receipt.id)) trips.addReceiptToTrip(receipt.id);
    const std::optional<TripModel> now = trips.activeTrip();
    return now && now->id == trip.id ? *now : trip;
}

Opening openingFigures(SyncService* sync, const LocalStorageService& local, TripService* trips, const TripModel& trip) {
    try {
        // Only CloseRefused is caught; any other exception still reaches the caller.
        syncBeforeClose(sync, local, trip);
    } catch (const CloseRefused& e) {
        logLine(std::string("Trip close opened before every record was pushed: ") + e.what());
    }
    Opening o;
    o.trip = trips ? completeTripLists(*trips, local, trip) : trip;
    // Summed from o.trip, not from the trip passed in, so records just added to its lists are
    // taken into account.
    o.summary = tripSummary(o.trip, local.getAllSales(), local.getAllReceipts());
    return o;
}

ReturnGoods loadReturnGoods(VanService& vans, ProductService& products, const std::string& salesmanId) {
    // Loaded first, because the lookup below asks this service for each product by id.
    products.loadProducts();
    const VanStock stock = vans.getVanStockForSalesman(salesmanId);
    return returnGoods(stock, [&products](const std::string& id) { return products.getProductById(id); });
}

void closeWithReturn(VanService& vans, TripService& trips, const LocalStorageService& local, const TripModel& trip,
                     const ReturnGoods& goods, const std::vector<TripDamage>& damages,
                     const std::vector<TripExpense>& expenses, const std::optional<std::string>& note,
                     double deposited) {
    // Looked at again right before anything moves: the goods were read when
    // nothing of the trip was left on the device, and must stay that way.
    refuseWhileDeviceOnly(local, trip);
    // The return comes before the close: if it throws, closeTrip is not reached. With no goods
    // left no return is made, and the trip is closed directly.
    if (!goods.items.empty())
        vans.createReturnTransaction("trip_close", goods.items, trip.salesmanId, trip.salesmanName,
                                     std::string("Auto-return on trip close"));
    trips.closeTrip(damages, expenses, note, deposited);
}

}  // namespace tallyvo::trip_close
