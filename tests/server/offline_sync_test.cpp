// A salesman's device cut off from the server keeps its sales and receipts
// in the device cache; when the server returns the synchroniser pushes them
// once, and the office sees them live.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <mutex>

#include "platform/device/server_connectivity.h"
#include "server_fixture.h"
#include "services/data_test_support.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/sync_service.h"

namespace tallyvo::server {
namespace {

SalesModel creditSale(const std::string& id, double quantity, double cash) {
    SalesLineItem l;
    l.productId = "p1";
    l.productName = "Rice";
    l.quantity = quantity;
    l.unitPrice = 100;
    l.conversionFactor = 1;
    l.baseQuantity = quantity;
    l.sellingUnit = "pcs";
    SalesModel s;
    s.id = id;
    s.businessId = "B1";
    s.invoiceNumber = "LOCAL-" + id;
    s.saleDate = DateTime::local(2025, 3, 5, 10, 0);
    s.salesmanId = "sm1";
    s.salesmanName = "Ram";
    s.customerId = "c1";
    s.customerName = "Shop One";
    s.lineItems = {l};
    s.totalAmount = quantity * 100;
    s.cashReceived = cash;
    s.creditAmount = s.totalAmount - cash;
    s.createdByUserId = "sm1";
    s.createdByRole = "salesman";
    s.createdAt = s.saleDate;
    s.updatedAt = s.saleDate;
    return s;
}

TEST_F(ServerTest, SalesAndAReceiptRecordedOfflineArePushedOnceWhenTheServerReturns) {
    db_->doc("products/p1").set({{"id", "p1"}, {"businessId", "B1"}, {"name", "Rice"}, {"baseUnit", "pcs"},
                                 {"purchasePrice", 60.0}, {"salesPrice", 100.0}, {"godownStock", 0}, {"vanStock", 50}});
    db_->doc("customers/c1").set({{"id", "c1"}, {"businessId", "B1"}, {"name", "Shop One"}, {"phone", "98"},
                                  {"outstandingBalance", 0}, {"createdBySalesmanId", "sm1"}, {"isActive", true}});
    const std::string salesman = sessions_.issue({"sm1", "salesman", "B1"});
    const std::string owner = sessions_.issue({"own1", "owner", "B1"});

    testing::FakeSession session;
    session.setCurrentUser(testing::makeUser("sm1", "B1", UserRole::salesman, "Ram"));
    session.setCachedBusinessId("B1");
    auto device = client(salesman);
    FirestoreService cloud(*device, session);
    QTemporaryDir cacheDir;
    ASSERT_TRUE(cacheDir.isValid());
    LocalStorageService cache(cacheDir.path().toStdString());
    cache.init();
    ServerConnectivity connectivity(*device);
    SyncService::Options options;
    options.interval = std::chrono::milliseconds(0);
    SyncService sync(cache, cloud, &connectivity, options);
    ASSERT_TRUE(eventually([&] { return sync.isOnline() && !sync.isSyncing(); }));

    // The office watches the sales list and the customer.
    auto office = client(owner);
    std::mutex mutex;
    std::vector<std::string> seen;
    auto list = office->collection("sales").where("businessId", "==", "B1").snapshots([&](const QuerySnapshot& s) {
        std::lock_guard lock(mutex);
        seen.clear();
        for (const auto& d : s.docs()) seen.push_back(d.id());
    });

    stopServer();
    ASSERT_TRUE(eventually([&] { return !sync.isOnline(); }));
    const SalesModel first = creditSale("S1", 5, 200), second = creditSale("S2", 3, 0);
    cache.saveSale(first);
    cache.saveSale(second);
    ReceiptModel receipt;
    receipt.id = "R1";
    receipt.businessId = "B1";
    receipt.customerId = "c1";
    receipt.customerName = "Shop One";
    receipt.salesmanId = "sm1";
    receipt.amount = 250;
    receipt.receiptDate = DateTime::local(2025, 3, 5, 11);
    receipt.createdAt = receipt.receiptDate;
    cache.saveReceipt(receipt);
    EXPECT_FALSE(sync.forceSyncNow());

    startServer(port_);
    ASSERT_TRUE(eventually([&] {
        return sync.isOnline() && !sync.isSyncing() && cache.getUnsyncedSales().empty() &&
               cache.getUnsyncedReceipts().empty();
    }));
    const auto stock = [&] { return db_->doc("products/p1").get().data()["vanStock"].get<std::int64_t>(); };
    const auto balance = [&] { return db_->doc("customers/c1").get().data()["outstandingBalance"].get<double>(); };
    EXPECT_EQ(stock(), 50 - 5 - 3);
    EXPECT_DOUBLE_EQ(balance(), 300 + 300 - 250);
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return seen == std::vector<std::string>{"S1", "S2"};
    }));

    // The same records pushed again (their marks lost): nothing changes twice.
    cache.saveSale(first);
    cache.saveSale(second);
    cache.saveReceipt(receipt);
    ASSERT_TRUE(sync.syncAll());
    EXPECT_EQ(stock(), 42);
    EXPECT_DOUBLE_EQ(balance(), 350);
    EXPECT_EQ(db_->collection("sales").get().size(), 2u);
    EXPECT_EQ(db_->collection("receipts").get().size(), 1u);
    sync.dispose();
    sync.waitForBackgroundRuns();
}

}  // namespace
}  // namespace tallyvo::server
