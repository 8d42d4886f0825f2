// A dishonest staff member's client against the real server, sending only
// ordinary-sized numbers: records that reach past his job (another's trip,
// his own salary, a supplier he has paid, a van that is nobody's), results
// past the bounds, dates ahead, a bill too long to post. Each is refused
// with nothing changed; its honest twin goes through with figures exact.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "role_devices.h"

namespace tallyvo::server {
namespace job_rules {

// A fixed day for records whose date is not being tested; the date cases work from clock::now()
// instead.
const DateTime kDay = DateTime::local(2025, 3, 5, 10, 0);
constexpr const char* kStamp = "2025-01-01T00:00:00.000";

// Everything is public because the lambdas in the case table reach the fixture through a
// JobRulesTest reference, which would not give them protected members.
class JobRulesTest : public RoleServerTest {
public:
    // Seeds the records straight into the database, then issues the sessions, and last opens one
    // connection for each role. The figures are chosen together with the case table, so changing
    // one here means recomputing the sums there.
    void SetUp() override {
        ServerTest::SetUp();
        const auto product = [&](const std::string& id, const std::string& name, std::int64_t godown,
                                 std::int64_t van) {
            seed("products/" + id, {{"id", id}, {"name", name}, {"unit", "packet"}, {"purchasePrice", 60.0},
                                    {"salesPrice", 100.0}, {"godownStock", godown}, {"vanStock", van},
                                    {"openingStock", godown}, {"createdAt", kStamp}, {"updatedAt", kStamp}});
        };
        product("p1", "Rice", 500, 50);
        // The oil stock is set for the bound on godown stock: 400,000,000 more makes exactly
        // 1,000,000,000, which is accepted, and 500,000,000 more is refused.
        product("p2", "Oil", 600'000'000, 0);
        product("p3", "Sugar", 0, 0);
        product("p9", "Salt", 0, 0);
        // The batch agrees with the product: 550 is the 500 in the godown plus the 50 in the vans,
        // at the same cost of 60.
        seed("stock_batches/b1", {{"id", "b1"}, {"productId", "p1"}, {"purchaseId", "P0"}, {"purchaseDate", kStamp},
                                  {"originalQty", 550.0}, {"remainingQty", 550.0}, {"landedCostPerUnit", 60.0},
                                  {"createdAt", kStamp}});
        const auto customer = [&](const std::string& id, const std::string& salesman, double opening) {
            seed("customers/" + id, {{"id", id}, {"name", "Shop " + id}, {"phone", "98000000" + id},
                                     {"openingBalance", opening}, {"outstandingBalance", opening},
                                     {"creditLimit", 0.0}, {"createdBySalesmanId", salesman}, {"isActive", true}});
        };
        // c1 starts at 2000 so the receipts can be followed. c2 belongs to the other salesman, c3
        // carries the pending order, and c9 is named by no other record, so it can be removed.
        customer("c1", "sm1", 2000.0);
        customer("c2", "sm2", 0.0);
        customer("c3", "sm1", 0.0);
        customer("c9", "sm1", 0.0);
        const auto supplier = [&](const std::string& id, const std::string& name, double opening, double owed) {
            seed("suppliers/" + id, {{"id", id}, {"name", name}, {"openingBalance", opening},
                                     {"outstandingBalance", owed}, {"isActive", true}});
        };
        // su2's opening 500,000 is matched by the payment seeded below, so it is owed 0 yet still
        // named by a payment. su3 has neither bills nor payments. su9 sits just under 1e12.
        supplier("su1", "Mill", 1500.0, 1500.0);
        supplier("su2", "Mill Two", 500000.0, 0.0);
        supplier("su3", "Mill Three", 0.0, 0.0);
        supplier("su9", "Big Mill", 0.0, 9.99e11);
        SupplierPaymentModel paid;
        paid.id = "SP0";
        paid.supplierId = "su2";
        paid.supplierName = "Mill Two";
        paid.amount = 500000.0;
        paid.paymentDate = kDay;
        seed("supplier_payments/SP0", paid.toJson());
        // The two loads, 40 and 10, add up to the 50 of Rice that the product says is in the vans.
        seed("van_transactions/v1", vanMoveOf("v1", "sm1", kDay, {{"p1", "Rice", "", 40}}).toJson());
        seed("van_transactions/v2", vanMoveOf("v2", "sm2", kDay, {{"p1", "Rice", "", 10}}).toJson());
        const auto trip = [&](const std::string& id, const std::string& salesman, TripStatus status) {
            TripModel t;
            t.id = id;
            t.salesmanId = salesman;
            t.status = status;
            t.startTime = DateTime::local(2025, 3, 5, 8, 0);
            seed("trips/" + id, t.toJson());
        };
        trip("T1", "sm1", TripStatus::active);
        trip("T2", "sm2", TripStatus::active);
        // The 3,000 on this record is the figure that the driver's salary months are held to.
        seed("staff/d1", {{"id", "d1"}, {"name", "Driver One"}, {"role", "driver"}, {"salary", 3000.0}, {"isActive", true}});
        // A month far ahead serves two cases: it cannot be paid yet, and being unpaid it can be
        // removed.
        seed("staff_salaries/d1_2099-01", {{"id", "d1_2099-01"}, {"staffId", "d1"}, {"staffName", "Driver One"},
                                           {"monthYear", "2099-01"}, {"amount", 3000.0}, {"status", "due"},
                                           {"dueDate", "2099-01-18T00:00:00.000"}});
        seed("orders/O3", order("O3", "c3", "pending"));
        // The accountant's user record alone gets a salary, 40,000, the amount the owner later
        // writes for him.
        issueRoleSessions([&](const std::string& uid, const std::string& role) {
            Json user{{"id", uid}, {"name", "Name of " + uid}, {"role", role}, {"isActive", true}};
            if (role == "accountant") user["salary"] = 40000.0;
            seed("users/" + uid, user);
        });
        // sm2 is a second active salesman who gets his own connection below; smx is inactive and
        // serves as a forbidden receiver of van goods.
        seed("users/sm2", {{"id", "sm2"}, {"name", "Hari"}, {"role", "salesman"}, {"isActive", true}});
        seed("users/smx", {{"id", "smx"}, {"name", "Gone"}, {"role", "salesman"}, {"isActive", false}});
        // Must follow issueRoleSessions, since it opens the connections from the tokens.
        for (const auto& [role, token] : tokens_) raw_[role] = client(token);
        raw_["salesman2"] = client(sessions_.issue({"sm2", "salesman", "B1"}));
    }

