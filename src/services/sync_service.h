#pragma once
// Brings the on-device cache and the business database together: pushes the
// sales and receipts saved while the database could not be reached, through
// the same once-per-id postings as online, then pulls the business's records
// into the cache, each collection whole the first time and afterwards only
// what changed. Runs every few minutes, when the database starts answering,
// and on request.
//
// Calls are synchronous and thread-safe; a screen runs syncAll and
// forceSyncNow off the user-interface thread. The timer and connectivity
// reports start their runs on a worker thread of the service. Signals may
// come from any thread.
//
// Pending records are pushed only under their own business: a sale or
// receipt saved in the cache carries the business it was made for, and
// waits while another business is signed in. A record saved without one (by
// an older build) is taken up by its creator's business. A record the books
// refuse leaves the queue for the refused records (services/refused_records);
// one that cannot reach the database stays pending with the failure shown.

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/user_model.h"
#include "services/firestore_service.h"

namespace tallyvo {

class Connectivity;
class LocalStorageService;

class SyncService : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Zero: no periodic runs.
        std::chrono::milliseconds interval{std::chrono::seconds(300)};
        // A pull asks again for changes stamped this long before it began, so
        // a write that lands during a pull, or whose writer's clock lags, is
        // not missed.
        std::chrono::seconds overlap{std::chrono::minutes(10)};
        // Records read per request of a pull in change order.
        std::int64_t pageSize = 2000;
        // Older than this, a salesman's paid sales and his receipts, and the
        // office's sales and receipts, leave the device (the office pulls
        // none older).
        int recentDays = 62;
    };

    // Starts at once: listens to the connectivity (may be null), checks
    // whether the database answers and counts the pending records on a worker
    // thread, and starts the timer (which needs the constructing thread's
    // event loop).
    SyncService(LocalStorageService& cache, FirestoreService& cloud, Connectivity* connectivity,
                Options options, QObject* parent = nullptr);
    SyncService(LocalStorageService& cache, FirestoreService& cloud, Connectivity* connectivity,
                QObject* parent = nullptr);
    // Disposes and waits for a run still going.
    ~SyncService() override;

    // One synchronisation; true when it ran to its end, false when refused
    // (one is running, or the database does not answer) or failed.
    bool syncAll();
    // syncAll when online; false at once otherwise.
    bool forceSyncNow();
    // After records were written with stamps older than the last pull (a
    // restore): forgets the current business's pull times, so that every
    // collection is read whole, and synchronises now, after a run already
    // going (waiting at most a minute). False when the database does not
    // answer or the run failed; the next run then reads everything whole.
    bool pullEverything();
    // Looks whether the database answers now and sets isOnline; a change from
    // offline to online starts a synchronisation on the worker thread.
    bool checkConnectivity();
    // Someone signed in: his records are brought now, whatever his home
    // screen does, on the worker thread after a run still going (begun for
    // nobody or for the last user); not when a run has begun since this
    // call (a home screen's), nor offline (coming online starts one).
    void syncForSignIn();
    // What the signed-in session may not read leaves the device at once (a
    // storekeeper after the company sign-in keeps none of its receipts or
    // suppliers, a salesman none of another salesman's records, nobody
    // another business's), with those collections' pull positions, so the
    // next user who may read them pulls them again. Records waiting to be
    // pushed stay. syncForSignIn does it first, online or not.
    void keepOnlyWhatSessionReads();
    // Sign-out: the pulled history leaves the device (records waiting to be
    // pushed stay), on the worker thread after a run still going.
    void releaseDeviceRecords();
    // Stops the timer and the connectivity reports; no signal follows.
    void dispose();
    // Waits until the runs started on the worker thread have ended.
    void waitForBackgroundRuns();

    bool isSyncing() const { return syncing_.load(); }
    bool isOnline() const { return online_.load(); }
    // Pending sales plus receipts of the current business, as last counted.
    std::int64_t pendingSyncCount() const { return pending_.load(); }
    QString syncStatus() const;
    // Records pulled so far by the synchronisation running now (0 when idle).
    std::int64_t syncProgress() const { return progress_.load(); }
    // When the last synchronisation ran to its end.
    std::optional<DateTime> lastSyncTime() const;

    // A pending record whose last push failed to reach the books, and why.
    struct Refusal {
        std::string kind;   // "sale" or "receipt"
        std::string id;
        std::string label;  // invoice number, or customer and amount
        std::string reason;
    };
    std::vector<Refusal> refusals() const;
    // Counts the pending records again (a save elsewhere also does this).
    void recountPending();

    // The key of a collection's last pull time in the cache: per business,
    // so that a change of business never reuses another business's time.
    static std::string syncMetaKey(const std::string& collection, const std::string& businessId);
    // The key of a pull that reads one salesman's share only: his device's
    // positions never serve a pull of the whole business, nor the reverse.
    static std::string ownShareKey(const std::string& collection, const std::string& businessId,
                                   const std::string& salesmanId);
    // "Up to date at 9:05" or "12 items synced at 14:30".
    static QString completedStatus(std::int64_t total, const DateTime& at);

