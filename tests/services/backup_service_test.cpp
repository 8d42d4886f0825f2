#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <tuple>
#include <set>
#include <sstream>

#include "data_test_support.h"
#include "models/customer_model.h"
#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "models/stock_batch.h"
#include "models/supplier_model.h"
#include "models/user_model.h"
#include "services/backup_service.h"
#include "services/sale_settlement.h"
#include "services/index_shapes.h"
#include "support/edited_books.h"
#include "support/faulty_database.h"

namespace tallyvo::testing {
namespace {

std::string readAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const QString& path, const std::string& text) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << text;
}

// Business b1 and its signed-in owner.
const backup::RestoreTarget kB1{"b1", "owner1"};

class BackupTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        setBusiness("b1");
    }
    QString file(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

    backup::ExportResult exportTo(DocumentDatabase& db, const QString& path) {
        return backup::exportBackup(db, "b1", DateTime::local(2026, 12, 15, 10, 30), [path] { return path; });
    }
    // Checks, then restores, as the screen does.
    backup::RestoreResult restoreFrom(const QString& path, DocumentDatabase* db = nullptr) {
        DocumentDatabase& target = db ? *db : *db_;
        const auto plan = backup::checkBackup(target, kB1, path);
        return backup::restoreBackup(target, kB1, path, DateTime::local(2026, 12, 20, 9, 0), {}, &plan);
    }

    Json product(const std::string& id, const std::string& business, const std::string& name) {
        ProductModel p;
        p.id = id;
        p.businessId = business;
        p.name = name;
        p.salesPrice = 12.5;
        p.godownStock = 40;
        return p.toJson();
    }
    Json user(const std::string& id, const std::string& business, UserRole role, bool active) {
        UserModel u = makeUser(id, business, role, "Sita");
        u.staffCode = "S001";
        u.isActive = active;
        Json j = u.toJson();
        j["enabled"] = active;
        return j;
    }
};

std::string emptyCollection(const std::string& key) {
    return ",\n  \"" + key + "\": {\n    \"count\": 0,\n    \"documents\": []\n  }";
}

// The file byte for byte: key order, indentation, number kinds, a timestamp
// inside a list, Devanagari unescaped, an empty and a failing collection,
// another business's records left out.
TEST_F(BackupTest, ExportWritesTheFileByteForByte) {
    put("products", "p1",
        Json{{"name", "चामल \"Rice\""}, {"businessId", "b1"}, {"stock", 5}, {"price", 5.0}, {"big", 1e21},
             {"tiny", 1e-7}, {"tags", Json::array()}, {"extra", Json::object()}});
    put("products", "p0", Json{{"name", "Other"}, {"businessId", "b2"}});
    put("users", "u1",
        Json{{"name", "Ram"},
             {"__docId__", "old"},
             {"businessId", "b1"},
             {"tokens", Json::array({makeTimestamp(DateTime::local(2025, 3, 5, 10, 0)), "x"})}});
    FaultyDatabase db(*db_);
    db.failQueriesOn = "categories";
    const QString path = file("backup.json");

    const auto result = exportTo(db, path);

    std::string expected =
        "{\n"
        "  \"metadata\": {\n"
        "    \"appName\": \"Tallyvo\",\n"
        "    \"appVersion\": \"" + std::string(build::kVersion) + "\",\n"
        "    \"backupDate\": \"2026-12-15T10:30:00.000\",\n"
        "    \"collections\": [\n";
    // Every collection the file holds.
    for (const auto& c : backup::allCollections())
        expected += std::string("      \"") + c.key + (&c == &backup::allCollections().back() ? "\"\n" : "\",\n");
    expected +=
        "    ]\n"
        "  },\n"
        "  \"products\": {\n"
        "    \"count\": 1,\n"
        "    \"documents\": [\n"
        "      {\n"
        "        \"name\": \"चामल \\\"Rice\\\"\",\n"
        "        \"businessId\": \"b1\",\n"
        "        \"stock\": 5,\n"
        "        \"price\": 5.0,\n"
        "        \"big\": 1e+21,\n"
        "        \"tiny\": 1e-7,\n"
        "        \"tags\": [],\n"
        "        \"extra\": {},\n"
        "        \"__docId__\": \"p1\"\n"
        "      }\n"
        "    ]\n"
        "  }";
    for (const char* k : {"customers", "suppliers", "sales", "purchases", "expenses"}) expected += emptyCollection(k);
    expected +=
        ",\n  \"users\": {\n"
        "    \"count\": 1,\n"
        "    \"documents\": [\n"
        "      {\n"
        "        \"name\": \"Ram\",\n"
        "        \"__docId__\": \"u1\",\n"
        "        \"businessId\": \"b1\",\n"
        "        \"tokens\": [\n"
        "          \"2025-03-05T10:00:00.000\",\n"
        "          \"x\"\n"
        "        ]\n"
        "      }\n"
        "    ]\n"
        "  }";
    for (const char* k : {"orders", "commissions", "incentive_configs", "van_transactions", "stock_adjustments",
                          "stock_counting_tasks", "routes"})
        expected += emptyCollection(k);
    expected += ",\n  \"categories\": {\n    \"count\": 0,\n    \"documents\": [],\n    \"error\": \"" +
                std::string(DatabaseError(DatabaseError::Code::Unavailable, "injected read failure").what()) +
                "\"\n  }";
    for (const char* k : {"sales_returns", "receipts"}) expected += emptyCollection(k);
    // The rest of the books follow the seventeen, in the same form.
    for (const auto& c : backup::moreCollections()) expected += emptyCollection(c.key);
    expected += "\n}";

    EXPECT_EQ(readAll(path), expected);
    // The metadata names every collection the file holds, in file order.
    const Json parsed = Json::parse(readAll(path));
    Json held = Json::array();
    for (const auto& [key, value] : parsed.items())
        if (key != "metadata") held.push_back(key);
    EXPECT_EQ(parsed["metadata"]["collections"], held);
    EXPECT_EQ(held.size(), 29u);
    EXPECT_EQ(result.failedKeys, std::vector<std::string>{"categories"});
    EXPECT_EQ(backup::exportSummary(result), "Backup finished with errors in: categories");
    EXPECT_EQ(result.bytes, static_cast<std::int64_t>(expected.size()));
}

TEST(BackupText, NamesSizesAndValuesTheFileCannotHold) {
    EXPECT_EQ(backup::fileNameAt(DateTime::local(2026, 1, 5, 7, 8, 9)), "backup_20260105_070809.json");
    EXPECT_EQ(backup::sizeText(0), "0.0");
    EXPECT_EQ(backup::sizeText(12595), "12.3");
    EXPECT_EQ(backup::sizeText(1024 * 1024), "1024.0");
    std::string out;
    EXPECT_THROW(backup::appendJson(out, Json(std::nan("")), 0), backup::EncodeError);
    EXPECT_THROW(backup::appendJson(out, Json(std::string("\xff\xfe")), 0), backup::EncodeError);
    EXPECT_THROW(backup::appendJson(out, Json::binary({1, 2}, 7), 0), backup::EncodeError);
    out.clear();
    backup::appendJson(out, Json("a\tb\x01"), 0);
    EXPECT_EQ(out, "\"a\\tb\\u0001\"");
}

