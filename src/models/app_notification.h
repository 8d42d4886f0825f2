#pragma once
// One entry of a user's in-app notification inbox.

#include <string>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

struct AppNotification {
    std::string id;  // the document identifier; never read from the map
    std::string title;
    std::string body;
    std::string category;
    bool isRead = false;
    DateTime createdAt;  // stored as the cloud timestamp value
    Json data = Json::object();  // extra values of the event, any kind

    // The stored "id" key is ignored: the document identifier is authoritative.
    static AppNotification fromJson(const Json& map, const std::string& documentId);
    Json toJson() const;
};

}  // namespace tallyvo
