// A firm's month with its ordinary exceptions, worked by hand and read on
// every report that shows a figure of it.
//
// Entered 1 July 2025: 300 noodles at 20 (sell 30), 60 oil at 250 (sell 300
// a piece, 3,600 a carton of 12). Gita Shop owes 1,000 from before.
//   28 Jul  Ram Traders buys 5 noodles on credit: 150 (cost 100).
//    3 Nov  Bill from Annapurna: 100 noodles at 21, 24 oil at 252: 8,148.
//    5 Nov  Hari Store, cash: 10 noodles 300 (cost 200); 2 oil at 300 less
//           30 discount 570 (cost 500); a carton of oil 3,600 (cost 3,000):
//           4,470, profit 770. The opening stock is older than the bill, so
//           it is sold first.
//    8 Nov  One oil piece comes back, refunded: 300 (cost 250).
//   10 Nov  Ram's trip: 20 noodles loaded; Gita Shop buys 15 on credit: 450
//           (cost 300); 5 come back; fuel 200. Load 400, back 100.
//   15 Nov  Rent 500.
// November by hand: revenue 4,470 + 450 - 300 = 4,620; bills 8,148;
// expenses 500 + 200 fuel = 700. Noodles all told: 30 sold, revenue 900,
// profit 300; oil 14 pieces sold, 13 kept, revenue 3,870, profit 620.
// Reminders on 30 Nov 18:00: Gita Shop 1,450 (one invoice and the opening
// balance), Ram Traders 150 (one invoice, 125 days old).
#include <gtest/gtest.h>

#include <QLabel>

#include <chrono>

#include "screens/reports/dead_stock_figures.h"
#include "screens/reports/payment_reminders_screen.h"
#include "screens/reports/product_profit_figures.h"
#include "screens/reports/profit_loss_figures.h"
#include "screens/reports/trip_report_figures.h"
#include "services/fifo_costing.h"
#include "services/posting_test_support.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

