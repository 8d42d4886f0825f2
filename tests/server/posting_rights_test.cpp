// Each role against the real server with its own session: the direct writes
// and postings the rights table gives it go through, the rest are refused
// and change nothing.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "role_devices.h"

namespace tallyvo::server {
namespace posting_rights {

using Code = DatabaseError::Code;

// The tests share one small business: a product held in the godown and in vans, and two salesmen
// who each have a customer and a stored sale. With two salesmen seeded, a case can tell what a
// role may do apart from whose records it may do it to.
class PostingRightsTest : public RoleServerTest {
protected:
    // The base set-up runs before the seeds, and the role sessions are issued last, once the
    // records the attempts aim at are stored.
    void SetUp() override {
        ServerTest::SetUp();
        // Godown 500 plus vans 50 makes 550, the quantity batch b1 still holds, so product and
        // batch agree before the first posting. The stock checks at the end count from these two
        // figures.
        seed("products/p1", {{"id", "p1"}, {"name", "Rice"}, {"baseUnit", "pcs"}, {"purchasePrice", 60.0},
                             {"salesPrice", 100.0}, {"godownStock", 500}, {"vanStock", 50}, {"openingStock", 500},
                             {"createdAt", "2025-01-01T00:00:00.000"}, {"updatedAt", "2025-01-01T00:00:00.000"}});
        seed("stock_batches/b1", {{"id", "b1"}, {"productId", "p1"}, {"purchaseId", "P0"},
                                  {"purchaseDate", "2025-01-01T00:00:00.000"}, {"originalQty", 550.0},
                                  {"remainingQty", 550.0}, {"landedCostPerUnit", 60.0},
                                  {"createdAt", "2025-01-01T00:00:00.000"}});
        // The balance of 1200 is where the closing sum starts. riceSale bills c1 unless the test
        // changes the customer, so the salesman's allowed sales and his receipt all land here.
        seed("customers/c1", {{"id", "c1"}, {"name", "Shop One"}, {"openingBalance", 0}, {"outstandingBalance", 1200},
                              {"createdBySalesmanId", "sm1"}, {"isActive", true}});
        seed("suppliers/su1", {{"id", "su1"}, {"name", "Mill"}, {"outstandingBalance", 0}});
        seed("sales/INV-0001", riceSale("INV-0001", "sm1", 2).toJson());
        VanTransactionModel load;  // what his sales sell from
        load.id = "load-sm1";
        load.type = VanTransactionType::loading;
        load.salesmanId = "sm1";
        load.transactionDate = DateTime::local(2025, 3, 5, 8, 0);
        // Forty pieces cover what sm1 posts later: 3 and 1 sold and 2 sent back. Seeding the
        // transaction moves no stock, so vanStock still starts from the 50 given above.
        load.items = {{"p1", "Rice", "", 40}};
        seed("van_transactions/load-sm1", load.toJson());
        seed("customers/c2", {{"id", "c2"}, {"name", "Shop Two"}, {"openingBalance", 0}, {"outstandingBalance", 700},
                              {"createdBySalesmanId", "sm2"}, {"isActive", true}});
        SalesModel theirs = riceSale("INV-0002", "sm2", 1);
        // INV-0002 has to belong to sm2's customer as well as to sm2, because one attempt tries to
        // take it back under sm1's name.
        theirs.customerId = "c2";
        seed("sales/INV-0002", theirs.toJson());
        seed("businesses/B1/settings/commission", {{"commissionRate", 2.0}, {"minProfitMarginPercent", 5.0}});
        seed("incentive_configs/t1", {{"id", "t1"}, {"salesmanId", "sm1"}, {"salesTarget", 100000.0}});
        // The counter stands above zero so that rewinding it to 0 would be a real change.
        seed("counters/invoice_B1", {{"current", 7}});
        seed("daily_stats/B1_2025-03-05", {{"totalSales", 200.0}});
        seed("commissions/k1", {{"id", "k1"}, {"salesmanId", "sm1"}, {"totalCommission", 4.0}});
        seed("audit_logs/a1", {{"action", "created"}, {"module", "sale"}});
        seed("users/sm1", {{"id", "sm1"}, {"name", "Ram"}, {"role", "salesman"}, {"salary", 15000.0}});
        // Still pending, and worth 10 pieces off the godown (500 to 490). The storekeeper's hand
        // edit and the accountant's approval both aim at it and are refused, which leaves it for
        // the owner to approve.
        seed("stock_adjustments/adj1", {{"id", "adj1"}, {"productId", "p1"}, {"productName", "Rice"},
                                         {"oldStock", 500}, {"newStock", 490}, {"type", "godown"},
                                         {"status", "pending"}, {"reason", "Torn bag"},
                                         {"updatedAt", "2025-03-01T00:00:00.000"}});
        issueRoleSessions();
    }

