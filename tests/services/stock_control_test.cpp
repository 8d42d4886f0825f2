// Stock adjustment approval and rejection, and stock counting tasks.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "posting_test_support.h"

namespace tallyvo::testing {
namespace {

// Runs stock adjustments and counting tasks through the service and reads the stored documents
// back as JSON. An adjustment waits as pending until it is approved or rejected; approval adds the
// difference between its new and old figure to the product's current godown or van stock.
// Submitting a count completes the task and raises a pending adjustment for a known product whose
// count differs, and these go through the same approval. Helpers build the models, with a fixed id
// for the task, so a test must create the task or request before acting on it.
class StockControlTest : public PostingTest {
protected:
    // Stores the request with the old figure exactly as given, even if the product holds another
    // figure or does not exist. Tests rely on this to set up a stale count or a missing product.
    StockAdjustmentModel request(const std::string& id, std::int64_t oldStock, std::int64_t newStock,
                                 const std::string& type = "godown", const std::string& productId = "p1") {
        StockAdjustmentModel a;
        a.id = id;
        a.productId = productId;
        a.productName = "Product " + productId;
        a.oldStock = oldStock;
        a.newStock = newStock;
        a.type = type;
        a.reason = "count";
        a.adjustedBy = "Hari";
        a.updatedAt = DateTime::local(2025, 3, 1);
        fs_->createStockAdjustment(a);
        return a;
    }
    // The id is fixed at T1, so within one test each call describes the same task, and adjustments
    // raised from it have ids starting with "T1_".
    static StockCountingTaskModel task(const std::string& type = "godown",
                                       std::vector<std::string> categories = {"Rice", "Oil"}) {
        StockCountingTaskModel t;
        t.id = "T1";
        t.categories = std::move(categories);
        t.stockType = type;
        t.assignedToId = "keeper1";
        t.assignedToName = "Hari";
        t.createdBy = "Owner";
        t.createdAt = DateTime::local(2025, 3, 1);
        return t;
    }
    static StockCountEntry counted(const std::string& productId, std::int64_t qty) {
        return {productId, "Product " + productId, qty};
    }
    Json adjustment(const std::string& id) { return stored("stock_adjustments", id); }
    // An empty result means the call did not throw, so comparing with "" asserts success and
    // comparing with a message asserts that exact refusal.
    std::string errorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
};

// The counted correction is applied to the figure as it stands now: a sale
// of 2 made after counting 35 against a stored 40 is kept (38 - 5 = 33).
TEST_F(StockControlTest, ApprovalAppliesTheCountedCorrection) {
    putProduct("p1", 38, 7);
    const auto a = request("A1", 40, 35);
    fs_->approveStockAdjustment(a, "Owner");
    const Json p = stored("products", "p1");
    EXPECT_EQ(p["godownStock"], 33);
    EXPECT_EQ(p["vanStock"], 7);
    EXPECT_EQ(p["updatedAt"], "2025-03-05T12:00:00.000");
    const Json doc = adjustment("A1");
    EXPECT_EQ(doc["status"], "approved");
    EXPECT_EQ(doc["approvedBy"], "Owner");
    EXPECT_EQ(doc["approvedAt"], "2025-03-05T12:00:00.000");
    // Approval stamps approvedAt but leaves the time of the request itself, 1 March, as it was.
    EXPECT_EQ(doc["updatedAt"], "2025-03-01T00:00:00.000");

    // A van request moves only the van figure: 7 + (9 - 7) = 9, while the godown keeps its 33.
    fs_->approveStockAdjustment(request("A2", 7, 9, "van"), "Owner");
    EXPECT_EQ(stored("products", "p1")["vanStock"], 9);
    EXPECT_EQ(stored("products", "p1")["godownStock"], 33);

    // If the unknown type fell through to the godown, the difference of 99 would show there as
    // 132.
    fs_->approveStockAdjustment(request("A3", 1, 100, "shelf"), "Owner");  // unknown type moves nothing
    EXPECT_EQ(stored("products", "p1")["godownStock"], 33);
    EXPECT_EQ(adjustment("A3")["status"], "approved");
}

TEST_F(StockControlTest, RefusedApprovalsChangeNothing) {
    const auto gone = request("A1", 5, 4, "godown", "deleted");
    EXPECT_EQ(errorOf([&] { fs_->approveStockAdjustment(gone, "Owner"); }), "Product not found!");
    // The failed approval must not leave a decision behind: the request stays pending though no
    // stock could be moved.
    EXPECT_EQ(adjustment("A1")["status"], "pending");

    // Stock is counted in whole units, so a stored 4.5 must make the approval throw rather than be
    // rounded. Only the presence of a message is checked, not its wording.
    put("products", "real", {{"godownStock", 4.5}});
    const auto fractional = request("A2", 5, 4, "godown", "real");
    EXPECT_NE(errorOf([&] { fs_->approveStockAdjustment(fractional, "Owner"); }), "");
    EXPECT_EQ(adjustment("A2")["status"], "pending");

    StockAdjustmentModel missing;
    missing.id = "nope";
    EXPECT_EQ(errorOf([&] { fs_->approveStockAdjustment(missing, "Owner"); }), "Stock adjustment not found!");
}

TEST_F(StockControlTest, ADecidedAdjustmentIsNeverDecidedAgain) {
    putProduct("p1", 40);
    const auto a = request("A1", 40, 35);
    fs_->approveStockAdjustment(a, "Owner");
    // The model is the same one passed the first time and was never reloaded, so the refusal has
    // to come from the stored status.
    EXPECT_EQ(errorOf([&] { fs_->approveStockAdjustment(a, "Owner"); }), "Stock adjustment is already approved!");
    EXPECT_EQ(errorOf([&] { fs_->rejectStockAdjustment("A1", "Acc", "late"); }), "Stock adjustment is already approved!");
    // Applying the difference of -5 a second time would leave 30.
    EXPECT_EQ(stored("products", "p1")["godownStock"], 35);
    EXPECT_EQ(adjustment("A1")["status"], "approved");

    request("A2", 35, 30);
    fs_->rejectStockAdjustment("A2", "Acc", "No reason provided");
    const Json r = adjustment("A2");
    EXPECT_EQ(r["status"], "rejected");
    // A rejection records who decided and when in the same approvedBy and approvedAt fields that
    // an approval uses.
    EXPECT_EQ(r["approvedBy"], "Acc");
    EXPECT_EQ(r["approvedAt"], "2025-03-05T12:00:00.000");
    EXPECT_EQ(r["rejectionReason"], "No reason provided");
    EXPECT_EQ(errorOf([&] {
                  // Only the id is filled in, which shows that the stored rejection decides the
                  // outcome and not what the caller's model says.
                  StockAdjustmentModel again;
                  again.id = "A2";
                  fs_->approveStockAdjustment(again, "Owner");
              }),
              "Stock adjustment is already rejected!");
    EXPECT_EQ(stored("products", "p1")["godownStock"], 35);
}

TEST_F(StockControlTest, ConcurrentApprovalsApplyOnce) {
    putProduct("p1", 40);
    const auto a = request("A1", 40, 35);
    // A second database object on the same directory, with its own service, so applying once
    // cannot depend on a lock held inside a single service object.
    SqliteDocumentDatabase otherDevice(dir_.path().toStdString(), "testdb");
    FirestoreService otherFs(otherDevice, session_);
    std::atomic<int> approved{0};
    std::vector<std::thread> threads;
    // Even numbers use the fixture's service and odd ones the other, four threads each. The loop
    // variable is captured by value because it changes while the threads run.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Losing threads are expected to throw, and an exception leaving a thread function
            // would end the whole process.
            try {
                (t % 2 ? otherFs : *fs_).approveStockAdjustment(a, "Owner");
                ++approved;
            } catch (const std::exception&) {
            }
        });
    // All threads must finish before the counter and the stock are read, and before the locals
    // they hold by reference go away.
    for (auto& th : threads) th.join();
    EXPECT_EQ(approved, 1);
    EXPECT_EQ(stored("products", "p1")["godownStock"], 35);
}

