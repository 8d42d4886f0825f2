// A firm that lost its computer: its backup, restored into the business of a
// fresh sign-up on an empty database, gives back every figure of its books,
// and the restored stock batches cost the next sale.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "screens/reports/profit_loss_figures.h"
#include "screens/reports/trip_report_figures.h"
#include "services/backup_service.h"
#include "services/posting_test_support.h"
#include "services/staff_member_service.h"
#include "services/truck_service.h"
#include "utils/customer_ledger.h"
#include "utils/supplier_ledger.h"

namespace tallyvo::testing {
namespace {

PurchaseItemModel bought(const std::string& productId, double quantity, double price) {
    PurchaseItemModel i;
    i.productId = productId;
    i.productName = "Product " + productId;
    i.quantity = quantity;
    i.purchasePrice = price;
    i.total = quantity * price;
    return i;
}

PurchaseModel bill(const std::string& id, int day, std::vector<PurchaseItemModel> items, double paid) {
    PurchaseModel p;
    p.id = id;
    p.supplierId = "X";
    p.supplierName = "Supplier X";
    p.date = DateTime::local(2025, 3, day, 9, 0);
    p.createdAt = p.date;
    p.items = std::move(items);
    for (const auto& i : p.items) p.totalAmount += i.total;
    p.paidAmount = paid;
    return p;
}

template <class Entry>
Json ledgerJson(const std::vector<Entry>& entries) {
    Json out = Json::array();
    for (const auto& e : entries)
        out.push_back({e.date.toIso(), e.reference, e.description, e.debit, e.credit, e.balance});
    return out;
}

// Every figure the owner reads of the business, as one value to compare.
Json figuresOf(FirestoreService& fs, const UserModel& owner) {
    Json f = Json::object();
    for (const auto& p : fs.getProducts()) {
        f["stock"][p.id] = {p.godownStock, p.vanStock, p.purchasePrice};
        for (const auto& b : fs.getStockBatches(p.id)) f["batches"][b.id] = {b.remainingQty, b.landedCostPerUnit};
    }
    const auto sales = fs.getSales();
    const auto receipts = fs.getReceipts();
    const auto returns = fs.getSalesReturns();
    for (const auto& c : fs.getCustomers()) {
        f["customers"][c.id] = c.outstandingBalance;
        f["customerLedger"][c.id] = ledgerJson(buildCustomerLedger(c, sales, receipts, returns));
    }
    const auto purchases = fs.getPurchases();
    const auto payments = fs.getSupplierPayments();
    for (const auto& s : fs.getSuppliers()) {
        f["suppliers"][s.id] = s.outstandingBalance;
        f["supplierLedger"][s.id] = ledgerJson(buildSupplierLedger(s, purchases, payments));
    }
    const auto pl = profit_loss::monthly(profit_loss::load(fs, 2025), 2025).total;
    f["profitLoss"] = {pl.revenue, pl.purchases, pl.expenses, pl.grossProfit, pl.netProfit, pl.salesCount};
    const auto trips =
        trip_report::load(fs, {owner, std::nullopt, DateTime::local(2025, 3, 1), DateTime::local(2025, 3, 31)});
    for (const auto& t : trips.trips) {
        const auto fig = trip_report::figuresOf(trips, t);
        f["trips"][t.id] = {fig.load, fig.returned, fig.cogs, fig.profit, fig.cash, fig.credit, fig.salesCount};
    }
    TruckService trucks(fs);
    for (const auto& t : trucks.getTrucks()) {
        f["trucks"][t.id] = t.name;
        f["truckProfit"][t.id] = trucks.getTruckProfitSummary(t.id);
    }
    StaffMemberService staff(fs);
    for (const auto& p : staff.getStaffMembers(false))
        for (const auto& r : staff.getSalaryRecords(p.id))
            f["salaries"][r.id] = {r.monthYear, r.amount, std::string(enumName(r.status)), r.paidBy};
    for (const auto& u : fs.getUsers())
        if (u.role != UserRole::owner) f["staffUsers"][u.id] = {u.name, std::string(enumName(u.role)), u.staffCode};
    for (const auto& m : fs.getMonthlyClosings()) f["closings"][std::to_string(m.month)] = m.totalSales;
    f["dashboard"] = fs.getDashboardStats();
    f["commission"] = fs.getCommissionSettings().value_or(Json());
    f["nextInvoice"] = fs.getNextInvoiceNumber();
    return f;
}

class BackupRoundTripTest : public PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        ASSERT_TRUE(other_.isValid());
        UserModel owner = makeUser("owner1", "B1", UserRole::owner, "Hari");
        owner.businessName = "Shanti Traders";
        put("users", "owner1", owner.toJson());
        UserModel ram = makeUser("ram", "B1", UserRole::salesman, "Ram");
        ram.staffCode = "RAM123";
        ram.phone = "9800000001";
        put("users", "ram", ram.toJson());
        putProduct("A", 0);
        putProduct("B", 0);
        for (const auto& [id, opening] : {std::pair{"c1", 0.0}, std::pair{"c2", 250.0}}) {
            CustomerModel c;
            c.id = id;
            c.businessId = "B1";
            c.name = std::string("Customer ") + id;
            c.phone = std::string("98000000") + id;
            c.openingBalance = opening;
            c.outstandingBalance = opening;
            c.createdAt = DateTime::local(2025, 1, 1);
            c.updatedAt = c.createdAt;
            put("customers", id, c.toJson());
        }
        put("suppliers", "X", {{"id", "X"}, {"businessId", "B1"}, {"name", "Supplier X"}, {"outstandingBalance", 0}, {"createdAt", "2025-01-01T00:00:00.000"},
                               {"updatedAt", "2025-01-01T00:00:00.000"}});
    }

