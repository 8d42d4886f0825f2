// A receipt raises the paid share of the commissions of the sales its money
// reaches (the sales it names, then the oldest debt), by the commission rule
// applied to everything settled on the sale so far, in its own posting; a
// return credited to the balance settles its sale too.

#include <gtest/gtest.h>

#include "posting_test_support.h"

namespace tallyvo::testing {
namespace {

class ReceiptCommissionTest : public PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        putProduct("p1", 100, 100, 100, 90);  // margin 10: earns
        putProduct("p2", 0, 100, 100, 95);  // margin 5: earns nothing
        putCustomer("c1", 0);
        // His van, loaded before the month's sales.
        for (const char* product : {"p1", "p2"})
            put("van_transactions", std::string("load-") + product,
                {{"id", std::string("load-") + product}, {"businessId", "B1"}, {"type", "loading"},
                 {"salesmanId", "s1"}, {"salesmanName", "Ram"}, {"transactionDate", "2025-02-01T08:00:00.000"},
                 {"items", Json::array({{{"productId", product}, {"productName", product}, {"productNameNepali", ""},
                                         {"quantity", 100}}})},
                 {"createdBy", "sk1"}, {"createdAt", "2025-02-01T08:00:00.000"}});
    }
    // A salesman's sale on credit (cash at the sale as given) on a day of March.
    void sell(const std::string& id, int day, std::vector<SalesLineItem> lines, double cash = 0,
              const std::string& role = "salesman") {
        SalesModel s = sale(id, std::move(lines), role, cash);
        s.saleDate = DateTime::local(2025, 3, day, 10, 0);
        s.paymentStatus = cash <= 0 ? PaymentStatus::credit : cash < s.totalAmount ? PaymentStatus::partial
                                                                                  : PaymentStatus::paid;
        ASSERT_TRUE(fs_->createSale(s));
    }
    bool receive(const std::string& id, double amount, std::vector<std::string> linked = {}) {
        ReceiptModel r = receipt(id, amount, DateTime::local(2025, 3, 5, 11, 0));
        r.linkedSaleIds = std::move(linked);
        return fs_->createReceipt(r);
    }
    Json commissionOf(const std::string& saleId) {
        const auto snap = db_->collection("commissions").where("salesId", "==", saleId).get();
        return snap.size() == 1 ? snap.docs().front().data() : Json();
    }
    void expectCommission(const std::string& saleId, double paid, double pending, const char* status) {
        SCOPED_TRACE(saleId);
        const Json c = commissionOf(saleId);
        ASSERT_TRUE(c.is_object());
        EXPECT_NEAR(c["paidCommission"].get<double>(), paid, 1e-9);
        EXPECT_NEAR(c["pendingCommission"].get<double>(), pending, 1e-9);
        EXPECT_EQ(c["status"], status);
    }
};

TEST_F(ReceiptCommissionTest, NamedSalesThenTheOldestDebtEarnTheirCommission) {
    sell("C", 1, {line("p1", 3)}, 0, "owner");          // 300 owed, the oldest; no commission
    sell("A", 3, {line("p1", 10)});                     // 1,000: commission 5.00
    sell("B", 4, {line("p1", 10), line("p2", 5)});      // 1,500, of it 500 non-commissionable: 5.00
    expectCommission("A", 0, 5, "pending");
    expectCommission("B", 0, 5, "pending");

    // All of A, named: its commission is earned; B's stays.
    ASSERT_TRUE(receive("R1", 1000, {"A"}));
    expectCommission("A", 5, 0, "paid");
    expectCommission("B", 0, 5, "pending");
    EXPECT_EQ(commissionOf("A")["lastPaymentDate"], "2025-03-05T12:00:00.000");

    // Unnamed: the owner's older sale takes 300, B the other 700, which pays
    // its 500 non-commissionable first: share (700 - 500) / 1000.
    ASSERT_TRUE(receive("R2", 1000));
    expectCommission("B", 1, 4, "partial");
    // The same receipt again posts nothing.
    EXPECT_FALSE(receive("R2", 1000));
    expectCommission("B", 1, 4, "partial");

    // The rest of B, named.
    ASSERT_TRUE(receive("R3", 800, {"B"}));
    expectCommission("A", 5, 0, "paid");
    expectCommission("B", 5, 0, "paid");
}