TEST_F(StockControlTest, CountingTaskLifeAndNotice) {
    fs_->createStockCountingTask(task());
    Json t = stored("stock_counting_tasks", "T1");
    EXPECT_EQ(t["businessId"], "B1");
    EXPECT_FALSE(t.contains("updatedAt"));
    auto sent = notices_.sent();
    // Stops the test here if the notice is missing, since the next lines index into the list.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, "keeper1");
    EXPECT_EQ(sent[0].title, "Stock Counting Task Assigned");
    EXPECT_EQ(sent[0].body, "Count Rice, Oil stock (GODOWN)");
    EXPECT_EQ(sent[0].category, "stockCounting");
    // The data joins categories with a bare comma, while the text shown to the user puts a space
    // after it.
    EXPECT_EQ(sent[0].data, (Json{{"taskId", "T1"}, {"categories", "Rice,Oil"}, {"stockType", "godown"}}));

    fs_->createStockCountingTask(task("van", {"Rice"}));
    sent = notices_.sent();
    EXPECT_EQ(sent[1].body, "Count Rice stock (VAN)");
    EXPECT_EQ(sent[1].data["categories"], "Rice");

    fs_->startStockCountingTask("T1");
    EXPECT_EQ(stored("stock_counting_tasks", "T1")["status"], "inProgress");
    // Starting an unknown task throws, unlike starting a completed one, which passes without
    // effect.
    EXPECT_THROW(fs_->startStockCountingTask("nope"), DatabaseError);
}

