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
#include "screens/reports/trip_report_figures.h"
#include "server_fixture.h"
#include "services/data_test_support.h"
#include "services/fifo_costing.h"
#include "services/firestore_service.h"
#include "services/product_price_lines.h"
#include "services/receivables_book.h"
#include "utils/receivables.h"

namespace tallyvo::server {
namespace {

// Posts a purchase, sales and returns through a FirestoreService that talks to the test server,
// then compares what the report loaders read back with figures worked by hand. Direct writes
// through db_ set up the starting documents and check single stored ones, while the movements
// under test go through fs_, so the posting rules run on them. Each test calls seed() first, then
// signs in session_, opens remote_ with a token for the same user and builds fs_ from the two.
// Posting must be finished before the reports are read, since every expected figure is a sum over
// the records posted so far.
class OpeningStockServerTest : public ServerTest {
protected:
    // Only products, a supplier and a customer are written, with no stock batch for either
    // product. The opening stock is stated just by openingStock and purchasePrice, so the batch
    // checked later under openingBatchId has to come from the service.
    void seed() {
        // godownStock and openingStock both get the same number, so on the first day all the stock
        // is opening stock and none of it is on a van.
        const auto product = [&](const std::string& id, const std::string& name, double cost, std::int64_t stock,
                                 Json units) {
            db_->doc("products/" + id)
                .set({{"id", id}, {"businessId", "B1"}, {"name", name}, {"unit", "pcs"}, {"purchasePrice", cost},
                      {"salesPrice", cost * 1.2}, {"godownStock", stock}, {"vanStock", 0}, {"openingStock", stock},
                      {"sellingUnits", units}, {"createdAt", "2025-07-01T09:00:00.000"},
                      {"updatedAt", "2025-07-01T09:00:00.000"}});
        };
        product("N", "Noodles", 20, 300, Json::array());
        // A carton is 12 pieces at 3,600, which is 300 a piece, the same as the sales price of 250
        // x 1.2. Selling by carton or by piece therefore brings the same revenue per piece.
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
    // Each line's total is its quantity times its price, 100 x 21 = 2,100 and 24 x 252 = 6,048,
    // and together they make the 8,148 of the bill. A test that alters one of these has to alter
    // the others too, or the bill stops agreeing with itself.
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
    // The price is per selling unit, while baseQuantity counts pieces: one carton at factor 12
    // gives quantity 1, baseQuantity 12. Any product id other than N is named Oil, and the
    // discount is left for the caller to set afterwards.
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

    // The order of these three matters: members are destroyed in reverse, so fs_ goes before the
    // connection and the session it was built from.
    testing::FakeSession session_;
    std::unique_ptr<RemoteDocumentDatabase> remote_;
    std::unique_ptr<FirestoreService> fs_;
};

TEST_F(OpeningStockServerTest, OpeningStockSellsFirstAndTheReportsCountDiscountsAndReturns) {
    // The clock stands at the end of November for the whole test, so the sale and the return carry
    // their own dates instead of taking them from the clock.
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
    // The bill's sum is kept in step with the bad line, -1 + 6,048 = 6,047, so a check of the sum
    // alone would let it through and only a check of the line can refuse it.
    wrong.totalAmount = 6047;
    EXPECT_THROW(fs_->createPurchase(wrong), std::exception);
    // The refusal must also leave nothing behind, so the stored document is looked up directly and
    // not through the service.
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
    // The order of the lines is relied on below: the discount goes to index 1, and the costs are
    // read at index 0 (noodles) and index 2 (the carton).
    s.lineItems = {line("N", 10, 30), line("O", 2, 300), line("O", 1, 3600, 12, "carton")};
    s.lineItems[1].discount = 30;
    // 300 for the noodles, 600 - 30 = 570 for the loose oil and 3,600 for the carton make 4,470,
    // all of it taken in cash, so the customer owes nothing.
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
    // The piece is refunded at the full 300, not at 285, its share of the discounted line. The
    // reports are therefore expected to take off exactly 300.
    back.returnAmount = 300;
    back.sellingUnit = "pcs";
    t.lineItems = {back};
    t.totalReturnAmount = 300;
    t.refundMethod = "cash";
    t.returnReason = "leaking";
    t.createdByUserId = "own1";
    t.createdByRole = "owner";
    ASSERT_TRUE(fs_->createSalesReturn(t));

    // The sale is read back because the test never set a cost on its lines; the costs appear only
    // in the posted copy.
    const SalesModel posted = *fs_->getSaleById("S1");
    double profit = 0;
    for (const auto& l : posted.lineItems) profit += l.profit();
    EXPECT_DOUBLE_EQ(posted.lineItems[0].costPrice, 20);
    // The cost is per piece even on a carton line: 3,600 - 12 x 250 = 600 profit. With 300 - 200 =
    // 100 on the noodles and 570 - 500 = 70 on the loose oil, that gives 770.
    EXPECT_DOUBLE_EQ(posted.lineItems[2].costPrice, 250);
    EXPECT_DOUBLE_EQ(profit, 770);
    EXPECT_DOUBLE_EQ(db_->doc("stock_batches/" + openingBatchId("N")).get().data()["remainingQty"].get<double>(), 290);
    // The bill's oil batch still holds all 24 pieces, since the 14 sold came out of the 60 opening
    // ones. Taking them from the bill at 252 would have lowered the profit.
    EXPECT_DOUBLE_EQ(db_->doc("stock_batches/P1_O").get().data()["remainingQty"].get<double>(), 24);

    // By the pass over the sales and, once the lines are kept, from the
    // products' own figures: the same rows.
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept);
        // The pass without kept lines has to run first, because rebuilding stores them on the
        // server and the later reads would then find them.
        if (kept) rebuildProductLines(*fs_);
        const auto rows = product_profit::load(*fs_, product_profit::SortKey::revenue).rows;
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].productId, "O");
        EXPECT_DOUBLE_EQ(rows[0].revenue, 570 + 3600 - 300);
        // The return takes back its own profit as well as its revenue: 300 - 250 = 50 off the 70
        // and 600 earned.
        EXPECT_DOUBLE_EQ(rows[0].profit, 70 + 600 - 50);
        EXPECT_DOUBLE_EQ(rows[1].revenue, 300);
        EXPECT_DOUBLE_EQ(rows[1].profit, 100);
        const auto november = profit_loss::monthly(profit_loss::load(*fs_, 2025), 2025).rows[10];
        // Rows are numbered from January as 0, so 10 is November. The sale and its return both
        // fall in that month, so its revenue equals the sum over the products, 3,870 + 300 =
        // 4,170.
        EXPECT_DOUBLE_EQ(november.revenue, rows[0].revenue + rows[1].revenue);
        std::map<std::string, double> sold;
        for (const auto& item : dead_stock::load(*fs_, clock::now()).items) sold[item.product.id] = item.totalSold;
        // Sold quantities are in pieces and net of returns: 2 loose + 12 in the carton - 1 back =
        // 13 oil.
        EXPECT_EQ(sold, (std::map<std::string, double>{{"N", 10}, {"O", 13}}));
    }
}

