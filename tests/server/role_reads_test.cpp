// What each role reads over the real server: one row per collection with
// each role's reach (all of the business, only his own, or refused), tried
// by every way a client reads (get, query, figures, transaction read, live
// query); other users as each role sees them; and each role's pages loading
// through the program's own services with that role's session.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>
#include <mutex>
#include <set>

#include "platform/device/connectivity.h"
#include "server_fixture.h"
#include "services/audit_service.h"
#include "services/data_test_support.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/staff_member_service.h"
#include "services/sync_service.h"
#include "services/truck_service.h"
#include "services/van_stock.h"

namespace tallyvo::server {
namespace role_reads {

using Code = DatabaseError::Code;

// How far a role reaches into a collection.
enum Reach {
    All,   // every document of the business
    His,   // only the salesman's own
    Some,  // not refused (which of them is another rule's)
    None,  // "permission-denied" on every read
};

// The cells of kReads are filled by position, so this field order is the column order of the
// table: owner, accountant, storekeeper, salesman.
struct ReadRow {
    const char* collection;
    Reach owner, accountant, storekeeper, salesman;
};

// Records that name their salesman get one of sm1's and one of sm2's.
const std::map<std::string, std::string> kSalesmanField = {
    {"customers", "createdBySalesmanId"}, {"orders", "assignedSalesmanId"}, {"sales", "salesmanId"},
    {"receipts", "salesmanId"},           {"trips", "salesmanId"},          {"van_transactions", "salesmanId"},
    {"commissions", "salesmanId"},        {"incentive_configs", "salesmanId"},  {"van_stock", "salesmanId"},
    {"sales_returns", "salesmanId"},
};

// The table drives both the seeding in SetUp and the expectations, so a new row is seeded and
// tried by itself. A row with His also needs an entry in kSalesmanField: without one its records
// are B1_a and B1_b, while the test would expect B1_sm1.
const ReadRow kReads[] = {
    {"products", All, All, All, All},
    {"customers", All, All, All, His},
    {"orders", All, All, All, His},
    {"routes", All, All, All, All},
    {"sales", All, All, All, His},
    {"van_transactions", All, All, All, His},
    {"van_stock", All, All, All, His},
    {"sales_returns", All, All, All, His},
    {"receipts", All, All, None, Some},
    {"trips", All, All, None, His},
    {"commissions", All, All, None, His},
    {"incentive_configs", All, None, None, His},
    {"purchases", All, All, All, None},
    {"stock_adjustments", All, All, All, None},
    // The product page's ledger reads a product's kept lines.
    {"product_lines", All, All, All, None},
    {"stock_counting_tasks", All, All, All, None},
    {"suppliers", All, All, None, None},
    {"supplier_payments", All, All, None, None},
    {"expenses", All, All, None, None},
    {"stock_batches", All, All, None, None},
    {"daily_stats", All, All, None, None},
    {"audit_logs", All, All, None, None},
    {"staff", All, All, None, None},
    {"staff_salaries", All, All, None, None},
    {"trucks", All, All, None, None},
    {"truck_trips", All, All, None, None},
    {"counters", All, All, None, None},
    {"monthly_closings", All, All, None, None},
};

// These strings go to reachOf, tokenOf and the issued sessions alike, so the spelling must be the
// same in each.
const char* const kRoles[] = {"owner", "accountant", "storekeeper", "salesman"};

// A role that matches none of the three names falls through to the salesman's column, so a
// misspelt role would be judged as a salesman.
Reach reachOf(const ReadRow& row, const std::string& role) {
    if (role == "owner") return row.owner;
    if (role == "accountant") return row.accountant;
    if (role == "storekeeper") return row.storekeeper;
    return row.salesman;
}

// Records are written through db_ and read back through clients that carry a role's token, so a
// difference between the two is what the server held back.
class RoleReadsTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // Each user gets a session and a users document with the same role and business. There are
        // two salesmen so that one can be shown not to reach the other's records.
        for (const auto& [uid, role] : std::map<std::string, std::string>{
                 {"own1", "owner"}, {"acc1", "accountant"}, {"sk1", "storekeeper"}, {"sm1", "salesman"},
                 {"sm2", "salesman"}}) {
            tokens_[uid] = sessions_.issue({uid, role, "B1"});
            // Phone, salary, address and staff code are all filled in, so that a field absent from
            // a reply was withheld and not merely unset. For own1 the phone is "98000own1".
            db_->doc("users/" + uid)
                .set({{"businessId", "B1"}, {"role", role}, {"name", "Name " + uid}, {"isActive", true},
                      {"phone", "98000" + uid}, {"salary", 25000}, {"address", "Street " + uid},
                      {"staffCode", "CODE" + uid}});
        }
        for (const ReadRow& row : kReads) {
            const std::string c = row.collection;
            const auto field = kSalesmanField.find(c);
            // The ids come from the same idsOf that later gives the expected list, so seeding and
            // expectation cannot drift apart.
            for (const auto& id : idsOf(c)) {
                Json data{{"businessId", "B1"}, {"amount", 10}};
                // The owner of a record is taken from its id: B1_sm2 goes to sm2 and B1_sm1 to
                // sm1. Collections without a salesman field skip this and carry just the business
                // and the amount.
                if (field != kSalesmanField.end()) data[field->second] = id.find("sm2") == std::string::npos ? "sm1" : "sm2";
                db_->doc(c + "/" + id).set(data);
            }
            // Another business's record is nobody's here.
            db_->doc(c + "/" + "B2_other").set({{"businessId", "B2"}, {"amount", 99}});
        }
    }

