// Each sale and bill line kept as a product line by the postings that write
// its record: a product's price history read from them says what the pass
// over every sale and bill says, edits leave no line behind, and a business
// whose history is older than the lines gets them all once.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "posting_test_support.h"
#include "services/product_price_lines.h"

namespace tallyvo::testing {
namespace {

PurchaseItemModel billLine(const std::string& productId, double quantity, double price) {
    PurchaseItemModel i;
    i.productId = productId;
    i.productName = "Product " + productId;
    i.quantity = quantity;
    i.purchasePrice = price;
    i.total = quantity * price;
    return i;
}

// What the history shows of each record: date, party, and per line of the
// product its quantity, price and cost.
using Shown = std::vector<std::tuple<std::string, std::string, double, double, double>>;

Shown shown(const ProductPriceRecords& r, const std::string& productId) {
    Shown out;
    for (const auto& s : r.sales)
        for (const auto& l : s.lineItems)
            if (l.productId == productId)
                out.emplace_back(s.saleDate.toIso(), s.customerName, l.quantity, l.unitPrice, l.costPrice);
    for (const auto& p : r.purchases)
        for (const auto& i : p.items)
            if (i.productId == productId)
                out.emplace_back(p.date.toIso(), p.supplierName, i.quantity, i.purchasePrice, -1.0);
    std::sort(out.begin(), out.end());
    return out;
}

class ProductLinesTest : public PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        for (const char* id : {"A", "B"}) putProduct(id, 100);
        putCustomer("c1", 0);
    }
    PurchaseModel bill(const std::string& id, std::vector<PurchaseItemModel> items, int day) {
        PurchaseModel p;
        p.id = id;
        p.supplierName = "Hari Traders";
        p.date = DateTime::local(2025, 3, day, 9, 0);
        p.createdAt = p.date;
        p.items = std::move(items);
        for (const auto& i : p.items) p.totalAmount += i.total;
        return p;
    }
    bool holds(const std::string& id) { return !stored(kProductLines, id).is_null(); }
};

TEST_F(ProductLinesTest, PostingsKeepEachLineAndTheHistoryReadsThemAsThePassDoes) {
    ASSERT_TRUE(fs_->createPurchase(bill("P1", {billLine("A", 10, 80), billLine("B", 5, 40)}, 1)));
    ASSERT_TRUE(fs_->createSale(sale("S1", {line("A", 2, 120), line("B", 1, 60), line("A", 1, 110)})));
    SalesModel later = sale("S2", {line("B", 3, 65)});
    later.saleDate = DateTime::local(2025, 3, 5, 11, 0);
    ASSERT_TRUE(fs_->createSale(later));

    // The posted lines, costed as their sale was.
    const Json a = stored(kProductLines, "s_S1_0");
    EXPECT_EQ(a["productId"], "A");
    EXPECT_EQ(a["kind"], "sale");
    EXPECT_EQ(a["party"], "Shop One");
    EXPECT_EQ(a["businessId"], "B1");
    EXPECT_EQ(a["line"]["costPrice"], stored("sales", "S1")["lineItems"][0]["costPrice"]);
    EXPECT_FALSE(a["line"].contains("costBreakdown"));
    EXPECT_TRUE(holds("p_P1_1"));

    // A history older than the lines is read by the pass until they are all
    // written; then the lines say what the pass said.
    SalesModel old = sale("old", {line("A", 4, 99)});
    old.businessId = "B1";
    put("sales", "old", old.toJson());  // stored before lines were kept
    EXPECT_FALSE(productLinesKept(*fs_));
    const Shown passA = shown(getProductPriceRecords(*fs_, "A"), "A");
    const Shown passB = shown(getProductPriceRecords(*fs_, "B"), "B");
    EXPECT_EQ(passA.size(), 4u);  // the bill's line, the sale's two, the old sale's
    EXPECT_EQ(passB.size(), 3u);
    for (int run = 0; run < 2; ++run) {  // writing them again changes nothing
        SCOPED_TRACE(run);
        EXPECT_EQ(rebuildProductLines(*fs_), 7u);
        EXPECT_TRUE(productLinesKept(*fs_));
        EXPECT_EQ(shown(getProductPriceRecords(*fs_, "A"), "A"), passA);
        EXPECT_EQ(shown(getProductPriceRecords(*fs_, "B"), "B"), passB);
    }
}

TEST_F(ProductLinesTest, EditsLeaveNoLineBehind) {
    ASSERT_TRUE(fs_->createPurchase(bill("P1", {billLine("A", 10, 80), billLine("B", 5, 40)}, 1)));
    ASSERT_TRUE(fs_->createSale(sale("S1", {line("A", 2, 120), line("B", 1, 60)})));
    rebuildProductLines(*fs_);

    // The bill loses its first line: its lines move up, the last goes.
    fs_->updatePurchase(bill("P1", {billLine("A", 10, 80), billLine("B", 5, 40)}, 1),
                        bill("P1", {billLine("B", 6, 45)}, 1));
    EXPECT_EQ(stored(kProductLines, "p_P1_0")["productId"], "B");
    EXPECT_FALSE(holds("p_P1_1"));
    // The owner's edit of a sale rewrites its lines the same way.
    SalesModel edited = sale("S1", {line("B", 1, 70)});
    edited.businessId = "B1";
    fs_->updateSale(edited);
    EXPECT_EQ(stored(kProductLines, "s_S1_0")["line"]["unitPrice"], 70.0);
    EXPECT_FALSE(holds("s_S1_1"));

    EXPECT_TRUE(getProductPriceRecords(*fs_, "A").sales.empty());
    EXPECT_TRUE(getProductPriceRecords(*fs_, "A").purchases.empty());
    const ProductPriceRecords b = getProductPriceRecords(*fs_, "B");
    ASSERT_EQ(b.purchases.size(), 1u);
    EXPECT_EQ(b.purchases[0].items[0].purchasePrice, 45.0);
    ASSERT_EQ(b.sales.size(), 1u);
    EXPECT_EQ(b.sales[0].lineItems[0].unitPrice, 70.0);
}

}  // namespace
}  // namespace tallyvo::testing
