#include "services/trip_service.h"

#include <algorithm>
#include <exception>
#include <set>

#include "services/commission_service.h"  // newUuid
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/service_error.h"
#include "services/service_log.h"
#include "utils/trip_totals.h"

namespace tallyvo {

TripService::TripService(FirestoreService& firestore, LocalStorageService& localStorage, QObject* parent)
    : QObject(parent), firestore_(firestore), localStorage_(localStorage) {}

std::optional<TripModel> TripService::activeTrip() const {
    std::lock_guard lock(mutex_);
    return active_;
}

std::optional<TripModel> TripService::activeTripOf(const std::string& salesmanId) const {
    std::lock_guard lock(mutex_);
    if (salesmanId.empty() || !active_ || active_->salesmanId != salesmanId) return std::nullopt;
    return active_;
}

void TripService::forgetTrip() {
    {
        std::lock_guard lock(mutex_);
        active_.reset();
        loading_ = false;
        ++generation_;
    }
    emit changed();
}

bool TripService::isLoading() const {
    std::lock_guard lock(mutex_);
    return loading_;
}

void TripService::setLoading(bool loading) {
    {
        std::lock_guard lock(mutex_);
        loading_ = loading;
    }
    emit changed();
}

bool TripService::loadActiveTrip(const std::string& salesmanId) {
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
    }
    try {
        std::optional<TripModel> trip = firestore_.getActiveTrip(salesmanId);
        {
            std::lock_guard lock(mutex_);
            if (generation != generation_) return true;  // its user has signed out meanwhile
            active_ = std::move(trip);
        }
        emit changed();
        return true;
    } catch (const std::exception& e) {
        logLine(std::string("Error loading active trip: ") + e.what());
        return false;
    }
}

TripModel TripService::startTrip(const std::string& salesmanId, const std::string& salesmanName) {
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
    }
    setLoading(true);
    try {
        if (activeTrip()) throw ServiceError("You already have an active trip. Close it first.");
        const DateTime now = clock::now();
        TripModel trip;
        trip.id = newUuid();
        trip.salesmanId = salesmanId;
        trip.salesmanName = salesmanName;
        trip.status = TripStatus::active;
        trip.startTime = now;
        trip.createdAt = now;
        trip.updatedAt = now;
        // A trip started on another device, or before the load, is the one
        // to carry on with; two active trips would split the day.
        auto [stored, created] = firestore_.startTripUnlessActive(trip);
        {
            std::lock_guard lock(mutex_);
            // Stored either way; held only while its salesman is still signed in.
            if (generation == generation_) active_ = stored;
        }
        if (!created) throw ServiceError("You already have an active trip. Close it first.");
        setLoading(false);
        return stored;
    } catch (...) {
        setLoading(false);
        throw;
    }
}

void TripService::addToTrip(const std::string& id, bool sale) {
    // The stored trip takes the record when its posting lands (the record
    // names the trip), so only the copy held here changes.
    {
        std::lock_guard lock(mutex_);
        if (!active_) return;
        std::vector<std::string> ids = sale ? active_->saleIds : active_->receiptIds;
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            // A second save of a sale must not count it twice at closing.
            ids.push_back(id);
            TripModel::Changes c;
            if (sale)
                c.saleIds = std::move(ids);
            else
                c.receiptIds = std::move(ids);
            c.updatedAt = clock::now();
            active_ = active_->copyWith(c);
        }
    }
    emit changed();
}

void TripService::addSaleToTrip(const std::string& saleId) { addToTrip(saleId, true); }

void TripService::addReceiptToTrip(const std::string& receiptId) { addToTrip(receiptId, false); }

void TripService::closeTrip(const std::vector<TripDamage>& damages, const std::vector<TripExpense>& expenses,
                            const std::optional<std::string>& shortageNote, double cashDeposited) {
    const std::optional<TripModel> trip = activeTrip();
    if (!trip) throw ServiceError("No active trip to close.");
    setLoading(true);
    try {
        // The figures are the stored records' (the closing page synchronises
        // first); the held copy shows the closed trip should the write fail.
        const trip_close::TripSummary sums =
            trip_close::tripSummary(*trip, trip->saleIds.empty() ? std::vector<SalesModel>{} : localStorage_.getAllSales(),
                                    trip->receiptIds.empty() ? std::vector<ReceiptModel>{} : localStorage_.getAllReceipts());
        const TripModel closed =
            trip_close::closedTrip(*trip, sums, expenses, damages, cashDeposited, shortageNote, clock::now());
        {
            std::lock_guard lock(mutex_);
            active_ = closed;
        }
        firestore_.closeTrip(trip->id, damages, expenses, shortageNote, cashDeposited);
        {
            std::lock_guard lock(mutex_);
            active_.reset();
        }
    } catch (...) {
        setLoading(false);
        throw;
    }
    setLoading(false);
}

}  // namespace tallyvo

#include "moc_trip_service.cpp"
