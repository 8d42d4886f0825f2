#pragma once
// The notification bell of the role shell: the signed-in user's unread count
// as a badge, from one live subscription held by the bell.

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QToolButton;

namespace tallyvo {

// A live unread count. Ends when destroyed.
class UnreadCountWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void countChanged(int count);
};

// What the shell needs of the notification service.
class NotificationFeed {
public:
    virtual ~NotificationFeed() = default;
    // A live count of the user's unread inbox entries; may throw.
    virtual std::unique_ptr<UnreadCountWatch> watchUnreadCount(const std::string& userId) = 0;
    // Stores this device's messaging token on the user's document; may throw.
    virtual void saveFcmToken(const std::string& userId) = 0;
};

struct AppContext;

// "" (no badge) at 0 or below, the count below 100, else "99+".
QString unreadBadgeText(int count);

// The bell (objectName "notificationBell") with its badge
// ("notificationBadge"). A tap calls `onTap`.
class NotificationBell : public QWidget {
    Q_OBJECT
public:
    explicit NotificationBell(std::function<void()> onTap, QWidget* parent = nullptr);

    // Follows `watch` from now on (null: count 0); the bell owns it.
    void follow(std::unique_ptr<UnreadCountWatch> watch);
    int count() const { return count_; }

private:
    void setCount(int count);

    std::unique_ptr<UnreadCountWatch> watch_;
    int count_ = 0;
    QToolButton* button_ = nullptr;
    QLabel* badge_ = nullptr;
};

// Makes `bell` follow the signed-in user's unread count from the context's
// feed: one live subscription per bell. Without a feed or a user the count
// stays 0; a feed that fails to subscribe is logged and leaves 0.
void followUnreadCount(NotificationBell& bell, AppContext& ctx);

}  // namespace tallyvo
