#pragma once
// The office's December, worked by hand, posted the same way on one PC and
// over the shared server, and every figure it shows on every report.
//
// Entered 1 Dec 2025: 200 rice at 100 (sells 150), 50 oil at 200 (sells 300).
// Bhawani owes 1,000 from before; Laxmi and Hari nothing.
//    2 Dec  Bhawani buys 10 rice on credit: 1,500 (INV S1).
//    3 Dec  Bhawani pays 3,000: S1 and her 1,000 paid, 500 paid ahead.
//    5 Dec  Ram's trip (started 08:00): 40 rice and 10 oil loaded at 07:30
//           (6,000); Laxmi 8 rice on credit 1,200 (S2); Hari 5 rice 750, 600
//           in cash (S3); Laxmi 4 oil on credit 1,200 (S4); the office
//           unloads 10 rice at 12:00 (1,000); the close returns 17 rice and
//           6 oil at 16:00 (2,900); fuel 300; 300 deposited (600 less fuel).
//    8 Dec  Laxmi returns S4 whole (1,200 off her balance; its oil cost 800).
//   10 Dec  Hari buys 2 oil for 600 in cash (S5).
//   15 Dec  Rent 500.
//   20 Dec  Bill from Annapurna: 10 rice at 100, on credit: 1,000.
// By hand: sales 5,250 less the return 1,200: 4,050; bills 1,000; expenses
// 500 + 300 fuel = 800 (one expense, one trip); profit 2,250. Owed: Laxmi
// 1,200, Hari 150 (1,350 due in all); Bhawani 500 ahead. The trip: load
// 6,000, back 3,900, COGS 2,100, less the oil returned 800: 1,300; sales
// 3,150 less 1,200: 1,950; profit 1,950 - 1,300 - 300 = 350; sold one
// partly paid and two on credit, none for cash.
// The accountant's 5 Dec: sales 3,150, expenses 300 (the fuel), net 2,850.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "platform/database/document_db.h"
#include "screens/reports/dashboard_figures.h"
#include "screens/reports/profit_loss_figures.h"
#include "screens/reports/trip_report_figures.h"
#include "services/firestore_service.h"
#include "utils/customer_rules.h"
#include "utils/debt_settlement.h"