TEST_F(ReceiptCommissionTest, CashAtTheSaleCountsAndForfeitedOrLowerNeverChange) {
    sell("D", 2, {line("p1", 10)}, 400);  // 400 cash at the sale: 2.00 of 5.00
    expectCommission("D", 2, 3, "partial");
    ASSERT_TRUE(receive("R1", 300, {"D"}));
    expectCommission("D", 3.5, 1.5, "partial");

    // A forfeited commission keeps its figures.
    const auto snap = db_->collection("commissions").where("salesId", "==", "D").get();
    db_->collection("commissions").doc(snap.docs().front().id()).update(Json{{"status", "forfeited"}});
    ASSERT_TRUE(receive("R2", 300, {"D"}));
    EXPECT_EQ(commissionOf("D")["status"], "forfeited");
    EXPECT_NEAR(commissionOf("D")["paidCommission"].get<double>(), 3.5, 1e-9);

    // A receipt of another customer's touches nothing here.
    putCustomer("c2", 0);
    ReceiptModel other;
    other.id = "R3";
    other.customerId = "c2";
    other.amount = 500;
    other.receiptDate = DateTime::local(2025, 3, 5, 11, 0);
    ASSERT_TRUE(fs_->createReceipt(other));
    EXPECT_EQ(commissionOf("D")["status"], "forfeited");
}

// The commission is bookkeeping beside the receipt: records that do not
// read (a bare customer, a damaged sale) settle nothing and never stop it.
TEST_F(ReceiptCommissionTest, DamagedRecordsNeverStopTheReceipt) {
    sell("A", 3, {line("p1", 10)});
    put("customers", "c1", {{"id", "c1"}, {"businessId", "B1"}, {"outstandingBalance", 1000}});
    put("sales", "broken", {{"businessId", "B1"}, {"customerId", "c1"}, {"creditAmount", 50}});
    ASSERT_TRUE(receive("R1", 1000, {"A"}));
    EXPECT_EQ(stored("customers", "c1")["outstandingBalance"], 0);
    expectCommission("A", 5, 0, "paid");
}

// An invoice of 1,500 (commission 30 at 2 %): 800 received, 5 pieces (500)
// back to the balance, then 200. The commission is earned on the 1,000 the
// shop kept, as far as it is paid, and its status follows the settling.
TEST_F(ReceiptCommissionTest, ACreditedReturnSettlesItsShareAndASettledSaleEarnsInFull) {
    put("businesses/B1/settings", "commission", {{"commissionRate", 2}, {"minProfitMarginPercent", 6.5}});
    sell("A", 3, {line("p1", 15)});
    expectCommission("A", 0, 30, "pending");
    EXPECT_EQ(stored("sales", "A")["paymentStatus"], "credit");

    ASSERT_TRUE(receive("R1", 800));
    expectCommission("A", 16, 14, "partial");
    EXPECT_EQ(stored("sales", "A")["paymentStatus"], "partial");
    EXPECT_NEAR(stored("sales", "A")["owedAmount"].get<double>(), 700, 1e-9);

    SalesReturnModel back;
    back.id = "RET1";
    back.returnNumber = "RET-1";
    back.originalSaleId = "A";
    back.originalInvoiceNumber = "LOCAL-A";
    back.customerId = "c1";
    back.customerName = "Shop One";
    back.returnReason = "damaged";
    back.refundMethod = "adjust_balance";
    back.createdByUserId = "u1";
    back.createdByRole = "owner";
    back.returnDate = DateTime::local(2025, 3, 5, 11, 30);
    back.createdAt = back.returnDate;
    ReturnLineItem item;
    item.productId = "p1";
    item.productName = "Product p1";
    item.quantity = 5;
    item.unitPrice = 100;
    item.returnAmount = 500;
    item.conversionFactor = 1;
    item.sellingUnit = "pcs";
    back.lineItems = {item};
    back.totalReturnAmount = 500;
    ASSERT_TRUE(fs_->createSalesReturn(back));
    // Earned on the 1,000 left (20), of which 800 is in.
    expectCommission("A", 16, 4, "partial");
    EXPECT_NEAR(commissionOf("A")["totalCommission"].get<double>(), 20, 1e-9);
    EXPECT_NEAR(stored("sales", "A")["commissionAmount"].get<double>(), 20, 1e-9);
    EXPECT_NEAR(stored("sales", "A")["owedAmount"].get<double>(), 200, 1e-9);

    ASSERT_TRUE(receive("R2", 200));
    expectCommission("A", 20, 0, "paid");
    EXPECT_EQ(stored("sales", "A")["paymentStatus"], "paid");
    EXPECT_NEAR(stored("sales", "A")["owedAmount"].get<double>(), 0, 1e-9);
    EXPECT_NEAR(stored("customers", "c1")["outstandingBalance"].get<double>(), 0, 1e-9);
}