    // These are the ids of business B1 alone. B2_other is left out on purpose, so a listing that
    // lets it through differs from the expected set.
    static std::set<std::string> idsOf(const std::string& collection) {
        if (collection == "counters") return {"invoice_B1"};
        if (kSalesmanField.count(collection)) return {"B1_sm1", "B1_sm2"};
        return {"B1_a", "B1_b"};
    }
    // A set drops the order of the results, so the comparisons hold whatever order the server
    // lists in.
    static std::set<std::string> idsOf(const QuerySnapshot& s) {
        std::set<std::string> out;
        for (const auto& d : s.docs()) out.insert(d.id());
        return out;
    }
    // The salesman is always sm1, which is why His is checked against B1_sm1 further down.
    std::string tokenOf(const std::string& role) {
        return tokens_.at(role == "owner" ? "own1" : role == "accountant" ? "acc1" : role == "storekeeper" ? "sk1" : "sm1");
    }

    std::map<std::string, std::string> tokens_;
};

// Each pair of role and collection takes one of two paths: None must be refused by every way of
// reading and then moves on to the next row, while the other reaches compare each way of reading
// with the plain query.
TEST_F(RoleReadsTest, EachRoleReadsOnlyTheCollectionsItsPagesShowByEveryWayOfReading) {
    for (const char* role : kRoles) {
        auto c = client(tokenOf(role));
        for (const ReadRow& row : kReads) {
            const Reach reach = reachOf(row, role);
            const std::string path = row.collection;
            SCOPED_TRACE(path + " as " + role);
            const std::set<std::string> all = idsOf(path);
            // The set is sorted, so this is B1_sm1 where records name a salesman, B1_a elsewhere
            // and invoice_B1 for counters. For a salesman it is thus his own record.
            const std::string first = *all.begin();
            const auto query = c->collection(path);
            // Nothing is asked to be summed, so the figures come back as one entry whose count is
            // compared below.
            Aggregation count;

            if (reach == None) {
                // The refusal has to be an error. An empty list would look to a page like a
                // business without records.
                EXPECT_EQ(codeOf([&] { query.get(); }), Code::PermissionDenied);
                EXPECT_EQ(codeOf([&] { c->doc(path + "/" + first).get(); }), Code::PermissionDenied);
                EXPECT_EQ(codeOf([&] { query.aggregate(count); }), Code::PermissionDenied);
                // The read is refused inside the transaction body, and the error must come out of
                // runTransaction with its code kept.
                EXPECT_EQ(codeOf([&] { c->runTransaction([&](Transaction& t) { t.get(c->doc(path + "/" + first)); }); }),
                          Code::PermissionDenied);
                // Documents and lists are asked for in separate calls, so that a refusal of one
                // cannot hide that the other was let through.
                EXPECT_EQ(codeOf([&] { c->readTogether({c->doc(path + "/" + first)}, {}); }), Code::PermissionDenied);
                EXPECT_EQ(codeOf([&] { c->readTogether({}, {query}); }), Code::PermissionDenied);
                // The mutex guards what the live query's callbacks write while this thread polls.
                // These locals stand before the live handle, so they are destroyed after it and
                // outlast the callbacks that refer to them.
                std::mutex m;
                std::optional<Code> failed;
                bool delivered = false;
                // A live query has no return value to throw from, so its refusal arrives through
                // the second callback.
                auto live = query.snapshots(
                    [&](const QuerySnapshot&) {
                        std::lock_guard lock(m);
                        delivered = true;
                    },
                    [&](const DatabaseError& e) {
                        std::lock_guard lock(m);
                        failed = e.code();
                    });
                // The lock is taken anew at each poll and let go in between, so the callbacks can
                // get in. Holding it across the wait would keep them out until the time ran out.
                EXPECT_TRUE(eventually([&] {
                    std::lock_guard lock(m);
                    return failed.has_value();
                }));
                std::lock_guard lock(m);
                EXPECT_EQ(failed, std::optional<Code>(Code::PermissionDenied));
                // A refused listener must not have handed over a first snapshot before its error.
                EXPECT_FALSE(delivered);
                continue;
            }
            // For orders, the salesman is expected to get B1_sm1 alone, the storekeeper both
            // B1_sm1 and B1_sm2.
            const std::set<std::string> expected =
                reach == His ? std::set<std::string>{"B1_sm1"} : all;
            const std::set<std::string> listed = idsOf(query.get());
            // Some is the salesman's reach into receipts: which ones he gets is not judged here,
            // but the checks on the other business and on reading together still apply.
            if (reach != Some) {
                EXPECT_EQ(listed, expected);
            }
            EXPECT_FALSE(listed.count("B2_other"));
            const auto figures = query.aggregate(count);
            ASSERT_EQ(figures.size(), 1u);
            if (reach != Some) {
                // The count must follow the same limits as the list. For sales it is 1 for the
                // salesman and 2 for the owner; a 2 for the salesman would give away that other
                // records exist.
                EXPECT_EQ(figures[0].count, static_cast<std::int64_t>(expected.size()));
            }
            // Read together: the same documents and the same list, in the order asked.
            const auto together =
                c->readTogether({c->doc(path + "/B1_sm1"), c->doc(path + "/B2_other"), c->doc(path + "/" + first)},
                                {query, query});
            // Each document asked for keeps its place, found or not. Where a collection has no
            // B1_sm1 the first slot reads as missing; where it has one, the first and third slots
            // are the same document, and there are still three.
            ASSERT_EQ(together.docs.size(), 3u);
            ASSERT_EQ(together.queries.size(), 2u);
            // Compared with what the plain query listed and not with the expected set, so the
            // check also holds for Some.
            EXPECT_EQ(idsOf(together.queries[0]), listed);
            EXPECT_EQ(idsOf(together.queries[1]), listed);
            EXPECT_FALSE(together.docs[1].exists()) << "another business's reads as missing";
            // The id in the third slot shows that the missing document before it did not shift the
            // answers.
            EXPECT_EQ(together.docs[2].id(), first);
            if (reach == His) {
                EXPECT_TRUE(c->doc(path + "/B1_sm1").get().exists());
                // Inside a collection he may read, another's document is missing and not refused.
                // An error here would end the test, because nothing catches it.
                EXPECT_FALSE(c->doc(path + "/B1_sm2").get().exists()) << "another salesman's reads as missing";
                EXPECT_TRUE(together.docs[0].exists());
                EXPECT_FALSE(c->readTogether({c->doc(path + "/B1_sm2")}, {}).docs[0].exists());
            } else if (reach == All) {
                // Both ways of reading must give the same fields, not just the same ids.
                EXPECT_EQ(together.docs[2].data(), c->doc(path + "/" + first).get().data());
                EXPECT_TRUE(c->doc(path + "/" + first).get().exists());
                c->runTransaction([&](Transaction& t) { EXPECT_TRUE(t.get(c->doc(path + "/" + first)).exists()); });
            }
        }
    }
}

