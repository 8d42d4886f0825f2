#pragma once
// The trip close's steps over the services, without widgets; each runs on a
// worker thread and raises what the page shows.
//
// The goods handed back are the cloud's view of the van, which knows only
// the sales already pushed, while the summary counts the device's copies: a
// sale still waiting on the device would be counted as cash and returned to
// the godown too. So a close first synchronises and refuses while any sale
// or receipt of the trip is left on the device; then both come from the same
// sales and the goods returned are loaded minus sold. The van stock is read
// again on every attempt, so a retry after a return that went through moves
// nothing twice.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/trip_model.h"
#include "screens/salesman/trip_close_rules.h"

namespace tallyvo {

class LocalStorageService;
class ProductService;
class SyncService;
class TripService;
class VanService;

namespace trip_close {

// Why a close cannot go on now (shown in orange; nothing changed).
class CloseRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Synchronises and raises CloseRefused while offline (or without a
// synchroniser) or while any record of the trip is still only on the device
// (see deviceOnlyOf). Waits for a synchronisation already running.
void syncBeforeClose(SyncService* sync, const LocalStorageService& local, const TripModel& trip);
// CloseRefused while any record of the trip is still only on the device.
void refuseWhileDeviceOnly(const LocalStorageService& local, const TripModel& trip);

// Adds to the active trip the sales and receipts on the device that name it
// but that it does not list (their addition was lost, e.g. saved offline
// before a restart), so the summary counts every sale the van's figure
// counts. Gives the trip as the service then holds it.
TripModel completeTripLists(TripService& trips, const LocalStorageService& local, const TripModel& trip);

// What the close opens with, read once the trip's records are on the
// server: a synchronisation first (a refusal, offline or a record the
// server refused, is only logged: the device's copies still give the
// figures, and the close itself reads them all again), then the trip's lists
// completed (completeTripLists, when there is a trip service) and its figures.
struct Opening {
    TripSummary summary;
    TripModel trip;
};
Opening openingFigures(SyncService* sync, const LocalStorageService& local, TripService* trips, const TripModel& trip);

// The products brought up to date, then the salesman's remaining van stock.
ReturnGoods loadReturnGoods(VanService& vans, ProductService& products, const std::string& salesmanId);

// Hands `goods` back to the godown (when any), then stores the trip as
// completed with the page's expenses, damages, note and deposit.
// Refuses (CloseRefused, nothing moved) while a record of the trip is only
// on the device.
void closeWithReturn(VanService& vans, TripService& trips, const LocalStorageService& local, const TripModel& trip,
                     const ReturnGoods& goods, const std::vector<TripDamage>& damages,
                     const std::vector<TripExpense>& expenses, const std::optional<std::string>& note,
                     double deposited);

}  // namespace trip_close
}  // namespace tallyvo
