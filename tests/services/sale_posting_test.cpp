// Sale posting: first-in-first-out batch costing, stock by role, the
// customer's credit, the commission, and posting once per sale id.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "posting_test_support.h"
#include "services/van_stock.h"
#include "services/commission_service.h"

namespace tallyvo::testing {
namespace {

using Slices = std::vector<std::tuple<std::string, double, double>>;

// Posts sales through createSale and checks what one posting moves: batch remainders, product
// stock, the customer's balance, the commission, daily figures, the audit trail and the owner's
// notice. A sale line takes its units from the oldest batch onwards, and units no batch covers
// become a "no_batch" slice at the purchase price; this helper turns the stored slices into tuples
// that can be compared. The salesman's role moves the stock change from godown to van. Later tests
// repeat a posting, let one fail halfway and run many at once from threads, to show that a sale
// counts fully and once or not at all.
Slices slicesOf(const Json& line) {
    Slices out;
    for (const auto& s : line["costBreakdown"]) out.emplace_back(s["batchId"], s["qty"], s["landedCostPerUnit"]);
    return out;
}

class SalePostingTest : public PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        putCustomer("c1", 0);
    }
    // p1 with its carton of 6 and dozen of 12 pieces.
    void putPacks(Json godown, Json van = 0) {
        putProduct("p1", std::move(godown), std::move(van));
        // The units are added to the record putProduct has just written, so this call has to come
        // second. Their prices are 100 a piece times the factor, the same rule packs uses for its
        // lines.
        db_->collection("products").doc("p1").update(
            Json{{"sellingUnits", Json::array({{{"name", "carton"}, {"factor", 6.0}, {"pricePerUnit", 600.0}},
                                               {{"name", "dozen"}, {"factor", 12.0}, {"pricePerUnit", 1200.0}}})}});
    }
    // A baseQuantity of 0 leaves the count of pieces to quantity x factor: 2 dozen with 0 still
    // take 24 pieces. For half a dozen the 6 is given outright.
    static SalesLineItem packs(const char* unit, double quantity, double factor, double baseQuantity) {
        SalesLineItem l = line("p1", quantity, 100 * factor, factor, baseQuantity);
        l.sellingUnit = unit;
        return l;
    }
    // What salesman s1's van was loaded with.
    void loadVan(std::int64_t quantity) { putVanLoad("s1", "p1", quantity); }
    // Batches A (1 January, 5 at 10) and B (5 January, 10 at 12), stored
    // with the newer one first so the query order alone would be wrong.
    void twoBatches() {
        // Also resets p1 to 100 in the godown and none in the van, so a test that needs van stock
        // must set the product again afterwards.
        putPacks(100);
        putBatch("B", "p1", "2025-01-05T00:00:00.000", 10, 12);
        putBatch("A", "p1", "2025-01-01T00:00:00.000", 5, 10);
    }
};

TEST_F(SalePostingTest, CostsLinesOldestBatchFirst) {
    struct Case {
        const char* label;
        bool batches;
        SalesLineItem line;
        Slices slices;
        // The average cost of one base unit over the slices. 8 units from both batches give (5 x
        // 10 + 3 x 12) / 8 = 10.75; 20 units give (50 + 120 + 5 x 90) / 20 = 31.
        double costPrice;
        // What A and B still hold afterwards, compared only in cases that create them.
        double leftA, leftB;
        std::int64_t stock;
    };
    const std::vector<Case> cases = {
        {"8 units across both batches", true, line("p1", 8), {{"A", 5, 10}, {"B", 3, 12}}, 10.75, 0, 7, 92},
        // Units no batch covers (opening stock) cost the purchase price, 90.
        {"20 units, 5 uncovered", true, line("p1", 20), {{"A", 5, 10}, {"B", 10, 12}, {"no_batch", 5, 90}}, 31, 0, 0, 80},
        {"no batches at all", false, line("p1", 4), {{"no_batch", 4, 90}}, 90, 0, 0, 96},
        {"2 dozen of opening stock", false, packs("dozen", 2, 12, 0), {{"no_batch", 24, 90}}, 90, 0, 0, 76},
        {"2 dozen by quantity x factor", true, packs("dozen", 2, 12, 0), {{"A", 5, 10}, {"B", 10, 12}, {"no_batch", 9, 90}}, 980.0 / 24, 0, 0, 76},
        {"half a dozen: six whole pieces", true, packs("dozen", 0.5, 12, 6), {{"A", 5, 10}, {"B", 1, 12}}, 62.0 / 6, 0, 9, 94},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Batches of the case before must go, or the cases meant to have none would draw on them.
        db_->collection("stock_batches").doc("A").remove();
        db_->collection("stock_batches").doc("B").remove();
        // Stock starts at 100 again in every case, so the expected stock is 100 less the pieces
        // sold.
        putPacks(100);
        if (c.batches) twoBatches();
        // Each case needs its own sale id, because a second post under the same id is ignored.
        const std::string id = std::string("S-") + c.label;
        ASSERT_TRUE(fs_->createSale(sale(id, {c.line})));
        const Json s = stored("sales", id);
        EXPECT_EQ(slicesOf(s["lineItems"][0]), c.slices);
        EXPECT_DOUBLE_EQ(s["lineItems"][0]["costPrice"].get<double>(), c.costPrice);
        if (c.batches) {
            EXPECT_DOUBLE_EQ(remaining("A"), c.leftA);
            EXPECT_DOUBLE_EQ(remaining("B"), c.leftB);
        }
        EXPECT_EQ(stored("products", "p1")["godownStock"], c.stock);
    }
}

