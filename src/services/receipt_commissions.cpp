#include "services/receipt_commissions.h"

#include <exception>
#include <map>

#include "models/commission_model.h"
#include "models/customer_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "services/business_scope.h"
#include "services/commission_service.h"
#include "services/posting_support.h"
#include "utils/debt_settlement.h"

namespace tallyvo {

namespace {

Query settlementRecordsOf(DocumentDatabase& db, const char* collection, const std::string& businessId,
                      const std::string& customerId) {
    return db.collection(collection).where("businessId", "==", businessId).where("customerId", "==", customerId);
}

Query commissionsOfSettledSale(DocumentDatabase& db, const std::string& businessId, const std::string& saleId) {
    return db.collection(posting::kCommissions).where("businessId", "==", businessId).where("salesId", "==", saleId);
}

// The records that read; a damaged one settles nothing rather than stopping
// the receipt, whose posting this bookkeeping must never fail.
template <class R>
std::vector<R> readableSettlementRecords(const QuerySnapshot& snap) {
    std::vector<R> out;
    out.reserve(snap.size());
    for (const auto& d : snap.docs()) {
        try {
            out.push_back(recordOf<R>(d));
        } catch (const std::exception&) {
        }
    }
    return out;
}

}  // namespace

std::vector<Query> receiptSettlementReads(DocumentDatabase& db, const std::string& businessId,
                                          const std::string& customerId) {
    if (customerId.empty()) return {};
    return {settlementRecordsOf(db, posting::kSales, businessId, customerId),
            settlementRecordsOf(db, posting::kReceipts, businessId, customerId),
            settlementRecordsOf(db, posting::kSalesReturns, businessId, customerId)};
}

std::vector<CommissionRaise> commissionsRaisedByReceipt(Transaction& t, DocumentDatabase& db,
                                                        const std::string& businessId, const ReceiptModel& receipt,
                                                        const std::optional<DocumentSnapshot>& customer,
                                                        const DateTime& now) {
    if (receipt.customerId.empty() || !(receipt.amount > 0)) return {};
    const auto reads = receiptSettlementReads(db, businessId, receipt.customerId);
    const auto sales = readableSettlementRecords<SalesModel>(t.get(reads[0]));
    auto receipts = readableSettlementRecords<ReceiptModel>(t.get(reads[1]));
    const auto returns = readableSettlementRecords<SalesReturnModel>(t.get(reads[2]));
    std::optional<CustomerModel> account;
    if (customer && customer->exists()) {
        try {
            account = recordOf<CustomerModel>(*customer);
        } catch (const std::exception&) {
            // Its opening balance unknown: the sales alone are settled.
        }
    }

    const auto before = settlement::settleCustomer(receipt.customerId, account, sales, receipts, returns);
    receipts.push_back(receipt);
    const auto after = settlement::settleCustomer(receipt.customerId, account, sales, receipts, returns);

    // The salesmen's sales this receipt's money reaches.
    std::map<std::string, const SalesModel*> reached;
    for (const auto& s : sales) {
        if (!isSalesmanRole(s.createdByRole)) continue;
        const auto got = after.find(s.id);
        const auto was = before.find(s.id);
        const double then = was == before.end() ? 0.0 : was->second.received;
        if (got != after.end() && got->second.received > then + 0.005) reached.emplace(s.id, &s);
    }
    if (reached.empty()) return {};
    std::vector<Query> commissionReads;
    for (const auto& [id, sale] : reached) commissionReads.push_back(commissionsOfSettledSale(db, businessId, id));
    t.prefetch({}, commissionReads);

    std::vector<CommissionRaise> raises;
    const std::string stamp = now.toIso();
    for (const auto& [id, sale] : reached) {
        const double received = sale->cashReceived + after.at(id).received;
        const QuerySnapshot found = t.get(commissionsOfSettledSale(db, businessId, id));
        for (const auto& doc : found.docs()) {
            CommissionModel c;
            try {
                c = recordOf<CommissionModel>(doc);
            } catch (const std::exception&) {
                continue;
            }
            if (c.status == CommissionStatus::forfeited) continue;
            const CommissionPayment p =
                commissionPaidShare(c.totalCommission, c.commissionableAmount, c.nonCommissionableAmount, received);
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
