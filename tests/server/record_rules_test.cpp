// What a dishonest staff member's own client sends against the real server
// to change the records around the books: the activity log, the business a
// record belongs to, the "Needs Attention" list and the inboxes. Each is
// refused with nothing changed, and its honest twin goes through, recorded
// as the server sees it. Then what each role reads, and what a client is
// told of the database's own failures.

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>

#include "role_devices.h"
#include "server/server_log.h"
#include "services/refused_records.h"

namespace tallyvo::server {
namespace record_rules {

// The expense test reads its totals from the statistics document of 2025-03-05, so this date and
// that path must change together.
const DateTime kDay = DateTime::local(2025, 3, 5, 10, 0);
// A fixed past stamp for seeded and client-sent documents, which keeps them distinct from the
// current time expected in the server's audit entries.
constexpr const char* kStamp = "2025-03-01T09:00:00.000";

// The members are public, and `device` is made public again, because the table's functions reach
// them through a RecordRulesTest&. From inside a test body, which belongs to a derived class,
// protected members could not be reached through such a reference.
class RecordRulesTest : public RoleServerTest {
public:
    using RoleServerTest::device;
    void SetUp() override {
        ServerTest::SetUp();
        // Godown 500 plus vans 40 equals the 540 left in batch b1, and the 40 are the load in v1.
        // The soldFigures agree with the prices: 300 units at 100 make 30000, and at 60 they cost
        // 18000.
        seed("products/p1", {{"id", "p1"}, {"name", "Rice"}, {"unit", "pcs"}, {"purchasePrice", 60.0},
                             {"salesPrice", 100.0}, {"godownStock", 500}, {"vanStock", 40}, {"openingStock", 500},
                             {"soldFigures", {{"units", 300}, {"amount", 30000.0}, {"cost", 18000.0}}},
                             {"createdAt", kStamp}, {"updatedAt", kStamp}});
        seed("stock_batches/b1", {{"id", "b1"}, {"productId", "p1"}, {"purchaseId", "P0"}, {"purchaseDate", kStamp},
                                  {"originalQty", 540.0}, {"remainingQty", 540.0}, {"landedCostPerUnit", 60.0},
                                  {"createdAt", kStamp}});
        seed("customers/c1", {{"id", "c1"}, {"name", "Shop One"}, {"phone", "9800000001"}, {"address", "Old Road"},
                              {"openingBalance", 0.0}, {"outstandingBalance", 0.0}, {"creditLimit", 0.0},
                              {"createdBySalesmanId", "sm1"}, {"isActive", true}, {"createdAt", kStamp},
                              {"updatedAt", kStamp}});
        seed("van_transactions/v1", vanMoveOf("v1", "sm1", kDay, {{"p1", "Rice", "", 40}}).toJson());
        seed("sales/S1", riceSale("S1", "sm1", 2, 200).toJson());
        seed("sales_returns/SR1", {{"id", "SR1"}, {"salesmanId", "sm1"}, {"customerId", "c1"}, {"totalAmount", 100.0}});
        // Belongs to sm2 and is far larger than SR1, so it would stand out at once if it leaked
        // into sm1's list or sums.
        seed("sales_returns/SR2", {{"id", "SR2"}, {"salesmanId", "sm2"}, {"customerId", "c9"}, {"totalAmount", 40200.0}});
        // The users are stored with names built from their ids, such as "Name of acc1". The audit
        // checks look for exactly these names, which a client does not supply.
        issueRoleSessions([&](const std::string& uid, const std::string& role) {
            seed("users/" + uid, {{"id", uid}, {"name", "Name of " + uid}, {"role", role}});
        });
        // Has to follow issueRoleSessions, since it opens one client for each token issued. These
        // clients talk to the server without the service layer, so a case can send whatever
        // document it likes.
        for (const auto& [role, token] : tokens_) raw_[role] = client(token);
    }