TEST_F(StockControlTest, SubmittedCountRaisesAdjustmentsForDifferences) {
    putProduct("A", 10);
    putProduct("B", 5);
    fs_->createStockCountingTask(task());
    // One entry for each outcome: A matches its stored 10, B is 7 against 5, and C has no product.
    // Only B gets an adjustment, yet all three entries are kept on the task.
    fs_->submitStockCounting(task(), {counted("A", 10), counted("B", 7), counted("C", 3)}, "Hari");

    const Json t = stored("stock_counting_tasks", "T1");
    EXPECT_EQ(t["status"], "completed");
    EXPECT_EQ(t["completedAt"], "2025-03-05T12:00:00.000");
    EXPECT_EQ(t["entries"].size(), 3u);
    EXPECT_FALSE(db_->collection("stock_adjustments").doc("T1_A").get().exists());
    EXPECT_FALSE(db_->collection("stock_adjustments").doc("T1_C").get().exists());
    const Json b = adjustment("T1_B");
    EXPECT_EQ(b["businessId"], "B1");
    EXPECT_EQ(b["oldStock"], 5);
    EXPECT_EQ(b["newStock"], 7);
    EXPECT_EQ(b["status"], "pending");
    EXPECT_EQ(b["type"], "godown");
    EXPECT_EQ(b["reason"], "Stock counting task: Rice, Oil");
    EXPECT_EQ(b["adjustedBy"], "Hari");
    EXPECT_EQ(idsOf(fs_->getPendingStockAdjustments()), (std::vector<std::string>{"T1_B"}));
    // Submitting moves no stock; B stays at 5 until its adjustment is approved.
    EXPECT_EQ(stored("products", "B")["godownStock"], 5);
}

// A completed task is never written again: a retry of the stored entries
// passes quietly, any other count is refused, and no decided adjustment
// turns pending again.
TEST_F(StockControlTest, ACompletedCountIsNotSubmittedAgain) {
    putProduct("A", 10);
    putProduct("B", 5);
    fs_->createStockCountingTask(task());
    const std::vector<StockCountEntry> first{counted("A", 9), counted("B", 7)};
    fs_->submitStockCounting(task(), first, "Hari");
    StockAdjustmentModel decided;
    decided.id = "T1_A";  // the approval works from the stored request
    fs_->approveStockAdjustment(decided, "Owner");
    // 10 + (9 - 10) = 9. The later checks need this decided state, so the test stops if it was not
    // reached.
    ASSERT_EQ(stored("products", "A")["godownStock"], 9);
    // Whole documents are kept for comparison, so a retry that changed any field, even a
    // timestamp, would be noticed.
    const Json taskBefore = stored("stock_counting_tasks", "T1");
    const Json pendingBefore = adjustment("T1_B");

    EXPECT_EQ(errorOf([&] { fs_->submitStockCounting(task(), {counted("A", 8), counted("B", 8)}, "Hari"); }),
              "This count was already submitted");
    EXPECT_EQ(errorOf([&] { fs_->submitStockCounting(task(), first, "Hari"); }), "");  // the same count again
    EXPECT_EQ(stored("stock_counting_tasks", "T1"), taskBefore);
    EXPECT_EQ(adjustment("T1_A")["status"], "approved");
    EXPECT_EQ(adjustment("T1_A")["newStock"], 9);
    EXPECT_EQ(adjustment("T1_B"), pendingBefore);
    EXPECT_EQ(stored("products", "A")["godownStock"], 9);

    EXPECT_EQ(errorOf([&] {
                  StockCountingTaskModel gone = task();
                  gone.id = "T9";
                  fs_->submitStockCounting(gone, first, "Hari");
              }),
              "Counting task not found!");
}

