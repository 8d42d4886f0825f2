// A query shape first run inside a transaction gets its index there, and
// an index made by a transaction that rolled back is made again later.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <stdexcept>

#include "platform/database/sqlite_document_db.h"

namespace tallyvo {
namespace {

int indexCount(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'x_%'", -1, &s,
                       nullptr);
    sqlite3_step(s);
    const int n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

TEST(SqliteTransactionIndexTest, QueriesInsideTransactionsAreIndexed) {
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "idx");
    for (int i = 0; i < 20; ++i)
        db.collection("stock_batches").doc("b" + std::to_string(i)).set({{"productId", "p" + std::to_string(i % 4)}, {"qty", i}});
    const Query q = db.collection("stock_batches").where("productId", "==", "p1").orderBy("qty");
    ASSERT_EQ(indexCount(db.filePath()), 0);

    // A body that fails takes its index with it ...
    EXPECT_THROW(db.runTransaction([&](Transaction& t) {
        t.get(q);
        throw std::runtime_error("abandoned");
    }),
                 std::runtime_error);
    EXPECT_EQ(indexCount(db.filePath()), 0);

    // ... and the next transaction makes it again.
    const auto size = db.runTransaction([&](Transaction& t) { return t.get(q).size(); });
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(indexCount(db.filePath()), 1);
    const std::string plan = db.explainQuery(q);
    EXPECT_NE(plan.find("USING INDEX x_"), std::string::npos) << plan;
    EXPECT_EQ(indexCount(db.filePath()), 1);
}

}  // namespace
}  // namespace tallyvo
