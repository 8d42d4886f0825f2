// The rules of a role's job held on one PC, where the postings run in
// process: whose trip a record joins, whose salary a user pays, what
// removal a supplier's payments forbid, whose van takes goods, the line
// limit, dates ahead and results past the bounds.

#include <gtest/gtest.h>

#include "data_test_support.h"
#include "services/firestore_service.h"
#include "services/service_error.h"
#include "services/staff_member_service.h"

namespace tallyvo::testing {
namespace {

// A fixed day in the past, so records using it do not meet the rule on dates ahead.
const DateTime kDay = DateTime::local(2025, 3, 5, 10, 0);

// Sets up one business with a product, a customer, a loaded van, a closed and a running trip, and
// two stored users. Each test starts signed in as the salesman sm1 and switches roles with signIn,
// as the rules depend on who is acting.
class JobRulesOnOnePcTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        signIn("sm1", UserRole::salesman);
        put("products", "p1",
            {{"id", "p1"}, {"businessId", "B1"}, {"name", "Rice"}, {"unit", "packet"}, {"purchasePrice", 60.0},
             {"salesPrice", 100.0}, {"godownStock", 500}, {"vanStock", 40}, {"createdAt", kDay.toIso()},
             {"updatedAt", kDay.toIso()}});
        put("customers", "c1",
            {{"id", "c1"}, {"businessId", "B1"}, {"name", "Shop One"}, {"phone", "9800000001"},
             {"openingBalance", 0.0}, {"outstandingBalance", 0.0}, {"createdBySalesmanId", "sm1"}});
        VanTransactionModel v;
        // The 40 packets loaded here match the product's vanStock, so the salesman's own load and
        // the product agree when he sells.
        v.id = "v1";
        v.businessId = "B1";
        v.salesmanId = "sm1";
        v.transactionDate = kDay;
        v.items = {{"p1", "Rice", "", 40}};
        put("van_transactions", "v1", v.toJson());
        for (const auto& [id, status] : {std::pair{"T0", "completed"}, std::pair{"T1", "active"}}) {
            TripModel t;
            t.id = id;
            t.businessId = "B1";
            t.salesmanId = "sm1";
            t.startTime = kDay;
            Json j = t.toJson();
            // The status goes into the JSON as text, so T0 is closed without going through the
            // service.
            j["status"] = status;
            put("trips", id, j);
        }
        // signIn changes just the session. These documents are the stored users: the van test
        // names acc1, who has the wrong role here, and ghost, who is not put here.
        put("users", "sm1", {{"id", "sm1"}, {"businessId", "B1"}, {"name", "Ram"}, {"role", "salesman"}});
        put("users", "acc1", {{"id", "acc1"}, {"businessId", "B1"}, {"name", "Sita"}, {"role", "accountant"}});
    }
    void signIn(const std::string& id, UserRole role) { session_.setCurrentUser(makeUser(id, "B1", role, id)); }

    // Two packets at 100, paid in full, so nothing goes on credit. An empty tripId leaves the
    // field unset, for a sale outside any trip.
    static SalesModel cashSale(const std::string& id, const std::string& tripId) {
        SalesLineItem l;
        l.productId = "p1";
        l.productName = "Rice";
        l.quantity = 2;
        l.unitPrice = 100;
        l.baseQuantity = 2;
        SalesModel s;
        s.id = id;
        s.invoiceNumber = "LOCAL-" + id;
        s.saleDate = kDay;
        s.salesmanId = "sm1";
        s.customerId = "c1";
        s.customerName = "Shop One";
        s.lineItems = {l};
        s.totalAmount = 200;
        s.cashReceived = 200;
        s.createdByUserId = "sm1";
        s.createdByRole = "salesman";
        if (!tripId.empty()) s.tripId = tripId;
        return s;
    }
    // Gives the refusal's text, or an empty string when the call succeeds, so one comparison
    // checks both that it was refused and why. Exceptions of other types pass through and fail the
    // test.
    std::string refusalOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const ServiceError& e) {
            return e.what();
        }
        return {};
    }
};

