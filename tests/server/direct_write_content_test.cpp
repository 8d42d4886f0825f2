// Direct writes of products, customers and expenses, sent over the wire by a
// client of each role that skips the form and the service: what the books
// cannot carry is refused by the server with the services' own words and
// nothing changed; a record stored before the rules can still be edited, and
// a restore brings an oversold godown back while a negative price is
// refused by name.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "models/product_model.h"
#include "platform/database/sqlite_document_db.h"
#include "server_fixture.h"
#include "services/backup_service.h"

namespace tallyvo::server {
namespace direct_write_content {

using Code = DatabaseError::Code;
// One fixed time serves for every stamp. The forged sold figures carry it as lastSaleDate just as
// the seeded ones do, so they differ from the stored ones in their numbers alone.
constexpr const char* kStamp = "2025-01-01T00:00:00.000";

// Records are seeded straight into db_, the tests write through one client per role, and results
// are read back from db_ again. What is checked is therefore what was stored, not what a client
// believes it wrote. The fixture is built anew for each test, so an id such as products/p2 can be
// refused in one test and created in the next.
class DirectWriteContentTest : public ServerTest {
protected:
    // The base fixture is set up first, because the seeds go through its db_ and the clients
    // through its sessions_.
    void SetUp() override {
        ServerTest::SetUp();
        // Takes the data by value, so the business and the stamps can be added to each record
        // without repeating them below.
        const auto seed = [&](const std::string& path, Json data) {
            data["businessId"] = "B1";
            data["createdAt"] = kStamp;
            data["updatedAt"] = kStamp;
            // Written to db_ directly and not by a client. That is how the old negative figures
            // get in, which a client's write would be refused.
            db_->doc(path).set(data);
        };
        // Every figure here is acceptable, so an update of p1 in the forgery table can fail only
        // for the one field it sends.
        seed("products/p1", {{"id", "p1"}, {"name", "Rice"}, {"purchasePrice", 60.0}, {"salesPrice", 100.0},
                             {"godownStock", 50}, {"vanStock", 0}, {"openingStock", 50}, {"reorderLevel", 10},
                             {"sellingUnits", Json::array({{{"name", "Bag"}, {"factor", 25.0}, {"pricePerUnit", 2400.0}}})}});
        // Stored before the rules: sold at a negative price, oversold godown.
        seed("products/old", {{"id", "old"}, {"name", "Sugar"}, {"purchasePrice", -10.0}, {"salesPrice", -20.0},
                              {"godownStock", -310}, {"openingStock", 200}});
        // Sold figures its sales keep.
        seed("products/sold", {{"id", "sold"}, {"name", "Oil"}, {"purchasePrice", 60.0}, {"salesPrice", 100.0},
                               {"godownStock", 5}, {"vanStock", 0}, {"openingStock", 5}, {"reorderLevel", 1},
                               {"soldFigures", {{"units", 4.0}, {"quantity", 4.0}, {"amount", 400.0},
                                                {"lastSaleDate", kStamp}}}});
        // sm1 is the uid the salesman logs in with below, so this customer is his own. His bad
        // credit limit is then expected to fail for its content and not for his rights.
        seed("customers/c1", {{"id", "c1"}, {"name", "Shop One"}, {"phone", "9800000001"}, {"creditLimit", 1000.0},
                              {"openingBalance", 0.0}, {"outstandingBalance", 400.0}, {"createdBySalesmanId", "sm1"}});
        // Both the phone and the credit limit break today's rules. A rename must leave them alone,
        // and a later update mends them.
        seed("customers/cOld", {{"id", "cOld"}, {"name", "Shop Old"}, {"phone", "98abc12xyz"}, {"creditLimit", -500.0},
                                {"openingBalance", 0.0}, {"outstandingBalance", 0.0}, {"createdBySalesmanId", "sm1"}});
        // A sound expense, which one forgery tries to bring down to 0.
        seed("expenses/e1", {{"id", "e1"}, {"amount", 500.0}, {"category", "Fuel"}, {"date", kStamp}});
        // Below 0 already, so that changing only its category shows the old amount is not judged
        // again.
        seed("expenses/eOld", {{"id", "eOld"}, {"amount", -5000.0}, {"category", "Fuel"}, {"date", kStamp}});
        // Each role logs in to B1, the business of every seeded record. The role name is also the
        // key by which the forgery table finds its client.
        for (const auto& [role, uid] : std::map<std::string, std::string>{
                 {"owner", "own1"}, {"accountant", "acc1"}, {"storekeeper", "sk1"}, {"salesman", "sm1"}})
            clients_[role] = client(sessions_.issue({uid, role, "B1"}));
    }

