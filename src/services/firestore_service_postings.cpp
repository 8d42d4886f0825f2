// Postings of sales, commissions, receipts and supplier payments, and the
// balance operations. Every posting reads its own document first inside the
// transaction, so posting one record twice changes everything once.

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <set>

#include "models/line_quantity.h"
#include "services/commission_service.h"
#include "services/fifo_costing.h"
#include "services/firestore_service.h"
#include "services/day_figures.h"
#include "services/aggregate_totals.h"
#include "services/notice_sender.h"
#include "services/posting_checks.h"
#include "services/posting_support.h"
#include "services/product_price_lines.h"
#include "services/receipt_commissions.h"
#include "services/sale_settlement.h"
#include "services/service_error.h"
#include "services/service_log.h"
#include "services/van_stock.h"
#include "utils/customer_rules.h"
#include "utils/real_text.h"
#include "utils/return_limits.h"

namespace tallyvo {

using namespace posting;  // the collection names of posting_support.h

namespace {

// The trip a record names takes it only while it is that salesman's running trip.
// The trip a sale or receipt names: its salesman's running trip, and the
// record his own (his close counts its cash as his). A record naming a
// closed trip, or another's, would carry cash no close ever asks for, or
// cash he never took: refused.
TripModel tripToJoin(const DocumentSnapshot& snap, const std::string& businessId, const std::string& salesmanId,
                     bool hisOwn, const std::string& records) {
    if (!snap.exists()) throw ServiceError("Trip not found");
    Json map = snap.data();
    map["id"] = snap.id();
    TripModel trip = TripModel::fromJson(map);
    if (trip.businessId != businessId) throw ServiceError("Trip not found");
    if (!hisOwn || trip.salesmanId != salesmanId)
        throw ServiceError("Only the salesman's own " + records + " join his trip");
    if (trip.status != TripStatus::active)
        throw ServiceError("This trip is closed; its " + records + " are counted already");
    return trip;
}

// What a base unit no batch covers costs: the product's purchase price
// (nothing known of a product that is gone, or of an unreadable price).
double purchaseCostOf(const DocumentSnapshot& product) {
    if (!product.exists()) return 0;
    const auto it = product.data().find("purchasePrice");
    return it != product.data().end() && it->is_number() ? it->get<double>() : 0.0;
}

void logUncovered(const std::string& productId, const std::vector<BatchCostSlice>& slices) {
    for (const auto& s : slices)
        if (s.batchId == kNoBatch)
            logLine("[FIFO] Warning: " + realText(s.qty) + " units of " + productId + " have no batch coverage");
}

}  // namespace

void FirestoreService::setNoticeSender(NoticeSender* sender) { noticeSender_ = sender; }

NoticeSender* FirestoreService::noticeSender() const { return noticeSender_; }

// ---- Stock batches -------------------------------------------------------------

namespace {
// The settled sales' figures, and the customer's folded into his one update.
void applySettlement(Transaction& t, const sale_settlement::Settlement& settled, const DocumentRef& customer,
                     Json customerChanges) {
    for (const auto& w : settled.writes) {
        if (w.doc.path() == customer.path()) {
            for (const auto& [key, value] : w.changes.items()) customerChanges[key] = value;
        } else {
            t.update(w.doc, w.changes);
        }
    }
    t.update(customer, customerChanges);
}

Query batchQuery(DocumentDatabase& db, const std::string& productId, const std::string& businessId) {
    return stockBatchQuery(db, productId, businessId);
}

// The product's batches oldest first, its opening stock's among them when
// this is the first posting to cost it (then `made` holds it, to be set whole).
std::vector<StockBatch> batchesWithOpening(const std::vector<StockBatch>& held, const DocumentSnapshot& openingDoc,
                                           const std::optional<ProductModel>& product, const Json& stored,
                                           const std::string& businessId, const DateTime& now,
                                           std::optional<StockBatch>& made) {
    std::vector<StockBatch> list = held;
    made.reset();
    if (!openingDoc.exists() && product)
        if ((made = openingBatchOf(*product, stored, businessId, held, now))) list.push_back(*made);
    orderOldestFirst(list);
    return list;
}
}  // namespace

std::vector<StockBatch> FirestoreService::getStockBatches(const std::string& productId) {
    return _toRecords<StockBatch>(batchQuery(_db, productId, _currentBusinessId()).get());
}

std::vector<BatchCostSlice> FirestoreService::deductStockFIFO(const std::string& productId, double quantity) {
    if (!(quantity > 0)) return {};
    const std::string businessId = _currentBusinessId();
    auto slices = _db.runTransaction([&](Transaction& t) {
        const DocumentRef openingDoc = _doc(kBatches, openingBatchId(productId));
        t.prefetch({_doc(kProducts, productId), openingDoc}, {batchQuery(_db, productId, businessId)});
        const DocumentSnapshot product = t.get(_doc(kProducts, productId));
        const double uncoveredCost = purchaseCostOf(product);
        std::optional<ProductModel> record;
        if (product.exists()) record = _toRecord<ProductModel>(product);
        std::optional<StockBatch> opening;
        auto batches = batchesWithOpening(_toRecords<StockBatch>(t.get(batchQuery(_db, productId, businessId))),
                                          t.get(openingDoc), record, product.data(), businessId, clock::now(),
                                          opening);
        std::vector<BatchCostSlice> taken = takeOldestFirst(batches, quantity, uncoveredCost);
        for (const auto& b : batches) {
            if (opening && b.id == opening->id) {
                t.set(_doc(kBatches, b.id), b.toJson());
                continue;
            }
            if (std::any_of(taken.begin(), taken.end(), [&](const BatchCostSlice& s) { return s.batchId == b.id; }))
                t.update(_doc(kBatches, b.id), Json{{"remainingQty", b.remainingQty}});
        }
        return taken;
    });
    logUncovered(productId, slices);
    return slices;
}

// ---- Sales -------------------------------------------------------------------------

namespace {
// A sale dated as a UTC instant is stored in local time, the form every
// date range and the ageing's buckets compare its text in.
SalesModel localDated(const SalesModel& sale) {
    SalesModel out = sale;
    if (out.saleDate.isUtc()) out.saleDate = out.saleDate.toLocal();
    return out;
}
}  // namespace

bool FirestoreService::_createSaleHere(const SalesModel& given, const std::optional<CommissionModel>& commission,
                                       const std::string& commissionIdHint, const std::string& customersOf) {
    const SalesModel sale = localDated(given);
    try {
        const std::string businessId = _currentBusinessId();
        const std::string now = clock::now().toIso();
        const DateTime nowDate = clock::now();
        const std::string commissionId = commission ? commission->id : !commissionIdHint.empty() ? commissionIdHint : newUuid();
        const bool bySalesman = isSalesmanRole(sale.createdByRole);
        posting_checks::checkNotAhead(sale.saleDate, nowDate, "Sale");
        const char* stockField = bySalesman ? "vanStock" : "godownStock";

        // Products in the order their first line names them.
        std::vector<std::string> productIds;
        std::set<std::string> sellsAny;  // products a line asks base units of
        for (const auto& line : sale.lineItems) {
            if (std::find(productIds.begin(), productIds.end(), line.productId) == productIds.end())
                productIds.push_back(line.productId);
            if (lineBaseQuantity(line.baseQuantity, line.quantity, line.conversionFactor) > 0)
                sellsAny.insert(line.productId);
        }

        // A counter number must have been handed out. The counter only grows,
        // so a peek at it holds, and sales do not queue behind one another
        // on the counter's lock.
        const std::optional<std::int64_t> counterNumber = posting_checks::counterInvoiceNumber(sale.invoiceNumber);
        const bool countered = !posting_checks::isDeviceInvoiceNumber(sale.invoiceNumber);
        if (countered && !counterNumber) throw ServiceError("Invoice number " + sale.invoiceNumber + " was not issued");
        const DocumentRef counterDoc =
            _doc("counters", businessId.empty() ? std::string("invoice_number") : "invoice_" + businessId);
        if (sale.customerId.empty()) throw ServiceError("Customer not found");

        struct Outcome {
            bool posted = false;
            SalesModel costed;
            std::optional<CommissionModel> commission;
            std::string commissionError;
            std::string customerName, salesmanName;  // as their records hold them, for the notice
        };
        const bool readsSettings = !commission && bySalesman && !businessId.empty();
        const Query sameInvoice = _scoped(kSales, Scope::Always).where("invoiceNumber", "==", sale.invoiceNumber);
        // A salesman's own sale takes from his van: its running figure is
        // read and written with the sale.
        const std::optional<DocumentRef> vanDoc =
            bySalesman ? std::optional<DocumentRef>(_vanFigureDoc(sale.salesmanId)) : std::nullopt;
        const std::string tripId = sale.tripId.value_or("");
        const Outcome outcome = _db.runTransaction([&](Transaction& t) {
            Outcome o;
            // Everything below reads, asked for at once.
            std::vector<DocumentRef> ahead{_doc(kSales, sale.id)};
            for (const auto& id : productIds) ahead.push_back(_doc(kProducts, id));
            if (readsSettings) ahead.push_back(_db.doc("businesses/" + businessId + "/settings/commission"));
            if (!tripId.empty()) ahead.push_back(_doc("trips", tripId));
            if (vanDoc) ahead.push_back(*vanDoc);
            if (sale.creditAmount > 0) ahead.push_back(_doc(kCustomers, sale.customerId));
            std::vector<Query> aheadQueries;
            for (const auto& id : productIds)
                if (sellsAny.count(id)) {
                    aheadQueries.push_back(batchQuery(_db, id, businessId));
                    ahead.push_back(_doc(kBatches, openingBatchId(id)));
                }
            // A device's "LOCAL-..." number is unique in the business like a counter's.
            aheadQueries.push_back(sameInvoice);
            // The customer must be there. A cash sale does not take his lock
            // (it would queue every sale to one shop behind the others), so
            // he is peeked at; a credit sale also reads him locked below, as
            // credit he paid ahead settles it.
            std::vector<DocumentRef> peeks{_doc(kCustomers, sale.customerId)};
            if (countered) peeks.push_back(counterDoc);
            // The notice names the salesman as his user record does.
            const std::optional<DocumentRef> salesmanDoc =
                sale.salesmanId.empty() ? std::nullopt : std::optional<DocumentRef>(_doc("users", sale.salesmanId));
            if (salesmanDoc) peeks.push_back(*salesmanDoc);
            t.prefetch(ahead, aheadQueries, peeks);

            if (countered) {
                const DocumentSnapshot counter = t.peek(counterDoc);
                if (!counter.exists() || read::whole(counter.data(), "current", 0) < *counterNumber)
                    throw ServiceError("Invoice number " + sale.invoiceNumber + " was not issued");
            }
            // A sale already stored answers as posted, whatever became of its customer.
            if (t.get(_doc(kSales, sale.id)).exists()) return o;
            {
                const DocumentSnapshot customer = t.peek(_doc(kCustomers, sale.customerId));
                if (!customer.exists() || read::text(customer.data(), "businessId", businessId) != businessId)
                    throw ServiceError("Customer not found: " + sale.customerName);
                if (!customersOf.empty() && read::text(customer.data(), "createdBySalesmanId", "") != customersOf)
                    throw DatabaseError(DatabaseError::Code::PermissionDenied, "not allowed");
                o.customerName = read::text(customer.data(), "name", sale.customerId);
                const DocumentSnapshot salesman = salesmanDoc ? t.peek(*salesmanDoc) : DocumentSnapshot();
                o.salesmanName = salesman.exists() ? read::text(salesman.data(), "name", sale.salesmanId) : sale.salesmanId;
            }

            std::map<std::string, DocumentSnapshot> products;
            std::map<std::string, ProductModel> known;
            for (const auto& id : productIds) {
                const DocumentSnapshot snap = t.get(_doc(kProducts, id));
                products.emplace(id, snap);
                if (snap.exists() && read::text(snap.data(), "businessId", businessId) == businessId)
                    known.emplace(id, _toRecord<ProductModel>(snap));
            }
            const SalesModel checked = posting_checks::checkedSale(sale, known);
            const std::map<std::string, std::int64_t> sold = posting_checks::baseUnitsByProduct(checked);

            {
                const QuerySnapshot holders = t.get(sameInvoice);
                for (const auto& d : holders.docs())
                    if (d.id() != sale.id)
                        throw ServiceError("Invoice number " + sale.invoiceNumber + " is already used");
            }

            // Never more than where it sells from holds: the godown, or the
            // salesman's own van (bounded by the vans' figure too).
            std::optional<VanFigures> van;
            if (vanDoc) van = _vanFiguresIn(t, sale.salesmanId, &productIds);
            for (const auto& id : productIds) {
                const ProductModel& product = known.at(id);
                std::int64_t available = posting::truncatedWhole(products.at(id).data(), stockField);
                if (van) {
                    const auto held = van->find(id);
                    available = std::min(available, held == van->end() ? std::int64_t{0} : held->second);
                }
                if (sold.at(id) > available)
                    throw ServiceError(posting_checks::insufficientStock(product, bySalesman, std::max<std::int64_t>(0, available)));
            }

            // The opening stock's batch is made by the first sale of it
            // (a product entered before these batches included).
            std::map<std::string, std::vector<StockBatch>> batches;
            std::set<std::string> openingsMade;
            for (const auto& id : productIds) {
                if (!sellsAny.count(id)) {
                    batches[id];
                    continue;
                }
                std::optional<StockBatch> opening;
                batches[id] = batchesWithOpening(_toRecords<StockBatch>(t.get(batchQuery(_db, id, businessId))),
                                                 t.get(_doc(kBatches, openingBatchId(id))), known.at(id),
                                                 products.at(id).data(), businessId, nowDate, opening);
                if (opening) openingsMade.insert(opening->id);
            }
            std::optional<Json> settings;
            if (readsSettings) {
                const DocumentSnapshot s =
                    t.get(_db.doc("businesses/" + businessId + "/settings/commission"));
                if (s.exists()) settings = s.data();
            }
            const bool hisOwn = bySalesman && (sale.createdByUserId.empty() || sale.createdByUserId == sale.salesmanId);
            const std::optional<TripModel> trip =
                tripId.empty() ? std::nullopt
                               : std::optional<TripModel>(tripToJoin(t.get(_doc("trips", tripId)), businessId,
                                                                     sale.salesmanId, hisOwn, "sales"));
            // A sale made offline is dated by its device; it was made on the
            // trip it joins, so never before that trip began.
            if (trip && !countered && checked.saleDate < trip->startTime)
                throw ServiceError("Sale " + sale.invoiceNumber + " is dated before its trip began");

            // Cost every line from the batches as the lines before it left them.
            o.costed = checked;
            std::set<std::string> touched;
            for (auto& line : o.costed.lineItems) {
                const auto product = products.find(line.productId);
                line.costBreakdown = takeOldestFirst(batches[line.productId], line.baseQuantity,
                                                     purchaseCostOf(product->second));
                line.costPrice = weightedAvgCost(line.costBreakdown);
                for (const auto& s : line.costBreakdown)
                    if (s.batchId != kNoBatch) touched.insert(s.batchId);
            }

            if (commission) {
                o.commission.emplace(*commission);
            } else if (bySalesman) {
                std::vector<ProductModel> list;
                try {
                    for (const auto& [id, p] : known) list.push_back(p);
                    // A sale numbered by the counter is posted as it is made:
                    // the rate in force now, whatever date it names. One
                    // made offline keeps the estimate it was made with, at
                    // the rate in force on its date.
                    const DateTime rateAt = countered ? nowDate : checked.saleDate;
                    auto computed = computeCommission(checked, list, CommissionSettings::inForceAt(settings, rateAt),
                                                      commissionId, nowDate);
                    // The sale carries the commission its record books (a
                    // device's offline estimate may have used older settings).
                    if (computed || o.costed.commissionAmount)
                        o.costed.commissionAmount = computed ? computed->totalCommission : 0.0;
                    if (computed) o.commission.emplace(std::move(*computed));
                } catch (const std::exception& e) {
                    o.commissionError = e.what();
                }
            }

            // What is still owed on it: credit the customer paid in ahead pays it at once.
            sale_settlement::NewSale owed;
            if (checked.creditAmount > 0)
                posting_checks::checkMoneyLeft(
                    posting::amount(t.get(_doc(kCustomers, sale.customerId)).data(), "outstandingBalance") +
                        checked.creditAmount,
                    "The balance of " + (sale.customerName.empty() ? sale.customerId : sale.customerName));
            if (checked.creditAmount > 0)
                owed = sale_settlement::settleNewSale(t, _db, businessId, checked,
                                                      t.get(_doc(kCustomers, sale.customerId)), now);

            // Writes.
            for (const auto& [id, list] : batches)
                for (const auto& b : list) {
                    if (openingsMade.count(b.id)) t.set(_doc(kBatches, b.id), b.toJson());
                    else if (touched.count(b.id)) t.update(_doc(kBatches, b.id), Json{{"remainingQty", b.remainingQty}});
                }

            Json map = o.costed.toJson();
            map["businessId"] = businessId;
            map["updatedAt"] = now;
            if (checked.creditAmount > 0) map[sale_settlement::kOwed] = write::real(owed.owed);
            if (owed.status) map["paymentStatus"] = std::string(enumName(*owed.status));
            auto lines = saleLineDocs(map, businessId);
            t.set(_doc(kSales, sale.id), map);
            for (const auto& [id, line] : lines) t.set(_doc(kProductLines, id), line);
            for (const auto& w : owed.writes) t.update(w.doc, w.changes);

            // Each product's sold figures move with its stock, in the one update.
            for (const auto& id : productIds) {
                const Json& stored = products.at(id).data();
                const std::int64_t stock = posting::truncatedWhole(stored, stockField) - sold.at(id);
                SoldFigures figures = soldFiguresOf(stored);
                addSaleLinesOf(figures, lines, id, 1.0);
                if (!figures.lastSale || *figures.lastSale < o.costed.saleDate) figures.lastSale = o.costed.saleDate;
                t.update(_doc(kProducts, id),
                         Json{{stockField, stock}, {kSoldFigures, soldFiguresJson(figures)}, {"updatedAt", now}});
            }

            if (van) {
                addSale(*van, o.costed);
                // Merged: a kept document changes only in the products sold
                // (a van that has carried hundreds is not rewritten whole each
                // sale); a van without one gets it whole from his history.
                t.set(*vanDoc, figuresDoc(businessId, sale.salesmanId, *van, now), SetOptions::merge());
            }

            if (checked.creditAmount > 0) {
                Json changes = owed.customer.value_or(Json::object());
                changes["outstandingBalance"] = FieldValue::increment(checked.creditAmount);
                changes["updatedAt"] = now;
                t.update(_doc(kCustomers, sale.customerId), changes);
            }

            if (trip && std::find(trip->saleIds.begin(), trip->saleIds.end(), sale.id) == trip->saleIds.end()) {
                Json ids = Json::array();
                for (const auto& id : trip->saleIds) ids.push_back(id);
                ids.push_back(sale.id);
                t.update(_doc("trips", trip->id), Json{{"saleIds", ids}, {"updatedAt", now}});
            }

            if (o.commission) {
                CommissionModel::Changes changes;
                changes.businessId = businessId;
                Json c = o.commission->copyWith(changes).toJson();
                c["updatedAt"] = now;
                t.set(_doc(kCommissions, o.commission->id), c);
            }
            _updateDailyStatsAfter(t, sale.saleDate,
                                   {{"totalSales", Json(checked.totalAmount)},
                                    {"salesCount", Json(1)},
                                    {"cashReceived", Json(checked.cashReceived)},
                                    {"creditGiven", Json(checked.creditAmount)}});
            day_figures::addProductsAfter(*this, t, sale.saleDate, day_figures::productAmountsOf(checked));
            day_figures::addCustomerAfter(*this, t, checked, 1.0);
            _auditIn(t, "created", "sale", sale.id, sale.customerName, "Amount: " + realText(checked.totalAmount));
            o.posted = true;
            return o;
        });

        if (!outcome.posted) {
            logLine("[createSale] Sale " + sale.id + " is already stored; nothing posted");
            return false;
        }
        for (const auto& line : outcome.costed.lineItems) logUncovered(line.productId, line.costBreakdown);
        if (!outcome.commissionError.empty())
            logLine("[createSale] Sale " + sale.id + " posted without commission: " + outcome.commissionError);

        const SalesModel& posted = outcome.costed;
        if (NoticeSender* notices = noticeSender_)
            notices->sendToRole("New Sale",
                                outcome.salesmanName + " made a sale of Rs." + posting::wholeRupees(posted.totalAmount) +
                                    " to " + outcome.customerName,
                                "sales",
                                Json{{"saleId", sale.id},
                                     {"salesmanName", outcome.salesmanName},
                                     {"customerName", outcome.customerName},
                                     {"amount", posted.totalAmount}},
                                UserRole::owner);
        return true;
    } catch (const std::exception& e) {
        logLine(std::string("ERROR in createSale: ") + e.what());
        throw;
    }
}

void FirestoreService::_updateSaleHere(const SalesModel& given) {
    const SalesModel sale = localDated(given);
    Json map = sale.toJson();
    map.erase("returnedAmount");  // the returns' own figure, kept by their postings
    _stampBusiness(map);
    _stampTime(map);
    const std::string businessId = read::text(map, "businessId", "");
    const auto lines = saleLineDocs(map, businessId);
    Json wasStored;  // the sale as it stood, for its day figures below
    _db.runTransaction([&](Transaction& t) {
        const DocumentSnapshot stored = t.get(_doc(kSales, sale.id));
        // Only a sale of this business is edited.
        if (!stored.exists() || read::text(stored.data(), "businessId", "") != businessId)
            throw DatabaseError(DatabaseError::Code::NotFound, "no document to update: sales/" + sale.id);
        const Json& was = stored.data();
        wasStored = was;
        const auto before = recordLineDocs(kSales, sale.id, was, businessId);

        // Its products' sold figures: the old lines taken back, the new added.
        std::vector<std::string> productIds;
        for (const auto* list : {&before, &lines})
            for (const auto& [id, line] : *list) {
                const std::string productId = read::text(line, "productId", "");
                if (std::find(productIds.begin(), productIds.end(), productId) == productIds.end())
                    productIds.push_back(productId);
            }
        const std::string wasCustomer = read::text(was, "customerId", "");
        const std::set<std::string> customerIds{wasCustomer, sale.customerId};
        std::vector<DocumentRef> ahead;
        for (const auto& id : productIds) ahead.push_back(_doc(kProducts, id));
        for (const auto& id : customerIds)
            if (!id.empty()) ahead.push_back(_doc(kCustomers, id));
        // Its returns, costed by its lines: the returned figures follow the edit.
        const Query returnsOfSale = _db.collection(kSalesReturns).where("originalSaleId", "==", sale.id);
        t.prefetch(ahead, {returnsOfSale});
        const std::optional<DateTime> wasDate = DateTime::parse(read::text(was, "saleDate", ""));
        std::vector<std::pair<std::string, SoldFigures>> moved;
        for (const auto& id : productIds) {
            const DocumentSnapshot product = t.get(_doc(kProducts, id));
            if (!product.exists()) continue;
            SoldFigures figures = soldFiguresOf(product.data());
            const std::size_t taken = addSaleLinesOf(figures, before, id, -1.0);
            const bool sells = addSaleLinesOf(figures, lines, id, 1.0) > 0;
            // The latest sale may have been this one: the newest line of
            // another sale then says, read by the index.
            if (taken > 0 && wasDate && figures.lastSale && !(*wasDate < *figures.lastSale)) {
                figures.lastSale.reset();
                const QuerySnapshot newest = t.get(productSaleLines(*this, id, static_cast<int>(taken) + 1));
                for (const auto& d : newest.docs())
                    if (read::text(d.data(), "sourceId", "") != sale.id) {
                        figures.lastSale = read::requiredDate(d.data(), "date");
                        break;
                    }
            }
            if (sells && (!figures.lastSale || *figures.lastSale < sale.saleDate)) figures.lastSale = sale.saleDate;
            moved.emplace_back(id, std::move(figures));
        }

        // What its returns took back, costed by the old lines and by the new.
        std::map<std::string, day_figures::Returned> recosted;
        const QuerySnapshot returnsHeld = t.get(returnsOfSale);
        if (!returnsHeld.empty()) {
            const SalesModel wasWhole = _toRecord<SalesModel>(stored);
            for (const auto& d : returnsHeld.docs()) {
                const auto r = _toRecord<SalesReturnModel>(d);
                if (r.businessId != businessId) continue;
                for (const auto& [id, back] : day_figures::returnedOf(r, sale)) recosted[id] += back;
                for (const auto& [id, back] : day_figures::returnedOf(r, wasWhole)) recosted[id] += back.negated();
            }
        }

        // An edit that changes what the customer owes leaves the running figures
        // behind: his (and a former customer's) are dropped, so he is settled
        // from his records again by the next read or posting.
        const bool owesOtherwise = wasCustomer != sale.customerId ||
                                   std::abs(posting::amount(was, "creditAmount") - sale.creditAmount) >= 0.005 ||
                                   read::text(was, "saleDate", "") != read::text(map, "saleDate", "");
        std::vector<std::string> customers;
        if (owesOtherwise)
            for (const std::string& id : customerIds)
                if (!id.empty() && t.get(_doc(kCustomers, id)).exists()) customers.push_back(id);

        t.update(_doc(kSales, sale.id), map);
        for (const auto& id : customers)
            t.update(_doc(kCustomers, id), sale_settlement::droppedFigures());
        for (const auto& [id, line] : lines) t.set(_doc(kProductLines, id), line);
        for (const auto& id : staleLineIds(kSales, sale.id, was, lines)) t.remove(_doc(kProductLines, id));
        for (const auto& [id, figures] : moved) t.update(_doc(kProducts, id), Json{{kSoldFigures, soldFiguresJson(figures)}});
        _auditIn(t, "updated", "sale", sale.id, sale.customerName);
        // The months' products: the old lines taken back where they were, the new added.
        if (wasDate) {
            SalesModel wasSale;
            for (const auto& [id, line] : before)
                wasSale.lineItems.push_back(SalesLineItem::fromJson(line.value("line", Json::object())));
            day_figures::addProductsAfter(*this, t, *wasDate, day_figures::productAmountsOf(wasSale, -1.0));
            // And the customer's year: out of where it was counted.
            wasSale.customerId = wasCustomer;
            wasSale.saleDate = *wasDate;
            wasSale.totalAmount = posting::amount(was, "totalAmount");
            day_figures::addCustomerAfter(*this, t, wasSale, -1.0);
        }
        day_figures::addReturnedAfter(*this, t, recosted);
        day_figures::addProductsAfter(*this, t, sale.saleDate, day_figures::productAmountsOf(sale));
        day_figures::addCustomerAfter(*this, t, sale, 1.0);
        return 0;
    });
    // The day figures of the days it left and joined are worked out again
    // from the records.
    std::set<std::string> days{day_figures::dayText(sale.saleDate)};
    const auto wasDate = DateTime::parse(read::text(wasStored, "saleDate", ""));
    const bool sameFigures = wasDate && day_figures::dayText(*wasDate) == *days.begin() &&
                             std::abs(posting::amount(wasStored, "totalAmount") - sale.totalAmount) < 0.005 &&
                             std::abs(posting::amount(wasStored, "cashReceived") - sale.cashReceived) < 0.005 &&
                             std::abs(posting::amount(wasStored, "creditAmount") - sale.creditAmount) < 0.005;
    if (sameFigures) return;
    if (wasDate) days.insert(day_figures::dayText(*wasDate));
    try {
        day_figures::refreshDays(*this, days);
    } catch (const std::exception& e) {
        logLine(std::string("[DailyStats] Error updating stats: ") + e.what());
    }
}

void FirestoreService::_keepProductFiguresHere(const std::vector<std::string>& productIds) {
    const std::string businessId = _currentBusinessId();
    // A product's lines are read outside the commit, a page at a time: a
    // commit that read them would hold a lock per line, more than the shared
    // server's database holds for a busy product. Every posting that writes
    // a line rewrites its product, so a product found as it was before its
    // lines were read has those lines still; one that changed is read again.
    std::vector<std::string> left = productIds;
    while (!left.empty()) {
        std::vector<DocumentRef> products;
        std::vector<Json> before;
        std::vector<SoldFigures> figures;
        for (const auto& id : left) {
            DocumentRef product = _doc(kProducts, id);
            DocumentSnapshot stored = product.get();
            if (!stored.exists() || read::text(stored.data(), "businessId", "") != businessId) continue;
            figures.push_back(soldFiguresFromLines(*this, id));
            products.push_back(std::move(product));
            before.push_back(stored.takeData());
        }
        std::vector<std::string> changed;
        // The products asked for together, in one commit: a rebuild of every
        // product waits for the disk once per group rather than per product.
        _db.runTransaction([&](Transaction& t) {
            changed.clear();
            t.prefetch(products);
            std::vector<std::size_t> unchanged;  // every read comes before the first write
            for (std::size_t i = 0; i < products.size(); ++i) {
                const DocumentSnapshot stored = t.get(products[i]);
                if (!stored.exists()) continue;
                if (stored.data() == before[i]) unchanged.push_back(i);
                else changed.push_back(products[i].id());
            }
            for (std::size_t i : unchanged) t.update(products[i], Json{{kSoldFigures, soldFiguresJson(figures[i])}});
            return 0;
        });
        left = std::move(changed);
    }
}

void FirestoreService::_createCommissionHere(const CommissionModel& commission) {
    CommissionModel::Changes changes;
    changes.businessId = _currentBusinessId();
    Json map = commission.copyWith(changes).toJson();
    _stampTime(map);
    _doc(kCommissions, commission.id).set(map);
}

// ---- Commission settings -------------------------------------------------------------

std::optional<Json> FirestoreService::getCommissionSettings() {
    const std::string businessId = _currentBusinessId();
    if (businessId.empty()) return std::nullopt;
    const DocumentSnapshot snap = _db.doc("businesses/" + businessId + "/settings/commission").get();
    if (!snap.exists()) return std::nullopt;
    const CommissionSettings s = CommissionSettings::from(snap.data());
    return Json{{"commissionRate", s.commissionRate}, {"minProfitMarginPercent", s.minProfitMarginPercent}};
}

void FirestoreService::_saveCommissionSettingsHere(double commissionRate, double minProfitMarginPercent) {
    const std::string businessId = _currentBusinessId();
    if (businessId.empty()) return;
    const DocumentRef settings = _db.doc("businesses/" + businessId + "/settings/commission");
    _db.runTransaction([&](Transaction& t) {
        t.prefetch({settings});
        const DocumentSnapshot kept = t.get(settings);
        CommissionSettings saved;
        saved.commissionRate = commissionRate;
        saved.minProfitMarginPercent = minProfitMarginPercent;
        // Each save is dated, so a sale earns at the figures of its own day.
        const Json history = CommissionSettings::historyAfterSave(
            kept.exists() ? std::optional<Json>(kept.data()) : std::nullopt, saved, clock::now());
        t.set(settings,
              Json{{"commissionRate", commissionRate},
                   {"minProfitMarginPercent", minProfitMarginPercent},
                   {"history", history},
                   {"updatedAt", FieldValue::serverTimestamp()}},
              SetOptions::merge());
        _auditIn(t, "updated", "settings", "commission", "Commission settings",
                 "Rate: " + realText(commissionRate) + "%, Minimum margin: " + realText(minProfitMarginPercent) + "%");
        return true;
    });
}

// ---- Receipts and supplier payments -----------------------------------------------

bool FirestoreService::_createReceiptHere(const ReceiptModel& receipt) {
    const std::string businessId = _currentBusinessId();
    const std::string now = clock::now().toIso();
    const DateTime nowDate = clock::now();
    const std::string tripId = receipt.tripId.value_or("");
    // The notice names customer and salesman as their records do.
    std::string customerName = receipt.customerId, salesmanName = receipt.salesmanId;
    const bool posted = _db.runTransaction([&](Transaction& t) {
        std::vector<DocumentRef> ahead{_doc(kReceipts, receipt.id)};
        if (!receipt.customerId.empty()) ahead.push_back(_doc(kCustomers, receipt.customerId));
        for (const auto& id : receipt.linkedSaleIds) ahead.push_back(_doc(kSales, id));
        if (!tripId.empty()) ahead.push_back(_doc("trips", tripId));
        std::vector<DocumentRef> peeks;
        if (!receipt.salesmanId.empty()) peeks.push_back(_doc("users", receipt.salesmanId));
        t.prefetch(ahead, sale_settlement::settlementReads(_db, businessId, receipt.customerId), peeks);
        if (!receipt.salesmanId.empty())
            if (const DocumentSnapshot user = t.peek(_doc("users", receipt.salesmanId)); user.exists())
                salesmanName = read::text(user.data(), "name", receipt.salesmanId);
        if (t.get(_doc(kReceipts, receipt.id)).exists()) return false;
        posting_checks::checkReceipt(receipt);
        posting_checks::checkNotAhead(receipt.receiptDate, nowDate, "Receipt");
        // A customer removed meanwhile takes the receipt alone; another
        // business's is not his.
        std::optional<DocumentSnapshot> customer;
        if (!receipt.customerId.empty()) customer = t.get(_doc(kCustomers, receipt.customerId));
        if (customer && customer->exists() && read::text(customer->data(), "businessId", businessId) != businessId)
            throw ServiceError("Customer not found: " + receipt.customerName);
        if (customer && customer->exists()) customerName = read::text(customer->data(), "name", receipt.customerId);
        for (const auto& id : receipt.linkedSaleIds) {
            const DocumentSnapshot sale = t.get(_doc(kSales, id));
            if (!sale.exists() || read::text(sale.data(), "businessId", businessId) != businessId ||
                read::text(sale.data(), "customerId", "") != receipt.customerId)
                throw ServiceError("Sale " + id + " is not a sale of " + receipt.customerName);
        }
        std::optional<TripModel> trip;
        if (!tripId.empty()) {
            const auto caller = session().currentUser();
            const bool hisOwn = caller && caller->role == UserRole::salesman && caller->id == receipt.salesmanId;
            trip = tripToJoin(t.get(_doc("trips", tripId)), businessId, receipt.salesmanId, hisOwn, "receipts");
        }
        if (trip && std::find(trip->receiptIds.begin(), trip->receiptIds.end(), receipt.id) != trip->receiptIds.end())
            trip.reset();
        // The sales its money settles (named first, then the oldest), and their commissions.
        sale_settlement::Settlement settled;
        if (customer && customer->exists())
            settled = sale_settlement::settlePayment(
                t, _db, businessId, *customer, {receipt.receiptDate, receipt.amount, receipt.linkedSaleIds, true}, now);
        const auto commissions = commissionsRaisedBySettlement(t, _db, businessId, settled.settled, nowDate);

        Json map = receipt.toJson();
        map["businessId"] = businessId;
        map["updatedAt"] = now;
        t.set(_doc(kReceipts, receipt.id), map);
        if (customer && customer->exists()) {
            const double balance = posting::amount(customer->data(), "outstandingBalance") - receipt.amount;
            // Paid beyond what he owes stays his: an advance, below 0.
            Json changes{{"outstandingBalance", balance}, {"updatedAt", now}};
            applySettlement(t, settled, _doc(kCustomers, receipt.customerId), changes);
        }
        if (trip) {
            Json ids = Json::array();
            for (const auto& id : trip->receiptIds) ids.push_back(id);
            ids.push_back(receipt.id);
            t.update(_doc("trips", trip->id), Json{{"receiptIds", ids}, {"updatedAt", now}});
        }
        for (const auto& raise : commissions) t.update(raise.commission, raise.changes);
        _updateDailyStatsAfter(t, receipt.receiptDate,
                               {{"totalReceipts", Json(receipt.amount)}, {"receiptCount", Json(1)}});
        _auditIn(t, "created", "receipt", receipt.id, receipt.customerName, "Amount: " + realText(receipt.amount));
        return true;
    });
    if (!posted) {
        logLine("[createReceipt] Receipt " + receipt.id + " is already stored; nothing posted");
        return false;
    }
    if (NoticeSender* notices = noticeSender_)
        notices->sendToRole("Payment Received",
                            salesmanName + " collected Rs." + posting::wholeRupees(receipt.amount) + " from " +
                                customerName,
                            "receipt",
                            Json{{"receiptId", receipt.id},
                                 {"salesmanName", salesmanName},
                                 {"customerName", customerName},
                                 {"amount", receipt.amount}},
                            UserRole::owner);
    return true;
}

bool FirestoreService::_createSalesReturnHere(const SalesReturnModel& salesReturn) {
    // Without a business the return would name no books at all; say so
    // before any read does in the database's own words.
    const std::string businessId = _currentBusinessId();
    if (businessId.empty()) throw ServiceError("No business is selected: sign in to a business first");
    if (salesReturn.originalSaleId.empty()) throw ServiceError("Original sale not found");
    posting_checks::checkNotAhead(salesReturn.returnDate, clock::now(), "Return");
    const std::string now = clock::now().toIso();
    const bool posted = _db.runTransaction([&](Transaction& t) {
        if (t.get(_doc(kSalesReturns, salesReturn.id)).exists()) return false;
        const DocumentSnapshot saleDoc = t.get(_doc(kSales, salesReturn.originalSaleId));
        if (!saleDoc.exists()) throw ServiceError("Original sale not found");
        const auto sale = _toRecord<SalesModel>(saleDoc);
        if (sale.businessId != businessId) throw ServiceError("Original sale not found");
        std::vector<SalesReturnModel> earlier;
        const QuerySnapshot stored =
            t.get(_db.collection(kSalesReturns).where("originalSaleId", "==", salesReturn.originalSaleId));
        for (const auto& d : stored.docs()) earlier.push_back(_toRecord<SalesReturnModel>(d));
        if (const auto refusal = returnRefusal(sale, earlier, salesReturn)) throw ServiceError(*refusal);
        const SalesReturnModel checked = posting_checks::checkedReturn(salesReturn, sale);

        // Summed per product, so two lines of one product make one write.
        std::map<std::string, std::int64_t> stockUp;
        for (const auto& l : salesReturn.lineItems)
            if (l.quantity > 0)
                stockUp[l.productId] += static_cast<std::int64_t>(static_cast<double>(l.quantity) * l.conversionFactor);
        for (const auto& [productId, up] : stockUp) {
            (void)up;
            if (!t.get(_doc(kProducts, productId)).exists()) {
                std::string name = productId;
                for (const auto& l : salesReturn.lineItems)
                    if (l.productId == productId) name = l.productName;
                throw ServiceError("Product not found: " + name);
            }
        }
        std::optional<DocumentSnapshot> customer;
        if (salesReturn.refundMethod == "adjust_balance" && !salesReturn.customerId.empty()) {
            t.prefetch({_doc(kCustomers, salesReturn.customerId)},
                       sale_settlement::settlementReads(_db, businessId, salesReturn.customerId));
            customer = t.get(_doc(kCustomers, salesReturn.customerId));
        }
        const bool adjust = customer && customer->exists();
        const DocumentRef settingsDoc = _db.doc("businesses/" + businessId + "/settings/commission");
        const bool commissioned = isSalesmanRole(sale.createdByRole) && !businessId.empty();
        if (commissioned) t.prefetch({settingsDoc}, {commissionsOfSale(_db, businessId, sale.id)});
        // Credited to the balance, it settles its own sale first, then the oldest.
        sale_settlement::Settlement settled;
        if (adjust)
            settled = sale_settlement::settlePayment(
                t, _db, businessId, *customer,
                {salesReturn.returnDate, checked.totalReturnAmount, {salesReturn.originalSaleId}, false}, now);
        // Its own sale's commission is worked out again on what is left of
        // it; the other sales it settles earn as a receipt's would.
        double owed = read::real(saleDoc.data(), sale_settlement::kOwed, sale.creditAmount);
        std::vector<sale_settlement::SettledSale> others;
        for (const auto& s : settled.settled) {
            if (s.sale.id == sale.id) owed = s.owedAfter;
            else others.push_back(s);
        }
        const auto commissions = commissionsRaisedBySettlement(t, _db, businessId, others, clock::now());
        ReturnedCommission own;
        if (commissioned) {
            const DocumentSnapshot kept = t.get(settingsDoc);
            std::vector<SalesReturnModel> all = earlier;
            all.push_back(checked);
            own = commissionsAfterReturn(t, _db, businessId, sale, all, owed,
                                         kept.exists() ? std::optional<Json>(kept.data()) : std::nullopt,
                                         clock::now());
        }

        Json map = checked.toJson();
        map["businessId"] = businessId;
        map["updatedAt"] = now;
        t.set(_doc(kSalesReturns, salesReturn.id), map);
        for (const auto& [productId, up] : stockUp)
            if (up != 0) incrementProductStock(t, productId, up, 0);
        if (adjust) {
            Json changes{{"outstandingBalance", FieldValue::increment(-checked.totalReturnAmount)}, {"updatedAt", now}};
            applySettlement(t, settled, _doc(kCustomers, salesReturn.customerId), changes);
        }
        for (const auto& raise : commissions) t.update(raise.commission, raise.changes);
        for (const auto& w : own.writes) t.update(w.commission, w.changes);
        {
            // What its returns took back is kept on the sale, and its status
            // follows money alone: a sale settled by its return reads
            // "RETURNED", never as if paid (utils/debt_settlement.h).
            SalesModel after = sale;
            after.returnedAmount = checked.totalReturnAmount;
            for (const auto& e : earlier) after.returnedAmount += e.totalReturnAmount;
            Json changes{{"returnedAmount", write::real(after.returnedAmount)}, {"updatedAt", now}};
            if (saleDoc.data().contains(sale_settlement::kOwed))
                changes["paymentStatus"] = std::string(enumName(settlement::statusWithOwed(after, owed)));
            t.update(_doc(kSales, sale.id), changes);
        }
        if (own.saleCommission)
            t.update(_doc(kSales, sale.id), Json{{"commissionAmount", write::real(*own.saleCommission)}, {"updatedAt", now}});
        _updateDailyStatsAfter(t, salesReturn.returnDate,
                               {{"totalReturns", Json(checked.totalReturnAmount)}, {"returnCount", Json(1)}});
        day_figures::addProductsAfter(*this, t, salesReturn.returnDate, day_figures::productAmountsOf(checked));
        day_figures::addCustomerAfter(*this, t, checked);
        day_figures::addReturnedAfter(*this, t, day_figures::returnedOf(checked, sale));
        _auditIn(t, "created", "sales_return", salesReturn.id, salesReturn.customerName,
                 "Amount: " + realText(checked.totalReturnAmount));
        return true;
    });
    if (!posted) logLine("[createSalesReturn] Return " + salesReturn.id + " is already stored; nothing posted");
    return posted;
}

bool FirestoreService::_createSupplierPaymentHere(const SupplierPaymentModel& payment) {
    posting_checks::checkSupplierPayment(payment);
    posting_checks::checkNotAhead(payment.paymentDate, clock::now(), "Payment");
    const std::string businessId = _currentBusinessId();
    const std::string now = clock::now().toIso();
    const bool posted = _db.runTransaction([&](Transaction& t) {
        if (t.get(_doc(kSupplierPayments, payment.id)).exists()) return false;
        std::optional<DocumentSnapshot> supplier;
        if (!payment.supplierId.empty()) supplier = t.get(_doc(kSuppliers, payment.supplierId));
        if (!supplier || !supplier->exists() || read::text(supplier->data(), "businessId", businessId) != businessId)
            throw ServiceError("Supplier not found: " + payment.supplierName);

        Json map = payment.toJson();
        map["businessId"] = businessId;
        t.set(_doc(kSupplierPayments, payment.id), map);
        if (supplier && supplier->exists()) {
            const double balance = posting::amount(supplier->data(), "outstandingBalance") - payment.amount;
            t.update(_doc(kSuppliers, payment.supplierId),
                     Json{{"outstandingBalance", balance}, {"updatedAt", now}});
        }
        _auditIn(t, "created", "supplier_payment", payment.id, payment.supplierName,
                 "Amount: " + realText(payment.amount));
        return true;
    });
    if (!posted) {
        logLine("[createSupplierPayment] Payment " + payment.id + " is already stored; nothing posted");
        return false;
    }
    return true;
}

// ---- Balances and stock figures -------------------------------------------------------

double FirestoreService::calculateCustomerBalance(const std::string& customerId) {
    try {
        const DocumentSnapshot doc = _doc(kCustomers, customerId).get();
        if (!doc.exists()) return 0;
        const auto customer = _toRecord<CustomerModel>(doc);
        if (sale_settlement::keepsFigures(doc.data())) {
            const auto f = sale_settlement::figuresOf(doc.data());
            return customer_rules::balanceFromFigures(f.salesOwed, f.openingOwed, f.creditLeft);
        }
        // Not settled yet: summed from his records.
        const auto total = [&](const char* collection, const char* field) {
            return totalOf(_db.collection(collection).where("customerId", "==", customerId).aggregate({{field}, std::nullopt}));
        };
        const double returned = totalOf(_db.collection(kSalesReturns)
                                            .where("customerId", "==", customerId)
                                            .where("refundMethod", "==", "adjust_balance")
                                            .aggregate({{"totalReturnAmount"}, std::nullopt}));
        return customer_rules::balanceOf(customer.openingBalance, total(kSales, "creditAmount"),
                                         total(kReceipts, "amount"), returned);
    } catch (const std::exception& e) {
        logLine(std::string("Error calculating customer balance: ") + e.what());
        return 0;
    }
}

void FirestoreService::updateCustomerBalance(const std::string& customerId, double balance) {
    Json map{{"outstandingBalance", balance}};
    _stampTime(map);
    _doc(kCustomers, customerId).update(map);
}

void FirestoreService::incrementCustomerBalance(const std::string& customerId, double delta) {
    Json map{{"outstandingBalance", FieldValue::increment(delta)}};
    _stampTime(map);
    _doc(kCustomers, customerId).update(map);
}

void FirestoreService::incrementProductStock(const std::string& productId, std::int64_t godownDelta,
                                             std::int64_t vanDelta) {
    Json map{{"godownStock", FieldValue::increment(godownDelta)}, {"vanStock", FieldValue::increment(vanDelta)}};
    _stampTime(map);
    _doc(kProducts, productId).update(map);
}

void FirestoreService::incrementProductStock(Transaction& transaction, const std::string& productId,
                                             std::int64_t godownDelta, std::int64_t vanDelta) const {
    Json map{{"godownStock", FieldValue::increment(godownDelta)}, {"vanStock", FieldValue::increment(vanDelta)}};
    _stampTime(map);
    transaction.update(_doc(kProducts, productId), map);
}

}  // namespace tallyvo
