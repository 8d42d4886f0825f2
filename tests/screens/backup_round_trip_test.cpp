// A firm that lost its computer: its backup, restored into the business of a
// fresh sign-up on an empty database, gives back every figure of its books,
// and the restored stock batches cost the next sale. A restore cut short runs
// again; once the new business has sold, the file takes nothing more; the
// office's reports show the restored books.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>

#include "platform/device/connectivity.h"
#include "screens/reports/product_profit_figures.h"
#include "screens/reports/profit_loss_figures.h"
#include "screens/reports/trip_report_figures.h"
#include "services/backup_service.h"
#include "services/local_storage_service.h"
#include "services/sync_service.h"
#include "services/posting_test_support.h"
#include "services/receivables_book.h"
#include "services/staff_member_service.h"
#include "services/truck_service.h"
#include "utils/customer_ledger.h"
#include "utils/receivables.h"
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

// Every document of a business, as the database holds it.
Json everyDocument(DocumentDatabase& db, const std::string& business) {
    Json all = Json::object();
    for (const auto& c : backup::allCollections()) {
        const std::string key = c.key;
        const CollectionRef collection = db.collection(backup::collectionPath(key, business));
        if (key == "counters") {
            const DocumentSnapshot d = collection.doc("invoice_" + business).get();
            if (d.exists()) all[key][d.id()] = d.data();
            continue;
        }
        const QuerySnapshot snap =
            key == "business_settings" ? collection.get() : collection.where("businessId", "==", Json(business)).get();
        for (const auto& d : snap.docs()) all[key][d.id()] = d.data();
    }
    return all;
}

// What product profit and the ageing show: the books' records and running
// figures, as the screens read them.
Json officeReports(FirestoreService& fs) {
    Json r = Json::object();
    for (const auto& row : product_profit::compute(fs.getProducts(), fs.getSales(), fs.getSalesReturns()))
        r["profit"].push_back(Json::array({row.productId, row.unitsSold, row.revenue, row.profit}));
    const receivables::AgingReport ageing =
        receivables::buildAgingReport(readOpenBook(fs), std::nullopt, DateTime::local(2025, 3, 7));
    for (const auto& row : ageing.rows) {
        Json invoices = Json::array();
        for (const auto& i : row.invoices) invoices.push_back(Json::array({i.invoiceNumber, i.outstanding, i.daysOld}));
        r["ageing"][row.customerId] = Json::array({row.total(), row.days0to30, row.days90plus, invoices});
    }
    r["ageingTotal"] = ageing.grandTotal;
    return r;
}

// What an office device keeps of the books: their products and customers.
Json deviceCatalogue(const LocalStorageService& device) {
    Json r = Json::object();
    for (const auto& p : device.getAllProducts()) r["products"][p.id] = p.name;
    for (const auto& c : device.getAllCustomers()) r["customers"][c.id] = c.name;
    return r;
}

// figuresOf less the invoice number it takes.
Json withoutNextInvoice(Json figures) {
    figures.erase("nextInvoice");
    return figures;
}

// The firm's new computer: an empty database, its owner signed up anew as
// business N1.
struct NewComputer {
    QTemporaryDir folder;
    SqliteDocumentDatabase db{folder.path().toStdString(), "fresh"};
    FakeSession session;
    UserModel owner = [] {
        UserModel u = makeUser("owner2", "N1", UserRole::owner, "Hari");
        u.businessName = "Shanti Traders";
        return u;
    }();
    std::unique_ptr<FirestoreService> fs;
    const backup::RestoreTarget target{"N1", "owner2"};

    NewComputer() {
        db.collection("users").doc("owner2").set(owner.toJson());
        session.setCurrentUser(owner);
        fs = std::make_unique<FirestoreService>(db, session);
    }
};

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

        // The owner's sale under Ram's name: it may not join his trip
        // itself (only his own sales do), so the trip lists it below.
        SalesModel s = sale("S1", {line("A", 15, 200)}, "owner", 1000);
        s.salesmanId = "ram";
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

    QString exportBooks() {
        const QString path = dir_.filePath(QStringLiteral("backup.json"));
        backup::exportBackup(*db_, "B1", DateTime::local(2025, 3, 5, 18, 0), [path] { return path; });
        return path;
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
    EXPECT_TRUE(backup::mayTakeOver(fresh, target, path));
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
              "Restore complete! " + std::to_string(result.restored - result.unchanged) +
                  " documents restored. Backup was from 2025-03-05 (2081 Falgun 21) 18:00");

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