    // The books of a month: bills (batches), a sale costed first in first
    // out, a receipt, a supplier payment, a trip with its van loading, a
    // truck's haul, an expense, a staff member's salary, a closed month.
    void keepBooks() {
        ASSERT_TRUE(fs_->createPurchase(bill("P1", 1, {bought("A", 10, 100), bought("B", 20, 50)}, 500)));
        ASSERT_TRUE(fs_->createPurchase(bill("P2", 2, {bought("A", 10, 120)}, 0)));
        fs_->getNextInvoiceNumber();

        VanTransactionModel load;
        load.id = "VT1";
        load.type = VanTransactionType::loading;
        load.salesmanId = "ram";
        load.salesmanName = "Ram";
        load.transactionDate = DateTime::local(2025, 3, 5, 8, 0);
        load.createdAt = load.transactionDate;
        load.items = {{"B", "Product B", "", 6}};
        fs_->postVanTransaction(load);
        TripModel trip;
        trip.id = "T1";
        trip.salesmanId = "ram";
        trip.salesmanName = "Ram";
        trip.startTime = DateTime::local(2025, 3, 5, 8, 0);
        trip.loadingTransactionId = "VT1";
        trip.createdAt = trip.startTime;
        fs_->createTrip(trip);

        SalesModel s = sale("S1", {line("A", 15, 200)}, "owner", 1000);
        s.salesmanId = "ram";
        s.tripId = "T1";
        ASSERT_TRUE(fs_->createSale(s));
        trip.saleIds = {"S1"};
        trip.totalSales = s.totalAmount;
        trip.totalCashCollected = 1000;
        trip.totalCreditGiven = s.creditAmount;
        fs_->updateTrip(trip);

        ReceiptModel r;
        r.id = "R1";
        r.customerId = "c1";
        r.customerName = "Customer c1";
        r.salesmanId = "ram";
        r.amount = 500;
        r.receiptDate = DateTime::local(2025, 3, 5, 11, 0);
        r.createdAt = r.receiptDate;
        ASSERT_TRUE(fs_->createReceipt(r));
        SupplierPaymentModel pay;
        pay.id = "SP1";
        pay.supplierId = "X";
        pay.supplierName = "Supplier X";
        pay.amount = 800;
        pay.paymentDate = DateTime::local(2025, 3, 5, 11, 30);
        pay.createdAt = pay.paymentDate;
        ASSERT_TRUE(fs_->createSupplierPayment(pay));

        ExpenseModel e;
        e.id = "E1";
        e.category = "Rent";
        e.amount = 700;
        e.date = DateTime::local(2025, 3, 4);
        e.createdAt = e.date;
        ASSERT_TRUE(fs_->createExpense(e));

        TruckService trucks(*fs_);
        TruckModel truck;
        truck.id = "t1";
        truck.name = "Tata 407";
        truck.createdAt = DateTime::local(2024, 1, 1);
        trucks.createTruck(truck);
        TruckTripModel haul;
        haul.id = "h1";
        haul.truckId = "t1";
        haul.status = TruckTripStatus::completed;
        haul.totalIncome = 5000;
        haul.totalExpenses = 1200;
        haul.startTime = DateTime::local(2025, 3, 3);
        trucks.createTruckTrip(haul);

        StaffMemberService staff(*fs_);
        StaffMemberModel person;
        person.id = "p1";
        person.name = "Bishnu";
        person.salary = 15000;
        person.joiningDate = DateTime::local(2025, 1, 10);
        staff.addStaff(person);
        const auto due = staff.generatePendingSalaries(person);
        ASSERT_FALSE(due.empty());
        staff.paySalary("cash at shop", "Hari", "cash", due.front().id);

        fs_->saveCommissionSettings(1.5, 8.0);
        fs_->closeMonth(2025, 2);
    }