// The rest of the hand-worked month, posted through the server: Ram Traders'
// credit sale of 28 July (150), Gita Shop's opening 1,000, Ram's trip of
// 10 November (20 noodles loaded, 15 sold on credit to Gita, 5 back, fuel
// 200) and the rent of 500. Every figure as on one PC.
TEST_F(OpeningStockServerTest, TheHandWorkedMonthAgreesOverTheServer) {
    seed();
    db_->doc("users/s1").set(testing::makeUser("s1", "B1", UserRole::salesman, "Ram").toJson());
    session_.setCurrentUser(testing::makeUser("own1", "B1", UserRole::owner, "Owner"));
    session_.setCachedBusinessId("B1");
    remote_ = client(sessions_.issue({"own1", "owner", "B1"}));
    fs_ = std::make_unique<FirestoreService>(*remote_, session_);
    // Pins the clock only while the step runs, so each posting happens on its own day. An ASSERT
    // that fails inside a step leaves that step's function, not the whole test.
    const auto at = [](const DateTime& when, const std::function<void()>& f) {
        clock::ScopedNow pin(when);
        f();
    };
    const auto saleOf = [](const std::string& id, const std::string& customerId, const std::string& customer,
                           const DateTime& when, std::vector<SalesLineItem> lines, double cash) {
        SalesModel s;
        s.id = id;
        s.invoiceNumber = "LOCAL-" + id;
        s.saleDate = s.createdAt = s.updatedAt = when;
        s.salesmanId = "s1";
        s.salesmanName = "Ram";
        s.customerId = customerId;
        s.customerName = customer;
        s.lineItems = std::move(lines);
        // The total is worked out from the lines as they are passed in, and whatever cash does not
        // cover becomes credit. A discount set after this call is not in these sums.
        for (const auto& l : s.lineItems) s.totalAmount += l.quantity * l.unitPrice - l.discount;
        s.cashReceived = cash;
        s.creditAmount = s.totalAmount - cash;
        s.createdByUserId = "own1";
        s.createdByRole = "owner";
        return s;
    };
    at(DateTime::local(2025, 7, 1, 9, 0), [&] {
        for (const auto& [id, name, opening] : {std::tuple{"c2", "Gita Shop", 1000.0}, {"c3", "Ram Traders", 0.0}}) {
            CustomerModel c;
            c.id = id;
            c.name = name;
            // id is a plain character pointer, so id + 1 skips the letter c and adds just the
            // digit: c2 gets 984100002. Each customer thus has a different phone.
            c.phone = std::string("98410000") + (id + 1);
            c.openingBalance = c.outstandingBalance = opening;
            c.createdBySalesmanId = "s1";  // Ram's customers
            c.createdAt = c.updatedAt = DateTime::local(2025, 7, 1, 9, 0);
            fs_->createCustomer(c);
        }
    });
    at(DateTime::local(2025, 7, 28, 15, 0), [&] {
        ASSERT_TRUE(fs_->createSale(saleOf("S0", "c3", "Ram Traders", clock::now(), {line("N", 5, 30)}, 0)));
    });
    at(DateTime::local(2025, 11, 3, 10, 0), [&] { ASSERT_TRUE(fs_->createPurchase(bill())); });
    at(DateTime::local(2025, 11, 5, 10, 0), [&] {
        SalesModel s = saleOf("S1", "c1", "Hari Store", clock::now(),
                              {line("N", 10, 30), line("O", 2, 300), line("O", 1, 3600, 12, "carton")}, 0);
        s.lineItems[1].discount = 30;
        // saleOf summed the lines before the discount, 4,500 and all on credit, so total, cash and
        // credit are all set again once the 30 is taken off.
        s.totalAmount = s.cashReceived = 4470;
        s.creditAmount = 0;
        ASSERT_TRUE(fs_->createSale(s));
    });
    at(DateTime::local(2025, 11, 8, 10, 0), [&] {
        SalesReturnModel t;
        t.id = "T1";
        t.businessId = "B1";
        t.returnNumber = "RET-1";
        t.originalSaleId = "S1";
        t.originalInvoiceNumber = "LOCAL-S1";
        t.returnDate = t.createdAt = clock::now();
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
    });
    TripModel trip;
    trip.id = "trip1";
    trip.businessId = "B1";
    trip.salesmanId = "s1";
    trip.salesmanName = "Ram";
    trip.startTime = trip.createdAt = DateTime::local(2025, 11, 10, 8, 0);
    // The trip is written straight to the database as an open one, with a start and no end;
    // closeTrip ends it later, after the goods are back.
    db_->doc("trips/trip1").set(trip.toJson());
    // The movement is given a salesman and a time but no trip id, so its time has to fall within
    // the trip's hours. The 20 loaded are the 15 sold plus the 5 returned, which leaves the van
    // empty before the trip is closed.
    const auto vanMove = [&](const std::string& id, VanTransactionType type, std::int64_t quantity,
                             const DateTime& when, const std::string& by) {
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
    };
    vanMove("load1", VanTransactionType::loading, 20, DateTime::local(2025, 11, 10, 8, 30), "own1");
    // Ram sells on his trip from his own device.
    testing::FakeSession ramSession;
    ramSession.setCurrentUser(testing::makeUser("s1", "B1", UserRole::salesman, "Ram"));
    ramSession.setCachedBusinessId("B1");
    auto ramDevice = client(sessions_.issue({"s1", "salesman", "B1"}));
    // Declared after its session and its connection, so it is destroyed before them.
    FirestoreService ram(*ramDevice, ramSession);
    at(DateTime::local(2025, 11, 10, 9, 0), [&] {
        SalesModel s = saleOf("S2", "c2", "Gita Shop", clock::now(), {line("N", 15, 30)}, 0);
        s.tripId = "trip1";
        s.createdByUserId = "s1";
        s.createdByRole = "salesman";
        ASSERT_TRUE(ram.createSale(s));
    });
    vanMove("ret1", VanTransactionType::return_, 5, DateTime::local(2025, 11, 10, 17, 0), "trip_close");
    TripExpense fuel;
    fuel.id = "x1";
    fuel.category = "fuel";
    fuel.amount = 200;
    fuel.timestamp = DateTime::local(2025, 11, 10, 17, 0);
    // The fuel is handed over with the closing and is not posted as an expense of its own, which
    // is why it later adds to the month's expenses but not to the expense count.
    at(DateTime::local(2025, 11, 10, 17, 5), [&] { fs_->closeTrip("trip1", {}, {fuel}, std::nullopt, 0); });
    at(DateTime::local(2025, 11, 15, 9, 0), [&] {
        ExpenseModel rent;
        rent.id = "E1";
        rent.title = "Rent";
        rent.amount = 500;
        rent.category = "Rent";
        rent.date = rent.createdAt = clock::now();
        ASSERT_TRUE(fs_->createExpense(rent));
    });

    // Held to the end of the test: the ages in days below are counted from this moment.
    const clock::ScopedNow evening(DateTime::local(2025, 11, 30, 18, 0));
    trip_report::Filter filter;
    filter.user = testing::makeUser("own1", "B1", UserRole::owner, "Owner");
    filter.start = DateTime::local(2025, 11, 1);
    filter.end = DateTime::local(2025, 11, 30);
    const trip_report::Report trips = trip_report::load(*fs_, filter);
    ASSERT_EQ(trips.trips.size(), 1u);
    const trip_report::TripFigures f = trip_report::figuresOf(trips, trips.trips[0]);
    // Stock is valued at the opening cost of 20, not the bill's 21: 20 loaded = 400, 5 back = 100,
    // and the 15 sold cost 300. Sales are at the selling price, 15 x 30 = 450.
    EXPECT_DOUBLE_EQ(f.load, 400);
    EXPECT_DOUBLE_EQ(f.returned, 100);
    EXPECT_DOUBLE_EQ(f.cogs, 300);
    EXPECT_DOUBLE_EQ(f.sales, 450);

    const auto rows = product_profit::load(*fs_, product_profit::SortKey::revenue).rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].revenue, 3870);
    EXPECT_DOUBLE_EQ(rows[0].profit, 620);
    // The product report has no date limit, so July counts too: 5 + 10 + 15 = 30 noodles at 30
    // make 900, and at a cost of 20 leave 300.
    EXPECT_DOUBLE_EQ(rows[1].revenue, 900);
    EXPECT_DOUBLE_EQ(rows[1].profit, 300);
    const profit_loss::Row november = profit_loss::monthly(profit_loss::load(*fs_, 2025), 2025).rows[10];
    // The month leaves out July's 150: 4,470 + 450 - 300 returned = 4,620. Expenses are the rent
    // of 500 and the trip's fuel of 200.
    EXPECT_DOUBLE_EQ(november.revenue, 4620);
    EXPECT_DOUBLE_EQ(november.purchases, 8148);
    EXPECT_DOUBLE_EQ(november.expenses, 700);
    EXPECT_EQ(november.expenseCount, 1);  // the rent; the trip counts as a trip
    EXPECT_EQ(november.tripCount, 1);

    // Reminders and the ageing: what is owed, counted in invoices, each
    // debt's age in whole days as on one PC.
    const DateTime now = clock::now();
    const auto summary = readOwedSummary(*fs_, now);
    auto reminders = receivables::buildReminderRows(
        summary, [](const std::string&) -> std::optional<DateTime> { return std::nullopt; }, now);
    std::vector<std::string> shown;
    for (auto& r : reminders) {
        // A row can come from the summary without its invoices; these are then read for that one
        // customer before the oldest age is worked out.
        if (!r.invoicesRead) receivables::fillInvoices(r, readOwedBook(*fs_, {r.customerId}));
        shown.push_back(r.customerName + " " + fmt::money(r.totalDue) + " " + receivables::invoiceCountText(r.invoiceCount) +
                        " " + receivables::daysText(receivables::oldestAgeDays(r, now)));
    }
    // Gita owes 1,000 opening + 450 for the trip sale. The opening balance is not counted as an
    // invoice, yet it is her oldest debt, so it sets the age: 1 July to 30 November is 152 days.
    EXPECT_EQ(shown, (std::vector<std::string>{"Gita Shop Rs.1,450.00 1 invoice 152 days",
                                               "Ram Traders Rs.150.00 1 invoice 125 days"}));
    auto aging = receivables::buildAgingReport(summary, now);
    std::map<std::string, std::vector<std::int64_t>> days;
    for (auto& row : aging.rows) {
        if (!row.invoicesRead) receivables::fillInvoices(row, readOwedBook(*fs_, {row.customerId}), now);
        for (const auto& inv : row.invoices) days[row.customerName].push_back(inv.daysOld);
    }
    // In the ageing the opening balance does have an entry of its own, so Gita shows two ages, 152
    // days for it and 20 for the sale of 10 November.
    EXPECT_EQ(days, (std::map<std::string, std::vector<std::int64_t>>{{"Gita Shop", {152, 20}},
                                                                      {"Ram Traders", {125}}}));
    EXPECT_DOUBLE_EQ(aging.grandTotal, 1600);

    const MonthlyClosing closing = fs_->closeMonth(2025, 11);
    EXPECT_DOUBLE_EQ(closing.totalSales, 4620);
    EXPECT_DOUBLE_EQ(closing.totalPurchases, 8148);
    EXPECT_DOUBLE_EQ(closing.totalExpenses, 700);
    // Hari's sale was paid in cash and his return refunded in cash, so he stays at 0. Ram Traders'
    // 150 from July is still carried in November's closing.
    EXPECT_EQ(closing.customerBalances, (RealMap{{"c1", 0.0}, {"c2", 1450.0}, {"c3", 150.0}}));
    // The bill was bought on credit and nothing has been paid on it, so the supplier is owed the
    // full 8,148.
    EXPECT_EQ(closing.supplierBalances, (RealMap{{"sup1", 8148.0}}));
}

}  // namespace
}  // namespace tallyvo::server
