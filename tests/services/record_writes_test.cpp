// Record writes: the kind of write, the business stamp, the time stamp and
// the audit entry of each operation.

#include <gtest/gtest.h>

#include <functional>

#include "data_test_support.h"
#include "services/service_error.h"

namespace tallyvo::testing {
namespace {

// Lies two months before kWriteNow, so a record whose updatedAt was refreshed by the write can be
// told from one that kept its own time.
const DateTime kOld = DateTime::local(2025, 1, 1);
const DateTime kWriteNow = DateTime::local(2025, 3, 5, 12, 0);
// These two texts must stay in step with the two times above: stored times are compared as text,
// local, with milliseconds and no zone.
const std::string kOldText = "2025-01-01T00:00:00.000";
const std::string kNowText = "2025-03-05T12:00:00.000";

// Runs the real audit service behind fs_ on a pinned clock, so stamps and audit entries can be
// compared exactly.
class WriteTest : public DataTest {
protected:
    // The base set-up comes first because db_ and fs_ are dereferenced right after it. fs_ gets a
    // bare pointer; the fixture keeps ownership of the audit service.
    void SetUp() override {
        DataTest::SetUp();
        audit_ = std::make_unique<AuditService>(*db_, session_);
        fs_->setAuditService(audit_.get());
    }
    // The audit entries of one record, as (action, module, targetName, details).
    std::vector<std::vector<std::string>> auditOf(const std::string& targetId) {
        // Flushing first puts entries the service may still hold into audit_logs; without it the
        // query could miss the write just made.
        audit_->flush();
        std::vector<std::vector<std::string>> out;
        const QuerySnapshot snap = db_->collection("audit_logs").where("targetId", "==", targetId).get();
        for (const auto& d : snap.docs()) {
            const Json& m = d.data();
            // Each field is converted to a string, so all four must be stored as text. Empty text
            // is fine: an order's entry has an empty targetName.
            out.push_back({m["action"], m["module"], m["targetName"], m["details"]});
        }
        return out;
    }
    // As a member it is in force before SetUp runs and until the fixture is destroyed, so every
    // write of a test sees the same time.
    clock::ScopedNow now_{kWriteNow};
    // A member of the derived class, so it is destroyed before the base class's members, among
    // them the session it was built on.
    std::unique_ptr<AuditService> audit_;
};

using Audits = std::vector<std::vector<std::string>>;

// Each row creates one record and reads it back from its collection. Adding a create operation
// means adding a record that outlives the loop and a row that states its time stamp and audit
// entries.
TEST_F(WriteTest, CreatesStampAsTheirTableSays) {
    struct Row {
        const char* label;
        std::string collection;
        std::string id;
        // The lambdas capture the records below by reference, so those locals must stay alive and
        // unchanged until the loop has run.
        std::function<void()> write;
        std::optional<std::string> updatedAt;  // nullopt: no such key
        // Compared as a whole list: an empty list demands that no entry was written, and a second
        // entry for the same record would fail too.
        Audits audit;
    };
    // The current business must win over what a record carries: user, customer and van transaction
    // come in with "stale" and must all be stored under B1.
    setBusiness("B1");
    UserModel user = makeUser("u1", "stale");
    CustomerModel customer;
    customer.id = "c1";
    customer.name = "Northa";
    customer.businessId = "stale";
    customer.updatedAt = kOld;
    ProductModel product;
    product.id = "p1";
    product.name = "Basmati Rice";
    product.updatedAt = kOld;
    SupplierModel supplier;
    supplier.id = "s1";
    supplier.name = "Kathmandu Traders";
    supplier.updatedAt = kOld;
    ExpenseModel expense;
    expense.id = "e1";
    expense.amount = 500;
    expense.category = "Fuel";
    // Dated the day before the pinned clock on purpose. The statistics document checked at the end
    // is therefore B1_2025-03-04, which shows that the expense's date picks the day, not the time
    // of writing.
    expense.date = DateTime::local(2025, 3, 4, 9, 0);
    OrderModel order;
    order.id = "o1";
    order.updatedAt = kOld;
    StockAdjustmentModel adjustment;
    adjustment.id = "a1";
    adjustment.updatedAt = kOld;
    VanTransactionModel van;
    van.id = "v1";
    van.businessId = "stale";
    TripModel trip;
    trip.id = "t1";
    trip.updatedAt = kOld;
    RouteModel route;
    route.id = "rt1";
    route.updatedAt = kOld;

    // kNowText means the write refreshed updatedAt, kOldText that the record's own time went
    // through untouched, and nullopt that the document has no such key. The user row relies on
    // makeUser giving its record the same time as kOld.
    const std::vector<Row> rows = {
        {"createUser: key, no time, audit with role", "users", "u1", [&] { fs_->createUser(user); }, kOldText,
         {{"created", "user", user.name, "Role: " + std::string(enumName(user.role))}}},
        {"createCustomer: copy, time, audit", "customers", "c1", [&] { fs_->createCustomer(customer); },
         kNowText, {{"created", "customer", "Northa", ""}}},
        {"createProduct: copy, time, audit", "products", "p1", [&] { fs_->createProduct(product); }, kNowText,
         {{"created", "product", "Basmati Rice", ""}}},
        {"createSupplier: copy, time, audit", "suppliers", "s1", [&] { fs_->createSupplier(supplier); },
         kNowText, {{"created", "supplier", "Kathmandu Traders", ""}}},
        {"createExpense: key, time, audit with amount", "expenses", "e1", [&] { fs_->createExpense(expense); },
         kNowText, {{"created", "expense", "Fuel", "Amount: 500.0"}}},
        {"createOrder: copy, time, audit with amount", "orders", "o1", [&] { fs_->createOrder(order); }, kNowText,
         {{"created", "order", "", "Amount: 0.0"}}},
        {"createStockAdjustment: copy, no time", "stock_adjustments", "a1",
         [&] { fs_->createStockAdjustment(adjustment); }, kOldText, {}},
        {"createVanTransaction: key, no time", "van_transactions", "v1",
         [&] { fs_->createVanTransaction(van); }, std::nullopt, {}},
        {"createTrip: copy, no time", "trips", "t1", [&] { EXPECT_EQ(fs_->createTrip(trip).businessId, "B1"); },
         kOldText, {}},
        {"createRoute: copy, no time", "routes", "rt1", [&] { fs_->createRoute(route); }, kOldText, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        r.write();
        const Json doc = stored(r.collection, r.id);
        // Stops the test if nothing was stored, because the checks below look up keys in doc.
        ASSERT_TRUE(doc.is_object());
        EXPECT_EQ(doc["businessId"], "B1");
        EXPECT_EQ(doc["id"], r.id);
        // Where a time is expected, an absent key reads as empty text and so fails the comparison
        // instead of throwing.
        if (r.updatedAt)
            EXPECT_EQ(doc.value("updatedAt", ""), *r.updatedAt);
        else
            EXPECT_FALSE(doc.contains("updatedAt"));
        EXPECT_EQ(auditOf(r.id), r.audit);
    }
    // The expense also counted in its own day's statistics.
    EXPECT_EQ(stored("daily_stats", "B1_2025-03-04")["totalExpenses"], 500.0);
    // One expense of 500 was created, so the day holds 500.0 and a count of 1; a create that
    // counted twice would show here.
    EXPECT_EQ(stored("daily_stats", "B1_2025-03-04")["expenseCount"], 1);
}

// The "if empty" stamp never moves a record out of its business.
TEST_F(WriteTest, UpdatesStampABusinessOnlyWhenTheRecordHasNone) {
    // One combination of session and record: current is the session's business, recordBusiness
    // what the record brings, stored what the document must hold afterwards. With current B1 and
    // record B9 the result is B9.
    struct Case {
        const char* label;
        std::string current;
        std::string recordBusiness;
        std::string stored;
    };
    // The document starts with the business "whatever", so each case also shows that the record's
    // value replaces the stored one, even when that value is empty as in the last case.
    const std::vector<Case> cases = {
        {"record without business takes the current one", "B1", "", "B1"},
        {"record keeps its own business", "B1", "B9", "B9"},
        {"nothing to stamp without a current business", "", "", ""},
    };
    struct Op {
        const char* name;
        std::string collection;
        // Builds a new record on each call, so a business stamped in one case cannot carry over
        // into the next.
        std::function<void(const std::string& business)> write;
        // True where the update sets updatedAt to the current time; false where the record's own
        // kOld is stored.
        bool timeStamped;
        const char* auditModule;  // nullptr: no audit entry
    };
    // Six operations run against three cases each, all on a document with id x in the operation's
    // own collection.
    const std::vector<Op> ops = {
        {"updateCustomer", "customers", [&](const std::string& b) {
             CustomerModel m;
             m.id = "x";
             m.name = "N";
             m.businessId = b;
             m.updatedAt = kOld;
             fs_->updateCustomer(m);
         }, true, "customer"},
        {"updateProduct", "products", [&](const std::string& b) {
             ProductModel m;
             m.id = "x";
             m.name = "N";
             m.businessId = b;
             m.updatedAt = kOld;
             fs_->updateProduct(m);
         }, true, "product"},
        {"updateSupplier", "suppliers", [&](const std::string& b) {
             SupplierModel m;
             m.id = "x";
             m.businessId = b;
             m.updatedAt = kOld;
             fs_->updateSupplier(m);
         }, true, "supplier"},
        {"updateOrder", "orders", [&](const std::string& b) {
             OrderModel m;
             m.id = "x";
             m.businessId = b;
             m.updatedAt = kOld;
             fs_->updateOrder(m);
         }, true, "order"},
        {"updateTrip", "trips", [&](const std::string& b) {
             TripModel m;
             m.id = "x";
             m.businessId = b;
             m.updatedAt = kOld;
             fs_->updateTrip(m);
         }, false, nullptr},
        {"updateRoute", "routes", [&](const std::string& b) {
             RouteModel m;
             m.id = "x";
             m.businessId = b;
             m.updatedAt = kOld;
             fs_->updateRoute(m);
         }, false, nullptr},
    };
    for (const auto& op : ops) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(op.name) + ": " + c.label);
            // An existing document with a key the record does not write.
            put(op.collection, "x", Json{{"extra", "kept"}, {"businessId", "whatever"}});
            // Set anew for each case, since the last case leaves the session with an empty
            // business that the next operation must not start from.
            setBusiness(c.current);
            op.write(c.recordBusiness);
            const Json doc = stored(op.collection, "x");
            EXPECT_EQ(doc["businessId"], c.stored);
            // The key survives only if the update merges into the document; replacing it whole
            // would drop it.
            EXPECT_EQ(doc["extra"], "kept");
            EXPECT_EQ(doc["updatedAt"], op.timeStamped ? kNowText : kOldText);
        }
        const auto entries = auditOf("x");
        if (op.auditModule) {
            // One entry per case, so three in all, counted over the whole inner loop.
            ASSERT_EQ(entries.size(), cases.size()) << op.name;
            // Looking at the first entry is enough: the three come from the same operation, so the
            // order the query returns them in does not matter.
            EXPECT_EQ(entries[0][0], "updated");
            EXPECT_EQ(entries[0][1], op.auditModule);
        } else {
            EXPECT_TRUE(entries.empty()) << op.name;
        }
        // Every operation uses the id x, so its entries must go before the next one starts. Left
        // in place, updateProduct would find 6 entries instead of 3, and updateTrip would find 12
        // instead of none.
        const QuerySnapshot logs = db_->collection("audit_logs").get();
        for (const auto& d : logs.docs()) db_->collection("audit_logs").doc(d.id()).remove();
    }
}

