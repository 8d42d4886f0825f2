// A sale the books refuse when the salesman's device pushes it (his van was
// unloaded while he was offline) leaves the pending queue for the refused
// records: shown with its reason, out of his sales, the close's cash and the
// count of records to push, reported to the owner, and resolved by posting
// it again edited or by dropping it. His trip closes on what the books hold.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/device/server_connectivity.h"
#include "screens/sales/sale_saver.h"
#include "screens/sales/sales_list_rules.h"
#include "screens/salesman/trip_close_flow.h"
#include "salesman_program.h"
#include "server_fixture.h"
#include "services/data_test_support.h"
#include "services/refused_records.h"
#include "utils/receipt_rules.h"
#include "utils/sale_draft.h"

namespace tallyvo::server {
namespace refused_push {

SaleSaveRequest riceRequest(const CustomerModel& shop, double bags, double cash,
                            const std::vector<ProductModel>& products) {
    SalesLineItem rice;
    rice.productId = "p1";
    rice.productName = "Rice";
    rice.quantity = bags;
    rice.baseQuantity = bags;
    rice.unitPrice = 500;
    rice.conversionFactor = 1;
    rice.sellingUnit = "pcs";
    SaleSaveRequest request;
    request.customer = shop;
    request.lines = {rice};
    request.cash = cash;
    request.products = products;
    return request;
}

VanTransactionModel vanMove(const std::string& id, VanTransactionType type, std::int64_t quantity) {
    VanTransactionModel m;
    m.id = id;
    m.businessId = "B1";
    m.type = type;
    m.salesmanId = "sm1";
    m.transactionDate = m.createdAt = clock::now().addDays(type == VanTransactionType::loading ? -1 : 0);
    m.items = {{"p1", "Rice", "", quantity}};
    return m;
}

TEST_F(ServerTest, ARefusedOfflineSaleIsSetAsideReportedAndResolvedAndTheTripCloses) {
    db_->doc("products/p1").set({{"id", "p1"}, {"businessId", "B1"}, {"name", "Rice"}, {"baseUnit", "pcs"},
                                 {"purchasePrice", 300.0}, {"salesPrice", 500.0}, {"godownStock", 10}, {"vanStock", 3}});
    db_->doc("van_transactions/load1").set(vanMove("load1", VanTransactionType::loading, 3).toJson());
    db_->doc("users/own1").set(testing::makeUser("own1", "B1", UserRole::owner, "Owner").toJson());
    // The notices name the salesman as his user record does.
    db_->doc("users/sm1").set(testing::makeUser("sm1", "B1", UserRole::salesman, "Ram").toJson());
    CustomerModel shop;
    shop.id = "c1";
    shop.businessId = "B1";
    shop.name = "Ram Kirana";
    shop.phone = "98";
    shop.createdBySalesmanId = "sm1";
    db_->doc("customers/c1").set(shop.toJson());
    testing::FakeSession session;
    session.setCurrentUser(testing::makeUser("sm1", "B1", UserRole::salesman, "Ram"));
    session.setCachedBusinessId("B1");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SalesmanProgram device(client(sessions_.issue({"sm1", "salesman", "B1"})), session, folder.path());
    ASSERT_TRUE(eventually([&] { return device.sync->isOnline() && !device.sync->isSyncing(); }));
    device.trips->startTrip("sm1", "Ram");
    const auto products = device.sales->loadProducts();

    // Online: one bag for cash, in the books at once.
    const SaleSaveResult kept = saveSale(device.sales, riceRequest(shop, 1, 500, products), std::chrono::seconds(5));
    ASSERT_TRUE(kept.record.isSynced) << kept.error;

    // Offline: two bags for cash, while the storekeeper takes the last two
    // back to the godown.
    stopServer();
    ASSERT_TRUE(eventually([&] { return !device.sync->isOnline(); }));
    const SaleSaveResult refused = saveSale(device.sales, riceRequest(shop, 2, 1000, products), std::chrono::seconds(2));
    ASSERT_EQ(refused.kind, SaleSaveResult::Kind::saved) << refused.error;
    db_->doc("van_transactions/unload1").set(vanMove("unload1", VanTransactionType::return_, 2).toJson());
    db_->doc("products/p1").update({{"vanStock", 0}});

    startServer(port_);
    ASSERT_TRUE(eventually([&] {
        return device.sync->isOnline() && !device.sync->isSyncing() && device.cache.getUnsyncedSales().empty();
    }));
    ASSERT_TRUE(device.sync->forceSyncNow());

    // Out of the queue, shown with the books' reason, kept for the business.
    EXPECT_EQ(device.sync->pendingSyncCount(), 0);
    const auto shown = refusals::shown(device.cloud, device.cache);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, refused.record.id);
    EXPECT_EQ(shown[0].label, refused.record.invoiceNumber);
    EXPECT_NE(shown[0].reason.find("Insufficient stock! Van has only 0"), std::string::npos) << shown[0].reason;
    EXPECT_TRUE(db_->doc("refused_records/" + refused.record.id).get().exists());
    EXPECT_FALSE(db_->doc("sales/" + refused.record.id).get().exists());

