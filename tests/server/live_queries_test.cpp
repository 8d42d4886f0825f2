// Live queries pushed by the server: across clients, across server
// processes over one database, and across a lost connection.

#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "platform/device/server_connectivity.h"
#include "server_fixture.h"

namespace tallyvo::server {
namespace {

using Code = DatabaseError::Code;

// What a live query delivered: the ids of each result, in order.
class Seen {
public:
    SnapshotCallback callback() {
        return [this](const QuerySnapshot& s) {
            std::vector<std::string> ids;
            for (const auto& d : s.docs()) ids.push_back(d.id());
            std::lock_guard lock(mutex_);
            results_.push_back(std::move(ids));
        };
    }
    ErrorCallback onError() {
        return [this](const DatabaseError& e) {
            std::lock_guard lock(mutex_);
            errors_.push_back(e.code());
        };
    }
    bool latestIs(std::vector<std::string> ids) const {
        std::lock_guard lock(mutex_);
        return !results_.empty() && results_.back() == ids;
    }
    std::size_t deliveries() const {
        std::lock_guard lock(mutex_);
        return results_.size();
    }
    std::vector<Code> errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> results_;
    std::vector<Code> errors_;
};

// A second server process over the same database: its own connection pool,
// its own handler, its own port.
struct SecondServer {
    SecondServer(const std::string& instance, SessionResolver& sessions)
        : db(testsupport::postgresConninfo(), instance), handler(db, sessions) {
        thread.start();
        server = new DocumentServer(handler);
        server->moveToThread(&thread);
        bool started = false;
        QMetaObject::invokeMethod(
            server, [&] { started = server->start(ServerOptions{}, nullptr); }, Qt::BlockingQueuedConnection);
        EXPECT_TRUE(started);
        url = "ws://127.0.0.1:" + std::to_string(server->port());
    }
    ~SecondServer() {
        QMetaObject::invokeMethod(
            server, [this] { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    PostgresDocumentDatabase db;
    RequestHandler handler;
    QThread thread;
    DocumentServer* server = nullptr;
    std::string url;
};

TEST_F(ServerTest, ASalePostedOnOneClientReachesAnotherClientsLiveListsOnEitherServer) {
    const std::string owner = sessions_.issue({"u1", "owner", "B1"});
    // A second device of the owner's (a sale written directly is the owner's
    // alone, and only he writes into his inbox by hand).
    const std::string salesman = sessions_.issue({"u1", "owner", "B1"});
    const std::string stranger = sessions_.issue({"u9", "owner", "B2"});
    db_->doc("users/u1").set({{"businessId", "B1"}, {"role", "owner"}});
    auto watcher = client(owner);
    Seen sales, unread, theirs;
    auto salesList = watcher->collection("sales").where("businessId", "==", "B1").snapshots(sales.callback());
    auto inbox = watcher->collection("notifications/u1/items").where("read", "==", false).snapshots(unread.callback());
    ASSERT_TRUE(eventually([&] { return sales.latestIs({}) && unread.latestIs({}); }));

    // The other device on the same server: the sale and the owner's notice.
    auto seller = client(salesman);
    seller->doc("sales/s1").set({{"businessId", "B1"}, {"salesmanId", "u2"}, {"totalAmount", 500}});
    seller->doc("notifications/u1/items/n1").set({{"title", "New Sale"}, {"read", false}});
    EXPECT_TRUE(eventually([&] { return sales.latestIs({"s1"}) && unread.latestIs({"n1"}); }));

    // Another business's client neither sees the sale nor reaches the list.
    auto other = client(stranger);
    auto otherList = other->collection("sales").snapshots(theirs.callback());
    other->doc("sales/x1").set({{"businessId", "B2"}});
    EXPECT_TRUE(eventually([&] { return theirs.latestIs({"x1"}); }));
    EXPECT_TRUE(sales.latestIs({"s1"}));

    // A second server process over the same database: its commits reach the
    // first one's clients too.
    SecondServer second(instance_, sessions_);
    RemoteDocumentDatabase far(second.url);
    far.setTokens(salesman);
    far.doc("sales/s2").set({{"businessId", "B1"}, {"salesmanId", "u2"}, {"totalAmount", 700}});
    far.doc("notifications/u1/items/n2").set({{"title", "New Sale"}, {"read", false}});
    EXPECT_TRUE(eventually([&] { return sales.latestIs({"s1", "s2"}) && unread.latestIs({"n1", "n2"}); }));
    // And the other way round: a client of the second server hears the first.
    Seen farSales;
    auto farList = far.collection("sales").where("businessId", "==", "B1").snapshots(farSales.callback());
    seller->doc("notifications/u1/items/n1").update({{"read", true}});
    seller->doc("sales/s3").set({{"businessId", "B1"}, {"salesmanId", "u2"}});
    EXPECT_TRUE(eventually([&] { return farSales.latestIs({"s1", "s2", "s3"}) && unread.latestIs({"n2"}); }));
    EXPECT_TRUE(sales.errors().empty());
}

TEST_F(ServerTest, ALiveQueryTheServerRefusesEndsWithItsError) {
    const std::string token = sessions_.issue({"u1", "salesman", "B1"});
    auto c = client(token);
    Seen closed;
    auto refused = c->collection("_auth_sessions").snapshots(closed.callback(), closed.onError());
    ASSERT_TRUE(eventually([&] { return !closed.errors().empty(); }));
    EXPECT_EQ(closed.errors(), std::vector<Code>{Code::PermissionDenied});
    EXPECT_EQ(closed.deliveries(), 0u);

    auto nobody = client("no-such-token");
    Seen anonymous;
    auto unauthenticated = nobody->collection("sales").snapshots(anonymous.callback(), anonymous.onError());
    ASSERT_TRUE(eventually([&] { return !anonymous.errors().empty(); }));
    EXPECT_EQ(anonymous.errors(), std::vector<Code>{Code::Unauthenticated});
}

TEST_F(ServerTest, ALostConnectionComesBackAndItsLiveQueriesDeliverWhatTheyMissed) {
    const std::string token = sessions_.issue({"u1", "owner", "B1"});
    auto c = client(token);
    ServerConnectivity connectivity(*c);
    std::vector<QList<ConnectionKind>> reports;
    QObject::connect(&connectivity, &Connectivity::changed,
                     [&](const QList<ConnectionKind>& kinds) { reports.push_back(kinds); });
    Seen sales;
    auto list = c->collection("sales").where("businessId", "==", "B1").snapshots(sales.callback(), sales.onError());
    ASSERT_TRUE(eventually([&] { return sales.latestIs({}); }));
    EXPECT_EQ(connectivity.check(), QList<ConnectionKind>{ConnectionKind::other});

    stopServer();
    ASSERT_TRUE(eventually([&] { return !c->connected(); }));
    EXPECT_EQ(codeOf([&] { c->doc("sales/s1").get(); }), Code::Unavailable);
    EXPECT_EQ(connectivity.check(), QList<ConnectionKind>{ConnectionKind::none});
    // Written while the client was away.
    db_->doc("sales/s1").set({{"businessId", "B1"}});

    startServer(port_);
    EXPECT_TRUE(eventually([&] { return c->connected() && sales.latestIs({"s1"}); }));
    EXPECT_TRUE(eventually([&] { return reports.size() >= 2; }));
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), QList<ConnectionKind>{ConnectionKind::none});
    EXPECT_EQ(reports.back(), QList<ConnectionKind>{ConnectionKind::other});
    // Still live after the return, and no error reached the query.
    c->doc("sales/s2").set({{"businessId", "B1"}});
    EXPECT_TRUE(eventually([&] { return sales.latestIs({"s1", "s2"}); }));
    EXPECT_TRUE(sales.errors().empty());
}

}  // namespace
}  // namespace tallyvo::server
