/*
 * Works out how a sale's commission records change when goods come back or money comes in. Both
 * entry points read through the caller's transaction and write nothing themselves: they return
 * document references with the fields to change, which the caller must apply. After a return, the
 * sale's lines are reduced and the commission is computed again; after a settlement the booked
 * totals stand and only the paid share moves. Both take the collected amount from collectedOnSale
 * and the paid share from settledShare, so the two paths agree on what counts as paid.
 */
#include "services/receipt_commissions.h"

#include <algorithm>
#include <exception>

#include "models/commission_model.h"
#include "models/sales_model.h"
#include "services/business_scope.h"
#include "services/commission_service.h"
#include "services/posting_support.h"

namespace tallyvo {

// Used for the prefetch as well as the later get, so both ask the identical query.
Query commissionsOfSale(DocumentDatabase& db, const std::string& businessId, const std::string& saleId) {
    return db.collection(posting::kCommissions).where("businessId", "==", businessId).where("salesId", "==", saleId);
}

namespace {

Query returnsOfSale(DocumentDatabase& db, const std::string& saleId) {
    return db.collection(posting::kSalesReturns).where("originalSaleId", "==", saleId);
}

double returnedOn(const QuerySnapshot& returns) {
    double returned = 0;
    // Reads the amount straight from the document, so a return that could not be read as a full
    // record still counts.
    for (const auto& d : returns.docs()) returned += read::real(d.data(), "totalReturnAmount", 0.0);
    return returned;
}

// The sale's commissions that still earn: readable and not forfeited.
std::vector<CommissionModel> earningCommissions(const QuerySnapshot& found) {
    std::vector<CommissionModel> out;
    for (const auto& doc : found.docs()) {
        // One unreadable record is passed over instead of throwing out of the posting's
        // transaction; it then gets no change.
        try {
            CommissionModel c = recordOf<CommissionModel>(doc);
            if (c.status != CommissionStatus::forfeited) out.push_back(std::move(c));
        } catch (const std::exception&) {
        }
    }
    return out;
}

// What of a commission is paid: its share of what was collected, or all of
// it once nothing is owed on what the shop kept.
CommissionPayment settledShare(double total, double commissionable, double nonCommissionable, double collected,
                               double owed, double kept) {
    // Half a cent or less still owed counts as nothing owed. With 800 kept and 0.003 owed,
    // collected is 799.997, yet the full 800 is passed on, so a rounding remainder cannot hold
    // back part of the commission.
    return commissionPaidShare(total, commissionable, nonCommissionable, owed > 0.005 ? collected : kept);
}

double baseOf(const SalesLineItem& line) {
    // Falls back to the selling unit when no base quantity is stored: 2 cartons at a factor of 12
    // give 24.
    return line.baseQuantity > 0 ? line.baseQuantity : line.quantity * line.conversionFactor;
}

}  // namespace

// Only the lines shrink. The copy's totalAmount remains that of the whole sale, so callers
// subtract the returned money themselves.
SalesModel netOfReturns(const SalesModel& sale, const std::vector<SalesReturnModel>& returns) {
    SalesModel net = sale;
    // Base units still unreturned, index for index with the lines; it is shared by all returns, so
    // a later return finds only what earlier ones left.
    std::vector<double> left;
    for (const auto& l : net.lineItems) left.push_back(baseOf(l));
    for (const auto& r : returns)
        for (const auto& item : r.lineItems) {
            // Counted in base units so that units can mix. Sold as 2 cartons of 12 and 5 pieces, 6
            // pieces back: the piece line gives 5, the second pass takes 1 from the cartons,
            // leaving 23 of 24. Anything returned beyond what was sold is dropped.
            double back = static_cast<double>(item.quantity) * item.conversionFactor;
            // Its own unit's lines first, then any line of the product.
            for (const bool sameUnit : {true, false})
                for (std::size_t i = 0; i < net.lineItems.size() && back > 0; ++i) {
                    const auto& l = net.lineItems[i];
                    if (l.productId != item.productId || (sameUnit && l.sellingUnit != item.sellingUnit)) continue;
                    const double taken = std::min(back, left[i]);
                    left[i] -= taken;
                    back -= taken;
                }
        }
    for (std::size_t i = 0; i < net.lineItems.size(); ++i) {
        auto& l = net.lineItems[i];
        const double base = baseOf(l);
        // The share of the line that remains, 23 / 24 in that case. A line without base units gets
        // 0, which also avoids dividing by zero.
        const double k = base > 0 ? left[i] / base : 0.0;
        if (k >= 1) continue;
        l.quantity *= k;
        // Scaled together with quantity: for a line returned whole both become 0, so baseOf's
        // fallback yields 0 as well.
        l.baseQuantity = left[i];
        l.discount *= k;
        for (auto& slice : l.costBreakdown) slice.qty *= k;
    }
    return net;
}

double collectedOnSale(const SalesModel& sale, double returned, double owed) {
    // A sale of 1000 with 200 returned and 300 owed has brought in 500. With 1000 returned and 20
    // still owed the sum is -20, which becomes 0.
    return std::max(0.0, sale.totalAmount - returned - owed);
}

ReturnedCommission commissionsAfterReturn(Transaction& t, DocumentDatabase& db, const std::string& businessId,
                                          const SalesModel& sale, const std::vector<SalesReturnModel>& returns,
                                          double owed, const std::optional<Json>& settings, const DateTime& now) {
    // saleCommission stays empty when no record was worked out again, which is different from 0.0,
    // the result when nothing is left that earns.
    ReturnedCommission out;
    if (!isSalesmanRole(sale.createdByRole)) return out;
    const QuerySnapshot found = t.get(commissionsOfSale(db, businessId, sale.id));
    if (found.empty()) return out;

    const SalesModel net = netOfReturns(sale, returns);
    double returned = 0;
    for (const auto& r : returns) returned += r.totalReturnAmount;
    const double collected = collectedOnSale(sale, returned, owed);
    // Lines without batch slices are judged by the products' list prices.
    std::vector<ProductModel> products;
    for (const auto& line : net.lineItems) {
        if (std::any_of(products.begin(), products.end(), [&](const ProductModel& p) { return p.id == line.productId; }))
            continue;
        ProductModel p;
        p.id = line.productId;
        if (line.costBreakdown.empty()) {
            const DocumentSnapshot snap = t.get(db.collection(posting::kProducts).doc(line.productId));
            // A product no longer on record still gets an entry, with the model's default prices.
            if (snap.exists()) {
                p.salesPrice = read::real(snap.data(), "salesPrice", 0.0);
                p.purchasePrice = read::real(snap.data(), "purchasePrice", 0.0);
            }
        }
        products.push_back(std::move(p));
    }

    const std::string stamp = now.toIso();
    for (const CommissionModel& c : earningCommissions(found)) {
        // At the rate it was booked at (total over what earned it).
        CommissionSettings rule = CommissionSettings::inForceAt(settings, sale.saleDate);
        // A record of 30 on 600 gives 30 / 600 * 100 = 5 percent, whatever the settings say now.
        // With nothing commissionable there is no rate to derive, and the one from the settings
        // stands.
        if (c.commissionableAmount > 0) rule.commissionRate = c.totalCommission / c.commissionableAmount * 100;
        std::optional<CommissionModel> left;
        try {
            left = computeCommission(net, products, rule, c.id, now);
        } catch (const std::exception&) {
            // A record that cannot be computed is left as stored, and the others are still
            // handled.
            continue;
        }
        Json changes;
        if (!left) {
            // Nothing left that earns: never paid.
            changes = Json{{"productCommissions", Json::object()},
                           {"totalCommission", 0.0},
                           {"paidCommission", 0.0},
                           {"pendingCommission", 0.0},
                           {"commissionableAmount", 0.0},
                           {"nonCommissionableAmount", write::real(net.totalAmount - returned)},
                           {"status", std::string(enumName(CommissionStatus::forfeited))}};
            out.saleCommission = 0.0;
        } else {
            // Not compared with what was paid before, so the paid figure may go down here, unlike
            // in commissionsRaisedBySettlement.
            const CommissionPayment p = settledShare(left->totalCommission, left->commissionableAmount,
                                                     left->nonCommissionableAmount, collected, owed,
                                                     sale.totalAmount - returned);
            // Started as an object so that an empty breakdown is stored as {} and not as null.
            Json byProduct = Json::object();
            for (const auto& [id, v] : left->productCommissions) byProduct[id] = write::real(v);
            changes = Json{{"productCommissions", byProduct},
                           {"totalCommission", write::real(left->totalCommission)},
                           {"paidCommission", write::real(p.paid)},
                           {"pendingCommission", write::real(p.pending)},
                           {"commissionableAmount", write::real(left->commissionableAmount)},
                           {"nonCommissionableAmount", write::real(left->nonCommissionableAmount)},
                           {"profitMarginMet", left->profitMarginMet},
                           {"status", std::string(enumName(p.status))}};
            out.saleCommission = left->totalCommission;
        }
        changes["updatedAt"] = stamp;
        out.writes.push_back({db.collection(posting::kCommissions).doc(c.id), std::move(changes)});
    }
    return out;
}

std::vector<CommissionRaise> commissionsRaisedBySettlement(Transaction& t, DocumentDatabase& db,
                                                           const std::string& businessId,
                                                           const std::vector<sale_settlement::SettledSale>& settled,
                                                           const DateTime& now) {
    // Points into the caller's vector, which outlives this call. A sale counts only if its debt
    // fell by more than half a cent; when none did, the function returns without reading anything.
    std::vector<const sale_settlement::SettledSale*> reached;
    for (const auto& s : settled)
        if (isSalesmanRole(s.sale.createdByRole) && s.owedAfter < s.owedBefore - 0.005) reached.push_back(&s);
    if (reached.empty()) return {};
    std::vector<Query> reads;
    for (const auto* s : reached) {
        reads.push_back(commissionsOfSale(db, businessId, s->sale.id));
        reads.push_back(returnsOfSale(db, s->sale.id));
    }
    // Two queries per sale, handed over together before the loop asks for them one by one.
    t.prefetch({}, reads);

    std::vector<CommissionRaise> raises;
    const std::string stamp = now.toIso();
    for (const auto* s : reached) {
        // Settled so far: what is left of the sale after its returns, less what is still owed.
        const double returned = returnedOn(t.get(returnsOfSale(db, s->sale.id)));
        const double received = collectedOnSale(s->sale, returned, s->owedAfter);
        const QuerySnapshot found = t.get(commissionsOfSale(db, businessId, s->sale.id));
        for (const CommissionModel& c : earningCommissions(found)) {
            // Uses the record's booked amounts as they stand. For a sale of 1000 with 200 returned
            // and 300 still owed, the share is that of 500 received; once nothing is owed it is
            // that of the 800 kept.
            const CommissionPayment p = settledShare(c.totalCommission, c.commissionableAmount,
                                                     c.nonCommissionableAmount, received, s->owedAfter,
                                                     s->sale.totalAmount - returned);
            // Written as a negated "greater than" so that a NaN is skipped as well as an equal,
            // lower or barely higher figure.
            if (!(p.paid > c.paidCommission + 0.005)) continue;
            // Names only the payment fields, so the commission's total and its breakdown by
            // product are not part of the change.
            raises.push_back({db.collection(posting::kCommissions).doc(c.id),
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
