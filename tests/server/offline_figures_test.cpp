// A salesman's figures while his device cannot reach the server, and right
// after it pushes: the device's balance of his customer follows his own
// unpushed sales and receipts, the sale page's commission estimate is what
// the posting books (and an offline sale carries it to the server), the
// home shows the device's figures, and the trip close counts every record
// of the trip at once after the push.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/app_context.h"
#include "platform/device/server_connectivity.h"
#include "screens/customers/receipt_entry_backend.h"
#include "screens/sales/sale_saver.h"
#include "screens/sales/sales_pages.h"
#include "screens/salesman/salesman_home_rules.h"
#include "screens/salesman/trip_close_flow.h"
#include "salesman_program.h"
#include "server_fixture.h"
#include "services/commission_service.h"
#include "services/data_test_support.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/product_service.h"
#include "services/sync_service.h"
#include "services/trip_service.h"
#include "services/van_service.h"
#include "utils/receipt_rules.h"

namespace tallyvo::server {
namespace {

SaleSaveRequest riceRequest(const CustomerModel& shop, double bags, double cash,
                            const std::vector<ProductModel>& products) {
    SalesLineItem rice;
    rice.productId = "p1";
    rice.productName = "Rice";
    rice.quantity = bags;
    rice.baseQuantity = bags;
    rice.unitPrice = 100;
    rice.conversionFactor = 1;
    rice.sellingUnit = "pcs";
    SaleSaveRequest request;
    request.customer = shop;
    request.lines = {rice};
    request.cash = cash;
    request.products = products;
    return request;
}

TEST_F(ServerTest, OfflineBalancesCommissionHomeAndTripCloseFigures) {
    db_->doc("products/p1").set({{"id", "p1"}, {"businessId", "B1"}, {"name", "Rice"}, {"baseUnit", "pcs"},
                                 {"purchasePrice", 60.0}, {"salesPrice", 100.0}, {"godownStock", 0}, {"vanStock", 50}});
    VanTransactionModel load;
    load.id = "load1";
    load.businessId = "B1";
    load.salesmanId = "sm1";
    load.transactionDate = load.createdAt = clock::now().addDays(-1);
    load.items = {{"p1", "Rice", "", 50}};
    db_->doc("van_transactions/load1").set(load.toJson());
    // Commission at 1 % of what sells above a 6.5 % margin.
    testing::FakeSession ownerSession;
    ownerSession.setCurrentUser(testing::makeUser("own1", "B1", UserRole::owner, "Owner"));
    ownerSession.setCachedBusinessId("B1");
    auto office = client(sessions_.issue({"own1", "owner", "B1"}));
    FirestoreService(*office, ownerSession).saveCommissionSettings(1.0, 6.5);
    CustomerModel ram;
    ram.id = "c1";
    ram.businessId = "B1";
    ram.name = "Ram Kirana";
    ram.phone = "98";
    ram.openingBalance = 500;
    ram.outstandingBalance = 500;
    ram.createdBySalesmanId = "sm1";
    db_->doc("customers/c1").set(ram.toJson());
    const std::string token = sessions_.issue({"sm1", "salesman", "B1"});
    testing::FakeSession session;
    const UserModel salesman = testing::makeUser("sm1", "B1", UserRole::salesman, "Ram");
    session.setCurrentUser(salesman);
    session.setCachedBusinessId("B1");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SalesmanProgram device(client(token), session, folder.path());
    ASSERT_TRUE(eventually([&] { return device.sync->isOnline() && !device.sync->isSyncing(); }));
    device.trips->startTrip("sm1", "Ram");
    ASSERT_TRUE(device.trips->activeTrip().has_value());
    const auto products = device.sales->loadProducts();

    // Online: 6 bags, 300 paid, 300 on credit; the estimate is the booked
    // commission, 1 % of 600.
    SaleSaveRequest morning = riceRequest(ram, 6, 300, products);
    const SaleSaveResult first = saveSale(device.sales, morning, std::chrono::seconds(5));
    ASSERT_TRUE(first.record.isSynced) << first.error;
    ASSERT_TRUE(first.record.commissionAmount.has_value());
    EXPECT_DOUBLE_EQ(*first.record.commissionAmount, 6.0);
    const auto booked = [&](const std::string& saleId) {
        const QuerySnapshot found = office->collection("commissions").where("salesId", "==", saleId).get();
        return found.empty() ? -1.0 : found.docs().front().data().value("totalCommission", -2.0);
    };
    EXPECT_DOUBLE_EQ(booked(first.record.id), 6.0);
    // The device takes the server's balance at once: 500 + 300.
    EXPECT_DOUBLE_EQ(device.saleBalance("c1"), 800);

    stopServer();
    ASSERT_TRUE(eventually([&] { return !device.sync->isOnline(); }));
    EXPECT_DOUBLE_EQ(device.saleBalance("c1"), 800);
    EXPECT_DOUBLE_EQ(device.receiptBalance("c1"), 800);

    // Offline: 2 bags, 100 paid; the estimate still 1 % (2.00), carried by the sale.
    SaleSaveRequest noon = riceRequest(ram, 2, 100, products);
    SalesModel preview = first.record;
    preview.lineItems = noon.lines;
    preview.totalAmount = 200;
    preview.cashReceived = 100;
    const auto estimate = device.sales->calculateCommission(preview, products);
    ASSERT_TRUE(estimate.has_value());
    EXPECT_DOUBLE_EQ(estimate->totalCommission, 2.0);
    const SaleSaveResult second = saveSale(device.sales, noon, std::chrono::seconds(2));
    ASSERT_EQ(second.kind, SaleSaveResult::Kind::saved) << second.error;
    EXPECT_FALSE(second.record.isSynced);
    ASSERT_TRUE(second.record.commissionAmount.has_value());
    EXPECT_DOUBLE_EQ(*second.record.commissionAmount, 2.0);
    EXPECT_DOUBLE_EQ(device.saleBalance("c1"), 900);
    EXPECT_DOUBLE_EQ(device.receiptBalance("c1"), 900);

    receipt_rules::FormInput form;
    form.amount = "150";
    form.receiptDate = clock::now();
    const ReceiptModel paid =
        saveReceipt(device.receipts, receipt_rules::buildReceipt(form, ram, &salesman, "R1", {}, device.trips->activeTrip()->id,
                                                                 clock::now()));
    EXPECT_FALSE(paid.isSynced);
    EXPECT_DOUBLE_EQ(device.saleBalance("c1"), 750);
    EXPECT_DOUBLE_EQ(device.receiptBalance("c1"), 750);

    // The home offline: the day's 800 sold, his one customer owing 750,
    // commission 6 + 2.
    const auto home = salesman::deviceHome(device.cache.getAllSales(), device.cache.getAllCustomers(),
                                           device.cache.getAllReceipts(), "sm1",
                                           salesman::HomePeriods::at(clock::now()));
    EXPECT_DOUBLE_EQ(home.figures.todaySales, 800);
    EXPECT_DOUBLE_EQ(home.figures.monthCommission, 8.0);
    EXPECT_EQ(home.customers.count, 1);
    EXPECT_DOUBLE_EQ(home.customers.outstanding, 750);

    // Back online: the trip close opened right away waits for the push and
    // counts 300 + 100 + 150.
    const TripModel heldTrip = *device.trips->activeTrip();
    startServer(port_);
    ASSERT_TRUE(eventually([&] { return device.sync->isOnline(); }));
    const trip_close::Opening opening = trip_close::openingFigures(device.sync.get(), device.cache, device.trips.get(),
                                                                   heldTrip);
    EXPECT_TRUE(device.cache.getUnsyncedSales().empty());
    EXPECT_TRUE(device.cache.getUnsyncedReceipts().empty());
    EXPECT_DOUBLE_EQ(opening.summary.expectedCash(), 550);
    EXPECT_DOUBLE_EQ(opening.summary.totalSales, 800);
    EXPECT_EQ(opening.trip.saleIds.size(), 2u);
    EXPECT_EQ(opening.trip.receiptIds.size(), 1u);

    // The pushed sale's commission is the one estimated; the balance is the
    // device's.
    EXPECT_DOUBLE_EQ(booked(second.record.id), 2.0);
    EXPECT_DOUBLE_EQ(db_->doc("sales/" + second.record.id).get().data()["commissionAmount"].get<double>(), 2.0);
    EXPECT_DOUBLE_EQ(db_->doc("customers/c1").get().data()["outstandingBalance"].get<double>(), 750);
}

}  // namespace
}  // namespace tallyvo::server
