// New Sale opened while the server cannot be reached: everything the pickers
// offer comes from the device, and the van stock is the last one read less
// the device's sales the server had not counted.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/database/sqlite_document_db.h"
#include "screens/sales/services_sales_backend.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

// Holds just what the van count looks at: whose sale it is, who made it, when, and the pieces of
// rice. Both dates are the same, so it makes no difference which one is compared with the time of
// the read.
SalesModel vanSale(const std::string& id, const std::string& salesman, double rice, const DateTime& at) {
    SalesModel s;
    s.id = id;
    s.salesmanId = salesman;
    s.createdByRole = "salesman";
    s.createdAt = s.saleDate = at;
    SalesLineItem l;
    l.productId = "rice";
    l.baseQuantity = rice;
    s.lineItems = {l};
    return s;
}

TEST(OfflineVanStock, TakesOffOnlyTheSalesTheLastReadDidNotCount) {
    const DateTime readAt = DateTime::local(2025, 3, 5, 10, 0);
    const std::map<std::string, std::int64_t> read{{"rice", 20}, {"oil", 5}};
    struct Case {
        const char* what;
        std::vector<SalesModel> sales;
        std::map<std::string, std::int64_t> left;
    };
    // His own sale and later than the read, but made by the owner: it came out of the godown, so
    // the van must keep its 20.
    SalesModel godown = vanSale("g", "s1", 4, readAt.addMicros(60'000'000));
    godown.createdByRole = "owner";
    // The times lie one minute to either side of the read. A sale after it gives 20 − 3 = 17. The
    // pending one is older but still comes off: 20 − 2.5 = 17.5, shown as 17 whole pieces. At 20 −
    // 20 = 0 the product leaves the map and is not kept with a zero.
    const std::vector<Case> cases{
        {"counted before the read", {vanSale("a", "s1", 3, readAt.addMicros(-60'000'000))}, read},
        {"saved after the read", {vanSale("b", "s1", 3, readAt.addMicros(60'000'000))}, {{"rice", 17}, {"oil", 5}}},
        {"pending at the read", {vanSale("p", "s1", 2.5, readAt.addMicros(-60'000'000))}, {{"rice", 17}, {"oil", 5}}},
        {"another salesman's, and a godown sale", {vanSale("c", "s2", 3, readAt.addMicros(60'000'000)), godown}, read},
        {"sold out", {vanSale("d", "s1", 20, readAt.addMicros(60'000'000))}, {{"oil", 5}}},
    };
    // "p" is the one id listed as pending, and just the third case has a sale with it.
    for (const auto& c : cases) EXPECT_EQ(offlineVanStock(read, readAt, {"p"}, c.sales, "s1"), c.left) << c.what;
}

TEST(OfflineSalesBackend, ReadsTheDeviceWhileOfflineAndKeepsTheVanItLastRead) {
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "cloud");
    test::FakeSession session;
    UserModel ram = test::userWithRole(UserRole::salesman, "s1");
    ram.businessId = "B1";
    session.user.emplace(ram);
    // This database stays reachable throughout; being offline is played by isOnline and by the van
    // read that throws.
    FirestoreService cloud(db, session);
    LocalStorageService local(dir.path().toStdString() + "/device");
    local.init();

    ProductModel rice;
    rice.id = "rice";
    rice.businessId = "B1";
    rice.name = "Rice";
    rice.vanStock = 99;  // every van's; not his
    local.saveProducts({rice});
    CustomerModel shop;
    shop.id = "c1";
    shop.businessId = "B1";
    shop.name = "Shop";
    shop.outstandingBalance = 2140;
    local.saveCustomers({shop});

    bool online = true;
    int vanReads = 0;
    SalesBackendServices s;
    s.firestore = &cloud;
    s.local = &local;
    s.session = &session;
    // Captured by reference, so changing the flag later takes effect although the services have
    // been moved into the backend.
    s.isOnline = [&] { return online; };
    s.vanStock = [&](const std::string&) -> std::map<std::string, std::int64_t> {
        // Counted before the throw, so an attempt made while offline would show up in the total as
        // well.
        ++vanReads;
        if (!online) throw DatabaseError(DatabaseError::Code::Unavailable, "no connection");
        return {{"rice", 12}};
    };
    ServicesSalesBackend backend(std::move(s));
    // This read is needed for the offline part: it leaves behind the 12 that the later answer
    // starts from.
    EXPECT_EQ(backend.vanStock("s1"), (std::map<std::string, std::int64_t>{{"rice", 12}}));

    online = false;
    // Stamped slightly ahead of the clock, so that it counts as later than the read even if both
    // fall in the same instant.
    local.saveSale(vanSale("offline", "s1", 5, clock::now().addMicros(1000)));
    const auto products = backend.loadProducts();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].name, "Rice");
    EXPECT_THROW(backend.customers(std::string("s1")), std::exception);  // the screen takes the device's
    EXPECT_EQ(backend.cachedCustomers().size(), 1u);
    EXPECT_FALSE(backend.customerBalance("c1").has_value());  // the stored 2,140 shows
    EXPECT_TRUE(backend.activeSalesmen().empty());
    // The last read less the sale made since, 12 − 5 = 7; the 99 on the saved product plays no
    // part.
    EXPECT_EQ(backend.vanStock("s1"), (std::map<std::string, std::int64_t>{{"rice", 7}}));
    EXPECT_EQ(vanReads, 1);  // not asked while offline
}

}  // namespace
}  // namespace tallyvo
