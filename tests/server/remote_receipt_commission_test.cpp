// Over the shared server, a salesman's receipt raises the paid share of the
// commissions of the sales it pays, inside the server's run of the posting.
#include <gtest/gtest.h>

#include "server_fixture.h"
#include "services/data_test_support.h"
#include "models/sales_return_model.h"
#include "services/firestore_service.h"

namespace tallyvo::server {
namespace {

// Posts sales, returns and receipts through clients of the shared server, then reads the
// commission rows straight from the fixture's database. Products, customers and the van loading
// are written with db_ beforehand, while the postings and the rates go through a FirestoreService
// bound to a client and a session. Order matters: a sale must be posted before the return or
// receipt that changes its commission. Amounts are compared within 1e-9 because they are
// floating-point results.
TEST_F(ServerTest, ASalesmansReceiptRaisesTheCommissionsOfTheSalesItPays) {
    db_->doc("products/p1").set({{"id", "p1"}, {"businessId", "B1"}, {"name", "Rice"}, {"baseUnit", "pcs"},
                                 {"purchasePrice", 90.0}, {"salesPrice", 100.0}, {"godownStock", 0},
                                 {"vanStock", 100}});
    db_->doc("customers/c1").set({{"id", "c1"}, {"businessId", "B1"}, {"name", "Shop One"}, {"openingBalance", 0},
                                  {"outstandingBalance", 0}, {"createdBySalesmanId", "sm1"}, {"isActive", true}});
    // The loading of 100 pieces matches the product's vanStock and covers the 10 and 15 pieces
    // sold below.
    db_->doc("van_transactions/load-sm1")
        .set({{"id", "load-sm1"}, {"businessId", "B1"}, {"type", "loading"}, {"salesmanId", "sm1"},
              {"salesmanName", "Ram"}, {"transactionDate", "2025-02-01T08:00:00.000"},
              {"items", Json::array({{{"productId", "p1"}, {"productName", "Rice"}, {"productNameNepali", ""},
                                      {"quantity", 100}}})},
              {"createdBy", "sk1"}, {"createdAt", "2025-02-01T08:00:00.000"}});
    const std::string token = sessions_.issue({"sm1", "salesman", "B1"});
    testing::FakeSession session;
    session.setCurrentUser(testing::makeUser("sm1", "B1", UserRole::salesman));
    auto device = client(token);
    FirestoreService fs(*device, session);

    // 1,000 on credit (5.00 of commission), then 1,500 a day later (7.50).
    SalesModel first = riceSale("A", "sm1", 10);
    first.paymentStatus = PaymentStatus::credit;
    SalesModel second = riceSale("B", "sm1", 15);
    // Dated a day after A and before the receipts of the 7th, so B is the younger debt.
    second.saleDate = DateTime::local(2025, 3, 6, 10, 0);
    second.paymentStatus = PaymentStatus::credit;
    ASSERT_TRUE(fs.createSale(first));
    ASSERT_TRUE(fs.createSale(second));

    // An empty `linked` names no sale, so the posting has to choose which debt the receipt pays.
    const auto receipt = [](const std::string& id, double amount, std::vector<std::string> linked) {
        ReceiptModel r;
        r.id = id;
        r.customerId = "c1";
        r.customerName = "Shop One";
        r.salesmanId = "sm1";
        r.salesmanName = "Ram";
        r.amount = amount;
        r.receiptDate = DateTime::local(2025, 3, 7, 9, 0);
        r.createdAt = r.receiptDate;
        r.linkedSaleIds = std::move(linked);
        return r;
    };
    // R1 goes first: it settles A in full, so the unlinked R2 finds only B owing. Posted the other
    // way round, R2's 600 would meet A as the oldest debt.
    ASSERT_TRUE(fs.createReceipt(receipt("R1", 1000, {"A"})));
    ASSERT_TRUE(fs.createReceipt(receipt("R2", 600, {})));  // the oldest debt still owed: B

    // Reads through db_ rather than the salesman's client, so the check sees the stored row
    // itself. Exactly one commission per sale is expected; with none, a null Json is returned so
    // that front() is not called on an empty list.
    const auto commissionOf = [&](const std::string& saleId) {
        const auto snap = db_->collection("commissions").where("salesId", "==", saleId).get();
        EXPECT_EQ(snap.size(), 1u) << saleId;
        return snap.empty() ? Json() : snap.docs().front().data();
    };
    const Json a = commissionOf("A");
    EXPECT_EQ(a["status"], "paid");
    EXPECT_NEAR(a["paidCommission"].get<double>(), 5.0, 1e-9);
    // 600 / 1,500 = 0.4 of B is paid, so 0.4 × 7.50 = 3.00 of its commission is paid and 4.50
    // stays pending.
    const Json b = commissionOf("B");
    EXPECT_EQ(b["status"], "partial");
    EXPECT_NEAR(b["paidCommission"].get<double>(), 3.0, 1e-9);  // 600 of 1,500
    EXPECT_NEAR(b["pendingCommission"].get<double>(), 4.5, 1e-9);
    // What he reads on his screen comes through the server alike.
    double paid = 0;
    for (const auto& c : fs.getCommissions("sm1")) paid += c.paidCommission;
    EXPECT_NEAR(paid, 8.0, 1e-9);
}

// Over the shared server: the owner raised the rate from 2 % to 3 % after
// Ram's sale of 1,000 was made but before it reached the books, so it earns
// 2 % (20). The office takes 2 pieces back to the balance: 16 on the 800
// kept. The shop then pays 1,000: the commission is paid, and the 200 paid
// beyond what he owed stays as an advance on his balance.
TEST_F(ServerTest, ASaleEarnsAtItsDaysRateNetOfReturnsAndAnAdvanceStays) {
    db_->doc("products/p1").set({{"id", "p1"}, {"businessId", "B1"}, {"name", "Rice"}, {"baseUnit", "pcs"},
                                 {"purchasePrice", 90.0}, {"salesPrice", 100.0}, {"godownStock", 0},
                                 {"vanStock", 100}});
    db_->doc("customers/c1").set({{"id", "c1"}, {"businessId", "B1"}, {"name", "Shop One"}, {"phone", "9841000001"}, {"createdAt", "2025-01-01T00:00:00.000"}, {"openingBalance", 0},
                                  {"outstandingBalance", 0}, {"createdBySalesmanId", "sm1"}, {"isActive", true}});
    db_->doc("van_transactions/load-sm1")
        .set({{"id", "load-sm1"}, {"businessId", "B1"}, {"type", "loading"}, {"salesmanId", "sm1"},
              {"salesmanName", "Ram"}, {"transactionDate", "2025-02-01T08:00:00.000"},
              {"items", Json::array({{{"productId", "p1"}, {"productName", "Rice"}, {"productNameNepali", ""},
                                      {"quantity", 100}}})},
              {"createdBy", "sk1"}, {"createdAt", "2025-02-01T08:00:00.000"}});
    testing::FakeSession ownerSession;
    ownerSession.setCurrentUser(testing::makeUser("own1", "B1", UserRole::owner));
    auto ownerDevice = client(sessions_.issue({"own1", "owner", "B1"}));
    FirestoreService office(*ownerDevice, ownerSession);
    testing::FakeSession ramSession;
    ramSession.setCurrentUser(testing::makeUser("sm1", "B1", UserRole::salesman));
    auto ramDevice = client(sessions_.issue({"sm1", "salesman", "B1"}));
    FirestoreService ram(*ramDevice, ramSession);
    {
        // The clock is held at the 1st only inside this block, which dates the 2 % rate before the
        // sale.
        clock::ScopedNow at(DateTime::local(2025, 3, 1, 9, 0));
        office.saveCommissionSettings(2, 6.5);
    }
    {
        // The 6th lies between the sale's date and its posting on the 7th. A rate picked by the
        // time of posting would give 3 % of 1,000, or 30, instead of 20.
        clock::ScopedNow at(DateTime::local(2025, 3, 6, 9, 0));
        office.saveCommissionSettings(3, 6.5);
    }
    // Holds to the end of the test, so the return of 10:00 and the receipt of 11:00 lie before the
    // current time.
    clock::ScopedNow today(DateTime::local(2025, 3, 7, 12, 0));
    ASSERT_TRUE(ram.createSale(riceSale("A", "sm1", 10)));  // made on the 5th, offline
    const auto commission = [&] {
        const auto snap = db_->collection("commissions").where("salesId", "==", "A").get();
        EXPECT_EQ(snap.size(), 1u);
        return snap.empty() ? Json() : snap.docs().front().data();
    };
    EXPECT_NEAR(commission()["totalCommission"].get<double>(), 20, 1e-9);

    SalesReturnModel back;
    back.id = "RET1";
    back.returnNumber = "RET-1";
    back.originalSaleId = "A";
    back.originalInvoiceNumber = "LOCAL-A";
    back.customerId = "c1";
    back.customerName = "Shop One";
    back.refundMethod = "adjust_balance";
    back.createdByUserId = "own1";
    back.createdByRole = "owner";
    back.returnDate = DateTime::local(2025, 3, 7, 10, 0);
    back.createdAt = back.returnDate;
    back.lineItems = {{"p1", "Rice", "", 2, 100, 200, 1, "pcs"}};
    back.totalReturnAmount = 200;
    ASSERT_TRUE(office.createSalesReturn(back));
    // The return takes 2 % of 200, or 4, off the 20. Nothing has been received yet, so the whole
    // 16 is still pending.
    EXPECT_NEAR(commission()["totalCommission"].get<double>(), 16, 1e-9);
    EXPECT_NEAR(commission()["pendingCommission"].get<double>(), 16, 1e-9);
    EXPECT_EQ(commission()["status"], "pending");

    // Names no linked sale, so the posting itself must match the money to A.
    ReceiptModel r;
    r.id = "R1";
    r.customerId = "c1";
    r.customerName = "Shop One";
    r.salesmanId = "sm1";
    r.salesmanName = "Ram";
    r.amount = 1000;
    r.receiptDate = DateTime::local(2025, 3, 7, 11, 0);
    r.createdAt = r.receiptDate;
    ASSERT_TRUE(office.createReceipt(r));
    // 1,000 received against 800 owed pays the commission in full and no further: 16, not 20.
    EXPECT_NEAR(commission()["paidCommission"].get<double>(), 16, 1e-9);
    EXPECT_EQ(commission()["status"], "paid");
    EXPECT_NEAR(db_->doc("sales/A").get().data()["commissionAmount"].get<double>(), 16, 1e-9);
    // 1,000 sold − 200 returned − 1,000 received = −200; the stored balance and the one
    // calculateCustomerBalance gives must agree.
    EXPECT_NEAR(db_->doc("customers/c1").get().data()["outstandingBalance"].get<double>(), -200, 1e-9);
    EXPECT_NEAR(office.calculateCustomerBalance("c1"), -200, 1e-9);
}

}  // namespace
}  // namespace tallyvo::server
