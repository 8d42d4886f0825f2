#pragma once
// The firm's trucks and their haul trips, and a truck's profit over its
// completed trips. Keeps no state; screens make their own.

#include <string>
#include <vector>

#include "models/record_json.h"
#include "models/truck_model.h"
#include "models/truck_trip_model.h"

namespace tallyvo {

class FirestoreService;

class TruckService {
public:
    explicit TruckService(FirestoreService& firestore) : firestore_(firestore) {}

    // Records are kept to the current business; writes of a new record carry
    // it. Times are written as the caller set them. Failures reach the caller.
    std::vector<TruckModel> getTrucks();
    void createTruck(const TruckModel& truck);
    void updateTruck(const TruckModel& truck);  // "not-found" when missing
    // The latest start time first.
    std::vector<TruckTripModel> getTruckTrips(const std::string& truckId);
    void createTruckTrip(const TruckTripModel& trip);
    void updateTruckTrip(const TruckTripModel& trip);
    // The haul trip screen's save: reads the stored trip in a transaction
    // and refuses one already completed ("This trip is already completed"),
    // so a stale screen never reopens or re-totals it. A new trip (`isNew`)
    // is written whole under its id, so a retry writes the same trip again;
    // an opened one must still be stored ("This trip no longer exists").
    void saveTruckTrip(const TruckTripModel& trip, bool isNew);
    // "totalIncome", "totalExpenses", "profit", "totalTrips" over the
    // completed trips, from their stored totals.
    RealMap getTruckProfitSummary(const std::string& truckId);

private:
    FirestoreService& firestore_;
};

}  // namespace tallyvo