TEST_F(SalePostingTest, StoredSaleCarriesBusinessAndTime) {
    twoBatches();
    ASSERT_TRUE(fs_->createSale(sale("S1", {line("p1", 8)})));
    const Json s = stored("sales", "S1");
    EXPECT_EQ(s["businessId"], "B1");
    // The sale and the product it changed carry the same posting time.
    EXPECT_EQ(s["updatedAt"], "2025-03-05T12:00:00.000");
    EXPECT_EQ(s["invoiceNumber"], "LOCAL-S1");
    EXPECT_TRUE(s["lineItems"][0]["costPrice"].is_number_float());
    EXPECT_EQ(stored("products", "p1")["updatedAt"], "2025-03-05T12:00:00.000");
}

TEST_F(SalePostingTest, EachLineKeepsItsOwnSlicesAndStockFallsByAllLines) {
    twoBatches();
    // A carton of 6 and then 4 pieces of one product.
    ASSERT_TRUE(fs_->createSale(sale("S1", {packs("carton", 1, 6, 6), line("p1", 4)})));
    const Json s = stored("sales", "S1");
    // The carton empties A and takes 1 from B. The second line of the same sale already sees that
    // and goes on with B, which ends at 10 - 1 - 4 = 5.
    EXPECT_EQ(slicesOf(s["lineItems"][0]), (Slices{{"A", 5, 10}, {"B", 1, 12}}));
    EXPECT_EQ(slicesOf(s["lineItems"][1]), (Slices{{"B", 4, 12}}));
    EXPECT_DOUBLE_EQ(remaining("B"), 5);
    EXPECT_EQ(stored("products", "p1")["godownStock"], 90);
}

