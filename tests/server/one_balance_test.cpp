// One customer, one balance: an opening balance, a salesman's credit sale,
// a part payment the office takes for the salesman's customer and a return
// credited to the balance give the same figure on every screen's reading,
// for the office and for the salesman, over the shared server; and the
// reports count the returned goods out of revenue and profit.
#include <gtest/gtest.h>

#include "models/monthly_closing.h"
#include "models/van_transaction_model.h"
#include "screens/reports/dashboard_figures.h"
#include "screens/reports/dead_stock_figures.h"
#include "screens/reports/product_profit_figures.h"
#include "screens/reports/profit_loss_figures.h"
#include "server_fixture.h"
#include "services/data_test_support.h"
#include "services/firestore_service.h"
#include "services/product_price_lines.h"
#include "utils/customer_ledger.h"
#include "utils/customer_rules.h"
#include "services/receivables_book.h"
#include "services/sale_settlement.h"
#include "utils/receivables.h"

namespace tallyvo::server {
namespace {

class OneBalanceTest : public ServerTest {
protected:
    // Rice at Rs. 250 (cost 150) with a batch to cost it; Ram Kirana, a
    // customer of the salesman sm1, opened at Rs. 500; Shop Two, the other
    // salesman's.
    void seed() {
        db_->doc("products/p1").set({{"id", "p1"}, {"businessId", "B1"}, {"name", "Rice"}, {"baseUnit", "pcs"},
                                     {"purchasePrice", 150.0}, {"salesPrice", 250.0}, {"godownStock", 100},
                                     {"vanStock", 20}});
        db_->doc("stock_batches/b1").set({{"id", "b1"}, {"businessId", "B1"}, {"productId", "p1"}, {"purchaseId", "P"},
                                          {"purchaseDate", "2025-01-01T00:00:00.000"}, {"originalQty", 50.0},
                                          {"remainingQty", 50.0}, {"landedCostPerUnit", 150.0},
                                          {"createdAt", "2025-01-01T00:00:00.000"}});
        VanTransactionModel load;  // his van holds 20 bags
        load.id = "load1";
        load.businessId = "B1";
        load.salesmanId = "sm1";
        load.transactionDate = load.createdAt = DateTime::local(2025, 3, 1, 7, 0);
        load.items = {{"p1", "Rice", "", 20}};
        db_->doc("van_transactions/load1").set(load.toJson());
        for (const auto& [id, name, salesman] : {std::tuple{"c1", "Ram Kirana", "sm1"}, std::tuple{"c2", "Shop Two", "sm2"}}) {
            CustomerModel c;
            c.id = id;
            c.businessId = "B1";
            c.name = name;
            c.phone = std::string("98") + id;
            c.openingBalance = std::string(id) == "c1" ? 500 : 0;
            c.outstandingBalance = c.openingBalance;
            c.createdBySalesmanId = salesman;
            c.createdAt = DateTime::local(2025, 1, 1, 9);
            db_->doc(std::string("customers/") + id).set(c.toJson());
        }
    }