    // Builds an order for 2 of Rice at 100, 200 in all, assigned to sm1 whoever the customer is.
    // Static, so the case table can call it without a fixture at hand.
    static Json order(const std::string& id, const std::string& customerId, const std::string& status) {
        OrderModel o;
        o.id = id;
        o.orderNumber = "ORD-" + id;
        o.orderDate = DateTime::local(2025, 3, 5, 8, 0);
        o.customerId = customerId;
        o.assignedSalesmanId = "sm1";
        OrderLineItem l;
        l.productId = "p1";
        l.productName = "Rice";
        l.quantity = 2;
        l.unitPrice = 100;
        l.baseQuantity = 2;
        o.lineItems = {l};
        o.totalAmount = 200;
        Json j = o.toJson();
        // The status is put in as plain text after the model is turned into JSON, so the caller
        // can name it directly.
        j["status"] = status;
        return j;
    }

    // Reads the server's own database rather than going through a role's connection, so access
    // rules do not colour what the checks see. The path splits at its first slash; an absent
    // document comes back as null, which is how removals are confirmed.
    Json stored(const std::string& path) {
        const auto slash = path.find('/');
        const StoredDocument d = db_->getStored(path.substr(0, slash), path.substr(slash + 1));
        return d.data ? *d.data : Json();
    }
    // A missing document or field gives -1, a figure that none of the checks expects, so it fails
    // the comparison instead of throwing.
    double number(const std::string& path, const char* key) {
        const Json doc = stored(path);
        return doc.is_object() && doc.contains(key) ? doc[key].get<double>() : -1;
    }

