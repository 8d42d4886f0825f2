#pragma once
// In-app notices between the people of a business: one inbox document per
// entry under "notifications"/{user id}/"items", live streams of a user's
// newest entries and unread count, and the marks. On the desktop there is no
// push-messaging service: while the program runs, new unread entries of the
// signed-in user are announced by a signal (filtered by the user's saved
// notification switches) for the user interface to show in the tray.
//
// Every operation logs its own failure and returns normally, so a sender is
// never held up by a notice that could not be written. Thread-safe; stream
// callbacks and the signal come from a database thread.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "models/app_notification.h"
#include "models/notification_preferences_model.h"
#include "platform/database/document_db.h"
#include "services/notice_sender.h"

namespace tallyvo {

class Session;

// Whether the switches let a notice of the category through: the master
// switch, then the switch of the category ("sales"; "receipt" and "payment";
// "stock", "stockCounting" and "vanLoad"; "order"; "daily"). A category
// without a switch passes with the master switch.
bool notificationAllowed(const NotificationPreferencesModel& preferences, const std::string& category);

class NotificationService : public QObject, public NoticeSender {
    Q_OBJECT
public:
    // Inbox streams deliver at most this many entries, newest first.
    static constexpr std::int64_t kInboxLimit = 100;

    NotificationService(DocumentDatabase& db, const Session& session, QObject* parent = nullptr);
    ~NotificationService() override;

    // Once per run; the desktop needs no permission or messaging token.
    void init();
    bool initialised() const;
    // No messaging token exists on the desktop: nothing is stored.
    void saveFcmToken(const std::string& userId);

    // One inbox entry for the user; the inbox document is made on first use.
    void sendNotification(const std::string& userId, const std::string& title, const std::string& body,
                          const std::string& category, const Json& data) override;
    // One entry for every user of the role in the current business, one after
    // another. Without a current business nothing is sent: the condition
    // would otherwise reach every business's users.
    void sendToRole(const std::string& title, const std::string& body, const std::string& category,
                    const Json& data, UserRole role) override;

    using NotificationsCallback = std::function<void(const std::vector<AppNotification>&)>;
    using CountCallback = std::function<void(std::int64_t)>;
    // The user's newest entries, delivered at once and after every change
    // until the registration is dropped. Errors are logged, not passed on; a
    // stream that cannot be set up delivers one empty list.
    [[nodiscard]] ListenerRegistration getNotifications(const std::string& userId, NotificationsCallback onNext);
    // The number of the user's unread entries, live; 0 once when it cannot be set up.
    [[nodiscard]] ListenerRegistration getUnreadCount(const std::string& userId, CountCallback onNext);

    void markAsRead(const std::string& userId, const std::string& entryId);
    // Every unread entry of the user, in batches of at most kMarkBatchLimit
    // updates; a failure leaves the batches not yet written unread.
    static constexpr std::size_t kMarkBatchLimit = 500;
    void markAllAsRead(const std::string& userId);
    // The service's own switches are the defaults: true for every category.
    bool shouldNotify(const std::string& category) const;

    // Announces the user's entries that arrive unread from now on (those
    // already in the inbox are not announced), when the user's saved switches
    // let them through. Replaces an earlier watch.
    void watchSignedInUser(const std::string& userId);
    void stopWatching();

signals:
    // A new unread entry for the watched user.
    void newUnreadEntry(const QString& userId, const QString& entryId, const QString& title,
                        const QString& body, const QString& category);

private:
    NotificationPreferencesModel preferencesOf(const std::string& userId) const;
    void onWatchedInbox(std::uint64_t generation, const std::string& userId,
                        const std::vector<AppNotification>& entries);
    CollectionRef items(const std::string& userId) const;

    DocumentDatabase& db_;
    const Session& session_;
    const NotificationPreferencesModel preferences_{};

    mutable std::mutex mutex_;
    bool initialised_ = false;
    std::uint64_t watchGeneration_ = 0;
    bool watchPrimed_ = false;
    std::set<std::string> seen_;
    ListenerRegistration watch_;
};

}  // namespace tallyvo
