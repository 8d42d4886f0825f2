// The inbox: sending to one user and to a role within one business, the two
// live streams, the marks, and the desktop announcement of new entries.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "data_test_support.h"
#include "services/notification_service.h"

namespace tallyvo::testing {
namespace {

using namespace std::chrono_literals;

// The latest value a stream delivered, and a wait for one that satisfies a test.
template <class T>
class Latest {
public:
    // Each delivery overwrites the one before, so a test can miss a value in between and should
    // wait for a state that lasts. The inner block frees the mutex before notify_all(), so a woken
    // waiter can take it at once.
    void set(T value) {
        {
            std::lock_guard lock(mutex_);
            value_ = std::move(value);
        }
        cv_.notify_all();
    }
    // Blocks until the latest value satisfies pred, or returns false after 5 seconds. The
    // condition is checked before the first sleep, so a value that came earlier counts too. pred
    // runs with the mutex held and must not call set() on the same object.
    template <class P>
    bool waitFor(P pred) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, 5s, [&] { return value_ && pred(*value_); });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    // Empty until the first delivery, which keeps "nothing came yet" apart from a delivered 0 or
    // an empty list.
    std::optional<T> value_;
};

class NotificationServiceTest : public DataTest {
protected:
    void SetUp() override {
        // The base set-up runs first because the service is built from *db_.
        DataTest::SetUp();
        service_ = std::make_unique<NotificationService>(*db_, session_);
        setBusiness("B1");
    }
    // The service was built on the inherited database and session, so it goes while both still
    // exist.
    void TearDown() override { service_.reset(); }

    // Writes the user document directly. An empty businessId makes a user who belongs to no
    // business.
    void putUser(const std::string& id, const std::string& businessId, UserRole role) {
        db_->collection("users").doc(id).set(makeUser(id, businessId, role, "User " + id).toJson());
    }
    // Reads the stored entries past the service, so the checks don't depend on its streams. The
    // query asks for no order, so callers compare sizes or sets unless there is a single entry.
    std::vector<Json> inbox(const std::string& userId) {
        std::vector<Json> out;
        // The snapshot is kept in a named variable so that it outlives the loop over its docs().
        const QuerySnapshot snap = db_->collection("notifications/" + userId + "/items").get();
        for (const auto& d : snap.docs()) out.push_back(d.data());
        return out;
    }
    // Stores an entry under an id and a time the test chooses, which sendNotification() doesn't
    // allow. This makes the order of the list predictable.
    void putEntry(const std::string& userId, const std::string& id, int minute, bool read = false,
                  const std::string& category = "sales") {
        AppNotification n;
        n.id = id;
        n.title = "T" + id;
        n.category = category;
        n.isRead = read;
        // The minute counts from midnight, so 149 becomes 02:29. It has to stay below 1440 to give
        // a valid hour.
        n.createdAt = DateTime::local(2025, 3, 5, minute / 60, minute % 60);
        db_->collection("notifications/" + userId + "/items").doc(id).set(n.toJson());
    }

