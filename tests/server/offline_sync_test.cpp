// A salesman's device cut off from the server keeps its sales and receipts
// in the device cache; when the server returns the synchroniser pushes them
// once, and the office sees them live.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <mutex>

#include "components/service_feeds.h"
#include "core/app_context.h"
#include "platform/device/server_connectivity.h"
#include "screens/customers/receipt_entry_backend.h"
#include "screens/sales/sale_saver.h"
#include "screens/sales/sales_pages.h"
#include "screens/sales/services_sales_backend.h"
#include "salesman_program.h"
#include "server_fixture.h"
#include "services/data_test_support.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/product_service.h"
#include "services/sync_service.h"
#include "services/van_service.h"
#include "services/van_stock.h"
#include "utils/receipt_rules.h"

namespace tallyvo::server {
namespace {

// Starts from riceSale and fills in what a sale saved straight to the cache carries: its business
// and a LOCAL- number. Rice sells at 100 here, so whatever the cash does not cover is credit: 5
// units with 200 paid leave 300 owed.
SalesModel creditSale(const std::string& id, double quantity, double cash) {
    SalesModel s = riceSale(id, "sm1", quantity, cash);
    s.businessId = "B1";
    s.invoiceNumber = "LOCAL-" + id;
    return s;
}

TEST_F(ServerTest, SalesAndAReceiptRecordedOfflineArePushedOnceWhenTheServerReturns) {
    db_->doc("products/p1").set({{"id", "p1"}, {"businessId", "B1"}, {"name", "Rice"}, {"baseUnit", "pcs"},
                                 {"purchasePrice", 60.0}, {"salesPrice", 100.0}, {"godownStock", 0}, {"vanStock", 50}});
    // The balance starts at zero, so what is read back later comes from the pushed sales and
    // receipt alone.
    db_->doc("customers/c1").set({{"id", "c1"}, {"businessId", "B1"}, {"name", "Shop One"}, {"phone", "98"},
                                  {"outstandingBalance", 0}, {"createdBySalesmanId", "sm1"}, {"isActive", true}});
    VanTransactionModel load;  // what his sales sell from
    load.id = "load-sm1";
    load.businessId = "B1";
    load.type = VanTransactionType::loading;
    load.salesmanId = "sm1";
    load.transactionDate = DateTime::local(2025, 3, 5, 8, 0);
    load.items = {{"p1", "Rice", "", 50}};
    db_->doc("van_transactions/load-sm1").set(load.toJson());
    const std::string salesman = sessions_.issue({"sm1", "salesman", "B1"});
    const std::string owner = sessions_.issue({"own1", "owner", "B1"});

    testing::FakeSession session;
    session.setCurrentUser(testing::makeUser("sm1", "B1", UserRole::salesman, "Ram"));
    session.setCachedBusinessId("B1");
    auto device = client(salesman);
    FirestoreService cloud(*device, session);
    QTemporaryDir cacheDir;
    ASSERT_TRUE(cacheDir.isValid());
    // The cache, service and connectivity are declared before the synchroniser that refers to
    // them, so they are destroyed after it.
    LocalStorageService cache(cacheDir.path().toStdString());
    cache.init();
    ServerConnectivity connectivity(*device);
    SyncService::Options options;
    options.interval = std::chrono::milliseconds(0);
    SyncService sync(cache, cloud, &connectivity, options);
    // Idle as well as online: a run still going when the server stops would blur which records
    // were pushed before the cut and which after.
    ASSERT_TRUE(eventually([&] { return sync.isOnline() && !sync.isSyncing(); }));

    // The office watches the sales list and the customer.
    auto office = client(owner);
    // The live query delivers on the client's own thread while the test reads the list on its
    // thread, so both sides take this lock.
    std::mutex mutex;
    std::vector<std::string> seen;
    auto list = office->collection("sales").where("businessId", "==", "B1").snapshots([&](const QuerySnapshot& s) {
        std::lock_guard lock(mutex);
        // Each snapshot carries the whole result, not a change to it, so the previous ids are
        // dropped first.
        seen.clear();
        for (const auto& d : s.docs()) seen.push_back(d.id());
    });

    stopServer();
    // The lost connection is noticed a little later than the stop. Without this wait the
    // synchroniser might still count itself online when the sync is forced below.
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
    // With the server gone a forced run reports failure, and the three records stay queued in the
    // cache.
    EXPECT_FALSE(sync.forceSyncNow());

    // The same port as before, because the device and the office clients keep reconnecting to the
    // address they were given.
    startServer(port_);
    // Being online does not yet mean the push is done, so the wait also covers the running sync
    // and both queues. The figures below are read only once.
    ASSERT_TRUE(eventually([&] {
        return sync.isOnline() && !sync.isSyncing() && cache.getUnsyncedSales().empty() &&
               cache.getUnsyncedReceipts().empty();
    }));
    // Stock and balance are read through the server's own database, so they show what was posted
    // and not what the device believes.
    const auto stock = [&] { return db_->doc("products/p1").get().data()["vanStock"].get<std::int64_t>(); };
    const auto balance = [&] { return db_->doc("customers/c1").get().data()["outstandingBalance"].get<double>(); };
    EXPECT_EQ(stock(), 50 - 5 - 3);
    // S1 is 500 less 200 cash and S2 is 300 with no cash, so 600 goes on credit; the receipt of
    // 250 brings the balance to 350.
    EXPECT_DOUBLE_EQ(balance(), 300 + 300 - 250);
    // The office hears of the sales through its live query, which may deliver after the device's
    // queues are already empty.
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return seen == std::vector<std::string>{"S1", "S2"};
    }));

    // The same records pushed again (their marks lost): nothing changes twice.
    cache.saveSale(first);
    cache.saveSale(second);
    cache.saveReceipt(receipt);
    // The ids are unchanged, so the server can tell these are records it already holds. The run
    // must still succeed, and the stock stays at 42 and the balance at 350.
    ASSERT_TRUE(sync.syncAll());
    EXPECT_EQ(stock(), 42);
    EXPECT_DOUBLE_EQ(balance(), 350);
    EXPECT_EQ(db_->collection("sales").get().size(), 2u);
    EXPECT_EQ(db_->collection("receipts").get().size(), 1u);
    // Ends the synchroniser and waits out background runs while the cache and the service they
    // work on still exist.
    sync.dispose();
    sync.waitForBackgroundRuns();
}