class FirmMonthTest : public testing::PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        {
            clock::ScopedNow entered(DateTime::local(2025, 7, 1, 9, 0));
            product("N", "Noodles", 20, 30, 300, {});
            product("O", "Oil", 250, 300, 60, {{"carton", 12, 3600}});
        }
        customer("c1", "Hari Store", 0);
        customer("c2", "Gita Shop", 1000);
        customer("c3", "Ram Traders", 0);
        SupplierModel annapurna;
        annapurna.id = "sup1";
        annapurna.businessId = "B1";
        annapurna.name = "Annapurna";
        annapurna.createdAt = DateTime::local(2025, 7, 1);
        put("suppliers", "sup1", annapurna.toJson());
        put("users", "s1", testing::makeUser("s1", "B1", UserRole::salesman, "Ram").toJson());

        at(DateTime::local(2025, 7, 28, 15, 0), [&] {
            SalesModel s = sale("S0", {line("N", 5, 30)}, "owner", 0);
            s.customerId = "c3";
            s.customerName = "Ram Traders";
            s.saleDate = s.createdAt = s.updatedAt = DateTime::local(2025, 7, 28, 15, 0);
            ASSERT_TRUE(fs_->createSale(s));
        });
        at(DateTime::local(2025, 11, 3, 10, 0), [&] { ASSERT_TRUE(fs_->createPurchase(bill())); });
        at(DateTime::local(2025, 11, 5, 10, 0), [&] {
            SalesLineItem twoOil = line("O", 2, 300);
            twoOil.discount = 30;
            SalesModel s = sale("S1", {line("N", 10, 30), twoOil, line("O", 1, 3600, 12)});
            s.lineItems[2].sellingUnit = "carton";
            s.saleDate = s.createdAt = s.updatedAt = DateTime::local(2025, 11, 5, 10, 0);
            s.customerName = "Hari Store";
            ASSERT_TRUE(fs_->createSale(s));
        });
        at(DateTime::local(2025, 11, 8, 10, 0), [&] {
            SalesReturnModel t;
            t.id = "T1";
            t.businessId = "B1";
            t.returnNumber = "RET-1";
            t.originalSaleId = "S1";
            t.originalInvoiceNumber = "LOCAL-S1";
            t.returnDate = t.createdAt = DateTime::local(2025, 11, 8, 10, 0);
            t.customerId = "c1";
            t.customerName = "Hari Store";
            ReturnLineItem l;
            l.productId = "O";
            l.productName = "Oil";
            l.quantity = 1;
            l.unitPrice = 300;
            l.returnAmount = 300;
            l.sellingUnit = "pcs";
            t.lineItems = {l};
            t.totalReturnAmount = 300;
            t.refundMethod = "cash";
            t.returnReason = "leaking";
            t.createdByUserId = "owner1";
            t.createdByRole = "owner";
            ASSERT_TRUE(fs_->createSalesReturn(t));
        });
        trip();
        at(DateTime::local(2025, 11, 15, 9, 0), [&] {
            ExpenseModel rent;
            rent.id = "E1";
            rent.title = "Rent";
            rent.amount = 500;
            rent.category = "Rent";
            rent.date = rent.createdAt = DateTime::local(2025, 11, 15, 9, 0);
            ASSERT_TRUE(fs_->createExpense(rent));
        });
    }

    template <class F>
    void at(const DateTime& when, F&& f) {
        clock::ScopedNow pin(when);
        f();
    }
    void product(const std::string& id, const std::string& name, double cost, double price, std::int64_t stock,
                 std::vector<SellingUnit> units) {
        ProductModel p;
        p.id = id;
        p.businessId = "B1";
        p.name = name;
        p.unit = "pcs";
        p.purchasePrice = cost;
        p.salesPrice = price;
        p.godownStock = p.openingStock = stock;
        p.sellingUnits = std::move(units);
        p.createdAt = p.updatedAt = clock::now();
        fs_->createProduct(p);
    }
    void customer(const std::string& id, const std::string& name, double opening) {
        CustomerModel c;
        c.id = id;
        c.name = name;
        c.phone = "98410000" + id.substr(1);
        c.openingBalance = c.outstandingBalance = opening;
        c.createdAt = c.updatedAt = DateTime::local(2025, 7, 1, 9, 0);
        fs_->createCustomer(c);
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
    void vanMove(const std::string& id, VanTransactionType type, std::int64_t quantity, const DateTime& when,
                 const std::string& by) {
        at(when, [&] {
            VanTransactionModel m;
            m.id = id;
            m.businessId = "B1";
            m.type = type;
            m.salesmanId = "s1";
            m.salesmanName = "Ram";
            m.transactionDate = m.createdAt = when;
            m.items = {{.productId = "N", .productName = "Noodles", .quantity = quantity}};
            m.createdBy = by;
            ASSERT_EQ(fs_->postVanTransaction(m).size(), 1u);
        });
    }
    void trip() {
        TripModel t;
        t.id = "trip1";
        t.businessId = "B1";
        t.salesmanId = "s1";
        t.salesmanName = "Ram";
        t.startTime = t.createdAt = DateTime::local(2025, 11, 10, 8, 0);
        put("trips", "trip1", t.toJson());
        vanMove("load1", VanTransactionType::loading, 20, DateTime::local(2025, 11, 10, 8, 30), "sk1");
        at(DateTime::local(2025, 11, 10, 9, 0), [&] {
            SalesModel s = sale("S2", {line("N", 15, 30)}, "salesman", 0);
            s.createdByUserId = "s1";
            s.tripId = "trip1";
            s.customerId = "c2";
            s.customerName = "Gita Shop";
            s.saleDate = s.createdAt = s.updatedAt = DateTime::local(2025, 11, 10, 9, 0);
            ASSERT_TRUE(fs_->createSale(s));
        });
        vanMove("ret1", VanTransactionType::return_, 5, DateTime::local(2025, 11, 10, 17, 0), "trip_close");
        TripExpense fuel;
        fuel.id = "x1";
        fuel.category = "fuel";
        fuel.amount = 200;
        fuel.timestamp = DateTime::local(2025, 11, 10, 17, 0);
        at(DateTime::local(2025, 11, 10, 17, 5), [&] { fs_->closeTrip("trip1", {}, {fuel}, std::nullopt, 0); });
    }
};

