// Receipts and supplier payments: the balance falls with the payment in one
// transaction (paid beyond it stays an advance, below 0), and one payment id
// posts once.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "posting_test_support.h"

namespace tallyvo::testing {
namespace {

class PaymentPostingTest : public PostingTest {
protected:
    // The payment goes to sup1, the supplier putSupplier() stores. Its time of 9:00 differs from
    // the 12:00 that the postings stamp, so the two can't be confused in a check.
    static SupplierPaymentModel payment(const std::string& id, double amount) {
        SupplierPaymentModel p;
        p.id = id;
        p.supplierId = "sup1";
        p.supplierName = "Wholesaler";
        p.amount = amount;
        p.paymentDate = DateTime::local(2025, 3, 5, 9, 0);
        p.createdAt = p.paymentDate;
        return p;
    }
    // The balance is raw Json so that a test can store null, a whole number or a fraction. The
    // January updatedAt makes the stamp of a later posting visible.
    void putSupplier(Json balance) {
        put("suppliers", "sup1", {{"id", "sup1"}, {"businessId", "B1"}, {"name", "Wholesaler"},
                                  {"outstandingBalance", balance}, {"updatedAt", "2025-01-01T00:00:00.000"}});
    }
};

// Paid beyond what is owed stays as an advance: the balance goes below 0.
TEST_F(PaymentPostingTest, BalancesFallByThePaymentAndAnAdvanceStays) {
    // The balances are Json because the stored type matters as well as the value: 1000 goes in as
    // an integer and 700.0 comes out as a floating number.
    struct Case {
        const char* label;
        Json before;
        double amount;
        Json after;
    };
    // A stored null counts as 0, so paying 50 gives -50. Nothing is clamped at 0: 200 less 500 is
    // -300.
    const std::vector<Case> cases = {
        {"owing 1000 pays 300", 1000, 300, 700.0},
        {"owing 200 pays 500", 200, 500, -300.0},
        {"owing exactly the amount", 250.5, 250.5, 0.0},
        {"no stored balance", nullptr, 50, -50.0},
        {"owed nothing, paid 100,000 ahead", 0, 100000, -100000.0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new id for every case, since a payment id that was already posted would not post
        // again.
        const std::string id = std::to_string(++n);
        // Overwrites the same customer, which resets the balance the previous case left.
        putCustomer("c1", c.before);
        ASSERT_TRUE(fs_->createReceipt(receipt("R" + id, c.amount)));
        const Json customer = stored("customers", "c1");
        EXPECT_EQ(customer["outstandingBalance"], c.after);
        // Json compares 700 and 700.0 as equal, so the type needs a check of its own.
        EXPECT_EQ(customer["outstandingBalance"].is_number_integer(), c.after.is_number_integer());
        EXPECT_EQ(customer["updatedAt"], "2025-03-05T12:00:00.000");

        putSupplier(c.before);
        ASSERT_TRUE(fs_->createSupplierPayment(payment("P" + id, c.amount)));
        EXPECT_EQ(stored("suppliers", "sup1")["outstandingBalance"], c.after);
        EXPECT_EQ(stored("suppliers", "sup1")["outstandingBalance"].is_number_integer(), c.after.is_number_integer());
    }
}

// A customer owing 100 at February's end pays 400 in March; the firm pays a
// supplier it owed nothing 100,000 ahead. The advances stay on every figure,
// and the closed February still shows what each owed then.
TEST_F(PaymentPostingTest, AnAdvanceStaysOnTheBalanceAndTheClosedMonth) {
    putCustomer("c1", 100);
    // The calculated balance starts from openingBalance and never looks at the stored
    // outstandingBalance, so both must say 100 for the two figures to agree later.
    db_->collection("customers").doc("c1").update(Json{{"openingBalance", 100}, {"isActive", true}});
    putSupplier(0);
    // putSupplier() writes no createdAt. This one places the supplier before the end of February,
    // the first month closed below.
    db_->collection("suppliers").doc("sup1").update(Json{{"createdAt", "2025-01-01T00:00:00.000"}});
    ASSERT_TRUE(fs_->createReceipt(receipt("R1", 400)));
    ASSERT_TRUE(fs_->createSupplierPayment(payment("P1", 100000)));

    EXPECT_DOUBLE_EQ(stored("customers", "c1")["outstandingBalance"].get<double>(), -300);
    // Built from the records, 100 opening less 400 received, this must meet the stored balance of
    // -300.
    EXPECT_DOUBLE_EQ(fs_->calculateCustomerBalance("c1"), -300);
    EXPECT_DOUBLE_EQ(fs_->getSupplier("sup1")->outstandingBalance, -100000);

    // February is closed after the March payments were posted, so copying the current balances
    // would be wrong: it has to show 100 and 0, not -300 and -100000.
    const MonthlyClosing february = fs_->closeMonth(2025, 2);
    EXPECT_EQ(february.customerBalances, (RealMap{{"c1", 100.0}}));
    EXPECT_EQ(february.supplierBalances, (RealMap{{"sup1", 0.0}}));
    // March includes the payments, so its figures equal the current balances.
    const MonthlyClosing march = fs_->closeMonth(2025, 3);
    EXPECT_EQ(march.customerBalances, (RealMap{{"c1", -300.0}}));
    EXPECT_EQ(march.supplierBalances, (RealMap{{"sup1", -100000.0}}));
}

TEST_F(PaymentPostingTest, ReceiptIsStampedAndOwnersAreTold) {
    putCustomer("c1", 1000);
    // The notice takes the collector's name from this record.
    put("users", "s1", {{"id", "s1"}, {"businessId", "B1"}, {"name", "Ram Prasad"}, {"role", "salesman"}});
    ASSERT_TRUE(fs_->createReceipt(receipt("R1", 300.5)));
    const Json r = stored("receipts", "R1");
    EXPECT_EQ(r["businessId"], "B1");
    EXPECT_EQ(r["updatedAt"], "2025-03-05T12:00:00.000");
    const auto sent = notices_.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, "owner");
    EXPECT_EQ(sent[0].title, "Payment Received");
    // The notice rounds to whole rupees, 300.5 to 301, while the audit entry below keeps the exact
    // amount.
    EXPECT_EQ(sent[0].body, "Ram Prasad collected Rs.301 from Customer c1");  // as their records name them
    EXPECT_EQ(sent[0].category, "receipt");
    EXPECT_EQ(sent[0].data["receiptId"], "R1");
    const auto audit = auditOf("R1");
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0][0], "created");
    EXPECT_EQ(audit[0][1], "receipt");
    EXPECT_EQ(audit[0][3], "Amount: 300.5");
}

