// Each role's everyday work, through the program's own services, over the
// real server with that role's session: what the role's pages offer goes
// through and does what it should. (What a role may not do is refused in
// posting_rights_test and role_rights_test.)

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "role_devices.h"
#include "services/notification_service.h"
#include "services/sales_by_page.h"
#include "services/staff_member_service.h"
#include "services/truck_service.h"
#include "utils/customer_rules.h"

namespace tallyvo::server {
namespace everyday_rights {

using Code = DatabaseError::Code;

// The base day for dated records: product timestamps, purchases, expenses, orders and returns. Van
// moves and the salesman's trip use `later` in the test instead, 23 hours on, so they fall after
// it.
const DateTime kDay = DateTime::local(2025, 3, 5, 10, 0);

// Takes the role before the quantity, while riceSale wants the quantity first and the role last.
// The role goes in separately from the salesman id, so a sale can name sm1 and still be posted
// under the accountant's role.
SalesModel sale(const std::string& id, const std::string& salesmanId, const std::string& role, double quantity) {
    return riceSale(id, salesmanId, quantity, 0, role);
}

// The opening stock is the godown figure alone and the van stock stays out of it: product("p-acc",
// 30, 6) has openingStock 30 and vanStock 6, which the accountant's product row checks.
ProductModel product(const std::string& id, std::int64_t godown, std::int64_t van) {
    ProductModel p;
    p.id = id;
    p.name = "Sugar " + id;
    p.unit = "kg";
    p.purchasePrice = 80;
    p.salesPrice = 95;
    p.godownStock = godown;
    p.vanStock = van;
    p.openingStock = godown;
    p.createdAt = kDay;
    p.updatedAt = kDay;
    return p;
}

// Seeds one business with a product, its stock batch, a customer, a supplier and a user per role
// session. The rows then act through a role's device, and stored() looks at the result behind that
// device's back, so a check does not depend on what the role may read.
class EverydayRightsTest : public RoleServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // Later rows sell, load, count and edit this p1. The batch below holds 550, the 500 in the
        // godown plus the 50 in the van, so batch and product agree at the start. Change one and
        // the other has to follow.
        seed("products/p1", product("p1", 500, 50).toJson());
        seed("stock_batches/b1", {{"id", "b1"}, {"productId", "p1"}, {"purchaseId", "P0"},
                                  {"purchaseDate", "2025-01-01T00:00:00.000"}, {"originalQty", 550.0},
                                  {"remainingQty", 550.0}, {"landedCostPerUnit", 60.0},
                                  {"createdAt", "2025-01-01T00:00:00.000"}});
        // Created by sm1, the salesman the rows work as, so the customer counts as his own when he
        // reads his list.
        seed("customers/c1", {{"id", "c1"}, {"name", "Shop One"}, {"phone", "9800000001"}, {"openingBalance", 0},
                              {"outstandingBalance", 1200}, {"createdBySalesmanId", "sm1"}, {"isActive", true},
                              {"createdAt", "2025-01-01T00:00:00.000"}, {"updatedAt", "2025-01-01T00:00:00.000"}});
        // Starts with nothing owed, so the balance checked after the accountant's purchase comes
        // from that purchase alone.
        seed("suppliers/su1", {{"id", "su1"}, {"name", "Mill"}, {"openingBalance", 0}, {"outstandingBalance", 0}});
        seed("businesses/B1/settings/commission", {{"commissionRate", 2.0}, {"minProfitMarginPercent", 5.0}});
        // Called with each uid and role that gets a session; it stores the matching user in
        // business B1, with the role's name as the user's name.
        issueRoleSessions([&](const std::string& uid, const std::string& role) {
            UserModel u = testing::makeUser(uid, "B1", roleNamed(role), role);
            // Always ten digits for short ids: uid sm1 with role salesman gives 10000000 + 3000 +
            // 8, so 9810003008. Only lengths go in, so two users with equally long ids and role
            // names would share a phone.
            u.phone = "98" + std::to_string(10000000 + uid.size() * 1000 + role.size());
            // The owner gets no staff code. The others differ by the length of the role name:
            // salesman 1284, accountant 12104, storekeeper 12114.
            u.staffCode = role == "owner" ? "" : "12" + std::to_string(role.size()) + "4";
            seed("users/" + uid, u.toJson());
        });
    }