    std::unique_ptr<NotificationService> service_;
};

TEST_F(NotificationServiceTest, EntriesGoToTheUserAndTheInboxIsMadeOnce) {
    service_->sendNotification("u1", "Van Loaded", "10 items", "vanLoad", Json{{"transactionId", "t1"}});
    // The parent document as the first send made it. The second send must find it and leave it
    // alone, so its createdAt still tells when the inbox began.
    const Json first = db_->doc("notifications/u1").get().data();
    ASSERT_TRUE(isTimestamp(first["createdAt"]));
    service_->sendNotification("u1", "Second", "", "order", Json::object());
    EXPECT_EQ(db_->doc("notifications/u1").get().data(), first);

    const auto entries = inbox("u1");
    ASSERT_EQ(entries.size(), 2u);
    // A set, because inbox() promises no order.
    std::set<std::string> titles;
    for (const auto& e : entries) {
        titles.insert(e["title"].get<std::string>());
        EXPECT_EQ(e["id"].get<std::string>().size(), 36u);
        EXPECT_FALSE(e["isRead"].get<bool>());
        EXPECT_TRUE(isTimestamp(e["createdAt"]));
    }
    EXPECT_EQ(titles, (std::set<std::string>{"Van Loaded", "Second"}));

    // Bad input is logged, never raised.
    EXPECT_NO_THROW(service_->sendNotification("", "x", "", "", Json::object()));
    // The data must be an object, not an array. This call names u1, so the count staying at 2
    // shows that it stored nothing.
    EXPECT_NO_THROW(service_->sendNotification("u1", "x", "", "", Json::array()));
    EXPECT_EQ(inbox("u1").size(), 2u);
}

// Each user who must get nothing differs from the two receivers in one respect: s1 in role, x1 in
// business, n1 in having no business.
TEST_F(NotificationServiceTest, RoleNoticesStayInsideTheBusiness) {
    putUser("o1", "B1", UserRole::owner);
    putUser("o2", "B1", UserRole::owner);
    putUser("s1", "B1", UserRole::salesman);
    putUser("x1", "B2", UserRole::owner);
    // This owner would match if an empty current business were compared with the stored ids like
    // any other, which the second half of the test rules out.
    putUser("n1", "", UserRole::owner);

    service_->sendToRole("New Sale", "Ram made a sale", "sales", Json{{"saleId", "S1"}}, UserRole::owner);
    EXPECT_EQ(inbox("o1").size(), 1u);
    EXPECT_EQ(inbox("o2").size(), 1u);
    EXPECT_TRUE(inbox("s1").empty());
    EXPECT_TRUE(inbox("x1").empty());
    EXPECT_TRUE(inbox("n1").empty());
    EXPECT_EQ(inbox("o1")[0]["data"], (Json{{"saleId", "S1"}}));

    // Without a current business nothing goes out, not even to users without one.
    session_.setCurrentUser(std::nullopt);
    // Both the signed-in user and the cached id are cleared, so neither can supply a business.
    session_.setCachedBusinessId("");
    service_->sendToRole("New Sale", "b", "sales", Json::object(), UserRole::owner);
    EXPECT_TRUE(inbox("n1").empty());
    EXPECT_TRUE(inbox("x1").empty());
    EXPECT_EQ(inbox("o1").size(), 1u);
}

TEST_F(NotificationServiceTest, StreamsDeliverNewestHundredAndTheUnreadCountFallsAfterMarks) {
    for (int i = 0; i < 150; ++i) {
        char id[8];
        // Padding to three digits gives e000 to e149, four characters that fit the buffer with
        // their terminator.
        std::snprintf(id, sizeof id, "e%03d", i);
        // The index is also the minute, so e149 is the newest entry.
        putEntry("u1", id, i);
    }
    // Declared before the registrations, so these two outlive them: the callbacks hold references
    // to both.
    Latest<std::vector<AppNotification>> list;
    Latest<std::int64_t> unread;
    auto listReg = service_->getNotifications("u1", [&](const auto& v) { list.set(v); });
    auto countReg = service_->getUnreadCount("u1", [&](std::int64_t n) { unread.set(n); });

    // The list stops at 100 entries while the unread count covers all 150.
    ASSERT_TRUE(list.waitFor([](const auto& v) { return v.size() == 100; }));
    ASSERT_TRUE(unread.waitFor([](std::int64_t n) { return n == 150; }));
    // Newest first, the 100 entries run from e149 down to e050.
    EXPECT_TRUE(list.waitFor([](const auto& v) { return v.front().id == "e149" && v.back().id == "e050"; }));

    service_->markAsRead("u1", "e149");
    EXPECT_TRUE(unread.waitFor([](std::int64_t n) { return n == 149; }));
    // A mark changes no createdAt, so e149 keeps its place at the front and only its flag turns.
    EXPECT_TRUE(list.waitFor([](const auto& v) { return v.front().isRead; }));
    service_->markAsRead("u1", "missing");  // logged only
    // This has to reach past the 100 entries of the list: e000 to e049 are unread as well.
    service_->markAllAsRead("u1");
    EXPECT_TRUE(unread.waitFor([](std::int64_t n) { return n == 0; }));
    EXPECT_TRUE(db_->collection("notifications/u1/items").where("isRead", "==", false).get().empty());

    // Nothing unread: an empty batch, nothing changes.
    service_->markAllAsRead("u1");
    // Exactly 150 also shows that marking "missing" created no entry; otherwise there would be
    // 151.
    EXPECT_EQ(db_->collection("notifications/u1/items").where("isRead", "==", true).get().size(), 150u);

    // A stream that cannot be set up delivers once and ends.
    Latest<std::int64_t> broken;
    // The slash in the user id gives notifications/a/b/items four segments, and a collection path
    // needs an odd number. The fallback count is 0 and the returned registration is already
    // inactive.
    auto none = service_->getUnreadCount("a/b", [&](std::int64_t n) { broken.set(n); });
    EXPECT_TRUE(broken.waitFor([](std::int64_t n) { return n == 0; }));
    EXPECT_FALSE(none.active());
}

TEST_F(NotificationServiceTest, NewUnreadEntriesOfTheWatchedUserAreAnnouncedWhenTheSwitchesAllow) {
    // Unread and in the inbox before the watch starts, so it must not be announced.
    putEntry("u1", "old", 1);
    // The user turned sales alerts off.
    NotificationPreferencesModel prefs;
    prefs.salesAlerts = false;
    // Stored before the watch starts, so the switch is already off when the first new entry comes.
    db_->doc("users/u1/settings/notifications").set(prefs.toJson());

    std::mutex m;
    std::condition_variable cv;
    std::vector<QString> announced;
    // Without a context object Qt calls the lambda directly on the emitting thread, so no event
    // loop is needed here, but the vector has to be guarded by m.
    QObject::connect(service_.get(), &NotificationService::newUnreadEntry,
                     [&](const QString& user, const QString&, const QString& title, const QString&,
                         const QString& category) {
                         std::lock_guard lock(m);
                         announced.push_back(user + "|" + title + "|" + category);
                         cv.notify_all();
                     });
    service_->watchSignedInUser("u1");
    // Let the first delivery (what was already there) arrive.
    Latest<int> primed;
    // A second stream on the same inbox, opened after the watch. Its delivery of the one old entry
    // is taken as the sign that the watch has had its first delivery too.
    auto probe = service_->getNotifications("u1", [&](const auto& v) { primed.set(static_cast<int>(v.size())); });
    ASSERT_TRUE(primed.waitFor([](int n) { return n == 1; }));

    // Each of the first three entries fails one condition: its switch, its read flag or its user.
    // The fourth meets them all.
    service_->sendNotification("u1", "New Sale", "b", "sales", Json::object());  // switched off
    putEntry("u1", "read", 2, true, "order");                                    // already read
    service_->sendNotification("u2", "Other user", "b", "order", Json::object());
    service_->sendNotification("u1", "New Order Received", "b", "order", Json::object());
    {
        // The block releases m before stopWatching(), since a slot still running needs m to
        // finish.
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return !announced.empty(); }));
    }
    service_->stopWatching();
    service_->sendNotification("u1", "After stop", "b", "order", Json::object());
    // Nothing can be waited for when no announcement is due, so a wrong one gets 200 ms to show
    // up.
    std::this_thread::sleep_for(200ms);
    std::lock_guard lock(m);
    // The whole vector is compared, so an extra announcement fails the test just as a missing one
    // does.
    EXPECT_EQ(announced, (std::vector<QString>{"u1|New Order Received|order"}));
}

