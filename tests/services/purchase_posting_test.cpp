// Purchase posting: landed costs, one batch per product and bill, supplier
// balances, posting once per id, and edits that move stock, batches and
// balances by the difference from the stored bill.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "posting_test_support.h"
#include "services/service_error.h"

namespace tallyvo::testing {
namespace {

// Builds bills in memory, posts or edits them through fs_, and reads the stored documents back, so
// the checks rest on what reached the store. item and bill make the input, the fixture seeds
// products and suppliers, and the expected figures include those opening amounts. An edit takes
// the caller's earlier copy and the new bill, and needs the bill posted first under the same id.
// Refused and failed postings are checked by what is absent or unchanged afterwards.
PurchaseItemModel item(const std::string& productId, double quantity, double price) {
    PurchaseItemModel i;
    i.productId = productId;
    i.productName = "Product " + productId;
    i.quantity = quantity;
    i.purchasePrice = price;
    i.total = quantity * price;
    return i;
}

class PurchasePostingTest : public PostingTest {
protected:
    // The base set-up comes first, since the seeds are written on top of it. Each product opens
    // with 100 in stock; X opens at 1000, so a balance overwritten instead of moved would show,
    // and Y at 0.
    void SetUp() override {
        PostingTest::SetUp();
        for (const char* id : {"A", "B", "C"}) putProduct(id, 100);
        putSupplier("X", 1000);
        putSupplier("Y", 0);
    }
    void putSupplier(const std::string& id, Json balance) {
        put("suppliers", id, {{"id", id}, {"businessId", "B1"}, {"name", "Supplier " + id},
                              {"outstandingBalance", balance}, {"updatedAt", "2025-01-01T00:00:00.000"}});
    }
    // totalAmount is the plain sum of the lines: discount, direct costs and payment are set by the
    // test afterwards and do not change it. The bill is dated 1 March, apart from the 5 March that
    // the service stamps as updatedAt.
    static PurchaseModel bill(const std::string& id, std::vector<PurchaseItemModel> items,
                              const std::string& supplier = "X") {
        PurchaseModel p;
        p.id = id;
        p.supplierId = supplier;
        p.supplierName = "Supplier " + supplier;
        p.date = DateTime::local(2025, 3, 1, 9, 0);
        p.createdAt = p.date;
        p.items = std::move(items);
        for (const auto& i : p.items) p.totalAmount += i.total;
        return p;
    }
    std::int64_t godown(const std::string& id) { return stored("products", id)["godownStock"]; }
    double supplierBalance(const std::string& id) { return stored("suppliers", id)["outstandingBalance"]; }
    Json batch(const std::string& id) { return stored("stock_batches", id); }
};

TEST_F(PurchasePostingTest, LandedCostsSpreadDirectCostsAndDiscount) {
    // Both lines are worth 1000, so each carries half of the net extra cost of 150 + 50 - 100 =
    // 100. Per unit that is 50 / 10 = 5 on A and 50 / 20 = 2.5 on B. A split by quantity would put
    // the same 3.33 on both.
    PurchaseModel p = bill("P1", {item("A", 10, 100), item("B", 20, 50)});
    p.transportationCost = 150;
    p.laborCost = 50;
    p.billDiscount = 100;
    ASSERT_TRUE(fs_->createPurchase(p));
    for (const auto& [product, qty, landed] : {std::tuple{"A", 10.0, 105.0}, std::tuple{"B", 20.0, 52.5}}) {
        SCOPED_TRACE(product);
        const Json b = batch(std::string("P1_") + product);
        EXPECT_EQ(b["originalQty"], qty);
        EXPECT_EQ(b["remainingQty"], qty);
        EXPECT_EQ(b["landedCostPerUnit"], landed);  // exact
        EXPECT_EQ(b["businessId"], "B1");
        EXPECT_EQ(b["purchaseDate"], "2025-03-01T09:00:00.000");
        EXPECT_EQ(stored("products", product)["purchasePrice"], landed);
    }

    ASSERT_TRUE(fs_->createPurchase(bill("P2", {item("A", 10, 100), item("B", 20, 50)})));
    EXPECT_EQ(batch("P2_A")["landedCostPerUnit"], 100.0);
    EXPECT_EQ(batch("P2_B")["landedCostPerUnit"], 50.0);
}

TEST_F(PurchasePostingTest, SupplierBalanceStatisticsAndAudit) {
    PurchaseModel p = bill("P1", {item("A", 50, 100)});
    p.billDiscount = 100;
    p.paidAmount = 2000;
    ASSERT_TRUE(fs_->createPurchase(p));
    // 1000 + the bill net of its discount (4900) - paid (2000), as its ledger counts it.
    EXPECT_EQ(stored("suppliers", "X")["outstandingBalance"], 3900.0);
    EXPECT_EQ(stored("suppliers", "X")["updatedAt"], "2025-03-05T12:00:00.000");
    // The day is the bill's own date, not the day it was posted. It counts the bill net of
    // discount, while the audit line below keeps the 5000 before it.
    const Json day = stored("daily_stats", "B1_2025-03-01");
    EXPECT_DOUBLE_EQ(day["totalPurchases"].get<double>(), 4900);
    EXPECT_EQ(day["purchaseCount"], 1);
    EXPECT_EQ(auditOf("P1"), (std::vector<std::vector<std::string>>{{"created", "purchase", "Supplier X", "Amount: 5000.0"}}));
    const Json doc = stored("purchases", "P1");
    EXPECT_EQ(doc["businessId"], "B1");
    EXPECT_EQ(doc["updatedAt"], "2025-03-05T12:00:00.000");
}

TEST_F(PurchasePostingTest, QuantitiesStockAndOneBatchPerProduct) {
    // Half a unit would leave stock and batch apart: refused, nothing stored.
    const auto refusalOf = [&](const PurchaseModel& p) {
        // Gives the message of a ServiceError, or an empty string when the call returns; any other
        // exception escapes and fails the test.
        try {
            fs_->createPurchase(p);
        } catch (const ServiceError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_NE(refusalOf(bill("P1", {item("A", 2.5, 100)})).find("must be a whole number"), std::string::npos);
    EXPECT_EQ(godown("A"), 100);
    EXPECT_FALSE(db_->collection("purchases").doc("P1").get().exists());
    EXPECT_FALSE(db_->collection("stock_batches").doc("P1_A").get().exists());

    // Two lines of one product: one batch of both, at the weighted cost.
    ASSERT_TRUE(fs_->createPurchase(bill("P2", {item("B", 10, 100), item("C", 1, 10), item("B", 5, 130)})));
    // 100 + 10 + 5. The two lines of B are parted by one of C, so joining only neighbours would
    // not do; the weighted cost is (10 * 100 + 5 * 130) / 15 = 110.
    EXPECT_EQ(godown("B"), 115);
    EXPECT_EQ(batch("P2_B")["originalQty"], 15.0);
    EXPECT_EQ(batch("P2_B")["remainingQty"], 15.0);
    EXPECT_DOUBLE_EQ(batch("P2_B")["landedCostPerUnit"].get<double>(), 110);
    EXPECT_EQ(stored("products", "B")["purchasePrice"], 130.0);  // the last line's

    // A line for a product that does not exist refuses the bill whole.
    EXPECT_EQ(refusalOf(bill("P3", {item("gone", 4, 10), item("C", 1, 10)})), "Product not found: Product gone");
    EXPECT_FALSE(db_->collection("products").doc("gone").get().exists());
    EXPECT_FALSE(db_->collection("purchases").doc("P3").get().exists());
    // The 1 above 100 is from P2; the good line of P3 added nothing.
    EXPECT_EQ(godown("C"), 101);
}

TEST_F(PurchasePostingTest, OneBillPostsOnceEvenAtOnce) {
    const PurchaseModel p = bill("P1", {item("A", 10, 100)});
    // Atomic because eight threads add to it. The lambdas hold p by reference, so the threads are
    // joined before the count is read or p goes out of scope.
    std::atomic<int> posted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back([&] { posted += fs_->createPurchase(p) ? 1 : 0; });
    for (auto& th : threads) th.join();
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(fs_->createPurchase(p));
    EXPECT_EQ(godown("A"), 110);
    // One posting of 1000 on the opening 1000; a bill counted by all eight threads would give
    // 9000.
    EXPECT_DOUBLE_EQ(supplierBalance("X"), 2000);
    EXPECT_EQ(stored("daily_stats", "B1_2025-03-01")["purchaseCount"], 1);
    EXPECT_EQ(auditOf("P1").size(), 1u);
}

TEST_F(PurchasePostingTest, EditMovesStockBatchesAndPrices) {
    const PurchaseModel before = bill("P1", {item("A", 10, 100), item("B", 4, 50)});
    ASSERT_TRUE(fs_->createPurchase(before));
    // A grows by 2 and changes price, B is dropped and C is new. The new total, 12 * 110 + 5 * 20
    // = 1420, is what the audit line shows.
    PurchaseModel after = bill("P1", {item("A", 12, 110), item("C", 5, 20)});
    fs_->updatePurchase(before, after);

    EXPECT_EQ(godown("A"), 112);
    EXPECT_EQ(godown("B"), 100);
    EXPECT_EQ(godown("C"), 105);
    EXPECT_EQ(stored("products", "A")["purchasePrice"], 110.0);  // as entered
    EXPECT_EQ(batch("P1_A")["originalQty"], 12.0);
    EXPECT_EQ(batch("P1_A")["remainingQty"], 12.0);
    EXPECT_EQ(batch("P1_A")["landedCostPerUnit"], 110.0);
    // The batch of a dropped line stays stored, emptied, instead of being deleted.
    EXPECT_EQ(batch("P1_B")["remainingQty"], 0.0);
    EXPECT_EQ(batch("P1_C")["remainingQty"], 5.0);
    EXPECT_EQ(stored("purchases", "P1")["items"].size(), 2u);
    EXPECT_EQ(stored("daily_stats", "B1_2025-03-01")["purchaseCount"], 1);
    const auto audits = auditOf("P1");
    EXPECT_EQ(audits.size(), 2u);
    EXPECT_NE(std::find(audits.begin(), audits.end(),
                        std::vector<std::string>{"updated", "purchase", "Supplier X", "Amount: 1420.0"}),
              audits.end());
}

TEST_F(PurchasePostingTest, EditKeepsSoldUnitsOffTheBatch) {
    const PurchaseModel before = bill("P1", {item("A", 10, 100)});
    ASSERT_TRUE(fs_->createPurchase(before));
    fs_->deductStockFIFO("A", 7);  // 3 left in the batch
    fs_->updatePurchase(before, bill("P1", {item("A", 12, 100)}));
    // 3 left plus the 2 added by the edit; setting the batch to the new quantity of 12 would bring
    // back the 7 sold units.
    EXPECT_EQ(batch("P1_A")["remainingQty"], 5.0);
    // The bill falls from 12 to 2, 10 fewer with only 5 left, so the plain difference would be -5.
    fs_->updatePurchase(before, bill("P1", {item("A", 2, 100)}));
    EXPECT_EQ(batch("P1_A")["remainingQty"], 0.0);  // never below 0
}

TEST_F(PurchasePostingTest, EditMovesBalancesBetweenSuppliers) {
    PurchaseModel before = bill("P1", {item("A", 10, 100)});
    before.paidAmount = 200;  // X: 1000 + 800
    ASSERT_TRUE(fs_->createPurchase(before));
    ASSERT_DOUBLE_EQ(supplierBalance("X"), 1800);

    // The bill's total is its lines': 15 at 100.
    PurchaseModel sameSupplier = bill("P1", {item("A", 15, 100)});
    sameSupplier.paidAmount = 200;
    fs_->updatePurchase(before, sameSupplier);
    EXPECT_DOUBLE_EQ(supplierBalance("X"), 2300);

    // A discount given on the edit moves the balance by the bill net of it.
    PurchaseModel discounted = sameSupplier;
    discounted.billDiscount = 300;
    fs_->updatePurchase(sameSupplier, discounted);
    EXPECT_DOUBLE_EQ(supplierBalance("X"), 2000);

    // X gives back what the bill still owes, 1500 - 300 - 200 = 1000, and ends at its opening
    // balance; Y takes over the same 1000.
    PurchaseModel moved = discounted;
    moved.supplierId = "Y";
    moved.supplierName = "Supplier Y";
    fs_->updatePurchase(discounted, moved);
    EXPECT_DOUBLE_EQ(supplierBalance("X"), 1000);
    EXPECT_DOUBLE_EQ(supplierBalance("Y"), 1000);
}

// Two people edit one bill from the same copy: the second edit moves stock
// and balance from what the first one stored, not from the stale copy.
TEST_F(PurchasePostingTest, EditsFromOneStaleCopyDoNotDoubleCount) {
    const PurchaseModel copy = bill("P1", {item("A", 10, 100)});
    ASSERT_TRUE(fs_->createPurchase(copy));
    fs_->updatePurchase(copy, bill("P1", {item("A", 12, 100)}));
    // The stored bill has 12, so this adds 3. Measured from copy it would add 5, leaving stock at
    // 117 and the balance at 2700.
    fs_->updatePurchase(copy, bill("P1", {item("A", 15, 100)}));
    EXPECT_EQ(godown("A"), 115);
    EXPECT_EQ(batch("P1_A")["remainingQty"], 15.0);
    EXPECT_DOUBLE_EQ(supplierBalance("X"), 2500);
}

TEST_F(PurchasePostingTest, FailedPostingStoresNothing) {
    // The stock is text where a number is needed. The bad line comes after the good one, so A's
    // line must leave no trace when the later one fails.
    put("products", "bad", {{"godownStock", "lots"}});
    EXPECT_THROW(fs_->createPurchase(bill("P1", {item("A", 10, 100), item("bad", 1, 1)})), std::exception);
    EXPECT_FALSE(db_->collection("purchases").doc("P1").get().exists());
    EXPECT_FALSE(db_->collection("stock_batches").doc("P1_A").get().exists());
    EXPECT_EQ(godown("A"), 100);
    EXPECT_DOUBLE_EQ(supplierBalance("X"), 1000);
}

}  // namespace
}  // namespace tallyvo::testing