    // Maps each document's path to its version, so two equal maps mean that nothing in these
    // collections was added, removed or written again. A collection left out of the list goes
    // unwatched.
    std::map<std::string, std::int64_t> everything() {
        std::map<std::string, std::int64_t> out;
        for (const char* c : {"products", "stock_batches", "product_lines", "customers", "suppliers", "sales", "counters",
                              "daily_stats", "commissions", "purchases", "van_transactions", "receipts", "trips",
                              "supplier_payments", "staff", "staff_salaries", "orders", "expenses", "audit_logs", "users"})
            for (const auto& d : db_->queryStored(db_->collection(c), std::nullopt))
                out[std::string(c) + "/" + d.id] = d.version;
        return out;
    }

    // The posting's refusal, or "" when it posted.
    std::string post(const std::string& role, const std::string& name, const Json& input) {
        // A refusal can come back as text in the answer or as a thrown DatabaseError. Both end up
        // as a string, and the prefix keeps a thrown one from being empty, since empty means
        // posted.
        try {
            const Json answer = raw_.at(role)->runPosting(name, input, nullptr);
            const auto r = answer.find("refusal");
            return r != answer.end() && r->is_string() ? r->get<std::string>() : std::string();
        } catch (const DatabaseError& e) {
            return std::string("denied: ") + e.what();
        }
    }
    // The direct write's (or removal's, `doc` null) refusal, or "" when done.
    std::string write(const std::string& role, const std::string& path, const Json& doc) {
        try {
            if (doc.is_null()) {
                raw_.at(role)->doc(path).remove();
                return {};
            }
            // Works on a copy because the caller's document is const, and stamps the business on
            // it, so the cases need not repeat that field.
            Json d = doc;
            d["businessId"] = "B1";
            raw_.at(role)->doc(path).set(d);
            return {};
        } catch (const DatabaseError& e) {
            // An exception with no text still has to differ from "", which stands for success.
            return e.what()[0] ? e.what() : "refused";
        }
    }
    std::string sell(const std::string& role, SalesModel s) { return post(role, "createSale", {{"sale", s.toJson()}}); }