TEST_F(BackupTest, ANonFiniteValueFailsTheExportAndLeavesNoFile) {
    put("sales", "s1", Json{{"businessId", "b1"}, {"total", std::numeric_limits<double>::infinity()}});
    const QString path = file("backup.json");
    EXPECT_THROW(exportTo(*db_, path), backup::EncodeError);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(BackupTest, AStoppedExportLeavesNoFile) {
    put("products", "p1", product("p1", "b1", "Rice"));
    std::atomic<bool> stop{false};
    backup::Progress progress;
    progress.stop = &stop;
    progress.collectionStarted = [&](int n, const std::string&) {
        if (n == 3) stop.store(true);
    };
    const QString path = file("backup.json");
    EXPECT_THROW(backup::exportBackup(*db_, "b1", clock::now(), [path] { return path; }, progress),
                 backup::Stopped);
    EXPECT_FALSE(QFile::exists(path));
}

// Export, then restore into an empty database: every document of the
// business comes back equal, and a second restore changes nothing.
TEST_F(BackupTest, ARoundTripRestoresEveryDocumentOnceAndASecondRunChangesNothing) {
    put("products", "p1", product("p1", "b1", "चामल"));
    put("products", "p2", product("p2", "b1", "Dal"));
    put("products", "px", product("px", "b2", "Theirs"));
    CustomerModel c;
    c.id = "c1";
    c.businessId = "b1";
    c.name = "Shop";
    c.phone = "9800000001";
    put("customers", "c1", c.toJson());
    put("users", "u1", user("u1", "b1", UserRole::salesman, true));
    const QString path = file("backup.json");
    exportTo(*db_, path);

    QTemporaryDir other;
    SqliteDocumentDatabase fresh(other.path().toStdString(), "fresh");
    const auto plan = backup::checkBackup(fresh, kB1, path);
    EXPECT_EQ(plan.backupDate, "2026-12-15T10:30:00.000");
    EXPECT_EQ(plan.accepted(), 4);
    EXPECT_EQ(plan.refused(), 0);
    EXPECT_EQ(plan.counts[0].key, "products");
    EXPECT_EQ(plan.counts[0].accepted, 2);

    const auto first = restoreFrom(path, &fresh);
    EXPECT_EQ(first.restored, 4);
    EXPECT_EQ(first.errors, 0);
    EXPECT_EQ(backup::restoreSummary(first, plan.backupDate),
              "Restore complete! 4 documents restored. Backup was from 2026-12-15 (2083 Mangsir 29) 10:30");
    for (const auto& [col, id] : std::vector<std::pair<std::string, std::string>>{
             {"products", "p1"}, {"products", "p2"}, {"customers", "c1"}, {"users", "u1"}}) {
        EXPECT_TRUE(backup::sameValue(fresh.collection(col).doc(id).get().data(), stored(col, id))) << col << "/" << id;
    }
    EXPECT_FALSE(fresh.collection("products").doc("px").get().exists());

    const auto second = restoreFrom(path, &fresh);
    EXPECT_EQ(second.restored, 4);
    EXPECT_EQ(second.unchanged, 4);
    EXPECT_TRUE(backup::sameValue(fresh.collection("products").doc("p1").get().data(), stored("products", "p1")));
}

// Dated records go out oldest first, so a restore writes them in the order a
// firm made them; a record without its date still goes out, after them.
TEST_F(BackupTest, DatedRecordsGoOutOldestFirstAndNoneIsLeftOut) {
    const auto sale = [](int month) {
        return Json{{"businessId", "b1"}, {"saleDate", makeTimestamp(DateTime::local(2026, month, 5, 10, 0))}};
    };
    put("sales", "a-march", sale(3));
    put("sales", "b-january", sale(1));
    put("sales", "c-february", sale(2));
    put("sales", "d-undated", Json{{"businessId", "b1"}});
    put("sales", "e-theirs", Json{{"businessId", "b2"}, {"saleDate", makeTimestamp(DateTime::local(2026, 1, 1, 9, 0))}});
    const QString path = file("backup.json");
    exportTo(*db_, path);

    const Json sales = Json::parse(readAll(path)).at("sales");
    std::vector<std::string> ids;
    for (const auto& d : sales.at("documents")) ids.push_back(d.at("__docId__").get<std::string>());
    EXPECT_EQ(ids, (std::vector<std::string>{"b-january", "c-february", "a-march", "d-undated"}));
    EXPECT_EQ(sales.at("count"), 4);
}

// A file an earlier version wrote: seventeen collections listed, none of
// the rest present. It restores as it did.
TEST_F(BackupTest, AFileOfAnEarlierVersionRestores) {
    std::string keys;
    for (const auto& c : backup::collections()) keys += std::string(keys.empty() ? "" : ", ") + "\"" + c.key + "\"";
    Json rice = product("p1", "b1", "Rice");
    rice["__docId__"] = "p1";
    const std::string text = "{\n  \"metadata\": {\"appName\": \"Tallyvo\", \"appVersion\": \"1.0.0\", "
                             "\"backupDate\": \"2026-01-05T10:00:00.000\", \"collections\": [" + keys +
                             "]},\n  \"products\": {\"count\": 1, \"documents\": [" + rice.dump() +
                             "]},\n  \"receipts\": {\"count\": 0, \"documents\": []}\n}";
    const QString path = file("old.json");
    writeText(path, text);
    const auto plan = backup::checkBackup(*db_, kB1, path);
    EXPECT_EQ(plan.accepted(), 1);
    const auto result = backup::restoreBackup(*db_, kB1, path, DateTime::local(2026, 12, 20, 9, 0));
    EXPECT_EQ(backup::restoreSummary(result, plan.backupDate),
              "Restore complete! 1 documents restored. Backup was from 2026-01-05 (2082 Poush 21) 10:00");
    EXPECT_EQ(stored("products", "p1")["name"], "Rice");
}

// Entries are built apart from the reading of the file, from the bytes it
// checked: whatever their layout (a byte-order mark, no spaces, a number
// or a quote-brace ending a text, nesting, escapes, a key twice), each is
// stored as the whole file reads it, and they stay in the file's order.
TEST_F(BackupTest, EntriesAreStoredAsTheWholeFileReadsThem) {
    std::string entries;
    for (int i = 0; i < 600; ++i) {
        std::string e = "{\"__docId__\":\"k" + std::to_string(1000 + i) + "\",\"businessId\":\"b1\"";
        switch (i % 4) {
            case 0: e += ",\"n\":" + std::to_string(i) + "}"; break;
            case 1: e += ",\"text\":\"a\\\"}{\\u0915\\n\" \n }"; break;
            case 2: e += ",\"stops\":[{\"a\":1.5e2},{\"b\":[2,-3,{\"c\":null}]}],\"x\":true}"; break;
            default: e += ",\"dup\":1,\"dup\":\"second\",\"empty\":{}}"; break;
        }
        entries += (i ? "," : "") + e;
    }
    const std::string text = "\xEF\xBB\xBF{\"metadata\":{\"backupDate\":\"2026-01-05T10:00:00.000\"},"
                             "\"categories\":{\"count\":600,\"documents\":[" + entries + "]}}";
    // The first of two entries with one id is the one taken.
    const std::string twice = ",{\"__docId__\":\"k1000\",\"businessId\":\"b1\",\"n\":-1}";
    const QString path = file("layout.json");
    writeText(path, text.substr(0, text.size() - 3) + twice + "]}}");
    const auto plan = backup::checkBackup(*db_, kB1, path);
    EXPECT_EQ(plan.accepted(), 600);
    ASSERT_EQ(plan.refusals.size(), 1u);
    EXPECT_EQ(plan.refusals[0].reason, "appears twice");
    const auto result = backup::restoreBackup(*db_, kB1, path, DateTime::local(2026, 12, 20, 9, 0), {}, &plan);
    EXPECT_EQ(result.restored, 600);
    const Json whole = Json::parse(text.substr(3));
    for (const Json& entry : whole["categories"]["documents"]) {
        Json expected = entry;
        const std::string id = expected["__docId__"];
        expected.erase("__docId__");
        EXPECT_TRUE(backup::sameValue(stored("categories", id), expected)) << id << " " << stored("categories", id);
    }
}

// What an entry must pass, and what is only skipped.
TEST(BackupEntries, RefusedAndSkippedEntries) {
    ProductModel p;
    p.id = "p1";
    p.businessId = "b1";
    p.name = "Rice";
    Json good = p.toJson();
    good["__docId__"] = "p1";
    auto with = [&](const char* key, Json value) {
        Json e = good;
        e[key] = std::move(value);
        return e;
    };
    Json noId = good;
    noId.erase("__docId__");
    using K = backup::EntryVerdict::Kind;
    const struct {
        const char* name;
        Json entry;
        K kind;
    } cases[] = {
        {"accepted", good, K::Accept},
        {"another business", with("businessId", "b2"), K::Refuse},
        {"no business", with("businessId", nullptr), K::Refuse},
        {"slash", with("__docId__", "a/b"), K::Refuse},
        {"dot dot", with("__docId__", ".."), K::Refuse},
        {"too long", with("__docId__", std::string(1501, 'x')), K::Refuse},
        {"id not text", with("__docId__", 12), K::Refuse},
        {"unreadable record", with("godownStock", "many"), K::Refuse},
        {"not an object", Json::array({1}), K::Refuse},
        {"no id", noId, K::Skip},
        {"empty id", with("__docId__", ""), K::Skip},
        {"null id", with("__docId__", nullptr), K::Skip},
    };
    for (const auto& c : cases)
        EXPECT_EQ(backup::checkEntry("products", c.entry, "b1").kind, c.kind) << c.name;
    // A collection without a record type takes any map of the business.
    EXPECT_EQ(backup::checkEntry("categories", Json{{"businessId", "b1"}, {"__docId__", "k"}, {"x", "y"}}, "b1").kind,
              K::Accept);
}

// Files that are not backups write nothing, whatever came before the fault.
TEST_F(BackupTest, FaultyFilesAreRefusedBeforeAnyWrite) {
    const std::string products =
        R"("products": {"count": 1, "documents": [{"businessId": "b1", "name": "Rice", "__docId__": "p9"}]})";
    const struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"sales a list", "{\"metadata\": {}, " + products + ", \"sales\": []}", "\"sales\" is not an object"},
        {"documents an object", "{\"metadata\": {}, " + products + ", \"sales\": {\"documents\": {}}}",
         "\"documents\" of \"sales\" is not a list"},
        {"truncated", "{\"metadata\": {}, " + products + ", \"sales\": {\"documents\": [{\"a\": ",
         "This file is damaged or cut short (it ends too early, at line 1)"},
        {"no metadata", "{" + products + "}", backup::kMissingMetadata},
        {"not an object", "[1, 2]", "not a JSON object"},
        {"not JSON", "hello", "This file is damaged or cut short (unreadable at line 1, column 1)"},
        // Faults inside an entry, after one whose text holds quotes and brackets.
        {"an entry missing a comma",
         "{\"metadata\": {},\n\"sales\": {\"documents\": [\n"
         "  {\"businessId\": \"b1\", \"note\": \"a \\\"}{[ b\", \"__docId__\": \"s1\"},\n"
         "  {\"businessId\": \"b1\", \"note\": \"x\" \"y\": 1}\n]}, " + products + "}",
         "This file is damaged or cut short (unreadable at line 4, column 38)"},
        {"a list closed by a brace",
         "{\"metadata\": {},\n\"sales\": {\"documents\": [\n"
         "  {\"businessId\": \"b1\", \"lineItems\": [1, 2}, \"__docId__\": \"s2\"}\n]}, " + products + "}",
         "This file is damaged or cut short (unreadable at line 3, column 42)"},
        {"an entry closed by a bracket",
         "{\"metadata\": {},\n\"sales\": {\"documents\": [\n  {\"businessId\": \"b1\", \"n\": 1]\n]}, " + products + "}",
         "This file is damaged or cut short (unreadable at line 3, column 30)"},
    };
    for (const auto& c : cases) {
        const QString path = file("bad.json");
        writeText(path, c.text);
        try {
            backup::checkBackup(*db_, kB1, path);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const backup::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_FALSE(db_->collection("products").doc("p9").get().exists()) << c.name;
    }
}