TEST_F(SalePostingTest, RoleDecidesVanOrGodownStock) {
    struct Case {
        const char* role;
        std::int64_t godown, van;
    };
    // Selling 5 out of 8 leaves 3 on the side the role draws from and 8 on the other. The role is
    // matched without regard to case, and roles other than salesman take from the godown.
    const std::vector<Case> cases = {
        {"salesman", 8, 3}, {"Salesman", 8, 3}, {"owner", 3, 8}, {"accountant", 3, 8}, {"storekeeper", 3, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        putProduct("p1", 8, 8);
        db_->collection("sales").doc("S-salesman").remove();
        // Clears s1's van record of the case before, so the load that follows starts from nothing.
        db_->collection(kVanStockCollection).doc(vanStockDocId("B1", "s1")).remove();
        loadVan(8);
        ASSERT_TRUE(fs_->createSale(sale(std::string("S-") + c.role, {line("p1", 5)}, c.role)));
        EXPECT_EQ(stored("products", "p1")["godownStock"], c.godown);
        EXPECT_EQ(stored("products", "p1")["vanStock"], c.van);
    }
}

TEST_F(SalePostingTest, OtherBusinessesBatchesAreNotTaken) {
    putProduct("p1", 10);
    // X is the oldest batch and would be first in line if the business were not checked.
    putBatch("X", "p1", "2024-12-01T00:00:00.000", 50, 7, "B2");
    putBatch("A", "p1", "2025-01-01T00:00:00.000", 5, 10);
    ASSERT_TRUE(fs_->createSale(sale("S1", {line("p1", 6)})));
    // Only A's 5 units count; the sixth is costed at the purchase price even though X holds 50.
    EXPECT_EQ(slicesOf(stored("sales", "S1")["lineItems"][0]), (Slices{{"A", 5, 10}, {"no_batch", 1, 90}}));
    EXPECT_DOUBLE_EQ(remaining("X"), 50);
}

TEST_F(SalePostingTest, CreditCommissionStatisticsAuditAndNotice) {
    putProduct("p1", 100, 100);  // margin 10 %: earns commission
    loadVan(15);
    putCustomer("c1", 1000.0);
    put("users", "s1", {{"id", "s1"}, {"businessId", "B1"}, {"name", "Ram Prasad"}, {"role", "salesman"}});
    const SalesModel s = sale("S1", {line("p1", 15)}, "salesman", 1000);  // 1500, credit 500
    ASSERT_TRUE(fs_->createSale(s));

    // 15 pieces at 100 make 1500, of which 1000 is paid; the unpaid 500 is added to the 1000
    // already owed.
    EXPECT_DOUBLE_EQ(stored("customers", "c1")["outstandingBalance"].get<double>(), 1500);
    const auto commissions = fs_->getCommissions("s1");
    // ASSERT stops the test here when the list is empty, before the lines below index into it.
    ASSERT_EQ(commissions.size(), 1u);
    EXPECT_EQ(commissions[0].salesId, "S1");
    EXPECT_EQ(commissions[0].businessId, "B1");
    EXPECT_DOUBLE_EQ(commissions[0].totalCommission, 7.5);
    // The sale is only part paid, and its commission is stored as partial.
    EXPECT_EQ(commissions[0].status, CommissionStatus::partial);

    // The daily figures live in one document per business and day, and its id joins the two.
    const Json day = stored("daily_stats", "B1_2025-03-05");
    EXPECT_DOUBLE_EQ(day["totalSales"].get<double>(), 1500);
    // The full 1500 counts as sales, split into 1000 received and 500 on credit.
    EXPECT_EQ(day["salesCount"], 1);
    EXPECT_DOUBLE_EQ(day["cashReceived"].get<double>(), 1000);
    EXPECT_DOUBLE_EQ(day["creditGiven"].get<double>(), 500);

    EXPECT_EQ(auditOf("S1"), (std::vector<std::vector<std::string>>{{"created", "sale", "Shop One", "Amount: 1500.0"}}));
    const auto sent = notices_.sent();
    // One sale sends a single notice, addressed to the owner role.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, "owner");
    EXPECT_EQ(sent[0].title, "New Sale");
    // Named as their stored records name them, not as the sale was sent.
    EXPECT_EQ(sent[0].body, "Ram Prasad made a sale of Rs.1500 to Customer c1");
    EXPECT_EQ(sent[0].category, "sales");
    EXPECT_EQ(sent[0].data,
              (Json{{"saleId", "S1"}, {"salesmanName", "Ram Prasad"}, {"customerName", "Customer c1"}, {"amount", 1500.0}}));
}

TEST_F(SalePostingTest, GivenCommissionIsStoredAsItIs) {
    putProduct("p1", 100, 1);
    loadVan(1);
    CommissionModel c;
    c.id = "C-given";
    c.salesId = "S1";
    c.salesmanId = "s1";
    c.totalCommission = 1.25;
    // A commission passed in takes the place of the calculated one: exactly one is stored, with
    // the caller's id and amount.
    ASSERT_TRUE(fs_->createSale(sale("S1", {line("p1", 1)}, "salesman"), c));
    const auto commissions = fs_->getCommissions("s1");
    ASSERT_EQ(commissions.size(), 1u);
    EXPECT_EQ(commissions[0].id, "C-given");
    EXPECT_DOUBLE_EQ(commissions[0].totalCommission, 1.25);
}

TEST_F(SalePostingTest, PostingTheSameSaleTwiceChangesEverythingOnce) {
    twoBatches();
    // Comes after twoBatches, which leaves the van empty; the salesman's sale below needs 8 pieces
    // there.
    putProduct("p1", 100, 8);
    loadVan(8);
    const SalesModel s = sale("S1", {line("p1", 8)}, "salesman", 0);
    ASSERT_TRUE(fs_->createSale(s));
    // The second post answers false without throwing, and the totals below must look as if it had
    // never been made.
    EXPECT_FALSE(fs_->createSale(s));
    EXPECT_DOUBLE_EQ(remaining("A"), 0);
    EXPECT_DOUBLE_EQ(remaining("B"), 7);
    EXPECT_EQ(stored("products", "p1")["vanStock"], 0);
    // 8 pieces at 100 with nothing paid: 800 of credit, where a double posting would show 1600.
    EXPECT_DOUBLE_EQ(stored("customers", "c1")["outstandingBalance"].get<double>(), 800);
    EXPECT_EQ(fs_->getCommissions("s1").size(), 1u);
    EXPECT_EQ(stored("daily_stats", "B1_2025-03-05")["salesCount"], 1);
    EXPECT_EQ(notices_.sent().size(), 1u);
    EXPECT_EQ(auditOf("S1").size(), 1u);
}

TEST_F(SalePostingTest, FailedPostingLeavesNothing) {
    twoBatches();
    // A stock that is text and not a number makes the second line fail, while the first line for
    // p1 would be fine on its own.
    put("products", "bad", {{"godownStock", "many"}});
    EXPECT_THROW(fs_->createSale(sale("S1", {line("p1", 8), line("bad", 1)})), std::exception);
    // The posting is all or nothing: the good line must not have touched its batch or stock
    // either, no daily document is begun and no notice goes out.
    EXPECT_FALSE(db_->collection("sales").doc("S1").get().exists());
    EXPECT_DOUBLE_EQ(remaining("A"), 5);
    EXPECT_EQ(stored("products", "p1")["godownStock"], 100);
    EXPECT_FALSE(db_->collection("daily_stats").doc("B1_2025-03-05").get().exists());
    EXPECT_TRUE(notices_.sent().empty());
}

// Eight devices sell one product at once: every unit comes off exactly one
// batch, and the stock falls by exactly what was sold.
TEST_F(SalePostingTest, ConcurrentSalesConserveStockAndBatches) {
    putProduct("p1", 1000);
    double batchTotal = 0;
    // Twenty batches of 25, one a day from 1 January, make 500 units in all; each has a different
    // cost.
    for (int i = 0; i < 20; ++i) {
        char date[32];
        std::snprintf(date, sizeof date, "2025-01-%02dT00:00:00.000", i + 1);
        putBatch("b" + std::to_string(i), "p1", date, 25, 10 + i);
        batchTotal += 25;
    }
    // A second database object on the same directory and name. Locks held inside one object would
    // not be enough to keep the two apart, so the posting has to hold in the shared storage
    // itself.
    SqliteDocumentDatabase otherDevice(dir_.path().toStdString(), "testdb");
    FirestoreService otherFs(otherDevice, session_);
    constexpr int kThreads = 8, kSales = 12;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Odd threads post through the second device, even ones through the fixture's service.
            FirestoreService& fs = t % 2 ? otherFs : *fs_;
            for (int i = 0; i < kSales; ++i) {
                try {
                    // Thread and round together make the id unique, so none of the 96 sales is
                    // taken for a repeat. Both lines sell p1, so each posting draws on the batches
                    // twice.
                    fs.createSale(sale("S" + std::to_string(t) + "-" + std::to_string(i), {line("p1", 1 + (i % 3)), line("p1", 2)}));
                } catch (...) {
                    ++failures;
                }
            }
        });
    for (auto& th : threads) th.join();
    // The totals below only mean something when every sale went through, so the test stops here
    // otherwise.
    ASSERT_EQ(failures, 0);

    // 24 + 24 = 48 units per thread, 384 over eight threads, which is less than the 500 in
    // batches.
    const double sold = kThreads * (4 * (1 + 2 + 3) + kSales * 2);  // 12 sales cycle 1,2,3 plus 2 each
    double left = 0;
    for (int i = 0; i < 20; ++i) left += remaining("b" + std::to_string(i));
    double costedFromBatches = 0, uncovered = 0;
    for (const auto& s : fs_->getSales())
        for (const auto& l : s.lineItems)
            for (const auto& slice : l.costBreakdown) (slice.batchId == "no_batch" ? uncovered : costedFromBatches) += slice.qty;
    // What the sales say they took must equal what the batches lost; a unit handed out twice would
    // make the two differ.
    EXPECT_DOUBLE_EQ(costedFromBatches, batchTotal - left);
    EXPECT_DOUBLE_EQ(costedFromBatches + uncovered, sold);
    // 500 - 384 = 116 remain, so no unit may have been costed as uncovered while batches still had
    // stock.
    EXPECT_DOUBLE_EQ(left, std::max(0.0, batchTotal - sold));
    EXPECT_EQ(stored("products", "p1")["godownStock"], 1000 - static_cast<std::int64_t>(sold));
}