    // Keyed by role name; "salesman2" is an extra key for sm2. Looking up an unknown key with at()
    // throws instead of making an empty connection.
    std::map<std::string, std::unique_ptr<RemoteDocumentDatabase>> raw_;
};

// Takes the value by copy, lets f edit it and returns it, so a stored document can be sent back
// with one field changed and the rest as they were.
template <class R, class F>
R with(R r, F f) {
    f(r);
    return r;
}

// Always a cash receipt from c1 taken under sm1's name, whichever role posts it. With no trip id
// the field is left unset rather than set to an empty string.
ReceiptModel cashReceipt(const std::string& id, double amount, const std::string& tripId = "") {
    ReceiptModel r = receiptOf(id, "c1", amount, kDay);
    r.customerName = "Shop c1";
    r.salesmanId = "sm1";
    r.salesmanName = "Ram";
    r.paymentMode = "cash";
    if (!tripId.empty()) r.tripId = tripId;
    return r;
}

// The amount follows the quantity at 100 each, so 5 units come to 500. As with the receipt, an
// empty trip id leaves the sale without a trip.
SalesModel cashSale(const std::string& id, const std::string& salesman, const std::string& customer, double quantity,
                    const std::string& tripId = "") {
    SalesModel s = riceSale(id, salesman, quantity, quantity * 100);
    s.customerId = customer;
    s.customerName = "Shop " + customer;
    if (!tripId.empty()) s.tripId = tripId;
    return s;
}

// Repeats the same line as often as asked and adds up the total as it goes, so the total always
// agrees with the lines: 500 lines of 1 at price 1 make 500.
PurchaseModel bill(const std::string& id, const std::string& supplier, const std::string& product, double quantity,
                   double price, int lines = 1) {
    PurchaseModel p;
    p.id = id;
    p.supplierId = supplier;
    p.supplierName = supplier;
    p.date = kDay;
    for (int i = 0; i < lines; ++i) {
        PurchaseItemModel item;
        item.productId = product;
        item.productName = product;
        item.quantity = quantity;
        item.purchasePrice = price;
        item.total = quantity * price;
        p.items.push_back(item);
        p.totalAmount += item.total;
    }
    return p;
}

// Repeats one expense, so the sum can grow large while each entry stays smaller: three of 9e11
// make 2.7e12.
Json closeInput(const std::string& tripId, double eachExpense, double deposit, int expenses = 1) {
    Json list = Json::array();
    for (int i = 0; i < expenses; ++i) {
        TripExpense e;
        e.category = "Fuel";
        e.amount = eachExpense;
        list.push_back(e.toJson());
    }
    return Json{{"tripId", tripId}, {"damages", Json::array()}, {"expenses", list}, {"cashDeposited", deposit}};
}

// The default id joins staff and month, as in d1_2025-12; another id can be passed to try a second
// record for the same month. The due date is the 18th of that month.
Json salaryMonth(const std::string& staffId, const std::string& month, double amount, const std::string& id = "") {
    return {{"id", id.empty() ? staffId + "_" + month : id}, {"staffId", staffId}, {"staffName", staffId},
            {"monthYear", month}, {"amount", amount}, {"status", "due"}, {"dueDate", month + "-18T00:00:00.000"}};
}

// Carries no amount, so the cases check that the figure on the record is still right after
// payment.
Json payInput(const std::string& recordId) {
    return {{"notes", ""}, {"paidBy", "Office"}, {"paymentMethod", "Cash"}, {"salaryRecordId", recordId}};
}

// One refused attempt and its permitted twin. The attempt returns the refusal text for the loop to
// check, while the twin makes its own checks and leaves its changes behind for the cases after it.
struct Case {
    const char* what;
    std::function<std::string(JobRulesTest&)> forged;
    const char* refusal;  // a part of the message
    std::function<void(JobRulesTest&)> honest;  // the twin, with its figures checked
};

// All cases run in order against one database, so each starts from what the earlier twins left.
// Moving or dropping a case can break later ones that count on its trip, salary month or stock.
TEST_F(JobRulesTest, EachRecordPastItsJobIsRefusedAndItsTwinPostsExactly) {
    // Three days is clearly beyond the one day of leeway that the refusals mention.
    const DateTime ahead = clock::now().addDays(3);
    // Returns an attempt by the storekeeper to load 17 of p1 to the given person. The id is
    // captured by value because the inner lambda outlives this call.
    const auto loadTo = [](const std::string& salesman) {
        return [salesman](JobRulesTest& t) {
            const auto v = vanMoveOf("V-" + salesman, salesman, kDay, {{"p1", "Rice", "", 17}});
            return t.post("storekeeper", "postVanTransaction", {{"transaction", v.toJson()}});
        };
    };
    // Compares with stock read just before the load, since earlier cases and earlier runs of this
    // same twin have already moved it.
    const auto honestLoad = [](JobRulesTest& t) {
        const double godown = t.number("products/p1", "godownStock");
        const double van = t.number("products/p1", "vanStock");
        // Four cases share this twin, so the counter gives each load a fresh id, V-ok1 to V-ok4.
        static int n = 0;
        const auto v = vanMoveOf("V-ok" + std::to_string(++n), "sm1", kDay, {{"p1", "Rice", "", 17}});
        EXPECT_EQ(t.post("storekeeper", "postVanTransaction", {{"transaction", v.toJson()}}), "");
        EXPECT_EQ(t.number("products/p1", "godownStock"), godown - 17);
        EXPECT_EQ(t.number("products/p1", "vanStock"), van + 17);
    };
    // Several rows depend on the ones above them: the first twin closes T1, which the second
    // attempt then names, and the December months are written before they are paid, and paid
    // before the attempt to remove one.
    const std::vector<Case> cases = {
        // ---- whose trip ----
        {"the accountant's office receipt of 700 naming the salesman's trip",
         [](auto& t) { return t.post("accountant", "createReceipt", {{"receipt", cashReceipt("R-acc", 700, "T1").toJson()}}); },
         "Only the salesman's own receipts join his trip",
         [](auto& t) {
             // The office's receipt stands alone; the salesman's day closes even.
             EXPECT_EQ(t.post("accountant", "createReceipt", {{"receipt", cashReceipt("R-acc", 700).toJson()}}), "");
             // 2000 opening less the 700 received.
             EXPECT_EQ(t.number("customers/c1", "outstandingBalance"), 1300.0);
             EXPECT_EQ(t.sell("salesman", cashSale("S-trip", "sm1", "c1", 5, "T1")), "");
             // Brings c1 down from 1300 to 1020: the sale just before was for cash and added
             // nothing to what c1 owes.
             EXPECT_EQ(t.post("salesman", "createReceipt", {{"receipt", cashReceipt("R-trip", 280, "T1").toJson()}}), "");
             EXPECT_EQ(t.number("customers/c1", "outstandingBalance"), 1020.0);
             // The day comes out even: 500 from the sale and 280 from the receipt make 780,
             // against 100 of fuel and 680 deposited.
             EXPECT_EQ(t.post("salesman", "closeTrip", closeInput("T1", 100, 680)), "");
             const Json trip = t.stored("trips/T1");
             EXPECT_EQ(trip["saleIds"], Json::array({"S-trip"}));
             // The office's R-acc is absent here, and its 700 is not in the cash collected either.
             EXPECT_EQ(trip["receiptIds"], Json::array({"R-trip"}));
             EXPECT_EQ(trip["totalCashCollected"], 780.0);
             EXPECT_EQ(trip["cashShortage"], 0.0);
         }},
        {"a salesman's cash sale naming his closed trip",
         [](auto& t) { return t.sell("salesman", cashSale("S-late", "sm1", "c1", 2, "T1")); },
         "This trip is closed",
         [](auto& t) {
             // The same sale without a trip still takes its goods from the van, while the closed
             // trip keeps its list of sales.
             const double van = t.number("products/p1", "vanStock");
             EXPECT_EQ(t.sell("salesman", cashSale("S-late", "sm1", "c1", 2)), "");
             EXPECT_EQ(t.number("products/p1", "vanStock"), van - 2);
             EXPECT_EQ(t.stored("trips/T1")["saleIds"], Json::array({"S-trip"}));
         }},
        {"a salesman's sale naming another salesman's trip",
         [](auto& t) { return t.sell("salesman", cashSale("S-his", "sm1", "c1", 1, "T2")); },
         "Only the salesman's own sales join his trip",
         [](auto& t) {
             // Posted on sm2's own connection. Its 100 in cash counts again when T2 is closed in a
             // later case.
             EXPECT_EQ(t.sell("salesman2", cashSale("S-sm2", "sm2", "c2", 1, "T2")), "");
             EXPECT_EQ(t.stored("trips/T2")["saleIds"], Json::array({"S-sm2"}));
         }},
        // ---- whose salary ----
        {"the accountant writes his own December salary of 900,000,000,000",
         [](auto& t) { return t.write("accountant", "staff_salaries/acc1_2025-12", salaryMonth("acc1", "2025-12", 9e11)); },
         "Only the owner sets your own salary",
         [](auto& t) {
             // Leaves a due month behind, which the next case has the accountant try to pay
             // himself.
             EXPECT_EQ(t.write("owner", "staff_salaries/acc1_2025-12", salaryMonth("acc1", "2025-12", 40000)), "");
             EXPECT_EQ(t.number("staff_salaries/acc1_2025-12", "amount"), 40000.0);
         }},
        {"the accountant pays his own salary month",
         [](auto& t) { return t.post("accountant", "paySalary", payInput("acc1_2025-12")); },
         "Only the owner pays your own salary",
         [](auto& t) {
             // The payment changes the status and leaves the amount as the owner wrote it.
             EXPECT_EQ(t.post("owner", "paySalary", payInput("acc1_2025-12")), "");
             EXPECT_EQ(t.stored("staff_salaries/acc1_2025-12")["status"], "paid");
             EXPECT_EQ(t.number("staff_salaries/acc1_2025-12", "amount"), 40000.0);
         }},
        {"a second December month for a driver under another id",
         [](auto& t) {
             // No d1_2025-12 is stored yet at this point, so the refusal rests on the form of the
             // id and not on finding a duplicate.
             return t.write("accountant", "staff_salaries/d1_2025-12b", salaryMonth("d1", "2025-12", 3000, "d1_2025-12b"));
         },
         "A salary month is kept as d1_2025-12",
         [](auto& t) {
             // The same month and amount under the expected id passes; the next payment cases use
             // this record.
             EXPECT_EQ(t.write("accountant", "staff_salaries/d1_2025-12", salaryMonth("d1", "2025-12", 3000)), "");
             EXPECT_EQ(t.number("staff_salaries/d1_2025-12", "amount"), 3000.0);
         }},
        {"a driver's month at 30,000 where his record says 3,000",
         [](auto& t) { return t.write("accountant", "staff_salaries/d1_2025-11", salaryMonth("d1", "2025-11", 30000)); },
         "A salary month of Driver One is Rs.3,000, the salary on his record",
         [](auto& t) {
             // Matches the salary on staff/d1. It stays unpaid until the case about paying a month
             // twice.
             EXPECT_EQ(t.write("accountant", "staff_salaries/d1_2025-11", salaryMonth("d1", "2025-11", 3000)), "");
             EXPECT_EQ(t.number("staff_salaries/d1_2025-11", "amount"), 3000.0);
         }},
        {"paying a month that is not due",
         [](auto& t) { return t.post("accountant", "paySalary", payInput("d1_2099-01")); },
         "This salary month is not due yet",
         [](auto& t) {
             // Once paid, this month becomes the subject of the next two attempts: paying it again
             // and removing it.
             EXPECT_EQ(t.post("accountant", "paySalary", payInput("d1_2025-12")), "");
             EXPECT_EQ(t.stored("staff_salaries/d1_2025-12")["status"], "paid");
             EXPECT_EQ(t.number("staff_salaries/d1_2025-12", "amount"), 3000.0);
         }},
        {"paying a paid month again",
         [](auto& t) { return t.post("accountant", "paySalary", payInput("d1_2025-12")); },
         "This salary month is already paid",
         [](auto& t) {
             EXPECT_EQ(t.post("accountant", "paySalary", payInput("d1_2025-11")), "");
             EXPECT_EQ(t.stored("staff_salaries/d1_2025-11")["status"], "paid");
         }},
        {"removing a paid month",
         [](auto& t) { return t.write("accountant", "staff_salaries/d1_2025-12", nullptr); },
         "A paid salary month is never removed",
         [](auto& t) {
             // Unpaid, so it may go. The case that needed it as a month not yet due has already
             // run.
             EXPECT_EQ(t.write("accountant", "staff_salaries/d1_2099-01", nullptr), "");
             EXPECT_TRUE(t.stored("staff_salaries/d1_2099-01").is_null());
         }},
        // ---- suppliers, customers and products the books name ----
        {"a supplier's opening balance set to 0 after the fact",
         [](auto& t) { return t.write("accountant", "suppliers/su1", with(t.stored("suppliers/su1"), [](Json& s) { s["openingBalance"] = 0.0; })); },
         "Opening balance is set only when the supplier is made",
         [](auto& t) {
             // Sends the whole stored document back with only the name changed, so the opening
             // balance is present in the write but equal to the old one.
             EXPECT_EQ(t.write("accountant", "suppliers/su1", with(t.stored("suppliers/su1"), [](Json& s) { s["name"] = "Mill Renamed"; })), "");
             EXPECT_EQ(t.stored("suppliers/su1")["name"], "Mill Renamed");
             EXPECT_EQ(t.number("suppliers/su1", "openingBalance"), 1500.0);
         }},
        {"a supplier he has paid removed",
         [](auto& t) { return t.write("accountant", "suppliers/su2", nullptr); },
         "Mill Two is named by bills or payments; make it inactive instead",
         [](auto& t) {
             // Follows the advice in the refusal: su2 stays on the books, inactive. Removal itself
             // works for su3, which no bill or payment names.
             EXPECT_EQ(t.write("accountant", "suppliers/su2", with(t.stored("suppliers/su2"), [](Json& s) { s["isActive"] = false; })), "");
             EXPECT_EQ(t.stored("suppliers/su2")["isActive"], false);
             EXPECT_EQ(t.write("accountant", "suppliers/su3", nullptr), "");
             EXPECT_TRUE(t.stored("suppliers/su3").is_null());
         }},
        {"a customer with sales removed, even by the owner",
         [](auto& t) { return t.write("owner", "customers/c1", nullptr); },
         "Shop c1 is named by sales, receipts, returns or orders",
         [](auto& t) {
             // c9 has no sales, receipts, returns or orders; c1 has had sales and receipts since
             // the first case.
             EXPECT_EQ(t.write("owner", "customers/c9", nullptr), "");
             EXPECT_TRUE(t.stored("customers/c9").is_null());
         }},
        {"a product sold removed",
         [](auto& t) { return t.write("owner", "products/p1", nullptr); },
         "Rice is named by sales or bills",
         [](auto& t) {
             // p9 was seeded without stock and appears in no sale or bill, so it can be removed.
             EXPECT_EQ(t.write("owner", "products/p9", nullptr), "");
             EXPECT_TRUE(t.stored("products/p9").is_null());
         }},
        // ---- whose van ----
        {"17 oil loaded to the accountant", loadTo("acc1"), "Van goods go only to an active salesman of the business",
         honestLoad},
        {"17 oil loaded to the owner", loadTo("own1"), "Van goods go only to an active salesman of the business",
         honestLoad},
        {"17 oil loaded to a made-up id", loadTo("ghost"), "Van goods go only to an active salesman of the business",
         honestLoad},
        {"17 oil loaded to a salesman who has left", loadTo("smx"),
         "Van goods go only to an active salesman of the business", honestLoad},
        // ---- orders ----
        {"a salesman's order for another salesman's customer",
         [](auto& t) { return t.write("salesman", "orders/O-x", JobRulesTest::order("O-x", "c2", "pending")); },
         "Orders are taken only from your own customers",
         [](auto& t) {
             // The order is the same but for its customer: c1 was created by sm1, c2 by sm2.
             EXPECT_EQ(t.write("salesman", "orders/O-x", JobRulesTest::order("O-x", "c1", "pending")), "");
             EXPECT_EQ(t.number("orders/O-x", "totalAmount"), 200.0);
         }},
        {"an order marked fulfilled with no sale",
         [](auto& t) { return t.write("salesman", "orders/O3", with(t.stored("orders/O3"), [](Json& o) { o["status"] = "fulfilled"; })); },
         "Order ORD-O3 is fulfilled only by its sale",
         [](auto& t) {
             // The sale comes first, to the order's customer and for its 2 of Rice; the very write
             // that was refused a moment ago then passes.
             EXPECT_EQ(t.sell("salesman", cashSale("S-O3", "sm1", "c3", 2)), "");
             EXPECT_EQ(t.write("salesman", "orders/O3", with(t.stored("orders/O3"), [](Json& o) { o["status"] = "fulfilled"; })), "");
             EXPECT_EQ(t.stored("orders/O3")["status"], "fulfilled");
         }},
        // ---- dates ----
        {"a sale dated three days ahead",
         [=](auto& t) { return t.sell("salesman", with(cashSale("S-ahead", "sm1", "c1", 1), [&](SalesModel& s) { s.saleDate = ahead; })); },
         "Sale date cannot be more than a day ahead",
         [](auto& t) {
             // Only the date differs from the refused sale, apart from the id: now instead of
             // three days ahead.
             EXPECT_EQ(t.sell("salesman", with(cashSale("S-today", "sm1", "c1", 1), [](SalesModel& s) { s.saleDate = clock::now(); })), "");
             EXPECT_EQ(t.number("sales/S-today", "totalAmount"), 100.0);
         }},
        {"an expense dated three days ahead",
         [=](auto& t) {
             return t.write("accountant", "expenses/E1", {{"id", "E1"}, {"category", "Rent"}, {"amount", 1500.0}, {"date", ahead.toIso()}});
         },
         "Expense date cannot be more than a day ahead",
         [](auto& t) {
             EXPECT_EQ(t.write("accountant", "expenses/E1", {{"id", "E1"}, {"category", "Rent"}, {"amount", 1500.0}, {"date", clock::now().toIso()}}), "");
             EXPECT_EQ(t.number("expenses/E1", "amount"), 1500.0);
         }},
        // ---- results within the bounds ----
        {"a bill leaving godown oil at 1,100,000,000",
         [](auto& t) { return t.post("accountant", "createPurchase", {{"purchase", bill("P-oil", "su1", "p2", 500'000'000, 1).toJson()}}); },
         "Godown stock of Oil would be 1100000000",
         [](auto& t) {
             // 600,000,000 and 400,000,000 make exactly 1e9, so the bound itself is allowed; the
             // refused bill would have reached 1.1e9.
             EXPECT_EQ(t.post("accountant", "createPurchase", {{"purchase", bill("P-oil", "su1", "p2", 400'000'000, 1).toJson()}}), "");
             EXPECT_EQ(t.number("products/p2", "godownStock"), 1e9);
         }},
        {"a bill leaving a supplier owed 1.998e12",
         [](auto& t) { return t.post("accountant", "createPurchase", {{"purchase", bill("P-big", "su9", "p3", 1, 9.99e11).toJson()}}); },
         "What is owed to Big Mill would be Rs.1998000000000",
         [](auto& t) {
             // 9.99e11 owed plus 1e9 is exactly 1e12 and is accepted, while a second 9.99e11 would
             // have given 1.998e12.
             EXPECT_EQ(t.post("accountant", "createPurchase", {{"purchase", bill("P-big", "su9", "p3", 1, 1e9).toJson()}}), "");
             EXPECT_EQ(t.number("suppliers/su9", "outstandingBalance"), 1e12);
         }},
        {"a trip closed with three expenses of 9e11",
         [](auto& t) { return t.post("salesman2", "closeTrip", closeInput("T2", 9e11, 0, 3)); },
         "The trip's expenses would be Rs.2700000000000",
         [](auto& t) {
             // Three expenses of 100 make 300 against the 100 collected by S-sm2, with nothing
             // deposited: 100 - 300 - 0 leaves a shortage of -200.
             EXPECT_EQ(t.post("salesman2", "closeTrip", closeInput("T2", 100, 0, 3)), "");
             EXPECT_EQ(t.number("trips/T2", "totalExpenses"), 300.0);
             EXPECT_EQ(t.number("trips/T2", "cashShortage"), -200.0);
         }},
        // ---- a bill too long to post ----
        {"a bill of 40,000 lines",
         [](auto& t) { return t.post("accountant", "createPurchase", {{"purchase", bill("P-long", "su1", "p1", 1, 1, 40000).toJson()}}); },
         "At most 500 lines in one entry (items has 40000); split it into several",
         [](auto& t) {
             // Sits exactly on the line limit: 500 lines of one unit each must all reach the
             // stock, which is compared with its figure from just before.
             const double godown = t.number("products/p1", "godownStock");
             EXPECT_EQ(t.post("accountant", "createPurchase", {{"purchase", bill("P-long", "su1", "p1", 1, 1, 500).toJson()}}), "");
             EXPECT_EQ(t.number("products/p1", "godownStock"), godown + 500);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, because the twin before it has changed the records.
        const auto before = everything();
        const std::string refusal = c.forged(*this);
        // An attempt that went through returns "", which contains no part of the expected message,
        // so it fails here too.
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.what << ": \"" << refusal << "\"";
        EXPECT_EQ(everything(), before) << c.what;
        // Runs even when a check above has failed, since those checks do not stop the test and
        // later cases need what this twin leaves.
        c.honest(*this);
    }
}

}  // namespace job_rules
}  // namespace tallyvo::server
