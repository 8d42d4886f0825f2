#pragma once
// A salesman earns his commission as far as his sale has been paid for, so a
// receipt that pays a sale (the sales it names, otherwise the oldest first,
// as the ageing settles them) raises that sale's commission's paid share, in
// the receipt's own transaction: the rule of computeCommission applied to the
// cash at the sale plus every receipt's money settled on it so far.

#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/receipt_model.h"
#include "platform/database/document_db.h"

namespace tallyvo {

struct CommissionRaise {
    DocumentRef commission;
    Json changes;
};

// The customer's sales, receipts and returns: read ahead with the receipt's
// own documents.
std::vector<Query> receiptSettlementReads(DocumentDatabase& db, const std::string& businessId,
                                          const std::string& customerId);

// Inside the receipt's transaction, before it writes (the receipt itself is
// not stored yet): the commissions whose paid share the receipt raises, and
// their new figures. A commission never goes down, and a forfeited one stays.
std::vector<CommissionRaise> commissionsRaisedByReceipt(Transaction& t, DocumentDatabase& db,
                                                        const std::string& businessId, const ReceiptModel& receipt,
                                                        const std::optional<DocumentSnapshot>& customer,
                                                        const DateTime& now);

}  // namespace tallyvo
