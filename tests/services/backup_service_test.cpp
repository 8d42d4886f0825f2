#include <gtest/gtest.h>

#include <QFile>

#include <fstream>
#include <sstream>

#include "data_test_support.h"
#include "models/customer_model.h"
#include "models/product_model.h"
#include "models/user_model.h"
#include "services/backup_service.h"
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
        backup::checkBackup(target, "b1", path);
        return backup::restoreBackup(target, "b1", path, DateTime::local(2026, 12, 20, 9, 0));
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
    for (const auto& c : backup::collections())
        expected += std::string("      \"") + c.key + (std::string(c.key) == "receipts" ? "\"\n" : "\",\n");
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
    expected += "\n}";

    EXPECT_EQ(readAll(path), expected);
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
    const auto plan = backup::checkBackup(fresh, "b1", path);
    EXPECT_EQ(plan.backupDate, "2026-12-15T10:30:00.000");
    EXPECT_EQ(plan.accepted(), 4);
    EXPECT_EQ(plan.refused(), 0);
    EXPECT_EQ(plan.counts[0].key, "products");
    EXPECT_EQ(plan.counts[0].accepted, 2);

    const auto first = restoreFrom(path, &fresh);
    EXPECT_EQ(first.restored, 4);
    EXPECT_EQ(first.errors, 0);
    EXPECT_EQ(backup::restoreSummary(first, plan.backupDate),
              "Restore complete! 4 documents restored. Backup was from 2026-12-15T10:30:00.000");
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
        {"truncated", "{\"metadata\": {}, " + products + ", \"sales\": {\"documents\": [{\"a\": ", "Invalid backup file"},
        {"no metadata", "{" + products + "}", backup::kMissingMetadata},
        {"not an object", "[1, 2]", "not a JSON object"},
        {"not JSON", "hello", "Invalid backup file"},
    };
    for (const auto& c : cases) {
        const QString path = file("bad.json");
        writeText(path, c.text);
        try {
            backup::checkBackup(*db_, "b1", path);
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

    const auto plan = backup::checkBackup(*db_, "b1", path);
    EXPECT_EQ(plan.refused(), 1);
    ASSERT_EQ(plan.refusals.size(), 1u);
    EXPECT_EQ(plan.refusals[0].id, "p2");

    const auto result = backup::restoreBackup(*db_, "b1", path, DateTime::local(2026, 12, 20, 9, 0));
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
              "Restore complete! 2 documents restored, 1 errors. Backup was from 2026-12-15T10:30:00.000");
}

TEST_F(BackupTest, NoBusinessRefusesBothRuns) {
    const QString path = file("backup.json");
    EXPECT_THROW(backup::exportBackup(*db_, "", clock::now(), [path] { return path; }), std::runtime_error);
    writeText(path, "{\"metadata\": {}}");
    EXPECT_THROW(backup::checkBackup(*db_, "", path), std::runtime_error);
    EXPECT_THROW(backup::restoreBackup(*db_, "", path, clock::now()), std::runtime_error);
}

}  // namespace
}  // namespace tallyvo::testing