TEST_F(FirmMonthTest, OpeningStockIsTheFirstBatchOfEverySaleAndReport) {
    const clock::ScopedNow evening(DateTime::local(2025, 11, 30, 18, 0));
    // The opening stock is one batch each, dated when the product was entered.
    const StockBatch noodles = StockBatch::fromJson(stored("stock_batches", openingBatchId("N")));
    EXPECT_EQ(noodles.purchaseDate, DateTime::local(2025, 7, 1, 9, 0));
    EXPECT_DOUBLE_EQ(noodles.originalQty, 300);
    EXPECT_DOUBLE_EQ(noodles.remainingQty, 300 - 5 - 10 - 15);
    EXPECT_DOUBLE_EQ(noodles.landedCostPerUnit, 20);
    EXPECT_DOUBLE_EQ(remaining(openingBatchId("O")), 60 - 14);
    EXPECT_DOUBLE_EQ(remaining("P1_N"), 100);  // the bill's goods wait their turn
    EXPECT_DOUBLE_EQ(remaining("P1_O"), 24);

    // Each sale at the opening cost: INV S1's profit 770, not 740 at 21 and 252.
    const SalesModel s1 = *fs_->getSaleById("S1");
    ASSERT_EQ(s1.lineItems.size(), 3u);
    EXPECT_DOUBLE_EQ(s1.lineItems[0].costPrice, 20);
    EXPECT_DOUBLE_EQ(s1.lineItems[1].costPrice, 250);
    EXPECT_DOUBLE_EQ(s1.lineItems[2].costPrice, 250);
    double profit = 0;
    for (const auto& l : s1.lineItems) profit += l.profit();
    EXPECT_DOUBLE_EQ(profit, 770);

    // The trip: its load and return at what its sales cost (20), not today's 21.
    trip_report::Filter filter;
    filter.user = testing::makeUser("own1", "B1", UserRole::owner, "Owner");
    filter.start = DateTime::local(2025, 11, 1);
    filter.end = DateTime::local(2025, 11, 30);
    const trip_report::Report trips = trip_report::load(*fs_, filter);
    ASSERT_EQ(trips.trips.size(), 1u);
    const trip_report::TripFigures f = trip_report::figuresOf(trips, trips.trips[0]);
    EXPECT_DOUBLE_EQ(f.load, 400);
    EXPECT_DOUBLE_EQ(f.returned, 100);
    EXPECT_DOUBLE_EQ(f.cogs, 300);
    EXPECT_DOUBLE_EQ(f.sales, 450);
}

