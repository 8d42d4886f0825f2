/*
 * Reads and writes one inbox entry as a JSON map. Reading is lenient about the date but strict
 * about the shape of the extra data.
 */
#include "models/app_notification.h"

namespace tallyvo {

namespace {

// A timestamp value, else the value's text form read leniently; never fails.
DateTime notificationDate(const Json& map, const Key& key) {
    // Three ways lead to the current time: no value, a timestamp that cannot be converted, or text
    // that does not parse. The entry is kept in each case.
    const Json* v = read::find(map, key);
    if (v != nullptr) {
        if (const auto ts = timestampOf(*v)) {
            if (const auto local = ts->toDateTime()) return *local;
            return clock::now();
        }
    }
    // A missing value leaves the text empty, which never parses.
    std::string text;
    if (v != nullptr) text = v->is_string() ? v->get<std::string>() : dumpJson(*v);
    return DateTime::parse(text).value_or(clock::now());
}

// A missing map reads as an empty one, but a value of another kind throws RecordReadError instead
// of being dropped.
Json dataMap(const Json& map, const Key& key) {
    const Json* v = read::find(map, key);
    if (v == nullptr) return Json::object();
    if (!v->is_object()) throw RecordReadError(std::string(key.primary), "not a map");
    return *v;
}

}  // namespace

AppNotification AppNotification::fromJson(const Json& map, const std::string& documentId) {
    return AppNotification{
        .id = documentId,
        .title = read::text(map, "title", ""),
        .body = read::text(map, "body", ""),
        .category = read::text(map, "category", ""),
        .isRead = read::flag(map, "isRead", false),
        .createdAt = notificationDate(map, "createdAt"),
        .data = dataMap(map, "data"),
    };
}

Json AppNotification::toJson() const {
    Json m = Json::object();
    m["id"] = id;
    m["title"] = title;
    m["body"] = body;
    m["category"] = category;
    m["isRead"] = isRead;
    // Written as a timestamp value, the form notificationDate tries first.
    m["createdAt"] = makeTimestamp(createdAt);
    m["data"] = data;
    return m;
}

}  // namespace tallyvo
