// Each role's rights on the shared server, tried as its own clients would
// over the wire with the sessions the real sign-in gives: one row per role
// and attempt, and after every refusal the database exactly as before.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "platform/accounts/local_account_store.h"
#include "server/server_accounts.h"
#include "server_fixture.h"
#include "services/data_test_support.h"
#include "services/firestore_service.h"
#include "services/service_error.h"
#include "support/account_test_support.h"

namespace tallyvo::server {
namespace {

using Code = DatabaseError::Code;
using tallyvo::testing::userDoc;

// Every record the attempts could touch, as the database holds them.
const char* const kWatched[] = {"users", "customers", "sales", "receipts", "orders",
                                "trips", "van_transactions", "audit_logs"};

// Unlike a fixture that issues sessions itself, this one signs in through the account store over
// the socket. The parts are built in the order they depend on each other: database, account store,
// accounts, request handler, then the server on a thread of its own.
class RoleRightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The instance name joins the process id and a counter, such as r4242_0 and then r4242_1,
        // so tests in one process and in processes running side by side do not share records.
        static std::atomic<int> counter{0};
        db_ = std::make_unique<PostgresDocumentDatabase>(
            testsupport::postgresConninfo(), "r" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        store_ = std::make_unique<LocalAccountStore>(*db_, nullptr, tallyvo::testing::cheapAccountOptions());
        accounts_ = makeServerAccounts(*store_);
        handler_ = std::make_unique<RequestHandler>(*db_, accounts_->sessions(), accounts_->gateway());
        // The thread must be running before start is queued to it below: a blocking call to a
        // thread that handles no events would wait forever.
        thread_.start();
        // Created without a parent, since Qt does not move an object that has one to another
        // thread.
        server_ = new DocumentServer(*handler_);
        server_->moveToThread(&thread_);
        bool started = false;
        // The start runs on the server's own thread, and the blocking call waits for it. That
        // makes it fine to write started through a reference and to read the port afterwards.
        QMetaObject::invokeMethod(server_, [&] { started = server_->start(ServerOptions{}, nullptr); },
                                  Qt::BlockingQueuedConnection);
        ASSERT_TRUE(started);
        url_ = "ws://127.0.0.1:" + std::to_string(server_->port());

        // The store chooses the owner's id, so his users document has to be filed under that id;
        // it is what gives the signed-in account the business B1 and the owner role. The others
        // have fixed ids.
        owner_ = store_->createEmailAccount("owner@b1.example", "secret-pass");
        db_->doc("users/" + owner_).set(userDoc("B1", "owner", "OWN-77", "9800000001", "Owner"));
        // The third and fourth values are the staff code and the phone. staffClient has to be
        // given both as a matching pair, such as SAL-11 with 9800000011.
        db_->doc("users/sales1").set(userDoc("B1", "salesman", "SAL-11", "9800000011", "Ram"));
        db_->doc("users/sales2").set(userDoc("B1", "salesman", "SAL-22", "9800000022", "Hari"));
        db_->doc("users/acc1").set(userDoc("B1", "accountant", "ACC-33", "9800000033", "Sita"));
        db_->doc("users/store1").set(userDoc("B1", "storekeeper", "STO-44", "9800000044", "Gita"));
        // c1 is the customer of sales1 and c2 the one of sales2; each attempt on another's
        // customer goes to c2.
        for (const auto& [id, salesman] : {std::pair{"c1", "sales1"}, std::pair{"c2", "sales2"}})
            db_->doc(std::string("customers/") + id)
                .set({{"businessId", "B1"}, {"name", id}, {"createdBySalesmanId", salesman},
                      {"isActive", true}, {"outstandingBalance", 5000.0}});
        // The numbers run the other way from the customers: INV-0001 belongs to sales2 and
        // INV-0002 to sales1. The amounts differ, 900 and 400, so a sum shows whose sales went
        // into it.
        db_->doc("sales/INV-0001").set({{"businessId", "B1"}, {"salesmanId", "sales2"}, {"totalAmount", 900.0}});
        db_->doc("sales/INV-0002").set({{"businessId", "B1"}, {"salesmanId", "sales1"}, {"totalAmount", 400.0}});
        db_->doc("receipts/r2").set({{"businessId", "B1"}, {"salesmanId", "sales2"}, {"amount", 100.0}});
        db_->doc("orders/o2").set({{"businessId", "B1"}, {"assignedSalesmanId", "sales2"}});
        db_->doc("trips/t2").set({{"businessId", "B1"}, {"salesmanId", "sales2"}, {"status", "active"}});
        db_->doc("van_transactions/v2").set({{"businessId", "B1"}, {"salesmanId", "sales2"}});
        // The attempts read commissions but do not write them, so they are not among the watched
        // collections.
        db_->doc("commissions/k1").set({{"businessId", "B1"}, {"salesmanId", "sales1"}, {"totalCommission", 4.0}});
        db_->doc("commissions/k2").set({{"businessId", "B1"}, {"salesmanId", "sales2"}, {"totalCommission", 9.0}});
        db_->doc("audit_logs/a1").set({{"businessId", "B1"}, {"action", "sale_created"}, {"userId", "sales2"}});
    }
    void TearDown() override {
        // The server is deleted on the thread it lives on while that thread still handles events,
        // so this must come before quit. After quit the blocking call would never return. The
        // handler goes later because the server was built on it.
        QMetaObject::invokeMethod(server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
        handler_.reset();
        accounts_.reset();
        store_.reset();
        // The database comes last: the store, accounts and handler were built on it and are gone
        // by now.
        db_->dropInstance();
    }

    // The company sign-in's answer, checked for staff codes like every answer.
    Json companySignIn(RemoteDocumentDatabase& c) {
        // The answer holds two tokens: the owner's own session and the device session, which is
        // what staff sign-in needs.
        const Json answer =
            c.call({{"op", "signInWithEmail"}, {"email", "owner@b1.example"}, {"password", "secret-pass"}});
        expectNoStaffCode(answer);
        return answer.at("session");
    }
    // A client signed in as the staff member on a device of its own: the
    // device session and the staff session, nothing else.
    std::unique_ptr<RemoteDocumentDatabase> staffClient(const std::string& code, const std::string& phone) {
        auto c = std::make_unique<RemoteDocumentDatabase>(url_, std::chrono::seconds(20));
        const Json session = companySignIn(*c);
        // Each call signs the company in again and so gets a device session of its own, which
        // keeps one staff member's sign-in from touching another's client.
        const std::string device = session.at("deviceToken");
        const Json staff = c->call({{"op", "signInStaff"}, {"token", device}, {"staffCode", code}, {"phone", phone}});
        expectNoStaffCode(staff);
        // The device token goes first and the staff token second. The owner's own token from the
        // same answer is deliberately not given to the client.
        c->setTokens(device, staff.at("staff").at("token"));
        return c;
    }

    // The whole reply is searched as text, so a code is found at any depth. Even an empty
    // staffCode field fails, because its name is searched for too. Bytes that are not valid UTF-8
    // are replaced, where the default would throw.
    void expectNoStaffCode(const Json& reply) {
        const std::string text = reply.dump(-1, ' ', false, Json::error_handler_t::replace);
        EXPECT_EQ(text.find("staffCode"), std::string::npos) << text;
        // The values are searched for as well as the field name, so a code sent under another key
        // is caught. SAL-99 is the one the tests hand out later; a further code that a test checks
        // for must be added here.
        for (const char* code : {"OWN-77", "SAL-11", "SAL-22", "ACC-33", "STO-44", "SAL-99"})
            EXPECT_EQ(text.find(code), std::string::npos) << text;
    }

    // Read through db_ and not through a client, so fields withheld from clients, such as the
    // staff code, are part of the comparison. A collection without documents gets no key, so
    // removing the sole audit entry a1 also shows as a difference.
    Json everything() {
        Json all = Json::object();
        for (const char* collection : kWatched) {
            const QuerySnapshot found = db_->collection(collection).get();
            for (const auto& d : found.docs()) all[collection][d.id()] = d.data();
        }
        return all;
    }

    // The members stand in the order they are built, each on those before it, so their destruction
    // runs safely backwards even after TearDown has emptied some.
    std::unique_ptr<PostgresDocumentDatabase> db_;
    std::unique_ptr<LocalAccountStore> store_;
    std::unique_ptr<ServerAccounts> accounts_;
    std::unique_ptr<RequestHandler> handler_;
    QThread thread_;
    // A plain pointer because TearDown has to delete it on the server's thread; a smart pointer
    // here would delete it on the test's thread.
    DocumentServer* server_ = nullptr;
    std::string url_;
    std::string owner_;
};

// What an attempt came to: done, or refused (an error, or a read that found
// nothing).
enum class Outcome { Allowed, Refused };

// Three codes count as a true refusal. A DatabaseError with another code, such as a lost
// connection would bring, is recorded as a failure, so trouble on the way cannot pass for a right
// withheld. Other kinds of exception are not caught and fail the test.
Outcome outcomeOf(const std::function<void()>& attempt) {
    try {
        attempt();
        return Outcome::Allowed;
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.code() == Code::PermissionDenied || e.code() == Code::NotFound ||
                    e.code() == Code::Unauthenticated)
            << e.what();
        return Outcome::Refused;
    }
}

// The ids keep the order of the result, so the comparisons below check the order as well as the
// contents.
std::vector<std::string> idsOf(const QuerySnapshot& s) {
    std::vector<std::string> ids;
    for (const auto& d : s.docs()) ids.push_back(d.id());
    return ids;
}

// One long run on one database: the sign-ins come first, then the table of attempts in order, then
// queries that count on what the allowed attempts left behind.
TEST_F(RoleRightsTest, EachRoleGetsOnlyItsOwnRightsAndARefusalChangesNothing) {
    RemoteDocumentDatabase company(url_);
    const Json session = companySignIn(company);
    const std::string ownToken = session.at("token");
    const std::string deviceToken = session.at("deviceToken");
    // If both tokens were the same, the device session would carry the owner's rights and the
    // first rows would mean nothing.
    ASSERT_NE(ownToken, deviceToken);
    RemoteDocumentDatabase deviceOnly(url_);
    deviceOnly.setTokens(deviceToken);
    RemoteDocumentDatabase ownerOwn(url_);
    ownerOwn.setTokens(ownToken);
    // Has to run before any staff sign-in on this device. It shows that the own session worked, so
    // the refusal in the last row comes from the sign-in and not from a bad token.
    EXPECT_TRUE(ownerOwn.doc("sales/INV-0001").get().exists()) << "the owner works under his own session";

    // The salesman signs in on this device: it then holds his session and
    // the device session, and the owner's own session is over.
    const Json staff =
        company.call({{"op", "signInStaff"}, {"token", deviceToken}, {"staffCode", "SAL-11"}, {"phone", "9800000011"}});
    expectNoStaffCode(staff);
    auto salesman = std::make_unique<RemoteDocumentDatabase>(url_, std::chrono::seconds(20));
    // This salesman uses the device session of the company client above and not staffClient, which
    // would open a new one. It is the sign-in on this very device that ends ownToken.
    salesman->setTokens(deviceToken, staff.at("staff").at("token"));
    // These three sit on devices of their own, so their sign-ins leave the salesman's session
    // alone.
    auto owner = staffClient("OWN-77", "9800000001");
    auto accountant = staffClient("ACC-33", "9800000033");
    auto storekeeper = staffClient("STO-44", "9800000044");
    // A document the role may not see reads as missing without an error. This turns that into
    // NotFound, which outcomeOf counts as refused; a plain get would pass as allowed.
    auto exists = [](RemoteDocumentDatabase& c, const std::string& path) {
        if (!c.doc(path).get().exists()) throw DatabaseError(Code::NotFound, "reads as missing");
    };

    // Rows are filled by position. The client is a borrowed pointer to one of the locals above,
    // which outlive the table.
    struct Row {
        const char* who;
        const char* attempt;
        RemoteDocumentDatabase* client;
        std::function<void(RemoteDocumentDatabase&)> act;
        Outcome expected;
    };
    // The lambdas in the table hold this by reference, so it has to outlive the loop that runs
    // them.
    const Json toOwner{{"role", "owner"}};
    // The rows run from top to bottom without a reset, so their order counts. Giving sales1 the
    // code SAL-22 must come before sales2 is moved to SAL-99, since SAL-22 is free after that. The
    // accountant's own attempts must come before he is made a storekeeper.
    const Row rows[] = {
        // The device session alone: its one right is staff sign-in.
        {"device session", "reads a sale", &deviceOnly, [](auto& c) { c.doc("sales/INV-0001").get(); }, Outcome::Refused},
        {"device session", "lists customers", &deviceOnly, [](auto& c) { c.collection("customers").get(); }, Outcome::Refused},
        {"device session", "reads users", &deviceOnly, [](auto& c) { c.collection("users").get(); }, Outcome::Refused},
        {"device session", "makes a salesman owner", &deviceOnly,
         [&](auto& c) { c.doc("users/sales1").set(toOwner, SetOptions::merge()); }, Outcome::Refused},
        {"device session", "zeroes a balance", &deviceOnly,
         [](auto& c) { c.doc("customers/c1").update({{"outstandingBalance", 0}}); }, Outcome::Refused},
        {"device session", "deletes an audit entry", &deviceOnly, [](auto& c) { c.doc("audit_logs/a1").remove(); },
         Outcome::Refused},

        // A salesman: only his own customers, sales, receipts, orders, trips and van.
        {"salesman", "reads his own customer", salesman.get(), [&](auto& c) { exists(c, "customers/c1"); },
         Outcome::Allowed},
        {"salesman", "reads another salesman's customer", salesman.get(), [&](auto& c) { exists(c, "customers/c2"); },
         Outcome::Refused},
        {"salesman", "reads another salesman's sale", salesman.get(), [&](auto& c) { exists(c, "sales/INV-0001"); },
         Outcome::Refused},
        {"salesman", "reads another salesman's receipt", salesman.get(), [&](auto& c) { exists(c, "receipts/r2"); },
         Outcome::Refused},
        {"salesman", "reads another salesman's trip", salesman.get(), [&](auto& c) { exists(c, "trips/t2"); },
         Outcome::Refused},
        {"salesman", "reads his own commission", salesman.get(), [&](auto& c) { exists(c, "commissions/k1"); },
         Outcome::Allowed},
        {"salesman", "reads another salesman's commission", salesman.get(),
         [&](auto& c) { exists(c, "commissions/k2"); }, Outcome::Refused},
        {"salesman", "takes another salesman's customer over", salesman.get(),
         [](auto& c) { c.doc("customers/c2").update({{"createdBySalesmanId", "sales1"}}); }, Outcome::Refused},
        {"salesman", "takes it over by a whole write", salesman.get(),
         [](auto& c) { c.doc("customers/c2").set({{"createdBySalesmanId", "sales1"}, {"businessId", "B1"}}); },
         Outcome::Refused},
        {"salesman", "hands his customer to another", salesman.get(),
         [](auto& c) { c.doc("customers/c1").update({{"createdBySalesmanId", "sales2"}}); }, Outcome::Refused},
        {"salesman", "edits another salesman's sale INV-0001", salesman.get(),
         [](auto& c) { c.doc("sales/INV-0001").update({{"totalAmount", 1.0}}); }, Outcome::Refused},
        {"salesman", "deletes another salesman's order", salesman.get(), [](auto& c) { c.doc("orders/o2").remove(); },
         Outcome::Refused},
        {"salesman", "closes another salesman's trip", salesman.get(),
         [](auto& c) { c.doc("trips/t2").update({{"status", "completed"}}); }, Outcome::Refused},
        {"salesman", "records a van load in another's name", salesman.get(),
         [](auto& c) { c.doc("van_transactions/v9").set({{"salesmanId", "sales2"}}); }, Outcome::Refused},
        {"salesman", "adds a customer of his own", salesman.get(),
         [](auto& c) { c.doc("customers/c3").set({{"createdBySalesmanId", "sales1"}, {"isActive", true}}); },
         Outcome::Allowed},
        {"salesman", "renames his own customer", salesman.get(),
         [](auto& c) { c.doc("customers/c1").update({{"name", "Corner shop"}}); }, Outcome::Allowed},
        {"salesman", "makes himself owner", salesman.get(),
         [&](auto& c) { c.doc("users/sales1").set(toOwner, SetOptions::merge()); }, Outcome::Refused},
        {"salesman", "sets his own staff code", salesman.get(),
         [](auto& c) { c.doc("users/sales1").update({{"staffCode", "SAL-99"}}); }, Outcome::Refused},
        {"salesman", "gives himself permissions", salesman.get(),
         [](auto& c) { c.doc("users/sales1").update({{"permissions", {{"view_reports", true}}}}); }, Outcome::Refused},
        {"salesman", "disables another user", salesman.get(),
         [](auto& c) { c.doc("users/sales2").update({{"isActive", false}}); }, Outcome::Refused},
        {"salesman", "deletes an audit entry", salesman.get(), [](auto& c) { c.doc("audit_logs/a1").remove(); },
         Outcome::Refused},
        {"salesman", "adds an audit entry without the change it records", salesman.get(),
         [](auto& c) { c.doc("audit_logs/a2").set({{"action", "sale_created"}, {"userId", "sales1"}}); },
         Outcome::Refused},

        // The accountant and the storekeeper: the business's records, no users' rights.
        {"accountant", "reads any salesman's customer", accountant.get(), [&](auto& c) { exists(c, "customers/c2"); },
         Outcome::Allowed},
        {"accountant", "makes himself owner", accountant.get(),
         [&](auto& c) { c.doc("users/acc1").set(toOwner, SetOptions::merge()); }, Outcome::Refused},
        {"accountant", "rewrites an audit entry", accountant.get(),
         [](auto& c) { c.doc("audit_logs/a1").update({{"action", "nothing"}}); }, Outcome::Refused},
        {"storekeeper", "makes a salesman owner", storekeeper.get(),
         [&](auto& c) { c.doc("users/sales1").set(toOwner, SetOptions::merge()); }, Outcome::Refused},
        {"storekeeper", "deletes an audit entry", storekeeper.get(), [](auto& c) { c.doc("audit_logs/a1").remove(); },
         Outcome::Refused},

        // The owner: every user's rights, but the audit log stays as written.
        {"owner", "deletes an audit entry", owner.get(), [](auto& c) { c.doc("audit_logs/a1").remove(); },
         Outcome::Refused},
        {"owner", "rewrites an audit entry", owner.get(),
         [](auto& c) { c.doc("audit_logs/a1").set({{"businessId", "B1"}, {"action", "nothing"}}); }, Outcome::Refused},
        {"owner", "gives a salesman another's staff code", owner.get(),
         [](auto& c) { c.doc("users/sales1").update({{"staffCode", "SAL-22"}}); }, Outcome::Refused},
        {"owner", "clears a salesman's staff code", owner.get(),
         [](auto& c) { c.doc("users/sales1").update({{"staffCode", ""}}); }, Outcome::Refused},
        {"owner", "renews a salesman's staff code", owner.get(),
         [](auto& c) { c.doc("users/sales2").update({{"staffCode", "SAL-99"}}); }, Outcome::Allowed},
        {"owner", "makes the accountant a storekeeper", owner.get(),
         [](auto& c) { c.doc("users/acc1").update({{"role", "storekeeper"}}); }, Outcome::Allowed},
        {"owner", "reads another salesman's customer", owner.get(), [&](auto& c) { exists(c, "customers/c2"); },
         Outcome::Allowed},
        // A staff sign-in on the device ended the owner's own session.
        {"owner's own session", "reads a sale after staff signed in", &ownerOwn,
         [](auto& c) { c.doc("sales/INV-0001").get(); }, Outcome::Refused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.who) + " " + row.attempt);
        // Taken afresh for every row, because the allowed rows before it have changed the records.
        const Json before = everything();
        const Outcome got = outcomeOf([&] { row.act(*row.client); });
        EXPECT_EQ(got == Outcome::Allowed, row.expected == Outcome::Allowed);
        // This goes by what happened and not by what was expected, so a row that is refused by
        // surprise is also checked for traces.
        if (got != Outcome::Allowed) {
            EXPECT_EQ(everything(), before);
        }
    }