TEST_F(FirmMonthTest, ProductProfitDeadStockProfitAndLossAndTheClosingAgree) {
    const clock::ScopedNow evening(DateTime::local(2025, 11, 30, 18, 0));
    // Revenue and profit net of the line discount and the return, as each
    // sale's own profit and profit and loss count them.
    const auto rows = product_profit::load(*fs_, product_profit::SortKey::revenue).rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].productId, "O");
    EXPECT_DOUBLE_EQ(rows[0].unitsSold, 13);
    EXPECT_DOUBLE_EQ(rows[0].revenue, 3870);
    EXPECT_DOUBLE_EQ(rows[0].profit, 620);
    EXPECT_EQ(product_profit::marginText(rows[0]), "16.0%");
    EXPECT_EQ(rows[1].productId, "N");
    EXPECT_DOUBLE_EQ(rows[1].unitsSold, 30);
    EXPECT_DOUBLE_EQ(rows[1].revenue, 900);
    EXPECT_DOUBLE_EQ(rows[1].profit, 300);

    // Dead stock in base units, net of the return: 14 oil sold, 13 kept.
    const dead_stock::Report dead = dead_stock::load(*fs_, clock::now());
    std::map<std::string, double> sold;
    for (const auto& item : dead.items) sold[item.product.id] = item.totalSold;
    EXPECT_EQ(sold, (std::map<std::string, double>{{"N", 30}, {"O", 13}}));

    // Profit and loss: the month's expenses are the rent and the trip's fuel,
    // as the month's closing counts them; all years' revenue is product profit's.
    const profit_loss::Ledger ledger = profit_loss::load(*fs_, 2025);
    const profit_loss::Report year = profit_loss::monthly(ledger, 2025);
    const profit_loss::Row& november = year.rows[10];
    EXPECT_DOUBLE_EQ(november.revenue, 4620);
    EXPECT_DOUBLE_EQ(november.purchases, 8148);
    EXPECT_DOUBLE_EQ(november.expenses, 700);
    EXPECT_EQ(november.expenseCount, 1);  // the rent; the trip counts as a trip
    EXPECT_EQ(november.tripCount, 1);
    EXPECT_DOUBLE_EQ(november.netProfit, 4620 - 8148 - 700);
    EXPECT_DOUBLE_EQ(year.total.revenue, rows[0].revenue + rows[1].revenue);

    const MonthlyClosing closing = fs_->closeMonth(2025, 11);
    EXPECT_DOUBLE_EQ(closing.totalSales, november.revenue);
    EXPECT_DOUBLE_EQ(closing.totalPurchases, november.purchases);
    EXPECT_DOUBLE_EQ(closing.totalExpenses, november.expenses);
    EXPECT_EQ(closing.customerBalances, (RealMap{{"c1", 0.0}, {"c2", 1450.0}, {"c3", 150.0}}));
    EXPECT_EQ(closing.supplierBalances, (RealMap{{"sup1", 8148.0}}));
}

TEST_F(FirmMonthTest, APurchaseLineTotalMustBeItsQuantityTimesPriceLessDiscount) {
    PurchaseModel b = bill();
    b.id = "P2";
    b.items[0].total = -1;  // beside 100 x 21, a bill total that still adds up
    b.totalAmount = 8148 - 2100 - 1;
    EXPECT_THROW(
        {
            try {
                fs_->createPurchase(b);
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "Total of Noodles must be Rs.2100, its quantity x price less its discount");
                throw;
            }
        },
        std::exception);
    EXPECT_FALSE(db_->doc("purchases/P2").get().exists());
}

TEST_F(FirmMonthTest, RemindersCountInvoicesAndDaysAsTheAgeingDoes) {
    const clock::ScopedNow evening(DateTime::local(2025, 11, 30, 18, 0));
    test::UiFixture ui;
    ui.ctx.firestore = fs_.get();
    ui.ctx.session = &session_;
    auto* page = new PaymentRemindersScreen(ui.ctx);
    ui.navigator->pushPage(page, false);
    const auto cardsShown = [&] {
        QStringList out;
        for (auto* card : page->findChildren<QWidget*>("reminderCard")) {
            const auto* name = card->findChild<QLabel*>("reminderName");
            const auto* invoices = card->findChild<QLabel*>("reminderInvoices");
            const auto* age = card->findChild<QLabel*>("reminderAge");
            out << (name ? name->text() : "?") + " | " + (invoices ? invoices->text() : "?") + " | " +
                       (age ? age->text() : "-");
        }
        out.sort();
        return out;
    };
    const QStringList expected{"Gita Shop | 1 invoice | 152 days", "Ram Traders | 1 invoice | 125 days"};
    EXPECT_TRUE(test::waitLong([&] { return cardsShown() == expected; }, std::chrono::seconds(20)))
        << cardsShown().join("; ").toStdString();
    ui.navigator->pop(page);
}

}  // namespace
}  // namespace tallyvo
