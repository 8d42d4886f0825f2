#pragma once
// A salesman's current day trip: found when his home screen opens, started
// one at a time, given every sale and receipt he enters while it is active,
// and closed with the day's totals. Observable: changed() fires as each
// operation documents.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "models/trip_model.h"

namespace tallyvo {

class FirestoreService;
class LocalStorageService;

class TripService : public QObject {
    Q_OBJECT
public:
    TripService(FirestoreService& firestore, LocalStorageService& localStorage, QObject* parent = nullptr);

    std::optional<TripModel> activeTrip() const;
    // The active trip when `salesmanId` (not empty) is its salesman: a sale
    // or receipt joins a trip only when made by the trip's own salesman.
    std::optional<TripModel> activeTripOf(const std::string& salesmanId) const;
    bool isLoading() const;

    // Lets go of the trip held for the user who signed out (a load still
    // running for him then changes nothing). Notifies.
    void forgetTrip();

    // Never raises; notifies after a successful read only. False when the
    // read failed (the trip held before stays).
    bool loadActiveTrip(const std::string& salesmanId);
    // Refuses while a trip is active, here or in the database (the database's
    // active trip is then held). Notifies at start and end.
    TripModel startTrip(const std::string& salesmanId, const std::string& salesmanName);
    // Nothing without an active trip; an id already on the trip is not added
    // again. Never raise; notify once when a trip is active.
    void addSaleToTrip(const std::string& saleId);
    void addReceiptToTrip(const std::string& receiptId);
    // Totals the trip's sales and receipts from the device's copies, stores
    // the completed trip and lets it go.
    void closeTrip(const std::vector<TripDamage>& damages, const std::vector<TripExpense>& expenses,
                   const std::optional<std::string>& shortageNote, double cashDeposited);

signals:
    void changed();

private:
    void setLoading(bool loading);
    void addToTrip(const std::string& id, bool sale);

    FirestoreService& firestore_;
    LocalStorageService& localStorage_;
    mutable std::mutex mutex_;
    std::optional<TripModel> active_;
    bool loading_ = false;
    // Counts forgetTrip() calls, so a load begun before one is dropped.
    std::uint64_t generation_ = 0;
};

}  // namespace tallyvo