// A missing customer doesn't stop the receipt: it is stored and announced, but no customer
// document is created to carry a balance. The direct balance writes throw in the same situation.
TEST_F(PaymentPostingTest, ReceiptForAMissingCustomerIsStoredAlone) {
    ASSERT_TRUE(fs_->createReceipt(receipt("R1", 100, DateTime::local(2025, 3, 5, 9, 0), "ghost")));
    EXPECT_TRUE(db_->collection("receipts").doc("R1").get().exists());
    EXPECT_FALSE(db_->collection("customers").doc("ghost").get().exists());
    EXPECT_EQ(notices_.sent().size(), 1u);
}

// Supplier payments differ from receipts in two ways: the payment document gets no updatedAt,
// though the supplier does, and no notice goes out.
TEST_F(PaymentPostingTest, SupplierPaymentHasNoTimeStampAndIsAudited) {
    putSupplier(1000);
    ASSERT_TRUE(fs_->createSupplierPayment(payment("P1", 500)));
    const Json p = stored("supplier_payments", "P1");
    EXPECT_EQ(p["businessId"], "B1");
    EXPECT_FALSE(p.contains("updatedAt"));
    EXPECT_EQ(stored("suppliers", "sup1")["updatedAt"], "2025-03-05T12:00:00.000");
    EXPECT_EQ(auditOf("P1"),
              (std::vector<std::vector<std::string>>{{"created", "supplier_payment", "Wholesaler", "Amount: 500.0"}}));
    EXPECT_TRUE(notices_.sent().empty());
}

// Eight threads post the same two ids. A repeated posting returns false instead of throwing, so
// the sums of the results tell how many went through.
TEST_F(PaymentPostingTest, OnePaymentIdPostsOnceEvenAtOnce) {
    putCustomer("c1", 1000);
    putSupplier(1000);
    std::atomic<int> receipts{0}, payments{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            receipts += fs_->createReceipt(receipt("R1", 100)) ? 1 : 0;
            payments += fs_->createSupplierPayment(payment("P1", 100)) ? 1 : 0;
        });
    // All threads must have ended before the counters and balances are read.
    for (auto& th : threads) th.join();
    EXPECT_EQ(receipts, 1);
    EXPECT_EQ(payments, 1);
    // One payment of 100 comes off the 1000; eight would have left 200.
    EXPECT_EQ(stored("customers", "c1")["outstandingBalance"], 900.0);
    EXPECT_EQ(stored("suppliers", "sup1")["outstandingBalance"], 900.0);
    // The notice and the audit entry belong to the posting that went through, not to each attempt.
    EXPECT_EQ(notices_.sent().size(), 1u);
    EXPECT_EQ(auditOf("P1").size(), 1u);
}

