// Van loading and return as one atomic write, and the start of a day trip.

#include <cmath>
#include <map>

#include "services/firestore_service.h"
#include "services/posting_checks.h"
#include "services/service_error.h"
#include "services/service_log.h"
#include "utils/trip_totals.h"
#include "services/van_stock.h"

namespace tallyvo {

namespace {

// A stock figure as stored: a number, cut to whole units; anything else 0.
std::int64_t storedStock(const Json& product, const char* key) {
    const auto it = product.find(key);
    if (it == product.end() || !it->is_number()) return 0;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    const double v = it->get<double>();
    return std::isfinite(v) ? static_cast<std::int64_t>(std::trunc(v)) : 0;
}

struct ProductMove {
    std::string productId;
    std::string productName;  // of its first line, for messages
    std::int64_t quantity = 0;
};

// One move per product, in the order of first appearance.
std::vector<ProductMove> movesOf(const VanTransactionModel& t) {
    std::vector<ProductMove> moves;
    std::map<std::string, std::size_t> at;
    for (const auto& item : t.items) {
        const auto [it, fresh] = at.emplace(item.productId, moves.size());
        if (fresh) moves.push_back({item.productId, item.productName, 0});
        moves[it->second].quantity += item.quantity;
    }
    return moves;
}

}  // namespace

std::vector<StockFigure> FirestoreService::_postVanTransactionHere(const VanTransactionModel& transaction) {
    posting_checks::checkVanItems(transaction);
    const bool loading = transaction.type == VanTransactionType::loading;
    const std::vector<ProductMove> moves = movesOf(transaction);
    Json stored = transaction.toJson();
    _stampBusiness(stored);
    const DocumentRef txDoc = _doc("van_transactions", transaction.id);
    const Query salesmanTransactions =
        _scoped("van_transactions", Scope::WhenSet).where("salesmanId", "==", transaction.salesmanId);
    const Query salesmanSales =
        _scoped("sales", Scope::Always).where("salesmanId", "==", transaction.salesmanId);

    std::vector<DocumentRef> ahead{txDoc};
    for (const auto& move : moves) ahead.push_back(_doc("products", move.productId));
    std::vector<Query> aheadQueries;
    if (!loading) aheadQueries = {salesmanTransactions, salesmanSales};

    return _db.runTransaction([&](Transaction& t) {
        t.prefetch(ahead, aheadQueries);
        std::vector<StockFigure> figures;
        if (t.get(txDoc).exists()) return figures;  // posted already (a retry)

        std::vector<DocumentSnapshot> products;
        for (const auto& move : moves) {
            products.push_back(t.get(_doc("products", move.productId)));
            if (!products.back().exists()) throw stockRefusal("Product not found: " + move.productName);
        }
        VanStock held;
        if (!loading) {
            std::vector<VanTransactionModel> history;
            const QuerySnapshot transactions = t.get(salesmanTransactions);
            for (const auto& d : transactions.docs())
                history.push_back(_toRecord<VanTransactionModel>(d));
            std::vector<SalesModel> sales;
            const QuerySnapshot salesSnap = t.get(salesmanSales);
            for (const auto& d : salesSnap.docs()) sales.push_back(_toRecord<SalesModel>(d));
            held = vanStockOf(history, sales);
        }
        for (std::size_t i = 0; i < moves.size(); ++i) {
            const ProductMove& move = moves[i];
            const Json& data = products[i].data();
            const std::int64_t godown = storedStock(data, "godownStock");
            const std::int64_t van = storedStock(data, "vanStock");
            if (loading && godown < move.quantity)
                throw stockRefusal("Insufficient godown stock for " + move.productName);
            if (!loading) {
                // Both figures bound a return: a counted van stock may be
                // below what the salesman's own records add up to.
                const auto it = held.find(move.productId);
                if (van < move.quantity || (it == held.end() ? 0 : it->second) < move.quantity)
                    throw stockRefusal("Insufficient van stock for " + move.productName);
            }
            const std::int64_t toVan = loading ? move.quantity : -move.quantity;
            figures.push_back({move.productId, godown - toVan, van + toVan});
        }

        const std::string now = clock::now().toIso();
        for (std::size_t i = 0; i < moves.size(); ++i) {
            const std::int64_t toVan = loading ? moves[i].quantity : -moves[i].quantity;
            t.update(_doc("products", moves[i].productId),
                     Json{{"godownStock", FieldValue::increment(-toVan)},
                          {"vanStock", FieldValue::increment(toVan)},
                          {"updatedAt", now}});
        }
        t.set(txDoc, stored);
        return figures;
    });
}

std::pair<TripModel, bool> FirestoreService::_startTripUnlessActiveHere(const TripModel& trip) {
    // A trip starts empty: only its id, salesman and the device's start
    // time come from the caller.
    TripModel stamped;
    stamped.id = trip.id;
    stamped.businessId = _currentBusinessId();
    stamped.salesmanId = trip.salesmanId;
    stamped.salesmanName = trip.salesmanName;
    stamped.status = TripStatus::active;
    stamped.startTime = trip.startTime;
    stamped.createdAt = trip.createdAt;
    stamped.updatedAt = trip.updatedAt;
    if (stamped.id.empty() || stamped.salesmanId.empty()) throw ServiceError("A trip needs its salesman");
    const Query active = _scoped("trips", Scope::WhenSet)
                             .where("salesmanId", "==", trip.salesmanId)
                             .where("status", "==", std::string(enumName(TripStatus::active)))
                             .limit(1);
    const DocumentRef doc = _doc("trips", trip.id);
    return _db.runTransaction([&](Transaction& t) -> std::pair<TripModel, bool> {
        t.prefetch({doc}, {active});
        const QuerySnapshot found = t.get(active);
        if (!found.empty()) return {_toRecord<TripModel>(found.docs().front()), false};
        // An id taken already (a closed trip) is never started over.
        if (t.get(doc).exists()) throw ServiceError("This trip was already started");
        t.set(doc, stamped.toJson());
        return {stamped, true};
    });
}

TripModel FirestoreService::_closeTripHere(const std::string& tripId, std::vector<TripDamage> damages,
                                          const std::vector<TripExpense>& expenses,
                                          const std::optional<std::string>& shortageNote, double cashDeposited) {
    posting_checks::checkTripClose(expenses, damages, cashDeposited);
    const std::string businessId = _currentBusinessId();
    const DocumentRef doc = _doc("trips", tripId);
    return _db.runTransaction([&](Transaction& t) -> TripModel {
        const DocumentSnapshot snap = t.get(doc);
        if (tripId.empty() || !snap.exists()) throw ServiceError("No active trip to close.");
        const TripModel trip = _toRecord<TripModel>(snap);
        if (trip.businessId != businessId) throw ServiceError("No active trip to close.");
        if (trip.status != TripStatus::active) return trip;  // closed already (a retry)

        const Query moves = _scoped("van_transactions", Scope::WhenSet).where("salesmanId", "==", trip.salesmanId);
        std::vector<DocumentRef> ahead;
        for (const auto& id : trip.saleIds) ahead.push_back(_doc("sales", id));
        for (const auto& id : trip.receiptIds) ahead.push_back(_doc("receipts", id));
        for (const auto& d : damages) ahead.push_back(_doc("products", d.productId));
        t.prefetch(ahead, {moves});

        // Only the trip's salesman's stored records of this business count.
        const auto ours = [&](const DocumentSnapshot& d) {
            return d.exists() && read::text(d.data(), "businessId", "") == businessId &&
                   read::text(d.data(), "salesmanId", "") == trip.salesmanId;
        };
        std::vector<SalesModel> sales;
        for (const auto& id : trip.saleIds)
            if (const DocumentSnapshot d = t.get(_doc("sales", id)); ours(d)) sales.push_back(_toRecord<SalesModel>(d));
        std::vector<ReceiptModel> receipts;
        for (const auto& id : trip.receiptIds)
            if (const DocumentSnapshot d = t.get(_doc("receipts", id)); ours(d))
                receipts.push_back(_toRecord<ReceiptModel>(d));
        // Damages are valued at the product's own price.
        std::map<std::string, std::int64_t> inVan;
        for (auto& d : damages) {
            const DocumentSnapshot product = t.get(_doc("products", d.productId));
            if (!product.exists()) throw ServiceError("Product not found: " + d.productName);
            d.unitPrice = read::real(product.data(), "salesPrice", 0.0);
            inVan[d.productId] = storedStock(product.data(), "vanStock");
        }
        // The van return of this trip: his latest return since it started,
        // the closing's own before any other.
        std::optional<VanTransactionModel> returned;
        const auto rank = [](const VanTransactionModel& m) {
            return std::pair{m.createdBy == "trip_close", m.transactionDate};
        };
        const QuerySnapshot moveDocs = t.get(moves);
        for (const auto& d : moveDocs.docs()) {
            VanTransactionModel m = _toRecord<VanTransactionModel>(d);
            if (m.type != VanTransactionType::return_ || m.transactionDate < trip.startTime) continue;
            if (!returned || rank(*returned) < rank(m)) returned = std::move(m);
        }

        // Damaged goods were in the van before the closing's own return took the rest back.
        if (returned && returned->createdBy == "trip_close")
            for (const auto& item : returned->items)
                if (const auto it = inVan.find(item.productId); it != inVan.end()) it->second += item.quantity;
        posting_checks::checkDamagesWithinVan(damages, inVan);

        const trip_close::TripSummary sums = trip_close::tripSummary(trip, sales, receipts);
        TripModel closed = trip_close::closedTrip(trip, sums, expenses, damages, cashDeposited, shortageNote, clock::now());
        if (returned) closed.returnTransactionId = returned->id;
        t.set(doc, closed.toJson());
        return closed;
    });
}

}  // namespace tallyvo
