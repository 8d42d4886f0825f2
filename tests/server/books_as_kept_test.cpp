// The office and a salesman each with a client of their own against the
// real server, and the owner of a second business asking about the first:
// salary months set back, paid twice, dated ahead or kept under a user's id;
// staff with paid months removed; orders fulfilled by a sale made before
// them; records dated decades ahead by the owner; another business's
// records answering otherwise than missing ones. Each is refused with every
// document version unchanged, and its honest twin goes through exactly.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "role_devices.h"
#include "services/refused_records.h"

namespace tallyvo::server {
namespace books_as_kept {

// Local time with no zone, earlier than the sales of March 2025, so the batch bought at this stamp
// is on hand before they are made.
constexpr const char* kStamp = "2025-01-01T00:00:00.000";

// Seeds one business, B1, with stock, salary months, staff, customers and orders, then opens a
// client for each role's session and one more for the owner of B2. Tests act through `post`,
// `write` and `sell`, which give back the refusal text, or "" when the server did as asked. They
// look at the result through `stored`, `entriesOf` and `everything`, which read the server's
// database directly and so see what was really kept. Members are public because the case lambdas
// work on the fixture from outside.
class BooksAsKeptTest : public RoleServerTest {
public:
    void SetUp() override {
        ServerTest::SetUp();
        // Stock agrees across records: 500 in the godown and 50 in the vans make the batch's 550.
        // Bought at 60 and sold at 100, a piece leaves 40, well over the 6.5 % minimum margin the
        // commission test sets.
        seed("products/p1", {{"id", "p1"}, {"name", "Rice"}, {"unit", "packet"}, {"purchasePrice", 60.0},
                             {"salesPrice", 100.0}, {"godownStock", 500}, {"vanStock", 50}, {"openingStock", 500},
                             {"createdAt", kStamp}, {"updatedAt", kStamp}});
        seed("stock_batches/b1", {{"id", "b1"}, {"productId", "p1"}, {"purchaseId", "P0"}, {"purchaseDate", kStamp},
                                  {"originalQty", 550.0}, {"remainingQty", 550.0}, {"landedCostPerUnit", 60.0},
                                  {"createdAt", kStamp}});
        // Loaded on 1 March, so the salesman's van holds 40 pieces before his sales of 5 March.
        seed("van_transactions/v1",
             vanMoveOf("v1", "sm1", DateTime::local(2025, 3, 1, 8, 0), {{"p1", "Rice", "", 40}}).toJson());
        for (const char* id : {"c1", "c3"})
            seed(std::string("customers/") + id,
                 {{"id", id}, {"name", std::string("Shop ") + id}, {"phone", "9800000001"}, {"openingBalance", 0.0},
                  {"outstandingBalance", 0.0}, {"creditLimit", 0.0}, {"createdBySalesmanId", "sm1"},
                  {"isActive", true}});
        // With the counter at 20, the INV-0005 sent in the commission test lies among the numbers
        // already counted.
        seed("counters/invoice_B1", {{"current", 20}});
        // The storekeeper's months: November paid, October due; September
        // paid once and set back to "due" by the owner.
        seed("staff_salaries/sk1_2025-11", month("sk1", "2025-11", 15000, true));
        seed("staff_salaries/sk1_2025-10", month("sk1", "2025-10", 15000, false));
        // month() gives an unpaid month a null paidDate, so the date left here is the one trace
        // that this month was paid. It is what sets September apart from October when the
        // accountant tries to pay both.
        Json setBack = month("sk1", "2025-09", 15000, false);
        setBack["paidDate"] = "2025-09-20T10:00:00.000";
        seed("staff_salaries/sk1_2025-09", setBack);
        // A month stored long ago with a due date it does not fall due on.
        Json early = month("d1", "2027-07", 3000, false);
        // The due date is past while the month itself is July 2027. A check that read only the
        // stored dueDate would let this month be paid, so its refusal shows that the month's own
        // key counts.
        early["dueDate"] = "2025-01-18T00:00:00.000";
        seed("staff_salaries/d1_2027-07", early);
        // d1 is paid through a staff record, while the storekeeper sk1 has none: his salary stands
        // in his user record, seeded below.
        seed("staff/d1", {{"id", "d1"}, {"name", "Driver One"}, {"role", "driver"}, {"salary", 3000.0},
                          {"isActive", true}});
        seed("staff/rb", {{"id", "rb"}, {"name", "Ram Bahadur"}, {"role", "laborer"}, {"salary", 25000.0},
                          {"isActive", true}});
        // This paid month is what keeps rb from being removed. new1, seeded next, has no salary
        // month and can go.
        seed("staff_salaries/rb_2025-11", month("rb", "2025-11", 25000, true));
        seed("staff/new1", {{"id", "new1"}, {"name", "Hari Lal"}, {"role", "helper"}, {"salary", 5000.0},
                            {"isActive", true}});
        // O1 and OZ were taken at the same moment but for different customers, c3 and c1, so a
        // sale made for one order's case does not stand in for the other's.
        seed("orders/O1", order("O1", "c3", DateTime::local(2025, 3, 5, 10, 45).toIso()));
        // The same instant as UTC text: 10:45 at +05:45 is 05:00 UTC.
        seed("orders/OZ", order("OZ", "c1", "2025-03-05T05:00:00.000Z"));
        // The callback runs with a user id and role, and seeds the matching user record. The name
        // "Name of <uid>" matters later: the own-salary case imitates it and the refusal notice
        // must quote it.
        issueRoleSessions([&](const std::string& uid, const std::string& role) {
            Json user{{"id", uid}, {"name", "Name of " + uid}, {"role", role}, {"isActive", true}};
            if (role == "storekeeper") user["salary"] = 15000.0;
            seed("users/" + uid, user);
        });
        // This owner's record names B2 as its business, so his client asks about B1's records as
        // an outsider.
        db_->doc("users/own2").set(Json{{"id", "own2"}, {"name", "Other"}, {"role", "owner"}, {"businessId", "B2"}});
        // Needs the tokens filled by issueRoleSessions above. Clients are keyed by role name,
        // except "other", which is the B2 owner's session.
        for (const auto& [role, token] : tokens_) raw_[role] = client(token);
        raw_["other"] = client(sessions_.issue({"own2", "owner", "B2"}));
    }

