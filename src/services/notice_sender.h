#pragma once
// Where postings send their in-app notices. The notification service
// implements it; postings call it after their writes have committed.

#include <string>

#include "models/enums.h"
#include "models/record_json.h"

namespace tallyvo {

class NoticeSender {
public:
    virtual ~NoticeSender() = default;
    // An inbox entry for every user of the role in the current business
    // (nobody without a current business). Never raises: failures are
    // logged by the sender.
    virtual void sendToRole(const std::string& title, const std::string& body,
                            const std::string& category, const Json& data, UserRole role) = 0;
    // An inbox entry for one user. Never raises.
    virtual void sendNotification(const std::string& userId, const std::string& title,
                                  const std::string& body, const std::string& category,
                                  const Json& data) = 0;
};

}  // namespace tallyvo