// The parameter says whether the program is restarted while the server is down.
class OfflineProgramTest : public ServerTest, public ::testing::WithParamInterface<bool> {};

// Sold and paid while the server is stopped; with the program restarted in
// between (and then also holding a sale an older build saved without its
// business) or left running. Each record reaches the server once, and the
// stock, batches, balance and the day's figures follow exactly.
TEST_P(OfflineProgramTest, ASaleAndAReceiptMadeWithoutTheServerReachItOnceWhenItReturns) {
    const bool restart = GetParam();
    db_->doc("products/p1").set({{"id", "p1"}, {"businessId", "B1"}, {"name", "Rice"}, {"baseUnit", "pcs"},
                                 {"purchasePrice", 60.0}, {"salesPrice", 100.0}, {"godownStock", 0}, {"vanStock", 50}});
    // The batch holds 30 against 50 in the van, so stock and batch are checked as separate
    // figures: selling 6 leaves 44 and 24.
    db_->doc("stock_batches/b1").set({{"id", "b1"}, {"businessId", "B1"}, {"productId", "p1"}, {"purchaseId", "P"},
                                      {"purchaseDate", "2025-01-01T00:00:00.000"}, {"originalQty", 30.0},
                                      {"remainingQty", 30.0}, {"landedCostPerUnit", 55.0},
                                      {"createdAt", "2025-01-01T00:00:00.000"}});
    VanTransactionModel load;
    load.id = "load1";
    load.businessId = "B1";
    load.salesmanId = "sm1";
    load.transactionDate = load.createdAt = DateTime::local(2025, 3, 1, 7, 0);
    load.items = {{"p1", "Rice", "", 50}};
    db_->doc("van_transactions/load1").set(load.toJson());
    CustomerModel shop;
    shop.id = "c1";
    shop.businessId = "B1";
    shop.name = "Shop One";
    shop.phone = "98";
    shop.outstandingBalance = 100;
    shop.createdBySalesmanId = "sm1";
    db_->doc("customers/c1").set(shop.toJson());
    const std::string token = sessions_.issue({"sm1", "salesman", "B1"});
    testing::FakeSession session;
    const UserModel ram = testing::makeUser("sm1", "B1", UserRole::salesman, "Ram");
    session.setCurrentUser(ram);
    session.setCachedBusinessId("B1");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    // Held by pointer so that the test can destroy the program and build another over the same
    // folder.
    auto program = std::make_unique<SalesmanProgram>(client(token), session, folder.path());
    ASSERT_TRUE(eventually([&] { return program->sync->isOnline() && !program->sync->isSyncing(); }));
    // Nothing is pending at the start, so the later counts are of the offline records alone.
    EXPECT_EQ(program->home->pendingSyncCount(), 0);

    stopServer();
    ASSERT_TRUE(eventually([&] { return !program->sync->isOnline(); }));
    // New Sale offline offers what the device knows: his van as last read.
    const VanStock van{{"p1", 50}};
    EXPECT_EQ(program->sales->vanStock("sm1"), van);
    ASSERT_EQ(program->sales->loadProducts().size(), 1u);
    SalesLineItem rice;
    rice.productId = "p1";
    rice.productName = "Rice";
    rice.quantity = 6;
    rice.baseQuantity = 6;
    rice.unitPrice = 100;
    rice.conversionFactor = 1;
    rice.sellingUnit = "pcs";
    SaleSaveRequest request;
    request.customer = shop;
    request.lines = {rice};
    request.cash = 200;
    const SaleSaveResult sold = saveSale(program->sales, request, std::chrono::seconds(2));
    ASSERT_EQ(sold.kind, SaleSaveResult::Kind::saved) << sold.error;
    // rfind with position 0 can match only at the very start, so this tests for the prefix.
    EXPECT_EQ(sold.record.invoiceNumber.rfind("LOCAL-", 0), 0u);
    EXPECT_EQ(sold.record.businessId, "B1");
    EXPECT_FALSE(sold.record.isSynced);

    receipt_rules::FormInput form;
    form.amount = "150";
    form.receiptDate = clock::now();
    // The nullopt stands where a trip id would go: no trip is started in this test.
    const ReceiptModel paid = saveReceipt(
        program->receipts, receipt_rules::buildReceipt(form, shop, &ram, "R1", {}, std::nullopt, clock::now()));
    EXPECT_EQ(paid.businessId, "B1");
    EXPECT_TRUE(eventually([&] { return program->home->pendingSyncCount() == 2; }));
    // The device takes its own unpushed sale off the van it last read: 50 - 6 = 44.
    EXPECT_EQ(program->sales->vanStock("sm1"), (VanStock{{"p1", 44}}));

    // What the server should hold after the push: 6 bags at 100 make 600, less 200 cash gives 400
    // on credit. The restart branch adds its extra sale to each of these.
    double credit = 400, total = 600;
    std::int64_t sold_units = 6;
    std::size_t salesCount = 1;
    if (restart) {
        // As an older build left it: no business on the device copy.
        SalesModel old = sold.record;
        // A new id makes this a second sale; under the old one it would replace the first in the
        // cache.
        old.id = "OLD1";
        old.invoiceNumber = "LOCAL-1";
        old.businessId = "";
        // The copied amounts have to follow the new quantity: 2 at 100 is 200, with no cash, so
        // all of it is credit.
        old.lineItems[0].quantity = old.lineItems[0].baseQuantity = 2;
        old.totalAmount = 200;
        old.cashReceived = 0;
        old.creditAmount = 200;
        program->cache.saveSale(old);
        credit += 200;
        total += 200;
        sold_units += 2;
        ++salesCount;
        EXPECT_TRUE(eventually([&] { return program->home->pendingSyncCount() == 3; }));
        // The first program is gone before the second opens the same folder, so what the new one
        // knows of the records can only come from disk.
        program.reset();
        // Started as the program starts: without waiting for the server.
        auto link = std::make_unique<RemoteDocumentDatabase>(url_, std::chrono::seconds(20),
                                                             RemoteDocumentDatabase::Start::inBackground);
        link->setTokens(token);
        program = std::make_unique<SalesmanProgram>(std::move(link), session, folder.path());
        EXPECT_TRUE(eventually([&] { return program->home->pendingSyncCount() == 3; }));
        EXPECT_FALSE(program->sync->isOnline());
        // 50 - 6 - 2 = 42: the sale without a business counts against the van too.
        EXPECT_EQ(program->sales->vanStock("sm1"), (VanStock{{"p1", 42}}));
    }

    startServer(port_);
    ASSERT_TRUE(eventually([&] {
        return program->sync->isOnline() && !program->sync->isSyncing() && program->home->pendingSyncCount() == 0;
    }));
    EXPECT_TRUE(program->sync->refusals().empty());
    EXPECT_TRUE(program->cache.getUnsyncedSales().empty());
    EXPECT_TRUE(program->cache.getUnsyncedReceipts().empty());
    // Once pushed, the sales are in the server's van stock, and the device must not take them off
    // a second time: 44 left running, 42 restarted.
    EXPECT_EQ(program->sales->vanStock("sm1"), (VanStock{{"p1", 50 - sold_units}}));

    // Run after the first push and again after the repeated one, with the same expected figures.
    // Running on, the balance is 100 + 400 - 150 = 350; restarted, 100 + 600 - 150 = 550.
    const auto check = [&] {
        EXPECT_EQ(db_->collection("sales").get().size(), salesCount);
        EXPECT_TRUE(db_->doc("sales/" + sold.record.id).get().exists());
        EXPECT_EQ(db_->collection("receipts").get().size(), 1u);
        const Json product = db_->doc("products/p1").get().data();
        EXPECT_EQ(product["vanStock"].get<std::int64_t>(), 50 - sold_units);
        EXPECT_DOUBLE_EQ(db_->doc("stock_batches/b1").get().data()["remainingQty"].get<double>(),
                         30.0 - static_cast<double>(sold_units));
        EXPECT_DOUBLE_EQ(db_->doc("customers/c1").get().data()["outstandingBalance"].get<double>(),
                         100 + credit - 150);
        // The first ten characters of the ISO date, such as 2025-03-05, end the id of the day's
        // statistics. The older sale is a copy with the same sale date, so it falls in the same
        // document.
        const std::string day = sold.record.saleDate.toIso().substr(0, 10);
        const Json stats = db_->doc("daily_stats/B1_" + day).get().data();
        EXPECT_EQ(stats["salesCount"].get<std::int64_t>(), static_cast<std::int64_t>(salesCount));
        EXPECT_DOUBLE_EQ(stats["totalSales"].get<double>(), total);
        EXPECT_DOUBLE_EQ(stats["creditGiven"].get<double>(), credit);
    };
    check();

    // Their marks lost: pushed again, nothing counts twice.
    SalesModel again = sold.record;
    again.isSynced = false;
    program->cache.saveSale(again);
    ReceiptModel paidAgain = paid;
    paidAgain.isSynced = false;
    program->cache.saveReceipt(paidAgain);
    // Two and not three even after a restart, since only the first sale and the receipt are saved
    // again.
    EXPECT_TRUE(eventually([&] { return program->home->pendingSyncCount() == 2; }));
    ASSERT_TRUE(program->sync->syncAll());
    EXPECT_EQ(program->home->pendingSyncCount(), 0);
    check();
}