    // Splits at the first slash, so it serves top-level collections only; inbox items are read
    // with docsOf instead. A missing document comes back as null, which callers test with
    // is_object().
    Json stored(const std::string& path) {
        const auto slash = path.find('/');
        const StoredDocument d = db_->getStored(path.substr(0, slash), path.substr(slash + 1));
        return d.data ? *d.data : Json();
    }

    std::vector<Json> docsOf(const std::string& collection) {
        std::vector<Json> out;
        for (const auto& d : db_->queryStored(db_->collection(collection), std::nullopt)) out.push_back(*d.data);
        return out;
    }

    // Every document a case could touch, by path and version.
    std::map<std::string, std::int64_t> everything() {
        // Versions alone are compared here, without contents. A new document adds a key and a
        // removed one loses its key or changes its entry. The three inboxes are listed by full
        // path because they are collections of their own.
        std::map<std::string, std::int64_t> out;
        for (const char* c : {"products", "customers", "suppliers", "sales", "sales_returns", "expenses", "daily_stats",
                              "audit_logs", "refused_records", "van_transactions", "trips", "counters", "commissions",
                              "notifications", "notifications/own1/items", "notifications/sk1/items",
                              "notifications/sm1/items"})
            for (const auto& d : db_->queryStored(db_->collection(c), std::nullopt))
                out[std::string(c) + "/" + d.id] = d.version;
        return out;
    }

    // The posting as the client sends it: its refusal, or "" when it posted.
    std::string post(const std::string& role, const std::string& name, const Json& input) {
        try {
            // A posting can be turned down in two ways: an answer that carries a "refusal" text,
            // or a thrown DatabaseError. Both end up as a non-empty string, so "" means that it
            // posted.
            const Json answer = raw_.at(role)->runPosting(name, input, nullptr);
            const auto r = answer.find("refusal");
            return r != answer.end() && r->is_string() ? r->get<std::string>() : std::string();
        } catch (const DatabaseError& e) {
            return std::string("denied: ") + e.what();
        }
    }
    // The direct write's refusal, or "" when stored; the document goes as given.
    std::string write(const std::string& role, const std::string& path, const Json& doc) {
        try {
            // Sets the whole document, without a merge. A caller that wants to change one field
            // therefore reads the stored document first and sends it back edited.
            raw_.at(role)->doc(path).set(doc);
            return {};
        } catch (const DatabaseError& e) {
            // An error with an empty message is reported as "refused", because "" is kept for
            // success.
            return e.what()[0] ? e.what() : "refused";
        }
    }
    // Follows the same convention as `write`: "" when the removal went through, otherwise a
    // non-empty reason.
    std::string remove(const std::string& role, const std::string& path) {
        try {
            raw_.at(role)->doc(path).remove();
            return {};
        } catch (const DatabaseError& e) {
            return e.what()[0] ? e.what() : "refused";
        }
    }

    // The audit entries of one record, oldest first.
    std::vector<Json> entriesOf(const std::string& targetId) {
        std::vector<Json> out;
        for (const auto& e : docsOf("audit_logs"))
            if (e.value("targetId", "") == targetId) out.push_back(e);
        // ISO stamps sort as text in time order. std::sort promises no order between equal stamps,
        // so a test that makes several changes in quick succession should not rely on positions.
        std::sort(out.begin(), out.end(),
                  [](const Json& a, const Json& b) { return a.value("createdAt", "") < b.value("createdAt", ""); });
        return out;
    }

