// One product's stock ledger read a page at a time gives the rows, running
// balances and lifetime figures of the ledger built from every record,
// whatever the page size, whether the business keeps its product lines or
// not; other products' and other businesses' records never show.

#include <gtest/gtest.h>

#include "posting_test_support.h"
#include "services/product_ledger_pages.h"
#include "services/product_price_lines.h"
#include "utils/product_ledger.h"

namespace tallyvo::testing {
namespace {

// Compares two ways to one ledger: whole() builds it from full lists of records,
// ProductLedgerPages reads it in steps. seed() stores records with put and not through postings,
// so the business does not count as keeping product lines until rebuildProductLines is called.
class ProductLedgerPagesTest : public PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        product_.id = "A";
        product_.businessId = "B1";
        product_.name = "Tea";
        product_.unit = "pcs";
        product_.purchasePrice = 90;
        product_.salesPrice = 100;
        product_.godownStock = 40;
        product_.vanStock = 5;
        product_.openingStock = 20;
        product_.createdAt = DateTime::local(2024, 12, 1, 8, 0);
        product_.updatedAt = product_.createdAt;
        // whole() reads the product back from the database while the pages get product_ itself, so
        // the two must stay equal; a test that changes product_ has to store it again.
        put("products", "A", product_.toJson());
        putProduct("B", 50);
    }

    // day counts from 1 January as zero: at(0, 10) is that day at 10:00 and at(20, 9) is 21
    // January at 09:00. The LL keeps the multiplication in 64 bits, since even one day of
    // microseconds is too large for a 32-bit int.
    static DateTime at(int day, int hour) { return DateTime::local(2025, 1, 1, hour, 0).addMicros(day * 86'400'000'000LL); }

    void putSale(const std::string& id, const DateTime& date, std::vector<SalesLineItem> lines,
                 const std::string& business = "B1") {
        SalesModel s = sale(id, std::move(lines), "owner", 0);
        s.invoiceNumber = "INV-" + id;
        s.customerName = "Shop " + id;
        s.saleDate = s.createdAt = s.updatedAt = date;
        Json j = s.toJson();
        // Written into the JSON, not the model, so that the same builder can store a sale under
        // another business.
        j["businessId"] = business;
        put("sales", id, j);
    }
    void putBill(const std::string& id, const DateTime& date, const std::string& productId, double quantity) {
        PurchaseModel p;
        p.id = id;
        p.supplierName = "Hari Traders";
        p.date = p.createdAt = date;
        PurchaseItemModel i;
        i.productId = productId;
        i.quantity = quantity;
        i.purchasePrice = 80;
        // One item at 80 a unit, so a bill of 30 comes to 2400, on the item and on the bill alike.
        i.total = 80 * quantity;
        p.items = {i};
        p.totalAmount = i.total;
        Json j = p.toJson();
        j["businessId"] = "B1";
        put("purchases", id, j);
    }
    void putAdjustment(const std::string& id, const DateTime& date, const std::string& type,
                       AdjustmentStatus status, std::int64_t from, std::int64_t to, const std::string& product = "A") {
        StockAdjustmentModel a;
        a.id = id;
        a.businessId = "B1";
        a.productId = product;
        a.productName = "Tea";
        a.oldStock = from;
        a.newStock = to;
        // adj1 alone goes without a reason, so the row's description is compared for that case
        // too.
        a.reason = id == "adj1" ? "" : "Counted";
        a.adjustedBy = "Hari";
        a.updatedAt = date;
        a.type = type;
        a.status = status;
        // Pending and rejected adjustments are stored without an approval date.
        if (status == AdjustmentStatus::approved) a.approvedAt = date;
        put("stock_adjustments", id, a.toJson());
    }
    void putReturn(const std::string& id, const DateTime& date, std::int64_t quantity, double factor,
                   const std::string& unit) {
        SalesReturnModel r;
        r.id = id;
        r.businessId = "B1";
        r.returnNumber = "RET-" + id;
        r.customerName = "Shop R";
        r.returnDate = r.createdAt = date;
        // The amount is 100 for each unit returned, not each base unit: one box with a factor of
        // 12 is 100 in money but stands for 12 pieces.
        r.lineItems = {{"A", "Tea", "", quantity, 100, 100.0 * static_cast<double>(quantity), factor, unit}};
        put("sales_returns", id, r.toJson());
    }

    // A season of trade in the product, with lines of boxes, lines without a
    // cost, adjustments of every kind and returns; and records that must
    // not count.
    void seed() {
        // The remainders by 3, 4 and 5 mix the cases. At i = 0 they all meet: one box of 12 pieces
        // at 1200, with no cost and a discount of 10. At i = 15 four boxes make 48 pieces, without
        // cost or discount. The sales fall on every second day, from 0 to 44.
        for (int i = 0; i < 23; ++i) {
            SalesLineItem a = line("A", 1 + i % 4, 110);
            a.costPrice = i % 3 == 0 ? 0 : 85;
            if (i % 5 == 0) {
                a.sellingUnit = "box";
                a.conversionFactor = 12;
                a.baseQuantity = a.quantity * 12;
                a.unitPrice = 1200;
            }
            a.discount = i % 4 == 0 ? 10 : 0;
            // Ids run from s10 to s32, all with two digits, so they sort as text in the order of
            // their dates. The line of B in each sale must not reach A's ledger.
            putSale("s" + std::to_string(10 + i), at(i * 2, 10), {a, line("B", 2, 60)});
        }
        // Neither this sale of A in business B2 nor the next one, which has no line of A, may give
        // a row.
        putSale("other", at(5, 11), {line("A", 7, 100)}, "B2");
        putSale("onlyB", at(6, 11), {line("B", 7, 100)});
        putBill("p1", at(1, 9), "A", 30);
        putBill("p2", at(20, 9), "A", 12);
        putBill("p3", at(21, 9), "B", 12);
        putAdjustment("adj1", at(3, 15), "godown", AdjustmentStatus::approved, 40, 35);
        putAdjustment("adj2", at(9, 15), "van", AdjustmentStatus::approved, 2, 6);
        // Pending, rejected and another product's: this adjustment and the two after it must leave
        // A's rows and balances as they are.
        putAdjustment("adj3", at(11, 15), "godown", AdjustmentStatus::pending, 40, 1);
        putAdjustment("adj4", at(13, 15), "godown", AdjustmentStatus::rejected, 40, 1);
        putAdjustment("adj5", at(15, 15), "godown", AdjustmentStatus::approved, 1, 40, "B");
        putReturn("x1", at(7, 16), 1, 12, "box");
        putReturn("x2", at(30, 16), 3, 1, "");
    }

    // The ledger to compare with: buildLedger gets the records fs_ lists and picks out the
    // product's own. A has to be stored, as the result of the look-up is dereferenced.
    product_ledger::Ledger whole() {
        return product_ledger::buildLedger(*fs_->getProductById("A"), fs_->getSales(), fs_->getPurchases(),
                                           fs_->getStockAdjustments(), fs_->getSalesReturns());
    }

    // Takes rows already read, so the pages should be at their end; their count and figures are
    // then compared as they stand after the last page.
    static void expectSame(const product_ledger::Ledger& want, const ProductLedgerPages& pages,
                           const std::vector<product_ledger::Entry>& rows) {
        EXPECT_EQ(pages.entryCount(), want.entries.size());
        // Has to stop here on a mismatch, since the loop indexes both lists by the same i.
        ASSERT_EQ(rows.size(), want.entries.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].date, want.entries[i].date);
            EXPECT_EQ(rows[i].type, want.entries[i].type);
            EXPECT_EQ(rows[i].description, want.entries[i].description);
            EXPECT_EQ(rows[i].inQty, want.entries[i].inQty);
            EXPECT_EQ(rows[i].outQty, want.entries[i].outQty);
            EXPECT_EQ(rows[i].balance, want.entries[i].balance);
        }
        const auto& f = pages.figures();
        // Sums of fractions can differ in rounding with the order of adding, so these three get a
        // tolerance; the figures below must match exactly.
        EXPECT_NEAR(f.totalRevenue, want.totalRevenue, 1e-6);
        EXPECT_NEAR(f.totalSoldQty, want.totalSoldQty, 1e-6);
        EXPECT_NEAR(f.totalProfit, want.totalProfit, 1e-6);
        EXPECT_EQ(f.totalPurchasedQty, want.totalPurchasedQty);
        EXPECT_EQ(f.totalIn, want.totalIn);
        EXPECT_EQ(f.totalOut, want.totalOut);
    }