    // The owner is told once, however often the device synchronises (the
    // server sends a posting's notices after its answer).
    const auto notices = [&] {
        int n = 0;
        for (const auto& d : db_->queryStored(db_->collection("notifications/own1/items"), std::nullopt))
            if (d.data && d.data->value("title", "") == "Needs Attention") {
                ++n;
                EXPECT_NE(d.data->value("body", "").find("Ram's sale " + refused.record.invoiceNumber + " to Ram Kirana"),
                          std::string::npos);
            }
        return n;
    };
    EXPECT_TRUE(eventually([&] { return notices() == 1; }));
    ASSERT_TRUE(device.sync->forceSyncNow());
    EXPECT_EQ(notices(), 1);

    // My Sales lists and sums only the sale the books hold.
    const auto mine = sales_list::cachedSalesOf(device.cache.getAllSales(), "sm1", clock::now().addDays(-1),
                                                clock::now().addDays(1));
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].id, kept.record.id);

    // The close counts 500 in cash, not 1,500, and the trip closes.
    const TripModel trip = *device.trips->activeTrip();
    const trip_close::Opening opening =
        trip_close::openingFigures(device.sync.get(), device.cache, device.trips.get(), trip);
    EXPECT_DOUBLE_EQ(opening.summary.expectedCash(), 500);
    EXPECT_DOUBLE_EQ(opening.summary.totalSales, 500);
    ASSERT_NO_THROW(trip_close::closeWithReturn(device.vans, *device.trips, device.cache, opening.trip, {}, {}, {},
                                                std::nullopt, 500));
    EXPECT_FALSE(device.trips->activeTrip().has_value());
    EXPECT_EQ(db_->doc("trips/" + trip.id).get().data().value("status", ""), "completed");

    // Resolved by posting it again, edited to the one bag the van now holds.
    db_->doc("van_transactions/load2").set(vanMove("load2", VanTransactionType::loading, 1).toJson());
    db_->doc("products/p1").update({{"vanStock", 1}});
    const SalesModel original = *refusals::saleOf(shown[0]);
    SaleSaveRequest again = riceRequest(shop, 1, 500, device.sales->loadProducts());
    EXPECT_EQ(original.lineItems.at(0).quantity, 2);
    const SaleSaveResult posted = saveSale(device.sales, again, std::chrono::seconds(5));
    ASSERT_TRUE(posted.record.isSynced) << posted.error;
    refusals::drop(device.cloud, device.cache, shown[0].id);
    EXPECT_TRUE(refusals::shown(device.cloud, device.cache).empty());
    EXPECT_FALSE(db_->doc("refused_records/" + refused.record.id).get().exists());

    // Another refused record, dropped by the owner: it leaves the salesman's
    // device at his next synchronisation.
    // (Its van holds nothing again: the books refuse the push as it stands.)
    SalesModel secondSale = refused.record;
    secondSale.id = "refused-2";
    secondSale.invoiceNumber = "LOCAL-refused-2";
    RefusedRecord second = refusals::ofSale(secondSale, "Insufficient stock!", clock::now());
    ASSERT_TRUE(device.cloud.recordRefusal(second));
    ASSERT_TRUE(device.sync->forceSyncNow());
    ASSERT_EQ(refusals::shown(device.cloud, device.cache).size(), 1u);
    testing::FakeSession ownerSession;
    ownerSession.setCurrentUser(testing::makeUser("own1", "B1", UserRole::owner, "Owner"));
    ownerSession.setCachedBusinessId("B1");
    auto office = client(sessions_.issue({"own1", "owner", "B1"}));
    FirestoreService ownerCloud(*office, ownerSession);
    ASSERT_EQ(ownerCloud.getRefusedRecords().size(), 1u);
    ownerCloud.dropRefusal("refused-2");
    ASSERT_TRUE(device.sync->forceSyncNow());
    EXPECT_TRUE(refusals::shown(device.cloud, device.cache).empty());

    // A salesman cannot drop another salesman's refused record.
    RefusedRecord others = second;
    others.id = "refused-3";
    others.salesmanId = "sm2";
    Json othersDoc = others.toJson();
    othersDoc["businessId"] = "B1";
    db_->doc("refused_records/refused-3").set(othersDoc);
    EXPECT_ANY_THROW(device.cloud.dropRefusal("refused-3"));
    EXPECT_TRUE(db_->doc("refused_records/refused-3").get().exists());
}

