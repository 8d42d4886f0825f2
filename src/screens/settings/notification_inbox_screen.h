#pragma once
// The signed-in user's in-app notifications, live: the newest entries under
// one subscription, narrowed by a category chip on the device, grouped by
// day, unread ones marked. Tapping an unread entry marks it read; "Mark all
// as read" marks every unread entry of the user.

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/app_notification.h"
#include "platform/database/document_db.h"

class QPushButton;
class QToolButton;
class QStackedWidget;

namespace tallyvo {

class CardList;

class NotificationInboxScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit NotificationInboxScreen(AppContext& ctx, QWidget* parent = nullptr);
    ~NotificationInboxScreen() override;

    const std::string& selectedKey() const { return key_; }
    void selectCategory(const std::string& key);

private:
    void deliver(std::vector<AppNotification> entries);
    void render();
    QWidget* entryCard(const AppNotification& entry, QWidget* parent);

    std::string userId_;
    std::string key_ = "all";
    std::optional<std::vector<AppNotification>> entries_;  // none until the first delivery
    ListenerRegistration registration_;
    std::vector<QPushButton*> chips_;
    QToolButton* markAll_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    CardList* list_ = nullptr;
};

}  // namespace tallyvo