    // Reads to the end and checks each page on the way: at least one row as long as done() is
    // false, and no more than asked for. EXPECT is used because ASSERT needs a function that
    // returns void.
    static std::vector<product_ledger::Entry> readAll(ProductLedgerPages& pages, int size) {
        std::vector<product_ledger::Entry> rows;
        while (!pages.done()) {
            auto page = pages.next(size);
            EXPECT_FALSE(page.empty());
            EXPECT_LE(page.size(), static_cast<std::size_t>(size));
            rows.insert(rows.end(), page.begin(), page.end());
        }
        return rows;
    }

    ProductModel product_;
};

TEST_F(ProductLedgerPagesTest, PagesGiveTheWholeLedgerWithOrWithoutKeptLines) {
    seed();
    const product_ledger::Ledger want = whole();
    ASSERT_EQ(want.entries.size(), 23u + 2 + 2 + 2 + 1);  // sales, bills, approved adjustments, returns, opening

    // Makes sure that the first reading goes without kept lines. Its 30 rows by 7 are four full
    // pages and one of 2.
    ASSERT_FALSE(productLinesKept(*fs_));
    {
        ProductLedgerPages pages(*fs_, product_);
        expectSame(want, pages, readAll(pages, 7));
    }
    rebuildProductLines(*fs_);
    ASSERT_TRUE(productLinesKept(*fs_));
    // The 30 rows come as thirty pages of one, then as seven of 4 and a last of 2, then as a
    // single page.
    for (int size : {1, 4, 50}) {
        SCOPED_TRACE(size);
        ProductLedgerPages pages(*fs_, product_);
        EXPECT_TRUE(pages.productFound());
        expectSame(want, pages, readAll(pages, size));
        // Asking again past the end gives an empty page.
        EXPECT_TRUE(pages.next(5).empty());
    }
}

TEST_F(ProductLedgerPagesTest, AProductWithoutMovementsHasItsOpeningRowAlone) {
    rebuildProductLines(*fs_);
    // Z is not stored, so what the ledger shows comes from the model passed in.
    ProductModel gone = product_;
    gone.id = "Z";
    gone.openingStock = -3;
    ProductLedgerPages pages(*fs_, gone);
    EXPECT_FALSE(pages.productFound());
    const auto rows = pages.next(10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].type, "Opening");
    EXPECT_EQ(rows[0].date, gone.createdAt.toLocal());
    // A negative opening stock is no movement in: the -3 shows in the balance, while inQty and
    // totalIn stay 0.
    EXPECT_EQ(rows[0].inQty, 0);
    EXPECT_EQ(rows[0].balance, -3);
    EXPECT_EQ(pages.figures().totalIn, 0);
    EXPECT_TRUE(pages.done());
}

}  // namespace
}  // namespace tallyvo::testing