TEST_F(WriteTest, UpdateUserKeepsTheMessagingToken) {
    setBusiness("B1");
    UserModel u = makeUser("u7", "", UserRole::salesman, "Hari");
    Json seeded = u.toJson();
    // The token goes into the stored document only. The record u is never given it, so the update
    // has to leave that key alone.
    seeded["fcmToken"] = "token-abc";
    put("users", "u7", seeded);

    u.name = "Hari Bahadur";
    fs_->updateUser(u);
    const Json doc = stored("users", "u7");
    EXPECT_EQ(doc["fcmToken"], "token-abc");
    EXPECT_EQ(doc["name"], "Hari Bahadur");
    // The user was made with an empty business, so the update fills in the current one.
    EXPECT_EQ(doc["businessId"], "B1");
    // Updating a user does not refresh the time: the record's own comes through although the clock
    // stands at kWriteNow.
    EXPECT_EQ(doc["updatedAt"], kOldText);

    // An update does not create: a user with no stored document is an error.
    EXPECT_THROW(fs_->updateUser(makeUser("ghost", "")), DatabaseError);
}

TEST_F(WriteTest, UpdateOfAMissingDocumentFailsWithoutAnAuditEntry) {
    setBusiness("B1");
    CustomerModel gone;
    gone.id = "gone";
    // Caught by hand rather than with EXPECT_THROW, because the error's code matters and not just
    // its type.
    try {
        fs_->updateCustomer(gone);
        FAIL() << "expected not-found";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.code(), DatabaseError::Code::NotFound);
    }
    // An audit entry must follow a successful write; one for a failed update would report a change
    // that never happened.
    EXPECT_TRUE(auditOf("gone").empty());
    EXPECT_THROW(fs_->updateProductStock("gone", 1, 2), DatabaseError);
}

