#include "services/truck_service.h"

#include <algorithm>

#include "services/business_scope.h"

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

RealMap TruckService::getTruckProfitSummary(const std::string& truckId) {
    double income = 0.0, expenses = 0.0;
    int count = 0;
    for (const auto& trip : getTruckTrips(truckId)) {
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
