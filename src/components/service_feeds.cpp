#include "components/service_feeds.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/database/document_db.h"
#include "services/notification_service.h"
#include "services/sync_service.h"

namespace tallyvo {

namespace {

// Holds the live count; dropping the registration waits for a callback in
// flight, so no count arrives after the watch is gone.
class ServiceUnreadWatch final : public UnreadCountWatch {
public:
    ~ServiceUnreadWatch() override { registration.remove(); }
    ListenerRegistration registration;
};

int clampCount(std::int64_t n) {
    return static_cast<int>(std::clamp<std::int64_t>(n, 0, std::numeric_limits<int>::max()));
}

}  // namespace

SyncServiceStatus::SyncServiceStatus(SyncService& sync, QObject* parent)
    : SyncStatusSource(parent), sync_(sync) {
    connect(&sync_, &SyncService::changed, this, &SyncServiceStatus::relayOnce, Qt::QueuedConnection);
}

// Each change the synchroniser reports posts here; the first of a burst
// queues one relay behind the rest, so the readers run once for all of them.
void SyncServiceStatus::relayOnce() {
    if (relayQueued_) return;
    relayQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            relayQueued_ = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

bool SyncServiceStatus::isSyncing() const { return sync_.isSyncing(); }
bool SyncServiceStatus::isOnline() const { return sync_.isOnline(); }
int SyncServiceStatus::pendingSyncCount() const { return clampCount(sync_.pendingSyncCount()); }
QString SyncServiceStatus::syncStatus() const { return sync_.syncStatus(); }
qint64 SyncServiceStatus::syncProgress() const { return sync_.syncProgress(); }
QStringList SyncServiceStatus::refusals() const {
    QStringList out;
    for (const auto& r : sync_.refusals())
        out << QString::fromStdString((r.kind == "sale" ? "Sale " : "Receipt ") + r.label + ": " + r.reason);
    return out;
}

void SyncServiceStatus::forceSyncNow() {
    SyncService* sync = &sync_;
    (void)QtConcurrent::run([sync] { sync->forceSyncNow(); });
}

NotificationServiceFeed::NotificationServiceFeed(NotificationService& notifications)
    : notifications_(notifications) {}

std::unique_ptr<UnreadCountWatch> NotificationServiceFeed::watchUnreadCount(const std::string& userId) {
    auto watch = std::make_unique<ServiceUnreadWatch>();
    ServiceUnreadWatch* target = watch.get();
    // Counts arrive on the database's notifier thread, possibly before the
    // caller has connected: re-emit them from the watch's own thread's loop.
    watch->registration = notifications_.getUnreadCount(userId, [target](std::int64_t n) {
        const int count = clampCount(n);
        QMetaObject::invokeMethod(
            target, [target, count] { emit target->countChanged(count); }, Qt::QueuedConnection);
    });
    return watch;
}

void NotificationServiceFeed::saveFcmToken(const std::string& userId) {
    notifications_.saveFcmToken(userId);
}

}  // namespace tallyvo

#include "moc_service_feeds.cpp"
