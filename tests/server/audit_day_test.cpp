// A scripted day of every role over the real server, through the program's
// own services with their audit service attached as the program attaches
// it: afterwards the activity log holds one entry per action, naming who did
// it and what it was worth. A client cannot put words in the log: who made
// an entry and when are the server's, and an entry stands only with the
// change it records.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "role_devices.h"
#include "services/audit_service.h"
#include "services/staff_member_service.h"

namespace tallyvo::server {
namespace {

using Code = DatabaseError::Code;

// The date put on the day's records. The clock itself is pinned an hour earlier in the main test.
const DateTime kDay = DateTime::local(2025, 3, 5, 10, 0);

// Seeds one business with a product, a customer, a supplier and a user per role, and hands out
// desks that act for those roles. The log is then read straight from the server's database, not
// through a client.
class AuditDayTest : public RoleServerTest {
protected:
    // One role's client together with its audit service. The audit member is declared after the
    // device and so is destroyed before it, which matters because it is built on the device's db
    // and session.
    struct Desk {
        std::unique_ptr<Device> device;
        std::unique_ptr<AuditService> audit;
        FirestoreService& fs() { return *device->fs; }
    };

    void SetUp() override {
        ServerTest::SetUp();
        ProductModel p;
        p.id = "p1";
        p.name = "Rice";
        p.unit = "kg";
        p.purchasePrice = 60;
        p.salesPrice = 100;
        // The later stock figures start here: loading 20 onto the van leaves 480, and the
        // adjustment then goes from 480 to 475. Changing this number changes the expected details.
        p.godownStock = 500;
        p.openingStock = 500;
        p.createdAt = kDay;
        p.updatedAt = kDay;
        seed("products/p1", p.toJson());
        seed("customers/c1", {{"id", "c1"}, {"name", "Shop One"}, {"phone", "9800000001"}, {"openingBalance", 0},
                              {"outstandingBalance", 1200}, {"createdBySalesmanId", "sm1"}, {"isActive", true},
                              {"createdAt", "2025-01-01T00:00:00.000"}, {"updatedAt", "2025-01-01T00:00:00.000"}});
        seed("suppliers/su1", {{"id", "su1"}, {"name", "Mill"}, {"openingBalance", 0}, {"outstandingBalance", 0}});
        // Seeds a user for each session, under the name in the table below. A role missing from
        // that table makes names.at throw, so a new role needs an entry there.
        issueRoleSessions([&](const std::string& uid, const std::string& role) {
            UserModel u = testing::makeUser(uid, "B1", roleNamed(role), names.at(role));
            seed("users/" + uid, u.toJson());
        });
    }

    // Builds the audit service on the device's own db and session, so its entries go to the server
    // as that role's.
    Desk desk(const std::string& role) {
        Desk d{device(role, names.at(role)), nullptr};
        d.audit = std::make_unique<AuditService>(*d.device->db, d.device->session);
        // Passes a plain pointer, and the Desk keeps the ownership. Returning the Desk moves the
        // unique_ptr but not the object it points to, so the pointer stays valid for as long as
        // the Desk lives.
        d.device->fs->setAuditService(d.audit.get());
        return d;
    }

    // Reads with no business given, so an entry stamped with a wrong business or with none would
    // be counted as well. Records without data are skipped.
    std::vector<Json> entries() {
        std::vector<Json> out;
        for (const auto& d : db_->queryStored(db_->collection("audit_logs"), std::nullopt))
            if (d.data) out.push_back(*d.data);
        return out;
    }

