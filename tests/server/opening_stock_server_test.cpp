// Over the shared server: a firm that started with stock sells it first, at
// the price it was entered at, though a bill since raised the price; product
// profit and dead stock count the sale's discount and its return as the
// sale and profit and loss do; a purchase line's own total is checked.
//
// Entered 1 July 2025: 300 noodles at 20, 60 oil at 250. 3 Nov: 100 noodles
// at 21 and 24 oil at 252. 5 Nov, cash: 10 noodles at 30 (cost 200), 2 oil
// at 300 less 30 (cost 500), a carton of 12 oil at 3,600 (cost 3,000):
// 4,470, profit 770. 8 Nov: one oil piece back, 300 (cost 250).
#include <gtest/gtest.h>

#include "screens/reports/dead_stock_figures.h"
#include "screens/reports/product_profit_figures.h"
#include "screens/reports/profit_loss_figures.h"
#include "server_fixture.h"
#include "services/data_test_support.h"
#include "services/fifo_costing.h"
#include "services/firestore_service.h"
#include "services/product_price_lines.h"

namespace tallyvo::server {
namespace {

class OpeningStockServerTest : public ServerTest {
protected:
    void seed() {
        const auto product = [&](const std::string& id, const std::string& name, double cost, std::int64_t stock,
                                 Json units) {
            db_->doc("products/" + id)
                .set({{"id", id}, {"businessId", "B1"}, {"name", name}, {"unit", "pcs"}, {"purchasePrice", cost},
                      {"salesPrice", cost * 1.2}, {"godownStock", stock}, {"vanStock", 0}, {"openingStock", stock},
                      {"sellingUnits", units}, {"createdAt", "2025-07-01T09:00:00.000"},
                      {"updatedAt", "2025-07-01T09:00:00.000"}});
        };
        product("N", "Noodles", 20, 300, Json::array());
        product("O", "Oil", 250, 60, Json::array({{{"name", "carton"}, {"factor", 12}, {"pricePerUnit", 3600}}}));
        SupplierModel annapurna;
        annapurna.id = "sup1";
        annapurna.businessId = "B1";
        annapurna.name = "Annapurna";
        annapurna.createdAt = DateTime::local(2025, 7, 1);
        db_->doc("suppliers/sup1").set(annapurna.toJson());
        CustomerModel c;
        c.id = "c1";
        c.businessId = "B1";
        c.name = "Hari Store";
        c.phone = "9841000001";
        c.createdAt = DateTime::local(2025, 7, 1, 9);
        db_->doc("customers/c1").set(c.toJson());
    }
    static PurchaseModel bill() {
        PurchaseModel b;
        b.id = "P1";
        b.businessId = "B1";
        b.supplierId = "sup1";
        b.supplierName = "Annapurna";
        b.date = b.createdAt = DateTime::local(2025, 11, 3, 10, 0);
        b.items = {{.productId = "N", .productName = "Noodles", .quantity = 100, .purchasePrice = 21, .total = 2100},
                   {.productId = "O", .productName = "Oil", .quantity = 24, .purchasePrice = 252, .total = 6048}};
        b.totalAmount = 8148;
        b.paymentMethod = "Credit";
        return b;
    }
    static SalesLineItem line(const std::string& productId, double quantity, double price, double factor = 1,
                              const std::string& unit = "pcs") {
        SalesLineItem l;
        l.productId = productId;
        l.productName = productId == "N" ? "Noodles" : "Oil";
        l.quantity = quantity;
        l.unitPrice = price;
        l.conversionFactor = factor;
        l.baseQuantity = quantity * factor;
        l.sellingUnit = unit;
        return l;
    }

