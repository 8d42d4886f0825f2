#pragma once
// What is still owed per customer and per credit sale, read from the running
// figures the postings keep (services/sale_settlement.h) by indexed queries:
// the business's customers and its sales with something still owed, never
// its whole history. A customer whose figures are not kept yet is settled
// from his own records.

#include <optional>
#include <string>

#include "services/firestore_service.h"
#include "utils/receivables.h"

namespace tallyvo {

// `salesmanId`: also the customers he sold to (`soldTo`). Many customers
// without the figures are settled and stored first (`settleFirst`, where
// the session may write them), else read from their records.
receivables::OpenBook readOpenBook(const FirestoreService& fs,
                                   const std::optional<std::string>& salesmanId = std::nullopt,
                                   bool settleFirst = true);

}  // namespace tallyvo