// Receipt Entry without the server ticks the customer's bills from the
// device: the credit sale pulled earlier and the one saved offline.
TEST_F(ServerTest, OfflineReceiptEntryListsTheUnpaidBillsOnTheDevice) {
    db_->doc("products/p1").set({{"id", "p1"}, {"businessId", "B1"}, {"name", "Rice"}, {"baseUnit", "pcs"},
                                 {"purchasePrice", 300.0}, {"salesPrice", 500.0}, {"godownStock", 0}, {"vanStock", 5}});
    db_->doc("van_transactions/load1").set(vanMove("load1", VanTransactionType::loading, 5).toJson());
    CustomerModel shop;
    shop.id = "c1";
    shop.businessId = "B1";
    shop.name = "Ram Kirana";
    shop.phone = "98";
    shop.createdBySalesmanId = "sm1";
    db_->doc("customers/c1").set(shop.toJson());
    testing::FakeSession session;
    session.setCurrentUser(testing::makeUser("sm1", "B1", UserRole::salesman, "Ram"));
    session.setCachedBusinessId("B1");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SalesmanProgram device(client(sessions_.issue({"sm1", "salesman", "B1"})), session, folder.path());
    ASSERT_TRUE(eventually([&] { return device.sync->isOnline() && !device.sync->isSyncing(); }));
    const auto products = device.sales->loadProducts();
    const SaleSaveResult online = saveSale(device.sales, riceRequest(shop, 1, 100, products), std::chrono::seconds(5));
    ASSERT_TRUE(online.record.isSynced) << online.error;

    stopServer();
    ASSERT_TRUE(eventually([&] { return !device.sync->isOnline(); }));
    const SaleSaveResult offline = saveSale(device.sales, riceRequest(shop, 2, 0, products), std::chrono::seconds(2));
    ASSERT_EQ(offline.kind, SaleSaveResult::Kind::saved) << offline.error;

    const CustomerAccount account = device.receipts->customerAccount("c1");
    const auto bills = receipt_rules::unpaidBills(shop, account.sales, account.receipts, account.returns);
    ASSERT_EQ(bills.size(), 2u);
    EXPECT_DOUBLE_EQ(bills[0].due + bills[1].due, 400 + 1000);
}

}  // namespace refused_push
}  // namespace tallyvo::server