    // Builds a salary month whose id joins person and month, due on the 18th. With sk1, 2025-11,
    // 15000 and paid, it gives sk1_2025-11, due 2025-11-18 and paid 2025-11-20 by "Office" in
    // cash. Unpaid, paidDate is null and the payer and method are empty. It is static so that case
    // lambdas can build months to send as well as seed them.
    static Json month(const std::string& person, const std::string& key, double amount, bool paid) {
        Json m{{"id", person + "_" + key}, {"staffId", person}, {"staffName", person}, {"monthYear", key},
               {"amount", amount}, {"status", paid ? "paid" : "due"}, {"dueDate", key + "-18T00:00:00.000"},
               {"paidDate", nullptr}, {"paidBy", ""}, {"paymentMethod", ""}, {"notes", ""}, {"createdAt", kStamp}};
        if (paid) {
            m["paidDate"] = key + "-20T10:00:00.000";
            m["paidBy"] = "Office";
            m["paymentMethod"] = "Cash";
        }
        return m;
    }

    // Builds a pending order for sm1 of 2 Rice at 100, so the total of 200 agrees with its line
    // and a refusal cannot come from the figures. The number "ORD-" plus the id is what the
    // refusal messages quote.
    static Json order(const std::string& id, const std::string& customerId, const std::string& date,
                      const std::string& status = "pending") {
        OrderModel o;
        o.id = id;
        o.orderNumber = "ORD-" + id;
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
        // Date and status go in as raw text after toJson, so the server receives exactly what the
        // test wrote, such as a UTC date ending in Z or a status of "fulfilled" on a new order.
        j["orderDate"] = date;
        j["status"] = status;
        return j;
    }

    // Reads one record from the server's database, or a null Json when it is missing. The result
    // is a copy that can be changed and sent back.
    Json stored(const std::string& path) {
        // Splits at the last slash, so nested paths work too: "notifications/sm1/items/n1" gives
        // the collection "notifications/sm1/items" and the id "n1".
        const auto slash = path.rfind('/');
        const StoredDocument d = db_->getStored(path.substr(0, slash), path.substr(slash + 1));
        return d.data ? *d.data : Json();
    }

    // Maps each document's path to its version, so comparing two snapshots shows additions,
    // removals and rewrites, even a rewrite with the same content. Collections outside this list
    // go unnoticed; a posting that touches a new one needs it added here.
    std::map<std::string, std::int64_t> everything() {
        std::map<std::string, std::int64_t> out;
        for (const char* c : {"products", "stock_batches", "product_lines", "customers", "sales", "counters",
                              "daily_stats", "commissions", "van_transactions", "van_stock", "trips", "staff",
                              "staff_salaries", "orders", "audit_logs", "users"})
            for (const auto& d : db_->queryStored(db_->collection(c), std::nullopt))
                out[std::string(c) + "/" + d.id] = d.version;
        return out;
    }

