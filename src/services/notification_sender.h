#pragma once
// Sends one in-app notification to a user's inbox. The notification service
// implements it; services that notify someone depend only on this.

#include <string>

#include "models/record_json.h"

namespace tallyvo {

class NotificationSender {
public:
    virtual ~NotificationSender() = default;
    // Never raises: a failure to deliver is logged by the sender.
    virtual void sendNotification(const std::string& userId, const std::string& title,
                                  const std::string& body, const std::string& category,
                                  const Json& data) noexcept = 0;
};

}  // namespace tallyvo