namespace tallyvo::office_month {

inline DateTime dec(int day, int hour, int minute = 0) { return DateTime::local(2025, 12, day, hour, minute); }

inline SalesLineItem line(const std::string& productId, double quantity) {
    SalesLineItem l;
    l.productId = productId;
    l.productName = productId == "R" ? "Rice" : "Oil";
    l.quantity = quantity;
    l.unitPrice = productId == "R" ? 150 : 300;
    l.conversionFactor = 1;
    l.baseQuantity = quantity;
    l.sellingUnit = "pcs";
    return l;
}

inline SalesModel saleOf(const std::string& id, const std::string& customerId, const std::string& customer,
                         std::vector<SalesLineItem> lines, double cash, bool ram) {
    SalesModel s;
    s.id = id;
    s.invoiceNumber = "LOCAL-" + id;
    s.saleDate = s.createdAt = s.updatedAt = clock::now();
    s.salesmanId = ram ? "s1" : "own1";
    s.salesmanName = ram ? "Ram" : "Owner";
    s.customerId = customerId;
    s.customerName = customer;
    s.lineItems = std::move(lines);
    for (const auto& l : s.lineItems) s.totalAmount += l.quantity * l.unitPrice;
    s.cashReceived = cash;
    s.creditAmount = s.totalAmount - cash;
    s.createdByUserId = ram ? "s1" : "own1";
    s.createdByRole = ram ? "salesman" : "owner";
    if (ram) s.tripId = "trip1";
    return s;
}

// `raw` seeds what no posting makes (products, the salesman, the supplier,
// the trip's start); `office` posts as the owner, `ram` as the salesman.
inline void post(DocumentDatabase& raw, FirestoreService& office, FirestoreService& ram) {
    const auto at = [](const DateTime& when, const std::function<void()>& f) {
        clock::ScopedNow pin(when);
        f();
    };
    const auto product = [&](const std::string& id, const std::string& name, double cost, double price,
                             std::int64_t stock) {
        raw.doc("products/" + id)
            .set({{"id", id}, {"businessId", "B1"}, {"name", name}, {"unit", "pcs"}, {"purchasePrice", cost},
                  {"salesPrice", price}, {"godownStock", stock}, {"vanStock", 0}, {"openingStock", stock},
                  {"sellingUnits", Json::array()}, {"createdAt", "2025-12-01T09:00:00.000"},
                  {"updatedAt", "2025-12-01T09:00:00.000"}});
    };
    product("R", "Rice", 100, 150, 200);
    product("O", "Oil", 200, 300, 50);
    UserModel salesman;
    salesman.id = "s1";
    salesman.businessId = "B1";
    salesman.name = "Ram";
    salesman.role = UserRole::salesman;
    salesman.phone = "9800000001";
    raw.doc("users/s1").set(salesman.toJson());
    SupplierModel annapurna;
    annapurna.id = "sup1";
    annapurna.businessId = "B1";
    annapurna.name = "Annapurna";
    annapurna.createdAt = dec(1, 9);
    raw.doc("suppliers/sup1").set(annapurna.toJson());
    at(dec(1, 9), [&] {
        for (const auto& [id, name, opening] :
             {std::tuple{"cL", "Laxmi", 0.0}, {"cB", "Bhawani", 1000.0}, {"cH", "Hari", 0.0}}) {
            CustomerModel c;
            c.id = id;
            c.name = name;
            c.phone = std::string("98410000") + (std::string(id) == "cL" ? "01" : std::string(id) == "cB" ? "02" : "03");
            c.openingBalance = c.outstandingBalance = opening;
            c.createdBySalesmanId = "s1";
            c.createdAt = c.updatedAt = clock::now();
            office.createCustomer(c);
        }
    });
    at(dec(2, 10), [&] { ASSERT_TRUE(office.createSale(saleOf("S1", "cB", "Bhawani", {line("R", 10)}, 0, false))); });
    at(dec(3, 10), [&] {
        ReceiptModel r;
        r.id = "R1";
        r.customerId = "cB";
        r.customerName = "Bhawani";
        r.salesmanId = "own1";
        r.salesmanName = "Owner";
        r.amount = 3000;
        r.paymentMode = "cash";
        r.receiptDate = r.createdAt = clock::now();
        ASSERT_TRUE(office.createReceipt(r));
    });

    TripModel trip;
    trip.id = "trip1";
    trip.businessId = "B1";
    trip.salesmanId = "s1";
    trip.salesmanName = "Ram";
    trip.startTime = trip.createdAt = trip.updatedAt = dec(5, 8);
    raw.doc("trips/trip1").set(trip.toJson());
    const auto vanMove = [&](const std::string& id, VanTransactionType type, std::int64_t rice, std::int64_t oil,
                             const DateTime& when, const std::string& by) {
        at(when, [&] {
            VanTransactionModel m;
            m.id = id;
            m.businessId = "B1";
            m.type = type;
            m.salesmanId = "s1";
            m.salesmanName = "Ram";
            m.transactionDate = m.createdAt = when;
            if (rice > 0) m.items.push_back({.productId = "R", .productName = "Rice", .quantity = rice});
            if (oil > 0) m.items.push_back({.productId = "O", .productName = "Oil", .quantity = oil});
            m.createdBy = by;
            ASSERT_FALSE(office.postVanTransaction(m).empty());
        });
    };
    vanMove("load1", VanTransactionType::loading, 40, 10, dec(5, 7, 30), "own1");
    at(dec(5, 9), [&] { ASSERT_TRUE(ram.createSale(saleOf("S2", "cL", "Laxmi", {line("R", 8)}, 0, true))); });
    at(dec(5, 10), [&] { ASSERT_TRUE(ram.createSale(saleOf("S3", "cH", "Hari", {line("R", 5)}, 600, true))); });
    at(dec(5, 11), [&] { ASSERT_TRUE(ram.createSale(saleOf("S4", "cL", "Laxmi", {line("O", 4)}, 0, true))); });
    vanMove("unload1", VanTransactionType::return_, 10, 0, dec(5, 12), "own1");
    vanMove("ret1", VanTransactionType::return_, 17, 6, dec(5, 16), "trip_close");
    TripExpense fuel;
    fuel.id = "x1";
    fuel.category = "fuel";
    fuel.amount = 300;
    fuel.timestamp = dec(5, 16);
    at(dec(5, 16, 5), [&] { office.closeTrip("trip1", {}, {fuel}, std::nullopt, 300); });

    at(dec(8, 10), [&] {
        SalesReturnModel t;
        t.id = "T1";
        t.businessId = "B1";
        t.returnNumber = "RET-1";
        t.originalSaleId = "S4";
        t.originalInvoiceNumber = "LOCAL-S4";
        t.returnDate = t.createdAt = clock::now();
        t.customerId = "cL";
        t.customerName = "Laxmi";
        ReturnLineItem back;
        back.productId = "O";
        back.productName = "Oil";
        back.quantity = 4;
        back.unitPrice = 300;
        back.returnAmount = 1200;
        back.sellingUnit = "pcs";
        t.lineItems = {back};
        t.totalReturnAmount = 1200;
        t.refundMethod = "adjust_balance";
        t.returnReason = "wrong brand";
        t.createdByUserId = "own1";
        t.createdByRole = "owner";
        ASSERT_TRUE(office.createSalesReturn(t));
    });
    at(dec(10, 10), [&] { ASSERT_TRUE(office.createSale(saleOf("S5", "cH", "Hari", {line("O", 2)}, 600, false))); });
    at(dec(15, 9), [&] {
        ExpenseModel rent;
        rent.id = "E1";
        rent.title = "Rent";
        rent.amount = 500;
        rent.category = "Rent";
        rent.date = rent.createdAt = clock::now();
        ASSERT_TRUE(office.createExpense(rent));
    });
    at(dec(20, 10), [&] {
        PurchaseModel b;
        b.id = "P1";
        b.businessId = "B1";
        b.supplierId = "sup1";
        b.supplierName = "Annapurna";
        b.date = b.createdAt = clock::now();
        b.items = {{.productId = "R", .productName = "Rice", .quantity = 10, .purchasePrice = 100, .total = 1000}};
        b.totalAmount = 1000;
        b.paymentMethod = "Credit";
        ASSERT_TRUE(office.createPurchase(b));
    });
}

// Every figure of the month as the reports compute it (the pages draw
// these): read on 31 Dec at 18:00, the accountant's day on 5 Dec.
inline void expectFigures(FirestoreService& fs, const UserModel& owner) {
    {
        const clock::ScopedNow evening(dec(5, 18));
        const RealMap today = fs.getDashboardStats();
        EXPECT_DOUBLE_EQ(today.at("totalSales"), 3150);
        EXPECT_DOUBLE_EQ(today.at("totalExpenses"), 300);  // the trip's fuel
        EXPECT_DOUBLE_EQ(today.at("netProfit"), 2850);
    }
    const clock::ScopedNow evening(dec(31, 18));

    // Profit and loss, the dashboard and the month's closing: one figure each.
    const profit_loss::Row december = profit_loss::monthly(profit_loss::load(fs, 2025), 2025).rows[11];
    EXPECT_DOUBLE_EQ(december.revenue, 4050);
    EXPECT_DOUBLE_EQ(december.returns, 1200);
    EXPECT_DOUBLE_EQ(december.purchases, 1000);
    EXPECT_DOUBLE_EQ(december.expenses, 800);
    EXPECT_EQ(profit_loss::expenseCountText(december), "1 expense · 1 trip");
    EXPECT_DOUBLE_EQ(december.netProfit, 2250);
    const dashboard::Figures year = dashboard::loadFirst(fs, 2025, 2025).figures;
    EXPECT_DOUBLE_EQ(year.totalSales, 4050);
    EXPECT_DOUBLE_EQ(year.totalReturns, 1200);
    EXPECT_DOUBLE_EQ(year.totalPurchases, 1000);
    EXPECT_DOUBLE_EQ(year.totalExpenses, 800);
    EXPECT_DOUBLE_EQ(year.netProfit, 2250);
    const MonthlyClosing closing = fs.closeMonth(2025, 12);
    EXPECT_DOUBLE_EQ(closing.totalSales, 4050);
    EXPECT_DOUBLE_EQ(closing.totalPurchases, 1000);
    EXPECT_DOUBLE_EQ(closing.totalExpenses, 800);
    EXPECT_DOUBLE_EQ(closing.totalReceipts, 3000);
    EXPECT_EQ(closing.customerBalances, (RealMap{{"cB", -500.0}, {"cH", 150.0}, {"cL", 1200.0}}));
    EXPECT_EQ(closing.supplierBalances, (RealMap{{"sup1", 1000.0}}));

    // What customers owe: the advance is not netted.
    std::map<std::string, double> balances;
    const std::vector<CustomerModel> customers = fs.getCustomers();
    for (const auto& c : customers) balances[c.id] = fs.calculateCustomerBalance(c.id);
    EXPECT_EQ(balances, (std::map<std::string, double>{{"cB", -500.0}, {"cH", 150.0}, {"cL", 1200.0}}));
    const customer_rules::Summary due = customer_rules::summary(customers, balances);
    EXPECT_EQ(due.withDues, 2u);
    EXPECT_EQ(due.totalDueText(), "Rs.1,350");

    // Each invoice's status follows money: S4, settled by its return, is no paid sale.
    std::map<std::string, std::string> statuses;
    for (const char* id : {"S1", "S2", "S3", "S4", "S5"}) statuses[id] = settlement::statusLabel(*fs.getSaleById(id));
    EXPECT_EQ(statuses, (std::map<std::string, std::string>{
                            {"S1", "PAID"}, {"S2", "CREDIT"}, {"S3", "PARTIAL"}, {"S4", "RETURNED"}, {"S5", "PAID"}}));

    // The trip names its moves; its report and the banner from one computation.
    const DocumentSnapshot tripDoc = fs.database().doc("trips/trip1").get();
    ASSERT_TRUE(tripDoc.exists());
    const std::optional<TripModel> closed = TripModel::fromJson(tripDoc.data());
    EXPECT_EQ(closed->vanMoveIds, (std::optional<std::vector<std::string>>{{"load1", "unload1", "ret1"}}));
    EXPECT_EQ(closed->loadingTransactionId, std::optional<std::string>("load1"));
    EXPECT_EQ(closed->returnTransactionId, std::optional<std::string>("ret1"));
    EXPECT_DOUBLE_EQ(closed->totalExpenses, 300);
    EXPECT_DOUBLE_EQ(closed->cashShortage, 0);
    trip_report::Filter filter;
    filter.user = UserModel(owner);  // its permissions map is not copy-assignable
    filter.start = dec(1, 0);
    filter.end = dec(31, 0);
    const trip_report::Report trips = trip_report::load(fs, filter);
    ASSERT_EQ(trips.trips.size(), 1u);
    const trip_report::TripFigures f = trip_report::figuresOf(trips, trips.trips[0]);
    EXPECT_DOUBLE_EQ(f.load, 6000);
    EXPECT_DOUBLE_EQ(f.returned, 3900);
    EXPECT_DOUBLE_EQ(f.cogs, 2100);
    EXPECT_DOUBLE_EQ(f.returnsCost, 800);
    EXPECT_DOUBLE_EQ(f.netCogs, 1300);
    EXPECT_DOUBLE_EQ(f.sales, 3150);
    EXPECT_DOUBLE_EQ(f.returns, 1200);
    EXPECT_DOUBLE_EQ(f.netSales, 1950);
    EXPECT_DOUBLE_EQ(f.profit, 350);
    EXPECT_DOUBLE_EQ(f.credit, 2550);
    EXPECT_DOUBLE_EQ(f.cash, 600);
    EXPECT_EQ(std::tuple(f.paidCount, f.creditCount, f.partialCount), std::tuple(0u, 2u, 1u));
    EXPECT_DOUBLE_EQ(trip_report::bannerOf(trips).profit, 350);
}

}  // namespace tallyvo::office_month
