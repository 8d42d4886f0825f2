// Product profit and dead stock from the products' kept sold figures show
// what the pass over every sale shows: the same rows and texts on the real
// screens, before and after the lines and figures are worked out, and for a
// sale posted once they are kept.
#include <gtest/gtest.h>

#include <QLabel>

#include <map>
#include <unordered_map>

#include "screens/reports/dashboard_figures.h"
#include "screens/reports/dead_stock_report_screen.h"
#include "screens/reports/product_profit_report_screen.h"
#include "services/posting_test_support.h"
#include "services/product_price_lines.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

// Every label of the page by name, in the page's order: what the user reads.
QStringList labelsOf(QWidget* page) {
    QStringList out;
    for (auto* l : page->findChildren<QLabel*>())
        if (!l->objectName().isEmpty() && l->isVisibleTo(page)) out << l->objectName() + "=" + l->text();
    return out;
}

class KeptLinesReportsTest : public testing::PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        ui_ = std::make_unique<test::UiFixture>();
        ui_->ctx.firestore = fs_.get();
        ui_->ctx.session = &session_;
        putProduct("A", 100, 0, 120, 80);  // costed from its batch
        putBatch("bA", "A", "2025-01-01T00:00:00.000", 100, 75);
        putProduct("B", 100, 5, 60, 40);  // no batch: its lines cost the purchase price
        putProduct("C", 3, 0, 10, 7);     // never sold
        putProduct("D", 9, 0, 10, 6);     // last sold weeks ago
        putCustomer("c1", 0);

        SalesModel s1 = sale("S1", {line("A", 2, 120), line("B", 1, 60), line("A", 1, 110)});
        s1.lineItems[0].discount = 10;
        s1.totalAmount -= 10;
        s1.cashReceived = s1.totalAmount;
        EXPECT_TRUE(fs_->createSale(s1));
        SalesModel s2 = sale("S2", {line("B", 3, 65), line("D", 1, 10)});
        s2.saleDate = s2.createdAt = DateTime::local(2025, 1, 20, 9, 0);
        EXPECT_TRUE(fs_->createSale(s2));
        // A sale stored before lines were kept, with no cost of its own: a
        // box of 12 and a product no longer listed among them.
        SalesModel old = sale("old", {line("A", 4, 99), line("B", 1, 600, 12), line("gone", 1, 5)});
        old.businessId = "B1";
        old.saleDate = DateTime::local(2024, 11, 2, 9, 0);
        put("sales", "old", old.toJson());

        SalesReturnModel t;
        t.id = "T1";
        t.businessId = "B1";
        t.originalSaleId = "S1";
        t.returnDate = t.createdAt = DateTime::local(2025, 3, 5, 11, 0);
        t.customerId = "c1";
        t.customerName = "Shop One";
        ReturnLineItem r;
        r.productId = "A";
        r.quantity = 1;
        r.unitPrice = 120;
        r.returnAmount = 120;
        r.productName = "Product A";
        r.sellingUnit = "pcs";
        t.lineItems = {r};
        t.totalReturnAmount = 120;
        t.refundMethod = "adjust_balance";
        t.returnReason = "damaged";
        t.createdByUserId = "owner1";
        t.createdByRole = "owner";
        EXPECT_TRUE(fs_->createSalesReturn(t));
    }
    void TearDown() override {
        ui_.reset();
        PostingTest::TearDown();
    }

    template <class Screen>
    QStringList shown() {
        auto* page = new Screen(ui_->ctx);
        bool loaded = false;
        QObject::connect(page, &Screen::loaded, [&] { loaded = true; });
        ui_->navigator->pushPage(page, false);
        EXPECT_TRUE(test::waitLong([&] { return loaded; }, std::chrono::seconds(10)));
        const QStringList out = labelsOf(page);
        ui_->navigator->pop(page);
        return out;
    }

    // Both reports' figures by the pass and by the products' kept figures.
    void expectBothAgree() {
        const auto products = fs_->getProducts();
        const auto returns = fs_->getSalesReturns();
        const auto byPass = product_profit::compute(products, fs_->getSales(), returns);
        std::unordered_map<std::string, SalesModel> named;
        named.emplace("S1", *fs_->getSaleById("S1"));
        std::map<std::string, ProductSaleTotals> totals;
        std::unordered_map<std::string, dead_stock::Sold> sold;
        for (const auto& [p, f] : productsWithSoldFigures(*fs_)) {
            totals.emplace(p.id, f.totals);
            if (f.lastSale) sold.emplace(p.id, dead_stock::Sold{*f.lastSale, f.totals.units});
            // The newest line by the index says the same.
            EXPECT_EQ(f.lastSale, lastSaleDate(*fs_, p.id)) << p.id;
        }
        const auto byLines = product_profit::compute(products, totals, returns, named);
        ASSERT_EQ(byLines.size(), byPass.size());
        for (std::size_t i = 0; i < byPass.size(); ++i) {
            SCOPED_TRACE(byPass[i].productId);
            EXPECT_EQ(byLines[i].productId, byPass[i].productId);
            EXPECT_NEAR(byLines[i].unitsSold, byPass[i].unitsSold, 1e-9);
            EXPECT_NEAR(byLines[i].revenue, byPass[i].revenue, 1e-9);
            EXPECT_NEAR(byLines[i].profit, byPass[i].profit, 1e-9);
            EXPECT_NEAR(byLines[i].returned, byPass[i].returned, 1e-9);
        }
        const auto deadByPass = dead_stock::process(products, fs_->getSales(), clock::now(), returns);
        const auto deadByLines = dead_stock::process(products, sold, clock::now(), returns);
        ASSERT_EQ(deadByLines.items.size(), deadByPass.items.size());
        for (std::size_t i = 0; i < deadByPass.items.size(); ++i) {
            SCOPED_TRACE(deadByPass.items[i].product.id);
            EXPECT_EQ(deadByLines.items[i].product.id, deadByPass.items[i].product.id);
            EXPECT_EQ(deadByLines.items[i].lastSaleDate, deadByPass.items[i].lastSaleDate);
            EXPECT_EQ(deadByLines.items[i].daysSinceSale, deadByPass.items[i].daysSinceSale);
            EXPECT_DOUBLE_EQ(deadByLines.items[i].totalSold, deadByPass.items[i].totalSold);
        }
    }

    std::unique_ptr<test::UiFixture> ui_;
};

