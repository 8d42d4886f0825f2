/*
 * Reads and writes trucks and their haul trips directly in the database, keeping nothing between
 * calls. Each write turns the record into JSON and settles its business before storing: a new
 * record is stamped with the current one, an update goes through stampBusinessWhenEmpty. Only
 * saveTruckTrip looks at the stored trip before it writes; the profit summary builds on
 * getTruckTrips.
 */
#include "services/truck_service.h"

#include <algorithm>

#include "services/business_scope.h"
#include "services/service_error.h"

namespace tallyvo {

std::vector<TruckModel> TruckService::getTrucks() {
    std::vector<TruckModel> trucks;
    const QuerySnapshot snap = businessScoped(firestore_, "trucks").get();
    for (const auto& d : snap.docs()) trucks.push_back(recordOf<TruckModel>(d));
    return trucks;
}

void TruckService::createTruck(const TruckModel& truck) {
    Json map = truck.toJson();
    stampCurrentBusiness(firestore_, map);
    firestore_.database().collection("trucks").doc(truck.id).set(map);
}

void TruckService::updateTruck(const TruckModel& truck) {
    Json map = truck.toJson();
    stampBusinessWhenEmpty(firestore_, map);
    firestore_.database().collection("trucks").doc(truck.id).update(map);
}

std::vector<TruckTripModel> TruckService::getTruckTrips(const std::string& truckId) {
    std::vector<TruckTripModel> trips;
    const QuerySnapshot snap = businessScoped(firestore_, "truck_trips").where("truckId", "==", truckId).get();
    for (const auto& d : snap.docs())
        trips.push_back(recordOf<TruckTripModel>(d));
    // Sorted here, after the read; trips with equal start times keep the order the query gave
    // them.
    std::stable_sort(trips.begin(), trips.end(),
                     [](const TruckTripModel& a, const TruckTripModel& b) { return a.startTime > b.startTime; });
    return trips;
}

void TruckService::createTruckTrip(const TruckTripModel& trip) {
    Json map = trip.toJson();
    stampCurrentBusiness(firestore_, map);
    firestore_.database().collection("truck_trips").doc(trip.id).set(map);
}

void TruckService::updateTruckTrip(const TruckTripModel& trip) {
    Json map = trip.toJson();
    stampBusinessWhenEmpty(firestore_, map);
    firestore_.database().collection("truck_trips").doc(trip.id).update(map);
}

void TruckService::saveTruckTrip(const TruckTripModel& trip, bool isNew) {
    const std::string businessId = firestore_._currentBusinessId();
    Json map = trip.toJson();
    if (isNew) map["businessId"] = businessId;
    else stampBusinessWhenEmpty(firestore_, map);
    const DocumentRef doc = firestore_.database().collection("truck_trips").doc(trip.id);
    // The check and the write share one transaction, so a trip completed on another device in
    // between cannot be overwritten on the strength of an older read.
    firestore_.database().runTransaction([&](Transaction& t) {
        const DocumentSnapshot stored = t.get(doc);
        // Another business's trip reads as missing, as over the server.
        const bool ours = stored.exists() && (businessId.empty() ||
                                              read::text(stored.data(), "businessId", "") == businessId ||
                                              read::text(stored.data(), "businessId", "").empty());
        // Judges the stored status, not the one in `trip`: the save that completes an open trip
        // passes, and later saves are refused.
        if (ours && read::text(stored.data(), "status", "") == enumName(TruckTripStatus::completed))
            throw ServiceError("This trip is already completed");
        // An id stored under another business is refused even for a new trip, so its record is
        // never replaced; an id not stored at all passes only when `isNew`.
        if (!ours && (stored.exists() || !isNew)) throw ServiceError("This trip no longer exists");
        t.set(doc, map);
    });
}

RealMap TruckService::getTruckProfitSummary(const std::string& truckId) {
    double income = 0.0, expenses = 0.0;
    int count = 0;
    for (const auto& trip : getTruckTrips(truckId)) {
        // Open trips count in neither the sums nor the number. Completed trips with income 500 and
        // 300 and expenses 200 and 150 give 800, 350, a profit of 450 and 2 trips; with none
        // completed, all four are zero.
        if (trip.status != TruckTripStatus::completed) continue;
        income += trip.totalIncome;
        expenses += trip.totalExpenses;
        ++count;
    }
    return RealMap{{"totalIncome", income},
                   {"totalExpenses", expenses},
                   {"profit", income - expenses},
                   {"totalTrips", static_cast<double>(count)}};
}

}  // namespace tallyvo