TEST_F(JobRulesOnOnePcTest, ASaleOrReceiptJoinsOnlyItsSalesmansRunningTrip) {
    EXPECT_EQ(refusalOf([&] { fs_->createSale(cashSale("S0", "T0")); }), "This trip is closed; its sales are counted already");
    // The refusal must come before anything is kept, so the sale itself is missing too.
    EXPECT_TRUE(stored("sales", "S0").is_null());
    EXPECT_TRUE(fs_->createSale(cashSale("S1", "T1")));
    // The sale's own posting enters it in the trip; the test does not touch the trip between.
    EXPECT_EQ(stored("trips", "T1")["saleIds"], Json::array({"S1"}));

    ReceiptModel r;
    r.id = "R1";
    r.customerId = "c1";
    r.salesmanId = "sm1";
    r.amount = 50;
    r.receiptDate = kDay;
    r.tripId = "T1";
    // The receipt names sm1 and his running trip, yet it is refused, because the signed-in user
    // decides.
    signIn("acc1", UserRole::accountant);
    EXPECT_EQ(refusalOf([&] { fs_->createReceipt(r); }), "Only the salesman's own receipts join his trip");
    EXPECT_TRUE(stored("receipts", "R1").is_null());
    signIn("sm1", UserRole::salesman);
    // The same receipt, unchanged, goes through for the salesman himself.
    EXPECT_TRUE(fs_->createReceipt(r));
    EXPECT_EQ(stored("trips", "T1")["receiptIds"], Json::array({"R1"}));
}

TEST_F(JobRulesOnOnePcTest, NobodyButTheOwnerSetsOrPaysHisOwnSalary) {
    signIn("acc1", UserRole::accountant);
    // Built once and used across the changes of user below, so it has to follow the session
    // through fs_.
    StaffMemberService staff(*fs_);
    StaffSalaryModel own;
    own.id = "acc1_2025-12";
    own.staffId = "acc1";
    own.monthYear = "2025-12";
    own.amount = 30000;
    own.dueDate = DateTime::local(2025, 12, 18);
    EXPECT_EQ(refusalOf([&] { staff.addSalaryRecord(own); }), "Only the owner sets your own salary");
    EXPECT_TRUE(stored("staff_salaries", "acc1_2025-12").is_null());

    signIn("own1", UserRole::owner);
    // The very record refused to the accountant is accepted from the owner, so nothing in the
    // record itself was at fault.
    staff.addSalaryRecord(own);
    signIn("acc1", UserRole::accountant);
    EXPECT_EQ(refusalOf([&] { staff.paySalary("", "Sita", "Cash", "acc1_2025-12"); }),
              "Only the owner pays your own salary");
    // A refused payment leaves the salary due, ready for the owner to pay.
    EXPECT_EQ(stored("staff_salaries", "acc1_2025-12")["status"], "due");
    signIn("own1", UserRole::owner);
    staff.paySalary("", "Owner", "Cash", "acc1_2025-12");
    EXPECT_EQ(stored("staff_salaries", "acc1_2025-12")["status"], "paid");
}

TEST_F(JobRulesOnOnePcTest, APaidSupplierIsMadeInactiveNeverRemoved) {
    signIn("acc1", UserRole::accountant);
    // Two suppliers alike but for id and name; the payment to su1 makes the difference.
    for (const char* id : {"su1", "su2"})
        put("suppliers", id, {{"id", id}, {"businessId", "B1"}, {"name", std::string("Mill ") + id},
                              {"outstandingBalance", 500.0}});
    SupplierPaymentModel p;
    p.id = "SP1";
    p.supplierId = "su1";
    p.supplierName = "Mill su1";
    p.amount = 500;
    p.paymentDate = kDay;
    // ASSERT, since without a stored payment the refusal below would have no ground.
    ASSERT_TRUE(fs_->createSupplierPayment(p));
    EXPECT_EQ(refusalOf([&] { fs_->deleteSupplier("su1"); }),
              "Mill su1 is named by bills or payments; make it inactive instead");
    EXPECT_FALSE(stored("suppliers", "su1").is_null());
    // su2 goes although its balance stands at 500: what forbids removal here is a payment naming
    // the supplier, not an open balance.
    fs_->deleteSupplier("su2");
    EXPECT_TRUE(stored("suppliers", "su2").is_null());
}

