#pragma once
// Checked as a test program ends (ctest runs one test a program): every
// index shape its reads asked of an embedded database is served by an index
// the program makes ahead (servingIndexes(indexShapes())), so no page of a
// large firm waits for an index.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/database/sqlite_document_db.h"
#include "services/index_shapes.h"

namespace tallyvo::testing {

inline std::string shapeText(const IndexShape& shape) {
    std::string text = "{\"" + shape.collection + "\", {";
    for (std::size_t i = 0; i < shape.entries.size(); ++i) text += (i ? ", \"" : "\"") + shape.entries[i] + "\"";
    return text + "}}";
}

class EveryReadHasItsIndex final : public ::testing::Environment {
public:
    void TearDown() override {
        const std::vector<IndexShape> made = servingIndexes(indexShapes());
        for (const auto& shape : SqliteDocumentDatabase::indexShapesAsked()) {
            const bool served = std::any_of(made.begin(), made.end(), [&](const IndexShape& index) {
                return index.collection == shape.collection && indexServes(index.entries, shape.entries);
            });
            EXPECT_TRUE(served) << "a read wants an index not in indexShapes(): " << shapeText(shape);
        }
    }
};

}  // namespace tallyvo::testing