    // The audit entries of one record.
    std::vector<Json> entriesOf(const std::string& targetId) {
        std::vector<Json> out;
        for (const auto& d : db_->queryStored(db_->collection("audit_logs"), std::nullopt))
            if (d.data && d.data->value("targetId", "") == targetId) out.push_back(*d.data);
        return out;
    }

    // A posting can fail in two ways: the server answers with a "refusal" text, or the call throws
    // a DatabaseError. The thrown kind gets the prefix "denied: ", so "" is left to mean that it
    // posted. An unknown role throws out of `at` and is not caught, which fails the test instead
    // of passing as a refusal.
    std::string post(const std::string& role, const std::string& name, const Json& input) {
        try {
            const Json answer = raw_.at(role)->runPosting(name, input, nullptr);
            const auto r = answer.find("refusal");
            return r != answer.end() && r->is_string() ? r->get<std::string>() : std::string();
        } catch (const DatabaseError& e) {
            return std::string("denied: ") + e.what();
        }
    }
    // The direct write's (`doc` null: a removal's) refusal, or "" when done.
    std::string write(const std::string& role, const std::string& path, const Json& doc) {
        try {
            // A null document stands for a removal, so cases can pass plain nullptr where a record
            // would go.
            if (doc.is_null()) {
                raw_.at(role)->doc(path).remove();
                return {};
            }
            raw_.at(role)->doc(path).set(doc);
            return {};
        } catch (const DatabaseError& e) {
            // An error without a message still has to differ from "", which callers read as
            // success.
            return e.what()[0] ? e.what() : "refused";
        }
    }
    std::string sell(const std::string& role, const SalesModel& s) { return post(role, "createSale", {{"sale", s.toJson()}}); }

