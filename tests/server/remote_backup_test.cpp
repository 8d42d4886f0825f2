// The backup of a firm whose computer was lost, restored through the shared
// server into the business its owner signed up anew: the same restore, over
// the same database interface, within the server's rules.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>

#include "models/customer_model.h"
#include "models/product_model.h"
#include "models/supplier_model.h"
#include "models/user_model.h"
#include "platform/database/sqlite_document_db.h"
#include "server_fixture.h"
#include "support/edited_books.h"
#include "services/backup_service.h"

namespace tallyvo::server {
namespace {

Json userDoc(const std::string& business, UserRole role, const char* name) {
    UserModel u;
    u.name = name;
    u.businessId = business;
    u.businessName = "Shanti Traders";
    u.role = role;
    u.createdAt = DateTime::local(2025, 1, 1);
    u.updatedAt = u.createdAt;
    return u.toJson();
}

TEST_F(ServerTest, ALostFirmsBackupComesIntoItsNewBusinessOnTheServer) {
    // The lost computer's books, and their backup.
    QTemporaryDir lost;
    ASSERT_TRUE(lost.isValid());
    const QString file = lost.filePath("backup.json");
    {
        SqliteDocumentDatabase local(lost.path().toStdString(), "lost");
        local.collection("users").doc("o1").set(userDoc("B1", UserRole::owner, "Hari"));
        Json ram = userDoc("B1", UserRole::salesman, "Ram");
        ram["staffCode"] = "RAM123";
        ram["phone"] = "9800000001";
        local.collection("users").doc("s1").set(ram);
        ProductModel rice;
        rice.id = "p1";
        rice.businessId = "B1";
        rice.name = "Rice";
        rice.godownStock = 40;
        local.collection("products").doc("p1").set(rice.toJson());
        local.collection("stock_batches").doc("P1_p1").set(
            Json{{"id", "P1_p1"}, {"businessId", "B1"}, {"productId", "p1"}, {"purchaseId", "P1"},
                 {"purchaseDate", "2025-03-01T09:00:00.000"}, {"originalQty", 50.0}, {"remainingQty", 40.0},
                 {"landedCostPerUnit", 80.0}, {"createdAt", "2025-03-01T09:00:00.000"}});
        local.collection("counters").doc("invoice_B1").set(Json{{"current", 4}});
        local.collection("daily_stats").doc("B1_2025-03-05").set(
            Json{{"businessId", "B1"}, {"date", "2025-03-05"}, {"totalSales", 900.0}});
        local.doc("businesses/B1/settings/commission").set(Json{{"commissionRate", 1.5}});
        backup::exportBackup(local, "B1", DateTime::local(2025, 3, 5, 18, 0), [file] { return file; });
    }

    // The firm signs up anew on the server: business N1, its owner o2.
    auto owner = client(sessions_.issue({"o2", "owner", "N1"}));
    owner->collection("users").doc("o2").set(userDoc("N1", UserRole::owner, "Hari"));
    const backup::RestoreTarget target{"N1", "o2"};
    const auto plan = backup::checkBackup(*owner, target, file);
    EXPECT_TRUE(plan.takeOver);
    EXPECT_EQ(plan.refused(), 0);
    // Cut short after the products and the users (stopped as the stock
    // batches come: over the server the chunk before may still be in
    // flight, and is written whole), then run again to the end (the staff
    // code the first run wrote reads back as missing).
    std::atomic<bool> stop{false};
    backup::Progress progress;
    progress.stop = &stop;
    progress.collectionStarted = [&](int, const std::string& key) {
        if (key == "stock_batches") stop.store(true);
    };
    EXPECT_THROW(backup::restoreBackup(*owner, target, file, DateTime::local(2025, 3, 6, 9, 0), progress),
                 backup::Stopped);
    EXPECT_TRUE(db_->collection("users").doc("s1").get().exists());
    EXPECT_FALSE(db_->collection("stock_batches").doc("P1_p1").get().exists());
    const auto result = backup::restoreBackup(*owner, target, file, DateTime::local(2025, 3, 6, 9, 0));
    EXPECT_TRUE(result.takeOver);
    EXPECT_EQ(result.errors, 0) << result.firstError;
    EXPECT_EQ(result.restored, 5);  // not the day figure: worked out from the records, never taken from a file
    EXPECT_EQ(result.unchanged, 2);  // the product and the salesman the first run wrote
    EXPECT_EQ(result.ownersKept, 1);

    // As the server holds them: every document the new business's, the
    // staff code written from the file, the owner left alone.
    EXPECT_EQ(db_->collection("products").doc("p1").get().data()["businessId"], "N1");
    EXPECT_EQ(db_->collection("stock_batches").doc("P1_p1").get().data()["remainingQty"], 40.0);
    EXPECT_EQ(db_->collection("counters").doc("invoice_N1").get().data(), (Json{{"current", 4}}));
    EXPECT_FALSE(db_->collection("daily_stats").doc("N1_2025-03-05").get().exists());
    EXPECT_EQ(db_->doc("businesses/N1/settings/commission").get().data()["commissionRate"], 1.5);
    const Json ram = db_->collection("users").doc("s1").get().data();
    EXPECT_EQ(ram["businessId"], "N1");
    EXPECT_EQ(ram["staffCode"], "RAM123");
    EXPECT_EQ(db_->collection("users").doc("o2").get().data()["role"], "owner");
    EXPECT_FALSE(db_->collection("users").doc("o1").get().exists());

    // The restored business backs itself up through the server with every
    // collection read, none written as an error.
    const QString again = lost.filePath("again.json");
    const auto exported = backup::exportBackup(*owner, "N1", DateTime::local(2025, 3, 6, 10, 0), [again] { return again; });
    EXPECT_TRUE(exported.failedKeys.empty()) << exported.failedKeys.front();

    // Once the new business has a record of its own, the file takes nothing.
    owner->collection("products").doc("p2").set(Json{{"id", "p2"}, {"businessId", "N1"}, {"name", "Dal"}});
    const auto moved = backup::restoreBackup(*owner, target, file, DateTime::local(2025, 3, 7, 9, 0));
    EXPECT_FALSE(moved.takeOver);
    EXPECT_EQ(moved.restored, 0);
    EXPECT_EQ(moved.firstError, backup::kOwnRecordsReason);
    EXPECT_EQ(db_->collection("counters").doc("invoice_N1").get().data(), (Json{{"current", 4}}));

    // Another business with records of its own takes nothing of the file.
    auto other = client(sessions_.issue({"o3", "owner", "M1"}));
    other->collection("users").doc("o3").set(userDoc("M1", UserRole::owner, "Sita"));
    other->collection("products").doc("m1").set(Json{{"id", "m1"}, {"businessId", "M1"}, {"name", "Dal"}});
    const auto refused = backup::restoreBackup(*other, {"M1", "o3"}, file, DateTime::local(2025, 3, 6, 9, 0));
    EXPECT_FALSE(refused.takeOver);
    EXPECT_EQ(refused.restored, 0);
    EXPECT_EQ(db_->collection("products").doc("p1").get().data()["businessId"], "N1");
}

// A file whose ids another business holds on the server: that business's
// documents read as missing, and a write to them is refused. The check
// names each such id and counts exactly what the restore then writes; the
// other business's documents stay as they are, unread.
TEST_F(ServerTest, IdsAnotherBusinessHoldsAreRefusedByTheCheckAsByTheRestore) {
    QTemporaryDir lost;
    ASSERT_TRUE(lost.isValid());
    const QString file = lost.filePath("backup.json");
    const auto productOf = [](const std::string& id, const std::string& business, const char* name) {
        ProductModel p;
        p.id = id;
        p.businessId = business;
        p.name = name;
        p.godownStock = 10;
        return p.toJson();
    };
    {
        SqliteDocumentDatabase local(lost.path().toStdString(), "lost");
        local.collection("users").doc("o1").set(userDoc("B1", UserRole::owner, "Hari"));
        for (const auto& [id, name] : {std::pair{"p1", "Rice"}, {"p2", "Dal"}, {"p3", "Oil"}})
            local.collection("products").doc(id).set(productOf(id, "B1", name));
        backup::exportBackup(local, "B1", DateTime::local(2025, 3, 5, 18, 0), [file] { return file; });
    }
    // Business M1 on the server holds products under two of those ids.
    auto other = client(sessions_.issue({"o3", "owner", "M1"}));
    other->collection("users").doc("o3").set(userDoc("M1", UserRole::owner, "Sita"));
    other->collection("products").doc("p1").set(productOf("p1", "M1", "Sugar"));
    other->collection("products").doc("p3").set(productOf("p3", "M1", "Salt"));

    auto owner = client(sessions_.issue({"o2", "owner", "N1"}));
    owner->collection("users").doc("o2").set(userDoc("N1", UserRole::owner, "Hari"));
    const backup::RestoreTarget target{"N1", "o2"};
    const auto plan = backup::checkBackup(*owner, target, file);
    EXPECT_TRUE(plan.takeOver);
    EXPECT_EQ(plan.written(), 1);
    EXPECT_EQ(plan.refused(), 2);
    std::vector<std::string> refused;
    for (const auto& r : plan.refusals) refused.push_back(r.key + " " + r.name + ": " + r.reason);
    EXPECT_EQ(refused, (std::vector<std::string>{"products Rice: held by another business",
                                                 "products Oil: held by another business"}));

    const auto result = backup::restoreBackup(*owner, target, file, DateTime::local(2025, 3, 6, 9, 0));
    EXPECT_EQ(result.restored - result.unchanged, plan.written());
    EXPECT_EQ(result.errors, plan.refused());
    EXPECT_EQ(result.firstError, "products Rice: held by another business");
    EXPECT_EQ(db_->collection("products").doc("p2").get().data()["businessId"], "N1");
    for (const auto& [id, name] : {std::pair{"p1", "Sugar"}, {"p3", "Salt"}}) {
        const Json kept = db_->collection("products").doc(id).get().data();
        EXPECT_EQ(kept["businessId"], "M1");
        EXPECT_EQ(kept["name"], name);
    }
    // Still nothing of M1's to read for N1: only whether it is held, and
    // only to a role that restores.
    EXPECT_FALSE(owner->collection("products").doc("p1").get().exists());
    const std::vector<DocumentRef> asked = {owner->collection("products").doc("p1"),
                                            owner->collection("products").doc("p2"),
                                            owner->collection("products").doc("p9")};
    EXPECT_EQ(owner->heldElsewhere(asked), (std::vector<bool>{true, false, false}));
    auto salesman = client(sessions_.issue({"s9", "salesman", "N1"}));
    EXPECT_THROW(salesman->heldElsewhere({salesman->collection("products").doc("p1")}), DatabaseError);
}

// More records of several kinds than one request of the server reads: the
// check and the restore read their chunks' stored documents in as many
// requests as it takes, and every record comes back as the file holds it.
TEST_F(ServerTest, AFirmOfMoreRecordsThanOneReadCarriesComesBackWhole) {
    constexpr int kMany = 501;  // one more than a "read" request takes
    QTemporaryDir lost;
    ASSERT_TRUE(lost.isValid());
    const QString file = lost.filePath("backup.json");
    SqliteDocumentDatabase local(lost.path().toStdString(), "lost");
    local.collection("users").doc("o1").set(userDoc("B1", UserRole::owner, "Hari"));
    const DateTime made = DateTime::local(2025, 3, 1, 9, 0);
    for (int i = 0; i < kMany; ++i) {
        const std::string n = std::to_string(i);
        CustomerModel c;
        c.id = "c" + n;
        c.businessId = "B1";
        c.name = "Shop " + n;
        c.phone = "98" + std::to_string(10000000 + i);
        c.createdAt = c.updatedAt = made;
        local.collection("customers").doc(c.id).set(c.toJson());
        ProductModel p;
        p.id = "p" + n;
        p.businessId = "B1";
        p.name = "Goods " + n;
        p.godownStock = 0;
        p.createdAt = p.updatedAt = made;
        local.collection("products").doc(p.id).set(p.toJson());
    }
    ProductModel rice;
    rice.id = "p1";
    rice.businessId = "B1";
    rice.name = "Rice";
    rice.createdAt = rice.updatedAt = made;
    local.collection("products").doc("p1").set(rice.toJson());
    for (int i = 0; i < kMany; ++i) {
        SalesModel sale = riceSale("s" + std::to_string(i), "o1", 1, 100, "owner");
        sale.businessId = "B1";
        local.collection("sales").doc(sale.id).set(sale.toJson());
    }
    // The firm's activity history: one entry a sale.
    for (int i = 0; i < kMany; ++i) {
        const std::string id = "a" + std::to_string(i);
        local.collection("audit_logs").doc(id).set(
            Json{{"id", id}, {"action", "created"}, {"module", "sale"}, {"targetId", "s" + std::to_string(i)},
                 {"targetName", "Shop One"}, {"details", "Amount: 100.0"}, {"changes", Json::object()},
                 {"userId", "o1"}, {"userName", "Hari"}, {"userRole", "owner"},
                 {"createdAt", "2025-03-05T10:00:00.000"}, {"businessId", "B1"}});
    }
    for (const char* id : {"sup1", "sup2"}) {
        SupplierModel sup;
        sup.id = id;
        sup.businessId = "B1";
        sup.name = std::string("Supplier ") + id;
        local.collection("suppliers").doc(id).set(sup.toJson());
    }
    backup::exportBackup(local, "B1", DateTime::local(2025, 3, 5, 18, 0), [file] { return file; });

    auto owner = client(sessions_.issue({"o1", "owner", "B1"}));
    owner->collection("users").doc("o1").set(userDoc("B1", UserRole::owner, "Hari"));
    const backup::RestoreTarget target{"B1", "o1"};
    const auto plan = backup::checkBackup(*owner, target, file);
    ASSERT_EQ(plan.refused(), 0) << plan.refusals.front().reason;
    EXPECT_EQ(plan.written(), 4 * kMany + 2);
    const auto result = backup::restoreBackup(*owner, target, file, DateTime::local(2025, 3, 6, 9, 0), {}, &plan);
    EXPECT_EQ(result.errors, 0) << result.firstError;
    EXPECT_EQ(result.restored - result.unchanged, plan.written());

    for (const char* key : {"customers", "products", "sales", "suppliers", "audit_logs"}) {
        const QuerySnapshot sent = local.collection(key).get();
        const QuerySnapshot back = db_->collection(key).where("businessId", "==", Json("B1")).get();
        std::map<std::string, Json> byId;
        for (const auto& d : back.docs()) byId[d.id()] = d.data();
        for (const auto& d : sent.docs()) EXPECT_TRUE(backup::sameValue(byId[d.id()], d.data())) << key << " " << d.id();
        // The server's own: one entry a posting of audit entries (500 at most),
        // saying a restore wrote them and the file's date; and the
        // restored records' own entries.
        std::size_t restoreEntries = 0;
        for (const auto& d : back.docs())
            if (d.data()["module"] == backup::kRestoredModule) {
                ++restoreEntries;
                EXPECT_EQ(d.data()["action"], backup::kRestoredAction);
                EXPECT_EQ(d.data()["targetId"], "2025-03-05T18:00:00.000");
                EXPECT_EQ(d.data()["userId"], "o1");
            }
        if (std::string(key) == "audit_logs") EXPECT_EQ(restoreEntries, 2u);
        else EXPECT_EQ(back.docs().size(), sent.docs().size()) << key;
    }
    // A second check finds every record already here.
    const auto again = backup::checkBackup(*owner, target, file);
    EXPECT_EQ(again.written(), 0);
    EXPECT_EQ(again.refused(), 0);
}

// The hand-edited files' table over the server, each on a server of its
// own into a business that holds nothing yet: the same refusals, writes and
// figures as on one PC.
class EditedBooksOverTheServer : public ServerTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(EditedBooksOverTheServer, RestoresAsOnOnePc) {
    const edited_books::Case c = edited_books::cases().at(GetParam());
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto books = edited_books::firm("B1", "o1");
    c.edit(books);
    const QString path = dir.filePath(QStringLiteral("edited.json"));
    edited_books::writeFile(path, books);
    auto owner = client(sessions_.issue({"o1", "owner", "B1"}));
    owner->collection("users").doc("o1").set(userDoc("B1", UserRole::owner, "Hari"));
    edited_books::restoreAndCheck(*owner, {"B1", "o1"}, path, c);
}

INSTANTIATE_TEST_SUITE_P(EachHandEditedFile, EditedBooksOverTheServer,
                         ::testing::Range<std::size_t>(0, edited_books::cases().size()));

}  // namespace
}  // namespace tallyvo::server
