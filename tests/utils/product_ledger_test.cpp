/*
 * Checks the stock ledger of a single product, built by buildLedger from sales, purchases,
 * adjustments and returns. The movements are sorted by date, a running balance starts from the
 * opening stock, and the rows are handed back newest first with the opening row last. Rows and
 * balances use whole base units, while sold quantity, revenue and profit keep their fractions.
 * Unit notes, stock valuation and stock levels are checked separately at the end.
 */
#include "utils/product_ledger.h"

#include <gtest/gtest.h>

#include <limits>

namespace tallyvo::product_ledger {
namespace {

// The cost of 80 matters below: it stands in for sale lines that carry no cost price of their own.
ProductModel product(std::int64_t opening = 10) {
    ProductModel p;
    p.id = "p1";
    p.name = "Soap";
    p.purchasePrice = 80;
    p.salesPrice = 100;
    p.openingStock = opening;
    p.createdAt = DateTime::local(2025, 1, 5, 9);
    return p;
}

SalesModel sale(const char* invoice, DateTime date, std::vector<SalesLineItem> lines) {
    SalesModel s;
    s.invoiceNumber = invoice;
    s.customerName = "Ram Store";
    s.saleDate = date;
    s.lineItems = std::move(lines);
    return s;
}

// Each adjustment goes from 40 to 35, so an approved one takes out 5. approvedAt is left unset,
// which makes updatedAt the date that places the row.
StockAdjustmentModel adjustment(AdjustmentStatus status, const char* type, const char* reason, DateTime at) {
    StockAdjustmentModel a;
    a.productId = "p1";
    a.oldStock = 40;
    a.newStock = 35;
    a.type = type;
    a.status = status;
    a.reason = reason;
    a.updatedAt = at;
    return a;
}

TEST(ProductLedger, NoMovementsGivesOneOpeningRowAtCreation) {
    // A negative opening is kept as the balance but is not counted as stock coming in: -4 gives an
    // inQty of 0 and a balance of -4.
    for (std::int64_t opening : {12, 0, -4}) {
        const Ledger l = buildLedger(product(opening), {}, {}, {}, {});
        ASSERT_EQ(l.entries.size(), 1u);
        const Entry& row = l.entries[0];
        EXPECT_EQ(row.type, "Opening");
        EXPECT_EQ(row.description, "Opening Balance");
        EXPECT_EQ(row.date, DateTime::local(2025, 1, 5, 9));
        EXPECT_EQ(row.inQty, opening > 0 ? opening : 0);
        EXPECT_EQ(row.balance, opening);
        EXPECT_EQ(l.totalIn, opening > 0 ? opening : 0);
    }
}

TEST(ProductLedger, MovementsRunInDateOrderAfterTheOpeningRow) {
    const DateTime march10 = DateTime::local(2025, 3, 10, 14, 30);
    SalesLineItem boxes{.productId = "p1", .quantity = 2, .unitPrice = 1200, .discount = 50, .costPrice = 0,
                        .sellingUnit = "box", .conversionFactor = 12, .baseQuantity = 24};
    // A baseQuantity of 0 means it was not recorded, so the line's 2.6 times its factor of 1 is
    // used instead.
    SalesLineItem loose{.productId = "p1", .quantity = 2.6, .unitPrice = 100, .costPrice = 70,
                        .conversionFactor = 1, .baseQuantity = 0};
    // This line belongs to another product on the same invoice. It must add neither a row nor any
    // revenue.
    SalesLineItem other{.productId = "p2", .quantity = 5, .unitPrice = 10};
    PurchaseModel bill;
    bill.supplierName = "Wholesale Co";
    bill.date = DateTime::local(2025, 3, 12);
    bill.items = {{.productId = "p1", .quantity = 30.9, .purchasePrice = 75}};
    SalesReturnModel ret;
    ret.returnNumber = "RET-1";
    ret.customerName = "Ram Store";
    ret.returnDate = DateTime::local(2025, 3, 14);
    ret.lineItems = {{.productId = "p1", .quantity = 1, .conversionFactor = 12, .sellingUnit = "box"}};
    // Only approved adjustments may move stock, so the pending and rejected ones must leave no
    // row.
    const std::vector<StockAdjustmentModel> adjustments = {
        adjustment(AdjustmentStatus::pending, "godown", "count", DateTime::local(2025, 3, 13)),
        adjustment(AdjustmentStatus::rejected, "godown", "count", DateTime::local(2025, 3, 13)),
        adjustment(AdjustmentStatus::approved, "van", "count", DateTime::local(2025, 3, 15)),
        adjustment(AdjustmentStatus::approved, "godown", "", DateTime::local(2025, 3, 13)),
    };

    // The lists are passed out of date order, so the ledger has to sort them before it can run a
    // balance.
    const Ledger l = buildLedger(product(0),
                                 {sale("INV-2", DateTime::local(2025, 3, 11), {loose, other}),
                                  sale("INV-1", march10, {boxes})},
                                 {bill}, adjustments, {ret});
    ASSERT_EQ(l.entries.size(), 7u);
    // Newest first, the opening row last, dated one day before the first movement.
    const std::vector<std::string> types = {"Adjustment", "Return", "Adjustment", "Purchase", "Sale", "Sale", "Opening"};
    for (std::size_t i = 0; i < types.size(); ++i) EXPECT_EQ(l.entries[i].type, types[i]) << i;
    const Entry& opening = l.entries[6];
    // The first movement is INV-1 on 10 March at 14:30, and the opening row keeps that time of
    // day.
    EXPECT_EQ(opening.date, DateTime::local(2025, 3, 9, 14, 30));
    EXPECT_EQ(opening.inQty, 0);
    EXPECT_EQ(opening.balance, 0);

    const Entry& first = l.entries[5];
    EXPECT_EQ(first.description, "Ram Store (#INV-1) [2 box]");
    EXPECT_EQ(first.outQty, 24);
    // With an opening stock of 0, selling 24 takes the balance below zero. It is shown as it is
    // and not held at 0.
    EXPECT_EQ(first.balance, -24);
    EXPECT_EQ(l.entries[4].outQty, 2);  // 2.6 cut toward zero
    EXPECT_EQ(l.entries[4].description, "Ram Store (#INV-2)");
    EXPECT_EQ(l.entries[3].inQty, 30);
    EXPECT_EQ(l.entries[3].description, "Wholesale Co");
    // This is the adjustment with an empty reason, so a fixed text takes its place.
    EXPECT_EQ(l.entries[2].description, "Stock adjusted");
    EXPECT_EQ(l.entries[2].outQty, 5);
    EXPECT_EQ(l.entries[1].description, "Ram Store (#RET-1) [1 box]");
    // One returned box counts as 12 pieces, because the conversion factor is applied to returns
    // too.
    EXPECT_EQ(l.entries[1].inQty, 12);
    // This comes to 11. The van adjustment after it takes the balance to 6.
    EXPECT_EQ(l.entries[1].balance, -24 - 2 + 30 - 5 + 12);
    // A van correction moves the stock the ledger follows (godown and van).
    EXPECT_EQ(l.entries[0].description, "count");
    EXPECT_EQ(l.entries[0].outQty, 5);
    EXPECT_EQ(l.entries[0].balance, -24 - 2 + 30 - 5 + 12 - 5);

    // Totals of sold goods keep the fraction, 24 + 2.6, although the row for the second sale shows
    // 2.
    EXPECT_NEAR(l.totalSoldQty, 26.6, 1e-9);
    // 2,350 for the boxes plus 260 for the loose pieces. The return does not reduce this figure.
    EXPECT_NEAR(l.totalRevenue, 2 * 1200 - 50 + 2.6 * 100, 1e-9);
    // Profit costs base units, net of the discount as the sale counts it: 2
    // boxes at 1,200 less 50 off less 24 pieces at the product's 80; 2.6
    // pieces at 100 less 2.6 at their own cost of 70.
    EXPECT_NEAR(l.totalProfit, (2400 - 50 - 24 * 80) + (260 - 2.6 * 70), 1e-9);
    EXPECT_EQ(l.totalPurchasedQty, 30);
    // 30 purchased plus 12 returned. The outgoing total is 24 + 2 + 5 + 5.
    EXPECT_EQ(l.totalIn, 42);
    EXPECT_EQ(l.totalOut, 36);
}

TEST(ProductLedger, AnAdjustmentMovesStockWhenApproved) {
    // Counted 37 at 09:00 (40 on the shelf), 2 sold at 10:00, approved at
    // 11:00: the ledger runs 40, 38, 35 and never shows a 37 that was not.
    StockAdjustmentModel counted = adjustment(AdjustmentStatus::approved, "godown", "count", DateTime::local(2025, 3, 10, 9));
    counted.newStock = 37;
    counted.approvedAt = DateTime::local(2025, 3, 10, 11);
    SalesLineItem two{.productId = "p1", .quantity = 2, .unitPrice = 100, .conversionFactor = 1, .baseQuantity = 2};
    const Ledger l = buildLedger(product(40), {sale("INV-6", DateTime::local(2025, 3, 10, 10), {two})}, {}, {counted}, {});
    ASSERT_EQ(l.entries.size(), 3u);
    EXPECT_EQ(l.entries[1].type, "Sale");
    EXPECT_EQ(l.entries[1].balance, 38);
    EXPECT_EQ(l.entries[0].type, "Adjustment");
    EXPECT_EQ(l.entries[0].date, DateTime::local(2025, 3, 10, 11));
    // The adjustment is applied as a difference, 37 - 40 = -3, to the balance of 38. Setting the
    // balance to the counted 37 would lose one of the two pieces sold in between.
    EXPECT_EQ(l.entries[0].balance, 35);
}

TEST(ProductLedger, FractionalUnitNoteAndValuation) {
    EXPECT_EQ(unitNote(2.5, "box", 12), "2.5 box");
    // A factor of 1 is the base unit, where a note would only repeat the quantity. An empty unit
    // name gives none either.
    EXPECT_EQ(unitNote(2, "box", 1), "");
    EXPECT_EQ(unitNote(2, "", 12), "");
    // Converting a double outside the range of int64 is undefined in C++, so large values are held
    // at the limit and NaN becomes 0.
    EXPECT_EQ(wholeUnits(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(wholeUnits(std::numeric_limits<double>::quiet_NaN()), 0);

    ProductModel p = product();
    p.godownStock = 0;
    const Valuation zero = valuationOf(p);
    EXPECT_EQ(zero.totalStock, 0);
    EXPECT_EQ(zero.potentialMargin, 0);
    p.godownStock = 7;
    p.vanStock = 3;
    p.salesPrice = 70;
    const Valuation v = valuationOf(p);
    // Valuation takes godown and van together: 10 pieces at a cost of 80 and a price of 70. The
    // margin may be negative.
    EXPECT_EQ(v.costValue, 800);
    EXPECT_EQ(v.sellingValue, 700);
    EXPECT_EQ(v.potentialMargin, -100);
    EXPECT_EQ(stockLevel(0), StockLevel::Out);
    // Low runs from 1 to 9 in these checks, and 10 already counts as healthy.
    EXPECT_EQ(stockLevel(9), StockLevel::Low);
    EXPECT_EQ(stockLevel(10), StockLevel::Healthy);
}

}  // namespace
}  // namespace tallyvo::product_ledger