    testing::FakeSession session_;
    std::unique_ptr<RemoteDocumentDatabase> remote_;
    std::unique_ptr<FirestoreService> fs_;
};

TEST_F(OpeningStockServerTest, OpeningStockSellsFirstAndTheReportsCountDiscountsAndReturns) {
    clock::ScopedNow now(DateTime::local(2025, 11, 30, 18));
    seed();
    session_.setCurrentUser(testing::makeUser("own1", "B1", UserRole::owner, "Owner"));
    session_.setCachedBusinessId("B1");
    remote_ = client(sessions_.issue({"own1", "owner", "B1"}));
    fs_ = std::make_unique<FirestoreService>(*remote_, session_);

    // A line whose own total is not its figures is refused, whatever the bill's sum.
    PurchaseModel wrong = bill();
    wrong.id = "P0";
    wrong.items[0].total = -1;
    wrong.totalAmount = 6047;
    EXPECT_THROW(fs_->createPurchase(wrong), std::exception);
    EXPECT_FALSE(db_->doc("purchases/P0").get().exists());

    ASSERT_TRUE(fs_->createPurchase(bill()));
    SalesModel s;
    s.id = "S1";
    s.invoiceNumber = "LOCAL-S1";
    s.saleDate = s.createdAt = s.updatedAt = DateTime::local(2025, 11, 5, 10);
    s.salesmanId = "own1";
    s.salesmanName = "Owner";
    s.customerId = "c1";
    s.customerName = "Hari Store";
    s.lineItems = {line("N", 10, 30), line("O", 2, 300), line("O", 1, 3600, 12, "carton")};
    s.lineItems[1].discount = 30;
    s.totalAmount = s.cashReceived = 4470;
    s.createdByUserId = "own1";
    s.createdByRole = "owner";
    ASSERT_TRUE(fs_->createSale(s));
    SalesReturnModel t;
    t.id = "T1";
    t.businessId = "B1";
    t.returnNumber = "RET-1";
    t.originalSaleId = "S1";
    t.originalInvoiceNumber = "LOCAL-S1";
    t.returnDate = t.createdAt = DateTime::local(2025, 11, 8, 10);
    t.customerId = "c1";
    t.customerName = "Hari Store";
    ReturnLineItem back;
    back.productId = "O";
    back.productName = "Oil";
    back.quantity = 1;
    back.unitPrice = 300;
    back.returnAmount = 300;
    back.sellingUnit = "pcs";
    t.lineItems = {back};
    t.totalReturnAmount = 300;
    t.refundMethod = "cash";
    t.returnReason = "leaking";
    t.createdByUserId = "own1";
    t.createdByRole = "owner";
    ASSERT_TRUE(fs_->createSalesReturn(t));

    const SalesModel posted = *fs_->getSaleById("S1");
    double profit = 0;
    for (const auto& l : posted.lineItems) profit += l.profit();
    EXPECT_DOUBLE_EQ(posted.lineItems[0].costPrice, 20);
    EXPECT_DOUBLE_EQ(posted.lineItems[2].costPrice, 250);
    EXPECT_DOUBLE_EQ(profit, 770);
    EXPECT_DOUBLE_EQ(db_->doc("stock_batches/" + openingBatchId("N")).get().data()["remainingQty"].get<double>(), 290);
    EXPECT_DOUBLE_EQ(db_->doc("stock_batches/P1_O").get().data()["remainingQty"].get<double>(), 24);

    // By the pass over the sales and, once the lines are kept, from the
    // products' own figures: the same rows.
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept);
        if (kept) rebuildProductLines(*fs_);
        const auto rows = product_profit::load(*fs_, product_profit::SortKey::revenue).rows;
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].productId, "O");
        EXPECT_DOUBLE_EQ(rows[0].revenue, 570 + 3600 - 300);
        EXPECT_DOUBLE_EQ(rows[0].profit, 70 + 600 - 50);
        EXPECT_DOUBLE_EQ(rows[1].revenue, 300);
        EXPECT_DOUBLE_EQ(rows[1].profit, 100);
        const auto november = profit_loss::monthly(profit_loss::load(*fs_, 2025), 2025).rows[10];
        EXPECT_DOUBLE_EQ(november.revenue, rows[0].revenue + rows[1].revenue);
        std::map<std::string, double> sold;
        for (const auto& item : dead_stock::load(*fs_, clock::now()).items) sold[item.product.id] = item.totalSold;
        EXPECT_EQ(sold, (std::map<std::string, double>{{"N", 10}, {"O", 13}}));
    }
}

}  // namespace
}  // namespace tallyvo::server
