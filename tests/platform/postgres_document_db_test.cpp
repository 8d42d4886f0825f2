#include "platform/postgres_document_db.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>

#include "support/pg_cluster.h"

namespace tallyvo {
namespace {

using Code = DatabaseError::Code;

class PostgresOnlyTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        db_ = std::make_unique<PostgresDocumentDatabase>(
            testsupport::postgresConninfo(), "p" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    }
    void TearDown() override {
        db_->dropInstance();
        db_.reset();
    }
    PostgresDocumentDatabase& db() { return *db_; }
    std::unique_ptr<PostgresDocumentDatabase> db_;
};

Code abortCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const DatabaseError& e) {
        return e.code();
    }
    return Code::Internal;
}

TEST_F(PostgresOnlyTest, RowsCarryTheBusinessAndAWriteKeepsItUnlessTheDataNamesOne) {
    db().doc("sales/s1").set({{"businessId", "B1"}, {"total", 10}});
    db().doc("notifications/u1/items/e1").set({{"isRead", false}});
    EXPECT_EQ(db().getStored("sales", "s1").business, std::optional<std::string>("B1"));
    EXPECT_EQ(db().getStored("notifications/u1/items", "e1").business, std::nullopt);
    EXPECT_EQ(db().getStored("sales", "missing").version, 0);

    db().doc("sales/s1").set({{"total", 11}});  // no businessId in the data: the row keeps its owner
    EXPECT_EQ(db().getStored("sales", "s1").business, std::optional<std::string>("B1"));
    EXPECT_TRUE(db().businessExists("B1"));
    EXPECT_FALSE(db().businessExists("B2"));

    const auto mine = db().queryStored(db().collection("sales"), std::string("B1"));
    const auto theirs = db().queryStored(db().collection("sales"), std::string("B2"));
    EXPECT_EQ(mine.size(), 1u);
    EXPECT_TRUE(theirs.empty());
}

TEST_F(PostgresOnlyTest, CheckedCommitAppliesOnlyWhileItsReadsStillHold) {
    auto p = db().doc("products/p1");
    p.set({{"godownStock", 10}});
    const auto read = db().getStored("products", "p1");
    const auto query = db().collection("products").where("godownStock", ">", 0);
    const auto result = db().queryStored(query, std::nullopt);
    std::vector<std::pair<std::string, std::int64_t>> seen{{"p1", read.version}};

    // Unchanged: commits, and the new version is higher.
    const auto v = db().commitChecked({ReadCheck{"products", "p1", read.version}}, {QueryCheck{query, std::nullopt, seen}},
                                      {Write{WriteKind::Update, "products", "p1", {{"godownStock", 9}}}});
    EXPECT_GT(v, read.version);
    EXPECT_EQ(p.get().data()["godownStock"], 9);

    // The same reads again are stale now: nothing applies.
    EXPECT_EQ(abortCode([&] {
                  db().commitChecked({ReadCheck{"products", "p1", read.version}}, {},
                                     {Write{WriteKind::Update, "products", "p1", {{"godownStock", 0}}},
                                      Write{WriteKind::Set, "sales", "s1", {{"x", 1}}}});
              }),
              Code::Aborted);
    EXPECT_EQ(abortCode([&] {
                  db().commitChecked({}, {QueryCheck{query, std::nullopt, seen}},
                                     {Write{WriteKind::Set, "sales", "s1", {{"x", 1}}}});
              }),
              Code::Aborted);
    // A document read as missing must still be missing.
    db().doc("counters/c").set({{"current", 1}});
    EXPECT_EQ(abortCode([&] {
                  db().commitChecked({ReadCheck{"counters", "c", 0}}, {},
                                     {Write{WriteKind::Set, "counters", "c", {{"current", 1}}}});
              }),
              Code::Aborted);
    EXPECT_EQ(p.get().data()["godownStock"], 9);
    EXPECT_FALSE(db().doc("sales/s1").get().exists());
}

TEST_F(PostgresOnlyTest, AGuardSeesBeforeAndAfterAndCanRefuseTheWholeCommit) {
    db().doc("sales/s1").set({{"businessId", "B1"}});
    std::vector<std::string> seen;
    const WriteGuard guard = [&](const Write& w, const StoredDocument& before,
                                 const std::optional<Json>& after) -> std::optional<std::string> {
        seen.push_back(w.id + ":" + before.business.value_or("-") + ":" + (after ? "set" : "gone"));
        if (before.business && *before.business != "B2")
            throw DatabaseError(Code::NotFound, "no document to update");
        return std::string("B2");
    };
    EXPECT_EQ(abortCode([&] {
                  db().commitChecked({}, {},
                                     {Write{WriteKind::Set, "sales", "new", {{"a", 1}}},
                                      Write{WriteKind::Update, "sales", "s1", {{"businessId", "B2"}}}},
                                     guard);
              }),
              Code::NotFound);
    EXPECT_EQ(seen, (std::vector<std::string>{"new:-:set", "s1:B1:set"}));
    EXPECT_FALSE(db().doc("sales/new").get().exists());
    EXPECT_EQ(db().doc("sales/s1").get().data()["businessId"], "B1");

    db().commitChecked({}, {}, {Write{WriteKind::Set, "sales", "new", {{"a", 1}}}}, guard);
    EXPECT_EQ(db().getStored("sales", "new").business, std::optional<std::string>("B2"));
}

}  // namespace
}  // namespace tallyvo
