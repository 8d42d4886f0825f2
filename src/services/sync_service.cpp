#include "services/sync_service.h"

#include <QThread>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>
#include <string_view>
#include <stdexcept>
#include <thread>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "platform/device/connectivity.h"
#include "platform/device/process_memory.h"
#include "platform/rights/rights_table.h"
#include "services/business_scope.h"
#include "services/firestore_service.h"
#include "services/session.h"
#include "services/local_storage_service.h"
#include "services/refused_records.h"
#include "services/service_error.h"
#include "services/service_log.h"
#include "services/van_stock.h"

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

// The synchroniser's thread gives way to the window's: on a busy machine a
// long pull then takes the spare time, not the time the window answers in.
void yieldToTheWindow() {
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
#if defined(__linux__)
    // Qt's thread priorities do not reach ordinary Linux threads; a thread's
    // nice value does.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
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
    // A sale or receipt saved (or marked) anywhere shows in the count at once.
    pendingListener_ = cache_.addPendingListener([this] {
        if (!disposed()) updatePendingSyncCount();
    });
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
    // Runs asked for from other threads (a screen's worker) end before the service goes.
    while (callers_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void SyncService::dispose() {
    if (disposed_.exchange(true)) return;
    cache_.removePendingListener(pendingListener_);
    timer_.stop();
    if (connectivity_ != nullptr) disconnect(connectivity_, nullptr, this, nullptr);
}

void SyncService::waitForBackgroundRuns() { pool_.waitForDone(); }

void SyncService::runInBackground(std::function<void()> work) {
    if (disposed()) return;
    pool_.start([work = std::move(work)] {
        yieldToTheWindow();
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

std::string SyncService::ownShareKey(const std::string& collection, const std::string& businessId,
                                     const std::string& salesmanId) {
    return syncMetaKey(collection, businessId) + "#" + salesmanId;
}

// A salesman's device keeps his open sales, his recent days, every record of
// his running trip whatever its date (the trip close counts them from the
// device) and whatever waits to be pushed.
struct SyncService::OwnShare {
    std::string salesmanId;
    std::string cutoff;      // the oldest date kept, as stored dates read
    bool tripKnown = false;  // false: the trip could not be read, so nothing of his may go
    std::optional<TripModel> trip;

    static std::string text(const Json& j, const char* key) {
        const auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    }
    bool his(const Json& record) const { return text(record, "salesmanId") == salesmanId; }
    // On the trip: naming it, or listed by it (a receipt may only be listed).
    bool onTrip(const Json& record, std::vector<std::string> TripModel::*listed) const {
        if (!trip) return false;
        const std::vector<std::string>& ids = (*trip).*listed;
        return text(record, "tripId") == trip->id || std::find(ids.begin(), ids.end(), text(record, "id")) != ids.end();
    }
    bool keepsSale(const Json& sale) const {
        if (!his(sale)) return false;
        if (!tripKnown || onTrip(sale, &TripModel::saleIds)) return true;
        return text(sale, "paymentStatus") != "paid" || text(sale, "saleDate") >= cutoff;
    }
    bool keepsReceipt(const Json& receipt) const {
        if (!his(receipt)) return false;
        if (!tripKnown || onTrip(receipt, &TripModel::receiptIds)) return true;
        return text(receipt, "receiptDate") >= cutoff;
    }
};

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
    if (!was && answers) {
        const std::int64_t begun = runsBegun_.load();
        runInBackground([this, begun] { syncUnlessRunSince(begun); });
    }
    notify();
    return answers;
}

void SyncService::recountPending() { updatePendingSyncCount(); }

void SyncService::releaseDeviceRecords() {
    runInBackground([this] {
        cache_.releasePulledRecords();
        cloud_.database().releaseReadMemory();
        // What the user's pages decoded was freed into the allocator, which
        // keeps it unless asked.
        releaseFreeHeap();
    });
}

// Read from the stored maps, as this runs after every save.
void SyncService::updatePendingSyncCount() {
    const std::string businessId = cloud_._currentBusinessId();
    const std::optional<UserModel> user = cloud_.session().currentUser();
    const std::string userId = user ? user->id : std::string();
    std::int64_t count = 0;
    const auto countBox = [&](const char* box, const char* creatorKey) {
        for (const auto& [key, value] : cache_.store().box(box).items()) {
            if (!value || !value->is_object()) continue;
            const Json* synced = read::find(*value, "isSynced");
            if (synced != nullptr && synced->is_boolean() && synced->get<bool>()) continue;
            const Json* business = read::find(*value, "businessId");
            const std::string owner = business != nullptr && business->is_string() ? business->get<std::string>() : "";
            const Json* creator = read::find(*value, creatorKey);
            const bool mine = !userId.empty() && creator != nullptr && creator->is_string() &&
                              creator->get<std::string>() == userId;
            if (owner == businessId || (owner.empty() && mine)) ++count;
        }
    };
    countBox(LocalStorageService::kSalesBox, "createdByUserId");
    countBox(LocalStorageService::kReceiptsBox, "salesmanId");
    if (pending_.exchange(count) != count && !disposed()) emit pendingSyncCountChanged(count);
    notify();
}

std::vector<SyncService::Refusal> SyncService::refusals() const {
    std::lock_guard lock(mutex_);
    std::vector<Refusal> out;
    for (const auto& [id, r] : refusals_) out.push_back(r);
    return out;
}

void SyncService::setRefusal(const std::string& id, std::optional<Refusal> refusal) {
    {
        std::lock_guard lock(mutex_);
        if (refusal)
            refusals_[id] = std::move(*refusal);
        else if (refusals_.erase(id) == 0)
            return;
    }
    notify();
}

// Sales and receipts saved with no business (by an older build) belong to
// the business of the user who made them: the signed-in user, or another
// user whose record names this business.
void SyncService::adoptStranded(const std::string& businessId) {
    if (businessId.empty()) return;
    const std::optional<UserModel> user = cloud_.session().currentUser();
    std::map<std::string, bool> ofThisBusiness;
    const auto belongs = [&](const std::string& creator) {
        if (creator.empty()) return false;
        if (user && creator == user->id) return true;
        const auto known = ofThisBusiness.find(creator);
        if (known != ofThisBusiness.end()) return known->second;
        bool yes = false;
        try {
            const auto other = cloud_.getUserById(creator);
            yes = other && other->businessId == businessId;
        } catch (const std::exception& e) {
            logLine("[Sync] Could not look up user " + creator + ": " + e.what());
        }
        return ofThisBusiness[creator] = yes;
    };
    for (auto sale : cache_.getUnsyncedSales()) {
        if (!sale.businessId.empty()) continue;
        if (!belongs(sale.createdByUserId.empty() ? sale.salesmanId : sale.createdByUserId)) continue;
        sale.businessId = businessId;
        cache_.saveSale(sale);
        logLine("[Sync] Sale " + sale.id + " taken up by business " + businessId);
    }
    for (auto receipt : cache_.getUnsyncedReceipts()) {
        if (!receipt.businessId.empty() || !belongs(receipt.salesmanId)) continue;
        receipt.businessId = businessId;
        cache_.saveReceipt(receipt);
        logLine("[Sync] Receipt " + receipt.id + " taken up by business " + businessId);
    }
}

// ---- One synchronisation -----------------------------------------------------------

bool SyncService::forceSyncNow() {
    if (!isOnline()) return false;
    return syncAll();
}

namespace {
// Counts a caller in for as long as it runs.
struct CallerIn {
    std::atomic<int>& count;
    explicit CallerIn(std::atomic<int>& c) : count(c) { ++count; }
    ~CallerIn() { --count; }
};
}  // namespace

bool SyncService::syncAll() {
    const CallerIn in(callers_);
    if (!isOnline()) return false;
    bool expected = false;
    if (!syncing_.compare_exchange_strong(expected, true)) return false;
    return runSync();
}

// The collections pulled by changes since a time.
static const char* const kPulledByChanges[] = {"products", "customers", "sales", "purchases", "expenses", "receipts"};

void SyncService::forgetPullTimes(const std::string& businessId) {
    const std::vector<BoxKey> keys = cache_.store().box(LocalStorageService::kSyncMetaBox).keys();
    for (const char* collection : kPulledByChanges) {
        const std::string whole = syncMetaKey(collection, businessId);
        cache_.forgetLastSyncTime(whole);
        for (const auto& key : keys)
            if (!key.isInt && key.text.rfind(whole + "#", 0) == 0) cache_.forgetLastSyncTime(key.text);
    }
}

bool SyncService::pullEverything() {
    const CallerIn in(callers_);
    const std::string businessId = cloud_._currentBusinessId();
    // A run going now would set its pull times again after they are
    // forgotten: this one starts after it.
    for (int waited = 0; waited < 600 && !disposed(); ++waited) {
        if (!isOnline() && !checkConnectivity()) {
            forgetPullTimes(businessId);
            return false;
        }
        bool expected = false;
        if (syncing_.compare_exchange_strong(expected, true)) {
            forgetPullTimes(businessId);
            return runSync();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    forgetPullTimes(businessId);
    return false;
}

void SyncService::syncForSignIn() {
    const std::int64_t begun = runsBegun_.load();
    runInBackground([this, begun] {
        keepOnlyWhatSessionReads();
        if (!isOnline()) {
            (void)checkConnectivity();
            return;
        }
        syncUnlessRunSince(begun);
    });
}

void SyncService::keepOnlyWhatSessionReads() {
    const std::optional<UserModel> user = cloud_.session().currentUser();
    const std::string businessId = cloud_._currentBusinessId();
    const std::string role = user ? std::string(enumName(user->role)) : std::string();
    const bool salesman = user && user->role == UserRole::salesman;
    const auto text = [](const Json& j, const char* key) { return OwnShare::text(j, key); };
    // His customers first: he also reads their sales and receipts, whoever took them.
    std::set<std::string> hisCustomers;
    struct Kept {
        const char* box;
        const char* collection;
        const char* hisBy;  // the field naming a salesman's own record; none: the whole business's
    };
    static constexpr Kept kKept[] = {
        {LocalStorageService::kCustomersBox, "customers", "createdBySalesmanId"},
        {LocalStorageService::kProductsBox, "products", nullptr},
        {LocalStorageService::kSuppliersBox, "suppliers", nullptr},
        {LocalStorageService::kSalesBox, "sales", "salesmanId"},
        {LocalStorageService::kReceiptsBox, "receipts", "salesmanId"},
        {LocalStorageService::kOrdersBox, "orders", "assignedSalesmanId"},
        {LocalStorageService::kPurchasesBox, "purchases", nullptr},
        {LocalStorageService::kExpensesBox, "expenses", nullptr},
        {LocalStorageService::kCommissionsBox, "commissions", "salesmanId"},
    };
    try {
        for (const Kept& k : kKept) {
            const bool reads = user && !businessId.empty() && rights::mayRead(role, k.collection);
            const std::size_t dropped = cache_.dropSynced(k.box, [&](const Json& record) {
                if (!reads) return true;
                // A record names its business; one that names none is taken as this one's.
                if (const std::string b = text(record, "businessId"); !b.empty() && b != businessId) return true;
                if (!salesman || k.hisBy == nullptr) return false;
                if (text(record, k.hisBy) == user->id) return false;
                const bool byCustomer = std::string_view(k.collection) == "sales" ||
                                        std::string_view(k.collection) == "receipts";
                return !(byCustomer && hisCustomers.count(text(record, "customerId")) > 0);
            });
            if (std::string_view(k.collection) == "customers" && salesman)
                for (const CustomerModel& c : cache_.getAllCustomers()) hisCustomers.insert(c.id);
            if (dropped == 0) continue;
            // The pulls that brought them start again; the user's own position
            // stays while he reads the collection.
            const std::string own = !reads   ? std::string()
                                    : salesman ? ownShareKey(k.collection, businessId, user->id)
                                               : syncMetaKey(k.collection, businessId);
            for (const auto& key : cache_.store().box(LocalStorageService::kSyncMetaBox).keys()) {
                if (key.isInt || (!own.empty() && key.text == own)) continue;
                const std::string collection = key.text.substr(0, key.text.find_first_of("@#"));
                if (collection == k.collection) cache_.forgetLastSyncTime(key.text);
            }
        }
    } catch (const std::exception& e) {
        logLine(std::string("[Sync] Error trimming the device's records: ") + e.what());
    }
}

void SyncService::syncUnlessRunSince(std::int64_t begun) {
    const CallerIn in(callers_);
    for (int waited = 0; waited < 600 && !disposed() && runsBegun_.load() == begun; ++waited) {
        if (!isOnline()) return;
        bool expected = false;
        if (syncing_.compare_exchange_strong(expected, true)) {
            runSync();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// One synchronisation, with syncing_ already taken.
bool SyncService::runSync() {
    ++runsBegun_;
    progress_.store(0);
    setStatus(QString::fromLatin1(kSyncing));
    if (!disposed()) emit syncingChanged(true);
    notify();

    try {
        const std::string businessId = cloud_._currentBusinessId();
        adoptStranded(businessId);
        syncSales(businessId);
        syncReceipts(businessId);
        try {
            refusals::refresh(cloud_, cache_);
        } catch (const std::exception& e) {
            logLine(std::string("[Sync] Error keeping the refused records: ") + e.what());
        }

        // A salesman keeps his share of the sales and receipts (OwnShare);
        // the office's pages read the database, so its devices keep only the
        // recent days.
        const std::optional<UserModel> user = cloud_.session().currentUser();
        const bool salesman = user && user->role == UserRole::salesman;
        const std::string cutoff = clock::now().addDays(-options_.recentDays).toIso();
        const auto recent = [&](const char* dateField) -> std::function<Query(Query)> {
            return [dateField, cutoff](Query q) { return q.where(dateField, ">=", cutoff); };
        };
        OwnShare share;
        if (salesman) {
            share.salesmanId = user->id;
            share.cutoff = cutoff;
            try {
                share.trip = cloud_.getActiveTrip(user->id);
                share.tripKnown = true;
            } catch (const std::exception& e) {
                logLine(std::string("[Sync] Error reading the running trip: ") + e.what());
            }
        }
        seenVersion_ = 0;

        std::int64_t total = 0;
        total += pullChanges<ProductModel>(syncMetaKey("products", businessId), businessId, "products", "Products",
                                           LocalStorageService::kProductsBox, {},
                                           [this](std::vector<ProductModel>& list) { cache_.saveProducts(list); });
        // A salesman's customers are those he made.
        total += pullChanges<CustomerModel>(
            salesman ? ownShareKey("customers", businessId, user->id) : syncMetaKey("customers", businessId),
            businessId, "customers", "Customers", LocalStorageService::kCustomersBox,
            salesman ? std::function<Query(Query)>([id = user->id](Query q) {
                return q.where("createdBySalesmanId", "==", id);
            })
                     : std::function<Query(Query)>(),
            [this](std::vector<CustomerModel>& list) { cache_.saveCustomers(list); });
        total += pull<SupplierModel>(
            businessId, "suppliers", nullptr, LocalStorageService::kSuppliersBox,
            [this] { return cloud_.getSuppliers(); }, {},
            [this](std::vector<SupplierModel>& list) { cache_.saveSuppliers(list); });
        const std::function<void(std::vector<SalesModel>&)> storeSales = [this](std::vector<SalesModel>& list) {
            // A pulled sale is in the cloud: cached as synchronised.
            const DateTime now = clock::now();
            for (auto& s : list) {
                s.isSynced = true;
                s.updatedAt = now;
            }
            cache_.saveSales(list);
        };
        const std::function<void(std::vector<ReceiptModel>&)> storeReceipts = [this](std::vector<ReceiptModel>& list) {
            for (auto& r : list) r.isSynced = true;
            cache_.saveReceipts(list);
        };
        if (salesman) {
            total += pullOwnShare<SalesModel>(businessId, "sales", "Sales", LocalStorageService::kSalesBox, share,
                                              storeSales);
            total += pullOwnShare<ReceiptModel>(businessId, "receipts", "Receipts", LocalStorageService::kReceiptsBox,
                                                share, storeReceipts);
        } else {
            total += pullChanges<SalesModel>(syncMetaKey("sales", businessId), businessId, "sales", "Sales",
                                             LocalStorageService::kSalesBox, recent("saleDate"), storeSales);
            total += pullChanges<ReceiptModel>(syncMetaKey("receipts", businessId), businessId, "receipts",
                                               "Receipts", LocalStorageService::kReceiptsBox, recent("receiptDate"),
                                               storeReceipts);
        }
        total += pull<OrderModel>(
            businessId, "orders", nullptr, LocalStorageService::kOrdersBox, [this] { return cloud_.getOrders(); },
            {}, [this](std::vector<OrderModel>& list) { cache_.saveOrders(list); });
        keepCommissionSettings();
        keepOnlyOwnShare(user, salesman ? &share : nullptr);

        keepVanStock();
        updatePendingSyncCount();
        // What the pulls read stays mapped in the idle connections (a first
        // pull's new indexes read whole collections): it goes now, and the
        // pages map again only what they read; what they decoded goes back
        // from the allocator.
        cloud_.database().releaseReadMemory();
        releaseFreeHeap();

        const DateTime now = clock::now();
        {
            std::lock_guard lock(mutex_);
            lastSync_ = now;
        }
        syncing_.store(false);
        progress_.store(0);
        if (!disposed()) emit syncingChanged(false);
        setStatus(completedStatus(total, now));
        if (!disposed()) emit lastSyncChanged();
        notify();
        logLine("[Sync] Completed: " + std::to_string(total) + " items updated");
        return true;
    } catch (const std::exception& e) {
        logLine(std::string("[Sync] Error: ") + e.what());
        syncing_.store(false);
        progress_.store(0);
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
            setRefusal(sale.id, std::nullopt);
        } catch (const ServiceError& e) {
            // The books refuse it as it stands: pushing it again cannot help.
            logLine("[Sync] Sale " + sale.id + " refused: " + e.what());
            setRefusal(sale.id, std::nullopt);
            refusals::setAside(cloud_, cache_, refusals::ofSale(sale, e.what(), clock::now()));
        } catch (const std::exception& e) {
            logLine("[Sync] Error syncing sale " + sale.id + ": " + e.what());
            setRefusal(sale.id, Refusal{"sale", sale.id, sale.invoiceNumber, e.what()});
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
            setRefusal(receipt.id, std::nullopt);
        } catch (const ServiceError& e) {
            logLine("[Sync] Receipt " + receipt.id + " refused: " + e.what());
            setRefusal(receipt.id, std::nullopt);
            refusals::setAside(cloud_, cache_, refusals::ofReceipt(receipt, e.what(), clock::now()));
        } catch (const std::exception& e) {
            logLine("[Sync] Error syncing receipt " + receipt.id + ": " + e.what());
            char amount[32];
            std::snprintf(amount, sizeof amount, "%.2f", receipt.amount);
            setRefusal(receipt.id, Refusal{"receipt", receipt.id, receipt.customerName + " Rs." + amount, e.what()});
        }
    }
    if (waiting > 0)
        logLine("[Sync] " + std::to_string(waiting) + " receipts of another business wait for it");
}

// A salesman's van as the database counts it, kept so New Sale can offer
// it while the database cannot be reached. Taken after the pushes: only the
// sales saved since, or refused, are not in it.
void SyncService::keepVanStock() {
    const std::optional<UserModel> user = cloud_.session().currentUser();
    if (!user || user->role != UserRole::salesman) return;
    try {
        std::vector<std::string> pending;
        for (const auto& sale : cache_.getUnsyncedSales())
            if (sale.salesmanId == user->id) pending.push_back(sale.id);
        const DateTime readAt = clock::now();
        const VanStock stock = cloud_.getVanStock(user->id);
        cache_.saveVanStockSnapshot(user->id, {stock, readAt, pending});
    } catch (const std::exception& e) {
        logLine(std::string("[Sync] Error keeping the van stock: ") + e.what());
    }
}

// ---- Pulls ---------------------------------------------------------------------------

template <class R>
std::int64_t SyncService::pull(const std::string& businessId, const char* collection, const char* label,
                               const char* box, const std::function<std::vector<R>()>& whole,
                               const std::function<std::vector<R>(const DateTime&)>& changes,
                               const std::function<void(std::vector<R>&)>& store) {
    // A role keeps on the device only what its pages read (a salesman no
    // purchases or expenses).
    const std::optional<UserModel> user = cloud_.session().currentUser();
    if (user && !rights::mayRead(enumName(user->role), collection)) return 0;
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

// Pulls in the database's order of changes: each page is stored, then its
// last version kept, so an interrupted pull goes on from there and nothing
// written meanwhile is skipped, whatever the clocks of server and devices.
template <class R>
std::int64_t SyncService::pullChanges(const std::string& key, const std::string& businessId, const char* collection,
                                      const char* label, const char* box, const std::function<Query(Query)>& narrow,
                                      const std::function<void(std::vector<R>&)>& store) {
    const std::optional<UserModel> user = cloud_.session().currentUser();
    if (user && !rights::mayRead(enumName(user->role), collection)) return 0;
    try {
        const std::optional<std::int64_t> last = cache_.getLastVersion(key);
        std::int64_t version = last.value_or(0);
        std::int64_t fresh = 0;
        Box& cached = cache_.store().box(box);
        for (;;) {
            if (disposed()) throw std::runtime_error("the synchroniser is closing");
            Query q = businessScoped(cloud_, collection);
            if (narrow) q = narrow(q);
            const QuerySnapshot snap = q.changedAfter(version).limit(options_.pageSize).get();
            if (cloud_._currentBusinessId() != businessId)
                throw std::runtime_error("the business changed during the pull");
            std::vector<R> page;
            page.reserve(snap.size());
            for (const auto& doc : snap.docs()) {
                page.push_back(recordOf<R>(doc));
                version = std::max(version, doc.version());
            }
            for (const auto& r : page)
                if (!sameAsCached(cached.get(r.id), r.toJson())) ++fresh;
            if (!page.empty()) store(page);
            cache_.setLastPull(key, version, clock::now());
            if (!page.empty()) {
                // The banners count on as each page lands.
                progress_.fetch_add(static_cast<std::int64_t>(page.size()));
                notify();
            }
            if (static_cast<std::int64_t>(snap.size()) < options_.pageSize) break;
        }
        seenVersion_ = std::max(seenVersion_, version);
        if (fresh > 0)
            logLine(std::string("[Sync] ") + label + ": " + std::to_string(fresh) + " " +
                    (last ? "updated" : "downloaded"));
        return fresh;
    } catch (const std::exception& e) {
        logLine(std::string("[Sync] Error pulling ") + collection + ": " + e.what());
        return 0;
    }
}

// A salesman's sales or receipts. The first pull asks only for his share,
// each part by a query the database indexes: his records of the recent
// days, his open sales (one query per open status), and his running trip's
// records (naming the trip, then those only listed by it). Every later pull
// asks for each change of his records since, in change order: a record that
// joined the share (an old sale edited open again, a record put on the trip)
// is kept, one that left it (an old open sale paid off, a receipt for it) is
// dropped from the device.
//
// The later pulls start from the highest version read before the first
// pull's open and trip queries began: every write after it comes with them,
// and each record written before it was as those queries read it, or read in
// change order by the recent-days query up to its own last version.
template <class R>
std::int64_t SyncService::pullOwnShare(const std::string& businessId, const char* collection, const char* label,
                                       const char* box, const OwnShare& share,
                                       const std::function<void(std::vector<R>&)>& store) {
    const bool sales = std::string_view(collection) == "sales";
    const auto keeps = [&](const Json& j) { return sales ? share.keepsSale(j) : share.keepsReceipt(j); };
    try {
        const std::string key = ownShareKey(collection, businessId, share.salesmanId);
        const std::optional<std::int64_t> last = cache_.getLastVersion(key);
        Box& cached = cache_.store().box(box);
        std::int64_t fresh = 0;
        const auto his = [&] {
            return businessScoped(cloud_, collection).where("salesmanId", "==", share.salesmanId);
        };
        // Keeps what the share holds of the documents read; drops from the
        // device what left it.
        const auto take = [&](const std::vector<DocumentSnapshot>& docs) {
            std::vector<R> page;
            std::set<std::string> left;
            for (const auto& doc : docs) {
                R record = recordOf<R>(doc);
                const Json stored = record.toJson();
                if (!keeps(stored)) {
                    if (cached.contains(record.id)) left.insert(record.id);
                    continue;
                }
                if (!sameAsCached(cached.get(record.id), stored)) ++fresh;
                page.push_back(std::move(record));
            }
            if (!page.empty()) store(page);
            if (!left.empty())
                cache_.dropSynced(box, [&](const Json& j) { return left.count(OwnShare::text(j, "id")) > 0; });
            if (!docs.empty()) {
                progress_.fetch_add(static_cast<std::int64_t>(docs.size()));
                notify();
            }
        };
        // Reads a query in change order, page by page; the last version read.
        const auto inChangeOrder = [&](const Query& query, std::int64_t from,
                                       const std::function<void(std::int64_t)>& afterPage) {
            std::int64_t version = from;
            for (;;) {
                if (disposed()) throw std::runtime_error("the synchroniser is closing");
                const QuerySnapshot snap = query.changedAfter(version).limit(options_.pageSize).get();
                if (cloud_._currentBusinessId() != businessId)
                    throw std::runtime_error("the business changed during the pull");
                for (const auto& doc : snap.docs()) version = std::max(version, doc.version());
                take(snap.docs());
                if (afterPage) afterPage(version);
                if (static_cast<std::int64_t>(snap.size()) < options_.pageSize) return version;
            }
        };

        std::int64_t version = 0;
        if (last) {
            version = inChangeOrder(his(), *last,
                                    [&](std::int64_t v) { cache_.setLastPull(key, v, clock::now()); });
        } else {
            // Without the trip its old records could not be asked for: the
            // first pull waits for a synchronisation that reads it.
            if (!share.tripKnown) throw std::runtime_error("the running trip could not be read");
            const char* dateField = sales ? "saleDate" : "receiptDate";
            version = std::max(seenVersion_, inChangeOrder(his().where(dateField, ">=", share.cutoff), 0, {}));
            if (sales)
                for (PaymentStatus open : {PaymentStatus::credit, PaymentStatus::partial})
                    inChangeOrder(his().where("paymentStatus", "==", std::string(enumName(open))), 0, {});
            if (share.trip) {
                inChangeOrder(his().where("tripId", "==", share.trip->id), 0, {});
                for (const auto& id : sales ? share.trip->saleIds : share.trip->receiptIds) {
                    if (cached.contains(id)) continue;
                    const DocumentSnapshot doc = cloud_.database().collection(collection).doc(id).get();
                    if (!doc.exists() || OwnShare::text(doc.data(), "businessId") != businessId) continue;
                    take({doc});
                }
            }
            cache_.setLastPull(key, version, clock::now());
        }
        seenVersion_ = std::max(seenVersion_, version);
        if (fresh > 0)
            logLine(std::string("[Sync] ") + label + ": " + std::to_string(fresh) + " " +
                    (last ? "updated" : "downloaded"));
        return fresh;
    } catch (const std::exception& e) {
        logLine(std::string("[Sync] Error pulling ") + collection + ": " + e.what());
        return 0;
    }
}

// The business's commission settings, kept at every synchronisation so an
// offline sale estimates the commission its posting books.
void SyncService::keepCommissionSettings() {
    try {
        const std::optional<Json> settings = cloud_.getCommissionSettings();
        if (cache_.getCommissionSettings() != std::optional<std::optional<Json>>(settings))
            cache_.saveCommissionSettings(settings);
    } catch (const std::exception& e) {
        logLine(std::string("[Sync] Error keeping the commission settings: ") + e.what());
    }
}

namespace {
// After a trim the box no longer holds what another user's pulls brought:
// their positions go, so their next pull reads their share again.
void forgetOtherPositions(LocalStorageService& cache, const char* collection, const std::string& businessId,
                          const std::string& own) {
    const std::string whole = SyncService::syncMetaKey(collection, businessId);
    for (const auto& key : cache.store().box(LocalStorageService::kSyncMetaBox).keys()) {
        if (key.isInt || key.text == own || (key.text != whole && key.text.rfind(whole + "#", 0) != 0)) continue;
        if (cache.getLastVersion(key.text)) cache.forgetLastSyncTime(key.text);
    }
}
}  // namespace

// What the device keeps: a salesman his share (OwnShare) and his own
// customers, the office the recent days; whatever another user pulled
// earlier goes. Records waiting to be pushed always stay.
void SyncService::keepOnlyOwnShare(const std::optional<UserModel>& user, const OwnShare* share) {
    try {
        const std::string cutoff = clock::now().addDays(-options_.recentDays).toIso();
        for (const char* box : {LocalStorageService::kPurchasesBox, LocalStorageService::kExpensesBox})
            cache_.dropSynced(box, [](const Json&) { return true; });
        if (!user) return;
        const std::string businessId = cloud_._currentBusinessId();
        const auto position = [&](const char* collection) {
            return share ? ownShareKey(collection, businessId, share->salesmanId) : syncMetaKey(collection, businessId);
        };
        if (share == nullptr) {
            // The office pulls only the recent days: they stay that long.
            cache_.dropSynced(LocalStorageService::kSalesBox,
                              [&](const Json& sale) { return OwnShare::text(sale, "saleDate") < cutoff; });
            cache_.dropSynced(LocalStorageService::kReceiptsBox,
                              [&](const Json& receipt) { return OwnShare::text(receipt, "receiptDate") < cutoff; });
        } else {
            cache_.dropSynced(LocalStorageService::kSalesBox,
                              [&](const Json& sale) { return !share->keepsSale(sale); });
            cache_.dropSynced(LocalStorageService::kReceiptsBox,
                              [&](const Json& receipt) { return !share->keepsReceipt(receipt); });
            cache_.dropSynced(LocalStorageService::kCustomersBox, [&](const Json& customer) {
                return OwnShare::text(customer, "createdBySalesmanId") != share->salesmanId;
            });
            forgetOtherPositions(cache_, "customers", businessId, position("customers"));
        }
        forgetOtherPositions(cache_, "sales", businessId, position("sales"));
        forgetOtherPositions(cache_, "receipts", businessId, position("receipts"));
    } catch (const std::exception& e) {
        logLine(std::string("[Sync] Error trimming the device's records: ") + e.what());
    }
}

void keepServerCustomer(FirestoreService& cloud, LocalStorageService& cache, const std::string& customerId) {
    if (customerId.empty()) return;
    try {
        if (const auto customer = cloud.getCustomerById(customerId)) cache.saveCustomer(*customer);
    } catch (const std::exception& e) {
        logLine("[Sync] Could not read customer " + customerId + " after posting: " + e.what());
    }
}

}  // namespace tallyvo
