#pragma once
// A salesman earns his commission as far as his sale has been settled, so a
// receipt or a return credited to the balance that settles a sale (see
// services/sale_settlement.h) raises that sale's commission's paid share, in
// the posting's own transaction: the rule of computeCommission applied to the
// cash at the sale plus everything settled on it since. A fully settled sale
// earns in full, also when a return did part of the settling.

#include <string>
#include <vector>

#include "models/date_time.h"
#include "platform/database/document_db.h"
#include "services/sale_settlement.h"

namespace tallyvo {

struct CommissionRaise {
    DocumentRef commission;
    Json changes;
};

// Inside the posting's transaction, before it writes: the commissions whose
// paid share the settled sales raise, and their new figures. A commission
// never goes down, and a forfeited one stays.
std::vector<CommissionRaise> commissionsRaisedBySettlement(Transaction& t, DocumentDatabase& db,
                                                           const std::string& businessId,
                                                           const std::vector<sale_settlement::SettledSale>& settled,
                                                           const DateTime& now);

}  // namespace tallyvo