// Users are tested apart from kReads because here the limit lies on fields and not on whole
// documents: each role finds the same two salesmen but gets different parts of them.
TEST_F(RoleReadsTest, OfOtherUsersTheFieldRolesSeeWhoTheyAreAndTheOfficeTheirDetails) {
    for (const char* role : kRoles) {
        SCOPED_TRACE(role);
        auto c = client(tokenOf(role));
        // The role is a plain C string, so one side is made a std::string; comparing two pointers
        // would compare addresses and not text.
        const std::string me = role == std::string("owner") ? "own1"
                               : role == std::string("accountant") ? "acc1"
                               : role == std::string("storekeeper") ? "sk1"
                                                                     : "sm1";
        const bool office = role == std::string("owner") || role == std::string("accountant");
        // A user's own document comes with his phone whatever his role, but the staff code is
        // withheld even from its holder.
        const Json mine = c->doc("users/" + me).get().data();
        EXPECT_EQ(mine.value("phone", ""), "98000" + me) << "one's own document whole";
        EXPECT_FALSE(mine.contains("staffCode"));
        const QuerySnapshot users = c->collection("users").where("role", "==", "salesman").get();
        ASSERT_EQ(users.size(), 2u) << "salesmen are found by role";
        for (const auto& d : users.docs()) {
            // The salesman's own document is in this list and does show his phone, so it would
            // fail the checks for other people's documents. For him that leaves sm2.
            if (d.id() == me) continue;
            EXPECT_EQ(d.data().value("name", ""), "Name " + d.id());
            // The field itself must be absent for the field roles; an empty value under the same
            // key would fail.
            EXPECT_EQ(d.data().contains("phone"), office);
            EXPECT_EQ(d.data().contains("salary"), office);
            EXPECT_EQ(d.data().contains("address"), office);
            EXPECT_FALSE(d.data().contains("staffCode"));
        }
        // The same limits on a read by id: the storekeeper and the salesman get the accountant's
        // document without the salary.
        const Json other = c->doc("users/acc1").get().data();
        EXPECT_EQ(other.contains("salary"), office || me == "acc1");
        // Nor are they found by what the role does not see.
        const auto bySalary = [&] { c->collection("users").where("salary", ">", 1000).get(); };
        // A filter can give a value away without showing it, since a match on salary above 1000
        // says what the salary is like. So a role that does not see the field may not filter by
        // it.
        if (office) {
            // All five seeded users have a salary of 25000, so each of them matches.
            EXPECT_EQ(c->collection("users").where("salary", ">", 1000).get().size(), 5u);
        } else {
            EXPECT_EQ(codeOf(bySalary), Code::PermissionDenied);
        }
        // This runs for the owner and the accountant too: they see phones in the documents but
        // still may not search by one.
        EXPECT_EQ(codeOf([&] { c->collection("users").where("phone", "==", "98000own1").get(); }),
                  Code::PermissionDenied);
    }
}

