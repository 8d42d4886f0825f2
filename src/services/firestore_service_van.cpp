// Van loading and return as one atomic write, and the start of a day trip.

#include <cmath>
#include <map>

#include "services/firestore_service.h"
#include "services/service_error.h"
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
    TripModel::Changes changes;
    changes.businessId = _currentBusinessId();
    const TripModel stamped = trip.copyWith(changes);
    const Query active = _scoped("trips", Scope::WhenSet)
                             .where("salesmanId", "==", trip.salesmanId)
                             .where("status", "==", std::string(enumName(TripStatus::active)))
                             .limit(1);
    const DocumentRef doc = _doc("trips", trip.id);
    return _db.runTransaction([&](Transaction& t) -> std::pair<TripModel, bool> {
        const QuerySnapshot found = t.get(active);
        if (!found.empty()) return {_toRecord<TripModel>(found.docs().front()), false};
        t.set(doc, stamped.toJson());
        return {stamped, true};
    });
}

}  // namespace tallyvo