    // Every document the writes could touch, with its version.
    std::map<std::string, std::pair<std::int64_t, Json>> everything() {
        // Keyed by collection and id, as in "products/p1". Version and data are both kept, so two
        // snapshots differ when either one has moved, or when a document was added or removed.
        std::map<std::string, std::pair<std::int64_t, Json>> out;
        // This list has to cover every collection the forgeries aim at. A forgery against another
        // collection would pass the before and after comparison unseen until its name is added
        // here.
        for (const char* c : {"products", "customers", "expenses", "stock_adjustments"})
            for (const auto& d : db_->queryStored(db_->collection(c), std::nullopt))
                out[std::string(c) + "/" + d.id] = {d.version, d.data ? *d.data : Json()};
        return out;
    }
    // Splits at the first slash: "products/p1" becomes collection "products" and id "p1". The path
    // must have a slash, and a nested collection cannot be read this way. A document without data
    // comes back as null, which the tests use to show that a record was removed or never made.
    Json stored(const std::string& path) {
        const auto slash = path.find('/');
        const StoredDocument d = db_->getStored(path.substr(0, slash), path.substr(slash + 1));
        return d.data ? *d.data : Json();
    }

    // The map owns the clients, and the tests only borrow references to them. Being a member of
    // the derived class, it is destroyed before the members of the base fixture.
    std::map<std::string, std::unique_ptr<RemoteDocumentDatabase>> clients_;
};

// Starts from a product with nothing wrong in it and lays the given figures over it. With
// {"vanStock", -5} the other figures keep their defaults, so the van stock is the only thing left
// to refuse.
Json product(const std::string& id, Json figures) {
    Json p{{"id", id}, {"businessId", "B1"}, {"name", "New " + id}, {"purchasePrice", 10.0}, {"salesPrice", 12.0},
           {"godownStock", 0}, {"vanStock", 0}, {"openingStock", 0}, {"reorderLevel", 5}};
    // Replaces key by key and does not merge deeper, so a given sellingUnits or soldFigures
    // arrives exactly as written. It needs an object: a caller with nothing to change passes
    // Json::object(), since null would throw.
    p.update(figures);
    return p;
}
// The defaults pass for each role that creates customers here: a phone of digits only, all money
// at 0, and the salesman's own uid as creator.
Json customer(const std::string& id, Json figures) {
    Json c{{"id", id}, {"businessId", "B1"}, {"name", "Shop " + id}, {"phone", "9811111111"}, {"creditLimit", 0.0},
           {"openingBalance", 0.0}, {"outstandingBalance", 0.0}, {"createdBySalesmanId", "sm1"}};
    c.update(figures);
    return c;
}
// Only the id and the amount vary, so a refusal can be put down to the amount.
Json expense(const std::string& id, double amount) {
    return {{"id", id}, {"businessId", "B1"}, {"amount", amount}, {"category", "Fuel"}, {"date", kStamp},
            {"createdAt", kStamp}};
}

// Always concerns p1, whose seeded godown stock is the 50 given as oldStock. That figure stays 50
// for a van adjustment too; the tests vary the type, the new stock and the status.
Json adjustment(const std::string& id, const std::string& type, std::int64_t newStock, const std::string& status) {
    return {{"id", id},       {"businessId", "B1"}, {"productId", "p1"}, {"productName", "Rice"},
            {"oldStock", 50}, {"newStock", newStock}, {"reason", "Counted"}, {"adjustedBy", "Gita"},
            {"type", type},   {"status", status},     {"updatedAt", kStamp}};
}

// The ways a client can send a write. The same content rules must hold on each of them, so the
// table tries a bad figure by every one.
enum class Via { Set, Update, Batch, Transaction };

// One bad write and the exact refusal expected for it. For Via::Set the data is the whole
// document; for the other three it holds only the fields to change.
struct Forgery {
    const char* what;
    // Must be one of the four roles logged in by SetUp, because clients_.at throws for any other
    // name.
    const char* role;
    Via via;
    std::string path;
    Json data;
    Code code;
    std::string message;  // the refusal's text, as the client reads it
};

// Since every case is refused and leaves the books as they were, all of them can share one set of
// seeds and their order does not matter. A case that did get stored would also change what the
// later ones start from.
TEST_F(DirectWriteContentTest, ForgedFiguresAreRefusedByNameWithNothingChanged) {
    // NaN compares false with everything, so a check for "below 0" alone would let it through. It
    // has a message of its own in the table.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Nearly every row has a single fault, so its message shows which rule answered. In p3 two
    // figures are negative and the godown stock is the one named. The accountant's new phone for
    // cOld replaces a stored phone that is already bad: the old value may stay, but a changed one
    // is judged even when it is no worse than before.
    const std::vector<Forgery> forgeries = {
        {"a new product at a negative sales price", "accountant", Via::Set, "products/p2",
         product("p2", {{"salesPrice", -10.0}}), Code::InvalidArgument, "Sales Price cannot be negative"},
        {"a negative purchase price", "accountant", Via::Update, "products/p1", {{"purchasePrice", -10.0}},
         Code::InvalidArgument, "Purchase Price cannot be negative"},
        {"a price that is no number", "accountant", Via::Update, "products/p1", {{"salesPrice", nan}},
         Code::InvalidArgument, "Sales Price must be a number"},
        {"a price written as text", "accountant", Via::Update, "products/p1", {{"salesPrice", "-5"}},
         Code::InvalidArgument, "Unreadable record: cannot read \"salesPrice\": not a number"},
        {"a negative reorder level", "accountant", Via::Update, "products/p1", {{"reorderLevel", -1}},
         Code::InvalidArgument, "Reorder Level cannot be negative"},
        {"a new product opening at negative stock", "accountant", Via::Set, "products/p3",
         product("p3", {{"godownStock", -5}, {"openingStock", -5}}), Code::InvalidArgument,
         "Godown Stock cannot be negative"},
        {"a new product with negative van stock", "accountant", Via::Set, "products/p4",
         product("p4", {{"vanStock", -5}}), Code::InvalidArgument, "Van Stock cannot be negative"},
        {"a selling unit of no quantity", "accountant", Via::Update, "products/p1",
         {{"sellingUnits", Json::array({{{"name", "Bag"}, {"factor", 0.0}, {"pricePerUnit", 2400.0}}})}},
         Code::InvalidArgument, "Selling unit \"Bag\" needs a quantity above 0"},
        {"the owner's negative price", "owner", Via::Update, "products/p1", {{"salesPrice", -1.0}},
         Code::InvalidArgument, "Sales Price cannot be negative"},
        {"the owner's selling unit at a negative price", "owner", Via::Set, "products/p5",
         product("p5", {{"sellingUnits", Json::array({{{"name", "Box"}, {"factor", 12.0}, {"pricePerUnit", -1.0}}})}}),
         Code::InvalidArgument, "Selling unit \"Box\" price cannot be negative"},
        {"a negative price in a transaction", "accountant", Via::Transaction, "products/p1", {{"salesPrice", -3.0}},
         Code::InvalidArgument, "Sales Price cannot be negative"},
        // A product's sold figures move only with its sales, whoever writes.
        {"a new product claiming sales", "owner", Via::Set, "products/p7",
         product("p7", {{"soldFigures", {{"units", 5.0}, {"amount", 500.0}}}}), Code::InvalidArgument,
         "Sold figures of a product are kept by its sales"},
        {"sales added to a product's figures", "accountant", Via::Update, "products/sold",
         {{"soldFigures", {{"units", 40.0}, {"quantity", 40.0}, {"amount", 4000.0}, {"lastSaleDate", kStamp}}}},
         Code::InvalidArgument, "Sold figures of a product are kept by its sales"},
        {"a product's figures wiped by the owner", "owner", Via::Update, "products/sold", {{"soldFigures", nullptr}},
         Code::InvalidArgument, "Sold figures of a product are kept by its sales"},
        {"a product replaced whole without its figures", "owner", Via::Set, "products/sold",
         product("sold", Json::object()), Code::InvalidArgument, "Sold figures of a product are kept by its sales"},
        // The rights come first: a storekeeper writes no product at all.
        {"a storekeeper's product", "storekeeper", Via::Update, "products/p1", {{"salesPrice", -3.0}},
         Code::PermissionDenied, "not allowed"},
        {"a salesman's customer with letters in the phone", "salesman", Via::Set, "customers/c9",
         customer("c9", {{"phone", "98abc12xyz"}}), Code::InvalidArgument,
         "Phone Number may hold only digits, with an optional + in front"},
        {"a salesman's negative credit limit", "salesman", Via::Update, "customers/c1", {{"creditLimit", -500.0}},
         Code::InvalidArgument, "Credit Limit cannot be negative"},
        {"the accountant's new phone with letters", "accountant", Via::Update, "customers/cOld",
         {{"phone", "abcdefghij"}}, Code::InvalidArgument,
         "Phone Number may hold only digits, with an optional + in front"},
        {"the owner's negative credit limit", "owner", Via::Set, "customers/c8",
         customer("c8", {{"creditLimit", -1.0}}), Code::InvalidArgument, "Credit Limit cannot be negative"},
        {"an expense of Rs.-5,000", "accountant", Via::Set, "expenses/e2", expense("e2", -5000.0),
         Code::InvalidArgument, "Amount must be greater than 0"},
        {"an expense brought to 0", "accountant", Via::Update, "expenses/e1", {{"amount", 0.0}},
         Code::InvalidArgument, "Amount must be greater than 0"},
        {"the owner's negative expense", "owner", Via::Set, "expenses/e3", expense("e3", -1.0),
         Code::InvalidArgument, "Amount must be greater than 0"},
        {"a storekeeper's request for negative stock", "storekeeper", Via::Set, "stock_adjustments/a1",
         adjustment("a1", "godown", -50, "pending"), Code::InvalidArgument, "New stock cannot be negative"},
        {"a request for stock on a shelf", "storekeeper", Via::Set, "stock_adjustments/a2",
         adjustment("a2", "shelf", 10, "pending"), Code::InvalidArgument, "Stock type must be godown or van"},
        // One bad write spoils its batch: the honest rename beside it is not made either.
        {"a batch with one negative credit limit", "accountant", Via::Batch, "customers/c1", {{"creditLimit", -1.0}},
         Code::InvalidArgument, "Credit Limit cannot be negative"},
    };
    for (const auto& f : forgeries) {
        SCOPED_TRACE(f.what);
        // Taken afresh for each case, so a change is blamed on the forgery that made it.
        const auto before = everything();
        auto& db = *clients_.at(f.role);
        const DocumentRef doc = db.doc(f.path);
        // Stays empty when the write goes through, so a forgery that is accepted fails the message
        // check as well as the code check.
        std::string message;
        const Code code = codeOf([&] {
            try {
                switch (f.via) {
                    case Via::Set: doc.set(f.data); break;
                    case Via::Update: doc.update(f.data); break;
                    case Via::Batch: {
                        WriteBatch batch = db.batch();
                        // This rename is valid by itself. If the batch were stored in part, p1
                        // would turn up as "Rice (new)" in the comparison at the end of the loop.
                        batch.update(db.doc("products/p1"), Json{{"name", "Rice (new)"}});
                        batch.update(doc, f.data);
                        batch.commit();
                        break;
                    }
                    case Via::Transaction:
                        // The refusal has to come out of runTransaction itself to reach the catch
                        // below; the document is read first and then updated with the bad figure.
                        db.runTransaction([&](Transaction& t) {
                            t.get(doc);
                            t.update(doc, f.data);
                        });
                        break;
                }
            } catch (const DatabaseError& e) {
                message = e.what();
                // Thrown on after the text is kept, because codeOf learns the code from the
                // exception. Swallowing it here would make a refused write look like one that
                // passed.
                throw;
            }
        });
        EXPECT_EQ(code, f.code);
        // The client's text is the name of the code, a colon and a space, then the rule's words.
        // The whole string is compared, so rewording a rule means changing its row in the table.
        EXPECT_EQ(message, std::string(DatabaseError::codeName(f.code)) + ": " + f.message);
        EXPECT_EQ(everything(), before);
    }
}

// Nothing is caught here, so any refusal throws and fails the test. The steps build on each other:
// the old records are first edited with their bad figures in place and only then mended, and the
// expense removed later is the one created just before.
TEST_F(DirectWriteContentTest, HonestWritesPassAndOldRecordsCanStillBeEdited) {
    auto& accountant = *clients_.at("accountant");
    auto& salesman = *clients_.at("salesman");
    auto& owner = *clients_.at("owner");
    // Only what a write changes is judged: the old negative figures stay.
    accountant.doc("products/old").update(Json{{"name", "Sugar (loose)"}});
    EXPECT_EQ(stored("products/old")["name"], "Sugar (loose)");
    // The update sent only a name, so the price below 0 neither blocked it nor was altered by it.
    EXPECT_EQ(stored("products/old")["salesPrice"], -20.0);
    salesman.doc("customers/cOld").update(Json{{"name", "Shop Old (renamed)"}});
    EXPECT_EQ(stored("customers/cOld")["phone"], "98abc12xyz");
    accountant.doc("expenses/eOld").update(Json{{"category", "Repairs"}});
    EXPECT_EQ(stored("expenses/eOld")["category"], "Repairs");
    // ... and a figure mended passes.
    accountant.doc("products/old").update(Json{{"salesPrice", 20.0}, {"purchasePrice", 10.0}});
    // Both prices were mended in one update, while the godown stayed at -310. An oversold godown
    // does not hold back a change to other fields.
    EXPECT_EQ(stored("products/old")["salesPrice"], 20.0);
    // Tries the edges of two rules: a plus sign is accepted in front of the digits, and a credit
    // limit of exactly 0 is not negative.
    salesman.doc("customers/cOld").update(Json{{"phone", "+9779800000002"}, {"creditLimit", 0.0}});
    EXPECT_EQ(stored("customers/cOld")["phone"], "+9779800000002");

    // Honest new records and changes, by each role that writes them.
    accountant.doc("products/p2").set(product("p2", {{"godownStock", 20}, {"openingStock", 20}, {"vanStock", 4}}));
    EXPECT_EQ(stored("products/p2")["vanStock"], 4);
    // 0 is the lowest value allowed for a price and for a reorder level, while the table shows -1
    // refused for both. An expense differs: there 0 itself is refused.
    accountant.doc("products/p1").update(Json{{"salesPrice", 0.0}, {"reorderLevel", 0}});
    EXPECT_EQ(stored("products/p1")["salesPrice"], 0.0);
    // The product form's edit leaves the sold figures as its sales left them.
    const Json soldBefore = stored("products/sold")["soldFigures"];
    // The update leaves soldFigures out altogether, which counts as no change. Sending the field
    // as null, or setting the whole product without it, is refused in the table above.
    accountant.doc("products/sold").update(Json{{"name", "Oil (1 l)"}, {"salesPrice", 110.0}});
    EXPECT_EQ(stored("products/sold")["soldFigures"], soldBefore);
    // An office role may open a customer in credit; a salesman's opens at 0 or above.
    accountant.doc("customers/c9").set(customer("c9", {{"creditLimit", 2000.0}, {"openingBalance", -300.0}}));
    EXPECT_EQ(stored("customers/c9")["openingBalance"], -300.0);
    // The outstanding balance equals the opening balance, 300 each, as for a customer who has
    // bought nothing yet.
    salesman.doc("customers/c10").set(customer("c10", {{"creditLimit", 2000.0}, {"openingBalance", 300.0},
                                                       {"outstandingBalance", 300.0}}));
    EXPECT_EQ(stored("customers/c10")["openingBalance"], 300.0);
    accountant.doc("expenses/e2").set(expense("e2", 250.0));
    EXPECT_EQ(stored("expenses/e2")["amount"], 250.0);
    // A document holding no figures is judged on none (and removing passes).
    accountant.doc("products/bare").set(Json{{"businessId", "B1"}, {"name", "Bare"}});
    // Missing prices and stock are not treated as 0 or as errors; the rules look only at figures
    // that are present.
    EXPECT_EQ(stored("products/bare")["name"], "Bare");
    // A removal carries no amount, so the rule that an amount must be above 0 has nothing to
    // judge.
    accountant.doc("expenses/e2").remove();
    EXPECT_TRUE(stored("expenses/e2").is_null());
    auto& storekeeper = *clients_.at("storekeeper");
    storekeeper.doc("stock_adjustments/a1").set(adjustment("a1", "van", 30, "pending"));
    EXPECT_EQ(stored("stock_adjustments/a1")["newStock"], 30);
    // A decided adjustment is the owner's, written back as it was.
    owner.doc("stock_adjustments/a2").set(adjustment("a2", "godown", -310, "approved"));
    // A storekeeper's pending request for -50 is refused in the table, yet the owner's approved
    // record passes with -310.
    EXPECT_EQ(stored("stock_adjustments/a2")["newStock"], -310);
    // The owner brings back a product oversold before the rules, as a restore does.
    owner.doc("products/p6").set(product("p6", {{"godownStock", -310}, {"openingStock", 200}}));
    // Set directly by the owner, this passes, whereas the accountant's new product at -5 is
    // refused. The restore in the next test is stricter and turns away the same -310.
    EXPECT_EQ(stored("products/p6")["godownStock"], -310);
}

// No posting leaves a godown below 0: a file's oversold product is refused
// with the others the books cannot carry, each named.
TEST_F(DirectWriteContentTest, ARestoreRefusesStockBelowZeroAndNamesTheRecordsItRefuses) {
    // Holds both the old local database and the backup file, and is deleted with them when the
    // test ends.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath("backup.json");
    {
        // One PC's books from before the rules.
        SqliteDocumentDatabase local(folder.path().toStdString(), "old");
        // Writes through the local database and not the server, so the bad products get in. The
        // sales price is set 10 above the purchase price: for q3 that gives -10 and 0, leaving the
        // purchase price as its only negative figure.
        const auto add = [&](const std::string& id, const std::string& name, double price, std::int64_t godown) {
            ProductModel p;
            p.id = id;
            p.businessId = "B9";
            p.name = name;
            p.purchasePrice = price;
            p.salesPrice = price + 10;
            p.godownStock = godown;
            p.openingStock = 200;
            local.collection("products").doc(id).set(p.toJson());
        };
        add("q1", "Rice", 60, 40);
        add("q2", "Sugar", 80, -310);  // oversold
        add("q3", "Salt", -10, 5);     // imported at a negative price
        // The callback supplies the path to write to. The local database closes with this block,
        // so the restore below has only the file to work from.
        backup::exportBackup(local, "B9", DateTime::local(2025, 3, 5, 18, 0), [file] { return file; });
    }
    // The owner of another business, N9, with the same uid and business as the restore target. The
    // file's records come from B9.
    auto owner = client(sessions_.issue({"n1", "owner", "N9"}));
    const backup::RestoreTarget target{"N9", "n1"};
    const auto result = backup::restoreBackup(*owner, target, file, DateTime::local(2025, 3, 6, 9, 0));
    // Only q1 can be carried. The two refused records are counted and do not stop the rest, unlike
    // a batch, where one bad write spoils all.
    EXPECT_EQ(result.restored, 1);
    EXPECT_EQ(result.errors, 2);
    // Just the first refusal is kept as text, with the collection and id in front. q3 is known to
    // be refused from the count of 2 and from its absence below.
    EXPECT_EQ(result.firstError, "products q2: Godown stock cannot be below 0");
    EXPECT_TRUE(stored("products/q2").is_null());
    EXPECT_EQ(stored("products/q1")["godownStock"], 40);
    EXPECT_TRUE(stored("products/q3").is_null());
}

}  // namespace direct_write_content
}  // namespace tallyvo::server
