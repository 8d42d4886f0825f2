#pragma once
// Every index shape the services' reads and aggregations want, in one list:
// the database makes the fewest indexes serving them all (servingIndexes)
// at start-up and after a restore, so no page waits while an index is built
// over a large collection, and a write keeps up only those.
//
// A shape is what the back end derives from a query (docdb::readShape,
// aggregateShape): the equality fields in the query's filter order, then the
// ordered fields, then the range fields; an aggregation's ranges come before
// its group and its summed numbers ("#field"); "@version" is a pull in change
// order. A new query whose shape no listed index serves fails the services'
// tests (`SqliteDocumentDatabase::indexShapesAsked`).

#include <vector>

#include "platform/database/document_db.h"

namespace tallyvo {

const std::vector<IndexShape>& indexShapes();

// Makes the serving indexes where missing (slow over a large firm that lacks
// them: call it off the window's thread).
void prepareIndexes(DocumentDatabase& db, const IndexProgress& progress = {});

}  // namespace tallyvo