INSTANTIATE_TEST_SUITE_P(RestartedOrNot, OfflineProgramTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Restarted" : "KeptRunning"; });


// A server in UTC and devices in Kathmandu (and the reverse): the stamps a
// posting writes on the server are the asking device's local time, so the
// device reads a sale of a minute ago as a minute ago.
TEST_F(ServerTest, StampsAPostingWritesOnTheServerMeanTheInstantToTheDevice) {
    // Kathmandu's offset in seconds: 18000 + 2700 = 20700.
    constexpr std::int64_t kNepal = 5 * 3600 + 45 * 60;
    db_->doc("products/p1").set({{"id", "p1"}, {"businessId", "B1"}, {"name", "Rice"}, {"baseUnit", "pcs"},
                                 {"purchasePrice", 60.0}, {"salesPrice", 100.0}, {"godownStock", 100}, {"vanStock", 0}});
    // The stock sits in the godown this time, because the owner makes these sales and has no van
    // load.
    db_->doc("customers/c1").set({{"id", "c1"}, {"businessId", "B1"}, {"name", "Shop One"}, {"phone", "98"},
                                  {"outstandingBalance", 0}, {"isActive", true}});
    testing::FakeSession session;
    session.setCurrentUser(testing::makeUser("own1", "B1", UserRole::owner, "Owner"));
    session.setCachedBusinessId("B1");
    auto device = client(sessions_.issue({"own1", "owner", "B1"}));
    FirestoreService cloud(*device, session);
    struct Case {
        const char* name;
        std::int64_t server;
        std::int64_t device;
    };
    int n = 0;
    for (const Case& c : {Case{"server in UTC, device in Kathmandu", 0, kNepal},
                          Case{"server in Kathmandu, device in UTC", kNepal, 0}}) {
        SCOPED_TRACE(c.name);
        // The server answers on a thread of its own while the test's thread plays the device, so
        // the two can hold different zones in one process. Both settings end with each pass of the
        // loop.
        clock::ScopedZone serverZone(std::make_shared<FixedZone>(c.server));
        clock::ThreadZone deviceZone(std::make_shared<FixedZone>(c.device));
        // A fresh id for each case, Z1 then Z2, so the second is a new posting and not a repeat of
        // the first.
        const std::string id = "Z" + std::to_string(++n);
        ASSERT_TRUE(cloud.createSale(riceSale(id, "own1", 1, 100, "owner")));
        const Json stamp = db_->doc("sales/" + id).get().data()["updatedAt"];
        ASSERT_TRUE(stamp.is_string());
        // Read on the device, the stamp is now.
        const auto written = DateTime::parse(stamp.get<std::string>());
        ASSERT_TRUE(written);
        const std::int64_t apart = clock::now().toEpochMicros() - written->toEpochMicros();
        // A stamp in the server's local time would be 20700 seconds off, behind in one case and
        // ahead in the other. The absolute value catches both, and a minute leaves room for a slow
        // run.
        EXPECT_LT(std::llabs(apart), 60 * DateTime::kMicrosPerSecond) << stamp;
    }
}

}  // namespace
}  // namespace tallyvo::server