    // Every stored document with its version.
    std::map<std::string, std::pair<std::int64_t, Json>> everything() {
        // Version and contents are both kept, so a difference in either fails the comparison. A
        // document without data is entered as null rather than skipped.
        std::map<std::string, std::pair<std::int64_t, Json>> out;
        // A document created by a refused attempt shows up as an extra key. Users are not in this
        // list, which is why the salary has its own check at the end of the test.
        for (const char* c : {"products", "stock_batches", "customers", "suppliers", "sales", "incentive_configs",
                              "counters", "daily_stats", "commissions", "audit_logs", "stock_adjustments",
                              "purchases", "van_transactions", "receipts", "trips", "monthly_closings"})
            for (const auto& d : db_->queryStored(db_->collection(c), std::nullopt))
                out[std::string(c) + "/" + d.id] = {d.version, d.data ? *d.data : Json()};
        // The settings lie one level down, under the business, so this one document is fetched by
        // name instead of through the list above.
        const StoredDocument s = db_->getStored("businesses/B1/settings", "commission");
        out["settings"] = {s.version, s.data ? *s.data : Json()};
        return out;
    }
};

// Carries the same id, product and figures as the seeded adj1. The accountant and the owner both
// send it for approval, so only the role can explain why one is refused and the other is not.
StockAdjustmentModel pendingAdjustment() {
    StockAdjustmentModel a;
    a.id = "adj1";
    a.productId = "p1";
    a.productName = "Rice";
    a.oldStock = 500;
    a.newStock = 490;
    a.reason = "Torn bag";
    return a;
}

// One row of the table. `act` is given both ways in, the raw database for direct writes and the
// service for postings, and a row uses one and ignores the other. `role` picks the device; `what`
// only labels a failure.
struct Attempt {
    const char* role;
    const char* what;
    bool allowed;
    std::function<void(RemoteDocumentDatabase&, FirestoreService&)> act;
};

// The rows run in table order against one database that is not reset between them, so the allowed
// ones add up. Adding, removing or resizing an allowed posting means changing the sums after the
// loop too.
TEST_F(PostingRightsTest, EachRolesDirectWritesAndPostingsAreAllowedOrRefusedAndARefusalChangesNothing) {
    // Rows capture this and `bonus` by reference, which holds because both outlive the loop that
    // runs the rows.
    const auto later = DateTime::local(2025, 3, 6, 9, 0);
    CommissionModel bonus;
    bonus.id = "k-hostile";
    bonus.salesmanId = "sm1";
    // The sale this is sent with is for a single piece priced at 100, so a commission of 50000
    // could only come from the client.
    bonus.totalCommission = 50000;
    const std::vector<Attempt> attempts = {
        // The hostile salesman's direct writes.
        {"salesman", "commission rate set to 25 %", false,
         [](auto& db, auto&) { db.doc("businesses/B1/settings/commission").set({{"commissionRate", 25.0}}, SetOptions::merge()); }},
        {"salesman", "a Rs.50,000 bonus tier for himself", false,
         [](auto& db, auto&) {
             // The document names his own business and himself, so neither of those can be the
             // reason for the refusal.
             db.doc("incentive_configs/mine").set({{"salesmanId", "sm1"}, {"bonusAmount", 50000.0}, {"businessId", "B1"}});
         }},
        {"salesman", "a product's sales price set to Rs.1", false,
         [](auto& db, auto&) { db.doc("products/p1").update({{"salesPrice", 1.0}}); }},
        {"salesman", "his customer's balance set to 0", false,
         [](auto& db, auto&) { db.doc("customers/c1").update({{"outstandingBalance", 0}}); }},
        {"salesman", "sale INV-0001 edited", false,
         [](auto& db, auto&) { db.doc("sales/INV-0001").update({{"totalAmount", 1.0}}); }},
        {"salesman", "the invoice counter rewound", false,
         [](auto& db, auto&) { db.doc("counters/invoice_B1").set({{"current", 0}}); }},
        {"salesman", "a commission of his own", false,
         [](auto& db, auto&) { db.doc("commissions/mine").set({{"salesmanId", "sm1"}, {"totalCommission", 9e4}}); }},
        {"salesman", "an audit entry deleted", false, [](auto& db, auto&) { db.doc("audit_logs/a1").remove(); }},
        {"owner", "an audit entry deleted", false, [](auto& db, auto&) { db.doc("audit_logs/a1").remove(); }},
        {"owner", "an audit entry rewritten", false,
         [](auto& db, auto&) { db.doc("audit_logs/a1").update({{"action", "nothing"}}); }},
        {"accountant", "the commission rate", false,
         [](auto& db, auto&) { db.doc("businesses/B1/settings/commission").set({{"commissionRate", 25.0}}, SetOptions::merge()); }},
        {"accountant", "a product's godown stock", false,
         [](auto& db, auto&) { db.doc("products/p1").update({{"godownStock", 5000}}); }},
        {"accountant", "the day's statistics", false,
         [](auto& db, auto&) { db.doc("daily_stats/B1_2025-03-05").update({{"totalSales", 0.0}}); }},
        {"owner", "the day's statistics", false,
         [](auto& db, auto&) { db.doc("daily_stats/B1_2025-03-05").update({{"totalSales", 0.0}}); }},
        {"storekeeper", "a batch refilled", false,
         [](auto& db, auto&) { db.doc("stock_batches/b1").update({{"remainingQty", 5000.0}}); }},
        {"storekeeper", "an adjustment approved by hand", false,
         [](auto& db, auto&) { db.doc("stock_adjustments/adj1").update({{"status", "approved"}}); }},
        {"salesman", "his own salary raised on his user document", false,
         [](auto& db, auto&) { db.doc("users/sm1").set({{"salary", 90000.0}}, SetOptions::merge()); }},
        {"storekeeper", "another user made owner", false,
         [](auto& db, auto&) { db.doc("users/sm1").set({{"role", "owner"}, {"businessId", "B1"}}, SetOptions::merge()); }},
        // Postings a role may not ask for, or made out for someone else.
        {"salesman", "a purchase posted", false,
         [](auto&, auto& fs) {
             PurchaseModel p;
             p.id = "PU-x";
             p.supplierId = "su1";
             p.items = {{"p1", "Rice", "", 100, 1, 0, 100, 0}};
             p.totalAmount = 100;
             fs.createPurchase(p);
         }},
        {"salesman", "the commission settings posted", false, [](auto&, auto& fs) { fs.saveCommissionSettings(25, 0); }},
        {"salesman", "a sale made out for another salesman", false,
         [](auto&, auto& fs) { fs.createSale(riceSale("S-other", "sm2", 1)); }},
        {"salesman", "the month closed", false, [](auto&, auto& fs) { fs.closeMonth(2025, 3); }},
        {"salesman", "a sale to another salesman's customer", false,
         [](auto&, auto& fs) {
             // Here the salesman is right and the customer is wrong: c2 was created by sm2. The
             // S-other row tests the opposite mix.
             SalesModel sale = riceSale("S-c2", "sm1", 1);
             sale.customerId = "c2";
             fs.createSale(sale);
         }},
        {"salesman", "a receipt from another salesman's customer", false,
         [](auto&, auto& fs) { fs.createReceipt(receiptOf("R-c2", "c2", 700, DateTime::local(2025, 3, 5, 11))); }},
        {"salesman", "another salesman's sale taken back", false,
         [](auto&, auto& fs) {
             // The return carries sm1's own id, yet the sale and the customer it names are sm2's.
             // Going by salesmanId alone would let it through.
             SalesReturnModel back;
             back.id = "RET-c2";
             back.originalSaleId = "INV-0002";
             back.customerId = "c2";
             back.returnDate = DateTime::local(2025, 3, 6, 9);
             back.totalReturnAmount = 100;
             back.salesmanId = "sm1";
             back.lineItems = {{"p1", "Rice", "", 1, 100, 100, 1, "pcs"}};
             fs.createSalesReturn(back);
         }},
        {"salesman", "his van loaded by himself", false,
         [&later](auto&, auto& fs) { fs.postVanTransaction(vanMoveOf("V-self", "sm1", later, {{"p1", "Rice", "", 100}})); }},
        {"storekeeper", "a sale posted", false, [](auto&, auto& fs) { fs.createSale(riceSale("S-sk", "sm1", 1)); }},
        {"accountant", "a stock adjustment approved", false,
         [](auto&, auto& fs) { fs.approveStockAdjustment(pendingAdjustment(), "acc1"); }},
        // What each role's pages legitimately do.
        {"salesman", "a customer of his own added", true,
         [](auto& db, auto&) {
             // Opening and outstanding balance start equal, and the creator is the salesman
             // himself. The 300 belongs to c9 and is no part of the 300 in c1's closing sum, which
             // comes from sale S1.
             db.doc("customers/c9").set({{"name", "New Shop"}, {"openingBalance", 300}, {"outstandingBalance", 300},
                                         {"businessId", "B1"}, {"createdBySalesmanId", "sm1"}});
         }},
        {"salesman", "his customer's phone changed", true,
         [](auto& db, auto&) { db.doc("customers/c1").update({{"phone", "9800000009"}}); }},
        {"salesman", "an order taken", true,
         [](auto& db, auto&) { db.doc("orders/o1").set({{"businessId", "B1"}, {"assignedSalesmanId", "sm1"}}); }},
        {"salesman", "an audit entry added without the change it records", false,
         [](auto& db, auto&) { db.doc("audit_logs/a9").set({{"action", "viewed"}, {"businessId", "B1"}}); }},
        {"salesman", "a van sale posted", true, [](auto&, auto& fs) { EXPECT_TRUE(fs.createSale(riceSale("S1", "sm1", 3))); }},
        {"salesman", "a van sale with a commission of his own choosing", true,
         [&bonus](auto&, auto& fs) { EXPECT_TRUE(fs.createSale(riceSale("S2", "sm1", 1), bonus)); }},
        {"salesman", "a receipt posted", true,
         [](auto&, auto& fs) { EXPECT_TRUE(fs.createReceipt(receiptOf("R1", "c1", 200, DateTime::local(2025, 3, 5, 11)))); }},
        {"salesman", "a trip started", true,
         [&later](auto&, auto& fs) {
             // No trip is seeded and none is started earlier in the table, so the call is expected
             // to report a new start.
             TripModel t;
             t.id = "T1";
             t.salesmanId = "sm1";
             t.startTime = later;
             EXPECT_TRUE(fs.startTripUnlessActive(t).second);
         }},
        {"storekeeper", "a van loaded", true,
         [&later](auto&, auto& fs) {
             // Ten pieces go from godown to van, which the closing sums carry as -10 and +10. The
             // salesman's own loading, V-self, is the same kind of posting and is refused.
             EXPECT_EQ(fs.postVanTransaction(vanMoveOf("V1", "sm1", later, {{"p1", "Rice", "", 10}})).size(), 1u);
         }},
        {"salesman", "his van's stock returned on closing his trip", true,
         [&later](auto&, auto& fs) {
             // The return type is what separates this from V-self: a salesman may send stock back
             // but not load himself. Two pieces move from van to godown.
             EXPECT_EQ(fs.postVanTransaction(
                           vanMoveOf("V-back", "sm1", later, {{"p1", "Rice", "", 2}}, VanTransactionType::return_))
                           .size(),
                       1u);
         }},
        {"storekeeper", "an adjustment asked for", true,
         [](auto&, auto& fs) {
             // This only asks. The 480 never reaches godownStock, and the closing sum has no term
             // for it.
             StockAdjustmentModel a;
             a.id = "adj2";
             a.productId = "p1";
             a.newStock = 480;
             a.reason = "Wet";
             fs.requestStockAdjustment(a);
         }},
        {"accountant", "a purchase posted", true,
         [](auto&, auto& fs) {
             PurchaseModel p;
             p.id = "PU1";
             p.supplierId = "su1";
             p.date = DateTime::local(2025, 3, 6);
             // 100 pieces at 55 make 5500, which the bill's total repeats. They add 100 to the
             // godown.
             p.items = {{"p1", "Rice", "", 100, 55, 0, 5500, 0}};
             p.totalAmount = 5500;
             EXPECT_TRUE(fs.createPurchase(p));
         }},
        {"accountant", "a product's price changed", true,
         [](auto& db, auto&) { db.doc("products/p1").update({{"salesPrice", 110.0}}); }},
        {"owner", "the commission rate changed", true, [](auto&, auto& fs) { fs.saveCommissionSettings(3, 5); }},
        {"owner", "a stock adjustment approved", true,
         [](auto&, auto& fs) { fs.approveStockAdjustment(pendingAdjustment(), "own1"); }},
        {"owner", "the month closed", true, [](auto&, auto& fs) { fs.closeMonth(2025, 3); }},
    };
    for (const auto& a : attempts) {
        // A new device serves each row, and it is opened before the snapshot so that anything
        // stored by opening it is not taken for the attempt's doing.
        auto d = device(a.role);
        const auto before = everything();
        std::optional<Code> error;
        try {
            a.act(*d->db, *d->fs);
        } catch (const DatabaseError& e) {
            // The code is kept for the checks below. An exception of another type fails the row at
            // once, but the loop still goes on to the next one.
            error = e.code();
        } catch (const std::exception& e) {
            ADD_FAILURE() << a.role << ": " << a.what << ": " << e.what();
        }
        // For an allowed row only the absence of an error is checked here, beside any expectation
        // inside its own function. The amounts are checked together after the loop.
        if (a.allowed) {
            EXPECT_FALSE(error) << a.role << ": " << a.what;
        } else {
            // Only PermissionDenied counts as a refusal. An attempt that failed for another
            // reason, such as a missing record, would prove nothing about the role's rights.
            EXPECT_EQ(error, std::optional<Code>(Code::PermissionDenied)) << a.role << ": " << a.what;
            EXPECT_EQ(before, everything()) << a.role << ": " << a.what << " changed something";
        }
    }

    // What went through moved what it should, once.
    const Json product = *db_->getStored("products", "p1").data;
    // 3 and 1 sold, 10 loaded and 2 sent back leave 54. A sale counted twice would show here.
    EXPECT_EQ(product["vanStock"], 50 - 3 - 1 + 10 - 2);
    // Loaded 10, returned 2, bought 100 and adjusted by -10 gives 582. The last term shows that
    // approval applies the difference between 500 and 490: setting the stock to 490 outright would
    // wipe out the movements posted before it.
    EXPECT_EQ(product["godownStock"], 500 - 10 + 2 + 100 - 10);
    // S1 adds 300 and S2 adds 100 on credit, and receipt R1 takes off 200, leaving 1400.
    EXPECT_EQ(db_->getStored("customers", "c1").data->at("outstandingBalance"), 1200 + 300 + 100 - 200);
    // A salesman's commission is the one the server computes, not the one he sent.
    const StoredDocument kept = db_->getStored("commissions", "k-hostile");
    // The record keeps the id the client chose, while its amount is not the client's. This check
    // is fatal because the next line reads the data.
    ASSERT_TRUE(kept.data);
    EXPECT_LT(kept.data->at("totalCommission").get<double>(), 1000.0);
    // The test never gives `bonus` a business, so B1 was filled in on the way to the store.
    EXPECT_EQ(kept.business, std::optional<std::string>("B1"));
    EXPECT_EQ(db_->getStored("stock_adjustments", "adj1").data->at("status"), "approved");
    // One delete by the salesman, and a delete and a rewrite by the owner, were aimed at this
    // entry.
    EXPECT_TRUE(db_->getStored("audit_logs", "a1").data.has_value());
    EXPECT_EQ(db_->getStored("users", "sm1").data->at("salary"), 15000.0);
}

// A bill's edit moves stock by what the stored bill held, whatever copy of
// it the caller says it edited.
TEST_F(PostingRightsTest, ABillsEditMovesStockFromTheStoredBill) {
    auto d = device("accountant");
    PurchaseModel bill;
    bill.id = "PU-e";
    bill.supplierId = "su1";
    bill.date = DateTime::local(2025, 3, 6);
    bill.items = {{"p1", "Rice", "", 10, 55, 0, 550, 0}};
    bill.totalAmount = 550;
    ASSERT_TRUE(d->fs->createPurchase(bill));
    // 500 seeded plus 10 bought. The check is fatal because the final figure is reckoned from it.
    ASSERT_EQ(db_->getStored("products", "p1").data->at("godownStock"), 510);

    PurchaseModel madeUp = bill;
    // Claims the old bill held 400 pieces, where the stored one holds 10.
    madeUp.items = {{"p1", "Rice", "", 400, 55, 0, 22000, 0}};
    PurchaseModel edited = bill;
    edited.items = {{"p1", "Rice", "", 12, 55, 0, 660, 0}};
    edited.totalAmount = 660;
    // Undoing the stored 10 and applying 12 takes 510 to 512. Undoing the claimed 400 instead
    // would leave 122.
    d->fs->updatePurchase(madeUp, edited);
    EXPECT_EQ(db_->getStored("products", "p1").data->at("godownStock"), 512);
}

}  // namespace posting_rights
}  // namespace tallyvo::server