TEST_F(KeptLinesReportsTest, TheScreensShowFromTheLinesWhatThePassShowed) {
    ASSERT_FALSE(productLinesKept(*fs_));
    const QStringList profitByPass = shown<ProductProfitReportScreen>();
    const QStringList deadByPass = shown<DeadStockReportScreen>();
    // As the pass counts them: A 2 + 1 + 4 sold and 1 back, B 1 + 3 and a
    // box of 12.
    EXPECT_TRUE(profitByPass.contains("productUnits0=6.0") || profitByPass.contains("productUnits1=6.0"))
        << profitByPass.join("\n").toStdString();
    EXPECT_TRUE(profitByPass.contains("productUnits0=16.0") || profitByPass.contains("productUnits1=16.0"))
        << profitByPass.join("\n").toStdString();
    EXPECT_TRUE(profitByPass.contains("productReturned0=Returned: 1.0 units (Rs.120), taken off above") ||
                profitByPass.contains("productReturned1=Returned: 1.0 units (Rs.120), taken off above"))
        << profitByPass.join("\n").toStdString();

    rebuildProductLines(*fs_);
    ASSERT_TRUE(productLinesKept(*fs_));
    EXPECT_EQ(stored(kProductLines, "s_old_1")["units"], 12.0);
    EXPECT_EQ(stored(kProductLines, "s_old_0")["uncosted"], 4.0);
    EXPECT_EQ(shown<ProductProfitReportScreen>(), profitByPass);
    EXPECT_EQ(shown<DeadStockReportScreen>(), deadByPass);
    expectBothAgree();

    // A sale posted once the lines are kept counts on both at once.
    SalesModel s3 = sale("S3", {line("C", 2, 12), line("B", 2, 70)});
    s3.saleDate = s3.createdAt = DateTime::local(2025, 3, 5, 11, 30);
    ASSERT_TRUE(fs_->createSale(s3));
    expectBothAgree();
    const QStringList dead = shown<DeadStockReportScreen>();
    EXPECT_TRUE(dead.contains("deadCount4=0")) << dead.join("\n").toStdString();  // C is sold now
}