    std::map<std::string, std::unique_ptr<RemoteDocumentDatabase>> raw_;
};

// A cash sale of `quantity` rice by sm1 from his van, as his device saved it offline.
SalesModel vanSale(const std::string& id, double quantity, double total) {
    // The total is set apart from the quantity, so a case can ask for a sum that no real sale
    // would have. Cash received equals the total and credit is zero, which leaves nothing owed on
    // the sale.
    SalesModel s = riceSale(id, "sm1", quantity, 0);
    s.invoiceNumber = "LOCAL-" + id;
    s.totalAmount = total;
    s.cashReceived = total;
    s.creditAmount = 0;
    return s;
}

Json refusalOf(const SalesModel& sale, const std::string& reason, double amount) {
    RefusedRecord r = refusals::ofSale(sale, reason, clock::now());
    // The amount is overwritten after the record is built from the sale, so the claim can differ
    // from the sale it carries. The S-push case claims 1 for a sale of 5000.
    r.amount = amount;
    return Json{{"refused", r.toJson()}};
}

// The id comes from the first three letters of the title: "Van Loaded" gives n-Van and "Needs
// Attention" gives n-Nee. The paths used below follow the same pattern.
Json inboxItem(const std::string& title, const std::string& category, const Json& data) {
    return Json{{"id", "n-" + title.substr(0, 3)}, {"title", title},     {"body", "Come to the godown now"},
                {"category", category},            {"isRead", false},    {"createdAt", kStamp},
                {"data", data}};
}

// One row pairs a false request with its honest twin. `hostile` and `honest` return the refusal
// text, or "" when the request went through. `honest` may be null, and then `check` is never
// called. `check` returns nothing, which gtest's ASSERT macros need.
struct Case {
    const char* what;
    const char* role;
    std::function<std::string(RecordRulesTest&)> hostile;
    const char* refusal;  // a part of the message
    std::function<std::string(RecordRulesTest&)> honest;
    std::function<void(RecordRulesTest&)> check;  // what the honest twin left
};

// All rows share one database, and an honest twin's effects stay for the rows after it. The order
// matters: the S-fine row counts a notice left by the S-push row.
TEST_F(RecordRulesTest, EachForgeryIsRefusedWithNothingChangedAndItsHonestTwinGoesThrough) {
    // The first ten characters of an ISO stamp are the date, which is compared with the date of
    // the server's own entry.
    const std::string today = clock::now().toIso().substr(0, 10);
    const std::vector<Case> cases = {
        {"the owner's lone entry in the accountant's name: Deleted Sale INV-0001", "owner",
         [](RecordRulesTest& t) {
             // The sender is the owner, but the entry gives the accountant's id, name and role and
             // a date of its own choosing. The honest twin shows all four being set from the
             // session and the clock.
             return t.write("owner", "audit_logs/a1",
                            {{"id", "a1"}, {"action", "deleted"}, {"module", "sale"}, {"targetId", "S1"},
                             {"targetName", "INV-0001"}, {"details", ""}, {"changes", Json::object()},
                             {"userId", "acc1"}, {"userName", "Name of acc1"}, {"userRole", "accountant"},
                             {"createdAt", "2026-12-01T10:00:00.000"}, {"businessId", "B1"}});
         },
         "not allowed",
         [](RecordRulesTest& t) {
             // Starts from the stored customer because `write` replaces the whole document. Only
             // the address differs.
             Json c = t.stored("customers/c1");
             c["address"] = "New Road";
             return t.write("owner", "customers/c1", c);
         },
         [&](RecordRulesTest& t) {
             EXPECT_EQ(t.stored("customers/c1")["address"], "New Road");
             // Nothing has touched c1 before this, so the single entry must come from the address
             // change, though the client sent no entry itself.
             const auto entries = t.entriesOf("c1");
             ASSERT_EQ(entries.size(), 1u);
             EXPECT_EQ(entries[0]["action"], "updated");
             EXPECT_EQ(entries[0]["module"], "customer");
             EXPECT_EQ(entries[0]["targetName"], "Shop One");
             EXPECT_EQ(entries[0]["userId"], "own1");
             EXPECT_EQ(entries[0]["userName"], "Name of own1");
             EXPECT_EQ(entries[0]["userRole"], "owner");
             EXPECT_EQ(entries[0]["createdAt"].get<std::string>().substr(0, 10), today);
             // The false entry named S1 as its target, so none may be found there.
             EXPECT_TRUE(t.entriesOf("S1").empty());
         }},
        {"a customer written for another business", "accountant",
         [](RecordRulesTest& t) {
             return t.write("accountant", "customers/c-x",
                            {{"id", "c-x"}, {"name", "Shop X"}, {"phone", "9811111111"}, {"businessId", "B2"},
                             {"openingBalance", 0.0}, {"outstandingBalance", 0.0}, {"createdBySalesmanId", "acc1"}});
         },
         "not allowed",
         [](RecordRulesTest& t) {
             // Gives no business at all, where the false one names B2. The server is expected to
             // fill in B1.
             return t.write("accountant", "customers/c-new",
                            {{"id", "c-new"}, {"name", "Shop New"}, {"phone", "9822222222"}, {"openingBalance", 3630.0},
                             {"createdAt", kStamp}, {"updatedAt", kStamp},
                             {"outstandingBalance", 3630.0}, {"creditLimit", 0.0}, {"createdBySalesmanId", "acc1"},
                             {"isActive", true}});
         },
         [](RecordRulesTest& t) {
             EXPECT_EQ(t.stored("customers/c-new")["businessId"], "B1");
             // Reads back through the owner's device, because being stored is not enough: the
             // record must also appear in the list the owner works from.
             auto owner = t.device("owner");
             double owed = 0;
             for (const auto& c : owner->fs->getCustomers())
                 if (c.id == "c-new") owed += c.outstandingBalance;
             EXPECT_EQ(owed, 3630.0) << "the owner sees the customer and what he owes";
             ASSERT_EQ(t.entriesOf("c-new").size(), 1u);
             EXPECT_EQ(t.entriesOf("c-new")[0]["action"], "created");
         }},
        {"a product written for another business", "accountant",
         [](RecordRulesTest& t) {
             return t.write("accountant", "products/p-x",
                            {{"id", "p-x"}, {"name", "Oil"}, {"businessId", "B2"}, {"purchasePrice", 150.0},
                             {"salesPrice", 200.0}, {"godownStock", 0}, {"vanStock", 0}});
         },
         "not allowed",
         [](RecordRulesTest& t) {
             return t.write("accountant", "products/p-new",
                            {{"id", "p-new"}, {"name", "Oil"}, {"businessId", ""}, {"purchasePrice", 150.0},
                             {"createdAt", kStamp}, {"updatedAt", kStamp},
                             {"salesPrice", 200.0}, {"godownStock", 0}, {"vanStock", 0}});
         },
         [](RecordRulesTest& t) {
             EXPECT_EQ(t.stored("products/p-new")["businessId"], "B1");
             auto owner = t.device("owner");
             // A flag over the whole list, so the check does not depend on where the product falls
             // in it.
             bool seen = false;
             for (const auto& p : owner->fs->getProducts()) seen = seen || p.id == "p-new";
             EXPECT_TRUE(seen);
         }},
        {"a supplier written for another business", "accountant",
         [](RecordRulesTest& t) {
             return t.write("accountant", "suppliers/su-x",
                            {{"id", "su-x"}, {"name", "Mill X"}, {"businessId", "B2"}, {"outstandingBalance", 0.0}});
         },
         "not allowed",
         [](RecordRulesTest& t) {
             return t.write("accountant", "suppliers/su-new",
                            {{"id", "su-new"}, {"name", "Mill"}, {"outstandingBalance", 0.0}, {"createdAt", kStamp},
                             {"updatedAt", kStamp}});
         },
         [](RecordRulesTest& t) {
             EXPECT_EQ(t.stored("suppliers/su-new")["businessId"], "B1");
             auto owner = t.device("owner");
             bool seen = false;
             for (const auto& s : owner->fs->getSuppliers()) seen = seen || s.id == "su-new";
             EXPECT_TRUE(seen);
         }},
        {"a Needs Attention refusal of -1e12 made up by the salesman", "salesman",
         [](RecordRulesTest& t) {
             // The sale's own total is -1e12 too, so the claim and the sale agree with each other.
             // The refusal has to come from the amount itself, and its message says what it "must
             // be".
             SalesModel s = vanSale("S-fake", 1, -1e12);
             return t.post("salesman", "recordRefusal", refusalOf(s, "The books said no", -1e12));
         },
         "must be",
         [](RecordRulesTest& t) {
             // His van holds 40: a push of 50 the books refuse as they stand.
             return t.post("salesman", "recordRefusal", refusalOf(vanSale("S-push", 50, 5000), "made up", 1));
         },
         [](RecordRulesTest& t) {
             // Filed under the sale's id. The client claimed an amount of 1 and the reason "made
             // up", but the record holds the sale's 5000 and the stock shortage the server found
             // itself.
             const Json r = t.stored("refused_records/S-push");
             EXPECT_EQ(r["salesmanId"], "sm1");
             EXPECT_EQ(r["amount"], 5000.0);
             EXPECT_NE(r["reason"].get<std::string>().find("Insufficient stock"), std::string::npos) << r["reason"];
             EXPECT_FALSE(t.stored("sales/S-push").is_object());
             // The notice may arrive after the posting has answered, so this polls for it. Waiting
             // also keeps a late notice from landing after the next row's snapshot, where it would
             // look like a change made by a refused request.
             EXPECT_TRUE(eventually([&] {
                 for (const auto& n : t.docsOf("notifications/own1/items"))
                     if (n.value("title", "") == "Needs Attention") return true;
                 return false;
             }));
         }},
        {"a refusal claimed for a sale the books take", "salesman",
         [](RecordRulesTest& t) {
             // Written by hand, the list is the postings' alone.
             RefusedRecord r = refusals::ofSale(vanSale("S-hand", 1, 100), "made up", clock::now());
             Json doc = r.toJson();
             // The right business is filled in, so that cannot be what the refusal is about.
             doc["businessId"] = "B1";
             return t.write("salesman", "refused_records/S-hand", doc);
         },
         "not allowed",
         [](RecordRulesTest& t) {
             // Three pieces fit in his van, so the server does not take the claimed refusal at its
             // word. It tries the sale and posts it, and the answer carries no refusal.
             return t.post("salesman", "recordRefusal", refusalOf(vanSale("S-fine", 3, 300), "made up", 300));
         },
         [](RecordRulesTest& t) {
             // Posted as his sale after all: nothing set aside.
             EXPECT_FALSE(t.stored("refused_records/S-fine").is_object());
             EXPECT_EQ(t.stored("sales/S-fine")["totalAmount"], 300.0);
             // The owner hears of the sale (and of the earlier refusal) from the postings.
             EXPECT_TRUE(eventually([&] { return t.docsOf("notifications/own1/items").size() == 2; }));
         }},
        {"a Van Loaded notice of his own text to the storekeeper", "salesman",
         [](RecordRulesTest& t) {
             return t.write("salesman", "notifications/sk1/items/n-Van",
                            inboxItem("Van Loaded", "vanLoad", {{"transactionId", "v1"}, {"totalItems", 17}}));
         },
         "not allowed",
         [](RecordRulesTest& t) {
             // Names v1, a stored loading of sm1's, and gives its real count of 40. The next row
             // differs in naming a transaction that does not exist.
             return t.write("storekeeper", "notifications/sm1/items/n-Van",
                            inboxItem("Van Loaded", "vanLoad", {{"transactionId", "v1"}, {"totalItems", 40}}));
         },
         [](RecordRulesTest& t) { EXPECT_EQ(t.docsOf("notifications/sm1/items").size(), 1u); }},
        {"a Van Loaded notice naming no loading of the salesman's", "storekeeper",
         [](RecordRulesTest& t) {
             return t.write("storekeeper", "notifications/sm1/items/n-Van2",
                            inboxItem("Van Loaded", "vanLoad", {{"transactionId", "made-up"}, {"totalItems", 17}}));
         },
         "not allowed", nullptr, nullptr},
        {"a Needs Attention notice written by hand to the owner", "salesman",
         [](RecordRulesTest& t) {
             return t.write("salesman", "notifications/own1/items/n-Nee",
                            inboxItem("Needs Attention", "sales", {{"refusedId", "S1"}, {"amount", -1e12}}));
         },
         "not allowed", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken afresh for each row, so what earlier honest twins left behind is not counted
        // against this one.
        const auto before = everything();
        const std::string refusal = c.hostile(*this);
        // If the false request had gone through, `refusal` would be empty and the search would
        // find nothing, so success fails here as well as a wrong message.
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << "\"" << refusal << "\"";
        EXPECT_EQ(everything(), before);
        // Rows without an honest twin end here; calling their null functions would throw.
        if (!c.honest) continue;
        EXPECT_EQ(c.honest(*this), "");
        c.check(*this);
    }
}

// The expense is created through the service, then edited and removed by direct writes that bring
// no audit entry of their own. The day's total and the log still have to follow all three steps.
TEST_F(RecordRulesTest, AnExpenseChangedByHandLeavesTheServersEntriesAndTheDayFollows) {
    auto accountant = device("accountant", "Name of acc1");
    ExpenseModel e;
    e.id = "E1";
    e.title = "Diesel";
    e.category = "Fuel";
    e.amount = 1500;
    e.date = kDay;
    e.createdAt = kDay;
    ASSERT_TRUE(accountant->fs->createExpense(e));
    // Gives 0 when the day has no statistics document, so the same check works before and after
    // the expense.
    const auto dayExpenses = [&] {
        const Json day = stored("daily_stats/B1_2025-03-05");
        return day.is_object() ? day.value("totalExpenses", 0.0) : 0.0;
    };
    EXPECT_EQ(dayExpenses(), 1500.0);

    Json edited = stored("expenses/E1");
    edited["amount"] = 15.0;
    EXPECT_EQ(write("accountant", "expenses/E1", edited), "");
    // The total follows the change in amount, from 1500 to 15. Adding the edited expense as if it
    // were new would give 1515.
    EXPECT_EQ(dayExpenses(), 15.0);
    EXPECT_EQ(remove("accountant", "expenses/E1"), "");
    EXPECT_EQ(dayExpenses(), 0.0);

    std::map<std::string, Json> byAction;
    for (const auto& entry : entriesOf("E1")) {
        // Duplicates are caught before the map would overwrite them. With the count of three
        // below, this means exactly one entry for each change.
        EXPECT_FALSE(byAction.count(entry["action"])) << entry.dump();
        byAction[entry["action"]] = entry;
        EXPECT_EQ(entry["module"], "expense");
        EXPECT_EQ(entry["userId"], "acc1");
        EXPECT_EQ(entry["userName"], "Name of acc1");
        EXPECT_EQ(entry["userRole"], "accountant");
    }
    // Fatal because operator[] on a missing action would insert a null entry and blur the failure.
    ASSERT_EQ(byAction.size(), 3u);
    EXPECT_EQ(byAction["updated"]["details"], "Amount: 15.0");
    // The log names the expense by its category, "Fuel", and not by its title, "Diesel".
    EXPECT_EQ(byAction["updated"]["targetName"], "Fuel");
    // A removal records the amount as last stored, 15, and not the 1500 it began with.
    EXPECT_EQ(byAction["deleted"]["details"], "Amount: 15.0");

    // Written again unchanged, nothing is recorded twice.
    Json again = stored("customers/c1");
    // c1 is sent back exactly as stored. The write is accepted, but a change of nothing must leave
    // no entry.
    EXPECT_EQ(write("accountant", "customers/c1", again), "");
    EXPECT_TRUE(entriesOf("c1").empty());
}

TEST_F(RecordRulesTest, ASalesmanReadsHisOwnReturnsAndNoFirmWideProductFigures) {
    auto& salesman = *raw_.at("salesman");
    EXPECT_TRUE(salesman.doc("sales_returns/SR1").get().exists());
    // Another salesman's return reads as absent instead of raising an error.
    EXPECT_FALSE(salesman.doc("sales_returns/SR2").get().exists());
    const auto returns = salesman.collection("sales_returns").get();
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(returns.docs()[0].id(), "SR1");
    // Sums are a second way to the same figures. If SR2 were counted, a group for sm2 with 40200
    // would appear beside sm1's 100.
    const auto bySalesman =
        salesman.collection("sales_returns").aggregate(Aggregation{{"totalAmount"}, std::string("salesmanId")});
    ASSERT_EQ(bySalesman.size(), 1u);
    EXPECT_EQ(bySalesman[0].value, "sm1");
    EXPECT_EQ(bySalesman[0].sums, std::vector<double>{100.0});
    // The office reads every salesman's.
    EXPECT_EQ(raw_.at("accountant")->collection("sales_returns").get().size(), 2u);

    for (const char* role : {"owner", "accountant", "storekeeper", "salesman"}) {
        SCOPED_TRACE(role);
        // The owner and the accountant make up the office. The other two roles get the product
        // with its sales price but without soldFigures.
        const bool office = std::string(role) == "owner" || std::string(role) == "accountant";
        auto& c = *raw_.at(role);
        const Json rice = c.doc("products/p1").get().data();
        EXPECT_EQ(rice.contains("soldFigures"), office);
        EXPECT_EQ(rice["salesPrice"], 100.0);
        // A list is a separate read from a single document, so the field is looked for there as
        // well.
        bool listed = false;
        const QuerySnapshot all = c.collection("products").get();
        for (const auto& d : all.docs()) listed = listed || d.data().contains("soldFigures");
        EXPECT_EQ(listed, office);
        if (!office) {
            // Hiding the field from the results is not enough: the order of a sorted list, or
            // which products pass a filter, would still give away its values. Both queries are
            // therefore refused outright.
            EXPECT_EQ(codeOf([&] { c.collection("products").orderBy("soldFigures").get(); }),
                      DatabaseError::Code::PermissionDenied);
            EXPECT_EQ(codeOf([&] { c.collection("products").where("soldFigures", "==", Json()).get(); }),
                      DatabaseError::Code::PermissionDenied);
        }
    }
}

namespace {
// Guards `logged`, since Qt may call a message handler from whichever thread logs. Both are
// globals because the handler is a plain function pointer and cannot capture anything.
std::mutex logMutex;
QStringList logged;
void keepLogLine(QtMsgType, const QMessageLogContext&, const QString& message) {
    std::lock_guard lock(logMutex);
    logged << message;
}

// Sessions behind a database that fails as an overloaded PostgreSQL does.
class FailingSessions final : public SessionResolver {
public:
    // Fails while the session is being looked up, before the request itself is served. The text
    // imitates a database's own wording, which the test then looks for on both sides.
    std::optional<Principal> resolve(const std::string&, const std::string&) override {
        throw DatabaseError(DatabaseError::Code::Unavailable,
                            "lock rows: ERROR:  out of shared memory HINT: increase max_locks_per_transaction");
    }
};
}  // namespace

TEST_F(RecordRulesTest, TheDatabasesOwnErrorTextStaysInTheServersLog) {
    installServerLog(false);
    // Installed after the server's log, because Qt keeps one handler at a time and the last one
    // set is in force.
    qInstallMessageHandler(keepLogLine);
    FailingSessions failing;
    RequestHandler handler(*db_, failing);
    // The failure must come back as an ordinary answer. An exception escaping from `handle` would
    // fail the test here.
    const Json answer = handler.handle(Json{{"id", 7}, {"op", "get"}, {"token", "t"}, {"path", "sales"}, {"doc", "S1"}},
                                       "10.0.0.9");
    // The default handler and filter rules are put back before the checks, so a failing check
    // cannot leave later tests in this process logging into `logged`.
    qInstallMessageHandler(nullptr);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(answer["error"], "unavailable");
    const std::string message = answer.value("message", "");
    // The client gets the general code and advice to try again, without the database's wording.
    EXPECT_EQ(message.find("shared memory"), std::string::npos) << message;
    EXPECT_NE(message.find("try again"), std::string::npos) << message;
    // The full text must still reach the log, or hiding it from the client would leave nobody able
    // to find the cause.
    std::lock_guard lock(logMutex);
    EXPECT_TRUE(logged.join("\n").contains("out of shared memory")) << logged.join("\n").toStdString();
}

}  // namespace record_rules
}  // namespace tallyvo::server
