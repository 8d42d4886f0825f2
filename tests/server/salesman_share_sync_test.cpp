// A salesman's device over the shared server pulls his share only: the
// server lets each of its queries through (his records by his id) and
// later changes of his arrive, whether they join the share or leave it.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "server_fixture.h"
#include "services/data_test_support.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/sync_service.h"

namespace tallyvo::server {
namespace {

class SalesmanShareSyncTest : public ServerTest {
protected:
    // Writes through db_, not the device's link, so the sale reaches the device only by syncing. A
    // paid sale passes 100 to riceSale, any other status 0.
    void putSale(const std::string& id, const std::string& salesman, int daysAgo, PaymentStatus status,
                 std::optional<std::string> tripId = std::nullopt) {
        SalesModel s = riceSale(id, salesman, 1, status == PaymentStatus::paid ? 100 : 0);
        s.businessId = "B1";
        // All three dates move together: with daysAgo 200, none of them makes the sale look
        // recent.
        s.saleDate = s.createdAt = s.updatedAt = clock::now().addDays(-daysAgo);
        s.paymentStatus = status;
        s.tripId = std::move(tripId);
        db_->doc("sales/" + id).set(s.toJson());
    }
    // Rewrites the stored document with only paymentStatus changed. The dates stay as putSale set
    // them, so an old sale remains old after its status changes. The sale must already exist.
    void setStatus(const std::string& id, PaymentStatus status) {
        Json j = db_->doc("sales/" + id).get().data();
        j["paymentStatus"] = std::string(enumName(status));
        db_->doc("sales/" + id).set(j);
    }
};

TEST_F(SalesmanShareSyncTest, TheServerLetsHisShareThroughAndItsChangesFollow) {
    // Each sale tests one reason: "recent" is in by date, "old-credit" by being unpaid,
    // "old-on-trip" by its trip t1. "old-paid" has none of these, and "sm2-credit" belongs to
    // another salesman.
    putSale("recent", "sm1", 1, PaymentStatus::paid);
    putSale("old-paid", "sm1", 200, PaymentStatus::paid);
    putSale("old-credit", "sm1", 200, PaymentStatus::credit);
    putSale("old-on-trip", "sm1", 200, PaymentStatus::paid, "t1");
    putSale("sm2-credit", "sm2", 200, PaymentStatus::credit);
    ReceiptModel listed;
    listed.id = "r-listed";
    listed.businessId = "B1";
    listed.salesmanId = "sm1";
    listed.customerId = "c1";
    listed.amount = 50;
    // At 200 days old the receipt is as old as the sales left out by date; the trip below lists it
    // in receiptIds.
    listed.receiptDate = listed.createdAt = clock::now().addDays(-200);
    db_->doc("receipts/r-listed").set(listed.toJson());
    TripModel trip;
    trip.id = "t1";
    trip.businessId = "B1";
    trip.salesmanId = "sm1";
    trip.status = TripStatus::active;
    trip.startTime = clock::now().addDays(-200);
    trip.receiptIds = {"r-listed"};
    db_->doc("trips/t1").set(trip.toJson());
    for (const auto& [id, salesman] : {std::pair{"c1", "sm1"}, std::pair{"c2", "sm2"}}) {
        CustomerModel c;
        c.id = id;
        c.businessId = "B1";
        c.name = id;
        c.phone = "98";
        c.createdBySalesmanId = salesman;
        c.createdAt = c.updatedAt = clock::now();
        db_->doc(std::string("customers/") + id).set(c.toJson());
    }

    testing::FakeSession session;
    session.setCurrentUser(testing::makeUser("sm1", "B1", UserRole::salesman, "Ram"));
    session.setCachedBusinessId("B1");
    // The token tells the server who is asking, while the fake session tells the client's own
    // services; both must name sm1 and B1.
    auto device = client(sessions_.issue({"sm1", "salesman", "B1"}));
    FirestoreService cloud(*device, session);
    // Declared before the cache, so the folder is removed only after the cache using it is
    // destroyed.
    QTemporaryDir cacheDir;
    ASSERT_TRUE(cacheDir.isValid());
    LocalStorageService cache(cacheDir.path().toStdString());
    cache.init();
    SyncService::Options options;
    options.interval = std::chrono::milliseconds(0);
    SyncService sync(cache, cloud, nullptr, options);
    // No syncAll call comes before this: the first pull is started by constructing the service,
    // and the cache is read only once that has finished.
    sync.waitForBackgroundRuns();
    // Sorted ids make the check independent of the order in which the cache returns the sales.
    EXPECT_EQ(testing::sortedIdsOf(cache.getAllSales()),
              (std::vector<std::string>{"old-credit", "old-on-trip", "recent"}));
    EXPECT_EQ(testing::idsOf(cache.getAllReceipts()), (std::vector<std::string>{"r-listed"}));
    EXPECT_EQ(testing::idsOf(cache.getAllCustomers()), (std::vector<std::string>{"c1"}));

    // An old paid sale edited back to credit joins the share; the old
    // credit sale paid off leaves it.
    setStatus("old-paid", PaymentStatus::credit);
    setStatus("old-credit", PaymentStatus::paid);
    // The second pull must both add and remove: "old-paid" comes in, and "old-credit", already
    // cached, has to be dropped, not just left unrefreshed.
    ASSERT_TRUE(sync.syncAll());
    EXPECT_EQ(testing::sortedIdsOf(cache.getAllSales()),
              (std::vector<std::string>{"old-on-trip", "old-paid", "recent"}));
    sync.dispose();
    sync.waitForBackgroundRuns();
}

}  // namespace
}  // namespace tallyvo::server