// Another business's stored document, a disabled user and stale copies.
TEST_F(BackupTest, RestoreKeepsOtherBusinessesUsersRightsAndStampsReplacedDocuments) {
    put("products", "p1", product("p1", "b1", "Rice"));
    put("products", "p2", product("p2", "b1", "Dal"));
    put("users", "u1", user("u1", "b1", UserRole::salesman, true));
    const QString path = file("backup.json");
    exportTo(*db_, path);

    // Meanwhile: p1 renamed, p2 taken by another business (as a stale id
    // clash would), u1 disabled and promoted nowhere.
    Json renamed = stored("products", "p1");
    renamed["name"] = "Rice (new)";
    put("products", "p1", renamed);
    put("products", "p2", product("p2", "b2", "Theirs"));
    Json disabled = user("u1", "b1", UserRole::accountant, false);
    disabled["name"] = "Sita K";
    put("users", "u1", disabled);

    const auto plan = backup::checkBackup(*db_, kB1, path);
    EXPECT_EQ(plan.refused(), 1);
    ASSERT_EQ(plan.refusals.size(), 1u);
    EXPECT_EQ(plan.refusals[0].id, "p2");

    const auto result = backup::restoreBackup(*db_, kB1, path, DateTime::local(2026, 12, 20, 9, 0));
    EXPECT_EQ(result.errors, 1);
    EXPECT_EQ(result.restored, 2);
    EXPECT_EQ(stored("products", "p1")["name"], "Rice");
    EXPECT_EQ(stored("products", "p1")["updatedAt"], "2026-12-20T09:00:00.000");
    EXPECT_EQ(stored("products", "p2")["businessId"], "b2");
    const Json u = stored("users", "u1");
    EXPECT_EQ(u["name"], "Sita");
    EXPECT_EQ(u["isActive"], false);
    EXPECT_EQ(u["enabled"], false);
    EXPECT_EQ(u["role"], "accountant");
    EXPECT_EQ(backup::restoreSummary(result, plan.backupDate),
              "Restored with errors: 2 documents restored, 1 refused (held by another business). Backup was from "
              "2026-12-15 (2083 Mangsir 29) 10:30");
}

