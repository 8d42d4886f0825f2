// The figures the feed, the dashboard's best customers and the product
// profit report read, kept by postings made through the shared server,
// equal the same counted from the records.

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "services/data_test_support.h"
#include "services/day_figures.h"
#include "services/firestore_service.h"
#include "services/kept_page_figures_check.h"
#include "services/product_price_lines.h"

namespace tallyvo::server {
namespace {

// Fixes the year at 2025, the one year the final comparison is asked to check.
DateTime at(int m, int d, int h = 10) { return DateTime::local(2025, m, d, h, 0); }

// Makes a sale of two lines: A with the given quantity and price, and B always 1 x 40 less 2.5.
// With 3 at 120 the total is 360 + 37.5 = 397.5, of which 10 is cash and 387.5 credit.
SalesModel sale(const std::string& id, const std::string& customerId, const DateTime& when, double quantity,
                double price) {
    SalesLineItem a;
    a.productId = "A";
    a.productName = "Product A";
    a.quantity = quantity;
    a.unitPrice = price;
    a.conversionFactor = 1;
    a.baseQuantity = quantity;
    a.sellingUnit = "pcs";
    // B starts as a copy of A and keeps its unit and conversion factor. Quantity and baseQuantity
    // must both be reset, or B would carry A's count.
    SalesLineItem b = a;
    b.productId = "B";
    b.productName = "Product B";
    b.quantity = 1;
    b.baseQuantity = 1;
    b.unitPrice = 40;
    b.discount = 2.5;
    SalesModel s;
    s.id = id;
    s.invoiceNumber = "LOCAL-" + id;
    s.saleDate = when;
    s.salesmanId = "s1";
    s.salesmanName = "Ram";
    s.customerId = customerId;
    s.customerName = "Customer " + customerId;
    s.lineItems = {a, b};
    s.totalAmount = quantity * price + 40 - 2.5;
    s.cashReceived = 10;
    s.creditAmount = s.totalAmount - 10;
    s.createdByUserId = "owner1";
    s.createdByRole = "owner";
    s.createdAt = when;
    s.updatedAt = when;
    return s;
}

TEST_F(ServerTest, FiguresKeptByPostingsThroughTheServerEqualTheRecords) {
    // Stock is given on the products but no purchase batches are seeded, so the first sale is
    // posted before any bill has brought a cost.
    for (const char* id : {"A", "B"})
        db_->doc(std::string("products/") + id)
            .set({{"id", id}, {"businessId", "B1"}, {"name", std::string("Product ") + id}, {"unit", "pcs"},
                  {"purchasePrice", 30.0}, {"salesPrice", 100.0}, {"godownStock", 500}, {"vanStock", 0}});
    for (const char* id : {"c1", "c2"})
        db_->doc(std::string("customers/") + id)
            .set({{"id", id}, {"businessId", "B1"}, {"name", std::string("Customer ") + id}, {"phone", "98"},
                  {"outstandingBalance", 0}});
    db_->doc("suppliers/X").set({{"id", "X"}, {"businessId", "B1"}, {"name", "Supplier X"}, {"outstandingBalance", 0}});
    testing::FakeSession session;
    session.setCurrentUser(testing::makeUser("owner1", "B1"));
    {
        // What a new business's start makes, where the books are.
        FirestoreService direct(*db_, session);
        // Run while there are no postings yet. A rebuild after them would work the figures out
        // afresh and hide a posting that failed to keep them.
        rebuildProductLines(direct);
        day_figures::rebuildDays(direct);
    }
    auto device = client(sessions_.issue({"owner1", "owner", "B1"}));
    FirestoreService fs(*device, session);

    // Sales before and after a bill (the later ones costed), a return of
    // each kind of line, receipts, an expense, and edits of a bill and a sale.
    const SalesModel first = sale("S1", "c1", at(1, 10), 3, 120);
    // Dated 10 January, two days before the bill; S2 and S3 are dated after it.
    ASSERT_TRUE(fs.createSale(first));
    PurchaseItemModel item;
    item.productId = "A";
    item.productName = "Product A";
    item.quantity = 50;
    item.purchasePrice = 55.25;
    item.total = 50 * 55.25;
    PurchaseModel bill;
    bill.id = "P1";
    bill.supplierId = "X";
    bill.supplierName = "Supplier X";
    bill.date = at(1, 12);
    bill.createdAt = bill.date;
    bill.items = {item};
    bill.totalAmount = item.total;
    // The total stays at the item's 50 x 55.25 = 2762.5; the bill's discount is stated apart and
    // not taken off here.
    bill.billDiscount = 12.5;
    ASSERT_TRUE(fs.createPurchase(bill));
    ASSERT_TRUE(fs.createSale(sale("S2", "c2", at(2, 3), 5, 150)));
    const SalesModel third = sale("S3", "c2", at(2, 4), 1, 99);
    ASSERT_TRUE(fs.createSale(third));

    SalesReturnModel back;
    back.id = "R1";
    back.returnNumber = "RET-R1";
    back.originalSaleId = "S2";
    back.originalInvoiceNumber = "LOCAL-S2";
    back.customerId = "c2";
    back.customerName = "Customer c2";
    back.returnReason = "damaged";
    back.refundMethod = "cash";
    back.createdByUserId = "owner1";
    back.createdByRole = "owner";
    back.returnDate = at(2, 5);
    back.createdAt = back.returnDate;
    ReturnLineItem l;
    l.productId = "A";
    l.productName = "Product A";
    // Two of the five units of A that S2 sold at 150, so part of the line stays sold.
    l.quantity = 2;
    l.unitPrice = 150;
    l.returnAmount = 300;
    l.conversionFactor = 1;
    l.sellingUnit = "pcs";
    back.lineItems = {l};
    back.totalReturnAmount = 300;
    ASSERT_TRUE(fs.createSalesReturn(back));
    // The same object is reused for a return against S1, so each field that names the sale, the
    // customer or the amount has to be replaced. The return date stays 5 February.
    back.id = "R2";
    back.returnNumber = "RET-R2";
    back.originalSaleId = "S1";
    back.originalInvoiceNumber = "LOCAL-S1";
    back.customerId = "c1";
    back.customerName = "Customer c1";
    back.lineItems[0].quantity = 1;
    back.lineItems[0].unitPrice = 120;
    back.lineItems[0].returnAmount = 120;
    back.totalReturnAmount = 120;
    ASSERT_TRUE(fs.createSalesReturn(back));

    // Both pairs must deduce the same type for the list to compile, hence 60.0 and not 60. The
    // receipts share a day and a customer, so their 210.75 has to add up in one place.
    for (const auto& [id, amount] : {std::pair{"RC1", 150.75}, std::pair{"RC2", 60.0}}) {
        ReceiptModel r;
        r.id = id;
        r.customerId = "c1";
        r.customerName = "Customer c1";
        r.salesmanId = "s1";
        r.salesmanName = "Ram";
        r.amount = amount;
        r.receiptDate = at(2, 6);
        r.createdAt = r.receiptDate;
        ASSERT_TRUE(fs.createReceipt(r));
    }
    ExpenseModel e;
    e.id = "E1";
    e.category = "Fuel";
    e.amount = 45.5;
    e.date = at(2, 7);
    e.createdAt = e.date;
    ASSERT_TRUE(fs.createExpense(e));

    // A copy, because updatePurchase takes the bill as it was and as it becomes. The quantity
    // rises by 10 and the total from 2762.5 to 3315.
    PurchaseModel edited = bill;
    edited.items[0].quantity = 60;
    edited.items[0].total = 60 * 55.25;
    edited.totalAmount = edited.items[0].total;
    fs.updatePurchase(bill, edited);
    // A sale moves to the other customer and grows.
    SalesModel moved = third;
    // S3 must leave c2's figures and enter c1's. A grows from 1 to 4 units, so the total goes from
    // 136.5 to 433.5 and the credit from 126.5 to 423.5.
    moved.customerId = "c1";
    moved.customerName = "Customer c1";
    moved.lineItems[0].quantity = 4;
    moved.lineItems[0].baseQuantity = 4;
    moved.totalAmount = 4 * 99 + 40 - 2.5;
    moved.creditAmount = moved.totalAmount - moved.cashReceived;
    fs.updateSale(moved);

    testing::expectKeptPageFiguresEqualRecords(fs, {2025});
}

// A product sold more often than the database can lock rows in one commit
// gets its figures from its lines all the same.
TEST_F(ServerTest, ABusyProductsFiguresAreWorkedOutFromMoreLinesThanOneCommitCouldLock) {
    db_->doc("products/A").set({{"id", "A"}, {"businessId", "B1"}, {"name", "Product A"}, {"unit", "pcs"},
                                {"purchasePrice", 30.0}, {"salesPrice", 100.0}, {"godownStock", 500}});
    constexpr int kLines = 120000;
    WriteBatch batch(db_.get());
    for (int i = 0; i < kLines; ++i) {
        SalesModel s = sale("S" + std::to_string(i), "c1", at(1 + i % 12, 1 + i % 28, 8 + i % 10), 2, 100);
        // Drops line B, so each sale gives lines for product A alone.
        s.lineItems.resize(1);
        // Only the line documents are stored, not the sales, so the figures can come from nowhere
        // but the lines.
        for (auto& [id, line] : saleLineDocs(s, "B1")) batch.set(db_->doc(std::string(kProductLines) + "/" + id), line);
        // Commits every 2000 sales to keep each seeding transaction small, then starts a fresh
        // batch.
        if ((i + 1) % 2000 == 0) {
            batch.commit();
            batch = WriteBatch(db_.get());
        }
    }
    // 120000 is 60 x 2000, so this batch is empty now; it matters once kLines is no multiple of
    // 2000.
    batch.commit();
    testing::FakeSession session;
    session.setCurrentUser(testing::makeUser("owner1", "B1"));
    auto device = client(sessions_.issue({"owner1", "owner", "B1"}));
    FirestoreService fs(*device, session);
    // The request goes through the server, while the result is read straight from db_ to see what
    // was really stored.
    fs.keepProductFigures({"A"});
    const SoldFigures kept = soldFiguresOf(db_->doc("products/A").get().data());
    // 240000 units and an amount of 24000000.
    EXPECT_DOUBLE_EQ(kept.totals.units, 2.0 * kLines);
    EXPECT_DOUBLE_EQ(kept.totals.amount, 200.0 * kLines);
    // Month, day and hour all reach their highest together when i + 1 is a multiple of 420, first
    // at i = 419.
    EXPECT_EQ(kept.lastSale, at(12, 28, 17));
}

}  // namespace
}  // namespace tallyvo::server
