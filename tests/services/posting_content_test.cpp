// The postings refuse content no honest screen makes, on the embedded
// database as on the server: each refusal names the field and changes
// nothing.

#include <gtest/gtest.h>

#include <functional>

#include "posting_test_support.h"
#include "services/service_error.h"

namespace tallyvo::testing {
namespace {

class PostingContentTest : public PostingTest {
protected:
    // The refusals and sums below depend on these figures: 3 pieces of p1 in the godown, none in
    // the van, and a customer owing 100.
    void SetUp() override {
        PostingTest::SetUp();
        putProduct("p1", 3, 0);
        putBatch("A", "p1", "2025-01-01T00:00:00.000", 5, 10);
        putCustomer("c1", 100.0);
        // With the counter at 2, INV-0002 counts as handed out and INV-0003 does not.
        put("counters", "invoice_B1", {{"current", 2}});
    }

    // Everything a posting could move.
    std::vector<Json> everything() {
        std::vector<Json> out;
        for (const char* c : {"products", "stock_batches", "customers", "sales", "receipts", "sales_returns",
                              "purchases", "expenses", "daily_stats", "counters", "trips", "van_transactions"}) {
            const QuerySnapshot docs = db_->collection(c).get();
            // The path goes in beside the data, so a document that was added, removed or changed
            // makes the two lists differ.
            for (const auto& d : docs.docs()) out.push_back(Json::array({d.path(), d.data()}));
        }
        return out;
    }
};

// Works on its own copy, so it can wrap a freshly built sale inside a call.
SalesModel withInvoice(SalesModel s, std::string invoice) {
    s.invoiceNumber = std::move(invoice);
    return s;
}

TEST_F(PostingContentTest, ForgedContentIsRefusedByNameAndChangesNothing) {
    // Each case holds a posting and the exact refusal it must meet. All of them run against the
    // same stored data, which works because a refused posting leaves nothing behind.
    struct Case {
        const char* what;
        std::function<void(FirestoreService&)> post;
        const char* refusal;
    };
    // Every attempt uses the id S1. That is no repeat, since none of the earlier ones was stored.
    const auto one = [](double quantity, double price = 100) { return sale("S1", {line("p1", quantity, price)}); };
    ExpenseModel expense;
    expense.id = "E1";
    expense.amount = 0;
    expense.date = DateTime::local(2025, 3, 5);
    ReceiptModel receipt;
    receipt.id = "R1";
    receipt.customerId = "c1";
    receipt.amount = -300;
    // The case with the missing product also carries a good line for p1, which shows that one bad
    // line refuses the whole sale and leaves the other line's stock alone.
    const std::vector<Case> cases = {
        {"2.7 pieces", [&](auto& fs) { fs.createSale(one(2.7)); }, "Quantity of Product p1 must be a whole number of pcs"},
        {"nothing sold", [&](auto& fs) { fs.createSale(one(0)); }, "Quantity of Product p1 must be greater than 0"},
        {"no lines", [&](auto& fs) { fs.createSale(sale("S1", {})); }, "A sale needs at least one item"},
        {"a line of a product that is gone", [&](auto& fs) { fs.createSale(sale("S1", {line("gone", 2), line("p1", 1)})); },
         "Product not found: Product gone"},
        {"5 from a godown of 3", [&](auto& fs) { fs.createSale(one(5)); },
         "Insufficient stock! Godown has only 3 pcs of Product p1 available."},
        {"a salesman's sale with nothing in his van", [&](auto& fs) { fs.createSale(sale("S1", {line("p1", 1)}, "salesman")); },
         "Insufficient stock! Van has only 0 pcs of Product p1 available."},
        {"a price of 0", [&](auto& fs) { fs.createSale(one(1, 0)); }, "Price of Product p1 must be greater than 0"},
        {"INV-0003 before the counter gave it", [&](auto& fs) { fs.createSale(withInvoice(one(1), "INV-0003")); },
         "Invoice number INV-0003 was not issued"},
        {"a receipt of Rs.-300", [&](auto& fs) { fs.createReceipt(receipt); }, "Amount must be greater than 0"},
        {"an expense of Rs.0", [&](auto& fs) { fs.createExpense(expense); }, "Amount must be greater than 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = everything();
        try {
            c.post(*fs_);
            // Records the failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const ServiceError& e) {
            // The full text is compared, so rewording a refusal in the service means changing it
            // here too.
            EXPECT_EQ(std::string(e.what()), c.refusal);
        }
        EXPECT_EQ(everything(), before);
    }
}

TEST_F(PostingContentTest, AnHonestSaleStoresTheFiguresItsLinesGive) {
    // Two pieces, Rs.20 off: 180, of which 50 in cash; a counter number handed out.
    SalesModel s = withInvoice(sale("S1", {line("p1", 2)}, "owner", 50), "INV-0002");
    s.lineItems[0].discount = 20;
    s.totalAmount = 180;
    s.creditAmount = 130;
    // Deliberately at odds with the lines: 50 paid out of 180 is stored as partial.
    s.paymentStatus = PaymentStatus::paid;  // what the lines say wins
    ASSERT_TRUE(fs_->createSale(s));
    // The local name hides the fixture's stored(), which is why the calls here go through this->.
    const Json stored = this->stored("sales", "S1");
    EXPECT_EQ(stored["paymentStatus"], "partial");
    EXPECT_EQ(stored["totalAmount"], 180.0);
    EXPECT_EQ(this->stored("products", "p1")["godownStock"], 1);
    // The 100 already owed plus the 130 on credit.
    EXPECT_EQ(this->stored("customers", "c1")["outstandingBalance"], 230.0);
    // Another sale may not take the same number.
    EXPECT_THROW(fs_->createSale(withInvoice(sale("S2", {line("p1", 1)}), "INV-0002")), ServiceError);
}

}  // namespace
}  // namespace tallyvo::testing
