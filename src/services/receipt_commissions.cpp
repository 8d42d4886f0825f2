#include "services/receipt_commissions.h"

#include <exception>

#include "models/commission_model.h"
#include "models/sales_model.h"
#include "services/business_scope.h"
#include "services/commission_service.h"
#include "services/posting_support.h"

namespace tallyvo {

namespace {

Query commissionsOfSale(DocumentDatabase& db, const std::string& businessId, const std::string& saleId) {
    return db.collection(posting::kCommissions).where("businessId", "==", businessId).where("salesId", "==", saleId);
}

}  // namespace

std::vector<CommissionRaise> commissionsRaisedBySettlement(Transaction& t, DocumentDatabase& db,
                                                           const std::string& businessId,
                                                           const std::vector<sale_settlement::SettledSale>& settled,
                                                           const DateTime& now) {
    std::vector<const sale_settlement::SettledSale*> reached;
    for (const auto& s : settled)
        if (isSalesmanRole(s.sale.createdByRole) && s.owedAfter < s.owedBefore - 0.005) reached.push_back(&s);
    if (reached.empty()) return {};
    std::vector<Query> reads;
    for (const auto* s : reached) reads.push_back(commissionsOfSale(db, businessId, s->sale.id));
    t.prefetch({}, reads);

    std::vector<CommissionRaise> raises;
    const std::string stamp = now.toIso();
    for (const auto* s : reached) {
        // Settled so far: the cash at the sale and what came off its credit.
        const double received = s->sale.cashReceived + (s->sale.creditAmount - s->owedAfter);
        const QuerySnapshot found = t.get(commissionsOfSale(db, businessId, s->sale.id));
        for (const auto& doc : found.docs()) {
            CommissionModel c;
            try {
                c = recordOf<CommissionModel>(doc);
            } catch (const std::exception&) {
                continue;
            }
            if (c.status == CommissionStatus::forfeited) continue;
            CommissionPayment p =
                commissionPaidShare(c.totalCommission, c.commissionableAmount, c.nonCommissionableAmount, received);
            if (!(s->owedAfter > 0.005)) p = commissionPaidShare(c.totalCommission, c.commissionableAmount,
                                                                 c.nonCommissionableAmount, s->sale.totalAmount);
            if (!(p.paid > c.paidCommission + 0.005)) continue;
            raises.push_back({db.collection(posting::kCommissions).doc(doc.id()),
                              Json{{"paidCommission", write::real(p.paid)},
                                   {"pendingCommission", write::real(p.pending)},
                                   {"status", std::string(enumName(p.status))},
                                   {"lastPaymentDate", stamp},
                                   {"updatedAt", stamp}}});
        }
    }
    return raises;
}

}  // namespace tallyvo
