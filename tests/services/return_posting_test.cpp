// Sales returns: bounded by what the sale still holds, stock back to the
// godown, the balance lowered once per return id.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "posting_test_support.h"
#include "services/service_error.h"

namespace tallyvo::testing {
namespace {

// Posts sales returns against a stored sale S1 through createSalesReturn, then reads back the
// return document, the godownStock of the products and the balance of customer c1. The fixture
// writes the sale straight into its collection instead of posting it, so stock starts at exactly
// 100 and 50 and the balance at 1000. The builders aim a return at S1, and a test that needs
// another sale overwrites originalSaleId. Single posts and refusals are checked first, then
// threads that post one id, or several ids, at the same time.
class ReturnPostingTest : public PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        putProduct("p1", 100);
        putProduct("p2", 50);
        putCustomer("c1", 1000);
        // 3 boxes of 12 and 2.5 loose pieces of p1; 4 of p2.
        SalesModel s = sale("S1", {box(3), line("p1", 2.5, 100), line("p2", 4, 50)});
        // A return only finds its sale within the current business, B1; the same sale under B2 is
        // answered with "Original sale not found".
        s.businessId = "B1";
        put("sales", "S1", s.toJson());
    }
    static SalesLineItem box(double quantity) {
        // Quantity and price count boxes, and the factor of 12 turns them into pieces: 3 boxes at
        // 1100 each stand for 36 pieces of p1.
        SalesLineItem l = line("p1", quantity, 1100, 12);
        l.sellingUnit = "box";
        return l;
    }
    static ReturnLineItem item(const std::string& productId, std::int64_t quantity, double unitPrice,
                               double factor = 1, const std::string& unit = "pcs") {
        ReturnLineItem l;
        l.productId = productId;
        l.productName = "Product " + productId;
        l.quantity = quantity;
        l.unitPrice = unitPrice;
        // The factor stays out of the amount because unitPrice is the price of one selling unit: 2
        // boxes at 1100 give 2200, however many pieces a box holds.
        l.returnAmount = static_cast<double>(quantity) * unitPrice;
        l.conversionFactor = factor;
        l.sellingUnit = unit;
        return l;
    }
    static SalesReturnModel ret(const std::string& id, std::vector<ReturnLineItem> lines,
                                std::string method = "adjust_balance") {
        SalesReturnModel r;
        r.id = id;
        r.returnNumber = "RET-" + id;
        r.originalSaleId = "S1";
        r.originalInvoiceNumber = "INV-S1";
        r.customerId = "c1";
        r.customerName = "Shop One";
        r.returnReason = "damaged";
        r.refundMethod = std::move(method);
        r.createdByUserId = "u1";
        r.createdByRole = "owner";
        r.returnDate = DateTime::local(2025, 3, 5, 11, 0);
        r.createdAt = r.returnDate;
        // The total has to be summed before the lines are moved away below, as the vector can't be
        // relied on to hold them afterwards.
        for (const auto& l : lines) r.totalReturnAmount += l.returnAmount;
        r.lineItems = std::move(lines);
        return r;
    }
    std::int64_t godown(const std::string& id) { return stored("products", id)["godownStock"]; }
    double balance() { return stored("customers", "c1")["outstandingBalance"]; }
};

