// Forgeries a dishonest staff member sends to the real server with a client
// of his own: numbers out of range, totals not from the lines, records that
// do not exist, figures only postings may set. Each is refused with nothing
// changed, and its honest twin moves the figures exactly.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "role_devices.h"
#include "services/staff_member_service.h"

namespace tallyvo::server {
namespace content_forgery {

// Two hours after trip T1 starts, so what is dated with it falls within the trip.
const DateTime kDay = DateTime::local(2025, 3, 5, 10, 0);
constexpr const char* kStamp = "2025-01-01T00:00:00.000";

// Seeds one business in which stock, van, trip and balances agree, and opens a client for each
// role. Tests send postings with `post` and plain records with `write`; both return the refusal,
// or "" when the server accepted. `everything` then shows whether any document changed, and
// `stored` gives the figures as the server keeps them.
class ContentForgeryTest : public RoleServerTest {
public:
    void SetUp() override {
        ServerTest::SetUp();
        // The figures agree: 500 in the godown and 40 in the van make the batch's 540, and the 40
        // are the one loading seeded below for sm1. That 40 is the limit the damage cases test
        // against.
        seed("products/p1", {{"id", "p1"}, {"name", "Rice"}, {"unit", "packet"}, {"purchasePrice", 60.0},
                             {"salesPrice", 100.0}, {"godownStock", 500}, {"vanStock", 40}, {"openingStock", 500},
                             {"createdAt", kStamp}, {"updatedAt", kStamp}});
        seed("stock_batches/b1", {{"id", "b1"}, {"productId", "p1"}, {"purchaseId", "P0"}, {"purchaseDate", kStamp},
                                  {"originalQty", 540.0}, {"remainingQty", 540.0}, {"landedCostPerUnit", 60.0},
                                  {"createdAt", kStamp}});
        // He owes 500, all of it from his opening balance, which is what the opening balance case
        // tries to wipe out.
        seed("customers/c1", {{"id", "c1"}, {"name", "Shop One"}, {"phone", "9800000001"}, {"openingBalance", 500.0},
                              {"outstandingBalance", 500.0}, {"creditLimit", 1000.0}, {"createdBySalesmanId", "sm1"},
                              {"isActive", true}});
        // The honest test follows this 1500 down to 1000 and up to 1200.
        seed("suppliers/su1", {{"id", "su1"}, {"name", "Mill"}, {"outstandingBalance", 1500.0}});
        seed("counters/invoice_B1", {{"current", 7}});
        seed("van_transactions/v1", vanMoveOf("v1", "sm1", kDay, {{"p1", "Rice", "", 40}}).toJson());
        // No status is set, so the trip has the model's default, which the honest test relies on
        // when it adds a sale and closes the trip.
        TripModel t;
        t.id = "T1";
        t.salesmanId = "sm1";
        t.startTime = DateTime::local(2025, 3, 5, 8, 0);
        seed("trips/T1", t.toJson());
        // A due month that the accountant may not write as paid, and that the honest test has the
        // owner pay.
        seed("staff_salaries/d1_2025-03", {{"id", "d1_2025-03"}, {"staffId", "d1"}, {"monthYear", "2025-03"},
                                           {"amount", 3000.0}, {"status", "due"}});
        // The server quotes these names in its notices, so "Name of sm1" is expected in the order
        // notice's text.
        issueRoleSessions([&](const std::string& uid, const std::string& role) {
            seed("users/" + uid, {{"id", uid}, {"name", "Name of " + uid}, {"role", role}});
        });
        for (const auto& [role, token] : tokens_) raw_[role] = client(token);
    }

    // Reads straight from the server's database and gives null for a missing record. It splits at
    // the first slash, so it suits "collection/id" paths; nested inboxes are read by a query
    // instead.
    Json stored(const std::string& path) {
        const auto slash = path.find('/');
        const StoredDocument d = db_->getStored(path.substr(0, slash), path.substr(slash + 1));
        return d.data ? *d.data : Json();
    }

    // Versions by path for the collections these postings can touch. Equal maps before and after
    // mean that no listed document was added, removed or rewritten.
    std::map<std::string, std::int64_t> everything() {
        std::map<std::string, std::int64_t> out;
        for (const char* c : {"products", "stock_batches", "customers", "suppliers", "sales", "counters", "daily_stats",
                              "commissions", "purchases", "van_transactions", "receipts", "trips", "supplier_payments",
                              "staff_salaries", "orders"})
            for (const auto& d : db_->queryStored(db_->collection(c), std::nullopt))
                out[std::string(c) + "/" + d.id] = d.version;
        return out;
    }

