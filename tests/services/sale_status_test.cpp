// An invoice's status follows what money settles: what a return takes back
// is kept on the sale and is no payment, so a sale its return settled reads
// "RETURNED", never "PAID", and one a return paid part of stays unpaid.

#include <gtest/gtest.h>

#include <string>

#include "posting_test_support.h"
#include "utils/debt_settlement.h"

namespace tallyvo::testing {
namespace {

class SaleStatusTest : public PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        putProduct("p1", 100);
    }
    // Each case its own customer and sale: 10 of p1 at 100 on credit, 1,000 owed.
    void sellOnCredit(const std::string& n) {
        putCustomer("c" + n, 0);
        SalesModel s = sale("S" + n, {line("p1", 10, 100)}, "owner", 0);
        s.customerId = "c" + n;
        ASSERT_TRUE(fs_->createSale(s));
    }
    void giveBack(const std::string& n, std::int64_t quantity, const std::string& method) {
        SalesReturnModel r;
        r.id = "T" + n;
        r.returnNumber = "RET-" + n;
        r.originalSaleId = "S" + n;
        r.originalInvoiceNumber = "LOCAL-S" + n;
        r.customerId = "c" + n;
        r.customerName = "Shop One";
        r.returnReason = "damaged";
        r.refundMethod = method;
        r.createdByUserId = "u1";
        r.createdByRole = "owner";
        r.returnDate = r.createdAt = DateTime::local(2025, 3, 5, 11, 0);
        ReturnLineItem l;
        l.productId = "p1";
        l.productName = "Product p1";
        l.quantity = quantity;
        l.unitPrice = 100;
        l.returnAmount = static_cast<double>(quantity) * 100;
        l.sellingUnit = "pcs";
        r.lineItems = {l};
        r.totalReturnAmount = l.returnAmount;
        ASSERT_TRUE(fs_->createSalesReturn(r));
    }
    void pay(const std::string& n, double amount) {
        ASSERT_TRUE(fs_->createReceipt(receipt("R" + n, amount, DateTime::local(2025, 3, 5, 10, 30), "c" + n)));
    }
};

TEST_F(SaleStatusTest, TheStatusFollowsMoneyAndAReturnIsNone) {
    struct Case {
        const char* name;
        std::int64_t back;    // units returned
        const char* method;   // how the return is refunded
        double paid;          // a receipt before it
        const char* stored;   // the status the books keep (open bills are credit or partial)
        const char* shown;
        double owed;
    };
    const Case cases[] = {
        {"returned whole, credited", 10, "adjust_balance", 0, "paid", "RETURNED", 0},
        {"part returned, credited: still nothing paid", 4, "adjust_balance", 0, "credit", "CREDIT", 600},
        {"part paid, the rest returned: money paid what was left", 7, "adjust_balance", 300, "paid", "PAID", 0},
        {"part paid, part returned", 2, "adjust_balance", 300, "partial", "PARTIAL", 500},
        {"returned whole for cash: the books still say it is owed", 10, "cash", 0, "credit", "CREDIT", 1000},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = std::to_string(++i);
        sellOnCredit(n);
        if (c.paid > 0) pay(n, c.paid);
        giveBack(n, c.back, c.method);
        const Json stored = this->stored("sales", "S" + n);
        EXPECT_EQ(stored["paymentStatus"], c.stored);
        EXPECT_DOUBLE_EQ(stored["owedAmount"].get<double>(), c.owed);
        EXPECT_DOUBLE_EQ(stored["returnedAmount"].get<double>(), static_cast<double>(c.back) * 100);
        EXPECT_EQ(settlement::statusLabel(*fs_->getSaleById("S" + n)), c.shown);
    }
}

TEST_F(SaleStatusTest, NoSaleArrivesWithAReturnAlreadyTakenOff) {
    putCustomer("c1", 0);
    SalesModel s = sale("S1", {line("p1", 10, 100)}, "owner", 1000);
    s.returnedAmount = 1000;  // would read "RETURNED" though nothing came back
    ASSERT_TRUE(fs_->createSale(s));
    EXPECT_FALSE(stored("sales", "S1").contains("returnedAmount"));
    EXPECT_EQ(settlement::statusLabel(*fs_->getSaleById("S1")), "PAID");
}

}  // namespace
}  // namespace tallyvo::testing