TEST_F(StockControlTest, VanCountsCompareWithTheVanFigure) {
    // The godown holds 4 and the van 6. A count of 6 compared with the godown figure would wrongly
    // raise an adjustment.
    putProduct("V", 4, 6);
    fs_->createStockCountingTask(task("van"));
    fs_->submitStockCounting(task("van"), {counted("V", 6)}, "Hari");
    EXPECT_FALSE(db_->collection("stock_adjustments").doc("T1_V").get().exists());
}

TEST_F(StockControlTest, StartingMovesOnlyAPendingTask) {
    putProduct("A", 10);
    fs_->createStockCountingTask(task());
    // Submitting does not require the task to have been started; it goes from pending straight to
    // completed.
    fs_->submitStockCounting(task(), {counted("A", 10)}, "Hari");
    fs_->startStockCountingTask("T1");
    EXPECT_EQ(stored("stock_counting_tasks", "T1")["status"], "completed");
}

// The request records the figure stored when it is written, so its approval
// takes the sale made after loading the products off once only.
TEST_F(StockControlTest, ARequestRecordsTheStockAfterASaleAndItsApprovalKeepsTheSale) {
    putProduct("p1", 40, 7);
    putCustomer("c1", 0);
    StockAdjustmentModel a;  // as the form loaded the product: 40 in the godown
    a.id = "R1";
    a.productId = "p1";
    a.productName = "Product p1";
    a.oldStock = 40;
    a.newStock = 30;  // 10 found broken on the shelf
    a.type = "godown";
    a.updatedAt = DateTime::local(2025, 3, 5, 11, 0);
    ASSERT_TRUE(fs_->createSale(sale("S1", {line("p1", 5)})));
    ASSERT_EQ(stored("products", "p1")["godownStock"], 35);

    // The stale 40 is replaced by the stored 35, so the difference becomes 30 - 35 = -5. Keeping
    // 40 would give -10, and approval would end at 25, taking the sale of 5 off twice.
    const StockAdjustmentModel written = fs_->requestStockAdjustment(a);
    EXPECT_EQ(written.oldStock, 35);
    EXPECT_EQ(adjustment("R1")["oldStock"], 35);
    EXPECT_EQ(adjustment("R1")["businessId"], "B1");
    EXPECT_EQ(adjustment("R1")["status"], "pending");
    EXPECT_EQ(stored("products", "p1")["godownStock"], 35);  // a request moves nothing

    fs_->approveStockAdjustment(written, "Owner");
    EXPECT_EQ(stored("products", "p1")["godownStock"], 30);

    a.id = "R2";
    a.type = "van";
    a.newStock = 2;
    // The model still carries an old stock of 40, but the van figure of 7 is what gets recorded
    // for this type.
    EXPECT_EQ(fs_->requestStockAdjustment(a).oldStock, 7);
    a.id = "R3";
    a.productId = "gone";
    EXPECT_EQ(errorOf([&] { fs_->requestStockAdjustment(a); }), "Product not found!");
    // The refusal comes without leaving a request document behind.
    EXPECT_FALSE(db_->collection("stock_adjustments").doc("R3").get().exists());
}

}  // namespace
}  // namespace tallyvo::testing
