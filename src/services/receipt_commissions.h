#pragma once
// A salesman earns his commission on what he sold net of returns, as far as
// that has been collected. A receipt, or a return credited to the balance,
// that settles a sale (see services/sale_settlement.h) raises that sale's
// commission's paid share, in the posting's own transaction: the rule of
// computeCommission applied to what came in on the sale net of its returns.
// A return settles its share: its sale's commission is worked out again on
// what is left of the sale, and falls with it; a sale returned whole earns
// nothing and its commission is dismissed (forfeited), never paid.

#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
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

// The sale as it stands after the returns: each line less the base units
// returned of its product (its own selling unit first), its quantity,
// discount and batch slices in proportion.
SalesModel netOfReturns(const SalesModel& sale, const std::vector<SalesReturnModel>& returns);

// What came in on the sale so far, net of its returns: what is left of it
// less what is still owed on it (never below 0).
double collectedOnSale(const SalesModel& sale, double returned, double owed);

struct ReturnedCommission {
    std::vector<CommissionRaise> writes;
    std::optional<double> saleCommission;  // the sale's new commissionAmount
};

// Inside the return posting, before it writes: the returned sale's
// commissions worked out again on what is left of it after `returns` (every
// return of the sale, this one included), at the rate the record was booked
// at and the minimum margin in force on the sale's day (`settings`, the
// stored settings document), paid as far as it is collected (`owed`: still
// owed on it after this return). A forfeited record stays.
ReturnedCommission commissionsAfterReturn(Transaction& t, DocumentDatabase& db, const std::string& businessId,
                                          const SalesModel& sale, const std::vector<SalesReturnModel>& returns,
                                          double owed, const std::optional<Json>& settings, const DateTime& now);
// What commissionsAfterReturn reads.
Query commissionsOfSale(DocumentDatabase& db, const std::string& businessId, const std::string& saleId);

}  // namespace tallyvo
