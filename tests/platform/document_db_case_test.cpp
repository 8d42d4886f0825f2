// Collection ids are case-sensitive while SQLite's table names are not.
#include "platform/database/sqlite_document_db.h"
#include "support/snapshot_ids.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tallyvo {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder and two ways to the one file in it: open() goes through the
// database class, Raw through SQLite itself, past every rule the class keeps.
class CollectionCaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        // The process id keeps test programs running at once apart, the counter the tests within
        // one program.
        folder_ = fs::temp_directory_path() /
                  ("tallyvo-docdb-case-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path file() const { return folder_ / "casedb.sqlite"; }
    std::unique_ptr<SqliteDocumentDatabase> open() {
        return std::make_unique<SqliteDocumentDatabase>(folder_, "casedb");
    }

    // Raw access to the file, as the older layout left it.
    struct Raw {
        sqlite3* db = nullptr;
        explicit Raw(const fs::path& p) { EXPECT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK); }
        ~Raw() { sqlite3_close(db); }
        void exec(const std::string& sql) {
            // SQLite allocates the error text and leaves the pointer null on success; sqlite3_free
            // takes either.
            char* error = nullptr;
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
                << sql << ": " << (error ? error : "");
            sqlite3_free(error);
        }
        void insert(const std::string& table, const std::string& parent, const std::string& id,
                    const Json& data) {
            sqlite3_stmt* s = nullptr;
            // A table name cannot be a bound parameter, so it is quoted into the text, while the
            // row's values are bound.
            const std::string sql = "INSERT INTO \"" + table + "\"(parent, id, data) VALUES(?1, ?2, ?3)";
            ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK);
            const auto bytes = Json::to_cbor(data);
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the bound strings need not
            // outlive the call.
            sqlite3_bind_text(s, 1, parent.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(s, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
            sqlite3_finalize(s);
        }
        // Returns the first column of each row as text. SQLite converts numbers on the way, so a
        // user_version of 2 comes back as "2".
        std::vector<std::string> column(const std::string& sql) {
            sqlite3_stmt* s = nullptr;
            std::vector<std::string> out;
            EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK);
            while (sqlite3_step(s) == SQLITE_ROW)
                out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            sqlite3_finalize(s);
            return out;
        }
    };

    fs::path folder_;
};

using test::ids;

TEST_F(CollectionCaseTest, NamesDifferingOnlyInCaseStayApartAcrossReopening) {
    {
        auto db = open();
        db->collection("items").doc("a").set({{"n", 1}, {"k", "x"}});
        db->collection("notifications/u1/items").doc("m").set({{"n", 3}});
    }
    {
        // "Items" is first written after a reopening, when "items" already has its table.
        auto db = open();
        db->collection("Items").doc("b").set({{"n", 2}, {"k", "x"}});
        db->collection("notifications/u1/Items").doc("M").set({{"n", 4}});
    }
    auto db = open();
    // The three lookups cover both directions: b is found under the spelling it was written with,
    // and neither spelling shows the other's document.
    EXPECT_TRUE(db->doc("Items/b").get().exists());
    EXPECT_FALSE(db->doc("Items/a").get().exists());
    EXPECT_FALSE(db->doc("items/b").get().exists());
    EXPECT_EQ(ids(db->collection("items").where("k", "==", "x").get()), std::vector<std::string>{"a"});
    EXPECT_EQ(ids(db->collection("Items").where("k", "==", "x").get()), std::vector<std::string>{"b"});
    EXPECT_EQ(ids(db->collection("notifications/u1/Items").get()), std::vector<std::string>{"M"});
    EXPECT_EQ(ids(db->collection("notifications/u1/items").get()), std::vector<std::string>{"m"});

    db->doc("Items/b").update({{"n", 20}});
    // The merge creates Items/a, which did not exist. Had it landed on the row of items/a, the
    // fields n and k would turn up beside merged in the check after reopening.
    db->doc("Items/a").set({{"merged", true}}, SetOptions::merge());
    // Reads from both collections in one transaction: Items/b holds 20 after the update above and
    // items/a holds 1, so sum becomes 21.
    db->runTransaction([&](Transaction& t) {
        const auto b = t.get(db->doc("Items/b"));
        const auto a = t.get(db->doc("items/a"));
        t.update(db->doc("Items/b"), {{"sum", b.data()["n"].get<int>() + a.data()["n"].get<int>()}});
    });
    // The reset closes the first database before the file is opened again, so the figures below
    // come from the file and not from anything held in memory.
    db.reset();
    db = open();
    EXPECT_EQ(db->doc("items/a").get().data(), (Json{{"n", 1}, {"k", "x"}}));
    EXPECT_EQ(db->doc("Items/a").get().data(), (Json{{"merged", true}}));
    EXPECT_EQ(db->doc("Items/b").get().data(), (Json{{"n", 20}, {"k", "x"}, {"sum", 21}}));
}