// A restore cut short runs again to the end; then the new business sells,
// and the same file imported again changes nothing and says why.
TEST_F(BackupRoundTripTest, ARestoreCutShortCompletesAndAfterASaleTheFileTakesNothing) {
    keepBooks();
    const QString path = exportBooks();
    const Json before = figuresOf(*fs_, makeUser("owner1", "B1"));
    NewComputer pc;

    std::atomic<bool> stop{false};
    backup::Progress progress;
    progress.stop = &stop;
    progress.entriesDone = [&](std::int64_t) { stop.store(true); };  // after the first chunk written
    EXPECT_THROW(backup::restoreBackup(pc.db, pc.target, path, DateTime::local(2025, 3, 6, 9, 0), progress),
                 backup::Stopped);
    ASSERT_FALSE(pc.db.collection("products").doc("A").get().exists() &&
                 pc.db.collection("sales").doc("S1").get().exists());  // truly cut short
    const auto plan = backup::checkBackup(pc.db, pc.target, path);
    EXPECT_TRUE(plan.takeOver);
    EXPECT_EQ(plan.refused(), 0);
    const auto rerun = backup::restoreBackup(pc.db, pc.target, path, DateTime::local(2025, 3, 6, 9, 5));
    EXPECT_TRUE(rerun.takeOver);
    EXPECT_EQ(rerun.errors, 0) << rerun.firstError;
    EXPECT_GT(rerun.unchanged, 0);
    EXPECT_EQ(rerun.restored, plan.accepted());
    EXPECT_EQ(figuresOf(*pc.fs, pc.owner), before);

    // The owner sells 3 of A and 2 of B on credit.
    SalesModel next = PostingTest::sale("S2", {line("A", 3, 200), line("B", 2, 80)}, "owner", 0);
    next.invoiceNumber = pc.fs->getNextInvoiceNumber();
    next.customerId = "c2";
    ASSERT_TRUE(pc.fs->createSale(next));
    const Json soldFigures = figuresOf(*pc.fs, pc.owner);  // reads the next invoice number too
    EXPECT_EQ(soldFigures["stock"]["A"][0], before["stock"]["A"][0].get<std::int64_t>() - 3);
    EXPECT_EQ(soldFigures["customers"]["c2"], 250.0 + 760.0);
    const Json sold = everyDocument(pc.db, "N1");

    const auto again = backup::checkBackup(pc.db, pc.target, path);
    EXPECT_FALSE(again.takeOver);
    EXPECT_TRUE(again.ownRecords);
    EXPECT_EQ(again.accepted(), 0);
    const auto result = backup::restoreBackup(pc.db, pc.target, path, DateTime::local(2025, 3, 6, 11, 0));
    EXPECT_FALSE(result.takeOver);
    EXPECT_EQ(result.restored, 0);
    EXPECT_EQ(result.errors, again.refused());
    EXPECT_EQ(backup::restoreSummary(result, again.backupDate),
              "Nothing was restored: " + std::to_string(result.errors) +
                  " documents refused (belongs to another business, and this business already holds records of its "
                  "own). Backup was from 2025-03-05 (2081 Falgun 21) 18:00");
    EXPECT_EQ(everyDocument(pc.db, "N1"), sold);
    EXPECT_EQ(withoutNextInvoice(figuresOf(*pc.fs, pc.owner)), withoutNextInvoice(soldFigures));
}

