#pragma once
// Whether any record names a supplier, customer or product. Such a record
// (a payment, a sale, a bill line) points at it for good, so it may be made
// inactive but never removed. Each read finds one row at most and is served
// by an index of indexShapes(), so the answer costs the same for a firm of
// any age. The program's own removal and the shared server ask alike.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/database/document_db.h"

namespace tallyvo::record_references {

// The reads, each limited to one row, that find a record naming `id` of
// `collection` ("suppliers", "customers", "products"); none for another
// collection. With `business` each read also has its condition (the server
// adds it itself).
std::vector<Query> readsNaming(DocumentDatabase& db, std::string_view collection, const std::string& id,
                               const std::optional<std::string>& business = std::nullopt);

// "Mill is named by its bills or payments; make it inactive instead".
std::string removalRefusal(std::string_view collection, const std::string& name);

}  // namespace tallyvo::record_references
