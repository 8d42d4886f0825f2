// The program's list of index shapes: every read of this suite finds an
// index of the list serving its shape, and the list prepares, fewer indexes
// than shapes, on a new database and again.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/database/sqlite_document_db.h"
#include "services/index_shapes.h"
#include "support/index_shape_check.h"

namespace tallyvo::testing {
namespace {

[[maybe_unused]] ::testing::Environment* const kEveryRead =
    ::testing::AddGlobalTestEnvironment(new EveryReadHasItsIndex);

TEST(IndexShapes, TheListPreparesOnANewDatabaseAndAgainWithoutError) {
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "shapes");
    std::size_t reported = 0, total = 0;
    prepareIndexes(db, [&](std::size_t done, std::size_t of) { reported = done, total = of; });
    const auto serving = servingIndexes(indexShapes());
    EXPECT_EQ(total, serving.size());
    EXPECT_LT(total, indexShapes().size());
    EXPECT_EQ(reported, total);
    EXPECT_NO_THROW(prepareIndexes(db));
    for (const auto& shape : indexShapes()) {
        EXPECT_FALSE(shape.entries.empty()) << shapeText(shape);
        const bool served = std::any_of(serving.begin(), serving.end(), [&](const IndexShape& index) {
            return index.collection == shape.collection && indexServes(index.entries, shape.entries);
        });
        EXPECT_TRUE(served) << shapeText(shape);
    }
}

}  // namespace
}  // namespace tallyvo::testing