// A file of business b2 and the business it is restored into: only one
// without records yet (its owner's own user document, sign-in entries and
// settings aside) takes the file's business over.
TEST_F(BackupTest, AnotherBusinessesFileComesOnlyIntoABusinessWithoutRecords) {
    setBusiness("b2");
    put("products", "p1", product("p1", "b2", "Rice"));
    put("users", "boss", user("boss", "b2", UserRole::owner, true));
    put("users", "u1", user("u1", "b2", UserRole::salesman, true));
    put("counters", "invoice_b2", Json{{"current", 7}});
    const QString path = file("b2.json");
    backup::exportBackup(*db_, "b2", DateTime::local(2026, 12, 15, 10, 30), [path] { return path; });

    const struct {
        const char* name;
        std::vector<std::tuple<std::string, std::string, Json>> held;  // besides the owner's own user
        bool takesOver;
    } cases[] = {
        {"fresh sign-up", {}, true},
        {"sign-in entries and settings only",
         {{"audit_logs", "a1", Json{{"businessId", "b1"}}}, {"businesses/b1/settings", "commission", Json{{"x", 1}}}},
         true},
        {"a product", {{"products", "mine", product("mine", "b1", "Dal")}}, false},
        {"a second user", {{"users", "u9", user("u9", "b1", UserRole::salesman, true)}}, false},
        {"an invoice counter", {{"counters", "invoice_b1", Json{{"current", 1}}}}, false},
        {"a stock batch", {{"stock_batches", "x_y", Json{{"businessId", "b1"}, {"remainingQty", 1}}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir other;
        SqliteDocumentDatabase db(other.path().toStdString(), "target");
        db.collection("users").doc("owner1").set(user("owner1", "b1", UserRole::owner, true));
        for (const auto& [col, id, data] : c.held) db.collection(col).doc(id).set(data);

        const auto plan = backup::checkBackup(db, kB1, path);
        EXPECT_EQ(plan.takeOver, c.takesOver);
        EXPECT_EQ(plan.fileBusinessId, "b2");
        const auto result = backup::restoreBackup(db, kB1, path, DateTime::local(2026, 12, 20, 9, 0));
        if (c.takesOver) {
            EXPECT_EQ(result.errors, 0) << result.firstError;
            EXPECT_EQ(result.restored, 3);  // p1, u1, the counter
            EXPECT_EQ(result.ownersKept, 1);
            EXPECT_EQ(db.collection("products").doc("p1").get().data()["businessId"], "b1");
            EXPECT_EQ(db.collection("users").doc("u1").get().data()["businessId"], "b1");
            EXPECT_FALSE(db.collection("users").doc("boss").get().exists());
            EXPECT_EQ(db.collection("counters").doc("invoice_b1").get().data(), (Json{{"current", 7}}));
        } else {
            EXPECT_EQ(result.restored, 0);
            EXPECT_EQ(result.errors, 4);
            EXPECT_EQ(plan.refused(), 4);
            EXPECT_FALSE(db.collection("products").doc("p1").get().exists());
            EXPECT_TRUE(plan.ownRecords);
            EXPECT_EQ(backup::restoreSummary(result, plan.backupDate),
                      "Nothing was restored: 4 documents refused (belongs to another business, and this business "
                      "already holds records of its own). Backup was from 2026-12-15 (2083 Mangsir 29) 10:30");
        }
    }
}

// A take-over cut short leaves the file's documents behind; running it
// again still takes the same file's business over. Once the business has a
// record of its own, the file takes nothing.
TEST_F(BackupTest, ATakeOverCutShortCanBeRunAgain) {
    setBusiness("b2");
    put("products", "p1", product("p1", "b2", "Rice"));
    CustomerModel c;
    c.id = "c1";
    c.businessId = "b2";
    c.name = "Shop";
    put("customers", "c1", c.toJson());
    const QString path = file("b2.json");
    backup::exportBackup(*db_, "b2", DateTime::local(2026, 12, 15, 10, 30), [path] { return path; });

    QTemporaryDir other;
    SqliteDocumentDatabase db(other.path().toStdString(), "target");
    db.collection("users").doc("owner1").set(user("owner1", "b1", UserRole::owner, true));
    std::atomic<bool> stop{false};
    backup::Progress progress;
    progress.stop = &stop;
    progress.entriesDone = [&](std::int64_t) { stop.store(true); };  // after the products' chunk
    EXPECT_THROW(backup::restoreBackup(db, kB1, path, clock::now(), progress), backup::Stopped);
    EXPECT_TRUE(db.collection("products").doc("p1").get().exists());
    EXPECT_FALSE(db.collection("customers").doc("c1").get().exists());
    EXPECT_TRUE(backup::mayTakeOver(db, kB1, path));

    const auto again = backup::restoreBackup(db, kB1, path, clock::now());
    EXPECT_TRUE(again.takeOver);
    EXPECT_EQ(again.errors, 0) << again.firstError;
    EXPECT_EQ(again.restored, 2);
    EXPECT_EQ(again.unchanged, 1);
    EXPECT_EQ(db.collection("customers").doc("c1").get().data()["businessId"], "b1");

    // The business's own product changed since: the file is another
    // business's, and takes nothing.
    Json sold = db.collection("products").doc("p1").get().data();
    sold["godownStock"] = 39;
    db.collection("products").doc("p1").set(sold);
    EXPECT_FALSE(backup::mayTakeOver(db, kB1, path));
    const auto after = backup::restoreBackup(db, kB1, path, clock::now());
    EXPECT_FALSE(after.takeOver);
    EXPECT_EQ(after.restored, 0);
    EXPECT_EQ(db.collection("products").doc("p1").get().data()["godownStock"], 39);

    // A backup of the business's own keeps an earlier build's take-over note out of the file.
    db.doc(std::string("businesses/b1/settings/") + backup::kTakenFromDoc).set(Json{{"business", "b2"}});
    const QString own = file("b1.json");
    backup::exportBackup(db, "b1", clock::now(), [own] { return own; });
    EXPECT_EQ(readAll(own).find(backup::kTakenFromDoc), std::string::npos);
}

// Owners of a file without a stored user, and invoice counters.
TEST_F(BackupTest, AFilesOwnerIsNeverASecondOwnerAndCountersNeverGoBack) {
    put("users", "owner1", user("owner1", "b1", UserRole::owner, true));
    put("users", "old", user("old", "b1", UserRole::owner, true));
    put("counters", "invoice_b1", Json{{"current", 3}});
    const QString path = file("backup.json");
    exportTo(*db_, path);
    db_->collection("users").doc("old").remove();
    put("counters", "invoice_b1", Json{{"current", 9}});
    Json renamed = stored("users", "owner1");
    renamed["name"] = "Hari";
    put("users", "owner1", renamed);

    // The signed-in owner's own user and the file's other owner are kept,
    // neither counted as restored.
    const auto plan = backup::checkBackup(*db_, kB1, path);
    EXPECT_FALSE(plan.takeOver);
    EXPECT_EQ(plan.ownersKept, 2);
    EXPECT_EQ(plan.counts[static_cast<std::size_t>(backup::collectionIndex("users"))].accepted, 0);
    const auto result = backup::restoreBackup(*db_, kB1, path, DateTime::local(2026, 12, 20, 9, 0));
    EXPECT_EQ(result.ownersKept, 2);
    EXPECT_EQ(result.restored, 1);  // the counter, already further on
    EXPECT_EQ(result.unchanged, 1);
    EXPECT_EQ(result.errors, 0);
    EXPECT_EQ(backup::restoreSummary(result, plan.backupDate),
              "Nothing to restore: every record is already here. Backup was from 2026-12-15 (2083 Mangsir 29) 10:30");
    EXPECT_FALSE(db_->collection("users").doc("old").get().exists());
    EXPECT_EQ(stored("users", "owner1")["name"], "Hari");
    EXPECT_EQ(stored("users", "owner1")["role"], "owner");
    EXPECT_EQ(stored("counters", "invoice_b1")["current"], 9);
}

TEST(BackupText, RestoreSummariesNeverCallAFailureComplete) {
    backup::RestoreResult none, refused, partial, clean, keptOnly, rerun, same, newer, refusedNewer;
    keptOnly.kept = 3;
    rerun.restored = 5;
    rerun.unchanged = 2;
    rerun.kept = 3;
    rerun.keptNewer = 2;
    rerun.ownersKept = 1;
    same.restored = same.unchanged = 37;
    same.ownersKept = 1;
    newer.restored = newer.unchanged = 35;
    newer.kept = newer.keptNewer = 3;
    refusedNewer.restored = 4;
    refusedNewer.unchanged = 1;
    refusedNewer.kept = refusedNewer.keptNewer = 3;
    refusedNewer.errors = 1;
    refusedNewer.firstError = "Total amount must be Rs.2020, the sum of the items";
    refused.errors = 17;
    refused.firstError = "belongs to another business";
    partial.restored = 5;
    partial.errors = 2;
    partial.firstError = "held by another business";
    clean.restored = 5;
    const struct {
        const backup::RestoreResult& result;
        const char* text;
    } cases[] = {
        {none, "Nothing was restored: the file holds no documents to restore. Backup was from D"},
        {refused, "Nothing was restored: 17 documents refused (belongs to another business). Backup was from D"},
        {partial, "Restored with errors: 5 documents restored, 2 refused (held by another business). Backup was from D"},
        {clean, "Restore complete! 5 documents restored. Backup was from D"},
        {keptOnly, "Nothing to restore: 3 kept as posted. Backup was from D"},
        {rerun,
         "Restore complete! 3 documents restored, 2 already here, 2 kept: changed since this backup, 1 kept as posted. "
         "Backup was from D"},
        {same, "Nothing to restore: every record is already here. Backup was from D"},
        {newer, "Nothing to restore: 35 already here, 3 kept: changed since this backup. Backup was from D"},
        {refusedNewer,
         "Restored with errors: 3 documents restored, 1 already here, 3 kept: changed since this backup, 1 refused "
         "(Total amount must be Rs.2020, the sum of the items). Backup was from D"},
    };
    for (const auto& c : cases) EXPECT_EQ(backup::restoreSummary(c.result, "D"), c.text);
    // The backup's date in the program's date form; a text that is no date as it is.
    EXPECT_EQ(backup::restoreSummary(clean, "2026-12-16T04:34:47.001165"),
              "Restore complete! 5 documents restored. Backup was from 2026-12-16 (2083 Poush 01) 04:34");
    EXPECT_EQ(backup::dateShown("Unknown"), "Unknown");
}

TEST_F(BackupTest, NoBusinessRefusesBothRuns) {
    const QString path = file("backup.json");
    EXPECT_THROW(backup::exportBackup(*db_, "", clock::now(), [path] { return path; }), std::runtime_error);
    writeText(path, "{\"metadata\": {}}");
    EXPECT_THROW(backup::checkBackup(*db_, {"", "owner1"}, path), std::runtime_error);
    EXPECT_THROW(backup::restoreBackup(*db_, {"", "owner1"}, path, clock::now()), std::runtime_error);
}

// An older backup of the same business, restored after more work: what was
// changed since the backup keeps its change, and the line names it.
TEST_F(BackupTest, AnOlderBackupNeverUndoesWorkDoneSince) {
    const DateTime before = DateTime::local(2026, 12, 10, 9, 0);
    CustomerModel c;
    c.id = "c1";
    c.businessId = "b1";
    c.name = "Shop";
    c.phone = "9800000001";
    c.createdAt = c.updatedAt = before;
    put("customers", "c1", c.toJson());
    CustomerModel other = c;
    other.id = "c2";
    other.name = "Corner";
    put("customers", "c2", other.toJson());
    const QString path = file("backup.json");
    exportTo(*db_, path);  // 2026-12-15 (2083 Mangsir 29) 10:30

    // After the backup: c1 renamed with a new phone (stamped); c2 lost its
    // name by a write that left the stamp as it was.
    CustomerModel renamed = c;
    renamed.name = "Shop & Sons";
    renamed.phone = "9811111111";
    renamed.updatedAt = DateTime::local(2026, 12, 18, 14, 0);
    put("customers", "c1", renamed.toJson());
    Json blanked = stored("customers", "c2");
    blanked["name"] = "";
    put("customers", "c2", blanked);

    const auto plan = backup::checkBackup(*db_, kB1, path);
    EXPECT_EQ(plan.keptNewer, 1);
    EXPECT_EQ(plan.counts[1].kept, 1);
    ASSERT_EQ(plan.keptList.size(), 1u);
    EXPECT_EQ(plan.keptList[0].id, "c1");
    EXPECT_EQ(plan.keptList[0].name, "Shop");
    EXPECT_EQ(plan.keptList[0].reason, "changed since this backup");
    const auto result = backup::restoreBackup(*db_, kB1, path, DateTime::local(2026, 12, 20, 9, 0));
    EXPECT_EQ(result.keptNewer, 1);
    EXPECT_EQ(stored("customers", "c1")["name"], "Shop & Sons");
    EXPECT_EQ(stored("customers", "c1")["phone"], "9811111111");
    EXPECT_EQ(stored("customers", "c2")["name"], "Corner");
    EXPECT_EQ(backup::restoreSummary(result, plan.backupDate),
              "Restore complete! 1 documents restored, 1 kept: changed since this backup (customers Shop). Backup "
              "was from 2026-12-15 (2083 Mangsir 29) 10:30");

    // The same file again: c2 is already as the file holds it, c1 still newer.
    const auto again = backup::restoreBackup(*db_, kB1, path, DateTime::local(2026, 12, 21, 9, 0));
    EXPECT_EQ(backup::restoreSummary(again, plan.backupDate),
              "Nothing to restore: 1 already here, 1 kept: changed since this backup (customers Shop). Backup was "
              "from 2026-12-15 (2083 Mangsir 29) 10:30");
    EXPECT_EQ(stored("customers", "c1")["name"], "Shop & Sons");
}

TEST_F(BackupTest, AFileRestoredTwiceHasNothingToRestoreTheSecondTime) {
    put("products", "p1", product("p1", "b1", "Rice"));
    put("users", "owner1", user("owner1", "b1", UserRole::owner, true));
    const QString path = file("backup.json");
    exportTo(*db_, path);
    const auto plan = backup::checkBackup(*db_, kB1, path);
    const auto result = backup::restoreBackup(*db_, kB1, path, DateTime::local(2026, 12, 20, 9, 0));
    EXPECT_EQ(result.restored, result.unchanged);
    EXPECT_EQ(backup::restoreSummary(result, plan.backupDate),
              "Nothing to restore: every record is already here. Backup was from 2026-12-15 (2083 Mangsir 29) 10:30");
}

// RET-1: one kg of sale s1's rice back, paid out in cash.
SalesReturnModel cashReturnOfS1() {
    SalesReturnModel back;
    back.returnNumber = "RET-1";
    back.originalSaleId = "s1";
    back.customerId = "c1";
    back.refundMethod = "cash";
    back.lineItems = {{"p1", "Rice", "", 1, 720, 720, 1, "kg"}};
    back.totalReturnAmount = 720;
    return back;
}

Json saleEntry(double total, double lineQuantity = 2, double factor = 1, double baseQuantity = 0) {
    SalesModel sale;
    sale.id = "s1";
    sale.businessId = "b1";
    sale.invoiceNumber = "INV-0001";
    sale.customerId = "c1";
    SalesLineItem rice;
    rice.productId = "p1";
    rice.productName = "Rice";
    rice.sellingUnit = factor == 1 ? "kg" : "bag";
    rice.conversionFactor = factor;
    rice.baseQuantity = baseQuantity;
    rice.quantity = lineQuantity;
    rice.unitPrice = 1010;
    sale.lineItems = {rice};
    sale.totalAmount = total;
    sale.cashReceived = 0;
    sale.creditAmount = total;
    Json j = sale.toJson();
    j["__docId__"] = "s1";
    return j;
}

// Each record must meet the rules of the posting or form that makes it; a
// hand-edited one is refused as an entry, with the reason.
TEST(BackupEntries, ARecordThePostingWouldRefuseIsRefusedWithItsReason) {
    const auto entry = [](Json record, const char* id) {
        record["businessId"] = "b1";
        record["__docId__"] = id;
        return record;
    };
    ReceiptModel noAmount;
    noAmount.customerId = "c1";
    PurchaseModel negative;
    negative.items = {PurchaseItemModel{.productId = "p1", .productName = "Rice", .quantity = 5, .purchasePrice = -3}};
    ProductModel oversold;
    oversold.name = "Dal";
    oversold.godownStock = -4;  // no posting leaves less than nothing
    ProductModel freePrice;
    freePrice.name = "Dal";
    freePrice.salesPrice = -1;
    CustomerModel oldPhone;
    oldPhone.name = "Shop";
    oldPhone.phone = "98-0000 (shop)";  // an older form, kept
    CustomerModel badLimit = oldPhone;
    badLimit.creditLimit = -100;
    const struct {
        const char* key;
        Json entry;
        std::string reason;  // "" when accepted
    } cases[] = {
        {"sales", saleEntry(2020), ""},
        {"sales", saleEntry(9020), "Total amount must be Rs.2020, the sum of the items"},
        {"sales", saleEntry(1010 * 1.5, 1.5, 10), ""},  // 1.5 bags of 10 kg: 15 kg
        {"sales", saleEntry(1010 * 0.25, 0.25, 10), "Quantity of Rice must be a whole number of base units"},
        {"sales", saleEntry(2020, 2, 10, 25), "Base quantity of Rice must be 20 base units"},
        {"receipts", entry(noAmount.toJson(), "r1"), "Amount must be greater than 0"},
        {"purchases", entry(negative.toJson(), "pu1"), "Purchase price of Rice cannot be negative"},
        {"products", entry(oversold.toJson(), "p1"), "Godown stock cannot be below 0"},
        {"products", entry(freePrice.toJson(), "p2"), "Sales Price cannot be negative"},
        {"customers", entry(oldPhone.toJson(), "c1"), ""},
        {"customers", entry(badLimit.toJson(), "c2"), "Credit Limit cannot be negative"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.reason);
        const auto v = backup::checkEntry(c.key, c.entry, "b1");
        EXPECT_EQ(v.kind, c.reason.empty() ? backup::EntryVerdict::Kind::Accept : backup::EntryVerdict::Kind::Refuse);
        EXPECT_EQ(v.reason, c.reason);
    }
}

// A hand-edited sale in a file restored into an empty business: the rest
// comes back, the sale does not, and the line says so.
TEST_F(BackupTest, AHandEditedSaleIsRefusedAndTheRestoreReportsErrors) {
    put("products", "p1", product("p1", "b1", "Rice"));
    const QString path = file("edited.json");
    exportTo(*db_, path);
    std::string text = readAll(path);
    Json sale = saleEntry(9020);
    std::string salesMember = "\"sales\": {\n    \"count\": 1,\n    \"documents\": [" + sale.dump() + "]\n  }";
    const auto at = text.find("\"sales\": {");
    const auto end = text.find("}", text.find("]", at)) + 1;
    text.replace(at, end - at, salesMember);
    writeText(path, text);

    QTemporaryDir other;
    SqliteDocumentDatabase fresh(other.path().toStdString(), "fresh");
    const auto plan = backup::checkBackup(fresh, kB1, path);
    ASSERT_EQ(plan.refusals.size(), 1u);
    EXPECT_EQ(plan.refusals[0].key, "sales");
    EXPECT_EQ(plan.refusals[0].id, "s1");
    const auto result = backup::restoreBackup(fresh, kB1, path, DateTime::local(2026, 12, 20, 9, 0));
    EXPECT_FALSE(fresh.collection("sales").doc("s1").get().exists());
    EXPECT_TRUE(fresh.collection("products").doc("p1").get().exists());
    EXPECT_EQ(backup::restoreSummary(result, plan.backupDate),
              "Restored with errors: 1 documents restored, 1 refused (sales s1: Total amount must be Rs.2020, the sum "
              "of the items). Backup was from 2026-12-15 (2083 Mangsir 29) 10:30");
}

// "key id" of every stored document of `keys`, in that order.
std::vector<std::string> storedIds(DocumentDatabase& db, std::initializer_list<const char*> keys) {
    std::vector<std::string> out;
    for (const char* key : keys) {
        const QuerySnapshot snap = db.collection(key).get();
        for (const auto& d : snap.docs()) out.push_back(std::string(key) + " " + d.id());
    }
    return out;
}

// A record as a file of business b1 holds it.
Json entry(Json record, const std::string& id) {
    record["businessId"] = "b1";
    record["__docId__"] = id;
    return record;
}

// A collection of a hand-written file, as it follows the metadata.
std::string member(const char* key, const std::vector<Json>& docs) {
    return std::string(",\n  \"") + key + "\": {\"documents\": " + Json(docs).dump() + "}";
}

// A hand-edited file restored into an empty business is judged as books:
// the edited sales, bill and product are refused for faults of their own,
// and with them the records that name them (the sales' returns, a receipt
// settling one, the bill's batch and the payment settling it); the
// customers, the supplier, his other bill and the goods stand, their figures
// less what the refused postings moved. The check counts exactly what is
// written and names what is refused.
TEST_F(BackupTest, ARecordRestingOnARefusedOneIsRefusedWithIt) {
    ProductModel dal;
    dal.name = "Dal";
    dal.godownStock = -50;
    CustomerModel shop, gita, hari;
    shop.name = "Shop One";
    shop.phone = "9841000001";
    shop.outstandingBalance = 9020;
    gita.name = "Gita Shop";
    hari.name = "Hari Store";
    SupplierModel owed, fresh;
    owed.name = "Wholesaler";
    owed.outstandingBalance = 13000;
    fresh.name = "Mill";
    PurchaseModel bill, paidBill;
    bill.supplierId = "sup1";
    bill.supplierName = "Wholesaler";
    bill.items = {PurchaseItemModel{.productId = "p1", .productName = "Rice", .quantity = 5, .purchasePrice = -3}};
    bill.totalAmount = 13000;
    paidBill.supplierId = "sup1";
    paidBill.supplierName = "Wholesaler";
    paidBill.referenceNumber = "W-2";
    paidBill.items = {PurchaseItemModel{.productId = "p3", .productName = "Oil", .quantity = 2, .purchasePrice = 250,
                                        .total = 500}};
    paidBill.totalAmount = paidBill.paidAmount = 500;
    StockBatch batch;
    batch.productId = "p1";
    batch.purchaseId = "pu1";
    batch.originalQty = batch.remainingQty = 5;
    batch.landedCostPerUnit = 20;
    VanTransactionModel load;
    load.salesmanId = "sm1";
    load.items = {VanTransactionItem{"p3", "Oil", "", 2}};
    SupplierPaymentModel payment;
    payment.supplierId = "sup1";
    payment.amount = 100;
    payment.linkedPurchaseIds = {"pu1"};
    SalesReturnModel back = cashReturnOfS1(), credited;
    credited = back;
    credited.returnNumber = "RET-2";
    credited.originalSaleId = "s2";
    credited.customerId = "c2";
    credited.refundMethod = "adjust_balance";
    ReceiptModel paid, settling;
    paid.customerId = "c1";
    paid.amount = 500;
    settling.customerId = "c3";
    settling.amount = 100;
    settling.linkedSaleIds = {"s2"};
    Json cashSale = saleEntry(9020);
    cashSale["__docId__"] = "s2";
    cashSale["invoiceNumber"] = "INV-0002";
    cashSale["customerId"] = "c2";
    cashSale["cashReceived"] = 9020.0;
    cashSale["creditAmount"] = 0.0;
    const std::string text =
        "{\n  \"metadata\": {\"appName\": \"Tallyvo\", \"backupDate\": \"2026-12-15T10:30:00.000\"}" +
        member("products", {entry(product("p1", "b1", "Rice"), "p1"), entry(dal.toJson(), "p2"),
                            entry(product("p3", "b1", "Oil"), "p3")}) +
        member("customers", {entry(shop.toJson(), "c1"), entry(gita.toJson(), "c2"), entry(hari.toJson(), "c3")}) +
        member("suppliers", {entry(owed.toJson(), "sup1"), entry(fresh.toJson(), "sup2")}) +
        member("sales", {saleEntry(9020), cashSale}) +
        member("purchases", {entry(bill.toJson(), "pu1"), entry(paidBill.toJson(), "pu2")}) +
        member("van_transactions", {entry(load.toJson(), "v1")}) +
        member("sales_returns", {entry(back.toJson(), "ret1"), entry(credited.toJson(), "ret2")}) +
        member("receipts", {entry(paid.toJson(), "r1"), entry(settling.toJson(), "r2")}) +
        member("stock_batches", {entry(batch.toJson(), "pu1_p1")}) +
        member("supplier_payments", {entry(payment.toJson(), "pay1")}) + "\n}";
    const QString path = file("edited.json");
    writeText(path, text);

    QTemporaryDir other;
    SqliteDocumentDatabase empty(other.path().toStdString(), "empty");
    const auto plan = backup::checkBackup(empty, kB1, path);
    EXPECT_EQ(plan.written(), 10);
    EXPECT_EQ(plan.refused(), 9);
    std::map<std::string, std::string> why;
    for (const auto& r : plan.refusals) why[r.key + " " + r.id + " (" + r.name + ")"] = r.reason;
    const std::string wholesalerBill = "the refused purchase Wholesaler";
    EXPECT_EQ(why, (std::map<std::string, std::string>{
                       {"products p2 (Dal)", "Godown stock cannot be below 0"},
                       {"sales s1 (INV-0001)", "Total amount must be Rs.2020, the sum of the items"},
                       {"sales s2 (INV-0002)", "Total amount must be Rs.2020, the sum of the items"},
                       {"purchases pu1 (Wholesaler)", "Purchase price of Rice cannot be negative"},
                       {"sales_returns ret1 (RET-1)", "it rests on the refused sale INV-0001"},
                       {"sales_returns ret2 (RET-2)", "it rests on the refused sale INV-0002"},
                       {"receipts r2 ()", "it settles the refused sale INV-0002"},
                       {"stock_batches pu1_p1 ()", "it rests on " + wholesalerBill},
                       {"supplier_payments pay1 ()", "it settles " + wholesalerBill},
                   }));

    const auto result = backup::restoreBackup(empty, kB1, path, DateTime::local(2026, 12, 20, 9, 0), {}, &plan);
    EXPECT_EQ(result.restored, 10);
    EXPECT_EQ(result.errors, 9);
    EXPECT_EQ(storedIds(empty, {"products", "customers", "suppliers", "sales", "purchases", "van_transactions",
                                "sales_returns", "receipts", "stock_batches", "supplier_payments"}),
              (std::vector<std::string>{"products p1", "products p3", "customers c1", "customers c2", "customers c3",
                                        "suppliers sup1", "suppliers sup2", "purchases pu2", "van_transactions v1",
                                        "receipts r1"}));
    // What the supplier is owed: less the refused bill's 13,000, plus the
    // refused payment's 100.
    EXPECT_EQ(empty.collection("suppliers").doc("sup1").get().data()["outstandingBalance"], 100.0);
}

// The same firm edited by hand in one place at a time: what each edit
// refuses, what it leaves written and what the kept postings work out again.
TEST_F(BackupTest, EachHandEditedFileRefusesItsRecordAndWhatNamesItAndWorksTheRestOut) {
    for (const auto& c : edited_books::cases()) {
        SCOPED_TRACE(c.name);
        auto books = edited_books::firm("b1", "owner1");
        c.edit(books);
        const QString path = file("edited-books.json");
        edited_books::writeFile(path, books);
        QTemporaryDir other;
        SqliteDocumentDatabase empty(other.path().toStdString(), "empty");
        edited_books::restoreAndCheck(empty, kB1, path, c);
    }
}

// A refused cash sale refuses what rests on it (its return, a receipt
// settling it) and no more: its customer's balance does not count it, so he
// and the goods are written, by the check's one walk as by the restore.
TEST_F(BackupTest, ARefusedCashSaleTakesOnlyWhatRestsOnIt) {
    CustomerModel shop;
    shop.name = "Shop One";
    shop.phone = "9841000001";
    Json cashSale = saleEntry(9020);
    cashSale["cashReceived"] = 9020.0;
    cashSale["creditAmount"] = 0.0;
    const SalesReturnModel back = cashReturnOfS1();
    ReceiptModel settling;
    settling.customerId = "c1";
    settling.amount = 100;
    settling.linkedSaleIds = {"s1"};
    const QString path = file("cash-sale.json");
    writeText(path, "{\n  \"metadata\": {\"appName\": \"Tallyvo\", \"backupDate\": \"2026-12-15T10:30:00.000\"}" +
                        member("products", {entry(product("p1", "b1", "Rice"), "p1")}) +
                        member("customers", {entry(shop.toJson(), "c1")}) + member("sales", {cashSale}) +
                        member("sales_returns", {entry(back.toJson(), "ret1")}) +
                        member("receipts", {entry(settling.toJson(), "r1")}) + "\n}");

    QTemporaryDir other;
    SqliteDocumentDatabase empty(other.path().toStdString(), "empty");
    const auto plan = backup::checkBackup(empty, kB1, path);
    std::map<std::string, std::string> why;
    for (const auto& r : plan.refusals) why[r.key + " " + r.id] = r.reason;
    EXPECT_EQ(why, (std::map<std::string, std::string>{
                       {"sales s1", "Total amount must be Rs.2020, the sum of the items"},
                       {"sales_returns ret1", "it rests on the refused sale INV-0001"},
                       {"receipts r1", "it settles the refused sale INV-0001"},
                   }));
    EXPECT_EQ(plan.written(), 2);
    const auto result = backup::restoreBackup(empty, kB1, path, DateTime::local(2026, 12, 20, 9, 0), {}, &plan);
    EXPECT_EQ(result.errors, 3);
    EXPECT_EQ(storedIds(empty, {"products", "customers", "sales", "sales_returns", "receipts"}),
              (std::vector<std::string>{"products p1", "customers c1"}));
}

// Another business's file with a refused bill, taken over and cut short
// after its products: the products it wrote hold what the kept postings
// leave, so the books still hold only the file, and the next run takes it
// over to the end.
TEST_F(BackupTest, ACutShortTakeOverOfAFileWithRefusalsRunsAgainToTheEnd) {
    const auto c = edited_books::cases().at(1);  // the purchase line of 2.5 Oil
    auto books = edited_books::firm("b1", "owner1");
    c.edit(books);
    const QString path = file("taken-over.json");
    edited_books::writeFile(path, books);
    QTemporaryDir other;
    SqliteDocumentDatabase fresh(other.path().toStdString(), "fresh");
    fresh.collection("users").doc("owner2").set(user("owner2", "b2", UserRole::owner, true));
    const backup::RestoreTarget b2{"b2", "owner2"};
    std::atomic<bool> stop{false};
    backup::Progress progress;
    progress.stop = &stop;
    progress.entriesDone = [&](std::int64_t) { stop.store(true); };
    EXPECT_THROW(backup::restoreBackup(fresh, b2, path, DateTime::local(2026, 12, 20, 9, 0), progress),
                 backup::Stopped);
    ASSERT_EQ(fresh.collection("products").doc("p1").get().data()["godownStock"], 0);
    const auto plan = backup::checkBackup(fresh, b2, path);
    EXPECT_TRUE(plan.takeOver);
    const auto result = backup::restoreBackup(fresh, b2, path, DateTime::local(2026, 12, 20, 9, 0), {}, &plan);
    EXPECT_TRUE(result.takeOver);
    EXPECT_EQ(result.errors, plan.refused());
    EXPECT_EQ(result.restored, c.written);
    EXPECT_EQ(fresh.collection("sales").doc("s2").get().data()["businessId"], "b2");
}

// The check's findings serve its restore only while the file is as it was
// read: a sale edited afterwards so that it is refused is refused, and what
// was refused before the edit no longer is.
TEST_F(BackupTest, AFileEditedAfterItsCheckIsJudgedAgainByTheRestore) {
    CustomerModel shop;
    shop.name = "Shop One";
    shop.phone = "9841000001";
    const auto fileWith = [&](double saleTotal) {
        return "{\n  \"metadata\": {\"appName\": \"Tallyvo\", \"backupDate\": \"2026-12-15T10:30:00.000\"}" +
               member("products", {entry(product("p1", "b1", "Rice"), "p1")}) +
               member("customers", {entry(shop.toJson(), "c1")}) + member("sales", {saleEntry(saleTotal)}) + "\n}";
    };
    struct Case {
        double checked, restored;  // the sale's total when checked, and when restored
        std::vector<std::string> left;
    };
    for (const Case& c : {Case{2020, 9020, {"products p1", "customers c1"}},
                          Case{9020, 2020, {"products p1", "customers c1", "sales s1"}}}) {
        SCOPED_TRACE(c.checked);
        const QString path = file("edited-after.json");
        writeText(path, fileWith(c.checked));
        QTemporaryDir other;
        SqliteDocumentDatabase empty(other.path().toStdString(), "empty");
        const auto plan = backup::checkBackup(empty, kB1, path);
        // Edited a moment later, the same length.
        const QDateTime checkedAt = QFileInfo(path).lastModified();
        writeText(path, fileWith(c.restored));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(checkedAt.addSecs(1), QFileDevice::FileModificationTime));
        }
        const auto result = backup::restoreBackup(empty, kB1, path, DateTime::local(2026, 12, 20, 9, 0), {}, &plan);
        EXPECT_EQ(result.errors, static_cast<std::int64_t>(3 - c.left.size()));
        EXPECT_EQ(storedIds(empty, {"products", "customers", "sales"}), c.left);
    }
}

// Taking over another business's file: what its owner made is the signed-in
// owner's, who takes his place; the progress moves with the file's records.
TEST_F(BackupTest, ATakeOverCreditsTheFilesOwnersRecordsToTheSignedInOwner) {
    setBusiness("b2");
    put("users", "boss", user("boss", "b2", UserRole::owner, true));
    put("users", "u1", user("u1", "b2", UserRole::salesman, true));
    for (int i = 0; i < 300; ++i) {
        CustomerModel c;
        c.id = "c" + std::to_string(i);
        c.businessId = "b2";
        c.name = "Shop " + std::to_string(i);
        c.createdBySalesmanId = i == 0 ? "u1" : "boss";
        put("customers", c.id, c.toJson());
    }
    const QString path = file("b2.json");
    backup::exportBackup(*db_, "b2", DateTime::local(2026, 12, 15, 10, 30), [path] { return path; });

    QTemporaryDir other;
    SqliteDocumentDatabase db(other.path().toStdString(), "target");
    db.collection("users").doc("owner1").set(user("owner1", "b1", UserRole::owner, true));
    std::vector<double> read;
    backup::Progress progress;
    progress.fileRead = [&](double f) { read.push_back(f); };
    const auto result = backup::restoreBackup(db, kB1, path, DateTime::local(2026, 12, 20, 9, 0), progress);
    EXPECT_TRUE(result.takeOver);
    EXPECT_EQ(db.collection("customers").doc("c1").get().data()["createdBySalesmanId"], "owner1");
    EXPECT_EQ(db.collection("customers").doc("c0").get().data()["createdBySalesmanId"], "u1");
    ASSERT_GE(read.size(), 3u);
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
    EXPECT_LT(read.front(), 0.5);
    EXPECT_GT(read.back(), 0.5);
    // Run again, it finds its own work, credited the same way, already here.
    const auto again = backup::restoreBackup(db, kB1, path, DateTime::local(2026, 12, 20, 9, 5));
    EXPECT_TRUE(again.takeOver);
    EXPECT_EQ(again.restored, again.unchanged);

    // Checked first, as the page runs it: the check's own walk finds the
    // file's owners, and its restore credits them the same way.
    QTemporaryDir fresh;
    SqliteDocumentDatabase signedUp(fresh.path().toStdString(), "fresh");
    signedUp.collection("users").doc("owner1").set(user("owner1", "b1", UserRole::owner, true));
    const auto plan = backup::checkBackup(signedUp, kB1, path);
    EXPECT_TRUE(plan.takeOver);
    EXPECT_TRUE(backup::restoreBackup(signedUp, kB1, path, DateTime::local(2026, 12, 20, 9, 0), {}, &plan).takeOver);
    EXPECT_EQ(signedUp.collection("customers").doc("c1").get().data()["createdBySalesmanId"], "owner1");
    EXPECT_EQ(signedUp.collection("customers").doc("c0").get().data()["createdBySalesmanId"], "u1");
}

// The ids of a collection's documents as they lie in the database file.
std::vector<std::string> idsAsLaid(const std::filesystem::path& file, const std::string& collection) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, ("SELECT id FROM \"d_" + collection + "\" ORDER BY rowid").c_str(), -1, &s, nullptr);
    std::vector<std::string> ids;
    while (sqlite3_step(s) == SQLITE_ROW) ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return ids;
}