// Each role's pages, through the services they call, over its own session in
// a business whose records are whole.
class RolePagesTest : public ServerTest {
protected:
    // The service is built on the db and session beside it. Members are destroyed from last to
    // first, so fs must stay last to go before what it was given.
    struct Device {
        std::unique_ptr<RemoteDocumentDatabase> db;
        testing::FakeSession session;
        std::unique_ptr<FirestoreService> fs;
    };

    void SetUp() override {
        ServerTest::SetUp();
        // The data is taken by value so the business can be stamped on it. Without that stamp a
        // record would not count as one of B1's.
        const auto seed = [&](const std::string& path, Json data) {
            data["businessId"] = "B1";
            db_->doc(path).set(data);
        };
        ProductModel p;
        p.id = "p1";
        p.name = "Rice";
        p.unit = "pcs";
        p.purchasePrice = 60;
        p.salesPrice = 100;
        p.godownStock = 500;
        p.vanStock = 40;
        seed("products/p1", p.toJson());
        // The one customer belongs to sm1, so he and the storekeeper both list one.
        seed("customers/c1", {{"id", "c1"}, {"name", "Shop One"}, {"phone", "9800000001"}, {"openingBalance", 0},
                              {"outstandingBalance", 200}, {"createdBySalesmanId", "sm1"}, {"isActive", true},
                              {"createdAt", "2025-01-01T00:00:00.000"}, {"updatedAt", "2025-01-01T00:00:00.000"}});
        // One sale for each salesman: an unfiltered list gives sm1 one and the storekeeper or the
        // accountant two. The 2 of S1 returns below as -2 in sm1's van.
        seed("sales/S1", riceSale("S1", "sm1", 2).toJson());
        seed("sales/S2", riceSale("S2", "sm2", 3).toJson());
        for (const auto& [uid, role] : std::map<std::string, UserRole>{{"own1", UserRole::owner},
                                                                       {"acc1", UserRole::accountant},
                                                                       {"sk1", UserRole::storekeeper},
                                                                       {"sm1", UserRole::salesman},
                                                                       {"sm2", UserRole::salesman}}) {
            // Phone and salary are set to real values so that an empty phone or a zero salary read
            // back by a client means it was withheld.
            UserModel u = testing::makeUser(uid, "B1", role, "Name " + uid);
            u.phone = "98000" + uid;
            u.salary = 20000;
            seed("users/" + uid, u.toJson());
            users_.emplace(uid, u);
            tokens_[uid] = sessions_.issue({uid, std::string(enumName(role)), "B1"});
        }
    }