TEST_F(WriteTest, AFulfilledOrderIsNeverReopened) {
    setBusiness("B1");
    OrderModel o;
    o.id = "o1";
    o.orderNumber = "ORD-7";
    // This customer and the business are what the order shares with the sale stored further down;
    // that sale carries no order id.
    o.customerId = "c1";
    o.orderDate = DateTime::local(2025, 3, 5, 8, 0);
    fs_->createOrder(o);
    o.status = OrderStatus::confirmed;
    fs_->updateOrder(o);  // any way before it is sold
    o.status = OrderStatus::fulfilled;
    try {
        fs_->updateOrder(o);
        FAIL() << "expected a refusal: no sale fulfils it yet";
    } catch (const ServiceError& e) {
        EXPECT_EQ(std::string(e.what()), "Order ORD-7 is fulfilled only by its sale");
    }
    // With a sale of the same business and customer, two hours after the order's date, the very
    // update refused above is accepted.
    put("sales", "s7", {{"id", "s7"}, {"businessId", "B1"}, {"customerId", "c1"}, {"saleDate", "2025-03-05T10:00:00.000"}});
    fs_->updateOrder(o);
    fs_->updateOrder(o);  // fulfilled again: no change of status
    for (OrderStatus back : {OrderStatus::pending, OrderStatus::confirmed, OrderStatus::cancelled}) {
        // The record itself no longer says fulfilled, so the refusal has to rest on the status
        // already stored.
        o.status = back;
        try {
            fs_->updateOrder(o);
            FAIL() << "expected a refusal";
        } catch (const ServiceError& e) {
            EXPECT_EQ(std::string(e.what()), "Order ORD-7 is already fulfilled: it was sold and cannot be reopened");
        }
    }
    // Read back after three refusals: none of them may have changed the stored status. The
    // assertion guards the dereference on the next line.
    ASSERT_TRUE(fs_->getOrder("o1"));
    EXPECT_EQ(fs_->getOrder("o1")->status, OrderStatus::fulfilled);
    setBusiness("B2");
    EXPECT_FALSE(fs_->getOrder("o1"));  // another business's order is none of this one's
}