// A return settles its share: the commission is earned on what was sold net
// of returns, as far as that is collected. An invoice of 2,020 paid in full,
// then 290 refunded in cash: 0.5 % of 1,730 = 8.65, paid. A credit sale of
// 40,000 (commission 200 pending) returned whole to the balance earns
// nothing, is dismissed, and no later receipt makes it paid.
TEST_F(ReceiptCommissionTest, AReturnTakesItsShareOfTheCommission) {
    putProduct("p3", 0, 5000, 10, 9);  // margin 10: earns
    put("van_transactions", "load-p3",
        {{"id", "load-p3"}, {"businessId", "B1"}, {"type", "loading"}, {"salesmanId", "s1"}, {"salesmanName", "Ram"},
         {"transactionDate", "2025-02-01T08:00:00.000"},
         {"items", Json::array({{{"productId", "p3"}, {"productName", "p3"}, {"productNameNepali", ""},
                                 {"quantity", 5000}}})},
         {"createdBy", "sk1"}, {"createdAt", "2025-02-01T08:00:00.000"}});
    const auto giveBack = [&](const std::string& id, const std::string& saleId, std::int64_t pieces,
                              const char* method) {
        SalesReturnModel r;
        r.id = id;
        r.returnNumber = id;
        r.originalSaleId = saleId;
        r.originalInvoiceNumber = "LOCAL-" + saleId;
        r.customerId = "c1";
        r.customerName = "Shop One";
        r.returnReason = "damaged";
        r.refundMethod = method;
        r.createdByUserId = "u1";
        r.createdByRole = "owner";
        r.returnDate = DateTime::local(2025, 3, 5, 11, 30);
        r.createdAt = r.returnDate;
        r.lineItems = {{"p3", "Product p3", "", pieces, 10, 10.0 * static_cast<double>(pieces), 1, "pcs"}};
        r.totalReturnAmount = 10.0 * static_cast<double>(pieces);
        return fs_->createSalesReturn(r);
    };

    sell("PAID", 2, {line("p3", 202, 10)}, 2020);
    expectCommission("PAID", 10.10, 0, "paid");
    ASSERT_TRUE(giveBack("RET-PAID", "PAID", 29, "cash"));
    expectCommission("PAID", 8.65, 0, "paid");
    EXPECT_NEAR(commissionOf("PAID")["totalCommission"].get<double>(), 8.65, 1e-9);
    EXPECT_NEAR(commissionOf("PAID")["commissionableAmount"].get<double>(), 1730, 1e-9);
    EXPECT_NEAR(stored("sales", "PAID")["commissionAmount"].get<double>(), 8.65, 1e-9);

    sell("CREDIT", 3, {line("p3", 4000, 10)});
    expectCommission("CREDIT", 0, 200, "pending");
    ASSERT_TRUE(giveBack("RET-CREDIT", "CREDIT", 4000, "adjust_balance"));
    expectCommission("CREDIT", 0, 0, "forfeited");
    EXPECT_NEAR(commissionOf("CREDIT")["totalCommission"].get<double>(), 0, 1e-9);
    EXPECT_NEAR(stored("sales", "CREDIT")["commissionAmount"].get<double>(), 0, 1e-9);
    ASSERT_TRUE(receive("R1", 500, {"CREDIT"}));
    expectCommission("CREDIT", 0, 0, "forfeited");
    expectCommission("PAID", 8.65, 0, "paid");
}

}  // namespace
}  // namespace tallyvo::testing