    // Reads straight from the server's database, not through a session. A document that isn't
    // there comes back as null Json, which the deletion checks rely on.
    Json stored(const std::string& collection, const std::string& id) {
        const StoredDocument d = db_->getStored(collection, id);
        return d.data ? *d.data : Json();
    }
};

// One row of the table: whose device to use, the words that name the row in a failure, and the
// work itself. The act gets a fresh device and reports through gtest expectations or by throwing.
struct Work {
    const char* role;
    const char* what;
    std::function<void(EverydayRightsTest::Device&)> act;
};

// The rows share one server and run in the order written, and some need what earlier ones left
// behind: the return needs S-acc, the storekeeper's count needs task1, his order row needs o-acc,
// and the salesman's live list needs S-for-sm. Moving or removing a row can break a later one.
TEST_F(EverydayRightsTest, EachRolesEverydayWorkGoesThroughTheServerAndTakesEffect) {
    const auto later = DateTime::local(2025, 3, 6, 9, 0);
    // The lambdas capture by reference, `later` and the fixture included. That holds because the
    // table is used up inside this test.
    const std::vector<Work> work = {
        // ---- The owner's console ----
        {"owner", "a product with opening godown and van stock",
         [&](auto& d) {
             // Nothing is returned to check, so a refusal shows as an exception, caught by the
             // loop at the end. Many rows below work the same way.
             d.fs->createProduct(product("p-own", 40, 5));
             EXPECT_EQ(stored("products", "p-own")["vanStock"], 5);
         }},
        {"owner", "a customer with an opening balance",
         [&](auto& d) {
             customer_rules::FormInput in;
             in.name = "Owner's Shop";
             in.phone = "9800000077";
             in.openingBalance = "250";
             // A result that tests false means the customer was created, as the stored balance
             // then confirms. The balance typed as the text "250" becomes an outstanding balance
             // of 250.
             EXPECT_FALSE(d.fs->createCustomerIfPhoneFree(customer_rules::newCustomer(in, "c-own", d.uid, kDay), std::nullopt));
             EXPECT_EQ(stored("customers", "c-own")["outstandingBalance"], 250.0);
         }},
        {"owner", "a user with a staff code, then renamed keeping the code",
         [&](auto& d) {
             UserModel u = testing::makeUser("sm2", "B1", UserRole::salesman, "Hari");
             u.phone = "9811111111";
             u.staffCode = "5678";
             d.fs->createUserChecked(u, d.uid);
             u.name = "Hari B";
             u.staffCode.clear();  // a user read over the server carries no code
             d.fs->updateUserChecked(u, d.uid);
             // The update was sent with an empty code, yet 5678 must still be there: an empty code
             // on an update means unchanged, not removed. The name check shows the same update did
             // take effect.
             EXPECT_EQ(stored("users", "sm2")["staffCode"], "5678");
             EXPECT_EQ(stored("users", "sm2")["name"], "Hari B");
         }},
        {"owner", "a salesman's targets saved and removed",
         [&](auto& d) {
             IncentiveConfigModel t;
             t.id = "t-sm1";
             t.salesmanId = "sm1";
             t.month = 3;
             t.year = 2025;
             t.tiers = {{"Tier 1", 100000, 2000, 500}};
             d.fs->saveIncentiveConfig(t);
             EXPECT_EQ(stored("incentive_configs", "t-sm1")["salesmanId"], "sm1");
             d.fs->deleteIncentiveConfig("t-sm1");
             // Null here means the document itself is gone, not just emptied.
             EXPECT_TRUE(stored("incentive_configs", "t-sm1").is_null());
         }},
        {"owner", "a counting task for the storekeeper",
         [&](auto& d) {
             StockCountingTaskModel t;
             // The storekeeper's row starts and submits this same task by its id.
             t.id = "task1";
             t.categories = {"Grain"};
             t.assignedToId = "sk1";
             t.createdBy = d.uid;
             t.createdAt = kDay;
             d.fs->createStockCountingTask(t);
         }},
        {"owner", "a route", [&](auto& d) {
             RouteModel r;
             r.id = "r-own";
             r.name = "East";
             d.fs->createRoute(r);
         }},
        // ---- The accountant's office work ----
        {"accountant", "a sale", [&](auto& d) { EXPECT_TRUE(d.fs->createSale(sale("S-acc", "acc1", "accountant", 1))); }},
        {"accountant", "a sale made out for a salesman",
         [&](auto& d) {
             // Names sm1 as the salesman but carries the accountant's role, and the creator is set
             // to the accountant's own uid. The stored sale must stay sm1's, since it appears
             // later in his live list.
             SalesModel s = sale("S-for-sm", "sm1", "accountant", 1);
             s.createdByUserId = d.uid;
             EXPECT_TRUE(d.fs->createSale(s));
             EXPECT_EQ(stored("sales", "S-for-sm")["salesmanId"], "sm1");
         }},
        {"accountant", "a receipt",
         [&](auto& d) { EXPECT_TRUE(d.fs->createReceipt(receiptOf("R-acc", "c1", 100, kDay))); }},
        {"accountant", "a purchase, then edited",
         [&](auto& d) {
             PurchaseModel p;
             p.id = "PU-acc";
             p.supplierId = "su1";
             p.supplierName = "Mill";
             p.date = kDay;
             p.items = {{"p1", "Rice", "", 10, 55, 0, 550, 0}};
             p.totalAmount = 550;
             EXPECT_TRUE(d.fs->createPurchase(p));
             // The purchase as first posted is kept beside the edited copy, because updatePurchase
             // takes both the old and the new state.
             PurchaseModel edited = p;
             edited.items = {{"p1", "Rice", "", 12, 55, 0, 660, 0}};
             edited.totalAmount = 660;
             d.fs->updatePurchase(p, edited);
             // The first posting was 10 at 55, or 550, and the edit makes it 12 at 55, or 660.
             // From a start of 0 the supplier must be owed 660, not 1210: the edit replaces the
             // first total instead of adding to it.
             EXPECT_EQ(stored("suppliers", "su1")["outstandingBalance"], 660.0);
         }},
        {"accountant", "a supplier payment",
         [&](auto& d) {
             SupplierPaymentModel pay;
             pay.id = "SP-acc";
             pay.supplierId = "su1";
             // Less than the 660 owed after the purchase row, which has to run first for that debt
             // to exist.
             pay.amount = 60;
             pay.paymentDate = kDay;
             EXPECT_TRUE(d.fs->createSupplierPayment(pay));
         }},
        {"accountant", "an expense",
         [&](auto& d) {
             ExpenseModel e;
             e.id = "E-acc";
             e.title = "Tea";
             e.amount = 40;
             e.date = kDay;
             EXPECT_TRUE(d.fs->createExpense(e));
         }},
        {"accountant", "a customer with an opening balance, then edited",
         [&](auto& d) {
             customer_rules::FormInput in;
             in.name = "Office Shop";
             in.phone = "9800000088";
             in.openingBalance = "300";
             CustomerModel c = customer_rules::newCustomer(in, "c-acc", d.uid, kDay);
             EXPECT_FALSE(d.fs->createCustomerIfPhoneFree(c, std::nullopt));
             // The same object is renamed and sent again, so its id ties the edit to the customer
             // just created.
             c.name = "Office Shop 2";
             d.fs->updateCustomerFormFields(c);
             EXPECT_EQ(stored("customers", "c-acc")["name"], "Office Shop 2");
         }},
        {"accountant", "a supplier with an opening balance, then edited",
         [&](auto& d) {
             SupplierModel s;
             s.id = "su-acc";
             s.name = "Oil Co";
             s.openingBalance = 900;
             // Set by hand to match the opening balance. The customer rows leave this to
             // newCustomer, which works it out from the form text.
             s.outstandingBalance = 900;
             d.fs->createSupplier(s);
             s.phone = "9800000099";
             d.fs->updateSupplierFormFields(s);
         }},
        {"accountant", "a supplier owed nothing deleted",
         [&](auto& d) {
             SupplierModel s;
             s.id = "su-gone";
             s.name = "Old Mill";
             d.fs->createSupplier(s);
             // No balance was put on this supplier and nothing has been posted against it, which
             // is the case this row is about.
             d.fs->deleteSupplier("su-gone");
             EXPECT_TRUE(stored("suppliers", "su-gone").is_null());
         }},
        {"accountant", "a new product with initial godown and van stock",
         [&](auto& d) {
             d.fs->createProduct(product("p-acc", 30, 6));
             EXPECT_EQ(stored("products", "p-acc")["vanStock"], 6);
             EXPECT_EQ(stored("products", "p-acc")["openingStock"], 30);
         }},
        {"accountant", "a sales return of his sale",
         [&](auto& d) {
             SalesReturnModel r;
             r.id = "SR-acc";
             // Needs the accountant's own sale from the earlier row, made with a quantity of 1.
             r.originalSaleId = "S-acc";
             r.returnDate = kDay;
             r.customerId = "c1";
             r.lineItems = {{"p1", "Rice", "", 1, 100, 100, 1, "pcs"}};
             r.totalReturnAmount = 100;
             EXPECT_TRUE(d.fs->createSalesReturn(r));
         }},
        {"accountant", "a product's name and price edited on its form",
         [&](auto& d) {
             // p1 is seeded in SetUp, so the lookup has a value to dereference. The untouched copy
             // goes along with the edited one, and the two differ only in name and price; the
             // stock figures are the same in both.
             const ProductModel loaded = *d.fs->getProductById("p1");
             ProductModel edited = loaded;
             edited.name = "Basmati Rice";
             edited.salesPrice = 120;
             d.fs->updateProductChanges(loaded, edited);
             EXPECT_EQ(stored("products", "p1")["salesPrice"], 120.0);
         }},
        {"accountant", "an order for a salesman, then updated",
         [&](auto& d) {
             OrderModel o;
             o.id = "o-acc";
             o.customerId = "c1";
             o.assignedSalesmanId = "sm1";
             o.createdByUserId = d.uid;
             o.orderDate = kDay;
             d.fs->createOrder(o);
             // Left as confirmed; the storekeeper's row later picks up this order and moves it to
             // fulfilled.
             o.status = OrderStatus::confirmed;
             d.fs->updateOrder(o);
         }},
        {"accountant", "a van loaded",
         [&](auto& d) {
             // One load asked for, one transaction expected back.
             EXPECT_EQ(d.fs->postVanTransaction(vanMoveOf("V-acc", "sm1", later, {{"p1", "Rice", "", 5}})).size(), 1u);
         }},
        {"accountant", "a staff member, his month's salary paid",
         [&](auto& d) {
             StaffMemberService staff(*d.fs);
             StaffMemberModel m;
             m.id = "st1";
             m.name = "Driver";
             m.salary = 15000;
             m.joiningDate = DateTime::local(2025, 1, 1);
             staff.addStaff(m);
             const auto months = staff.generatePendingSalaries(m);
             // Guards the front() below, which must not be called on an empty list. A failed
             // ASSERT leaves only this lambda, so the loop goes on with the next row.
             ASSERT_FALSE(months.empty());
             staff.paySalary("", d.uid, "cash", months.front().id);
         }},
        {"accountant", "a truck", [&](auto& d) {
             TruckModel t;
             t.id = "tr1";
             t.name = "Tata";
             TruckService(*d.fs).createTruck(t);
         }},
        {"accountant", "a counting task",
         [&](auto& d) {
             StockCountingTaskModel t;
             t.id = "task2";
             t.categories = {"Grain"};
             t.assignedToId = "sk1";
             t.createdBy = d.uid;
             t.createdAt = kDay;
             d.fs->createStockCountingTask(t);
         }},
        // ---- The storekeeper's godown ----
        {"storekeeper", "a van loaded and a return taken back",
         [&](auto& d) {
             VanTransactionModel v = vanMoveOf("V-sk", "sm1", later, {{"p1", "Rice", "", 10}});
             EXPECT_EQ(d.fs->postVanTransaction(v).size(), 1u);
             // The same object becomes a second transaction: it needs its own id, and it brings
             // back 4 of the 10 just loaded.
             v.id = "V-sk-back";
             v.type = VanTransactionType::return_;
             v.items = {{"p1", "Rice", "", 4}};
             EXPECT_EQ(d.fs->postVanTransaction(v).size(), 1u);
         }},
        {"storekeeper", "a count started and submitted",
         [&](auto& d) {
             d.fs->startStockCountingTask("task1");
             // Read back after the start, so the submission carries the task as the server now
             // holds it. The id is set by hand so it doesn't depend on the stored fields.
             StockCountingTaskModel t = StockCountingTaskModel::fromJson(stored("stock_counting_tasks", "task1"));
             t.id = "task1";
             d.fs->submitStockCounting(t, {{"p1", "Rice", 480}}, d.uid);
             EXPECT_EQ(stored("stock_counting_tasks", "task1")["status"], "completed");
         }},
        {"storekeeper", "a stock adjustment asked for",
         [&](auto& d) {
             StockAdjustmentModel a;
             a.id = "adj-sk";
             a.productId = "p1";
             a.productName = "Rice";
             a.newStock = 470;
             a.reason = "Rats";
             d.fs->requestStockAdjustment(a);
             // Asking is all this row does: the request must be waiting as pending, not already
             // applied.
             EXPECT_EQ(stored("stock_adjustments", "adj-sk")["status"], "pending");
         }},
        {"storekeeper", "an order's status moved on",
         [&](auto& d) {
             // Built from the stored order, so the status is the only field that differs from what
             // the accountant left.
             OrderModel o = OrderModel::fromJson(stored("orders", "o-acc"));
             o.status = OrderStatus::fulfilled;
             d.fs->updateOrder(o);
             EXPECT_EQ(stored("orders", "o-acc")["status"], "fulfilled");
         }},
        {"storekeeper", "a route made and edited",
         [&](auto& d) {
             RouteModel r;
             r.id = "r-sk";
             r.name = "West";
             d.fs->createRoute(r);
             r.customerIds = {"c1"};
             d.fs->updateRoute(r);
         }},
        // ---- The salesman's day ----
        {"salesman", "a customer of his own with an opening balance",
         [&](auto& d) {
             customer_rules::FormInput in;
             in.name = "Van Shop";
             in.phone = "9800000066";
             in.openingBalance = "150";
             EXPECT_FALSE(
                 d.fs->createCustomerIfPhoneFree(customer_rules::newCustomer(in, "c-sm", d.uid, kDay), d.uid));
             EXPECT_EQ(stored("customers", "c-sm")["outstandingBalance"], 150.0);
         }},
        {"salesman", "a trip started, a sale and a receipt added to it, the trip closed with the van returned",
         [&](auto& d) {
             TripModel t;
             t.id = "T-sm";
             t.salesmanId = d.uid;
             t.startTime = later;
             const auto [trip, started] = d.fs->startTripUnlessActive(t);
             // No earlier row starts a trip for him, so this one must be new and not an active one
             // handed back.
             EXPECT_TRUE(started);
             EXPECT_FALSE(d.fs->getNextInvoiceNumber().empty());
             SalesModel s = sale("S-sm", "sm1", "salesman", 2);
             // The trip id on the sale, and on the receipt below, is what ties them to the trip.
             s.tripId = trip.id;
             s.saleDate = later;  // made on the trip
             EXPECT_TRUE(d.fs->createSale(s));
             ReceiptModel r = receiptOf("R-sm", "c1", 50, later);
             r.salesmanId = d.uid;
             r.tripId = trip.id;
             EXPECT_TRUE(d.fs->createReceipt(r));
             VanTransactionModel back =
                 vanMoveOf("V-sm-back", d.uid, later, {{"p1", "Rice", "", 1}}, VanTransactionType::return_);
             back.createdBy = "trip_close";
             // The return is posted before the trip closes, because the closed trip must name it
             // as its return transaction.
             EXPECT_EQ(d.fs->postVanTransaction(back).size(), 1u);
             // The call hands over empty values, no id and zero, yet the stored trip must list
             // S-sm, R-sm and the return. Those links therefore come from the postings above, not
             // from what the device says at closing.
             d.fs->closeTrip(trip.id, {}, {}, std::nullopt, 0);
             EXPECT_EQ(stored("trips", "T-sm")["status"], "completed");
             EXPECT_EQ(stored("trips", "T-sm")["saleIds"], Json::array({"S-sm"}));
             EXPECT_EQ(stored("trips", "T-sm")["receiptIds"], Json::array({"R-sm"}));
             EXPECT_EQ(stored("trips", "T-sm")["returnTransactionId"], back.id);
         }},
        {"salesman", "an order taken, then edited",
         [&](auto& d) {
             OrderModel o;
             // The next row changes this order again in its batch.
             o.id = "o-sm";
             o.customerId = "c1";
             o.assignedSalesmanId = d.uid;
             o.createdByUserId = d.uid;
             o.orderDate = kDay;
             d.fs->createOrder(o);
             o.notes = "deliver Monday";
             d.fs->updateOrder(o);
         }},
        {"salesman", "an order's change with its audit entry, sent again after the answer was lost",
         [&](auto& d) {
             const Json entry{{"action", "updated"}, {"module", "order"}, {"targetId", "o-sm"}};
             // Both rounds send the same ids and the same content, and the second must go through
             // as quietly as the first. If it were refused, commit would throw and the row would
             // fail.
             for (int i = 0; i < 2; ++i) {
                 WriteBatch b = d.db->batch();
                 b.update(d.db->doc("orders/o-sm"), {{"notes", "deliver Tuesday"}});
                 b.set(d.db->doc("audit_logs/a-sm"), entry);
                 b.commit();
             }
             // The entry was sent without a userId, so the one stored here was not supplied by the
             // device's batch.
             EXPECT_EQ(stored("audit_logs", "a-sm")["userId"], "sm1");
         }},
        {"salesman", "his inbox read and counted live, his newest sales live",
         [&](auto& d) {
             // A notice by hand goes only with its record: his van's loading.
             seed("van_transactions/vl1", vanMoveOf("vl1", "sm1", DateTime::local(2025, 3, 5, 8, 0), {{"p1", "Rice", "", 5}}).toJson());
             // The notice is sent from a second device with the owner's session, while the inbox
             // below is read with the salesman's.
             auto office = device("owner", "owner");
             NotificationService(*office->db, office->session)
                 .sendNotification("sm1", "Van Loaded", "Stock arrived", "vanLoad", Json{{"transactionId", "vl1"}});
             NotificationService inbox(*d.db, d.session);
             // Starts at -1 so that a reported count of 0 can be told from no report yet. It is
             // atomic because the listener may write it while this thread is polling.
             std::atomic<std::int64_t> unread{-1};
             ListenerRegistration count = inbox.getUnreadCount("sm1", [&](std::int64_t n) { unread = n; });
             // Exactly one, so an earlier row that left sm1 another unread notice would make this
             // fail.
             EXPECT_TRUE(eventually([&] { return unread == 1; }));
             inbox.markAllAsRead("sm1");
             EXPECT_TRUE(eventually([&] { return unread == 0; }));
             // Stops the listener before the row ends, since its callback writes to a local
             // variable.
             count.remove();
             std::mutex m;
             std::vector<std::string> shown;
             // Tells an empty first delivery from none at all; without it the wait below could not
             // tell the two apart.
             bool delivered = false;
             // The query names no salesman, so the list is not narrowed by anything the row asks
             // for. Each delivery replaces the ids already shown, under the lock the checks below
             // also take.
             ListenerRegistration live = watchNewestSales(*d.fs, SalesQuery{}, std::nullopt, 20, [&](auto sales) {
                 std::lock_guard lock(m);
                 delivered = true;
                 shown.clear();
                 for (const auto& s : sales) shown.push_back(s.id);
             });
             EXPECT_TRUE(eventually([&] {
                 std::lock_guard lock(m);
                 return delivered;
             }));
             {
                 std::lock_guard lock(m);
                 // His own and the one the office made out for him; not the office's own.
                 EXPECT_EQ(shown, (std::vector<std::string>{"S-sm", "S-for-sm"}));
             }
             live.remove();
         }},
        {"salesman", "his own notification settings",
         [&](auto& d) { d.db->doc("users/sm1/settings/notifications").set({{"sales", false}}); }},
        {"salesman", "his own reads: customers, sales, receipts, orders, trips, van, commissions, targets",
         [&](auto& d) {
             // The checked reads must find something: c1 was seeded as his, and the rows above
             // left sales, orders, a trip and van moves. The reads cast to void only have to go
             // through, whatever they return.
             EXPECT_FALSE(d.fs->getCustomers(d.uid).empty());
             EXPECT_FALSE(d.fs->getSales(SalesQuery{d.uid, {}, {}, {}, {}}).empty());
             (void)d.fs->getReceipts(ReceiptQuery{d.uid, {}, {}, {}});
             EXPECT_FALSE(d.fs->getOrders(OrderQuery{d.uid, {}}).empty());
             EXPECT_FALSE(d.fs->getTrips(TripQuery{d.uid, {}, {}}).empty());
             EXPECT_FALSE(d.fs->getVanTransactions(d.uid).empty());
             (void)d.fs->getCommissions(d.uid);
             (void)d.fs->getIncentiveConfig(d.uid, 3, 2025);
             (void)d.fs->getCustomerBalances(d.fs->getCustomers(d.uid));
             (void)d.fs->getProducts();
             (void)d.fs->getRoutes();
             (void)d.fs->getSalesmanActivity(d.uid, kDay);
             // What his device pulls when it comes back online.
             EXPECT_FALSE(d.fs->getCustomersUpdatedAfter(DateTime::local(2024, 1, 1)).empty());
             EXPECT_FALSE(d.fs->getSalesUpdatedAfter(DateTime::local(2024, 1, 1)).empty());
             (void)d.fs->getReceiptsUpdatedAfter(DateTime::local(2024, 1, 1));
             EXPECT_FALSE(d.fs->getOrders().empty());
         }},
    };
    for (const auto& w : work) {
        // A new device for each row, so only what reached the server carries over from one row to
        // the next.
        auto d = device(w.role, w.role);
        try {
            w.act(*d);
        } catch (const std::exception& e) {
            // Records the failure and carries on, so one refused task doesn't hide the rest. When
            // several rows fail, begin with the first, as later ones may only be missing its data.
            ADD_FAILURE() << w.role << ": " << w.what << ": " << e.what();
        }
    }
}

}  // namespace everyday_rights
}  // namespace tallyvo::server