TEST_F(ReturnPostingTest, StoresTheReturnRaisesStockAndLowersTheBalance) {
    // 2 boxes of 12, 1 piece (of the 2.5) and 1 of p2.
    ASSERT_TRUE(fs_->createSalesReturn(
        ret("R1", {item("p1", 2, 1100, 12, "box"), item("p1", 1, 100), item("p2", 1, 50)})));
    // Both units of p1 end in one stock figure counted in pieces: 2 x 12 from the boxes plus the
    // loose one.
    EXPECT_EQ(godown("p1"), 100 + 24 + 1);
    EXPECT_EQ(godown("p2"), 51);
    // 2200 + 100 + 50 = 2350 comes off 1000, which leaves -1350.
    EXPECT_DOUBLE_EQ(balance(), 1000 - 2350);  // no floor: the shop is now owed money
    const Json r = stored("sales_returns", "R1");
    // The builder sets no business, so the posting itself must have filled in B1.
    EXPECT_EQ(r["businessId"], "B1");
    EXPECT_EQ(r["updatedAt"], "2025-03-05T12:00:00.000");

    // Other refund methods move stock only.
    ASSERT_TRUE(fs_->createSalesReturn(ret("R2", {item("p2", 1, 50)}, "cash")));
    ASSERT_TRUE(fs_->createSalesReturn(ret("R3", {item("p2", 1, 50)}, "replacement")));
    // R1, R2 and R3 bring back one piece each, which stays within the 4 sold.
    EXPECT_EQ(godown("p2"), 53);
    EXPECT_DOUBLE_EQ(balance(), 1000 - 2350);
}

// A fractional factor keeps the whole base units only, per line.
TEST_F(ReturnPostingTest, WithNoBusinessTheReturnIsRefusedInPlainWords) {
    setBusiness("");
    try {
        fs_->createSalesReturn(ret("R1", {item("p2", 1, 50)}));
        FAIL() << "a return with no business was taken";
    } catch (const ServiceError& e) {
        EXPECT_STREQ(e.what(), "No business is selected: sign in to a business first");
    }
    // The refusal leaves no trace: neither a return document nor a stock change.
    EXPECT_TRUE(stored("sales_returns", "R1").is_null());
    EXPECT_EQ(godown("p2"), 50);
}

TEST_F(ReturnPostingTest, StockRisesByTheTruncatedBaseQuantity) {
    // 3 bundles of 2.5 make 7.5 base units, a half more than a whole-number stock can take in.
    SalesLineItem half = line("p2", 3, 50, 2.5);
    half.sellingUnit = "bundle";
    SalesModel s2 = sale("S2", {half});
    s2.businessId = "B1";
    put("sales", "S2", s2.toJson());
    SalesReturnModel r = ret("R1", {item("p2", 3, 50, 2.5, "bundle")});
    // S1 never sold p2 by the bundle, so against that sale the return would be refused.
    r.originalSaleId = "S2";
    ASSERT_TRUE(fs_->createSalesReturn(r));
    EXPECT_EQ(godown("p2"), 50 + 7);  // trunc(7.5)
}