    struct Seat {
        testing::FakeSession session;
        std::unique_ptr<RemoteDocumentDatabase> db;
        std::unique_ptr<FirestoreService> fs;
    };
    std::unique_ptr<Seat> seat(const std::string& uid, const std::string& role, UserRole userRole) {
        auto s = std::make_unique<Seat>();
        s->session.setCurrentUser(testing::makeUser(uid, "B1", userRole, uid));
        s->session.setCachedBusinessId("B1");
        s->db = client(sessions_.issue({uid, role, "B1"}));
        s->fs = std::make_unique<FirestoreService>(*s->db, s->session);
        return s;
    }
};

TEST_F(OneBalanceTest, EveryScreenShowsOneBalanceAndTheReportsCountTheReturn) {
    clock::ScopedNow now(DateTime::local(2025, 3, 20, 12));
    seed();
    auto salesman = seat("sm1", "salesman", UserRole::salesman);
    auto office = seat("acc1", "accountant", UserRole::accountant);
    auto owner = seat("own1", "owner", UserRole::owner);

    // 8 bags at 250 on credit: 2,000.
    SalesModel sale = riceSale("S1", "sm1", 8);
    sale.businessId = "B1";
    sale.customerId = "c1";
    sale.customerName = "Ram Kirana";
    sale.lineItems[0].unitPrice = 250;
    sale.totalAmount = 2000;
    sale.creditAmount = 2000;
    sale.saleDate = sale.createdAt = sale.updatedAt = DateTime::local(2025, 3, 5, 10);
    ASSERT_TRUE(salesman.get()->fs->createSale(sale));
    // The office takes 700 of it.
    ReceiptModel paid;
    paid.id = "R1";
    paid.businessId = "B1";
    paid.customerId = "c1";
    paid.customerName = "Ram Kirana";
    paid.salesmanId = "acc1";
    paid.salesmanName = "Office";
    paid.amount = 700;
    paid.paymentMode = "cash";
    paid.receiptDate = paid.createdAt = DateTime::local(2025, 3, 8, 11);
    ASSERT_TRUE(office->fs->createReceipt(paid));
    // 2 bags come back, credited to his balance: 500.
    SalesReturnModel back;
    back.id = "T1";
    back.businessId = "B1";
    back.returnNumber = "RET-1";
    back.originalSaleId = "S1";
    back.originalInvoiceNumber = "INV-S1";
    back.returnDate = back.createdAt = DateTime::local(2025, 3, 10, 9);
    back.customerId = "c1";
    back.customerName = "Ram Kirana";
    back.salesmanId = "sm1";
    ReturnLineItem line;
    line.productId = "p1";
    line.productName = "Rice";
    line.quantity = 2;
    line.unitPrice = 250;
    line.returnAmount = 500;
    line.sellingUnit = "pcs";
    back.lineItems = {line};
    back.totalReturnAmount = 500;
    back.refundMethod = "adjust_balance";
    back.returnReason = "damaged";
    back.createdByUserId = "acc1";
    back.createdByRole = "accountant";
    ASSERT_TRUE(office->fs->createSalesReturn(back));

    // By hand: 500 opening + 2,000 credit - 700 received - 500 returned.
    const double owed = 1300;
    EXPECT_DOUBLE_EQ(db_->doc("customers/c1").get().data()["outstandingBalance"].get<double>(), owed);

    CustomerModel ram;
    for (const auto& c : owner->fs->getCustomers())
        if (c.id == "c1") ram = c;
    ASSERT_EQ(ram.id, "c1");
    EXPECT_DOUBLE_EQ(ram.outstandingBalance, owed);  // the ledger's banner, the receipt picker
    // The office's customer list and sale picker.
    EXPECT_DOUBLE_EQ(owner->fs->getCustomerBalances({ram}).at("c1"), owed);
    EXPECT_DOUBLE_EQ(office->fs->calculateCustomerBalance("c1"), owed);

    // The salesman's customer list, his sale picker and his customers screen
    // count the office's receipt too.
    const auto his = salesman->fs->getCustomers(std::string("sm1"));
    ASSERT_EQ(his.size(), 1u);
    EXPECT_DOUBLE_EQ(salesman->fs->getCustomerBalances(his).at("c1"), owed);
    EXPECT_DOUBLE_EQ(salesman->fs->calculateCustomerBalance("c1"), owed);
    // His profile and ledger read the customer's records, whoever took them.
    SalesQuery byCustomer;
    byCustomer.customerId = "c1";
    ReceiptQuery receiptsOf;
    receiptsOf.customerId = "c1";
    const auto sales = salesman->fs->getSales(byCustomer);
    const auto receipts = salesman->fs->getReceipts(receiptsOf);
    const auto returns = salesman->fs->getSalesReturns(std::string("c1"));
    ASSERT_EQ(receipts.size(), 1u);
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_DOUBLE_EQ(customer_rules::buildTimeline(ram, sales, receipts, returns).currentBalance, owed);
    EXPECT_DOUBLE_EQ(buildCustomerLedger(ram, sales, receipts, returns).back().balance, owed);
    // The ageing and the reminders.
    const auto aging = receivables::buildAgingReport(sales, {ram}, receipts, returns, std::nullopt, clock::now());
    EXPECT_DOUBLE_EQ(aging.grandTotal, owed);
    // The office's pages sum the same through the server, by age and customer.
    for (auto* seat : {owner.get(), office.get()}) {
        const auto summary = readOwedSummary(*seat->fs, clock::now());
        auto row = receivables::buildAgingReport(summary, clock::now());
        ASSERT_EQ(row.rows.size(), 1u);
        EXPECT_DOUBLE_EQ(row.grandTotal, owed);
        EXPECT_DOUBLE_EQ(row.rows[0].days0to30, owed);  // the receipt paid the opening balance first
        receivables::fillInvoices(row.rows[0], readOwedBook(*seat->fs, {"c1"}), clock::now());
        ASSERT_EQ(row.rows[0].invoices.size(), 1u);
        EXPECT_DOUBLE_EQ(row.rows[0].invoices[0].outstanding, owed);
        const auto reminders = receivables::buildReminderRows(
            summary, [](const std::string&) { return std::optional<DateTime>(); }, clock::now());
        ASSERT_EQ(reminders.size(), 1u);
        EXPECT_DOUBLE_EQ(reminders[0].totalDue, owed);
        EXPECT_EQ(reminders[0].invoiceCount, 1);
    }
    // His receipts without a customer stay his own; another salesman's
    // customer's records stay out of reach, by query and by id.
    EXPECT_TRUE(salesman->fs->getReceipts().empty());
    ReceiptQuery otherCustomer;
    otherCustomer.customerId = "c2";
    ReceiptModel theirs = paid;
    theirs.id = "R2";
    theirs.customerId = "c2";
    ASSERT_TRUE(office->fs->createReceipt(theirs));
    EXPECT_TRUE(salesman->fs->getReceipts(otherCustomer).empty());
    EXPECT_FALSE(salesman->db->doc("receipts/R2").get().exists());
    EXPECT_TRUE(salesman->db->doc("receipts/R1").get().exists());
    EXPECT_THROW(salesman->db->doc("receipts/R1").update({{"amount", 1}}), DatabaseError);

    // The month's closing keeps the same balance.
    const MonthlyClosing closing = owner->fs->closeMonth(2025, 3);
    EXPECT_DOUBLE_EQ(closing.customerBalances.at("c1"), owed);

    // Revenue net of the return: 2,000 sold - 500 back = 1,500; profit
    // 6 bags x (250 - 150) = 600.
    const auto ledger = profit_loss::load(*owner->fs, 2025);
    const auto march = profit_loss::monthly(ledger, 2025).rows[2];
    EXPECT_DOUBLE_EQ(march.revenue, 1500);
    EXPECT_DOUBLE_EQ(march.returns, 500);
    const auto dashboard = dashboard::load(*owner->fs, 2025, 2025).figures;
    EXPECT_DOUBLE_EQ(dashboard.sales[2], 1500);
    EXPECT_DOUBLE_EQ(dashboard.totalSales, 1500);
    EXPECT_DOUBLE_EQ(dashboard.totalReturns, 500);
    ASSERT_FALSE(dashboard.topProducts.empty());
    EXPECT_DOUBLE_EQ(dashboard.topProducts[0].value, 1500);
    EXPECT_DOUBLE_EQ(dashboard.topCustomers[0].value, 1500);
    const auto products = product_profit::compute(owner->fs->getProducts(), owner->fs->getSales(),
                                                  owner->fs->getSalesReturns());
    ASSERT_EQ(products.size(), 1u);
    EXPECT_DOUBLE_EQ(products[0].unitsSold, 6);
    EXPECT_DOUBLE_EQ(products[0].revenue, 1500);
    EXPECT_DOUBLE_EQ(products[0].profit, 600);
    EXPECT_DOUBLE_EQ(products[0].unitsReturned, 2);

    // With every line kept the reports sum them on the server, for the
    // owner's session and the accountant's alike, to the same figures.
    rebuildProductLines(*owner->fs);
    for (Seat* reader : {owner.get(), office.get()}) {
        ASSERT_TRUE(productLinesKept(*reader->fs));
        const auto best = dashboard::load(*reader->fs, 2025, 2025).figures.topProducts;
        ASSERT_EQ(best.size(), 1u);
        EXPECT_EQ(best[0].name, "Rice");
        EXPECT_DOUBLE_EQ(best[0].value, 1500);
        const auto kept = product_profit::load(*reader->fs, product_profit::SortKey::profit);
        EXPECT_EQ(kept.returnsError, "");
        ASSERT_EQ(kept.rows.size(), 1u);
        EXPECT_DOUBLE_EQ(kept.rows[0].unitsSold, 6);
        EXPECT_DOUBLE_EQ(kept.rows[0].profit, 600);
        const auto dead = dead_stock::load(*reader->fs, clock::now());
        ASSERT_EQ(dead.items.size(), 1u);
        EXPECT_EQ(dead.items[0].daysSinceSale, 15);
        EXPECT_DOUBLE_EQ(dead.items[0].totalSold, 6);  // 8 sold, 2 back
    }
}

// A restored firm's customers are all settled at once on the server, a
// range of them per read: each balance is his records' sum, and each of his
// sales holds what it still owes.
TEST_F(OneBalanceTest, SettlingEveryRestoredCustomerOnTheServerGivesEachHisRecordsBalance) {
    clock::ScopedNow now(DateTime::local(2025, 3, 20, 12));
    seed();
    for (int i = 0; i < 60; ++i) {
        CustomerModel c;
        c.id = "r" + std::to_string(100 + i);
        c.businessId = "B1";
        c.name = "Shop " + c.id;
        c.phone = "97" + c.id;
        c.openingBalance = i % 5 == 0 ? 300 : 0;
        c.createdBySalesmanId = "sm1";
        c.createdAt = DateTime::local(2025, 1, 1, 9);
        db_->doc("customers/" + c.id).set(c.toJson());
        // As a restore writes them: records without the running figures.
        SalesModel sale = riceSale("S" + c.id, "sm1", 2 + i % 4, i % 3 == 0 ? 100 : 0);
        sale.businessId = "B1";
        sale.customerId = c.id;
        sale.customerName = c.name;
        db_->doc("sales/" + sale.id).set(sale.toJson());
        if (i % 2 == 0) {
            ReceiptModel r;
            r.id = "R" + c.id;
            r.businessId = "B1";
            r.customerId = c.id;
            r.customerName = c.name;
            r.amount = 150;
            r.receiptDate = r.createdAt = DateTime::local(2025, 3, 8, 10);
            db_->doc("receipts/" + r.id).set(r.toJson());
        }
    }
    auto owner = seat("own1", "owner", UserRole::owner);
    EXPECT_EQ(owner->fs->rebuildSettlements(true), 62u);  // and the two the seed holds

    const auto stored = owner->fs->getCustomers();
    const auto sales = owner->fs->getSales();
    const auto receipts = owner->fs->getReceipts();
    const auto returns = owner->fs->getSalesReturns();
    const auto balances = owner->fs->getCustomerBalances(stored);
    ASSERT_EQ(balances.size(), stored.size());
    for (const auto& c : stored) {
        EXPECT_TRUE(sale_settlement::keepsFigures(db_->doc("customers/" + c.id).get().data())) << c.id;
        EXPECT_NEAR(balances.at(c.id), customer_rules::balanceFromRecords(c, sales, receipts, returns), 0.005) << c.id;
    }
    // r100: 300 opening, 100 of his sale on credit, 150 paid to the opening first.
    EXPECT_NEAR(db_->doc("sales/Sr100").get().data()["owedAmount"].get<double>(), 100, 1e-9);
}

}  // namespace
}  // namespace tallyvo::server
