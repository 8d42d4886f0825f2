// Indexes made ahead of the queries that want them: the fewest serving every
// shape, and their tables, at once, reported as it goes, the log emptied
// after; made once; those an
// earlier version made one a shape dropped; a bad field refused.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/database/sqlite_document_db.h"

namespace tallyvo {
namespace {

std::vector<std::string> names(const std::filesystem::path& file, const char* type) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type=?1 ORDER BY name", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, type, -1, SQLITE_STATIC);
    std::vector<std::string> out;
    while (sqlite3_step(s) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

std::vector<std::string> idsOf(const QuerySnapshot& snapshot) {
    std::vector<std::string> out;
    for (const auto& d : snapshot.docs()) out.push_back(d.id());
    return out;
}

TEST(SqlitePreparedIndexTest, MakesEveryShapeOnceAndQueriesFindThem) {
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "prep");
    for (int i = 0; i < 30; ++i)
        db.collection("sales").doc("s" + std::to_string(i)).set(
            {{"businessId", "B1"}, {"customerId", "c" + std::to_string(i % 3)}, {"date", "2026-01-" + std::to_string(10 + i % 9)},
             {"creditAmount", i}});
    const std::vector<IndexShape> shapes = {{"sales", {"businessId", "customerId", "date"}},
                                            {"sales", {"businessId", "customerId", "#creditAmount"}},
                                            {"Receipts", {"businessId", "date"}},  // no table yet, a capital
                                            {"changes", {"@version"}}};
    std::vector<std::pair<std::size_t, std::size_t>> steps;
    db.prepareIndexes(shapes, [&](std::size_t done, std::size_t total) { steps.emplace_back(done, total); });
    // What the indexes wrote is copied into the file, and the log left empty.
    EXPECT_EQ(std::filesystem::file_size(db.filePath().string() + "-wal"), 0u);
    // The two sales shapes share one index: {businessId, customerId, date, #creditAmount}.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), std::make_pair(std::size_t{3}, std::size_t{3}));
    for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_LE(steps[i - 1].first, steps[i].first);
    const auto made = names(db.filePath(), "index");
    const auto tables = names(db.filePath(), "table");
    EXPECT_EQ(std::count_if(made.begin(), made.end(), [](const std::string& n) { return n.rfind("x_", 0) == 0; }), 3);
    for (const char* t : {"d_sales", "d_^receipts", "d_changes"})
        EXPECT_NE(std::find(tables.begin(), tables.end(), t), tables.end()) << t;

    // The queries of those shapes read through them and make nothing more.
    const Query ledger =
        db.collection("sales").where("businessId", "==", "B1").where("customerId", "==", "c1").orderBy("date");
    EXPECT_EQ(ledger.get().size(), 10u);
    const auto owed = db.collection("sales")
                          .where("businessId", "==", "B1")
                          .where("customerId", "==", "c2")
                          .aggregate(Aggregation{{"creditAmount"}, std::nullopt});
    ASSERT_EQ(owed.size(), 1u);
    EXPECT_EQ(owed.front().count, 10);
    EXPECT_EQ(db.collection("Receipts").where("businessId", "==", "B1").orderBy("date").get().size(), 0u);
    EXPECT_EQ(names(db.filePath(), "index"), made);
    const std::string plan = db.explainQuery(ledger);
    EXPECT_NE(plan.find("USING INDEX x_sales_"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
    const std::string sumPlan = db.explainAggregate(
        db.collection("sales").where("businessId", "==", "B1").where("customerId", "==", "c2"),
        Aggregation{{"creditAmount"}, std::nullopt});
    EXPECT_NE(sumPlan.find("USING INDEX x_sales_"), std::string::npos) << sumPlan;

    // Again (the next opening): nothing to make, and no error.
    SqliteDocumentDatabase again(dir.path().toStdString(), "prep");
    again.prepareIndexes(shapes);
    EXPECT_EQ(names(db.filePath(), "index"), made);
}

// A file whose shapes got an index each (as earlier versions made them, a
// read at a time): preparing keeps the serving one, drops the one it serves,
// and the reads still find an index and the same answers.
TEST(SqlitePreparedIndexTest, IndexesAnotherServesAreDroppedFromAnOlderFile) {
    QTemporaryDir dir;
    const std::vector<IndexShape> shapes = {{"sales", {"businessId"}},
                                            {"sales", {"businessId", "saleDate"}},
                                            {"sales", {"businessId", "#totalAmount"}},
                                            {"sales", {"businessId", "saleDate", "#totalAmount"}}};
    const auto byDate = [](DocumentDatabase& db) {
        return db.collection("sales").where("businessId", "==", "B1").orderBy("saleDate", Direction::Descending).limit(3);
    };
    const auto total = [](DocumentDatabase& db) {
        return db.collection("sales").where("businessId", "==", "B1").aggregate({{"totalAmount"}, std::nullopt});
    };
    {
        SqliteDocumentDatabase old(dir.path().toStdString(), "prep");
        for (int i = 0; i < 12; ++i)
            old.collection("sales").doc("s" + std::to_string(i)).set(
                {{"businessId", "B1"}, {"saleDate", "2026-02-" + std::to_string(10 + i)}, {"totalAmount", i}});
        (void)old.collection("sales").where("businessId", "==", "B1").get();
        (void)byDate(old).get();
    }
    const auto indexNames = [&] {
        auto all = names(std::filesystem::path(dir.path().toStdString()) / "prep.sqlite", "index");
        std::erase_if(all, [](const std::string& n) { return n.rfind("x_", 0) != 0; });
        return all;
    };
    ASSERT_EQ(indexNames().size(), 2u);

    SqliteDocumentDatabase db(dir.path().toStdString(), "prep");
    db.prepareIndexes(shapes);
    ASSERT_EQ(indexNames().size(), 1u);
    EXPECT_EQ(idsOf(byDate(db).get()), (std::vector<std::string>{"s11", "s10", "s9"}));
    EXPECT_DOUBLE_EQ(total(db).front().sums.front(), 66.0);
    const std::string plan = db.explainQuery(byDate(db));
    EXPECT_NE(plan.find("USING INDEX " + indexNames().front()), std::string::npos) << plan;
    const std::string sumPlan = db.explainAggregate(db.collection("sales").where("businessId", "==", "B1"),
                                                    {{"totalAmount"}, std::nullopt});
    EXPECT_NE(sumPlan.find("USING INDEX " + indexNames().front()), std::string::npos) << sumPlan;
    EXPECT_EQ(indexNames().size(), 1u);  // the reads made none
}

// Which index serves which shape, and the fewest serving a list.
TEST(IndexServingTest, AnIndexServesTheShapesItsLeadingKeysAndNumbersCover) {
    using E = std::vector<std::string>;
    const struct {
        E index, shape;
        bool serves;
    } cases[] = {
        {{"b", "date"}, {"b"}, true},
        {{"b", "date"}, {"b", "date"}, true},
        {{"b", "date"}, {"b", "#t"}, true},                 // totals are read from the rows either way
        {{"b", "c", "date"}, {"b", "c", "#t"}, true},        // a key placed later sorts ties only
        {{"date", "b"}, {"b", "date"}, false},              // order of the keys matters
        {{"b", "c", "date"}, {"b", "date"}, false},
        {{"b", "@version", "date"}, {"b", "@version"}, true},
        {{"b"}, {"b", "date"}, false},
        {{"b"}, {"b", "@id"}, true},                        // a read in id order alone: exactly its keys
        {{"b", "date"}, {"b", "@id"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(indexServes(c.index, c.shape), c.serves) << ::testing::PrintToString(c.shape);

    const std::vector<IndexShape> shapes = {{"sales", {"b", "c", "#credit"}}, {"sales", {"b", "c", "#total"}},
                                            {"sales", {"b", "c", "date"}},    {"sales", {"b", "date"}},
                                            {"sales", {"b", "date"}},         {"receipts", {"b"}},
                                            {"sales", {"b"}},                 {"receipts", {"b", "d", "@id"}},
                                            {"receipts", {"b", "d", "e"}}};
    const auto serving = servingIndexes(shapes);
    EXPECT_EQ(serving, (std::vector<IndexShape>{{"receipts", {"b", "d"}},
                                                {"receipts", {"b", "d", "e"}},
                                                {"sales", {"b", "c", "date"}},
                                                {"sales", {"b", "date"}}}));
    for (const auto& shape : shapes)
        EXPECT_TRUE(std::any_of(serving.begin(), serving.end(), [&](const IndexShape& i) {
            return i.collection == shape.collection && indexServes(i.entries, shape.entries);
        })) << ::testing::PrintToString(shape.entries);
}

// Rows alike in size, their fields at different places (a note's length
// made up by the tag's): each row's keys and sums are its own, in the
// index, in a read by it and in a sum.
TEST(SqlitePreparedIndexTest, RowsAlikeInSizeKeepTheirOwnFields) {
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "prep");
    const Json lines = Json::array({Json{{"productId", "p1"}, {"qty", 2}}, Json{{"productId", "p2"}, {"qty", 5}}});
    const auto tagOf = [](int i) { return "t" + std::to_string(100 + i) + std::string(2 - i % 3, 'y'); };
    for (int i = 0; i < 60; ++i)
        db.collection("sales").doc("s" + std::to_string(100 + i)).set({{"businessId", "B1"},
                                                                      {"note", std::string(i % 3, 'x')},
                                                                      {"lineItems", lines},
                                                                      {"status", i % 2 ? "paid" : "open"},
                                                                      {"tag", tagOf(i)},
                                                                      {"owed", 1000 + i}});
    db.prepareIndexes({{"sales", {"businessId", "tag", "status"}}, {"sales", {"businessId", "status", "#owed"}}});
    const auto one = db.collection("sales").where("businessId", "==", Json("B1")).where("tag", "==", Json(tagOf(37))).get();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.docs().front().id(), "s137");
    const auto open = db.collection("sales")
                          .where("businessId", "==", Json("B1"))
                          .where("status", "==", Json("open"))
                          .aggregate({{"owed"}, std::nullopt});
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front().count, 30);
    double sum = 0;
    for (int i = 0; i < 60; i += 2) sum += 1000 + i;
    EXPECT_DOUBLE_EQ(open.front().sums.at(0), sum);
}

TEST(SqlitePreparedIndexTest, RefusesWhatIsNoFieldName) {
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "prep");
    for (const IndexShape& bad : {IndexShape{"sales", {"date') DROP TABLE x; --"}}, IndexShape{"sales", {""}},
                                  IndexShape{"sales", {"#"}}, IndexShape{"sa/les", {"date"}}}) {
        try {
            db.prepareIndexes({{"receipts", {"date"}}, bad});
            ADD_FAILURE() << "made " << bad.collection;
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.code(), DatabaseError::Code::InvalidArgument);
        }
    }
    EXPECT_TRUE(names(db.filePath(), "index").empty());
}

}  // namespace
}  // namespace tallyvo
