// Indexes made ahead of the queries that want them: every shape's index and
// table at once, reported as it goes; made once; a bad field refused.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <algorithm>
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
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), std::make_pair(std::size_t{4}, std::size_t{4}));
    for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_LE(steps[i - 1].first, steps[i].first);
    const auto made = names(db.filePath(), "index");
    const auto tables = names(db.filePath(), "table");
    EXPECT_EQ(std::count_if(made.begin(), made.end(), [](const std::string& n) { return n.rfind("x_", 0) == 0; }), 4);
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

    // Again (the next opening): nothing to make, and no error.
    SqliteDocumentDatabase again(dir.path().toStdString(), "prep");
    again.prepareIndexes(shapes);
    EXPECT_EQ(names(db.filePath(), "index"), made);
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