TEST_F(ReturnPostingTest, RefusesAboveWhatIsLeftAndChangesNothing) {
    // Uses up part of the sale first: p1 keeps 0.5 of its 2.5 pieces and 2 of its 3 boxes, while
    // p2 keeps all 4. Pieces and boxes are counted apart, so the boxes left over don't cover
    // another loose piece.
    ASSERT_TRUE(fs_->createSalesReturn(ret("R0", {item("p1", 2, 100), item("p1", 1, 1100, 12, "box")})));
    const std::int64_t stockBefore = godown("p1");
    const double balanceBefore = balance();
    struct Case {
        const char* label;
        SalesReturnModel r;
        const char* message;
    };
    SalesReturnModel noSale = ret("R9", {item("p2", 1, 50)});
    noSale.originalSaleId = "missing";
    // Another business's sale of the same products to the same customer.
    SalesModel foreignSale = sale("S2", {line("p2", 4, 50)});
    foreignSale.businessId = "B2";
    put("sales", "S2", foreignSale.toJson());
    SalesReturnModel foreign = ret("R8", {item("p2", 1, 50)});
    foreign.originalSaleId = "S2";
    // The messages give what is left in whole units, so 2.5 - 2 = 0.5 reads as 0. Lines of one
    // product and unit are summed before the check: 3 + 2 pieces of p2 fail together although each
    // line alone would fit into 4.
    const std::vector<Case> cases = {
        {"2.5 sold, 2 returned: one more piece is too many", ret("R1", {item("p1", 1, 100)}),
         "Cannot return 1 pcs of Product p1: only 0 left to return"},
        {"3 boxes sold, 1 returned: 3 more", ret("R2", {item("p1", 3, 1100, 12, "box")}),
         "Cannot return 3 box of Product p1: only 2 left to return"},
        {"two lines of one unit are added up", ret("R3", {item("p2", 3, 50), item("p2", 2, 50)}),
         "Cannot return 5 pcs of Product p2: only 4 left to return"},
        {"a unit the sale never had", ret("R4", {item("p2", 1, 600, 12, "box")}),
         "Cannot return 1 box of Product p2: only 0 left to return"},
        {"a negative quantity", ret("R5", {item("p2", -1, 50)}), "Return quantity of Product p2 cannot be negative"},
        {"nothing to return", ret("R6", {item("p2", 0, 50)}), "No items to return"},
        {"no such sale", noSale, "Original sale not found"},
        {"another business's sale", foreign, "Original sale not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            fs_->createSalesReturn(c.r);
            ADD_FAILURE() << "not refused";
        } catch (const ServiceError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Each case has a return id of its own, so a document found here could only come from the
        // refused post.
        EXPECT_TRUE(stored("sales_returns", c.r.id).is_null());
    }
    EXPECT_EQ(godown("p1"), stockBefore);
    EXPECT_EQ(godown("p2"), 50);
    EXPECT_DOUBLE_EQ(balance(), balanceBefore);
    // The remaining boxes can still go back.
    EXPECT_TRUE(fs_->createSalesReturn(ret("R7", {item("p1", 2, 1100, 12, "box")})));
}

TEST_F(ReturnPostingTest, PostingOneReturnTwiceChangesStockAndBalanceOnce) {
    const SalesReturnModel r = ret("R1", {item("p2", 2, 50)});
    EXPECT_TRUE(fs_->createSalesReturn(r));
    // A repeated id answers false instead of throwing, so a caller can tell a retry from a
    // refusal.
    EXPECT_FALSE(fs_->createSalesReturn(r));
    std::atomic<int> posted{0};
    std::vector<std::thread> threads;
    const SalesReturnModel other = ret("R2", {item("p2", 1, 50)});
    // The threads hold references to posted and other, so they must be joined before the test
    // leaves this scope.
    for (int t = 0; t < 6; ++t) threads.emplace_back([&] { posted += fs_->createSalesReturn(other) ? 1 : 0; });
    for (auto& th : threads) th.join();
    EXPECT_EQ(posted, 1);
    // 2 pieces from R1 and 1 from R2 give 50 + 3, and the same three at 50 take 150 off the
    // balance.
    EXPECT_EQ(godown("p2"), 53);
    EXPECT_DOUBLE_EQ(balance(), 1000 - 150);
}

// Different return ids racing for the same 4 pieces: never more than sold.
TEST_F(ReturnPostingTest, RacingReturnsNeverExceedTheSale) {
    std::atomic<int> posted{0}, refused{0};
    std::vector<std::thread> threads;
    // Each thread copies t, since the loop goes on changing it while the threads build their
    // return ids from it.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // The refusal is caught inside the thread because an exception that leaves a thread
            // function ends the whole process.
            try {
                posted += fs_->createSalesReturn(ret("R" + std::to_string(t), {item("p2", 1, 50)})) ? 1 : 0;
            } catch (const ServiceError&) {
                ++refused;
            }
        });
    for (auto& th : threads) th.join();
    // Which four threads win is left open. The two counts add up to 8, so no post ended with a
    // plain false.
    EXPECT_EQ(posted, 4);
    EXPECT_EQ(refused, 4);
    EXPECT_EQ(godown("p2"), 54);
    EXPECT_DOUBLE_EQ(balance(), 1000 - 200);
    // Counting the stored documents as well would expose a refused post that left its return
    // behind.
    EXPECT_EQ(db_->collection("sales_returns").where("originalSaleId", "==", "S1").get().docs().size(), 4u);
}

}  // namespace
}  // namespace tallyvo::testing
