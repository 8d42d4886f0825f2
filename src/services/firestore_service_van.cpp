// Van loading and return as one atomic write, and the start of a day trip.

#include <algorithm>
#include <cmath>
#include <map>

#include "services/firestore_service.h"
#include "services/period.h"
#include "services/posting_checks.h"
#include "services/service_error.h"
#include "services/service_log.h"
#include "utils/real_text.h"
#include "utils/trip_totals.h"
#include "services/van_stock.h"

namespace tallyvo {

namespace {

// Passes over a salesman's history before his van's rebuild reads it inside
// one transaction instead (see _rebuildVanStockHere).
constexpr int kVanRebuildPasses = 3;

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

DocumentRef FirestoreService::_vanFigureDoc(const std::string& salesmanId) const {
    return _doc(kVanStockCollection, vanStockDocId(_currentBusinessId(), salesmanId));
}

Query FirestoreService::_vanMovesQuery(const std::string& salesmanId) const {
    return _scoped("van_transactions", Scope::WhenSet).where("salesmanId", "==", salesmanId);
}

Query FirestoreService::_vanSalesQuery(const std::string& salesmanId) const {
    return _scoped("sales", Scope::Always).where("salesmanId", "==", salesmanId);
}

VanFigures FirestoreService::_vanFiguresIn(Transaction& t, const std::string& salesmanId,
                                           const std::vector<std::string>* only) const {
    const DocumentSnapshot doc = t.get(_vanFigureDoc(salesmanId));
    if (doc.exists()) return only ? figuresFromDoc(doc.data(), *only) : figuresFromDoc(doc.data());
    // Only a van no posting has kept yet (history from before the figures).
    std::vector<VanTransactionModel> moves;
    const QuerySnapshot moveDocs = t.get(_vanMovesQuery(salesmanId));
    for (const auto& d : moveDocs.docs()) moves.push_back(_toRecord<VanTransactionModel>(d));
    std::vector<SalesModel> sales;
    const QuerySnapshot saleDocs = t.get(_vanSalesQuery(salesmanId));
    for (const auto& d : saleDocs.docs()) sales.push_back(_toRecord<SalesModel>(d));
    return vanFiguresOf(moves, sales);
}

std::vector<StockFigure> FirestoreService::_postVanTransactionHere(const VanTransactionModel& transaction) {
    posting_checks::checkVanItems(transaction);
    const bool loading = transaction.type == VanTransactionType::loading;
    const std::vector<ProductMove> moves = movesOf(transaction);
    Json stored = transaction.toJson();
    _stampBusiness(stored);
    const std::string businessId = _currentBusinessId();
    const DocumentRef txDoc = _doc("van_transactions", transaction.id);
    const DocumentRef vanDoc = _vanFigureDoc(transaction.salesmanId);

    const DocumentRef salesmanDoc = _db.collection("users").doc(transaction.salesmanId.empty() ? "-" : transaction.salesmanId);
    std::vector<DocumentRef> ahead{txDoc, vanDoc};
    for (const auto& move : moves) ahead.push_back(_doc("products", move.productId));
    const DateTime nowDate = clock::now();
    posting_checks::checkNotAhead(transaction.transactionDate, nowDate, "Van transaction");

    return _db.runTransaction([&](Transaction& t) {
        t.prefetch(ahead, {}, {salesmanDoc});
        std::vector<StockFigure> figures;
        if (t.get(txDoc).exists()) return figures;  // posted already (a retry)
        // Goods go only into the van of a salesman of this business still at
        // work: no van page would ever show them anywhere else.
        {
            const DocumentSnapshot salesman = t.peek(salesmanDoc);
            // Disabled as at sign-in: "enabled", else "isActive", present and not true.
            const auto flagOf = [&](const char* key) -> const Json* {
                const auto it = salesman.data().find(key);
                return it == salesman.data().end() || it->is_null() ? nullptr : &*it;
            };
            const Json* flag = flagOf("enabled") != nullptr ? flagOf("enabled") : flagOf("isActive");
            const bool active = salesman.exists() && (flag == nullptr || *flag == Json(true));
            if (!salesman.exists() || read::text(salesman.data(), "businessId", "") != businessId ||
                read::text(salesman.data(), "role", "") != "salesman" || !active)
                throw ServiceError("Van goods go only to an active salesman of the business");
        }

        std::vector<DocumentSnapshot> products;
        for (const auto& move : moves) {
            products.push_back(t.get(_doc("products", move.productId)));
            if (!products.back().exists()) throw stockRefusal("Product not found: " + move.productName);
        }
        VanFigures held = _vanFiguresIn(t, transaction.salesmanId);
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
            posting_checks::checkStockLeft(static_cast<double>(van + toVan), "Van stock of " + move.productName);
            posting_checks::checkStockLeft(static_cast<double>(godown - toVan), "Godown stock of " + move.productName);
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
        addMove(held, transaction);
        t.set(vanDoc, figuresDoc(businessId, transaction.salesmanId, held, now));
        std::int64_t units = 0;
        for (const auto& move : moves) units += move.quantity;
        _auditIn(t, "created", "stock", transaction.id, transaction.salesmanName,
                 std::string(loading ? "Van loading" : "Van return") + ": " + std::to_string(moves.size()) +
                     " products, " + std::to_string(units) + " units");
        return figures;
    });
}

VanStock FirestoreService::_seedVanStockHere(const std::string& salesmanId) {
    if (salesmanId.empty()) return {};
    const std::string businessId = _currentBusinessId();
    const DocumentRef vanDoc = _vanFigureDoc(salesmanId);
    return _db.runTransaction([&](Transaction& t) {
        t.prefetch({vanDoc}, {});
        const bool kept = t.get(vanDoc).exists();
        const VanFigures figures = _vanFiguresIn(t, salesmanId);
        if (!kept) t.set(vanDoc, figuresDoc(businessId, salesmanId, figures, clock::now().toIso()));
        return heldOf(figures);
    });
}

void FirestoreService::_rebuildVanStockHere(const std::vector<std::string>& salesmanIds) {
    const std::string businessId = _currentBusinessId();
    for (const auto& salesmanId : salesmanIds) {
        if (salesmanId.empty()) continue;
        const DocumentRef vanDoc = _vanFigureDoc(salesmanId);
        // His history is summed as it is read, a record at a time, never held
        // whole (a restored salesman's ten thousand sales took hundreds of
        // megabytes on the server); the figures are written only while his
        // van's document is as it was before the pass, else a posting moved
        // his van meanwhile and the pass runs again.
        for (int pass = 1;; ++pass) {
            const DocumentSnapshot before = vanDoc.get();
            VanFigures figures;
            _vanMovesQuery(salesmanId).forEach(
                [&](const DocumentSnapshot& d) { addMove(figures, _toRecord<VanTransactionModel>(d)); });
            _vanSalesQuery(salesmanId).forEach(
                [&](const DocumentSnapshot& d) { addSale(figures, _toRecord<SalesModel>(d)); });
            const bool written = _db.runTransaction([&](Transaction& t) {
                const DocumentSnapshot now = t.get(vanDoc);
                if (now.exists() != before.exists() || (now.exists() && now.data() != before.data())) return false;
                t.set(vanDoc, figuresDoc(businessId, salesmanId, figures, clock::now().toIso()));
                return true;
            });
            if (written) break;
            if (pass < kVanRebuildPasses) continue;
            // A van that keeps moving: his history read inside one transaction,
            // which runs again until nothing moved it.
            const Query moves = _vanMovesQuery(salesmanId);
            const Query sales = _vanSalesQuery(salesmanId);
            _db.runTransaction([&](Transaction& t) {
                t.prefetch({vanDoc}, {moves, sales});
                (void)t.get(vanDoc);
                VanFigures held;
                for (const auto& d : t.get(moves).docs()) addMove(held, _toRecord<VanTransactionModel>(d));
                for (const auto& d : t.get(sales).docs()) addSale(held, _toRecord<SalesModel>(d));
                t.set(vanDoc, figuresDoc(businessId, salesmanId, held, clock::now().toIso()));
                return 0;
            });
            break;
        }
    }
}

VanStock FirestoreService::getVanStock(const std::string& salesmanId) {
    const DocumentSnapshot stored = _vanFigureDoc(salesmanId).get();
    if (stored.exists()) return heldOf(figuresFromDoc(stored.data()));
    // Worked out once from his history and kept, where the database is.
    const Json out = _post("seedVanStock", Json{{"salesmanId", salesmanId}}, [&] {
        Json map = Json::object();
        for (const auto& [id, n] : _seedVanStockHere(salesmanId)) map[id] = n;
        return map;
    });
    VanStock stock;
    if (out.is_object())
        for (const auto& [id, n] : out.items())
            if (n.is_number_integer() && n.get<std::int64_t>() >= 1) stock[id] = n.get<std::int64_t>();
    return stock;
}

void FirestoreService::rebuildVanStock(const std::vector<std::string>& salesmanIds) {
    if (salesmanIds.empty()) return;
    Json ids = Json::array();
    for (const auto& id : salesmanIds) ids.push_back(id);
    _post("rebuildVanStock", Json{{"salesmanIds", ids}}, [&] {
        _rebuildVanStockHere(salesmanIds);
        return Json();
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
        _auditIn(t, "created", "trip", stamped.id, stamped.salesmanName, "Trip started");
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

        // The trip's van moves are his since his previous trip closed (the
        // goods loaded for it before it started too), else since the start
        // of its day: each move is named by the one close that first
        // follows it. Never his whole history.
        const Query before = _scoped("trips", Scope::WhenSet)
                                 .where("salesmanId", "==", trip.salesmanId)
                                 .where("startTime", "<=", dateText(trip.startTime.addMicros(-1)))
                                 .orderBy("startTime", Direction::Descending)
                                 .limit(1);
        DateTime movesFrom = dayRange(trip.startTime).first;
        if (const QuerySnapshot previous = t.get(before); !previous.empty()) {
            const TripModel p = _toRecord<TripModel>(previous.docs().front());
            if (p.endTime && *p.endTime <= trip.startTime) movesFrom = p.endTime->addMicros(1);
        }
        const Query moves = _scoped("van_transactions", Scope::WhenSet)
                                .where("salesmanId", "==", trip.salesmanId)
                                .where("transactionDate", ">=", dateText(movesFrom));
        std::vector<DocumentRef> ahead;
        for (const auto& id : trip.saleIds) ahead.push_back(_doc("sales", id));
        for (const auto& id : trip.receiptIds) ahead.push_back(_doc("receipts", id));
        for (const auto& d : damages) ahead.push_back(_doc("products", d.productId));
        if (!damages.empty()) ahead.push_back(_vanFigureDoc(trip.salesmanId));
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
        // Damages are valued at the product's own price and bounded by what
        // his own van holds (the product's van figure is every van's).
        std::map<std::string, std::int64_t> inVan;
        const VanFigures held = damages.empty() ? VanFigures{} : _vanFiguresIn(t, trip.salesmanId);
        for (auto& d : damages) {
            const DocumentSnapshot product = t.get(_doc("products", d.productId));
            if (!product.exists()) throw ServiceError("Product not found: " + d.productName);
            d.unitPrice = read::real(product.data(), "salesPrice", 0.0);
            const auto it = held.find(d.productId);
            inVan[d.productId] = it == held.end() ? 0 : it->second;
        }
        // The van return of this trip: his latest return since it started,
        // the closing's own before any other.
        std::optional<VanTransactionModel> returned;
        const auto rank = [](const VanTransactionModel& m) {
            return std::pair{m.createdBy == "trip_close", m.transactionDate};
        };
        const QuerySnapshot moveDocs = t.get(moves);
        const DateTime closing = clock::now();
        std::vector<std::pair<DateTime, std::string>> named;
        std::optional<std::pair<DateTime, std::string>> firstLoading;
        for (const auto& d : moveDocs.docs()) {
            VanTransactionModel m = _toRecord<VanTransactionModel>(d);
            if (m.id.empty()) m.id = d.id();
            if (m.transactionDate > closing) continue;
            named.emplace_back(m.transactionDate, m.id);
            if (m.type == VanTransactionType::loading &&
                (!firstLoading || std::pair{m.transactionDate, m.id} < *firstLoading))
                firstLoading = std::pair{m.transactionDate, m.id};
            if (m.type != VanTransactionType::return_ || m.transactionDate < trip.startTime) continue;
            if (!returned || rank(*returned) < rank(m)) returned = std::move(m);
        }
        std::sort(named.begin(), named.end());

        // Damaged goods were in the van before the closing's own return took the rest back.
        if (returned && returned->createdBy == "trip_close")
            for (const auto& item : returned->items)
                if (const auto it = inVan.find(item.productId); it != inVan.end()) it->second += item.quantity;
        posting_checks::checkDamagesWithinVan(damages, inVan);

        const trip_close::TripSummary sums = trip_close::tripSummary(trip, sales, receipts);
        TripModel closed = trip_close::closedTrip(trip, sums, expenses, damages, cashDeposited, shortageNote, closing);
        if (returned) closed.returnTransactionId = returned->id;
        if (firstLoading && !(closed.loadingTransactionId && !closed.loadingTransactionId->empty()))
            closed.loadingTransactionId = firstLoading->second;
        closed.vanMoveIds.emplace();
        for (const auto& [date, id] : named) closed.vanMoveIds->push_back(id);
        posting_checks::checkMoneyLeft(closed.totalExpenses, "The trip's expenses");
        posting_checks::checkMoneyLeft(closed.totalDamageValue, "The trip's damages");
        posting_checks::checkMoneyLeft(closed.cashShortage, "The trip's cash shortage");
        t.set(doc, closed.toJson());
        _auditIn(t, "updated", "trip", closed.id, closed.salesmanName,
                 "Trip closed, cash deposited: " + realText(cashDeposited));
        return closed;
    });
}

}  // namespace tallyvo