TEST_F(CollectionCaseTest, FileOfTheOlderLayoutOpensWithEveryDocument) {
    {
        // Tables named after the id as first written: "Items" rows landed in
        // "d_items", and "stock" rows in "d_Stock", which also has an index.
        Raw raw(file());
        raw.exec("PRAGMA journal_mode=WAL");
        for (const char* t : {"d_items", "d_Stock", "d_sales_returns"})
            raw.exec(std::string("CREATE TABLE \"") + t +
                     "\"(parent TEXT NOT NULL, id TEXT NOT NULL, data BLOB NOT NULL, PRIMARY KEY(parent, id))");
        // An index under the old table's name; the check at the end of the test expects it to be
        // gone.
        raw.exec("CREATE INDEX \"x_Stock_0123456789abcdef\" ON \"d_Stock\"(parent, id)");
        raw.insert("d_items", "items", "a", {{"n", 1}});
        raw.insert("d_items", "Items", "b", {{"n", 2}});
        raw.insert("d_items", "notifications/u1/items", "m", {{"n", 3}});
        raw.insert("d_Stock", "Stock", "s1", {{"q", 5}});
        raw.insert("d_Stock", "stock", "s2", {{"q", 6}});
        raw.insert("d_Stock", "notifications/u1/Stock", "s3", {{"q", 7}});
        raw.insert("d_sales_returns", "sales_returns", "r1", {{"x", true}});
    }
    // The first pass opens the older file, the second opens what the first left behind. Equal
    // answers in both show that the conversion is kept in the file and that running over a
    // converted file does no harm.
    for (int pass = 0; pass < 2; ++pass) {
        auto db = open();
        EXPECT_EQ(db->doc("items/a").get().data(), (Json{{"n", 1}})) << pass;
        EXPECT_EQ(db->doc("Items/b").get().data(), (Json{{"n", 2}})) << pass;
        EXPECT_EQ(db->doc("notifications/u1/items/m").get().data(), (Json{{"n", 3}})) << pass;
        EXPECT_EQ(db->doc("Stock/s1").get().data(), (Json{{"q", 5}})) << pass;
        EXPECT_EQ(db->doc("stock/s2").get().data(), (Json{{"q", 6}})) << pass;
        EXPECT_EQ(db->doc("notifications/u1/Stock/s3").get().data(), (Json{{"q", 7}})) << pass;
        EXPECT_EQ(db->doc("sales_returns/r1").get().data(), (Json{{"x", true}})) << pass;
        EXPECT_EQ(ids(db->collection("items").get()), std::vector<std::string>{"a"});
        EXPECT_EQ(ids(db->collection("Items").get()), std::vector<std::string>{"b"});
        // s4 is written at the end of the first pass, so the second pass alone finds it. That
        // write also shows that a converted collection still takes new documents.
        EXPECT_EQ(ids(db->collection("Stock").where("q", ">=", 0).get()),
                  (pass == 0 ? std::vector<std::string>{"s1"} : std::vector<std::string>{"s1", "s4"}));
        EXPECT_EQ(ids(db->collection("stock").where("q", ">=", 0).get()), std::vector<std::string>{"s2"});
        if (pass == 0) db->doc("Stock/s4").set({{"q", 8}});
    }
    Raw raw(file());
    EXPECT_EQ(raw.column("PRAGMA user_version"), std::vector<std::string>{"2"});
    const auto tables = raw.column("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    // SQLite treats names that differ only in case as one table, so a capital letter left in a
    // name could make two collections meet again.
    for (const auto& t : tables)
        EXPECT_EQ(t.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << t;
    EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE name GLOB 'x_Stock_*'").size(), 0u);
    // The table for Stock carries a caret before the letter that was a capital. It holds the rows
    // of that id under each parent, s1 and s4 from Stock and s3 from notifications/u1/Stock, while
    // s2 of stock is not among them.
    EXPECT_EQ(raw.column("SELECT id FROM \"d_^stock\" ORDER BY id"), (std::vector<std::string>{"s1", "s3", "s4"}));
}

}  // namespace
}  // namespace tallyvo