    // Queries show a salesman only his own, whatever they ask for.
    EXPECT_EQ(idsOf(salesman->collection("customers").get()), (std::vector<std::string>{"c1", "c3"}));
    // The filter is joined with his own limit and not refused: it asks for c2, which he may not
    // see, and so finds nothing.
    EXPECT_EQ(idsOf(salesman->collection("customers").where("createdBySalesmanId", "==", "sales2").get()),
              std::vector<std::string>{});
    EXPECT_EQ(idsOf(salesman->collection("sales").get()), std::vector<std::string>{"INV-0002"});
    // The one receipt stored is of sales2, so the list is empty.
    EXPECT_EQ(idsOf(salesman->collection("receipts").get()), std::vector<std::string>{});
    // The sum is limited like the list. The business's sales come to 900 + 400 = 1300; the
    // salesman must get 400 from one sale.
    const auto figures = salesman->collection("sales").aggregate({{"totalAmount"}, std::nullopt});
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].count, 1);
    EXPECT_DOUBLE_EQ(figures[0].sums.at(0), 400.0);
    // c1, c2 and the c3 the salesman added. By now the table has made this user a storekeeper, and
    // he still sees every customer.
    EXPECT_EQ(accountant->collection("customers").get().size(), 3u);
}

// The test follows the codes through each kind of reply: sign-ins, resumed sessions, reads, a
// transaction and a live query. The lock-out is tried on the storekeeper, whom the later steps do
// not need.
TEST_F(RoleRightsTest, StaffCodesAreCheckedOnTheServerAndNoReplyCarriesOne) {
    RemoteDocumentDatabase c(url_);
    const Json session = companySignIn(c);
    const std::string device = session.at("deviceToken");
    // Every way back to the sessions answers without a code.
    expectNoStaffCode(c.call({{"op", "resumeSession"}, {"token", session.at("token")}}));
    expectNoStaffCode(c.call({{"op", "resumeDeviceSession"}, {"token", device}}));

    // A wrong code is refused by the server, and the lock-out follows.
    const Json wrong =
        c.exchange({{"op", "signInStaff"}, {"token", device}, {"staffCode", "STO-45"}, {"phone", "9800000044"}});
    // The phone is right and the code is one digit off, STO-45 for STO-44. exchange hands the
    // refusal back as a reply, so its accountError can be read.
    EXPECT_EQ(wrong.value("accountError", ""), "invalid-credentials");
    EXPECT_FALSE(wrong.contains("staff"));
    // With the try above these make six wrong codes for the same phone.
    for (int i = 0; i < 5; ++i)
        c.exchange({{"op", "signInStaff"}, {"token", device}, {"staffCode", "GUESS"}, {"phone", "9800000044"}});
    const Json locked =
        c.exchange({{"op", "signInStaff"}, {"token", device}, {"staffCode", "STO-44"}, {"phone", "9800000044"}});
    // The code and phone are now the right pair, so the refusal comes from the lock-out and not
    // from the code check.
    EXPECT_EQ(locked.value("accountError", ""), "too-many-attempts");

    // The accountant still gets in on the same device: the lock-out on the storekeeper's phone
    // does not close the device to others.
    const Json staff =
        c.call({{"op", "signInStaff"}, {"token", device}, {"staffCode", "ACC-33"}, {"phone", "9800000033"}});
    expectNoStaffCode(staff);
    const std::string staffToken = staff.at("staff").at("token");
    expectNoStaffCode(c.call({{"op", "resumeStaffSession"}, {"token", device}, {"staffToken", staffToken}}));

    // Reads of every kind, by the owner too.
    auto owner = staffClient("OWN-77", "9800000001");
    // Further readers can be added to this list; each must then see all five users for the count
    // below to hold.
    for (RemoteDocumentDatabase* reader : {owner.get()}) {
        const QuerySnapshot users = reader->collection("users").get();
        EXPECT_EQ(users.size(), 5u);
        for (const auto& d : users.docs()) expectNoStaffCode(d.data());
        expectNoStaffCode(reader->doc("users/" + owner_).get().data());
        expectNoStaffCode(reader->doc("users/sales1").get().data());
        // A transaction reads by calls of its own, so both the single document and the query are
        // tried again inside one.
        reader->runTransaction([&](Transaction& t) {
            expectNoStaffCode(t.get(reader->doc("users/sales2")).data());
            const QuerySnapshot found = t.get(Query(reader->collection("users")));
            for (const auto& d : found.docs()) expectNoStaffCode(d.data());
        });
        // Nor may a query look for one.
        EXPECT_EQ(codeOf([&] { reader->collection("users").where("staffCode", "==", "SAL-11").get(); }),
                  Code::PermissionDenied);
    }
    // A live query of the users, before and after a code is renewed.
    std::mutex mutex;
    // The documents of every snapshot are added up and not replaced, so a code in an early
    // snapshot is still there to be found at the end. The callback and this thread share the list
    // under the mutex.
    std::vector<Json> pushed;
    auto live = owner->collection("users").snapshots([&](const QuerySnapshot& s) {
        std::lock_guard lock(mutex);
        for (const auto& d : s.docs()) pushed.push_back(d.data());
    });
    // The first snapshot brings the five users. Waiting for it makes sure that the change below
    // comes after it and is pushed as a second one.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return pushed.size() >= 5;
    }));
    // The name changes along with the code. The code is withheld, so by itself it would leave the
    // users looking the same to this client.
    owner->doc("users/sales1").update({{"staffCode", "SAL-99"}, {"name", "Ram Bahadur"}});
    // Two snapshots of five users make ten documents, so this waits for the one sent after the
    // change.
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return pushed.size() >= 10;
    })) << pushed.size();
    // The live query is ended before the list is gone through without the lock.
    live.remove();
    for (const Json& d : pushed) expectNoStaffCode(d);
    // The renewed code is the one the server now signs in with.
    EXPECT_EQ(db_->doc("users/sales1").get().data().at("staffCode"), "SAL-99");
    // A fresh client and device sign Ram in with his old phone and the new code. The user in the
    // answer must still be sales1, so the renewal changed the code and not the account.
    RemoteDocumentDatabase other(url_);
    const std::string otherDevice = companySignIn(other).at("deviceToken");
    EXPECT_EQ(other.call({{"op", "signInStaff"}, {"token", otherDevice}, {"staffCode", "SAL-99"}, {"phone", "9800000011"}})
                  .at("staff")
                  .at("user")
                  .at("id"),
              "sales1");
}