signals:
    // Any of the states below may have changed.
    void changed();
    void syncingChanged(bool syncing);
    void onlineChanged(bool online);
    void statusChanged(const QString& status);
    void pendingSyncCountChanged(qint64 count);
    // A synchronisation ran to its end (lastSyncTime holds when).
    void lastSyncChanged();

private:
    bool runSync();
    // A run on the worker thread unless one has begun since `begun` runs
    // had: waits for a run still going that began before.
    void syncUnlessRunSince(std::int64_t begun);
    void forgetPullTimes(const std::string& businessId);
    void updatePendingSyncCount();
    void adoptStranded(const std::string& businessId);
    void keepVanStock();
    void setRefusal(const std::string& id, std::optional<Refusal> refusal);
    void syncSales(const std::string& businessId);
    void syncReceipts(const std::string& businessId);
    template <class R>
    std::int64_t pull(const std::string& businessId, const char* collection, const char* label,
                      const char* box, const std::function<std::vector<R>()>& whole,
                      const std::function<std::vector<R>(const DateTime&)>& changes,
                      const std::function<void(std::vector<R>&)>& store);
    // `narrow` adds the conditions of the device's share (none: everything);
    // `key` names the pull's place in "sync_meta".
    template <class R>
    std::int64_t pullChanges(const std::string& key, const std::string& businessId, const char* collection,
                             const char* label, const char* box, const std::function<Query(Query)>& narrow,
                             const std::function<void(std::vector<R>&)>& store);
    // What a salesman's device keeps of his sales and receipts.
    struct OwnShare;
    template <class R>
    std::int64_t pullOwnShare(const std::string& businessId, const char* collection, const char* label,
                              const char* box, const OwnShare& share,
                              const std::function<void(std::vector<R>&)>& store);
    void keepCommissionSettings();
    void keepOnlyOwnShare(const std::optional<UserModel>& user, const OwnShare* share);
    void runInBackground(std::function<void()> work);
    void setOnline(bool online);
    void setStatus(const QString& status);
    void notify();
    bool disposed() const { return disposed_.load(); }

    LocalStorageService& cache_;
    FirestoreService& cloud_;
    Connectivity* connectivity_;
    Options options_;

    std::atomic<bool> syncing_{false};
    std::atomic<std::int64_t> runsBegun_{0};  // synchronisations begun so far
    std::atomic<bool> online_{false};
    std::atomic<std::int64_t> pending_{0};
    std::atomic<std::int64_t> progress_{0};
    std::atomic<bool> disposed_{false};
    // The highest version the running synchronisation has read so far.
    std::int64_t seenVersion_ = 0;
    std::atomic<int> callers_{0};  // syncAll and pullEverything running now
    mutable std::mutex mutex_;
    QString status_;
    std::optional<DateTime> lastSync_;
    std::map<std::string, Refusal> refusals_;
    int pendingListener_ = 0;

    QTimer timer_;
    QThreadPool pool_;
};

// After a posting that moved the customer's balance, the device keeps the
// server's figure, so it is right offline too. A failed read is only
// logged: the next synchronisation brings it.
void keepServerCustomer(FirestoreService& cloud, LocalStorageService& cache, const std::string& customerId);

}  // namespace tallyvo
