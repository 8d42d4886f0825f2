#include "services/sync_service.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "platform/device/connectivity.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/service_log.h"

namespace tallyvo {

namespace {

constexpr const char* kSyncing = "Syncing...";
constexpr const char* kSyncError = "Sync error";

// Keys the cache itself rewrites (the synchronised mark and its time); a
// pulled record that differs from the cached one only there is no change.
bool sameAsCached(const std::optional<Json>& cached, Json pulled) {
    if (!cached || !cached->is_object()) return false;
    Json mine = *cached;
    for (const char* key : {"isSynced", "updatedAt"}) {
        mine.erase(key);
        pulled.erase(key);
    }
    return mine == pulled;
}

}  // namespace

SyncService::SyncService(LocalStorageService& cache, FirestoreService& cloud, Connectivity* connectivity,
                         QObject* parent)
    : SyncService(cache, cloud, connectivity, Options{}, parent) {}

SyncService::SyncService(LocalStorageService& cache, FirestoreService& cloud, Connectivity* connectivity,
                         Options options, QObject* parent)
    : QObject(parent), cache_(cache), cloud_(cloud), connectivity_(connectivity), options_(options) {
    // One run at a time is all a synchroniser needs.
    pool_.setMaxThreadCount(1);
    if (connectivity_ != nullptr)
        connect(connectivity_, &Connectivity::changed, this,
                [this](const QList<ConnectionKind>&) { runInBackground([this] { checkConnectivity(); }); });
    runInBackground([this] {
        checkConnectivity();
        updatePendingSyncCount();
    });
    if (options_.interval.count() > 0) {
        timer_.setInterval(static_cast<int>(options_.interval.count()));
        connect(&timer_, &QTimer::timeout, this, [this] {
            runInBackground([this] {
                // A database that came back without any report is found here.
                if (checkConnectivity() && !isSyncing()) syncAll();
            });
        });
        timer_.start();
    }
}

SyncService::~SyncService() {
    dispose();
    waitForBackgroundRuns();
}

void SyncService::dispose() {
    if (disposed_.exchange(true)) return;
    timer_.stop();
    if (connectivity_ != nullptr) disconnect(connectivity_, nullptr, this, nullptr);
}

void SyncService::waitForBackgroundRuns() { pool_.waitForDone(); }

void SyncService::runInBackground(std::function<void()> work) {
    if (disposed()) return;
    pool_.start([work = std::move(work)] {
        try {
            work();
        } catch (const std::exception& e) {
            logLine(std::string("[Sync] Error: ") + e.what());
        }
    });
}

QString SyncService::syncStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::optional<DateTime> SyncService::lastSyncTime() const {
    std::lock_guard lock(mutex_);
    return lastSync_;
}

std::string SyncService::syncMetaKey(const std::string& collection, const std::string& businessId) {
    return businessId.empty() ? collection : collection + "@" + businessId;
}

QString SyncService::completedStatus(std::int64_t total, const DateTime& at) {
    const DateTime local = at.isUtc() ? at.toLocal() : at;
    char clock[16];
    std::snprintf(clock, sizeof clock, "%d:%02d", local.hour(), local.minute());
    if (total == 0) return QStringLiteral("Up to date at %1").arg(QString::fromLatin1(clock));
    return QStringLiteral("%1 items synced at %2").arg(total).arg(QString::fromLatin1(clock));
}

// ---- Notifications ---------------------------------------------------------

void SyncService::notify() {
    if (!disposed()) emit changed();
}

void SyncService::setOnline(bool online) {
    const bool was = online_.exchange(online);
    if (was != online && !disposed()) emit onlineChanged(online);
}

void SyncService::setStatus(const QString& status) {
    bool differs;
    {
        std::lock_guard lock(mutex_);
        differs = status_ != status;
        status_ = status;
    }
    if (differs && !disposed()) emit statusChanged(status);
}

// ---- Connectivity ---------------------------------------------------------------

bool SyncService::checkConnectivity() {
    if (connectivity_ != nullptr) {
        // Asked for the record of what the system reports; whether the
        // database answers is what decides.
        (void)connectivity_->check();
    }
    bool answers = true;
    try {
        (void)cloud_.database().collection("sync_probe").doc("ping").get();
    } catch (const DatabaseError& e) {
        // A server that refuses the probe (nobody signed in yet) still answers.
        answers = e.code() == DatabaseError::Code::PermissionDenied ||
                  e.code() == DatabaseError::Code::Unauthenticated;
    } catch (const std::exception&) {
        answers = false;
    }
    const bool was = online_.load();
    setOnline(answers);
    if (!was && answers) runInBackground([this] { syncAll(); });
    notify();
    return answers;
}

void SyncService::updatePendingSyncCount() {
    const std::string businessId = cloud_._currentBusinessId();
    std::int64_t count = 0;
    for (const auto& s : cache_.getUnsyncedSales())
        if (s.businessId == businessId) ++count;
    for (const auto& r : cache_.getUnsyncedReceipts())
        if (r.businessId == businessId) ++count;
    if (pending_.exchange(count) != count && !disposed()) emit pendingSyncCountChanged(count);
    notify();
}

// ---- One synchronisation -----------------------------------------------------------

bool SyncService::forceSyncNow() {
    if (!isOnline()) return false;
    return syncAll();
}

bool SyncService::syncAll() {
    if (!isOnline()) return false;
    bool expected = false;
    if (!syncing_.compare_exchange_strong(expected, true)) return false;
    setStatus(QString::fromLatin1(kSyncing));
    if (!disposed()) emit syncingChanged(true);
    notify();

    try {
        const std::string businessId = cloud_._currentBusinessId();
        syncSales(businessId);
        syncReceipts(businessId);

        std::int64_t total = 0;
        total += pull<ProductModel>(
            businessId, "products", "Products", LocalStorageService::kProductsBox,
            [this] { return cloud_.getProducts(); },
            [this](const DateTime& t) { return cloud_.getProductsUpdatedAfter(t); },
            [this](std::vector<ProductModel>& list) { cache_.saveProducts(list); });
        total += pull<CustomerModel>(
            businessId, "customers", "Customers", LocalStorageService::kCustomersBox,
            [this] { return cloud_.getCustomers(); },
            [this](const DateTime& t) { return cloud_.getCustomersUpdatedAfter(t); },
            [this](std::vector<CustomerModel>& list) { cache_.saveCustomers(list); });
        total += pull<SupplierModel>(
            businessId, "suppliers", nullptr, LocalStorageService::kSuppliersBox,
            [this] { return cloud_.getSuppliers(); }, {},
            [this](std::vector<SupplierModel>& list) { cache_.saveSuppliers(list); });
        total += pull<SalesModel>(
            businessId, "sales", "Sales", LocalStorageService::kSalesBox, [this] { return cloud_.getSales(); },
            [this](const DateTime& t) { return cloud_.getSalesUpdatedAfter(t); },
            [this](std::vector<SalesModel>& list) {
                // A pulled sale is in the cloud: cached as synchronised.
                const DateTime now = clock::now();
                for (auto& s : list) {
                    s.isSynced = true;
                    s.updatedAt = now;
                }
                cache_.saveSales(list);
            });
        total += pull<PurchaseModel>(
            businessId, "purchases", "Purchases", LocalStorageService::kPurchasesBox,
            [this] { return cloud_.getPurchases(); },
            [this](const DateTime& t) { return cloud_.getPurchasesUpdatedAfter(t); },
            [this](std::vector<PurchaseModel>& list) { cache_.savePurchases(list); });
        total += pull<ExpenseModel>(
            businessId, "expenses", "Expenses", LocalStorageService::kExpensesBox,
            [this] { return cloud_.getExpenses(); },
            [this](const DateTime& t) { return cloud_.getExpensesUpdatedAfter(t); },
            [this](std::vector<ExpenseModel>& list) { cache_.saveExpenses(list); });
        total += pull<ReceiptModel>(
            businessId, "receipts", "Receipts", LocalStorageService::kReceiptsBox,
            [this] { return cloud_.getReceipts(); },
            [this](const DateTime& t) { return cloud_.getReceiptsUpdatedAfter(t); },
            [this](std::vector<ReceiptModel>& list) {
                for (auto& r : list) r.isSynced = true;
                cache_.saveReceipts(list);
            });
        total += pull<OrderModel>(
            businessId, "orders", nullptr, LocalStorageService::kOrdersBox, [this] { return cloud_.getOrders(); },
            {}, [this](std::vector<OrderModel>& list) { cache_.saveOrders(list); });

        updatePendingSyncCount();

        const DateTime now = clock::now();
        {
            std::lock_guard lock(mutex_);
            lastSync_ = now;
        }
        syncing_.store(false);
        if (!disposed()) emit syncingChanged(false);
        setStatus(completedStatus(total, now));
        if (!disposed()) emit lastSyncChanged();
        notify();
        logLine("[Sync] Completed: " + std::to_string(total) + " items updated");
        return true;
    } catch (const std::exception& e) {
        logLine(std::string("[Sync] Error: ") + e.what());
        syncing_.store(false);
        if (!disposed()) emit syncingChanged(false);
        setStatus(QString::fromLatin1(kSyncError));
        notify();
        return false;
    }
}

// ---- Pushes ------------------------------------------------------------------------
// createSale and createReceipt post once per id inside their transaction: a
// record already stored changes nothing, so a push after a timed-out online
// post, or a second push, never raises a balance or writes a commission twice.

void SyncService::syncSales(const std::string& businessId) {
    std::size_t waiting = 0;
    for (const auto& sale : cache_.getUnsyncedSales()) {
        if (sale.businessId != businessId) {
            ++waiting;
            continue;
        }
        try {
            if (!cloud_.createSale(sale))
                logLine("[Sync] Sale " + sale.id + " already exists in Firestore, marking as synced");
            cache_.markSaleAsSynced(sale.id);
        } catch (const std::exception& e) {
            logLine("[Sync] Error syncing sale " + sale.id + ": " + e.what());
        }
    }
    if (waiting > 0) logLine("[Sync] " + std::to_string(waiting) + " sales of another business wait for it");
}

void SyncService::syncReceipts(const std::string& businessId) {
    std::size_t waiting = 0;
    for (const auto& receipt : cache_.getUnsyncedReceipts()) {
        if (receipt.businessId != businessId) {
            ++waiting;
            continue;
        }
        try {
            if (!cloud_.createReceipt(receipt))
                logLine("[Sync] Receipt " + receipt.id + " already exists in Firestore, marking as synced");
            cache_.markReceiptAsSynced(receipt.id);
        } catch (const std::exception& e) {
            logLine("[Sync] Error syncing receipt " + receipt.id + ": " + e.what());
        }
    }
    if (waiting > 0)
        logLine("[Sync] " + std::to_string(waiting) + " receipts of another business wait for it");
}

// ---- Pulls ---------------------------------------------------------------------------

template <class R>
std::int64_t SyncService::pull(const std::string& businessId, const char* collection, const char* label,
                               const char* box, const std::function<std::vector<R>()>& whole,
                               const std::function<std::vector<R>(const DateTime&)>& changes,
                               const std::function<void(std::vector<R>&)>& store) {
    try {
        const std::string key = syncMetaKey(collection, businessId);
        // Taken before the read: whatever changes from here on is asked for again.
        const DateTime started = clock::now();
        const std::optional<DateTime> last = changes ? cache_.getLastSyncTime(key) : std::nullopt;
        std::vector<R> records = last ? changes(*last) : whole();
        if (cloud_._currentBusinessId() != businessId)
            throw std::runtime_error("the business changed during the pull");

        // Changes are asked for with an overlap, so only what the cache does
        // not hold yet counts.
        std::int64_t fresh = 0;
        Box& cached = cache_.store().box(box);
        for (const auto& r : records)
            if (!sameAsCached(cached.get(r.id), r.toJson())) ++fresh;

        if (!records.empty()) store(records);
        cache_.setLastSyncTime(key, started.addMicros(-std::chrono::duration_cast<std::chrono::microseconds>(
                                                          options_.overlap)
                                                          .count()));
        // Suppliers and orders are read whole every time and never counted.
        if (!changes) return 0;
        if (fresh > 0)
            logLine(std::string("[Sync] ") + label + ": " + std::to_string(fresh) + " " +
                    (last ? "updated" : "downloaded"));
        return fresh;
    } catch (const std::exception& e) {
        logLine(std::string("[Sync] Error pulling ") + collection + ": " + e.what());
        return 0;
    }
}

}  // namespace tallyvo