    // The device is kept on the heap so that the session and db keep their addresses when it is
    // returned; the service was built on them. The token decides what the server allows, the fake
    // session is what the program believes about its user.
    std::unique_ptr<Device> device(const std::string& uid) {
        auto d = std::make_unique<Device>();
        d->db = client(tokens_.at(uid));
        d->session.setCurrentUser(users_.at(uid));
        d->session.setCachedBusinessId("B1");
        d->fs = std::make_unique<FirestoreService>(*d->db, d->session);
        return d;
    }

    std::map<std::string, UserModel> users_;
    std::map<std::string, std::string> tokens_;
};

// The test goes from what his pages need, through what they must not get, to a full
// synchronisation under the same session.
TEST_F(RolePagesTest, TheSalesmansPagesLoadAndSeeOnlyHisOwn) {
    auto d = device("sm1");
    FirestoreService& fs = *d->fs;
    SalesQuery mine;
    mine.salesmanId = "sm1";
    // Home, new sale, his customers, commissions, performance, van stock, trip close.
    EXPECT_EQ(fs.getSales(mine).size(), 1u);
    // No salesman is named in this call, so it is the server that leaves S2 out.
    EXPECT_EQ(fs.getSales().size(), 1u) << "the list holds only his sales";
    const auto customers = fs.getCustomers("sm1");
    EXPECT_EQ(customers.size(), 1u);
    // The calls checked just for not throwing show that the role is let through; their contents
    // are not judged.
    EXPECT_NO_THROW(fs.getCustomerBalances(customers));
    EXPECT_NO_THROW(fs.getIncentiveConfig("sm1", 3, 2025));
    EXPECT_NO_THROW(fs.getCommissions("sm1"));
    ReceiptQuery receipts;
    receipts.salesmanId = "sm1";
    EXPECT_NO_THROW(fs.getReceipts(receipts));
    EXPECT_NO_THROW(fs.getSalesReturns());
    EXPECT_NO_THROW(fs.getOrders());
    EXPECT_NO_THROW(fs.getActiveTrip("sm1"));
    TripQuery trips;
    trips.salesmanId = "sm1";
    EXPECT_NO_THROW(fs.getTrips(trips));
    EXPECT_NO_THROW(fs.getRoutes());
    EXPECT_NO_THROW(fs.getCommissionSettings());
    EXPECT_EQ(fs.getProducts().size(), 1u);
    EXPECT_NO_THROW(fs.getVanTransactions("sm1"));
    // Nothing loaded, so nothing in the van; his sale is counted once and kept.
    EXPECT_EQ(fs.getVanStock("sm1").size(), 0u);
    // SetUp seeds no van document, so this one was written by the getVanStock call just above, and
    // the order matters. It is read through db_: nothing loaded less 2 sold leaves p1 at -2,
    // though the page's list is empty.
    EXPECT_EQ(db_->doc("van_stock/B1_sm1").get().data()["products"], (Json{{"p1", -2}}));
    // This is an error, where a plain read of another salesman's van document reads as missing.
    EXPECT_EQ(codeOf([&] { fs.getVanStock("sm2"); }), Code::PermissionDenied) << "another salesman's van";
    EXPECT_EQ(codeOf([&] { d->db->doc("van_stock/B1_sm1").set({{"businessId", "B1"}, {"salesmanId", "sm1"}}); }),
              Code::PermissionDenied)
        << "only postings write his van";
    const auto salesmen = fs.getUsersByRole(UserRole::salesman);
    EXPECT_EQ(salesmen.size(), 2u);
    const auto owner = fs.getUserById("own1");
    // Stops here if the owner was not found, because the next lines look inside the result.
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->name, "Name own1");
    // The owner was stored with phone 98000own1 and salary 20000; the withheld fields arrive as
    // the model's empty text and zero.
    EXPECT_EQ(owner->phone, "") << "no other user's phone";
    EXPECT_EQ(owner->salary, 0) << "nor salary";
    // What no page of his shows.
    EXPECT_EQ(codeOf([&] { fs.getPurchasesOrThrow(); }), Code::PermissionDenied);
    EXPECT_EQ(codeOf([&] { fs.getExpenses(); }), Code::PermissionDenied);
    EXPECT_EQ(codeOf([&] { fs.getStockAdjustments(); }), Code::PermissionDenied);
    // SetUp stores no such day, so the refusal does not depend on the document being there.
    EXPECT_EQ(codeOf([&] { d->db->doc("daily_stats/B1_2025-03-05").get(); }), Code::PermissionDenied)
        << "the business's day figures";
    EXPECT_EQ(codeOf([&] { fs.getStockBatches("p1"); }), Code::PermissionDenied);
    AuditService audit(*d->db, d->session);
    EXPECT_EQ(codeOf([&] { audit.getLogs(50); }), Code::PermissionDenied);

    // His device synchronises what his pages read, and nothing refused stops it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The cache lives in the temporary directory, which is declared first and so is removed after
    // the cache is destroyed.
    LocalStorageService cache(dir.path().toStdString());
    cache.init();
    ServerConnectivity connectivity(*d->db);
    SyncService::Options options;
    options.interval = std::chrono::milliseconds(0);
    // Declared last, so it is destroyed before the cache, the connectivity and the service it was
    // given.
    SyncService sync(cache, fs, &connectivity, options);
    // Waits until the device is online and no run is under way, so that the forced one below
    // starts from rest.
    ASSERT_TRUE(eventually([&] { return sync.isOnline() && !sync.isSyncing(); }));
    EXPECT_TRUE(sync.forceSyncNow());
    // One sale of the two stored reaches the cache, so the synchronisation keeps to the same
    // limits as his pages.
    EXPECT_EQ(cache.getAllProducts().size(), 1u);
    EXPECT_EQ(cache.getAllSales().size(), 1u);
    EXPECT_EQ(cache.getAllCustomers().size(), 1u);
}