// A file of an earlier version holds its sales and receipts in id order, their
// dates scattered; one of this version, oldest first. Either way the restore
// lays them down oldest first (so a range of recent days lies in neighbouring
// pages), each once and as the file holds it, over several chunks of each,
// and merges into what the business already holds as before.
TEST_F(BackupTest, DatedRecordsAreLaidDownOldestFirstWhateverTheFilesOrder) {
    constexpr int kSales = 700, kReceipts = 300;
    const DateTime first = DateTime::local(2024, 1, 1, 9, 0);
    // Record i's day: a fixed shuffle of the days.
    const auto shuffled = [](int n, unsigned seed) {
        std::vector<int> days(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) days[static_cast<std::size_t>(i)] = i;
        std::shuffle(days.begin(), days.end(), std::mt19937(seed));
        return days;
    };
    const std::vector<int> saleDays = shuffled(kSales, 1), receiptDays = shuffled(kReceipts, 2);
    const auto id = [](const char* prefix, int i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s%04d", prefix, i);
        return std::string(buf);
    };
    const auto saleOf = [&](int i) {
        Json j = saleEntry(2020);
        j["__docId__"] = j["id"] = id("s", i);
        j["invoiceNumber"] = "INV-" + std::to_string(i);
        j["saleDate"] = first.addDays(saleDays[static_cast<std::size_t>(i)]).toIso();
        return j;
    };
    const auto receiptOf = [&](int i) {
        ReceiptModel r;
        r.id = id("r", i);
        r.businessId = "b1";
        r.customerId = "c1";
        r.amount = 100 + i;
        r.receiptDate = first.addDays(receiptDays[static_cast<std::size_t>(i)]).addMicros(3'600'000'000LL);
        Json j = r.toJson();
        j["__docId__"] = r.id;
        return j;
    };
    const auto dateOf = [](const Json& doc, const char* field) { return *DateTime::parse(doc.at(field).get<std::string>()); };

    for (const bool idOrder : {true, false}) {
        SCOPED_TRACE(idOrder ? "id order" : "oldest first");
        Json sales = Json::array(), receipts = Json::array();
        for (int i = 0; i < kSales; ++i) sales.push_back(saleOf(i));
        for (int i = 0; i < kReceipts; ++i) receipts.push_back(receiptOf(i));
        if (!idOrder) {
            const auto byDate = [&](const char* field) {
                return [&dateOf, field](const Json& a, const Json& b) { return dateOf(a, field) < dateOf(b, field); };
            };
            std::sort(sales.begin(), sales.end(), byDate("saleDate"));
            std::sort(receipts.begin(), receipts.end(), byDate("receiptDate"));
        }
        Json backupFile = {{"metadata", {{"backupDate", "2026-12-15T10:30:00.000"}}},
                     {"sales", {{"count", kSales}, {"documents", sales}}},
                     {"receipts", {{"count", kReceipts}, {"documents", receipts}}}};
        const QString path = file(idOrder ? "id-order.json" : "oldest-first.json");
        writeText(path, backupFile.dump(2));

        // Two of the sales are already here: one as the file holds it, one
        // changed since, which stays as posted.
        QTemporaryDir other;
        SqliteDocumentDatabase fresh(other.path().toStdString(), "fresh");
        Json same = saleOf(5), changed = saleOf(7);
        same.erase("__docId__");
        changed.erase("__docId__");
        changed["notes"] = "corrected at the counter";
        fresh.collection("sales").doc("s0005").set(same);
        fresh.collection("sales").doc("s0007").set(changed);

        // The bar moves forward only, over the reading and the writing by date.
        backup::checkBackup(fresh, kB1, path);
        std::vector<double> bar;
        backup::Progress progress;
        progress.fileRead = [&](double f) { bar.push_back(f); };
        const auto result = backup::restoreBackup(fresh, kB1, path, DateTime::local(2026, 12, 20, 9, 0), progress);
        EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
        ASSERT_FALSE(bar.empty());
        EXPECT_EQ(bar.back(), 1.0);
        EXPECT_GT(std::count_if(bar.begin(), bar.end(), [](double f) { return f > 0.1 && f < 0.9; }), 2);
        EXPECT_EQ(result.errors, 0) << result.firstError;
        EXPECT_EQ(result.restored, kSales - 1 + kReceipts);
        EXPECT_EQ(result.unchanged, 1);
        EXPECT_EQ(result.kept, 1);
        EXPECT_EQ(fresh.collection("sales").doc("s0007").get().data()["notes"], "corrected at the counter");

        for (const auto& [key, field, entries] : {std::tuple{"sales", "saleDate", &sales},
                                                  std::tuple{"receipts", "receiptDate", &receipts}}) {
            SCOPED_TRACE(key);
            const std::vector<std::string> laid = idsAsLaid(fresh.filePath(), key);
            ASSERT_EQ(laid.size(), entries->size());
            std::vector<DateTime> dates;
            std::set<std::string> ids;
            for (const std::string& laidId : laid) {
                ids.insert(laidId);
                if (laidId == "s0005" || laidId == "s0007") continue;  // stored before the restore
                dates.push_back(dateOf(fresh.collection(key).doc(laidId).get().data(), field));
            }
            EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
            EXPECT_EQ(ids.size(), entries->size());
            for (Json entry : *entries) {
                const std::string docId = entry.at("__docId__").get<std::string>();
                entry.erase("__docId__");
                if (docId == "s0007") continue;
                // A sale written afresh carries the owed figure its posting set.
                if (key == std::string("sales") && docId != "s0005") sale_settlement::addPostedOwed(entry);
                EXPECT_TRUE(backup::sameValue(fresh.collection(key).doc(docId).get().data(), entry)) << docId;
            }
        }
    }
}

// A file cut short after its sales (in id order, so held back to be written
// by date) still restores them before it reports the break, as a file read
// in its own order would have.
TEST_F(BackupTest, AFileCutShortStillRestoresTheDatedRecordsBeforeTheBreak) {
    Json sales = Json::array();
    for (const auto& [id, day] : {std::pair{"s1", 9}, std::pair{"s2", 2}, std::pair{"s3", 5}}) {
        Json sale = saleEntry(2020);
        sale["__docId__"] = sale["id"] = id;
        sale["saleDate"] = DateTime::local(2026, 3, day, 10, 0).toIso();
        sales.push_back(sale);
    }
    const Json backupFile = {{"metadata", {{"backupDate", "2026-12-15T10:30:00.000"}}},
                             {"sales", {{"documents", sales}}},
                             {"receipts", {{"documents", Json::array({Json{{"__docId__", "r1"}}})}}}};
    std::string text = backupFile.dump(2);
    text.resize(text.find("\"r1\""));
    const QString path = file("cut.json");
    writeText(path, text);

    QTemporaryDir other;
    SqliteDocumentDatabase fresh(other.path().toStdString(), "fresh");
    EXPECT_THROW(backup::restoreBackup(fresh, kB1, path, DateTime::local(2026, 12, 20, 9, 0)), backup::FormatError);
    EXPECT_EQ(idsAsLaid(fresh.filePath(), "sales"), (std::vector<std::string>{"s2", "s3", "s1"}));
}

// A chunk is written while the file's next entries are judged: what the
// writing refused still comes first in the summary, before a refusal the
// judging met further on in the file.
TEST_F(BackupTest, RefusalsAreCountedInTheFilesOrderWhileChunksAreWrittenAlongside) {
    Json customers = Json::array();
    for (int i = 0; i < 1500; ++i) {
        CustomerModel c;
        c.name = "Shop " + std::to_string(i);
        Json entry = c.toJson();
        entry["businessId"] = "b1";
        entry["__docId__"] = entry["id"] = "c" + std::to_string(10000 + i);
        customers.push_back(entry);
        if (i == 1200) customers.push_back(entry);  // refused by the judging: "appears twice"
    }
    CustomerModel theirs;
    theirs.id = "c10005";  // in the first chunk, refused by its write
    theirs.businessId = "b2";
    theirs.name = "Their shop";
    put("customers", "c10005", theirs.toJson());
    const Json backupFile = {{"metadata", {{"backupDate", "2026-12-15T10:30:00.000"}}},
                             {"customers", {{"documents", customers}}}};
    const QString path = file("order.json");
    writeText(path, backupFile.dump(2));

    std::vector<std::int64_t> done;
    backup::Progress progress;
    progress.entriesDone = [&](std::int64_t n) { done.push_back(n); };
    const auto result = backup::restoreBackup(*db_, kB1, path, clock::now(), progress);
    EXPECT_EQ(result.errors, 2);
    EXPECT_EQ(result.firstError, "held by another business");
    EXPECT_EQ(result.restored, 1499);
    EXPECT_EQ(stored("customers", "c10005")["businessId"], "b2");
    EXPECT_EQ(stored("customers", "c11499")["name"], "Shop 1499");
    EXPECT_EQ(done, (std::vector<std::int64_t>{1000, 1500}));
}

// A file longer than what is read ahead of the restore: a stop, or a break
// in the file, in the middle of it ends the restore with what came before
// the point it reached, and nothing waits on the reading.
TEST_F(BackupTest, AStopOrABreakDeepInALongFileEndsTheRestoreThere) {
    Json customers = Json::array();
    for (int i = 0; i < 3000; ++i) {
        CustomerModel c;
        c.name = "Shop " + std::to_string(i);
        c.phone = "98410" + std::to_string(10000 + i);
        Json entry = c.toJson();
        entry["businessId"] = "b1";
        entry["__docId__"] = entry["id"] = "c" + std::to_string(10000 + i);
        customers.push_back(entry);
    }
    const Json backupFile = {{"metadata", {{"backupDate", "2026-12-15T10:30:00.000"}}},
                             {"customers", {{"documents", customers}}}};
    const std::string text = backupFile.dump(2);
    const QString whole = file("long.json"), cut = file("long-cut.json");
    writeText(whole, text);
    writeText(cut, text.substr(0, text.find("\"c12000\"")));
    const auto stored = [](DocumentDatabase& db) {
        return db.collection("customers").where("businessId", "==", Json("b1")).get().size();
    };

    QTemporaryDir other;
    SqliteDocumentDatabase stopped(other.path().toStdString(), "stopped");
    std::atomic<bool> stop{false};
    backup::Progress progress;
    progress.stop = &stop;
    std::int64_t first = 0;
    progress.entriesDone = [&](std::int64_t n) {
        if (first == 0) first = n;
        stop.store(true);
    };
    EXPECT_THROW(backup::restoreBackup(stopped, kB1, whole, clock::now(), progress), backup::Stopped);
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 3000);
    EXPECT_EQ(stored(stopped), static_cast<std::size_t>(first));
    EXPECT_EQ(backup::restoreBackup(stopped, kB1, whole, clock::now()).restored, 3000);

    SqliteDocumentDatabase broken(other.path().toStdString(), "broken");
    EXPECT_THROW(backup::restoreBackup(broken, kB1, cut, clock::now()), backup::FormatError);
    EXPECT_EQ(stored(broken), 2000u);
}

}  // namespace
}  // namespace tallyvo::testing