// Receipts of one customer from several devices at once all count.
TEST_F(PaymentPostingTest, ConcurrentReceiptsLoseNoUpdate) {
    putCustomer("c1", 10000);
    // A second database object on the same directory and name, so the postings compete through the
    // stored data and not just within one object.
    SqliteDocumentDatabase otherDevice(dir_.path().toStdString(), "testdb");
    FirestoreService otherFs(otherDevice, session_);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Thread and index together make 80 distinct ids, so none is dropped as a repeat. Odd
            // threads post through the other device, even ones through fs_.
            for (int i = 0; i < 10; ++i)
                (t % 2 ? otherFs : *fs_).createReceipt(receipt("R" + std::to_string(t) + "-" + std::to_string(i), 25));
        });
    for (auto& th : threads) th.join();
    // 80 receipts of 25 take off 2000 and leave 8000. An update overwritten by another would leave
    // more.
    EXPECT_DOUBLE_EQ(stored("customers", "c1")["outstandingBalance"].get<double>(), 10000 - 80 * 25);
}

TEST_F(PaymentPostingTest, CalculatedBalanceFromTheRecords) {
    // No outstandingBalance is stored, so the result can come only from the opening balance and
    // the records.
    put("customers", "c1", {{"id", "c1"}, {"name", "Shop"}, {"phone", "1"}, {"openingBalance", 500},
                            {"createdBySalesmanId", "s1"}, {"createdAt", "2025-01-01T00:00:00.000"},
                            {"updatedAt", "2025-01-01T00:00:00.000"}});
    for (auto [id, credit] : {std::pair{"S1", 300.0}, std::pair{"S2", 200.0}}) {
        SalesModel s = sale(id, {});
        s.creditAmount = credit;
        Json m = s.toJson();
        m["businessId"] = "other";  // read without a business condition
        put("sales", id, m);
    }
    put("receipts", "R1", receipt("R1", 100).toJson());
    // 500 opening plus 300 and 200 on credit, less 100 received.
    EXPECT_DOUBLE_EQ(fs_->calculateCustomerBalance("c1"), 900);
    put("receipts", "R2", receipt("R2", 2000).toJson());
    // The second receipt takes off 2000 more, and the result may go below 0.
    EXPECT_DOUBLE_EQ(fs_->calculateCustomerBalance("c1"), -1100);
    db_->setUnavailable(true);
    // A caller can't tell this 0 from a settled account or from an unknown customer, which also
    // gives 0.
    EXPECT_DOUBLE_EQ(fs_->calculateCustomerBalance("c1"), 0);  // a failed read: logged, 0
    db_->setUnavailable(false);
    EXPECT_DOUBLE_EQ(fs_->calculateCustomerBalance("nobody"), 0);
    // A credit that is no number adds nothing; the other records still count.
    put("sales", "S3", {{"customerId", "c1"}, {"creditAmount", "lots"}});
    // A sale with no credit field at all is treated like one whose credit is text.
    put("sales", "S4", {{"customerId", "c1"}});
    EXPECT_DOUBLE_EQ(fs_->calculateCustomerBalance("c1"), -1100);
    db_->setUnavailable(true);
    EXPECT_DOUBLE_EQ(fs_->calculateCustomerBalance("c1"), 0);  // a failed read: logged, 0
    db_->setUnavailable(false);
}

// The increment calls add to what is stored and the update call replaces it, so the balance goes
// from 100 to 150.5 and then to 20, not 170.5.
TEST_F(PaymentPostingTest, BalanceAndStockWritesAbsoluteAndIncrement) {
    putCustomer("c1", 100);
    fs_->incrementCustomerBalance("c1", 50.5);
    EXPECT_DOUBLE_EQ(stored("customers", "c1")["outstandingBalance"].get<double>(), 150.5);
    fs_->updateCustomerBalance("c1", 20);
    EXPECT_DOUBLE_EQ(stored("customers", "c1")["outstandingBalance"].get<double>(), 20);
    // Neither call creates a missing customer; both throw.
    EXPECT_THROW(fs_->incrementCustomerBalance("ghost", 1), DatabaseError);
    EXPECT_THROW(fs_->updateCustomerBalance("ghost", 1), DatabaseError);

    putProduct("p1", 10, 4);
    // The amounts are godown first, van second: 10 and 4 become 7 and 7 as three pieces move to
    // the van.
    fs_->incrementProductStock("p1", -3, 3);
    // This overload works inside the caller's transaction. One piece goes back, which leaves 8 and
    // 6.
    db_->runTransaction([&](Transaction& t) { fs_->incrementProductStock(t, "p1", 1, -1); });
    const Json p = stored("products", "p1");
    EXPECT_EQ(p["godownStock"], 8);
    EXPECT_EQ(p["vanStock"], 6);
    EXPECT_EQ(p["updatedAt"], "2025-03-05T12:00:00.000");
    EXPECT_THROW(fs_->incrementProductStock("ghost", 1, 0), DatabaseError);
}

}  // namespace
}  // namespace tallyvo::testing
