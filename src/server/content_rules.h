#pragma once
// What a direct write may leave in a record. A client may write products,
// customers, expenses and stock adjustment requests by hand (the rights
// table says which role), but a hostile one need not have come through the
// form or the service: the figures it leaves are judged here by the
// services' own rules (product_rules::productRefusal and adjustmentRefusal,
// customer_rules::customerRefusal, expense_rules::expenseRefusal), on what
// the write changes, so a record stored before these rules (an oversold
// godown, an old negative figure) can still be edited. Postings check their
// own content (services/posting_checks.h).

#include <optional>
#include <string>
#include <string_view>

#include "models/record_json.h"

namespace tallyvo::server {

// Why the books cannot carry the document a write leaves in the collection
// (`before` as stored, nullopt when missing), or "" when they can. Every
// collection has a row in the content-rule table (platform/rights/
// content_table.h): one without is refused, and every number the write
// changes is held to its figure. Then the collection's own rule: a product,
// customer, expense or pending adjustment by the services' rules; a
// customer's opening balance only on a new customer (a salesman's not below
// 0); an order's total from its lines; a salary month "paid" only by its
// payment, its amount above 0. For the owner a product's stock figures are
// not judged: only he writes them directly, and a restore brings back a
// godown oversold before the checks as it was.
std::string contentRefusal(std::string_view collectionPath, const std::optional<Json>& before, const Json& after,
                           std::string_view roleName);

}  // namespace tallyvo::server