TEST_F(WriteTest, UpdateProductStockSetsOnlyTheFigures) {
    setBusiness("B1");
    ProductModel p;
    p.id = "p1";
    p.name = "Rice";
    p.businessId = "B1";
    // The old and new figures all differ, so swapped arguments or a figure left as it was would
    // show.
    p.godownStock = 100;
    p.vanStock = 5;
    p.updatedAt = kOld;
    put("products", "p1", p.toJson());
    fs_->updateProductStock("p1", 80, 25);
    // The whole document is compared, with just the two figures and the time replaced, so a change
    // to any other field fails.
    Json expected = p.toJson();
    expected["godownStock"] = 80;
    expected["vanStock"] = 25;
    expected["updatedAt"] = kNowText;
    EXPECT_EQ(stored("products", "p1"), expected);
    EXPECT_TRUE(auditOf("p1").empty());
}

TEST_F(WriteTest, IncentiveTargetsStayWithTheirBusiness) {
    setBusiness("B1");
    IncentiveConfigModel c;
    c.id = "i1";
    c.salesmanId = "m1";
    c.month = 3;
    c.year = 2025;
    fs_->saveIncentiveConfig(c);
    // The config was saved without a business. The stored document must be the record plus the
    // current business and nothing else, so no time stamp is added either.
    EXPECT_EQ(stored("incentive_configs", "i1"), [&] {
        Json m = c.toJson();
        m["businessId"] = "B1";
        return m;
    }());

    // A save merges into the business's own document.
    Json existing = stored("incentive_configs", "i1");
    existing["note"] = "kept";
    put("incentive_configs", "i1", existing);
    c.month = 4;
    fs_->saveIncentiveConfig(c);
    EXPECT_EQ(stored("incentive_configs", "i1")["note"], "kept");
    EXPECT_EQ(stored("incentive_configs", "i1")["month"], 4);

    // Another business's document is neither overwritten nor deleted, even
    // when the record claims that business.
    existing["businessId"] = "B9";
    put("incentive_configs", "i1", existing);
    // Record and document now agree on B9 while the session is still in B1. The refusal must
    // therefore come from the session's business, not from comparing the two.
    c.businessId = "B9";
    EXPECT_THROW(fs_->saveIncentiveConfig(c), ServiceError);
    EXPECT_THROW(fs_->deleteIncentiveConfig("i1"), ServiceError);
    EXPECT_EQ(stored("incentive_configs", "i1"), existing);

    session_.setCurrentUser(std::nullopt);
    EXPECT_THROW(fs_->saveIncentiveConfig(c), ServiceError);  // no business, nothing written
    EXPECT_EQ(stored("incentive_configs", "i1"), existing);
}

