#pragma once
// What a direct write may do given the records around it: the parts of a
// role's job that its numbers alone do not show. A supplier, customer or
// product that any record names is never removed; a paid salary month is
// never removed, nor a staff member with paid months; a salary month is
// kept under its person and month, due on its month's 18th, and nobody but
// the owner writes one of his own, another's at the person's salary; a
// staff record never takes a user's id; a salesman's order is for his own
// customer, an order's date is set once, and an order turns "fulfilled"
// only once a sale to its customer stands after it; no dated record lies
// more than a day ahead, whoever writes it. The program's services hold the
// same rules where they write on one PC.

#include <optional>
#include <string>

#include "server/access_rules.h"

namespace tallyvo::server {

// Why the write of `collectionPath`/`id` (`after` none: a removal) cannot
// stand, or "" when it can. `before` is the stored document, none when new.
std::string jobRefusal(PostgresDocumentDatabase& db, const Principal& who, const std::string& collectionPath,
                       const std::string& id, const std::optional<Json>& before, const std::optional<Json>& after);

}  // namespace tallyvo::server