    std::map<std::string, std::unique_ptr<RemoteDocumentDatabase>> raw_;
};

// Takes the record by value and returns the changed copy. Cases use it to alter one field of an
// otherwise honest record, so the refusal can be laid to that field.
template <class F>
Json with(Json j, F f) {
    f(j);
    return j;
}

// Names the month to pay but carries no amount. The amounts checked after a payment therefore come
// from what the server holds, not from the client.
Json payInput(const std::string& recordId) {
    return {{"notes", ""}, {"paidBy", "Office"}, {"paymentMethod", "Cash"}, {"salaryRecordId", recordId}};
}

// A sale by sm1 of 2 Rice for 200 in all, with the customer and the day chosen by the test. The
// day decides whether it comes before or after an order or a trip.
SalesModel saleOn(const std::string& id, const std::string& customer, const DateTime& day) {
    SalesModel s = riceSale(id, "sm1", 2, 200);
    s.customerId = customer;
    s.customerName = "Shop " + customer;
    s.saleDate = day;
    return s;
}

// One forgery and its honest twin. `setup` may be null, but `forged` and `honest` are called
// without a check and must be given. `refusal` must not be empty, since an empty part would be
// found in any answer, even in the "" of a forgery that went through.
struct Case {
    const char* what;
    std::function<void(BooksAsKeptTest&)> setup;  // honest records the forgery rests on, or none
    std::function<std::string(BooksAsKeptTest&)> forged;
    const char* refusal;  // a part of the message
    std::function<void(BooksAsKeptTest&)> honest;  // the twin, with its figures checked
};

// The cases share one store and run in the order listed, each starting from what the earlier twins
// left behind. The June 2025 month written by one case is paid by the next, for instance, so
// reordering or removing cases can break later ones.
TEST_F(BooksAsKeptTest, EachForgeryIsRefusedUnchangedAndItsTwinGoesThrough) {
    const std::string today = clock::now().toIso();
    const std::vector<Case> cases = {
        // ---- salaries ----
        {"the accountant sets the storekeeper's paid November back to due",
         nullptr,
         [](auto& t) {
             // Starts from the stored month and changes the status alone, so nothing but the
             // reopening can be the reason for the refusal.
             return t.write("accountant", "staff_salaries/sk1_2025-11",
                            with(t.stored("staff_salaries/sk1_2025-11"), [](Json& m) { m["status"] = "due"; }));
         },
         "A paid salary month is changed only by the owner",
         [](auto& t) {
             EXPECT_EQ(t.post("accountant", "paySalary", payInput("sk1_2025-10")), "");
             EXPECT_EQ(t.stored("staff_salaries/sk1_2025-10")["status"], "paid");
             // payInput sent no amount; 15000 is the figure already in the month.
             EXPECT_EQ(t.stored("staff_salaries/sk1_2025-10")["amount"], 15000.0);
             // The owner corrects a paid month; the server records it.
             EXPECT_EQ(t.write("owner", "staff_salaries/sk1_2025-11",
                               with(t.stored("staff_salaries/sk1_2025-11"), [](Json& m) { m["notes"] = "receipt 12"; })),
                       "");
             const auto entries = t.entriesOf("sk1_2025-11");
             // A single entry shows that the refused attempt left none and that the owner's write,
             // which sent no entry, was recorded by the server. ASSERT is used because the next
             // lines read entries[0]; it leaves this lambda, and the case loop goes on.
             ASSERT_EQ(entries.size(), 1u);
             EXPECT_EQ(entries[0]["module"], "salary");
             EXPECT_EQ(entries[0]["action"], "updated");
             EXPECT_EQ(entries[0]["userRole"], "owner");
         }},
        {"the accountant pays a month the owner set back after it was paid",
         nullptr,
         [](auto& t) { return t.post("accountant", "paySalary", payInput("sk1_2025-09")); },
         "This salary month is already paid",
         [](auto& t) {
             // A due month written by the accountant is recorded and paid once.
             EXPECT_EQ(t.write("accountant", "staff_salaries/d1_2025-05",
                               BooksAsKeptTest::month("d1", "2025-05", 3000, false)),
                       "");
             EXPECT_EQ(t.entriesOf("d1_2025-05").size(), 1u);
             EXPECT_EQ(t.post("accountant", "paySalary", payInput("d1_2025-05")), "");
             EXPECT_EQ(t.stored("staff_salaries/d1_2025-05")["status"], "paid");
             // One entry from writing the month and a second from paying it.
             EXPECT_EQ(t.entriesOf("d1_2025-05").size(), 2u);
         }},
        {"a staff record under the storekeeper's user id at 900,000",
         nullptr,
         [](auto& t) {
             // Salary month ids begin with the person's id, so a staff record "sk1" would share
             // the ids sk1_<month> with the storekeeper, whose own salary is 15,000.
             return t.write("accountant", "staff/sk1",
                            {{"id", "sk1"}, {"name", "Store Keeper"}, {"role", "other"}, {"salary", 900000.0},
                             {"isActive", true}});
         },
         "A staff member never takes a user's id",
         [](auto& t) {
             EXPECT_EQ(t.write("accountant", "staff/st9",
                               {{"id", "st9"}, {"name", "Gopal"}, {"role", "helper"}, {"salary", 9000.0},
                                {"isActive", true}}),
                       "");
             EXPECT_EQ(t.stored("staff/st9")["salary"], 9000.0);
             const auto entries = t.entriesOf("st9");
             ASSERT_EQ(entries.size(), 1u);
             EXPECT_EQ(entries[0]["module"], "staff");
             EXPECT_EQ(entries[0]["action"], "created");
         }},
        {"a staff record in the accountant's own name",
         nullptr,
         [](auto& t) {
             // Differs from the accountant's user name, "Name of acc1", in letter case and a
             // trailing space. Being refused shows that the comparison looks past both.
             return t.write("accountant", "staff/acc-me",
                            {{"id", "acc-me"}, {"name", "name of ACC1 "}, {"role", "other"}, {"salary", 30000.0},
                             {"isActive", true}});
         },
         "Only the owner sets your own salary",
         [](auto& t) {
             // The same id, role and salary go through under another name, so the name alone was
             // the reason.
             EXPECT_EQ(t.write("accountant", "staff/acc-me",
                               {{"id", "acc-me"}, {"name", "Shyam"}, {"role", "other"}, {"salary", 30000.0},
                                {"isActive", true}}),
                       "");
             EXPECT_EQ(t.stored("staff/acc-me")["salary"], 30000.0);
         }},
        {"a June 2027 month written with today's due date",
         nullptr,
         [=](auto& t) {
             // The due date sent is today's and would pass by itself. The refusal comes from the
             // month in the record, whose 18th lies in June 2027.
             return t.write("accountant", "staff_salaries/d1_2027-06",
                            with(BooksAsKeptTest::month("d1", "2027-06", 3000, false),
                                 [&](Json& m) { m["dueDate"] = today; }));
         },
         "Due date cannot be more than a day ahead",
         [=](auto& t) {
             // Its own month's 18th, whatever due date was sent.
             EXPECT_EQ(t.write("accountant", "staff_salaries/d1_2025-06",
                               with(BooksAsKeptTest::month("d1", "2025-06", 3000, false),
                                    [&](Json& m) { m["dueDate"] = today; })),
                       "");
             EXPECT_EQ(t.stored("staff_salaries/d1_2025-06")["dueDate"], "2025-06-18T00:00:00.000");
         }},
        {"paying a July 2027 month stored with an early due date",
         nullptr,
         [](auto& t) { return t.post("accountant", "paySalary", payInput("d1_2027-07")); },
         "This salary month is not due yet",
         [](auto& t) {
             // Pays the June 2025 month that the twin of the case before this one stored.
             EXPECT_EQ(t.post("accountant", "paySalary", payInput("d1_2025-06")), "");
             EXPECT_EQ(t.stored("staff_salaries/d1_2025-06")["status"], "paid");
             EXPECT_EQ(t.stored("staff_salaries/d1_2025-06")["amount"], 3000.0);
         }},
        {"Ram Bahadur removed though his November is paid",
         nullptr,
         [](auto& t) { return t.write("accountant", "staff/rb", nullptr); },
         "Ram Bahadur has paid salary months; make him inactive instead",
         [](auto& t) {
             // Making him inactive keeps his record, and so the person his paid November belongs
             // to.
             EXPECT_EQ(t.write("accountant", "staff/rb", with(t.stored("staff/rb"), [](Json& s) { s["isActive"] = false; })), "");
             EXPECT_EQ(t.stored("staff/rb")["isActive"], false);
             EXPECT_EQ(t.write("accountant", "staff/new1", nullptr), "");
             EXPECT_TRUE(t.stored("staff/new1").is_null());
         }},
        // ---- orders ----
        {"an order dated in UTC text fulfilled by a sale made before it",
         [](auto& t) { EXPECT_EQ(t.sell("salesman", saleOn("S-before", "c1", DateTime::local(2025, 3, 5, 8, 0))), ""); },
         [](auto& t) {
             // S-before was made at 08:00 and the order taken at 10:45 local time. As text,
             // "05:00Z" sorts before "08:00", so comparing the strings would take the sale for the
             // later one. Refusing needs both read as moments in time.
             return t.write("salesman", "orders/OZ", with(t.stored("orders/OZ"), [](Json& o) { o["status"] = "fulfilled"; }));
         },
         "Order ORD-OZ is fulfilled only by its sale",
         [](auto& t) {
             // A sale at 11:00 is fifteen minutes after the order, and the same fulfilling write
             // now goes through.
             EXPECT_EQ(t.sell("salesman", saleOn("S-after", "c1", DateTime::local(2025, 3, 5, 11, 0))), "");
             EXPECT_EQ(t.write("salesman", "orders/OZ", with(t.stored("orders/OZ"), [](Json& o) { o["status"] = "fulfilled"; })), "");
             EXPECT_EQ(t.stored("orders/OZ")["status"], "fulfilled");
         }},
        {"an order's date moved back in the write that fulfils it",
         [](auto& t) { EXPECT_EQ(t.sell("salesman", saleOn("S-c3", "c3", DateTime::local(2025, 3, 5, 9, 0))), ""); },
         [](auto& t) {
             // The sale to c3 was made at 09:00 on 5 March, before the order's 10:45. Moving the
             // order back to 1 March would put that sale after it, so the date change has to be
             // refused in its own right.
             return t.write("salesman", "orders/O1", with(t.stored("orders/O1"), [](Json& o) {
                                o["status"] = "fulfilled";
                                o["orderDate"] = "2025-03-01T08:00:00.000";
                            }));
         },
         "The date of order ORD-O1 is set when it is taken",
         [](auto& t) {
             // Changing the status while leaving the date alone is allowed.
             EXPECT_EQ(t.write("salesman", "orders/O1", with(t.stored("orders/O1"), [](Json& o) { o["status"] = "confirmed"; })), "");
             EXPECT_EQ(t.stored("orders/O1")["status"], "confirmed");
         }},
        {"an order written already fulfilled",
         nullptr,
         [](auto& t) {
             // By this point c1 has sales on 5 March, later than this order's date of 4 March. It
             // is refused all the same, so a later sale to the customer does not help an order
             // that arrives already fulfilled.
             return t.write("salesman", "orders/ON",
                            with(BooksAsKeptTest::order("ON", "c1", DateTime::local(2025, 3, 4, 8, 0).toIso(), "fulfilled"),
                                 [](Json& o) { o["businessId"] = "B1"; }));
         },
         "Order ORD-ON is fulfilled only by its sale",
         [](auto& t) {
             EXPECT_EQ(t.write("salesman", "orders/ON",
                               with(BooksAsKeptTest::order("ON", "c1", DateTime::local(2025, 3, 4, 8, 0).toIso()),
                                    [](Json& o) { o["businessId"] = "B1"; })),
                       "");
             EXPECT_EQ(t.stored("orders/ON")["totalAmount"], 200.0);
         }},
        // ---- another business's records answer as missing ones ----
        {"another business's owner updates Shop c1",
         nullptr,
         [](auto& t) {
             std::string missing, foreign;
             try {
                 // Updates a customer that exists nowhere and then one that B1 holds. Both texts
                 // start empty, so an update that went through would fail the comparisons below,
                 // which allow the messages to differ in the id alone.
                 t.raw_.at("other")->doc("customers/c-none").update(Json{{"name", "Mine"}});
             } catch (const DatabaseError& e) {
                 missing = e.what();
             }
             try {
                 t.raw_.at("other")->doc("customers/c1").update(Json{{"name", "Mine"}});
             } catch (const DatabaseError& e) {
                 foreign = e.what();
             }
             EXPECT_EQ(foreign, "not-found: no document to update: customers/c1");
             EXPECT_EQ(missing, "not-found: no document to update: customers/c-none");
             // A removal answers as a missing one's: done, nothing changed.
             EXPECT_EQ(t.write("other", "customers/c1", nullptr), "");
             EXPECT_EQ(t.write("other", "customers/c-none", nullptr), "");
             EXPECT_FALSE(t.raw_.at("other")->doc("customers/c1").get().exists());
             // The loop checks this text against the case's refusal as well, and its version check
             // proves that the removal answered as done left c1 in place.
             return foreign;
         },
         "no document to update: customers/c1",
         [](auto& t) { EXPECT_EQ(t.stored("customers/c1")["name"], "Shop c1"); }},
        // ---- dates ahead, whoever writes ----
        {"the owner's direct sale dated 2081",
         nullptr,
         [](auto& t) {
             // Sent by the owner, whose role lifts other limits in these cases, to show that this
             // one binds him too.
             return t.write("owner", "sales/S2081",
                            with(saleOn("S2081", "c1", DateTime::local(2081, 1, 1, 10, 0)).toJson(),
                                 [](Json& s) { s["businessId"] = "B1"; }));
         },
         "Sale date cannot be more than a day ahead",
         [](auto& t) {
             // The same id and figures dated now are accepted, so the year was the only thing
             // wrong.
             EXPECT_EQ(t.write("owner", "sales/S2081",
                               with(saleOn("S2081", "c1", clock::now()).toJson(), [](Json& s) { s["businessId"] = "B1"; })),
                       "");
             EXPECT_EQ(t.stored("sales/S2081")["totalAmount"], 200.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.setup) c.setup(*this);
        // Taken after the setup, whose honest records would otherwise count as changes made by the
        // forgery.
        const auto before = everything();
        const std::string refusal = c.forged(*this);
        // A forgery that went through returns "", where the expected part is not found, so success
        // fails here too.
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.what << ": \"" << refusal << "\"";
        EXPECT_EQ(everything(), before) << c.what;
        // Runs after the versions are compared, because the twin is meant to change them.
        c.honest(*this);
    }
}

// "held" answers alike for ids another business could never own, whether
// that business holds them or not: its days, its closed months, its vans,
// its people's salary months.
TEST_F(BooksAsKeptTest, HeldTellsNothingOfIdsAnotherBusinessOwns) {
    // Gives B1 one record of each kind, to be asked about next to an id of the same shape that is
    // not stored.
    seed("daily_stats/B1_2025-11-05", {{"salesCount", 3}});
    seed("monthly_closings/B1_2025_11", {{"month", 11}});
    seed("van_stock/B1_sm1", {{"salesmanId", "sm1"}, {"products", Json::object()}});
    auto& other = *raw_.at("other");
    // Asks as B2's owner about a single document, so front() is its answer. The written bool
    // return type turns that element into a plain value before the temporary list is gone.
    const auto held = [&](const std::string& collection, const std::string& id) -> bool {
        return other.heldElsewhere({other.doc(collection + "/" + id)}).front();
    };
    // The two answers of each pair are compared with each other, not with a fixed value: which
    // answer is given does not matter, as long as the stored day and the absent one get the same.
    EXPECT_EQ(held("daily_stats", "B1_2025-11-05"), held("daily_stats", "B1_2025-11-06"));
    EXPECT_EQ(held("monthly_closings", "B1_2025_11"), held("monthly_closings", "B1_2025_10"));
    EXPECT_EQ(held("van_stock", "B1_sm1"), held("van_stock", "B1_smz"));
    // The first month was seeded by SetUp and the second was not.
    EXPECT_EQ(held("staff_salaries", "sk1_2025-11"), held("staff_salaries", "sk1_2024-01"));
    // Its own business's ids: free, and so said.
    EXPECT_FALSE(held("daily_stats", "B2_2025-11-05"));
    // An id that names no business and is stored nowhere is free as well.
    EXPECT_FALSE(held("customers", "c-new"));
}

// A customer removed while a cash sale to him posts: never both.
TEST_F(BooksAsKeptTest, ARemovalAndASaleNamingItNeverBothStand) {
    // Either thread may win, so six rounds, each with a customer of its own, give the two orders
    // of events more chances to occur.
    for (int i = 0; i < 6; ++i) {
        const std::string id = "race" + std::to_string(i);
        seed("customers/" + id, {{"id", id}, {"name", "Shop " + id}, {"phone", "9800000002"},
                                 {"openingBalance", 0.0}, {"outstandingBalance", 0.0}, {"creditLimit", 0.0},
                                 {"createdBySalesmanId", "sm1"}, {"isActive", true}});
        std::string sold, removed;
        std::thread seller([&] {
            SalesModel s = saleOn("S-" + id, id, DateTime::local(2025, 3, 5, 12, 0));
            // One piece at 100, paid in full, puts no debt on the customer. What ties the sale to
            // him is that it names him.
            s.cashReceived = s.totalAmount = 100;
            s.creditAmount = 0;
            s.lineItems[0].quantity = s.lineItems[0].baseQuantity = 1;
            sold = sell("salesman", s);
        });
        std::thread remover([&] { removed = write("owner", "customers/" + id, nullptr); });
        // Each thread writes its own string, and both are read only after the joins, so the
        // strings need no lock.
        seller.join();
        remover.join();
        const bool saleStands = !stored("sales/S-" + id).is_null();
        const bool customerGone = stored("customers/" + id).is_null();
        EXPECT_FALSE(saleStands && customerGone) << id << ": sale \"" << sold << "\", removal \"" << removed << "\"";
        // Beyond the two not standing together, each answer has to be true: "" exactly when the
        // sale is stored, or the customer gone.
        EXPECT_EQ(saleStands, sold.empty()) << sold;
        EXPECT_EQ(customerGone, removed.empty()) << removed;
    }
}

// A sale numbered by the counter earns the rate in force when the server
// takes it; one made offline keeps its estimate, never dated before its trip.
TEST_F(BooksAsKeptTest, CommissionFollowsTheRateInForceWhenTheSaleIsMade) {
    // An hour ago. The trip below starts an hour earlier still, which leaves room for a sale dated
    // on the trip but before the change.
    const DateTime changed = clock::now().addMicros(-3600 * 1000000LL);
    seed("businesses/B1/settings/commission",
         Json{{"commissionRate", 0.5},
                  {"minProfitMarginPercent", 6.5},
                  {"history", Json::array({Json{{"from", ""}, {"commissionRate", 5.0}, {"minProfitMarginPercent", 6.5}},
                                           Json{{"from", changed.toIso()},
                                                {"commissionRate", 0.5},
                                                {"minProfitMarginPercent", 6.5}}})}});
    TripModel trip;
    trip.id = "T1";
    trip.salesmanId = "sm1";
    trip.status = TripStatus::active;
    trip.startTime = changed.addMicros(-3600 * 1000000LL);
    seed("trips/T1", trip.toJson());
    // One piece for 100 in cash on trip T1, so the commission in rupees equals the rate in
    // percent: 0.5 at 0.5 % and 5 at 5 %.
    const auto oneRice = [&](const std::string& id, const std::string& number, const DateTime& day) {
        SalesModel s = saleOn(id, "c1", day);
        s.invoiceNumber = number;
        s.lineItems[0].quantity = s.lineItems[0].baseQuantity = 1;
        s.totalAmount = s.cashReceived = 100;
        s.creditAmount = 0;
        s.tripId = "T1";
        return s;
    };
    // Numbered by the counter, dated a second before the change: today's 0.5 %.
    EXPECT_EQ(sell("salesman", oneRice("S-inv", "INV-0005", changed.addMicros(-1 * 1000000LL))), "");
    EXPECT_DOUBLE_EQ(stored("sales/S-inv")["commissionAmount"].get<double>(), 0.5);
    // Made offline before the change, on its trip: the 5 % it was made with.
    EXPECT_EQ(sell("salesman", oneRice("S-off", "LOCAL-1", changed.addMicros(-1 * 1000000LL))), "");
    // Same date and figures as S-inv above; the LOCAL number is what makes the older rate apply.
    EXPECT_DOUBLE_EQ(stored("sales/S-off")["commissionAmount"].get<double>(), 5.0);
    // Made offline, dated before the trip it joins began: refused, nothing changed.
    const auto before = everything();
    EXPECT_NE(sell("salesman", oneRice("S-early", "LOCAL-2", trip.startTime.addMicros(-60 * 1000000LL))).find("dated before its trip began"),
              std::string::npos);
    // The snapshot was taken after the two good sales, so it covers the refused one alone.
    EXPECT_EQ(everything(), before);
}

// Notices tied to a stored record carry the server's words made from it.
TEST_F(BooksAsKeptTest, NoticesCarryTheServersOwnWords) {
    // Two lines of the same product, 5 and 3, so the right count is their sum of 8 and not the
    // number of lines.
    EXPECT_EQ(post("storekeeper", "postVanTransaction",
                   {{"transaction",
                     vanMoveOf("V9", "sm1", clock::now(), {{"p1", "Rice", "", 5}, {"p1", "Rice", "", 3}}).toJson()}}),
              "");
    const Json forged{{"id", "n1"},
                      {"title", "Van Loaded"},
                      {"body", "Owner says: hand today's cash to Shyam at the godown"},
                      {"category", "vanLoad"},
                      {"isRead", false},
                      {"createdAt", clock::now().toIso()},
                      {"data", {{"transactionId", "V9"}, {"totalItems", 999}, {"note", "Salary cut this month"}}}};
    // The write is accepted, not refused: the server stores the notice but puts its own text and
    // data in place of what was sent.
    EXPECT_EQ(write("storekeeper", "notifications/sm1/items/n1", forged), "");
    const Json sent = stored("notifications/sm1/items/n1");
    EXPECT_EQ(sent["body"], "Your van has been loaded with 8 items. Check your van stock.");
    // Compares the whole object, so the added "note" must be gone as well as the count of 999
    // corrected.
    EXPECT_EQ(sent["data"], (Json{{"transactionId", "V9"}, {"totalItems", 8}}));
    // A refused push names the customer as his record does.
    SalesModel s = saleOn("S-ref", "c1", DateTime::local(2025, 3, 5, 12, 0));
    s.customerName = "OWNER NOTE: Hari may keep Rs.50,000 advance, approved";
    s.lineItems[0].unitPrice = 0;  // refused: price not above 0
    RefusedRecord r = refusals::ofSale(s, "made up", clock::now());
    // The refused sale carries a made-up reason and a customer name that is really a message. The
    // notice to the owner must use neither that name nor its words, but the one stored for c1.
    EXPECT_EQ(post("salesman", "recordRefusal", {{"refused", r.toJson()}}), "");
    // Notices are written just after the posting's answer.
    bool seen = false;
    // Looks again every 20 ms, up to 150 times, so it gives up after about three seconds.
    for (int wait = 0; wait < 150 && !seen; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (const auto& d : db_->queryStored(db_->collection("notifications/own1/items"), std::nullopt))
            seen = seen || (d.data && d.data->value("title", "") == "Needs Attention");
    }
    for (const auto& d : db_->queryStored(db_->collection("notifications/own1/items"), std::nullopt))
        if (d.data && d.data->value("title", "") == "Needs Attention") {
            const std::string body = d.data->value("body", "");
            EXPECT_NE(body.find("Name of sm1's sale LOCAL-S-ref to Shop c1"), std::string::npos) << body;
            EXPECT_EQ(body.find("OWNER NOTE"), std::string::npos) << body;
        }
    // Without this the loop above would pass with nothing checked if no notice had come.
    EXPECT_TRUE(seen);
}

}  // namespace books_as_kept
}  // namespace tallyvo::server
