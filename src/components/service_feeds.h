#pragma once
// The shell's views of the synchroniser and the notification service: the
// sync chip and the bell read these, so they stay testable with fakes.

#include <memory>
#include <string>

#include "components/notification_bell.h"
#include "components/sync_status_indicator.h"

namespace tallyvo {

class NotificationService;
class SyncService;

// Follows a SyncService. Its signals may come from worker threads; changed()
// reaches receivers in their own thread, once for all the changes that
// arrived while the window was busy (a push or pull changes the state many
// times a second; the window reads only the latest).
class SyncServiceStatus final : public SyncStatusSource {
    Q_OBJECT
public:
    explicit SyncServiceStatus(SyncService& sync, QObject* parent = nullptr);
    bool isSyncing() const override;
    bool isOnline() const override;
    int pendingSyncCount() const override;
    QString syncStatus() const override;
    qint64 syncProgress() const override;
    QStringList refusals() const override;
    // Runs the synchronisation on a worker thread.
    void forceSyncNow() override;

private:
    void relayOnce();

    SyncService& sync_;
    bool relayQueued_ = false;
};

class NotificationServiceFeed final : public NotificationFeed {
public:
    explicit NotificationServiceFeed(NotificationService& notifications);
    std::unique_ptr<UnreadCountWatch> watchUnreadCount(const std::string& userId) override;
    void saveFcmToken(const std::string& userId) override;

private:
    NotificationService& notifications_;
};

}  // namespace tallyvo