// The business's own older backup, restored after it sold: stock, balances,
// batches, counters and the posted records stay as the postings left them;
// what was edited by hand comes back from the file.
TEST_F(BackupRoundTripTest, AnOlderBackupOfTheSameBusinessMovesNoFigure) {
    keepBooks();
    const QString path = exportBooks();
    SalesModel next = PostingTest::sale("S2", {line("A", 3, 200)}, "owner", 0);
    next.customerId = "c2";
    next.invoiceNumber = fs_->getNextInvoiceNumber();
    ASSERT_TRUE(fs_->createSale(next));
    ReceiptModel r;
    r.id = "R2";
    r.customerId = "c1";
    r.customerName = "Customer c1";
    r.amount = 100;
    r.receiptDate = DateTime::local(2025, 3, 5, 15, 0);
    r.createdAt = r.receiptDate;
    ASSERT_TRUE(fs_->createReceipt(r));
    Json renamed = stored("products", "B");
    renamed["name"] = "Renamed B";
    put("products", "B", renamed);
    Json sale1 = stored("sales", "S1");
    sale1["notes"] = "changed by hand";
    put("sales", "S1", sale1);
    const Json figures = figuresOf(*fs_, makeUser("owner1", "B1"));  // reads the next invoice number too
    const Json books = everyDocument(*db_, "B1");

    const backup::RestoreTarget own{"B1", "owner1"};
    const auto plan = backup::checkBackup(*db_, own, path);
    EXPECT_FALSE(plan.takeOver);
    EXPECT_FALSE(plan.ownRecords);
    EXPECT_EQ(plan.kept, 2);  // the sale changed by hand, a batch sold from since (day figures are never read from a file)
    const auto result = backup::restoreBackup(*db_, own, path, DateTime::local(2025, 3, 6, 9, 0));
    EXPECT_EQ(result.errors, 0) << result.firstError;
    EXPECT_EQ(result.kept, plan.kept);

    const Json after = everyDocument(*db_, "B1");
    EXPECT_EQ(after["products"]["B"]["name"], "Product B");
    for (const char* key : {"stock_batches", "sales", "receipts", "counters", "daily_stats", "trips", "staff_salaries",
                            "customers", "suppliers"})
        EXPECT_EQ(after[key], books[key]) << key;
    for (const char* id : {"A", "B"})
        for (const char* field : {"godownStock", "vanStock"})
            EXPECT_EQ(after["products"][id][field], books["products"][id][field]) << id << " " << field;
    EXPECT_EQ(withoutNextInvoice(figuresOf(*fs_, makeUser("owner1", "B1"))), withoutNextInvoice(figures));
}

// Product profit and the ageing show the restored books at once, from the
// books themselves; the device, once the restore has brought them over (a
// plain synchronisation misses nothing either, pulled in the order of
// writes), holds their products and customers for its offline work.
TEST_F(BackupRoundTripTest, AfterARestoreProductProfitAndTheAgeingEqualTheOriginals) {
    keepBooks();
    const QString path = exportBooks();
    ManualConnectivity online;
    SyncService::Options options;
    options.interval = std::chrono::milliseconds(0);
    QTemporaryDir oldDevice;
    LocalStorageService oldCache(oldDevice.path().toStdString());
    oldCache.init();
    {
        SyncService sync(oldCache, *fs_, &online, options);
        sync.waitForBackgroundRuns();
        ASSERT_TRUE(sync.syncAll());
    }
    const Json original = officeReports(*fs_);
    ASSERT_FALSE(original["profit"].empty());
    EXPECT_EQ(original["ageing"]["c1"][0], 1500.0);
    const Json catalogue = deviceCatalogue(oldCache);
    ASSERT_FALSE(catalogue["products"].empty());
    ASSERT_FALSE(catalogue["customers"].empty());

    // The next morning, on the new computer, signed in and synchronised.
    clock::setNowProvider([] { return DateTime::local(2025, 3, 6, 9, 0); });
    NewComputer pc;
    QTemporaryDir newDevice;
    LocalStorageService cache(newDevice.path().toStdString());
    cache.init();
    SyncService sync(cache, *pc.fs, &online, options);
    sync.waitForBackgroundRuns();
    ASSERT_TRUE(sync.syncAll());

    const auto result = backup::restoreBackup(pc.db, pc.target, path, clock::now());
    ASSERT_EQ(result.errors, 0) << result.firstError;
    EXPECT_EQ(officeReports(*pc.fs), original);
    ASSERT_TRUE(sync.syncAll());
    EXPECT_EQ(deviceCatalogue(cache), catalogue);

    ASSERT_TRUE(sync.pullEverything());
    EXPECT_EQ(deviceCatalogue(cache), catalogue);
    EXPECT_EQ(officeReports(*pc.fs), original);
}

}  // namespace
}  // namespace tallyvo::testing