TEST_F(WriteTest, DeletesRemoveTheDocument) {
    setBusiness("B1");
    put("users", "u1", makeUser("u1", "B1").toJson());
    // Stored without a business and deleted all the same, while the incentive target below needs
    // B1, since deleting another business's target is refused.
    put("suppliers", "s1", Json{{"name", "x"}});
    put("incentive_configs", "i1", Json{{"month", 1}, {"businessId", "B1"}});
    fs_->deleteUser("u1");
    fs_->deleteSupplier("s1");
    fs_->deleteIncentiveConfig("i1");
    EXPECT_FALSE(db_->collection("users").doc("u1").get().exists());
    EXPECT_FALSE(db_->collection("suppliers").doc("s1").get().exists());
    EXPECT_FALSE(db_->collection("incentive_configs").doc("i1").get().exists());
}

// A create overwrites the record's business even when the session has none: B5 becomes empty. An
// update in the same state leaves the record's business as it is.
TEST_F(WriteTest, EmptyCurrentBusinessIsStampedAsEmpty) {
    session_.setCurrentUser(std::nullopt);
    ProductModel p;
    p.id = "p1";
    p.businessId = "B5";
    fs_->createProduct(p);
    EXPECT_EQ(stored("products", "p1")["businessId"], "");
}

}  // namespace
}  // namespace tallyvo::testing