TEST_F(JobRulesOnOnePcTest, VanGoodsGoOnlyToAnActiveSalesman) {
    signIn("sk1", UserRole::storekeeper);
    VanTransactionModel v;
    v.type = VanTransactionType::loading;
    v.transactionDate = kDay;
    v.items = {{"p1", "Rice", "", 17}};
    for (const char* to : {"acc1", "ghost"}) {
        v.id = std::string("V-") + to;
        v.salesmanId = to;
        EXPECT_EQ(refusalOf([&] { fs_->postVanTransaction(v); }), "Van goods go only to an active salesman of the business")
            << to;
    }
    // Neither refused loading took goods from the godown.
    EXPECT_EQ(stored("products", "p1")["godownStock"], 500);
    v.id = "V-sm1";
    v.salesmanId = "sm1";
    fs_->postVanTransaction(v);
    // Loading moves stock and does not change its sum: 500 - 17 = 483 and 40 + 17 = 57, together
    // 540 as before.
    EXPECT_EQ(stored("products", "p1")["godownStock"], 483);
    EXPECT_EQ(stored("products", "p1")["vanStock"], 57);
}

TEST_F(JobRulesOnOnePcTest, DatesAheadLongEntriesAndResultsPastTheBoundsAreRefused) {
    SalesModel ahead = cashSale("S-ahead", "");
    // Taken from the clock and not from kDay, because the limit is one day past now.
    ahead.saleDate = clock::now().addDays(2);
    EXPECT_EQ(refusalOf([&] { fs_->createSale(ahead); }), "Sale date cannot be more than a day ahead");
    ahead.saleDate = clock::now();
    // Dated now, the same id is accepted, so the refused attempt left nothing behind that blocks
    // it.
    EXPECT_TRUE(fs_->createSale(ahead));

    signIn("acc1", UserRole::accountant);
    put("suppliers", "su1", {{"id", "su1"}, {"businessId", "B1"}, {"name", "Mill"}, {"outstandingBalance", 0.0}});
    PurchaseModel bill;
    bill.id = "P1";
    bill.supplierId = "su1";
    bill.date = kDay;
    PurchaseItemModel line;
    line.productId = "p1";
    line.productName = "Rice";
    line.quantity = 1;
    line.purchasePrice = 1;
    line.total = 1;
    // One line over the limit, with a total of 501 that fits the lines, so the count is what gets
    // refused.
    bill.items.assign(501, line);
    bill.totalAmount = 501;
    EXPECT_EQ(refusalOf([&] { fs_->createPurchase(bill); }),
              "At most 500 lines in one entry (items has 501); split it into several");
    bill.items.assign(1, line);
    // On top of the 500 in the godown this makes 1,000,000,100, a hundred too many, and the bill
    // is refused with the stock unchanged.
    bill.items[0].quantity = 999'999'600;
    bill.items[0].total = 999'999'600;
    bill.totalAmount = 999'999'600;
    EXPECT_EQ(refusalOf([&] { fs_->createPurchase(bill); }),
              "Godown stock of Rice would be 1000000100, beyond the most any stock may hold (1000000000)");
    EXPECT_EQ(stored("products", "p1")["godownStock"], 500);
    // 500 + 999,999,500 is exactly 1,000,000,000; the bound itself is allowed.
    bill.items[0].quantity = bill.items[0].total = bill.totalAmount = 999'999'500;
    EXPECT_TRUE(fs_->createPurchase(bill));
    EXPECT_EQ(stored("products", "p1")["godownStock"], 1'000'000'000);
}

}  // namespace
}  // namespace tallyvo::testing