TEST_F(KeptLinesReportsTest, TheOwnersFirstOpeningWorksTheFiguresOutBehindThePage) {
    ASSERT_FALSE(productLinesKept(*fs_));
    auto* page = new DeadStockReportScreen(ui_->ctx);
    bool loaded = false;
    QObject::connect(page, &DeadStockReportScreen::loaded, [&] { loaded = true; });
    ui_->navigator->pushPage(page, false);
    ASSERT_TRUE(test::waitLong([&] { return loaded; }, std::chrono::seconds(10)));
    // Shown from the pass at once; the lines and figures follow while it stays open.
    EXPECT_TRUE(test::waitLong([&] { return productLinesKept(*fs_); }, std::chrono::seconds(10)));
    expectBothAgree();
    ui_->navigator->pop(page);
}

TEST_F(KeptLinesReportsTest, TheDashboardsBestProductsKeepToTheYearWhetherOrNotLinesAreKept) {
    // B sold in 2025 first under an older name; a sale of another year
    // counts nowhere in 2025.
    SalesModel early = sale("S0", {line("B", 2, 50)});
    early.saleDate = early.createdAt = DateTime::local(2025, 1, 2, 8, 0);
    early.lineItems[0].productName = "Old B";
    early.lineItems[0].discount = 4;
    early.totalAmount -= 4;
    early.cashReceived = early.totalAmount;
    ASSERT_TRUE(fs_->createSale(early));
    SalesModel later = sale("S9", {line("C", 2, 10)});
    later.saleDate = later.createdAt = DateTime::local(2026, 2, 1, 8, 0);
    ASSERT_TRUE(fs_->createSale(later));

    auto best = [&] {
        dashboard::Load l = dashboard::load(*fs_, 2025, 2026);
        std::vector<std::string> out;
        for (const auto& p : l.figures.topProducts) out.push_back(p.id + " " + p.name + " " + std::to_string(p.value));
        return out;
    };
    ASSERT_FALSE(productLinesKept(*fs_));
    const auto byPass = best();
    rebuildProductLines(*fs_);
    ASSERT_TRUE(productLinesKept(*fs_));
    EXPECT_EQ(best(), byPass);
    // A: 2 x 120 - 10 + 110 less the 120 returned (named by the return);
    // B: 2 x 50 - 4 + 60 + 3 x 65 under its oldest line's name; D: 10.
    const std::vector<std::string> expected = {"B Old B " + std::to_string(351.0), "A Product A " + std::to_string(220.0),
                                               "D Product D " + std::to_string(10.0)};
    EXPECT_EQ(byPass, expected);
}

TEST_F(KeptLinesReportsTest, AMarkOfOlderLinesCountsAsNone) {
    rebuildProductLines(*fs_);
    ASSERT_TRUE(productLinesKept(*fs_));
    // The mark an older build wrote, before its lines held their figures.
    put(kProductLines, "B1_kept", {{"businessId", "B1"}, {"kind", "kept"}, {"keptAt", "2025-01-01T00:00:00.000"}});
    EXPECT_FALSE(productLinesKept(*fs_));
    rebuildProductLines(*fs_);
    EXPECT_TRUE(productLinesKept(*fs_));
}

}  // namespace
}  // namespace tallyvo
