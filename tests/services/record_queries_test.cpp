// One fixture per collection group: each row shows the scope, the filters,
// the order and the limit of one read against a small mixed data set.

#include <gtest/gtest.h>

#include <functional>

#include "data_test_support.h"

namespace tallyvo::testing {
namespace {

using Ids = std::vector<std::string>;

// Seeds a small mixed set of records straight into the store, runs reads of FirestoreService on it
// and compares the ids they give with a fixed list. Each table row names a business, a read and
// its result; the business is switched just before the row runs, because the reads do not take it
// as an argument. Reads with an expected order are compared as they come, others after sorting
// their ids. The rows of a test share its data. Two more tests cover a store that is down and a
// document that does not parse.
DateTime day(int m, int d, int h = 10, int min = 0, int s = 0) {
    return DateTime::local(2025, m, d, h, min, s);
}

class QueryTest : public DataTest {
protected:
    // run is held as a function and not as a result, because the read has to wait until the row's
    // business is set.
    struct Row {
        const char* label;
        std::string business;
        std::function<Ids()> run;
        Ids expected;
    };
    // A mismatch is reported under the row's label and the remaining rows still run. The last
    // row's business stays set afterwards, so a test that goes on reading must set its own.
    void runRows(const std::vector<Row>& rows) {
        for (const auto& r : rows) {
            SCOPED_TRACE(r.label);
            setBusiness(r.business);
            EXPECT_EQ(r.run(), r.expected);
        }
    }
    // Writes past the service, so a record keeps the businessId it was given, be it another
    // business's or none. R needs toJson and an id, which also becomes the document id.
    template <class R>
    void seed(const std::string& collection, const R& record) {
        put(collection, record.id, record.toJson());
    }
    FirestoreService& fs() { return *fs_; }
};

// ---- Users, customers and products ------------------------------------------

TEST_F(QueryTest, UsersCustomersProducts) {
    struct U { const char* id; const char* bid; UserRole role; bool active; };
    // Each user after the first two differs in one condition: u3 is inactive, u4 belongs to
    // another business, u5 to none. The empty businessId is the unstamped case that a read without
    // a business is expected to find.
    for (const U& u : {U{"u1", "B1", UserRole::owner, true}, U{"u2", "B1", UserRole::salesman, true},
                       U{"u3", "B1", UserRole::salesman, false}, U{"u4", "B2", UserRole::salesman, true},
                       U{"u5", "", UserRole::salesman, true}}) {
        UserModel m = makeUser(u.id, u.bid, u.role);
        m.isActive = u.active;
        seed("users", m);
    }
    struct C { const char* id; const char* bid; bool active; const char* salesman; const char* phone; };
    // c1 and c3 share a phone under different salesmen, so only the salesman can tell them apart.
    // c2 has the salesman of c1 but is inactive, and must be missing from the customer lists.
    for (const C& c : {C{"c1", "B1", true, "s1", "9800"}, C{"c2", "B1", false, "s1", "9801"},
                       C{"c3", "B1", true, "s2", "9800"}, C{"c4", "B2", true, "s1", "9802"},
                       C{"c5", "", true, "s1", "9803"}}) {
        CustomerModel m;
        m.id = c.id;
        m.businessId = c.bid;
        m.isActive = c.active;
        m.createdBySalesmanId = c.salesman;
        m.phone = c.phone;
        seed("customers", m);
    }
    struct P { const char* id; const char* bid; const char* category; };
    // Two products share Snacks and one has no category, so the category list must drop the repeat
    // and the blank. In plain text order capitals precede small letters, which puts Snacks before
    // oil.
    for (const P& p : {P{"p1", "B1", "Snacks"}, P{"p2", "B1", ""}, P{"p3", "B1", "oil"},
                       P{"p4", "B1", "Snacks"}, P{"p5", "B2", "Rice"}}) {
        ProductModel m;
        m.id = p.id;
        m.businessId = p.bid;
        m.category = p.category;
        seed("products", m);
    }
    // Turns an optional record into a list of one id or none, so a single lookup fits the same
    // table as a list.
    auto one = [](const auto& r) { return r ? Ids{r->id} : Ids{}; };
    // Lists and searches stay within the business set, and an empty business matches only records
    // whose own is empty. Lookups by id do not look at it: from B1, u4 and c4 of B2 are found.
    // getUsers keeps the inactive u3, while getUsersByRole and getCustomers leave inactive ones
    // out.
    runRows({
        {"getUsers, when set", "B1", [&] { return sortedIdsOf(fs().getUsers()); }, {"u1", "u2", "u3"}},
        {"getUsers, no business: none of any business's", "", [&] { return sortedIdsOf(fs().getUsers()); },
         {"u5"}},
        {"getUsersByRole keeps active users of the role", "B1",
         [&] { return sortedIdsOf(fs().getUsersByRole(UserRole::salesman)); }, {"u2"}},
        {"getUserById ignores the business", "B1", [&] { return one(fs().getUserById("u4")); }, {"u4"}},
        {"getUserById of a missing user", "B1", [&] { return one(fs().getUserById("zz")); }, {}},
        {"getCustomers: active of the business", "B1",
         [&] { return sortedIdsOf(fs().getCustomers()); }, {"c1", "c3"}},
        {"getCustomers of a salesman", "B1", [&] { return sortedIdsOf(fs().getCustomers("s1")); }, {"c1"}},
        {"getCustomers, no business: only unstamped", "",
         [&] { return sortedIdsOf(fs().getCustomers()); }, {"c5"}},
        {"getCustomerByPhoneAndSalesman", "B1",
         [&] { return one(fs().getCustomerByPhoneAndSalesman("9800", "s2")); }, {"c3"}},
        {"getCustomerByPhone of another business", "B1",
         [&] { return one(fs().getCustomerByPhone("9802")); }, {}},
        {"getCustomerByPhone, no business: none of any business's", "",
         [&] { return one(fs().getCustomerByPhone("9802")); }, {}},
        {"getCustomerById of another business", "B1", [&] { return one(fs().getCustomerById("c4")); }, {"c4"}},
        {"getProducts", "B1", [&] { return sortedIdsOf(fs().getProducts()); }, {"p1", "p2", "p3", "p4"}},
        {"getProductsByCategory", "B1", [&] { return sortedIdsOf(fs().getProductsByCategory("Snacks")); },
         {"p1", "p4"}},
        {"getProductById missing", "B1", [&] { return one(fs().getProductById("nope")); }, {}},
        {"getProductCategories: distinct, non-empty, plain text order", "B1",
         [&] { return fs().getProductCategories(); }, {"Snacks", "oil"}},
        {"getProductCategories, no business: none", "", [&] { return fs().getProductCategories(); }, {}},
    });
    // One of several matches, and only one.
    setBusiness("B1");
    // Two active customers of B1 carry this number and which one comes back is not fixed, so
    // either is accepted. The ASSERT stops the test before an empty result is dereferenced.
    const auto byPhone = fs().getCustomerByPhone("9800");
    ASSERT_TRUE(byPhone);
    EXPECT_TRUE(byPhone->id == "c1" || byPhone->id == "c3");
}

// ---- Suppliers, purchases and expenses --------------------------------------

TEST_F(QueryTest, SuppliersPurchasesExpenses) {
    struct S { const char* id; const char* bid; const char* name; };
    // Compared by character code, Alpha comes before alpha and alpha before beta. s2 and s5 have
    // the same name and must stay in that order, which an unstable sort could swap.
    for (const S& s : {S{"s1", "B1", "beta"}, S{"s2", "B1", "Alpha"}, S{"s3", "B1", "alpha"},
                       S{"s4", "B2", "Zed"}, S{"s5", "B1", "Alpha"}}) {
        SupplierModel m;
        m.id = s.id;
        m.businessId = s.bid;
        m.name = s.name;
        seed("suppliers", m);
    }
    // The document exists but has no fields, and getSupplier must treat it as not found. It has no
    // businessId either, so it does not turn up in the list for B1.
    put("suppliers", "empty", Json::object());
    struct Pu { const char* id; const char* bid; const char* supplier; int d; };
    // The days are out of order, so neither the stored order nor its reverse passes for newest
    // first. pu4 falls between pu2 and pu3 by date and would show up there if the business were
    // ignored.
    for (const Pu& p : {Pu{"pu1", "B1", "sup1", 1}, Pu{"pu2", "B1", "sup2", 5}, Pu{"pu3", "B1", "sup1", 3},
                        Pu{"pu4", "B2", "sup1", 4}}) {
        PurchaseModel m;
        m.id = p.id;
        m.businessId = p.bid;
        m.supplierId = p.supplier;
        m.date = day(3, p.d);
        seed("purchases", m);
    }
    struct Sp { const char* id; const char* bid; const char* supplier; int d; };
    // sp3 and sp4 share supplier and day and differ only in business, so the range row also shows
    // that dates do not widen the scope.
    for (const Sp& p : {Sp{"sp1", "B1", "sup1", 1}, Sp{"sp2", "B1", "sup1", 10}, Sp{"sp3", "B1", "sup2", 5},
                        Sp{"sp4", "B2", "sup2", 5}}) {
        SupplierPaymentModel m;
        m.id = p.id;
        m.businessId = p.bid;
        m.supplierId = p.supplier;
        m.paymentDate = day(3, p.d);
        seed("supplier_payments", m);
    }
    struct E { const char* id; const char* bid; int d; };
    for (const E& e : {E{"e1", "B1", 2}, E{"e2", "B1", 4}, E{"e3", "B2", 3}}) {
        ExpenseModel m;
        m.id = e.id;
        m.businessId = e.bid;
        m.date = day(3, e.d);
        seed("expenses", m);
    }
    SupplierPaymentQuery bySupplier;
    bySupplier.supplierId = "sup1";
    // day gives 10:00 when no hour is passed, so the bounds name midnight. From 2 March 00:00 to 6
    // March 00:00 only sp3 of 5 March falls inside for B1; sp1 of 1 March and sp2 of 10 March lie
    // on either side.
    SupplierPaymentQuery inRange;
    inRange.startDate = day(3, 2, 0);
    inRange.endDate = day(3, 6, 0);
    runRows({
        {"getSuppliers by name, upper case first, stable", "B1",
         [&] { return idsOf(fs().getSuppliers()); }, {"s2", "s5", "s3", "s1"}},
        {"getSupplier of a document without data", "B1", [&] {
             auto s = fs().getSupplier("empty");
             return s ? Ids{s->id} : Ids{};
         }, {}},
        {"getSupplier missing", "B1", [&] { return fs().getSupplier("zz") ? Ids{"found"} : Ids{}; }, {}},
        {"getPurchases newest first", "B1", [&] { return idsOf(fs().getPurchases()); }, {"pu2", "pu3", "pu1"}},
        {"getPurchasesOrThrow, the same bills", "B1", [&] { return idsOf(fs().getPurchasesOrThrow()); },
         {"pu2", "pu3", "pu1"}},
        {"getPurchases, no business: none", "", [&] { return idsOf(fs().getPurchases()); }, {}},
        {"getPurchasesBySupplier", "B1", [&] { return idsOf(fs().getPurchasesBySupplier("sup1")); },
         {"pu3", "pu1"}},
        {"getSupplierPayments newest first", "B1", [&] { return idsOf(fs().getSupplierPayments()); },
         {"sp2", "sp3", "sp1"}},
        {"getSupplierPayments of a supplier", "B1",
         [&] { return idsOf(fs().getSupplierPayments(bySupplier)); }, {"sp2", "sp1"}},
        {"getSupplierPayments in a range", "B1", [&] { return idsOf(fs().getSupplierPayments(inRange)); },
         {"sp3"}},
        {"getExpenses newest first", "B1", [&] { return idsOf(fs().getExpenses()); }, {"e2", "e1"}},
        {"getExpenses, no business: none of any business's", "", [&] { return idsOf(fs().getExpenses()); }, {}},
    });
}

TEST_F(QueryTest, OnlyPurchasesSwallowAFailure) {
    setBusiness("B1");
    db_->setUnavailable(true);
    // An empty list here can mean no purchases or no store. A caller that must tell them apart
    // needs getPurchasesOrThrow, which lets the DatabaseError through.
    EXPECT_TRUE(fs().getPurchases().empty());
    EXPECT_THROW(fs().getPurchasesOrThrow(), DatabaseError);
    EXPECT_THROW(fs().getExpenses(), DatabaseError);
    EXPECT_THROW(fs().getSales(), DatabaseError);
    EXPECT_THROW(fs().getUserById("u1"), DatabaseError);
}

TEST_F(QueryTest, UnreadableDocumentFailsTheWholeList) {
    setBusiness("B1");
    ExpenseModel good;
    good.id = "e1";
    good.businessId = "B1";
    seed("expenses", good);
    // A copy of a record that is otherwise well formed, with one field spoilt, so amount is what
    // fails to read.
    Json bad = good.toJson();
    bad["amount"] = "a lot";
    put("expenses", "e2", bad);
    // The good record is not handed back alone: a list with the bad one left out would look
    // complete, and a sum over it would be too low.
    EXPECT_THROW(fs().getExpenses(), RecordReadError);
}

// ---- Sales, returns, orders, receipts and commissions -----------------------

TEST_F(QueryTest, SalesReturnsOrdersReceiptsCommissions) {
    struct Sa { const char* id; const char* bid; const char* salesman; const char* customer; DateTime when; };
    // sa2, sa4 and sa5 share one instant and customer, so business and not date keeps them apart
    // in the one-day row. sa1 is the only sale with both m1 and c1 in B1, which the combined
    // filter must find.
    for (const Sa& s : {Sa{"sa1", "B1", "m1", "c1", day(3, 1)}, Sa{"sa2", "B1", "m2", "c1", day(3, 2)},
                        Sa{"sa3", "B1", "m1", "c2", day(3, 3)}, Sa{"sa4", "B2", "m1", "c1", day(3, 2)},
                        Sa{"sa5", "", "m1", "c1", day(3, 2)}}) {
        SalesModel m;
        m.id = s.id;
        m.businessId = s.bid;
        m.salesmanId = s.salesman;
        m.customerId = s.customer;
        m.saleDate = s.when;
        seed("sales", m);
    }
    struct R { const char* id; const char* bid; const char* customer; int d; };
    for (const R& r : {R{"r1", "B1", "c1", 1}, R{"r2", "B1", "c2", 5}, R{"r3", "B1", "c1", 3},
                       R{"r4", "B2", "c1", 4}}) {
        SalesReturnModel m;
        m.id = r.id;
        m.businessId = r.bid;
        m.customerId = r.customer;
        m.returnDate = day(3, r.d);
        seed("sales_returns", m);
    }
    struct O { const char* id; const char* bid; const char* salesman; OrderStatus status; int d; };
    // o1 is the only pending order of m1 in B1: o2 is confirmed, o3 is another salesman's and o4
    // another business's. Either filter alone would let one more of B1's orders through.
    for (const O& o : {O{"o1", "B1", "m1", OrderStatus::pending, 1}, O{"o2", "B1", "m1", OrderStatus::confirmed, 3},
                       O{"o3", "B1", "m2", OrderStatus::pending, 2}, O{"o4", "B2", "m1", OrderStatus::pending, 4}}) {
        OrderModel m;
        m.id = o.id;
        m.businessId = o.bid;
        m.assignedSalesmanId = o.salesman;
        m.status = o.status;
        m.orderDate = day(3, o.d);
        seed("orders", m);
    }
    struct Rc { const char* id; const char* bid; const char* salesman; const char* customer; DateTime when; };
    for (const Rc& r : {Rc{"rc1", "B1", "m1", "c1", day(3, 1)}, Rc{"rc2", "B1", "m2", "c1", day(3, 4)},
                        Rc{"rc3", "B1", "m1", "c2", day(3, 2)}, Rc{"rc4", "B2", "m1", "c1", day(3, 2)}}) {
        ReceiptModel m;
        m.id = r.id;
        m.businessId = r.bid;
        m.salesmanId = r.salesman;
        m.customerId = r.customer;
        m.receiptDate = r.when;
        seed("receipts", m);
    }
    struct Cm { const char* id; const char* bid; const char* salesman; int d; };
    for (const Cm& c : {Cm{"cm1", "B1", "m1", 1}, Cm{"cm2", "B1", "m1", 2}, Cm{"cm3", "B1", "m2", 3},
                        Cm{"cm4", "B2", "m1", 4}}) {
        CommissionModel m;
        m.id = c.id;
        m.businessId = c.bid;
        m.salesmanId = c.salesman;
        m.saleDate = day(3, c.d);
        seed("commissions", m);
    }
    SalesQuery ofM1;
    ofM1.salesmanId = "m1";
    // Copied from ofM1, with the limit added. The limit has to act after sorting: m1's sales are
    // sa1 and sa3, and taking one before sorting could give the older sa1.
    SalesQuery newestOfM1 = ofM1;
    newestOfM1.limit = 1;
    SalesQuery ofC1;
    ofC1.customerId = "c1";
    SalesQuery ofC1ByM1 = ofC1;
    ofC1ByM1.salesmanId = "m1";
    SalesQuery oneDay;
    oneDay.startDate = day(3, 2, 0);
    // The day is spelt out from its first to its last second; with the default hour both bounds
    // would fall on the same instant, 10:00.
    oneDay.endDate = day(3, 2, 23, 59, 59);
    OrderQuery pendingOfM1;
    pendingOfM1.salesmanId = "m1";
    pendingOfM1.status = OrderStatus::pending;
    OrderQuery pending;
    pending.status = OrderStatus::pending;
    ReceiptQuery receiptsOfM1;
    receiptsOfM1.salesmanId = "m1";
    ReceiptQuery receiptsOfC1;
    receiptsOfC1.customerId = "c1";
    ReceiptQuery receiptsUntil;
    receiptsUntil.startDate = day(3, 2, 0);
    // rc2 of 4 March, 10:00, is therefore outside, and rc3 is left. Trips read their end date
    // otherwise, as the whole of that day.
    receiptsUntil.endDate = day(3, 4, 0);  // the instant the caller means
    runRows({
        {"getSales newest first, always", "B1", [&] { return idsOf(fs().getSales()); }, {"sa3", "sa2", "sa1"}},
        {"getSales, no business: only unstamped", "", [&] { return idsOf(fs().getSales()); }, {"sa5"}},
        {"getSales of a salesman", "B1", [&] { return idsOf(fs().getSales(ofM1)); }, {"sa3", "sa1"}},
        {"getSales, his newest", "B1", [&] { return idsOf(fs().getSales(newestOfM1)); }, {"sa3"}},
        {"getSales of a customer", "B1", [&] { return idsOf(fs().getSales(ofC1)); }, {"sa2", "sa1"}},
        {"getSales of a customer by a salesman", "B1", [&] { return idsOf(fs().getSales(ofC1ByM1)); }, {"sa1"}},
        {"getSales of one day", "B1", [&] { return idsOf(fs().getSales(oneDay)); }, {"sa2"}},
        {"getSalesReturns newest first", "B1", [&] { return idsOf(fs().getSalesReturns()); }, {"r2", "r3", "r1"}},
        {"getSalesReturns of a customer", "B1", [&] { return idsOf(fs().getSalesReturns("c1")); }, {"r3", "r1"}},
        {"getOrders newest first", "B1", [&] { return idsOf(fs().getOrders()); }, {"o2", "o3", "o1"}},
        {"getOrders, salesman and status", "B1", [&] { return idsOf(fs().getOrders(pendingOfM1)); }, {"o1"}},
        {"getOrders by status", "B1", [&] { return idsOf(fs().getOrders(pending)); }, {"o3", "o1"}},
        {"getReceipts newest first", "B1", [&] { return idsOf(fs().getReceipts()); }, {"rc2", "rc3", "rc1"}},
        {"getReceipts of a salesman", "B1", [&] { return idsOf(fs().getReceipts(receiptsOfM1)); }, {"rc3", "rc1"}},
        {"getReceipts of a customer", "B1", [&] { return idsOf(fs().getReceipts(receiptsOfC1)); }, {"rc2", "rc1"}},
        {"getReceipts up to an instant", "B1", [&] { return idsOf(fs().getReceipts(receiptsUntil)); }, {"rc3"}},
        {"getCommissions newest first", "B1", [&] { return idsOf(fs().getCommissions("m1")); }, {"cm2", "cm1"}},
    });
}

// ---- Van, trips and routes --------------------------------------------------

TEST_F(QueryTest, VanTripsRoutes) {
    struct V { const char* id; const char* bid; const char* salesman; int d; };
    // v4 is m1's too but belongs to B2: the list for m1 leaves it out, while a lookup by id from
    // B1 still finds it.
    for (const V& v : {V{"v1", "B1", "m1", 1}, V{"v2", "B1", "m1", 2}, V{"v3", "B1", "m2", 3},
                       V{"v4", "B2", "m1", 4}}) {
        VanTransactionModel m;
        m.id = v.id;
        m.businessId = v.bid;
        m.salesmanId = v.salesman;
        m.transactionDate = day(3, v.d);
        seed("van_transactions", m);
    }
    struct T { const char* id; const char* bid; const char* salesman; TripStatus status; DateTime start; };
    // t1 starts in the last second of 1 March and t2 one second later, on 2 March, to pin the day
    // boundary. m2 has only a completed trip and m3 an active one in B2, so from B1 neither has an
    // active trip.
    for (const T& t : {T{"t1", "B1", "m1", TripStatus::active, day(3, 1, 23, 59, 59)},
                       T{"t2", "B1", "m1", TripStatus::completed, day(3, 2, 0, 0, 0)},
                       T{"t3", "B1", "m1", TripStatus::completed, day(2, 28, 8)},
                       T{"t4", "B1", "m2", TripStatus::completed, day(3, 1, 9)},
                       T{"t5", "B2", "m3", TripStatus::active, day(3, 1, 9)}}) {
        TripModel m;
        m.id = t.id;
        m.businessId = t.bid;
        m.salesmanId = t.salesman;
        m.status = t.status;
        m.startTime = t.start;
        seed("trips", m);
    }
    struct Rt { const char* id; const char* bid; bool active; };
    for (const Rt& r : {Rt{"rt1", "B1", true}, Rt{"rt2", "B1", false}, Rt{"rt3", "B2", true}}) {
        RouteModel m;
        m.id = r.id;
        m.businessId = r.bid;
        m.isActive = r.active;
        seed("routes", m);
    }
    TripQuery m1UntilMarch1;
    m1UntilMarch1.salesmanId = "m1";
    // The hour does not cut the day short: t1 starts at 23:59:59, long after noon, and counts,
    // while t2 at 00:00 of the next day does not.
    m1UntilMarch1.endDate = day(3, 1, 12);  // the whole of 1 March counts
    // No salesman is set, so t4 of m2 is in the result as well, and without an end date t2 counts;
    // t3 of February is too early.
    TripQuery fromMarch1;
    fromMarch1.startDate = day(3, 1, 0);
    auto one = [](const auto& r) { return r ? Ids{r->id} : Ids{}; };
    runRows({
        {"getVanTransactions newest first", "B1", [&] { return idsOf(fs().getVanTransactions("m1")); },
         {"v2", "v1"}},
        {"getVanTransactionById of another business", "B1",
         [&] { return one(fs().getVanTransactionById("v4")); }, {"v4"}},
        {"getTrips up to the end of the end day", "B1", [&] { return idsOf(fs().getTrips(m1UntilMarch1)); },
         {"t1", "t3"}},
        {"getTrips from a start", "B1", [&] { return idsOf(fs().getTrips(fromMarch1)); }, {"t2", "t1", "t4"}},
        {"getActiveTrip", "B1", [&] { return one(fs().getActiveTrip("m1")); }, {"t1"}},
        {"getActiveTrip of another business", "B1", [&] { return one(fs().getActiveTrip("m3")); }, {}},
        {"getActiveTrip, none active", "B1", [&] { return one(fs().getActiveTrip("m2")); }, {}},
        {"getRoutes: active of the business", "B1", [&] { return idsOf(fs().getRoutes()); }, {"rt1"}},
    });
}

// ---- Stock control, targets and closings ------------------------------------

TEST_F(QueryTest, StockControlTargetsClosings) {
    struct A { const char* id; const char* bid; AdjustmentStatus status; int d; };
    // Stored out of date order, with a4 the newest but in B2. a2 is approved, so it is in the full
    // list and not in the pending one.
    for (const A& a : {A{"a1", "B1", AdjustmentStatus::pending, 1}, A{"a2", "B1", AdjustmentStatus::approved, 3},
                       A{"a3", "B1", AdjustmentStatus::pending, 2}, A{"a4", "B2", AdjustmentStatus::pending, 4}}) {
        StockAdjustmentModel m;
        m.id = a.id;
        m.businessId = a.bid;
        m.status = a.status;
        m.updatedAt = day(3, a.d);
        seed("stock_adjustments", m);
    }
    struct K { const char* id; const char* bid; const char* assignee; int d; };
    // k4 has the assignee asked for and the latest date, but another business, so matching the
    // assignee alone would put it first.
    for (const K& k : {K{"k1", "B1", "st1", 1}, K{"k2", "B1", "st2", 3}, K{"k3", "B1", "st1", 2},
                       K{"k4", "B2", "st1", 4}}) {
        StockCountingTaskModel m;
        m.id = k.id;
        m.businessId = k.bid;
        m.assignedToId = k.assignee;
        m.createdAt = day(3, k.d);
        seed("stock_counting_tasks", m);
    }
    struct I { const char* id; const char* bid; const char* salesman; int month; int year; };
    // i1, i4 and i5 agree in salesman, month and year and differ only in business, so the lookup
    // for m1 in March must choose by business. i3 is the same salesman's next month.
    for (const I& i : {I{"i1", "B1", "m1", 3, 2025}, I{"i2", "B1", "m2", 3, 2025}, I{"i3", "B1", "m1", 4, 2025},
                       I{"i4", "B2", "m1", 3, 2025}, I{"i5", "", "m1", 3, 2025}}) {
        IncentiveConfigModel m;
        m.id = i.id;
        m.businessId = i.bid;
        m.salesmanId = i.salesman;
        m.month = i.month;
        m.year = i.year;
        seed("incentive_configs", m);
    }
    struct Mc { const char* id; const char* bid; int year; int month; };
    // The id is business, year and month joined by underscores, the month without a leading zero;
    // with no business it starts with the underscore. December 2024 would come first if the sort
    // went by month alone, 12 ahead of 2 and 1.
    for (const Mc& c : {Mc{"B1_2024_12", "B1", 2024, 12}, Mc{"B1_2025_1", "B1", 2025, 1},
                        Mc{"B1_2025_2", "B1", 2025, 2}, Mc{"B2_2025_3", "B2", 2025, 3},
                        Mc{"_2025_1", "", 2025, 1}}) {
        MonthlyClosing m;
        m.id = c.id;
        m.businessId = c.bid;
        m.year = c.year;
        m.month = c.month;
        seed("monthly_closings", m);
    }
    auto one = [](const auto& r) { return r ? Ids{r->id} : Ids{}; };
    // getAllIncentiveConfigs is compared sorted, as no order is expected of it. m2 has a config
    // for March but none for April, and the lookup gives nothing instead of falling back to March.
    runRows({
        {"getStockAdjustments newest first", "B1", [&] { return idsOf(fs().getStockAdjustments()); },
         {"a2", "a3", "a1"}},
        {"getPendingStockAdjustments", "B1", [&] { return idsOf(fs().getPendingStockAdjustments()); },
         {"a3", "a1"}},
        {"getAllStockCountingTasks newest first", "B1", [&] { return idsOf(fs().getAllStockCountingTasks()); },
         {"k2", "k3", "k1"}},
        {"getStockCountingTasksForUser", "B1", [&] { return idsOf(fs().getStockCountingTasksForUser("st1")); },
         {"k3", "k1"}},
        {"getAllIncentiveConfigs of the business", "B1",
         [&] { return sortedIdsOf(fs().getAllIncentiveConfigs(3, 2025)); }, {"i1", "i2"}},
        {"getAllIncentiveConfigs, no business: only unstamped", "",
         [&] { return sortedIdsOf(fs().getAllIncentiveConfigs(3, 2025)); }, {"i5"}},
        {"getIncentiveConfig", "B1", [&] { return one(fs().getIncentiveConfig("m1", 3, 2025)); }, {"i1"}},
        {"getIncentiveConfig of another month", "B1", [&] { return one(fs().getIncentiveConfig("m2", 4, 2025)); },
         {}},
        {"getMonthlyClosings by year then month", "B1", [&] { return idsOf(fs().getMonthlyClosings()); },
         {"B1_2025_2", "B1_2025_1", "B1_2024_12"}},
        {"getMonthlyClosings, no business: only unstamped", "",
         [&] { return idsOf(fs().getMonthlyClosings()); }, {"_2025_1"}},
    });
}

}  // namespace
}  // namespace tallyvo::testing