// The Users page over the server: the owner sees no codes, an edit that
// leaves the code empty keeps the stored one, and a code another user holds
// is refused by the server although the page could not see it.
TEST_F(RoleRightsTest, TheOwnerSetsStaffCodesHeCannotRead) {
    // The server judges this client by the owner's tokens; the fake session below tells just the
    // local service who is signed in. The two must name the same user, so the model is made with
    // owner_.
    auto owner = staffClient("OWN-77", "9800000001");
    testing::FakeSession session;
    session.setCurrentUser(testing::makeUser(owner_, "B1", UserRole::owner, "Owner"));
    session.setCachedBusinessId("B1");
    FirestoreService cloud(*owner, session);

    auto ram = cloud.getUserById("sales1");
    ASSERT_TRUE(ram);
    // The empty text means withheld and not unset: SAL-11 is stored, as the check after the edit
    // shows.
    EXPECT_EQ(ram->staffCode, "");
    ram->name = "Ram Bahadur";
    // The model goes back with its empty code. A direct write of an empty staffCode is refused in
    // the table of attempts above, while here the edit goes through and the stored code stays.
    cloud.updateUserChecked(*ram, owner_);
    // Read through db_, because the owner's own client would not show the code.
    Json stored = db_->doc("users/sales1").get().data();
    EXPECT_EQ(stored.at("name"), "Ram Bahadur");
    EXPECT_EQ(stored.at("staffCode"), "SAL-11");

    ram->staffCode = "SAL-22";
    // SAL-22 belongs to sales2. The page cannot warn of that, so the refusal has to come back as
    // an exception; its exact type is left open.
    EXPECT_THROW(cloud.updateUserChecked(*ram, owner_), std::exception);
    EXPECT_EQ(db_->doc("users/sales1").get().data().at("staffCode"), "SAL-11");
    // A copy of Ram with a new id, so between the refused creation and the accepted one below just
    // the code differs.
    UserModel newcomer = *ram;
    newcomer.id = "sales3";
    newcomer.staffCode = "ACC-33";
    EXPECT_THROW(cloud.createUserChecked(newcomer, owner_), std::exception);
    // A refused creation must leave no user behind, not even one without a code.
    EXPECT_FALSE(db_->doc("users/sales3").get().exists());
    newcomer.staffCode = "SAL-33";
    cloud.createUserChecked(newcomer, owner_);
    EXPECT_EQ(db_->doc("users/sales3").get().data().at("staffCode"), "SAL-33");
    // Even the code he has just given out is not shown to him on the next read.
    EXPECT_EQ(cloud.getUserById("sales3")->staffCode, "");
}

}  // namespace
}  // namespace tallyvo::server