TEST_F(RolePagesTest, TheStorekeepersPagesLoad) {
    auto d = device("sk1");
    FirestoreService& fs = *d->fs;
    // Home, stock, product ledger, orders, van loading and return, adjustments, counting.
    EXPECT_EQ(fs.getProducts().size(), 1u);
    // Both salesmen's sales, as he is not narrowed to one of them.
    EXPECT_EQ(fs.getSales().size(), 2u);
    EXPECT_NO_THROW(fs.getPurchasesOrThrow());
    EXPECT_NO_THROW(fs.getSalesReturns());
    EXPECT_NO_THROW(fs.getStockAdjustments());
    EXPECT_NO_THROW(fs.getStockCountingTasksForUser("sk1"));
    EXPECT_NO_THROW(fs.getOrders());
    EXPECT_EQ(fs.getCustomers().size(), 1u);
    EXPECT_EQ(fs.getUsersByRole(UserRole::salesman).size(), 2u);
    SalesQuery his;
    his.salesmanId = "sm1";
    EXPECT_NO_THROW(fs.getVanTransactions("sm1"));
    EXPECT_NO_THROW(fs.getSales(his));
    // The storekeeper may open a van that sm1 was refused; it is empty because nothing was loaded.
    EXPECT_EQ(fs.getVanStock("sm2").size(), 0u);
    EXPECT_NO_THROW(fs.getRoutes());
    EXPECT_EQ(codeOf([&] { fs.getExpenses(); }), Code::PermissionDenied);
    EXPECT_EQ(codeOf([&] { fs.getReceipts(); }), Code::PermissionDenied);
    EXPECT_EQ(codeOf([&] { fs.getSuppliers(); }), Code::PermissionDenied);
    EXPECT_EQ(codeOf([&] { d->db->doc("daily_stats/B1_2025-03-05").get(); }), Code::PermissionDenied)
        << "the business's day figures";
    EXPECT_EQ(fs.getUserById("sm1")->phone, "");
}