    QTemporaryDir other_;
};

TEST_F(BackupRoundTripTest, AFreshSignUpTakesTheBusinessBackWithEveryFigure) {
    keepBooks();
    const QString path = dir_.filePath(QStringLiteral("backup.json"));
    backup::exportBackup(*db_, "B1", DateTime::local(2025, 3, 5, 18, 0), [path] { return path; });
    const UserModel oldOwner = makeUser("owner1", "B1");
    const Json before = figuresOf(*fs_, oldOwner);
    // The figures are the books', not empty ones.
    EXPECT_EQ(before["batches"]["P2_A"], Json::array({5.0, 120.0}));
    EXPECT_EQ(before["customers"]["c1"], 1500.0);
    EXPECT_EQ(before["customers"]["c2"], 250.0);
    EXPECT_EQ(before["suppliers"]["X"], 1900.0);
    EXPECT_EQ(before["customerLedger"]["c1"].size(), 3u);  // the sale, its cash, the receipt
    ASSERT_EQ(before["trips"].size(), 1u);
    ASSERT_EQ(before["trucks"].size(), 1u);
    ASSERT_FALSE(before["salaries"].empty());

    // The computer is lost: a new data folder, a new sign-up, a new business.
    SqliteDocumentDatabase fresh(other_.path().toStdString(), "fresh");
    FakeSession session;
    UserModel newOwner = makeUser("owner2", "N1", UserRole::owner, "Hari");
    newOwner.businessName = "Shanti Traders";
    fresh.collection("users").doc("owner2").set(newOwner.toJson());
    session.setCurrentUser(newOwner);
    FirestoreService fs(fresh, session);

    const backup::RestoreTarget target{"N1", "owner2"};
    EXPECT_TRUE(backup::holdsNoRecords(fresh, target));
    const auto plan = backup::checkBackup(fresh, target, path);
    EXPECT_TRUE(plan.takeOver);
    EXPECT_EQ(plan.fileBusinessId, "B1");
    EXPECT_EQ(plan.fileBusinessName, "Shanti Traders");
    EXPECT_EQ(plan.backupDate, "2025-03-05T18:00:00.000");
    EXPECT_EQ(plan.refused(), 0);
    EXPECT_EQ(plan.ownersKept, 1);
    EXPECT_EQ(plan.counts[static_cast<std::size_t>(backup::collectionIndex("stock_batches"))].accepted, 3);

    const auto result = backup::restoreBackup(fresh, target, path, DateTime::local(2025, 3, 6, 9, 0));
    EXPECT_EQ(result.errors, 0) << result.firstError;
    EXPECT_TRUE(result.takeOver);
    EXPECT_EQ(result.restored, plan.accepted());
    EXPECT_EQ(result.ownersKept, 1);
    EXPECT_EQ(backup::restoreSummary(result, plan.backupDate),
              "Restore complete! " + std::to_string(result.restored) +
                  " documents restored. Backup was from 2025-03-05T18:00:00.000");

    // The signed-in owner stays the one owner; the salesman signs in again
    // with the staff code his record holds.
    const Json owner2 = fresh.collection("users").doc("owner2").get().data();
    EXPECT_EQ(owner2["role"], "owner");
    EXPECT_EQ(owner2["businessId"], "N1");
    EXPECT_FALSE(fresh.collection("users").doc("owner1").get().exists());
    EXPECT_EQ(fresh.collection("users").doc("ram").get().data()["staffCode"], "RAM123");
    EXPECT_TRUE(fresh.collection("counters").doc("invoice_N1").get().exists());
    EXPECT_TRUE(fresh.collection("monthly_closings").doc("N1_2025_2").get().exists());

    EXPECT_EQ(figuresOf(fs, newOwner), before);

    // Restoring the same file again changes nothing.
    const auto again = backup::restoreBackup(fresh, target, path, DateTime::local(2025, 3, 6, 9, 5));
    EXPECT_EQ(again.errors, 0) << again.firstError;
    EXPECT_EQ(again.unchanged, again.restored);

    // The next sale is costed from the restored batches: 5 left of P2 at 120.
    SalesModel next = PostingTest::sale("S2", {line("A", 3, 200)});
    next.customerId = "c2";
    ASSERT_TRUE(fs.createSale(next));
    const Json s2 = fresh.collection("sales").doc("S2").get().data();
    EXPECT_EQ(s2["businessId"], "N1");
    EXPECT_DOUBLE_EQ(s2["lineItems"][0]["costPrice"].get<double>(), 120.0);
    EXPECT_EQ(fresh.collection("stock_batches").doc("P2_A").get().data()["remainingQty"], 2.0);
}

}  // namespace
}  // namespace tallyvo::testing