    // Used both for the seeded users and for the devices, so that the userName in an entry can be
    // compared with one known value.
    const std::map<std::string, std::string> names{
        {"owner", "Sita Owner"}, {"accountant", "Gita Accounts"}, {"storekeeper", "Gopal Store"}, {"salesman", "Hari Van"}};
};

// Plays the actions in the order of a working day, since later ones build on earlier ones: the
// count needs the task, the sale the trip, the return the sale. It then compares the whole log
// with a table of twenty expected entries.
TEST_F(AuditDayTest, EveryActionOfTheDayIsLoggedOnceWithWhoAndHowMuch) {
    Desk owner = desk("owner"), office = desk("accountant"), store = desk("storekeeper"), van = desk("salesman");
    // Holds the clock at a fixed time until the test ends. The number of salary months that are
    // due, further down, depends on the date.
    clock::ScopedNow pin(DateTime::local(2025, 3, 5, 9, 0));

    // ---- The owner's console ----
    UserModel clerk = testing::makeUser("sk2", "B1", UserRole::storekeeper, "Ram Clerk");
    clerk.phone = "9811111111";
    clerk.staffCode = "RAM123";
    owner.fs().createUserChecked(clerk, "own1");
    owner.fs().setUserActive("sk2", false, "own1");
    owner.fs().saveCommissionSettings(2.5, 5);
    IncentiveConfigModel target;
    target.id = "t-sm1";
    target.salesmanId = "sm1";
    target.salesmanName = "Hari Van";
    target.month = 3;
    // The log writes this month without padding, as 2025-3, while the salary month appears as
    // 2025-02.
    target.year = 2025;
    target.tiers = {{"Tier 1", 100000, 2000, 500}};
    owner.fs().saveIncentiveConfig(target);
    StockCountingTaskModel task;
    task.id = "task1";
    task.categories = {"Grain"};
    task.assignedToId = "sk1";
    task.assignedToName = "Gopal Store";
    task.createdBy = "own1";
    task.createdAt = kDay;
    owner.fs().createStockCountingTask(task);

    // ---- The storekeeper's godown ----
    EXPECT_EQ(store.fs().postVanTransaction(vanMoveOf("V-load", "sm1", kDay, {{"p1", "Rice", "", 20}})).size(), 1u);
    // Starting the task adds no entry of its own. The table allows a single update for task1, and
    // that one comes from submitting the count.
    store.fs().startStockCountingTask("task1");
    // The task is read back after the start, so that the submission carries its stored state and
    // not the copy made before.
    StockCountingTaskModel counting = StockCountingTaskModel::fromJson(*db_->getStored("stock_counting_tasks", "task1").data);
    counting.id = "task1";
    // The stock stands at 480 after the loading, so a count of 470 gives one difference. The count
    // does not alter the stock: the adjustment after it still starts from 480.
    store.fs().submitStockCounting(counting, {{"p1", "Rice", 470}}, "sk1");
    StockAdjustmentModel adj;
    adj.id = "adj1";
    adj.productId = "p1";
    adj.productName = "Rice";
    // Only the new quantity is filled in here. The 480 in the expected details has to come from
    // the stored product.
    adj.newStock = 475;
    adj.reason = "Rats";
    store.fs().requestStockAdjustment(adj);
    // Approves the stored request, not the local object, which lacks what was filled in when the
    // request was made.
    owner.fs().approveStockAdjustment(StockAdjustmentModel::fromJson(*db_->getStored("stock_adjustments", "adj1").data), "own1");

    // ---- The salesman's day ----
    TripModel trip;
    trip.id = "T1";
    trip.salesmanId = "sm1";
    trip.salesmanName = "Hari Van";
    trip.startTime = kDay;
    // The second part of the result tells whether this call started the trip, as opposed to
    // finding one already active.
    EXPECT_TRUE(van.fs().startTripUnlessActive(trip).second);
    SalesModel sale = riceSale("S1", "sm1", 3);
    sale.tripId = "T1";
    EXPECT_TRUE(van.fs().createSale(sale));
    ReceiptModel receipt = receiptOf("R1", "c1", 250, kDay);
    receipt.customerName = "Shop One";
    receipt.salesmanId = "sm1";
    receipt.tripId = "T1";
    EXPECT_TRUE(van.fs().createReceipt(receipt));
    // The order has no line items, hence the expected amount of 0.0.
    OrderModel order;
    order.id = "O1";
    order.customerId = "c1";
    order.customerName = "Shop One";
    order.assignedSalesmanId = "sm1";
    order.createdByUserId = "sm1";
    order.orderDate = kDay;
    van.fs().createOrder(order);
    SalesReturnModel ret;
    ret.id = "SR1";
    ret.originalSaleId = "S1";
    ret.returnDate = kDay;
    ret.customerId = "c1";
    ret.customerName = "Shop One";
    ret.lineItems = {{"p1", "Rice", "", 1, 100, 100, 1, "pcs"}};
    ret.totalReturnAmount = 100;
    EXPECT_TRUE(van.fs().createSalesReturn(ret));
    van.fs().closeTrip("T1", {}, {}, std::nullopt, 0);

    // ---- The office ----
    order.status = OrderStatus::fulfilled;
    office.fs().updateOrder(order);
    ExpenseModel fuel;
    fuel.id = "E1";
    fuel.category = "Fuel";
    fuel.amount = 800;
    fuel.date = kDay;
    EXPECT_TRUE(office.fs().createExpense(fuel));
    // The staff service works through the accountant's fs, so its entries pass through her audit
    // service too.
    StaffMemberService staff(office.fs());
    StaffMemberModel driver;
    driver.id = "st1";
    driver.name = "Bikash Driver";
    driver.salary = 18000;
    driver.joiningDate = DateTime::local(2025, 2, 1);
    staff.addStaff(driver);
    // The driver joined on 1 February and the clock stands at 5 March, so a single month, 2025-02,
    // is due.
    const auto months = staff.generatePendingSalaries(driver);
    ASSERT_EQ(months.size(), 1u);
    // The payer is given here as "Gita", yet the expected entry says "Gita Accounts": the log
    // takes the name from the session and not from this argument.
    staff.paySalary("", "Gita", "Cash", months.front().id);

    // (module, action, target) -> (user, role, details), each exactly once.
    using Key = std::tuple<std::string, std::string, std::string>;
    std::map<Key, int> seen;
    // Keeps the details of the last entry for a key. A duplicate would overwrite the first one
    // unnoticed here, which is why the number of entries is counted separately in seen.
    std::map<Key, std::vector<std::string>> what;
    for (const Json& e : entries()) {
        const Key k{e["module"], e["action"], e["targetId"]};
        ++seen[k];
        what[k] = {e["userName"], e["userRole"], e["details"], e["businessId"]};
    }
    const std::vector<std::pair<Key, std::vector<std::string>>> expected = {
        {{"user", "created", "sk2"}, {"Sita Owner", "owner", "Role: storekeeper", "B1"}},
        {{"user", "updated", "sk2"}, {"Sita Owner", "owner", "Deactivated", "B1"}},
        {{"settings", "updated", "commission"}, {"Sita Owner", "owner", "Rate: 2.5%, Minimum margin: 5.0%", "B1"}},
        {{"target", "created", "t-sm1"}, {"Sita Owner", "owner", "Month: 2025-3", "B1"}},
        {{"stock", "created", "task1"}, {"Sita Owner", "owner", "Assigned to Gopal Store (godown)", "B1"}},
        {{"stock", "created", "V-load"}, {"Gopal Store", "storekeeper", "Van loading: 1 products, 20 units", "B1"}},
        {{"stock", "updated", "task1"}, {"Gopal Store", "storekeeper", "Counted 1 products, 1 differences", "B1"}},
        {{"stock", "created", "adj1"}, {"Gopal Store", "storekeeper", "Adjustment requested (godown): 480 to 475", "B1"}},
        {{"stock", "updated", "adj1"}, {"Sita Owner", "owner", "Adjustment approved (godown): 480 to 475", "B1"}},
        {{"trip", "created", "T1"}, {"Hari Van", "salesman", "Trip started", "B1"}},
        {{"sale", "created", "S1"}, {"Hari Van", "salesman", "Amount: 300.0", "B1"}},
        {{"receipt", "created", "R1"}, {"Hari Van", "salesman", "Amount: 250.0", "B1"}},
        {{"order", "created", "O1"}, {"Hari Van", "salesman", "Amount: 0.0", "B1"}},
        {{"sales_return", "created", "SR1"}, {"Hari Van", "salesman", "Amount: 100.0", "B1"}},
        {{"trip", "updated", "T1"}, {"Hari Van", "salesman", "Trip closed, cash deposited: 0.0", "B1"}},
        {{"order", "updated", "O1"}, {"Gita Accounts", "accountant", "Status: fulfilled", "B1"}},
        {{"expense", "created", "E1"}, {"Gita Accounts", "accountant", "Amount: 800.0", "B1"}},
        {{"staff", "created", "st1"}, {"Gita Accounts", "accountant", "Salary: 18000.0", "B1"}},
        {{"salary", "created", "st1_2025-02"}, {"Gita Accounts", "accountant", "Amount: 18000.0", "B1"}},
        {{"salary", "updated", "st1_2025-02"}, {"Gita Accounts", "accountant", "Paid 2025-02: 18000.0 (Cash)", "B1"}},
    };
    for (const auto& [key, who] : expected) {
        // Indexing a key that was never logged inserts a zero, so a missing entry fails this check
        // instead of throwing.
        EXPECT_EQ(seen[key], 1) << std::get<0>(key) << " " << std::get<1>(key) << " " << std::get<2>(key);
        EXPECT_EQ(what[key], who) << std::get<0>(key) << " " << std::get<2>(key);
    }
    // Catches what the loop cannot see, an entry under a key that is not in the table. With each
    // of the twenty keys found once, an equal total leaves no room for another.
    EXPECT_EQ(entries().size(), expected.size());

    // The owner's activity log reads them all, newest first.
    AuditService reader(*owner.device->db, owner.device->session);
    // Reads through the owner's client this time, so the access rules apply. The limit of 500 lies
    // far above the twenty entries and cuts nothing off.
    EXPECT_EQ(reader.getLogs(500).size(), expected.size());
}

// Sends made-up entries as a salesman, first without the change they claim and then with it. The
// first kind must be refused as a whole, and the second kind is accepted with its author and time
// replaced.
TEST_F(AuditDayTest, AClientCannotForgeAnEntry) {
    Desk van = desk("salesman");
    OrderModel order;
    order.id = "O1";
    order.customerId = "c1";
    order.assignedSalesmanId = "sm1";
    order.createdByUserId = "sm1";
    order.orderDate = kDay;
    van.fs().createOrder(order);
    // Counted after the order is created, because that action logs an entry itself.
    const std::size_t before = entries().size();

    // The entry is plausible in form and names a real order and the real owner. What is untrue in
    // it is the author, his role and the time.
    const Json forged{{"id", "a1"},          {"action", "updated"},      {"module", "order"},
                      {"targetId", "O1"},    {"targetName", "Shop One"}, {"details", ""},
                      {"changes", Json::object()}, {"userId", "own1"},   {"userName", "Sita Owner"},
                      {"userRole", "owner"}, {"createdAt", "2020-01-01T00:00:00.000"}, {"businessId", "B1"}};
    // Alone, or naming a change the commit does not make: refused, nothing written.
    for (const auto& send : std::vector<std::function<void()>>{
             [&] { van.device->db->doc("audit_logs/a1").set(forged); },
             [&] {
                 WriteBatch b = van.device->db->batch();
                 // The change to O1 is real, but the entry speaks of O2. A check that merely asked
                 // for some write in the commit would let it pass.
                 b.update(van.device->db->doc("orders/O1"), {{"notes", "x"}});
                 Json other = forged;
                 other["targetId"] = "O2";
                 b.set(van.device->db->doc("audit_logs/a1"), other);
                 b.commit();
             },
             [&] {
                 // An update called a creation.
                 WriteBatch b = van.device->db->batch();
                 b.update(van.device->db->doc("orders/O1"), {{"notes", "x"}});
                 Json other = forged;
                 other["action"] = "created";
                 b.set(van.device->db->doc("audit_logs/a1"), other);
                 b.commit();
             }}) {
        try {
            send();
            // Reached only if the commit went through. Without it an accepted forgery would pass
            // unnoticed, as there would be no exception to examine.
            ADD_FAILURE() << "accepted";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.code(), Code::PermissionDenied);
        }
    }
    EXPECT_EQ(entries().size(), before);

    // With its change it stands, but as his and now, whatever it claimed;
    // sent again after a lost answer it passes unchanged.
    for (int i = 0; i < 2; ++i) {
        WriteBatch b = van.device->db->batch();
        b.update(van.device->db->doc("orders/O1"), {{"notes", "deliver Monday"}});
        b.set(van.device->db->doc("audit_logs/a1"), forged);
        b.commit();
    }
    // Read from the store to see what the server kept in place of the claimed values.
    const Json stored = *db_->getStored("audit_logs", "a1").data;
    EXPECT_EQ(stored["userId"], "sm1");
    EXPECT_EQ(stored["userName"], "Hari Van");
    EXPECT_EQ(stored["userRole"], "salesman");
    EXPECT_NE(stored["createdAt"], "2020-01-01T00:00:00.000");
    EXPECT_EQ(entries().size(), before + 1);
}

}  // namespace
}  // namespace tallyvo::server
