// What a posting on the server writes besides its records: its audit entry
// (with the posting, in its transaction) and its notices (after its answer),
// all of them, in posting order, each business's in its own business.

#include <gtest/gtest.h>

#include <map>

#include "server_fixture.h"
#include "services/data_test_support.h"
#include "services/firestore_service.h"

namespace tallyvo::server {
namespace posting_afterwards {

class PostingAfterwardsTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        ProductModel p;
        p.id = "p1";
        p.name = "Rice";
        p.unit = "pcs";
        p.purchasePrice = 60;
        p.salesPrice = 100;
        p.godownStock = 0;
        p.vanStock = 1000;
        Json product = p.toJson();
        product["businessId"] = "B1";
        db_->doc("products/p1").set(product);
        db_->doc("stock_batches/b1")
            .set({{"id", "b1"}, {"businessId", "B1"}, {"productId", "p1"}, {"purchaseId", "P0"},
                  {"purchaseDate", "2025-01-01T00:00:00.000"}, {"originalQty", 1000.0}, {"remainingQty", 1000.0},
                  {"landedCostPerUnit", 60.0}, {"createdAt", "2025-01-01T00:00:00.000"}});
        db_->doc("customers/c1").set({{"id", "c1"}, {"businessId", "B1"}, {"name", "Shop One"}, {"phone", "98"},
                                      {"openingBalance", 0}, {"outstandingBalance", 0},
                                      {"createdBySalesmanId", "sm1"}, {"isActive", true}});
        VanTransactionModel load;  // what his sales sell from
        load.id = "load-sm1";
        load.businessId = "B1";
        load.type = VanTransactionType::loading;
        load.salesmanId = "sm1";
        load.transactionDate = DateTime::local(2025, 3, 5, 8, 0);
        load.items = {{"p1", "Rice", "", 1000}};
        db_->doc("van_transactions/load-sm1").set(load.toJson());
        for (const auto& [uid, role] : std::map<std::string, UserRole>{
                 {"own1", UserRole::owner}, {"own2", UserRole::owner}, {"sm1", UserRole::salesman}}) {
            Json u = testing::makeUser(uid, "B1", role, "Name " + uid).toJson();
            db_->doc("users/" + uid).set(u);
        }
        // An inbox kept under another business: nothing of B1's goes into it.
        db_->doc("notifications/own2").set({{"businessId", "B2"}, {"createdAt", "2025-01-01T00:00:00.000"}});
        token_ = sessions_.issue({"sm1", "salesman", "B1"});
        session_.setCurrentUser(testing::makeUser("sm1", "B1", UserRole::salesman, "Name sm1"));
        session_.setCachedBusinessId("B1");
    }

    std::size_t count(const std::string& collection) {
        return db_->queryStored(db_->collection(collection), std::nullopt).size();
    }

    std::string token_;
    testing::FakeSession session_;
};

TEST_F(PostingAfterwardsTest, EachPostingsAuditEntryAndNoticesAreWrittenInPostingOrder) {
    auto device = client(token_);
    FirestoreService fs(*device, session_);
    const int kSales = 12;
    for (int i = 0; i < kSales; ++i) ASSERT_TRUE(fs.createSale(riceSale("S" + std::to_string(i), "sm1", 1)));

    // Every sale's entry, in the business, naming the salesman.
    ASSERT_TRUE(eventually([&] { return count("audit_logs") == static_cast<std::size_t>(kSales); }));
    std::map<std::string, std::string> created;  // sale -> entry time
    for (const auto& e : db_->queryStored(db_->collection("audit_logs"), std::nullopt)) {
        EXPECT_EQ(e.business, std::optional<std::string>("B1"));
        EXPECT_EQ(e.data->value("module", ""), "sale");
        EXPECT_EQ(e.data->value("userId", ""), "sm1");
        created[e.data->value("targetId", "")] = e.data->value("createdAt", "");
    }
    ASSERT_EQ(created.size(), static_cast<std::size_t>(kSales));
    for (int i = 1; i < kSales; ++i)
        EXPECT_LE(created["S" + std::to_string(i - 1)], created["S" + std::to_string(i)]) << "posting order";

    // The owner's inbox is made once and holds one notice per sale; the
    // inbox of another business gets none.
    ASSERT_TRUE(eventually([&] { return count("notifications/own1/items") == static_cast<std::size_t>(kSales); }));
    const StoredDocument inbox = db_->getStored("notifications", "own1");
    ASSERT_NE(inbox.version, 0);
    EXPECT_EQ(inbox.business, std::optional<std::string>("B1"));
    for (const auto& n : db_->queryStored(db_->collection("notifications/own1/items"), std::nullopt)) {
        EXPECT_EQ(n.data->value("title", ""), "New Sale");
        EXPECT_EQ(n.business, std::optional<std::string>("B1"));
    }
    EXPECT_EQ(count("notifications/own2/items"), 0u);
    EXPECT_EQ(db_->getStored("notifications", "own2").business, std::optional<std::string>("B2"));
    EXPECT_EQ(count("notifications/sm1/items"), 0u) << "notices go to the owners";
}

}  // namespace posting_afterwards
}  // namespace tallyvo::server