// Most calls here check just that the accountant is let through; the counts and the salary show
// that his view is the whole business.
TEST_F(RolePagesTest, TheAccountantsPagesLoad) {
    auto d = device("acc1");
    FirestoreService& fs = *d->fs;
    EXPECT_NO_THROW(fs.getDashboardStats());
    EXPECT_NO_THROW(fs.getExpenses());
    EXPECT_NO_THROW(fs.getPurchasesOrThrow());
    EXPECT_NO_THROW(fs.getSuppliers());
    EXPECT_NO_THROW(fs.getSupplierPayments());
    EXPECT_NO_THROW(fs.getReceipts());
    EXPECT_NO_THROW(fs.getTrips());
    EXPECT_NO_THROW(fs.getStockBatches("p1"));
    EXPECT_EQ(fs.getSales().size(), 2u);
    AuditService audit(*d->db, d->session);
    EXPECT_NO_THROW(audit.getLogs(50));
    StaffMemberService staff(fs);
    EXPECT_NO_THROW(staff.getStaffMembers());
    TruckService trucks(fs);
    EXPECT_NO_THROW(trucks.getTrucks());
    const auto users = fs.getUsers();
    // The owner, the accountant, the storekeeper and both salesmen.
    EXPECT_EQ(users.size(), 5u);
    EXPECT_EQ(fs.getUserById("sm1")->salary, 20000) << "staff profiles show salaries";
    // Month closing is the owner's page; the accountant reads which months
    // are closed, to be warned before dating a record into one.
    EXPECT_NO_THROW(fs.getMonthlyClosings());
    // No closing is seeded, so March 2025 is open; the answer must come from a permitted read and
    // not from an error.
    EXPECT_FALSE(fs.isMonthClosed(DateTime::local(2025, 3, 5)));
}

}  // namespace role_reads
}  // namespace tallyvo::server
