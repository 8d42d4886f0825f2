#pragma once
// What a direct write may do given the records around it: the parts of a
// role's job that its numbers alone do not show. A supplier, customer or
// product that any record names is never removed; a paid salary month is
// never removed; nobody but the owner writes a salary month of his own, and
// another's month is kept under its person and month at the person's
// salary; a salesman's order is for his own customer, and an order turns
// "fulfilled" only once a sale to its customer stands after it; an order or
// expense is dated at most a day ahead. The program's services hold the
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