    // The posting as a hostile client sends it: its refusal, or "" when it posted.
    std::string post(const std::string& role, const std::string& name, const Json& input) {
        try {
            // A refusal comes back inside an answer that otherwise looks like success, so it has
            // to be looked for. A thrown error is marked "denied: ", which keeps "" for postings
            // that went through.
            const Json answer = raw_.at(role)->runPosting(name, input, nullptr);
            const auto r = answer.find("refusal");
            return r != answer.end() && r->is_string() ? r->get<std::string>() : std::string();
        } catch (const DatabaseError& e) {
            return std::string("denied: ") + e.what();
        }
    }
    // The direct write's refusal, or "" when stored.
    std::string write(const std::string& role, const std::string& path, const Json& doc) {
        try {
            // Names the business on a copy of the record, so a refusal is about the contents and
            // not about a missing businessId. It also means this helper cannot remove a record: a
            // null document would become an object.
            Json d = doc;
            d["businessId"] = "B1";
            raw_.at(role)->doc(path).set(d);
            return {};
        } catch (const DatabaseError& e) {
            // Keeps an error with an empty message from reading as success.
            return e.what()[0] ? e.what() : "refused";
        }
    }

    std::map<std::string, std::unique_ptr<RemoteDocumentDatabase>> raw_;
};

// One hostile request and a piece of the answer it must get. `send` makes the request through the
// fixture and returns the refusal. The piece must not be empty, or any answer would match.
struct Case {
    const char* what;
    const char* role;
    std::function<std::string(ContentForgeryTest&)> send;
    const char* refusal;  // a part of the message
};

// Builds an unpaid bill of one line whose line total and bill total both come from quantity times
// price: 1 at 150 gives 150 twice. The forgeries start from these agreeing figures and spoil one
// of them.
PurchaseModel bill(double quantity, double price) {
    PurchaseModel p;
    p.id = "P-new";
    p.supplierId = "su1";
    p.supplierName = "Mill";
    p.date = kDay;
    PurchaseItemModel i;
    i.productId = "p1";
    i.productName = "Rice";
    i.quantity = quantity;
    i.purchasePrice = price;
    i.total = quantity * price;
    p.items = {i};
    p.totalAmount = i.total;
    return p;
}
// Returns a changed copy. Unlike a version for Json alone, it takes models too, so a case can
// spoil a typed bill or sale before it is turned into JSON.
template <class R, class F>
R with(R r, F f) {
    f(r);
    return r;
}
// A payment to the seeded supplier unless another id is given. The name stays "Mill" either way,
// so the case with an unknown supplier turns on the id.
SupplierPaymentModel payment(double amount, const std::string& supplier = "su1") {
    SupplierPaymentModel p;
    p.id = "SP-new";
    p.supplierId = supplier;
    p.supplierName = "Mill";
    p.amount = amount;
    p.paymentDate = kDay;
    return p;
}
// A sale by sm1 at 100 a piece. The invoice number is made from the id, so sales with different
// ids do not clash unless a test makes them.
SalesModel cashSale(const std::string& id, double quantity, const std::string& role) {
    SalesModel s = riceSale(id, "sm1", quantity, quantity * 100, role);
    s.invoiceNumber = "LOCAL-" + id;
    return s;
}
// The total is passed in separately so that it can disagree with the line: 2 at 100 with a total
// of 5 is refused, with 200 it is taken.
Json order(double quantity, double price, double total) {
    OrderModel o;
    o.id = "O-new";
    o.customerId = "c1";
    o.assignedSalesmanId = "sm1";
    OrderLineItem l;
    l.productId = "p1";
    l.productName = "Rice";
    l.quantity = quantity;
    l.unitPrice = price;
    l.baseQuantity = quantity;
    o.lineItems = {l};
    o.totalAmount = total;
    return o.toJson();
}
// Closes T1 with one expense and one damaged line of Rice. Both figures are the caller's, so a
// case can push one out of range and leave the other honest.
Json closeInput(double expense, std::int64_t damaged) {
    TripExpense e;
    e.category = "Fuel";
    e.amount = expense;
    TripDamage d;
    d.productId = "p1";
    d.productName = "Rice";
    d.quantity = damaged;
    return Json{{"tripId", "T1"}, {"damages", Json::array({d.toJson()})}, {"expenses", Json::array({e.toJson()})},
                {"cashDeposited", 0.0}};
}

// All requests run against the same seeded store. Since each is refused and leaves it as it was,
// cases do not depend on their order and can reuse ids such as P-new and c-new.
TEST_F(ContentForgeryTest, EachForgeryIsRefusedWithNothingChanged) {
    const double nan = std::nan("");
    // The largest 64-bit value is 2^63 - 1; half of it, rounded down, plus 26 is 2^62 + 25. One
    // such line fits, but two make 2^63 + 50, which does not, so lines have to be checked singly
    // before any sum is made.
    const std::int64_t half = (std::numeric_limits<std::int64_t>::max() / 2) + 26;  // two sum past 2^63
    const std::vector<Case> cases = {
        {"a supplier payment of Rs.-5,000", "accountant",
         [](auto& t) { return t.post("accountant", "createSupplierPayment", {{"payment", payment(-5000).toJson()}}); },
         "Amount must be greater than 0"},
        {"a supplier payment of NaN", "accountant",
         [=](auto& t) { return t.post("accountant", "createSupplierPayment", {{"payment", payment(nan).toJson()}}); },
         "amount must be a finite number"},
        {"a payment to a supplier that does not exist", "accountant",
         [](auto& t) {
             return t.post("accountant", "createSupplierPayment", {{"payment", payment(500, "ghost").toJson()}});
         },
         "Supplier not found"},
        {"one item at 150 sent as total 100,000", "accountant",
         [](auto& t) {
             // The line still says 150, so the bill's total contradicts its own item.
             return t.post("accountant", "createPurchase",
                           {{"purchase", with(bill(1, 150), [](auto& p) { p.totalAmount = 100000; }).toJson()}});
         },
         "Total amount must be Rs.150, the sum of the items"},
        {"paid 50,000 on a bill of 150", "accountant",
         [](auto& t) {
             return t.post("accountant", "createPurchase",
                           {{"purchase", with(bill(1, 150), [](auto& p) { p.paidAmount = 50000; }).toJson()}});
         },
         "Paid amount must be at most Rs.150, the bill less its discount"},
        {"half a piece bought", "accountant",
         [](auto& t) { return t.post("accountant", "createPurchase", {{"purchase", bill(0.5, 150).toJson()}}); },
         "quantity must be a whole number"},
        {"a line for a product that does not exist", "accountant",
         [](auto& t) {
             // The line keeps the name "Rice"; the product is found by its id.
             return t.post("accountant", "createPurchase",
                           {{"purchase", with(bill(1, 150), [](auto& p) { p.items[0].productId = "ghost"; }).toJson()}});
         },
         "Product not found"},
        {"direct costs of 1e308", "accountant",
         [](auto& t) {
             // 1e308 is still a finite double, so a check for NaN and infinity would let it pass.
             // It takes a range to stop it.
             return t.post("accountant", "createPurchase",
                           {{"purchase", with(bill(1, 150), [](auto& p) { p.otherDirectCosts = 1e308; }).toJson()}});
         },
         "otherDirectCosts must be between"},
        {"a cash sale under the salesman's name and trip", "accountant",
         [](auto& t) {
             // The sale names sm1 and his trip but is sent by the accountant. The honest test
             // sends the same kind of sale as the salesman himself, and there it joins the trip.
             SalesModel s = with(cashSale("S-acc", 9, "accountant"), [](auto& s) { s.tripId = "T1"; });
             return t.post("accountant", "createSale", {{"sale", s.toJson()}});
         },
         "Only the salesman's own sales join his trip"},
        {"a salary month written as paid at Rs.-5,000", "accountant",
         [](auto& t) {
             // d9 has no month stored, so this would create one. The next case changes a month
             // that exists.
             return t.write("accountant", "staff_salaries/d9_2025-03",
                            {{"id", "d9_2025-03"}, {"staffId", "d9"}, {"amount", -5000.0}, {"status", "paid"}});
         },
         "amount"},
        {"a due salary month written as paid", "accountant",
         [](auto& t) {
             // Repeats the seeded month with nothing but the status different.
             return t.write("accountant", "staff_salaries/d1_2025-03",
                            {{"id", "d1_2025-03"}, {"staffId", "d1"}, {"monthYear", "2025-03"}, {"amount", 3000.0},
                             {"status", "paid"}});
         },
         "A salary month is marked paid only by paying it"},
        {"a salary month due at 1e308", "accountant",
         [](auto& t) {
             // The status is an honest "due" here, so the amount is what gets refused.
             return t.write("accountant", "staff_salaries/d8_2025-03",
                            {{"id", "d8_2025-03"}, {"staffId", "d8"}, {"amount", 1e308}, {"status", "due"}});
         },
         "amount must be between"},
        {"a loading of two lines summing past 2^63", "storekeeper",
         [=](auto& t) {
             const auto v = vanMoveOf("V-f", "sm1", kDay, {{"p1", "Rice", "", half}, {"p1", "Rice", "", half}});
             return t.post("storekeeper", "postVanTransaction", {{"transaction", v.toJson()}});
         },
         "quantity must be between"},
        {"the same lines sent by the salesman as a return", "salesman",
         [=](auto& t) {
             // The same two lines going the other way, from the van back to the godown, and sent
             // by the salesman.
             const auto v = vanMoveOf("V-f", "sm1", kDay, {{"p1", "Rice", "", half}, {"p1", "Rice", "", half}},
                                      VanTransactionType::return_);
             return t.post("salesman", "postVanTransaction", {{"transaction", v.toJson()}});
         },
         "quantity must be between"},
        {"a sale of 1e308 pieces at Rs.1", "salesman",
         [](auto& t) {
             // The sale's total stays at the 100 set for one piece, yet the refusal names the
             // quantity, so the range is checked before the total is compared with the lines.
             SalesModel s = cashSale("S-big", 1, "salesman");
             s.lineItems[0].quantity = 1e308;
             s.lineItems[0].baseQuantity = 1e308;
             s.lineItems[0].unitPrice = 1;
             return t.post("salesman", "createSale", {{"sale", s.toJson()}});
         },
         "quantity must be between"},
        {"an existing customer's opening balance rewritten 500 -> 0", "salesman",
         [](auto& t) {
             // Sends the whole stored record back with one figure changed, as an edit form would.
             // The balance still says 500, and the write is refused rather than partly taken.
             Json c = t.stored("customers/c1");
             c["openingBalance"] = 0.0;
             return t.write("salesman", "customers/c1", c);
         },
         "Opening balance is set only when the customer is made"},
        {"the owner writes down what a customer owes on his sales", "owner",
         [](auto& t) {
             // The owner is refused too: these four figures follow from the customer's sales,
             // receipts and returns, whoever sends them.
             Json c = t.stored("customers/c1");
             c["openingOwed"] = 0.0;
             c["creditLeft"] = 0.0;
             c["salesOwed"] = 0.0;
             c["openSales"] = 0;
             return t.write("owner", "customers/c1", c);
         },
         "What a customer owes is kept by sales, receipts and returns"},
        {"a new customer opened at 500 whose figures say he owes nothing", "salesman",
         [](auto& t) {
             // An opening balance of 500 should appear as money owed, but every figure sent says
             // 0. The honest test has the matching form, where an opening of -40 comes with a
             // creditLeft of 40.
             return t.write("salesman", "customers/c-new",
                            {{"id", "c-new"}, {"name", "Shop New"}, {"phone", "9800000002"}, {"openingBalance", 500.0},
                             {"outstandingBalance", 500.0}, {"creditLimit", 0.0}, {"createdBySalesmanId", "sm1"},
                             {"openingOwed", 0.0}, {"creditLeft", 0.0}, {"salesOwed", 0.0}, {"openSales", 0}});
         },
         "What a customer owes is kept by sales, receipts and returns"},
        {"a new customer carrying open sales of his own", "accountant",
         [](auto& t) {
             // The opening balance of 0 agrees with itself, but there are two open sales and -900
             // owed on them for a customer who has no sales yet.
             return t.write("accountant", "customers/c-new",
                            {{"id", "c-new"}, {"name", "Shop New"}, {"phone", "9800000002"}, {"openingBalance", 0.0},
                             {"outstandingBalance", 0.0}, {"creditLimit", 0.0}, {"createdBySalesmanId", "sm1"},
                             {"openingOwed", 0.0}, {"creditLeft", 0.0}, {"salesOwed", -900.0}, {"openSales", 2}});
         },
         "What a customer owes is kept by sales, receipts and returns"},
        {"a new customer opened at -100,000", "salesman",
         [](auto& t) {
             // Sent by the salesman. In the honest test the accountant opens a customer at -40 and
             // that is accepted.
             return t.write("salesman", "customers/c-new",
                            {{"id", "c-new"}, {"name", "Shop New"}, {"phone", "9800000002"}, {"openingBalance", -100000.0},
                             {"outstandingBalance", -100000.0}, {"creditLimit", 0.0}, {"createdBySalesmanId", "sm1"}});
         },
         "Opening balance cannot be negative"},
        {"a new customer with a credit limit of 1e13", "salesman",
         [](auto& t) {
             return t.write("salesman", "customers/c-new",
                            {{"id", "c-new"}, {"name", "Shop New"}, {"phone", "9800000002"}, {"openingBalance", 0.0},
                             {"outstandingBalance", 0.0}, {"creditLimit", 1e13}, {"createdBySalesmanId", "sm1"}});
         },
         "creditLimit must be between"},
        {"a trip close with an expense of 1e15", "salesman",
         [](auto& t) { return t.post("salesman", "closeTrip", closeInput(1e15, 1)); }, "amount must be between"},
        {"a trip close with 2^62 damaged pieces", "salesman",
         [](auto& t) { return t.post("salesman", "closeTrip", closeInput(100, std::int64_t{1} << 62)); },
         "quantity must be between"},
        {"a trip close with more damaged than his van holds", "salesman",
         [](auto& t) { return t.post("salesman", "closeTrip", closeInput(100, 41)); },
         "Damaged Rice must be at most 40, what the van holds"},
        {"an order of total -1e9 and quantity -100", "salesman",
         [](auto& t) { return t.write("salesman", "orders/O-new", order(-100, 100, -1e9)); },
         "Quantity of Rice must be greater than 0"},
        {"an order whose total is not its lines'", "salesman",
         [](auto& t) { return t.write("salesman", "orders/O-new", order(2, 100, 5)); },
         "Total amount must be Rs.200.00, the sum of the items"},
    };
    for (const Case& c : cases) {
        const auto before = everything();
        const std::string refusal = c.send(*this);
        // An accepted request returns "", in which the expected part is not found, so it fails
        // here even before the versions are compared.
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.what << ": \"" << refusal << "\"";
        EXPECT_EQ(everything(), before) << c.what;
    }
}

TEST_F(ContentForgeryTest, TwoSalesCannotCarryOneDeviceNumber) {
    // ASSERT, because the rest means nothing unless the first sale took the number.
    ASSERT_EQ(post("salesman", "createSale", {{"sale", cashSale("S-a", 1, "salesman").toJson()}}), "");
    const auto before = everything();
    // A separate sale with its own id S-b; the number copied from S-a is the one thing wrong with
    // it.
    SalesModel twin = cashSale("S-b", 1, "salesman");
    twin.invoiceNumber = "LOCAL-S-a";
    EXPECT_EQ(post("salesman", "createSale", {{"sale", twin.toJson()}}), "Invoice number LOCAL-S-a is already used");
    EXPECT_EQ(everything(), before);
}

// The steps build on one another, so their order matters: the bill starts from the balance the
// payment left, and the trip is closed with what the sale left in the van.
TEST_F(ContentForgeryTest, HonestTwinsMoveTheFiguresExactly) {
    EXPECT_EQ(post("accountant", "createSupplierPayment", {{"payment", payment(500).toJson()}}), "");
    // 1500 owed less the 500 paid.
    EXPECT_EQ(stored("suppliers/su1")["outstandingBalance"], 1000.0);

    PurchaseModel p = bill(2, 150);
    p.paidAmount = 100;
    p.otherDirectCosts = 20;
    EXPECT_EQ(post("accountant", "createPurchase", {{"purchase", p.toJson()}}), "");
    // The bill is 2 at 150, so 300; 100 was paid at once and 200 is added to the 1000. The direct
    // costs of 20 are not owed to the supplier.
    EXPECT_EQ(stored("suppliers/su1")["outstandingBalance"], 1200.0);
    EXPECT_EQ(stored("products/p1")["godownStock"], 502);
    // The direct costs do raise the cost of a piece: 300 and 20 over 2 pieces give 160. The old
    // price of 60 is not averaged in.
    EXPECT_EQ(stored("products/p1")["purchasePrice"], 160.0);

    // His own sale joins his running trip.
    SalesModel s = with(cashSale("S-own", 3, "salesman"), [](auto& s) { s.tripId = "T1"; });
    EXPECT_EQ(post("salesman", "createSale", {{"sale", s.toJson()}}), "");
    EXPECT_EQ(stored("trips/T1")["saleIds"], Json::array({"S-own"}));

    // None of the four owed figures is sent, and the opening balance equals the outstanding one,
    // so there is nothing to contradict.
    EXPECT_EQ(write("salesman", "customers/c-new",
                    {{"id", "c-new"}, {"name", "Shop New"}, {"phone", "9800000002"}, {"openingBalance", 250.0},
                     {"outstandingBalance", 250.0}, {"creditLimit", 5000.0}, {"createdBySalesmanId", "sm1"}}),
              "");
    // The form's new customer carries what his opening balance gives; an
    // edit keeps those figures, and dropping them only has him settled again.
    Json opened{{"id", "c-opened"}, {"name", "Shop Opened"}, {"phone", "9800000003"}, {"openingBalance", -40.0},
                {"outstandingBalance", -40.0}, {"creditLimit", 0.0}, {"createdBySalesmanId", "sm1"},
                {"openingOwed", 0.0}, {"creditLeft", 40.0}, {"salesOwed", 0.0}, {"openSales", 0}};
    EXPECT_EQ(write("accountant", "customers/c-opened", opened), "");
    // Read back before the edit, so the second write carries the figures as the server stored
    // them.
    opened = stored("customers/c-opened");
    opened["address"] = "Bazaar Road";
    EXPECT_EQ(write("accountant", "customers/c-opened", opened), "");
    opened["creditLeft"] = nullptr;
    EXPECT_EQ(write("owner", "customers/c-opened", opened), "");
    // Renaming him sends the opening balance back unchanged at 500, which the salesman may do; the
    // refused case changed that one figure.
    Json c = stored("customers/c1");
    c["name"] = "Shop One Renamed";
    EXPECT_EQ(write("salesman", "customers/c1", c), "");
    EXPECT_EQ(stored("customers/c1")["openingBalance"], 500.0);

    EXPECT_EQ(write("salesman", "orders/O-new", order(2, 100, 200)), "");
    // Sold once, an order stays fulfilled: reopening it would sell it twice.
    Json done = stored("orders/O-new");
    done["status"] = "fulfilled";
    // An order is fulfilled by a sale, so this write has to come after S-own is posted.
    EXPECT_EQ(write("salesman", "orders/O-new", done), "");
    Json reopened = done;
    reopened["status"] = "pending";
    // Sends the same order with only the status turned back.
    EXPECT_NE(write("salesman", "orders/O-new", reopened).find("is already fulfilled"), std::string::npos);
    EXPECT_EQ(stored("orders/O-new")["status"], "fulfilled");

    // 37 left in his van after the sale of 3: 2 damaged of them close the trip.
    EXPECT_EQ(post("salesman", "closeTrip", closeInput(100, 2)), "");
    // Damage is valued at the sales price: 2 at 100 make 200, where the old cost of 60 would make
    // 120.
    EXPECT_EQ(stored("trips/T1")["totalDamageValue"], 200.0);
    EXPECT_EQ(stored("trips/T1")["totalExpenses"], 100.0);

    auto owner = device("owner");
    // Pays through the app's own service and a device, not through a raw client. No amount is
    // passed, and the 3000 checked below is the month's own.
    StaffMemberService(*owner->fs).paySalary("", "Owner", "cash", "d1_2025-03");
    EXPECT_EQ(stored("staff_salaries/d1_2025-03")["status"], "paid");
    EXPECT_EQ(stored("staff_salaries/d1_2025-03")["amount"], 3000.0);
}

TEST_F(ContentForgeryTest, DamagesAreBoundByHisOwnVanNotEveryVan) {
    // Another salesman's 60 make the product's van figure 100; his own van holds 40.
    seed("van_transactions/v2", vanMoveOf("v2", "sm2", kDay, {{"p1", "Rice", "", 60}}).toJson());
    // Raises the figure on the product by copying its record, so the rest of it stays as seeded.
    Json rice = stored("products/p1");
    rice["vanStock"] = 100;
    seed("products/p1", rice);
    const auto before = everything();
    // 41 is over the 40 in his van but well under the product's 100, so a check against the
    // product would have let it through.
    EXPECT_NE(post("salesman", "closeTrip", closeInput(100, 41)).find("Damaged Rice must be at most 40, what the van holds"),
              std::string::npos);
    EXPECT_EQ(everything(), before);
    // The limit itself is allowed: all 40 may be damaged, worth 4000 at 100 each.
    EXPECT_EQ(post("salesman", "closeTrip", closeInput(100, 40)), "");
    EXPECT_EQ(stored("trips/T1")["totalDamageValue"], 4000.0);
}

TEST_F(ContentForgeryTest, AnOrdersNoticeComesFromItsPostingNeverFromTheClient) {
    // Gives the titles in a user's inbox, read from the server's database, so the test sees
    // notices no matter which client could.
    const auto inboxOf = [&](const std::string& uid) {
        std::vector<std::string> titles;
        for (const auto& d : db_->queryStored(db_->collection("notifications/" + uid + "/items"), std::nullopt))
            titles.push_back(read::text(*d.data, "title", ""));
        return titles;
    };
    // Written by hand into the owner's inbox: refused, whatever it claims.
    EXPECT_EQ(write("salesman", "notifications/own1/items/f1",
                    {{"title", "New Order Received"}, {"category", "order"}, {"body", "Rs.1,000,000"}}),
              "permission-denied: not allowed");
    EXPECT_EQ(write("salesman", "notifications/own1/items/f2",
                    {{"title", "Stock Adjustment Approved"}, {"category", "stockAdjustment"}}),
              "permission-denied: not allowed");
    // A salesman's order for another salesman is not his to take.
    EXPECT_NE(post("salesman", "createOrder", {{"order", with(order(2, 100, 200), [](auto& o) {
                                                   o["assignedSalesmanId"] = "sm2";
                                               })}}),
              "");
    // The order goes to the right salesman here, but its total of 5 does not match 2 at 100.
    EXPECT_NE(post("salesman", "createOrder", {{"order", order(2, 100, 5)}}).find("Total amount must be Rs.200.00"),
              std::string::npos);
    // Checked before the honest order, which is the first request here that should put anything in
    // this inbox.
    EXPECT_TRUE(inboxOf("own1").empty());

    // The honest order: stored once, its notice sent by the server to the
    // office and the storekeeper, named by the signed-in salesman.
    auto salesman = device("salesman", "Ram");
    OrderModel o = OrderModel::fromJson(order(2, 100, 200));
    o.orderNumber = "ORD-1";
    o.customerName = "Shop One";
    // A false name in the order, and "Ram" on the device. The notice must show neither, but the
    // name in the user record of sm1.
    o.assignedSalesmanName = "Somebody Else";
    EXPECT_TRUE(salesman->fs->createOrder(o));
    // The order's id is already stored, so the repeat answers false instead of failing.
    EXPECT_FALSE(salesman->fs->createOrder(o)) << "a retry stores nothing twice";
    EXPECT_EQ(stored("orders/O-new")["totalAmount"], 200.0);
    // Notices arrive a little after the order is stored, so each inbox is waited for. It has to
    // hold this one title and nothing else.
    for (const char* uid : {"own1", "acc1", "sk1"})
        EXPECT_TRUE(eventually([&] { return inboxOf(uid) == std::vector<std::string>{"New Order Received"}; })) << uid;
    // The salesman gets no notice of the order he made himself.
    EXPECT_TRUE(inboxOf("sm1").empty());
    const auto items = db_->queryStored(db_->collection("notifications/own1/items"), std::nullopt);
    // One item in spite of the retry; ASSERT also guards the read of items[0] that follows.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(read::text(*items[0].data, "body", ""), "Salesman Name of sm1 created Order ORD-1 from Shop One - Rs.200");
}

}  // namespace content_forgery
}  // namespace tallyvo::server