TEST(NotificationSwitches, CategoriesFollowTheirSwitch) {
    struct Case {
        const char* category;
        // A pointer to member lets one loop turn off a different switch for each category. Several
        // categories may share a switch, as "receipt" and "payment" do.
        bool NotificationPreferencesModel::*flag;
    };
    const Case cases[] = {
        {"sales", &NotificationPreferencesModel::salesAlerts},
        {"receipt", &NotificationPreferencesModel::paymentAlerts},
        {"payment", &NotificationPreferencesModel::paymentAlerts},
        {"stock", &NotificationPreferencesModel::stockAlerts},
        {"stockCounting", &NotificationPreferencesModel::stockAlerts},
        {"vanLoad", &NotificationPreferencesModel::stockAlerts},
        {"order", &NotificationPreferencesModel::orderAlerts},
        {"daily", &NotificationPreferencesModel::dailySummary},
    };
    for (const auto& c : cases) {
        // Fresh preferences for each case, so that only one switch is ever off.
        NotificationPreferencesModel p;
        EXPECT_TRUE(notificationAllowed(p, c.category)) << c.category;
        p.*c.flag = false;
        EXPECT_FALSE(notificationAllowed(p, c.category)) << c.category;
        // A category without a switch of its own stays allowed whichever single switch is off.
        EXPECT_TRUE(notificationAllowed(p, "other")) << c.category;
    }
    NotificationPreferencesModel off;
    // The master switch overrides the rest, even for a category that has no switch.
    off.masterEnabled = false;
    EXPECT_FALSE(notificationAllowed(off, "other"));
    EXPECT_FALSE(notificationAllowed(off, "sales"));
}

TEST(NotificationServiceDefaults, ShouldNotifyEveryCategoryAndInitOnce) {
    // Declared first and so destroyed last: the directory is removed only after the database in it
    // is gone.
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "testdb");
    FakeSession session;
    NotificationService service(db, session);
    // shouldNotify() takes no preferences, so unknown and empty categories pass as well; the
    // user's switches are applied by notificationAllowed().
    for (const char* c : {"sales", "payment", "stock", "order", "daily", "unknown", ""})
        EXPECT_TRUE(service.shouldNotify(c)) << c;
    EXPECT_FALSE(service.initialised());
    service.init();
    // A second init() must do no harm and leave the service initialised.
    service.init();
    EXPECT_TRUE(service.initialised());
    service.saveFcmToken("u1");
    // Saving a token must not bring a user document into being.
    EXPECT_FALSE(db.doc("users/u1").get().exists());
}

}  // namespace
}  // namespace tallyvo::testing