// The screen, a retry and the synchroniser post one sale at once.
TEST_F(SalePostingTest, ConcurrentPostsOfOneSalePostItOnce) {
    twoBatches();
    putCustomer("c1", 0);
    const SalesModel s = sale("S1", {line("p1", 8)}, "owner", 0);
    std::atomic<int> posted{0};
    std::vector<std::thread> threads;
    // Losing threads must get false and not an exception, which would leave the thread and end the
    // process.
    for (int t = 0; t < 8; ++t) threads.emplace_back([&] { posted += fs_->createSale(s) ? 1 : 0; });
    for (auto& th : threads) th.join();
    // One winner alone isn't enough: the batch, stock, balance and daily count below must also
    // have moved a single time.
    EXPECT_EQ(posted, 1);
    EXPECT_DOUBLE_EQ(remaining("B"), 7);
    EXPECT_EQ(stored("products", "p1")["godownStock"], 92);
    EXPECT_DOUBLE_EQ(stored("customers", "c1")["outstandingBalance"].get<double>(), 800);
    EXPECT_EQ(stored("daily_stats", "B1_2025-03-05")["salesCount"], 1);
}

TEST_F(SalePostingTest, DeductStockFifoAndBatchQuery) {
    twoBatches();
    putBatch("E", "p1", "2024-01-01T00:00:00.000", 0, 1);  // empty: never listed
    // Sorted by date and not by insertion, as B was stored before A. E is the oldest but holds
    // nothing, so it is left out.
    EXPECT_EQ(idsOf(fs_->getStockBatches("p1")), (std::vector<std::string>{"A", "B"}));
    // The deduction is stored at once, without any sale: 5 from A and 1 from B leave B with 9,
    // which the next call starts from.
    const auto slices = fs_->deductStockFIFO("p1", 6);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].batchId, "A");
    EXPECT_DOUBLE_EQ(slices[1].qty, 1);
    EXPECT_DOUBLE_EQ(remaining("B"), 9);
    const auto more = fs_->deductStockFIFO("p1", 20);  // 11 beyond the batches, at the purchase price
    // 9 from B and 11 uncovered make up the 20; the empty A adds no slice of its own.
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[1].batchId, "no_batch");
    EXPECT_DOUBLE_EQ(more[1].qty, 11);
    EXPECT_DOUBLE_EQ(more[1].landedCostPerUnit, 90);
    EXPECT_TRUE(fs_->deductStockFIFO("p1", 0).empty());
}

TEST_F(SalePostingTest, UpdateSaleRewritesOnlyTheSale) {
    twoBatches();
    ASSERT_TRUE(fs_->createSale(sale("S1", {line("p1", 8)})));
    SalesModel edited = sale("S1", {line("p1", 3)});
    // The update must overwrite this with the current business.
    edited.businessId = "old";
    fs_->updateSale(edited);
    const Json s = stored("sales", "S1");
    EXPECT_EQ(s["businessId"], "B1");
    EXPECT_DOUBLE_EQ(s["lineItems"][0]["quantity"].get<double>(), 3);
    // Stock and batches keep the figures of the original 8 pieces, though the sale now says 3; an
    // edit does not post the difference.
    EXPECT_EQ(stored("products", "p1")["godownStock"], 92);
    EXPECT_DOUBLE_EQ(remaining("B"), 7);
    // One entry from the creation and one from the update.
    EXPECT_EQ(auditOf("S1").size(), 2u);
    // An unknown id is an error, so an update can't create a sale.
    EXPECT_THROW(fs_->updateSale(sale("nope", {})), DatabaseError);
}

}  // namespace
}  // namespace tallyvo::testing
