/*
 * Writes notices into users' inboxes, streams and marks them, and announces new ones for the
 * watched user. Sending to a role looks up its users and then sends to each singly. The watch is
 * built on the same inbox stream that screens use: its first delivery only records which entries
 * exist, and later ones are compared with that record. A mutex guards the watch state, and a
 * generation number, raised whenever a watch starts or stops, makes late deliveries of an older
 * watch harmless.
 */
#include "services/notification_service.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "models/enums.h"
#include "services/commission_service.h"
#include "services/service_log.h"
#include "services/session.h"

namespace tallyvo {

namespace {

constexpr const char* kInboxes = "notifications";
constexpr const char* kItems = "items";

// Keeps the snapshot's order, which the announcing code relies on. The result can be shorter than
// the snapshot, since unreadable entries are left out.
std::vector<AppNotification> entriesOf(const QuerySnapshot& snap) {
    std::vector<AppNotification> out;
    out.reserve(snap.size());
    for (const auto& doc : snap.docs()) {
        try {
            out.push_back(AppNotification::fromJson(doc.data(), doc.id()));
        } catch (const std::exception& e) {
            // One damaged entry must not empty the whole inbox.
            logLine("Skipping unreadable notification " + doc.id() + ": " + e.what());
        }
    }
    return out;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The master switch is tested first, so when off it also blocks categories that have no switch.
// Names are compared exactly: "Sales" would match no case and pass at the end.
bool notificationAllowed(const NotificationPreferencesModel& p, const std::string& category) {
    if (!p.masterEnabled) return false;
    if (category == "sales") return p.salesAlerts;
    if (category == "receipt" || category == "payment") return p.paymentAlerts;
    if (category == "stock" || category == "stockCounting" || category == "vanLoad") return p.stockAlerts;
    if (category == "order") return p.orderAlerts;
    if (category == "daily") return p.dailySummary;
    return true;
}

NotificationService::NotificationService(DocumentDatabase& db, const Session& session, QObject* parent)
    : QObject(parent), db_(db), session_(session) {}

// The watch's callback holds a pointer to this object, so its registration has to be removed
// before the members go.
NotificationService::~NotificationService() { stopWatching(); }

void NotificationService::init() {
    {
        std::lock_guard lock(mutex_);
        if (initialised_) return;
        initialised_ = true;
    }
    logDetail("NotificationService initialized");
}

bool NotificationService::initialised() const {
    std::lock_guard lock(mutex_);
    return initialised_;
}

void NotificationService::saveFcmToken(const std::string&) {
    // The desktop has no messaging service and so no token: a made-up one
    // would only mislead whoever reads the user document.
}

CollectionRef NotificationService::items(const std::string& userId) const {
    return db_.collection(kInboxes).doc(userId).collection(kItems);
}

// ---- Sending ---------------------------------------------------------------------

void NotificationService::sendNotification(const std::string& userId, const std::string& title,
                                           const std::string& body, const std::string& category,
                                           const Json& data) {
    try {
        // Raised inside the try, so data of the wrong kind ends as a log line and nothing is
        // written. Null is accepted and stored as an empty map.
        if (!data.is_null() && !data.is_object()) throw std::invalid_argument("notification data is not a map");
        AppNotification entry;
        entry.id = newUuid();
        entry.title = title;
        entry.body = body;
        entry.category = category;
        entry.isRead = false;
        entry.createdAt = clock::now();
        entry.data = data.is_object() ? data : Json::object();

        const DocumentRef inbox = db_.collection(kInboxes).doc(userId);
        const DocumentRef item = items(userId).doc(entry.id);
        const Json map = entry.toJson();
        // The inbox document and the entry are written together or not at all. The id and map are
        // made beforehand, so a body run a second time would write the same entry, not a
        // duplicate.
        db_.runTransaction([&](Transaction& t) {
            if (!t.get(inbox).exists()) t.set(inbox, Json{{"createdAt", FieldValue::serverTimestamp()}});
            t.set(item, map);
        });
        logDetail("Notification sent to " + userId + ": " + title);
    } catch (const std::exception& e) {
        logLine(std::string("Error sending notification: ") + e.what());
    }
}

void NotificationService::sendToRole(const std::string& title, const std::string& body,
                                     const std::string& category, const Json& data, UserRole role) {
    const std::string roleName(enumName(role));
    try {
        const std::string businessId = currentBusinessIdOf(session_);
        if (businessId.empty()) {
            logLine("Notification to role " + roleName + " not sent: no current business");
            return;
        }
        const QuerySnapshot users =
            db_.collection("users").where("role", "==", roleName).where("businessId", "==", businessId).get();
        // A failed write is caught and logged within the call for that user, so the remaining
        // users still get theirs.
        for (const auto& user : users.docs()) sendNotification(user.id(), title, body, category, data);
    } catch (const std::exception& e) {
        logLine("Error sending notification to role " + roleName + ": " + e.what());
    }
}

// ---- Streams -----------------------------------------------------------------------

ListenerRegistration NotificationService::getNotifications(const std::string& userId,
                                                           NotificationsCallback onNext) {
    try {
        const Query q = items(userId).orderBy("createdAt", Direction::Descending).limit(kInboxLimit);
        return q.snapshots([onNext](const QuerySnapshot& snap) { onNext(entriesOf(snap)); },
                           [](const DatabaseError& e) {
                               // An error after the stream has started gives no delivery, so the
                               // receiver keeps the list it last got.
                               logLine(std::string("Error streaming notifications: ") + e.what());
                           });
    } catch (const std::exception& e) {
        logLine(std::string("Error setting up notification stream: ") + e.what());
        // Runs on the caller's thread before this method returns, so a caller must not hold a lock
        // that its callback takes.
        onNext({});
        return {};
    }
}

ListenerRegistration NotificationService::getUnreadCount(const std::string& userId, CountCallback onNext) {
    try {
        const Query q = items(userId).where("isRead", "==", false);
        // Counts documents without reading them as entries and without the inbox limit. With 130
        // unread entries it gives 130 while the list holds at most 100, and an unreadable entry is
        // counted though the list skips it.
        return q.snapshots(
            [onNext](const QuerySnapshot& snap) { onNext(static_cast<std::int64_t>(snap.size())); },
            [](const DatabaseError& e) { logLine(std::string("Error streaming unread count: ") + e.what()); });
    } catch (const std::exception& e) {
        logLine(std::string("Error setting up unread count stream: ") + e.what());
        onNext(0);
        return {};
    }
}

// ---- Marks ---------------------------------------------------------------------------

void NotificationService::markAsRead(const std::string& userId, const std::string& entryId) {
    try {
        items(userId).doc(entryId).update(Json{{"isRead", true}});
    } catch (const std::exception& e) {
        logLine(std::string("Error marking notification as read: ") + e.what());
    }
}

void NotificationService::markAllAsRead(const std::string& userId) {
    try {
        const CollectionRef inbox = items(userId);
        // The set is fixed here: an entry that arrives after this read stays unread.
        const QuerySnapshot unread = inbox.where("isRead", "==", false).get();
        // Batches of at most kMarkBatchLimit updates: a cloud database refuses
        // a larger one whole, which would leave every entry unread.
        const auto& docs = unread.docs();
        // With 1200 unread entries the batches cover 0 to 499, 500 to 999 and 1000 to 1199.
        for (std::size_t start = 0; start < docs.size(); start += kMarkBatchLimit) {
            WriteBatch batch = db_.batch();
            const std::size_t end = std::min(docs.size(), start + kMarkBatchLimit);
            for (std::size_t i = start; i < end; ++i)
                batch.update(inbox.doc(docs[i].id()), Json{{"isRead", true}});
            batch.commit();
        }
    } catch (const std::exception& e) {
        logLine(std::string("Error marking all as read: ") + e.what());
    }
}

// Uses the built-in defaults, not the switches a user saved; those are read by preferencesOf for
// the desktop alerts.
bool NotificationService::shouldNotify(const std::string& category) const {
    return notificationAllowed(preferences_, category);
}

// ---- Desktop alerts ---------------------------------------------------------------------

NotificationPreferencesModel NotificationService::preferencesOf(const std::string& userId) const {
    // Missing settings and a failed read both end in the default switches, so a database error
    // does not by itself silence the alerts.
    try {
        const DocumentSnapshot snap =
            db_.collection("users").doc(userId).collection("settings").doc("notifications").get();
        if (snap.exists()) return NotificationPreferencesModel::fromJson(snap.data());
    } catch (const std::exception& e) {
        logLine(std::string("Error reading notification settings: ") + e.what());
    }
    return {};
}

// Starting, replacing and stopping a watch all run through here; an empty user id only stops.
void NotificationService::watchSignedInUser(const std::string& userId) {
    ListenerRegistration previous;
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        previous = std::move(watch_);
        // From here on, deliveries of the earlier watch carry an outdated number and are dropped,
        // even before its registration is removed.
        generation = ++watchGeneration_;
        watchPrimed_ = false;
        seen_.clear();
    }
    // Outside the lock: removing waits for a delivery in progress, which takes it.
    previous.remove();
    if (userId.empty()) return;
    // Called without the lock, because a stream that cannot be set up calls back at once on this
    // thread, and onWatchedInbox locks the same non-recursive mutex.
    ListenerRegistration next =
        getNotifications(userId, [this, generation, userId](const std::vector<AppNotification>& entries) {
            onWatchedInbox(generation, userId, entries);
        });
    {
        std::lock_guard lock(mutex_);
        // Two calls may overlap: if this one took number 5 and another has since taken 6, storing
        // this registration would overwrite the newer watch, so it is removed instead.
        if (generation == watchGeneration_) {
            watch_ = std::move(next);
            return;
        }
    }
    next.remove();  // a newer watch began meanwhile
}

void NotificationService::stopWatching() { watchSignedInUser(std::string()); }

void NotificationService::onWatchedInbox(std::uint64_t generation, const std::string& userId,
                                         const std::vector<AppNotification>& entries) {
    std::vector<AppNotification> fresh;
    {
        std::lock_guard lock(mutex_);
        // Without this test a late delivery for the previous user could prime the new watch with
        // the wrong entries.
        if (generation != watchGeneration_) return;
        if (!watchPrimed_) {
            // What the inbox held when the watch began is not news.
            for (const auto& e : entries) seen_.insert(e.id);
            watchPrimed_ = true;
            return;
        }
        // The insert comes first in the condition, so an entry that arrives already read is
        // remembered too and is not announced if it later turns unread. Each id is announced at
        // most once per watch.
        for (const auto& e : entries)
            if (seen_.insert(e.id).second && !e.isRead) fresh.push_back(e);
    }
    if (fresh.empty()) return;
    // Read anew for each delivery with fresh entries, so changed switches apply without restarting
    // the watch. The lock is not held during this database read.
    const NotificationPreferencesModel preferences = preferencesOf(userId);
    // Oldest first, as they arrived.
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
        if (!notificationAllowed(preferences, it->category)) continue;
        {
            std::lock_guard lock(mutex_);
            // Checked again before each signal, since the user may have changed during the read or
            // between two entries; the rest are then dropped. The lock is released before the
            // signal, so slots do not run under it.
            if (generation != watchGeneration_) return;
        }
        // Receivers living on another thread get this queued by default, possibly after the watch
        // has moved on; the user id tells them whose entry it is.
        emit newUnreadEntry(qs(userId), qs(it->id), qs(it->title), qs(it->body), qs(it->category));
    }
}

}  // namespace tallyvo

#include "moc_notification_service.cpp"
