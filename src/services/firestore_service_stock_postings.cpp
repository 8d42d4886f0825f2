// Postings that bring stock in or correct it: purchases with their landed
// costs and batches, stock adjustment approval, and stock counting tasks.

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <set>

#include "services/fifo_costing.h"
#include "services/firestore_service.h"
#include "services/notice_sender.h"
#include "services/notice_texts.h"
#include "services/posting_checks.h"
#include "services/posting_support.h"
#include "services/product_price_lines.h"
#include "services/service_error.h"
#include "services/service_log.h"
#include "utils/product_rules.h"
#include "utils/real_text.h"

namespace tallyvo {

using namespace posting;  // the collection names of posting_support.h

namespace {

// The stored record's name, for a refusal that names it.
std::string nameIn(const DocumentSnapshot& snap) {
    const std::string name = read::text(snap.data(), "name", "");
    // A record with an empty or absent name is named by its document id, so the refusal still
    // tells which record it means.
    return name.empty() ? snap.id() : name;
}

// Landed cost per base unit of each line: the line's share of the bill's
// value carries the same share of the direct costs and of the discount.
std::vector<double> landedCosts(const PurchaseModel& p) {
    // Value of the goods before discount, the base for every line's share. Example: 10 units at
    // 100 and 5 at 200 give 2000. With direct costs of 200 and a discount of 100, each line holds
    // half: the first lands at 100 + 10 - 5 = 105, the second at 200 + 20 - 10 = 210, and 10 * 105
    // + 5 * 210 = 2100 matches the bill.
    double s = 0;
    for (const auto& item : p.items) s += item.purchasePrice * item.quantity;
    const double d = p.transportationCost + p.laborCost + p.otherDirectCosts;
    const double b = p.billDiscount;
    std::vector<double> out;
    for (const auto& item : p.items) {
        const double price = item.purchasePrice, q = item.quantity;
        double landed = price;
        // With no goods value there is nothing to share by, and the division by s would fail, so
        // the price then stays as entered.
        if (d > 0 && s > 0) landed = ((price * q / s) * d) / q + price;
        if (b > 0 && s > 0) landed = landed - ((price * q / s) * b) / q;
        out.push_back(landed);
    }
    return out;
}

// What one purchase holds of one product: its lines summed into one batch.
struct ProductShare {
    double quantity = 0;        // base units, as entered
    std::int64_t wholeUnits = 0;  // the stock it moves: each line cut to whole units
    double landedCost = 0;      // quantity-weighted over the product's lines
    double lastLanded = 0;      // the landed cost of its last line
    double lastPrice = 0;       // the price as entered on its last line
};

// Products in the order their first line names them, with their shares.
std::vector<std::pair<std::string, ProductShare>> sharesOf(const PurchaseModel& p) {
    const std::vector<double> landed = landedCosts(p);
    std::vector<std::pair<std::string, ProductShare>> out;
    // Holds each product's index in out, not a pointer, because out may move its elements as it
    // grows.
    std::map<std::string, std::size_t> at;
    std::map<std::string, double> weighted;
    std::map<std::string, int> lines;
    for (std::size_t i = 0; i < p.items.size(); ++i) {
        const auto& item = p.items[i];
        auto it = at.find(item.productId);
        if (it == at.end()) {
            it = at.emplace(item.productId, out.size()).first;
            out.push_back({item.productId, {}});
        }
        ProductShare& share = out[it->second].second;
        share.quantity += item.quantity;
        // The cut is made per line, before summing: two lines of 2.5 give a quantity of 5 but move
        // 4 whole units.
        share.wholeUnits += posting::wholeUnits(item.quantity);
        share.lastLanded = landed[i];
        share.lastPrice = item.purchasePrice;
        weighted[item.productId] += item.quantity * landed[i];
        ++lines[item.productId];
    }
    // Several lines are averaged by quantity: 10 units landed at 105 and 30 at 125 give (1050 +
    // 3750) / 40 = 120. A single line keeps its landed cost without a multiply and divide that
    // could round it, and a zero total falls back to the last line instead of dividing by zero.
    for (auto& [id, share] : out)
        share.landedCost = lines[id] == 1 || share.quantity == 0 ? share.lastLanded : weighted[id] / share.quantity;
    return out;
}

// Points into the vector passed in, so the result must not outlive that vector or a change to it.
// Null means the bill does not hold the product, which callers treat as a quantity of zero.
const ProductShare* shareOf(const std::vector<std::pair<std::string, ProductShare>>& shares, const std::string& id) {
    for (const auto& [pid, share] : shares)
        if (pid == id) return &share;
    return nullptr;
}

// The id is built from purchase and product, so a product has one batch per bill and an edit can
// reach it directly, without a query.
std::string batchId(const std::string& purchaseId, const std::string& productId) {
    return purchaseId + "_" + productId;
}

// Original and remaining quantity are separate arguments because an edit may create a batch that
// is already partly used. The purchase date comes from the bill, while createdAt is the time of
// posting.
Json batchDocument(const std::string& id, const std::string& businessId, const std::string& productId,
                   const PurchaseModel& purchase, double originalQty, double remainingQty, double landedCost,
                   const DateTime& now) {
    StockBatch b;
    b.id = id;
    b.businessId = businessId;
    b.productId = productId;
    b.purchaseId = purchase.id;
    b.purchaseDate = purchase.date;
    b.originalQty = originalQty;
    b.remainingQty = remainingQty;
    b.landedCostPerUnit = landedCost;
    b.createdAt = now;
    return b.toJson();
}

// What a bill leaves owing to its supplier: the bill net of its discount, as
// the supplier ledger and the purchase list count it, less what was paid.
double unpaid(const PurchaseModel& p) { return p.totalAmount - p.billDiscount - p.paidAmount; }

}  // namespace

// ---- Purchases ---------------------------------------------------------------------

bool FirestoreService::_createPurchaseHere(const PurchaseModel& purchase) {
    // Gives true when this call posted the bill and false when a purchase with this id was stored
    // before. Failures are logged here and passed on to the caller.
    try {
        posting_checks::checkPurchase(purchase);
        const std::string businessId = _currentBusinessId();
        // One clock reading serves the date check, the updatedAt stamps and the batches, so
        // everything written by one posting carries the same time.
        const DateTime nowDate = clock::now();
        posting_checks::checkNotAhead(purchase.date, nowDate, "Purchase");
        const std::string now = nowDate.toIso();
        const auto shares = sharesOf(purchase);

        const bool posted = _db.runTransaction([&](Transaction& t) {
            // Names the documents the reads below ask for. Opening batches are listed for every
            // product on the bill, though the loop further down looks them up just for products
            // that have opening stock.
            std::vector<DocumentRef> ahead{_doc(kPurchases, purchase.id)};
            for (const auto& [id, share] : shares) ahead.push_back(_doc(kProducts, id));
            for (const auto& [id, share] : shares) ahead.push_back(_doc(kBatches, openingBatchId(id)));
            if (!purchase.supplierId.empty()) ahead.push_back(_doc(kSuppliers, purchase.supplierId));
            t.prefetch(ahead);

            // The guard against posting twice: a retry with the same id stops here, before stock,
            // supplier balance or day figures are touched.
            if (t.get(_doc(kPurchases, purchase.id)).exists()) return false;
            std::map<std::string, DocumentSnapshot> products;
            for (const auto& [id, share] : shares) products.emplace(id, t.get(_doc(kProducts, id)));
            std::optional<DocumentSnapshot> supplier;
            if (!purchase.supplierId.empty()) supplier = t.get(_doc(kSuppliers, purchase.supplierId));
            // Thrown before the first write, so a bill naming one unknown product posts nothing
            // for its other products either.
            for (const auto& item : purchase.items)
                if (!products.at(item.productId).exists())
                    throw ServiceError("Product not found: " + (item.productName.empty() ? item.productId : item.productName));
            // The opening stock becomes a batch at the price it was entered
            // at before this bill moves the price (once; rarely a read more).
            std::vector<StockBatch> openings;
            for (const auto& [id, share] : shares) {
                const ProductModel product = _toRecord<ProductModel>(products.at(id));
                // The tests run from cheap to costly. The batch lookup is reached just for a
                // product with a positive opening stock that its stored record really contains,
                // and an existing opening batch ends the matter.
                if (product.openingStock <= 0 || !products.at(id).data().contains("openingStock") ||
                    t.get(_doc(kBatches, openingBatchId(id))).exists())
                    continue;
                // The batches already held are handed over together with the product as it stood
                // before this bill. The result may be empty, and then no opening batch is written.
                const auto held = _toRecords<StockBatch>(t.get(stockBatchQuery(_db, id, businessId)));
                if (auto b = openingBatchOf(product, products.at(id).data(), businessId, held, nowDate))
                    openings.push_back(std::move(*b));
            }

            // The product, supplier and batch reads stand above this point because a Firestore
            // transaction takes its reads before its first write. A new read belongs up there, not
            // among the writes below.
            Json map = purchase.toJson();
            map["businessId"] = businessId;
            map["updatedAt"] = now;
            t.set(_doc(kPurchases, purchase.id), map);
            for (const auto& b : openings) t.set(_doc(kBatches, b.id), b.toJson());
            for (auto& [id, line] : purchaseLineDocs(purchase, businessId)) t.set(_doc(kProductLines, id), line);

            for (const auto& [id, share] : shares) {
                const DocumentSnapshot& snap = products.at(id);
                if (!snap.exists()) continue;
                // The new stock is worked out from the snapshot read in this transaction and
                // written as a full figure, not as an increment: 12 in stored stock and 4 whole
                // units give 16. Reading it outside the transaction could overwrite another
                // posting's movement.
                const std::int64_t stock = posting::truncatedWhole(snap.data(), "godownStock") + share.wholeUnits;
                posting_checks::checkStockLeft(static_cast<double>(stock), "Godown stock of " + nameIn(snap));
                t.update(_doc(kProducts, id),
                         Json{{"godownStock", stock}, {"purchasePrice", share.lastLanded}, {"updatedAt", now}});
            }
            for (const auto& [id, share] : shares) {
                if (!products.at(id).exists()) continue;
                const std::string bid = batchId(purchase.id, id);
                // A new batch starts full, with remaining equal to original. Its cost is the
                // average over the product's lines on this bill, not the cost of one line.
                t.set(_doc(kBatches, bid), batchDocument(bid, businessId, id, purchase, share.quantity,
                                                         share.quantity, share.landedCost, nowDate));
            }
            // A supplier id without a stored record does not refuse the bill, unlike a missing
            // product: the purchase is posted and no balance moves.
            if (supplier && supplier->exists()) {
                // Example: a bill of 1000 with a discount of 50 and 600 paid leaves 350, so a
                // balance of 200 becomes 550.
                const double balance = posting::amount(supplier->data(), "outstandingBalance") + unpaid(purchase);
                posting_checks::checkMoneyLeft(balance, "What is owed to " + nameIn(*supplier));
                t.update(_doc(kSuppliers, purchase.supplierId), Json{{"outstandingBalance", balance}, {"updatedAt", now}});
            }
            // The figures go to the day the bill is dated, which may lie before today.
            // totalPurchases is net of the discount and grossPurchases is not, so the two differ
            // by the bill discount.
            _updateDailyStatsAfter(t, purchase.date,
                                   {{"totalPurchases", Json(purchase.totalAmount - purchase.billDiscount)},
                                    {"grossPurchases", Json(purchase.totalAmount)},
                                    {"purchaseCount", Json(1)}});
            // Written through the same transaction, so the audit entry is stored together with the
            // posting or not at all.
            _auditIn(t, "created", "purchase", purchase.id, purchase.supplierName,
                     "Amount: " + realText(purchase.totalAmount));
            return true;
        });
        if (!posted) {
            logLine("[createPurchase] Purchase " + purchase.id + " is already stored; nothing posted");
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        logLine(std::string("ERROR in createPurchase: ") + e.what());
        throw;
    }
}

// Replaces a bill and moves stock, batches, supplier balances and day figures by what changed. The
// caller's oldPurchase counts just when no bill is stored under the new purchase's id; otherwise
// the stored one is the starting point.
void FirestoreService::_updatePurchaseHere(const PurchaseModel& oldPurchase, const PurchaseModel& newPurchase) {
    try {
        posting_checks::checkPurchase(newPurchase);
        const std::string businessId = _currentBusinessId();
        const DateTime nowDate = clock::now();
        posting_checks::checkNotAhead(newPurchase.date, nowDate, "Purchase");
        const std::string now = nowDate.toIso();
        const auto newShares = sharesOf(newPurchase);

        _db.runTransaction([&](Transaction& t) {
            // The differences run from the bill as stored, so two edits made
            // from one stale copy cannot move stock twice.
            const DocumentSnapshot storedSnap = t.get(_doc(kPurchases, newPurchase.id));
            const PurchaseModel old = storedSnap.exists() ? _toRecord<PurchaseModel>(storedSnap) : oldPurchase;
            // Worked out inside the transaction because it depends on the stored bill read there,
            // while the new shares depend on the argument alone.
            const auto oldShares = sharesOf(old);

            // Every product of either bill, once each: an old bill with A and B and a new one with
            // B and C give A, B, C. Without the old bill's products, the stock of a dropped
            // product would never be taken back out.
            std::vector<std::string> ids;
            for (const auto* shares : {&oldShares, &newShares})
                for (const auto& [id, share] : *shares)
                    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
            std::map<std::string, DocumentSnapshot> products, batches;
            for (const auto& id : ids) products.emplace(id, t.get(_doc(kProducts, id)));
            for (const auto& id : ids) batches.emplace(id, t.get(_doc(kBatches, batchId(newPurchase.id, id))));
            std::optional<DocumentSnapshot> oldSupplier, newSupplier;
            if (!old.supplierId.empty()) oldSupplier = t.get(_doc(kSuppliers, old.supplierId));
            // A second supplier is read just when the supplier changed. For an unchanged one, both
            // parts of the balance change go into a single update; two updates from two snapshots
            // would let the later one overwrite the earlier.
            const bool supplierChanged = newPurchase.supplierId != old.supplierId;
            if (supplierChanged && !newPurchase.supplierId.empty())
                newSupplier = t.get(_doc(kSuppliers, newPurchase.supplierId));
            // The new bill's products must exist. One that is on the old bill alone may have been
            // deleted since, and the stock and batch steps below then pass over it.
            for (const auto& item : newPurchase.items)
                if (!products.at(item.productId).exists())
                    throw ServiceError("Product not found: " + (item.productName.empty() ? item.productId : item.productName));

            Json map = newPurchase.toJson();
            map["businessId"] = businessId;
            map["updatedAt"] = now;
            t.set(_doc(kPurchases, newPurchase.id), map);
            const auto lines = purchaseLineDocs(newPurchase, businessId);
            for (const auto& [id, line] : lines) t.set(_doc(kProductLines, id), line);
            // The old line count and the new line documents go in together, so that lines the
            // edited bill no longer has do not stay behind under this purchase.
            for (const auto& id : staleLineIds('p', newPurchase.id, old.items.size(), lines))
                t.remove(_doc(kProductLines, id));

            for (const auto& id : ids) {
                const ProductShare* before = shareOf(oldShares, id);
                const ProductShare* after = shareOf(newShares, id);
                // A product missing from one side counts as 0 there. Going from 10 to 7 gives -3,
                // dropping a product with 10 gives -10, and 2.5 to 2.9 gives 0 because both are
                // cut to 2 whole units.
                const std::int64_t diff = (after ? after->wholeUnits : 0) - (before ? before->wholeUnits : 0);
                const DocumentSnapshot& product = products.at(id);
                if (diff != 0 && product.exists())
                    posting_checks::checkStockLeft(
                        static_cast<double>(posting::truncatedWhole(product.data(), "godownStock") + diff),
                        "Godown stock of " + nameIn(product));
                if (diff != 0 && product.exists())
                    t.update(_doc(kProducts, id),
                             Json{{"godownStock", posting::truncatedWhole(product.data(), "godownStock") + diff},
                                  {"updatedAt", now}});
            }
            for (const auto& item : newPurchase.items)
                if (products.at(item.productId).exists())
                    t.update(_doc(kProducts, item.productId), Json{{"purchasePrice", item.purchasePrice}});

            // This bill's batches follow the edit: the remaining quantity
            // moves by the difference (never below 0); a new product gets one.
            for (const auto& id : ids) {
                if (!products.at(id).exists()) continue;
                const ProductShare* before = shareOf(oldShares, id);
                const ProductShare* after = shareOf(newShares, id);
                const double newQty = after ? after->quantity : 0;
                const double oldQty = before ? before->quantity : 0;
                const DocumentSnapshot& batch = batches.at(id);
                const std::string bid = batchId(newPurchase.id, id);
                if (batch.exists()) {
                    // What was used from the batch stays used. With 10 bought and 4 left, an edit
                    // to 12 leaves 4 + 12 - 10 = 6, and an edit to 3 would give -3 and is held at
                    // 0.
                    const double left = std::max(0.0, posting::amount(batch.data(), "remainingQty") + newQty - oldQty);
                    Json changes{{"originalQty", newQty}, {"remainingQty", left}};
                    // A product dropped from the bill has no new landed cost, so its batch keeps
                    // the old one while its original quantity becomes 0.
                    if (after) changes["landedCostPerUnit"] = after->landedCost;
                    t.update(_doc(kBatches, bid), changes);
                } else if (after && newQty > 0) {
                    // With no batch stored, the old quantity is taken as gone already. A product
                    // new to the bill has an old quantity of 0 and gets its full amount, while one
                    // edited from 10 to 12 gets a batch of 12 with 2 remaining.
                    t.set(_doc(kBatches, bid), batchDocument(bid, businessId, id, newPurchase, newQty,
                                                             std::max(0.0, newQty - oldQty), after->landedCost,
                                                             nowDate));
                }
            }

            if (oldSupplier && oldSupplier->exists()) {
                // The old bill's debt comes off first. With 500 owed, 350 from the old bill and
                // 400 from the new, an unchanged supplier ends at 550. If the supplier changed,
                // this one ends at 150 and the new one gains the 400 below.
                double balance = posting::amount(oldSupplier->data(), "outstandingBalance") - unpaid(old);
                if (!supplierChanged) balance += unpaid(newPurchase);
                posting_checks::checkMoneyLeft(balance, "What is owed to " + nameIn(*oldSupplier));
                t.update(_doc(kSuppliers, old.supplierId), Json{{"outstandingBalance", balance}, {"updatedAt", now}});
            }
            if (newSupplier && newSupplier->exists()) {
                const double balance = posting::amount(newSupplier->data(), "outstandingBalance") + unpaid(newPurchase);
                posting_checks::checkMoneyLeft(balance, "What is owed to " + nameIn(*newSupplier));
                t.update(_doc(kSuppliers, newPurchase.supplierId),
                         Json{{"outstandingBalance", balance}, {"updatedAt", now}});
            }
            // The day figures move with the bill: out of the day it was
            // counted on (when it was stored), into its day now.
            if (storedSnap.exists())
                _updateDailyStatsAfter(t, old.date,
                                       {{"totalPurchases", Json(-(old.totalAmount - old.billDiscount))},
                                        {"grossPurchases", Json(-old.totalAmount)},
                                        {"purchaseCount", Json(-1)}});
            // When both dates fall on one day, the two calls net out: a gross of 1000 edited to
            // 1200 adds 200 and leaves the purchase count as it was.
            _updateDailyStatsAfter(t, newPurchase.date,
                                   {{"totalPurchases", Json(newPurchase.totalAmount - newPurchase.billDiscount)},
                                    {"grossPurchases", Json(newPurchase.totalAmount)},
                                    {"purchaseCount", Json(1)}});
            _auditIn(t, "updated", "purchase", newPurchase.id, newPurchase.supplierName,
                     "Amount: " + realText(newPurchase.totalAmount));
        });
    } catch (const std::exception& e) {
        logLine(std::string("ERROR in updatePurchase: ") + e.what());
        throw;
    }
}

// ---- Stock adjustments ------------------------------------------------------------------

namespace {
// Loads the adjustment inside the transaction and refuses one already decided.
StockAdjustmentModel pendingAdjustment(const DocumentSnapshot& snap) {
    // Shared by approval and rejection. The snapshot must come from the caller's own transaction,
    // so that the pending check and the decision written after it rest on the same state.
    if (!snap.exists()) throw std::runtime_error("Stock adjustment not found!");
    Json map = snap.data();
    // The id is taken from the document itself, so the model has it even if the stored fields do
    // not.
    map["id"] = snap.id();
    StockAdjustmentModel a = StockAdjustmentModel::fromJson(map);
    if (a.status != AdjustmentStatus::pending)
        throw std::runtime_error("Stock adjustment is already " + std::string(enumName(a.status)) + "!");
    return a;
}
}  // namespace

// Stores a request and moves no stock. The result is the record as stored, which for a retry is
// the earlier one and not the argument.
StockAdjustmentModel FirestoreService::_requestStockAdjustmentHere(const StockAdjustmentModel& adjustment) {
    StockAdjustmentModel::Changes changes;
    changes.businessId = _currentBusinessId();
    StockAdjustmentModel base = adjustment.copyWith(changes);
    // A request waits for its approver, whoever sent it.
    base.status = AdjustmentStatus::pending;
    // The caller's copy may carry the marks of an earlier decision, and a pending request must not
    // show an approver or a rejection reason.
    base.approvedBy.reset();
    base.approvedAt.reset();
    base.rejectionReason.reset();
    // The signed-in user's name replaces whatever the caller gave. With nobody signed in, the
    // caller's value stays.
    if (const auto who = session().currentUser()) base.adjustedBy = who->name;
    if (auto refusal = product_rules::adjustmentRefusal(base); !refusal.empty()) throw ServiceError(refusal);
    // Each way through the transaction body either fills this or throws, which is what makes
    // reading it without a test at the end valid.
    std::optional<StockAdjustmentModel> written;
    _db.runTransaction([&](Transaction& t) {
        // A request stored already (a retry) stays as it is: replacing a
        // decided one would let its correction be approved twice.
        const DocumentSnapshot stored = t.get(_doc(kAdjustments, base.id));
        if (stored.exists()) {
            written.emplace(_toRecord<StockAdjustmentModel>(stored));
            return;
        }
        const DocumentSnapshot product = t.get(_doc(kProducts, base.productId));
        if (!product.exists()) throw std::runtime_error("Product not found!");
        written.emplace(base);
        // The old figure comes from the product as read here, not from the caller, because
        // approval later applies new minus old as the correction. A type other than van is
        // measured against godown stock.
        written->oldStock = posting::truncatedWhole(product.data(), base.type == "van" ? "vanStock" : "godownStock");
        t.set(_doc(kAdjustments, base.id), written->toJson());
        _auditIn(t, "created", "stock", base.id, base.productName,
                 "Adjustment requested (" + base.type + "): " + std::to_string(written->oldStock) + " to " +
                     std::to_string(base.newStock));
    });
    return *written;
}

// The argument supplies just the id. Product, type and quantities come from the stored request, so
// changes in the caller's copy have no effect on what is approved.
void FirestoreService::_approveStockAdjustmentHere(const StockAdjustmentModel& adjustment, const std::string& approvedBy) {
    const std::string now = clock::now().toIso();
    _db.runTransaction([&](Transaction& t) {
        const StockAdjustmentModel stored = pendingAdjustment(t.get(_doc(kAdjustments, adjustment.id)));
        const DocumentSnapshot product = t.get(_doc(kProducts, stored.productId));
        if (!product.exists()) throw std::runtime_error("Product not found!");
        std::int64_t godown = posting::strictWhole(product.data(), "godownStock");
        std::int64_t van = posting::strictWhole(product.data(), "vanStock");
        // The counted correction, applied to the figure as it stands now, so
        // movements since the count are kept.
        const std::int64_t correction = stored.newStock - stored.oldStock;
        // Example: 50 on record and 45 counted give -5. If 3 more have left by the time of
        // approval, 47 becomes 42; writing the counted 45 would bring those 3 back.
        if (stored.type == "godown") godown += correction;
        else if (stored.type == "van") van += correction;
        t.update(_doc(kProducts, stored.productId), Json{{"godownStock", godown}, {"vanStock", van}, {"updatedAt", now}});
        // The status changes in the same transaction as the stock, so a second approval finds the
        // request decided and is refused before it could apply the correction again.
        t.update(_doc(kAdjustments, adjustment.id),
                 Json{{"status", "approved"}, {"approvedBy", approvedBy}, {"approvedAt", now}});
        _auditIn(t, "updated", "stock", adjustment.id, stored.productName,
                 "Adjustment approved (" + stored.type + "): " + std::to_string(stored.oldStock) + " to " +
                     std::to_string(stored.newStock));
    });
}

// Closes a pending request and leaves the product untouched. The approvedBy and approvedAt fields
// record who decided and when, for a rejection as well.
void FirestoreService::_rejectStockAdjustmentHere(const std::string& adjustmentId, const std::string& rejectedBy,
                                             const std::string& reason) {
    const std::string now = clock::now().toIso();
    _db.runTransaction([&](Transaction& t) {
        const StockAdjustmentModel stored = pendingAdjustment(t.get(_doc(kAdjustments, adjustmentId)));
        t.update(_doc(kAdjustments, adjustmentId),
                 Json{{"status", "rejected"}, {"approvedBy", rejectedBy}, {"approvedAt", now}, {"rejectionReason", reason}});
        _auditIn(t, "updated", "stock", adjustmentId, stored.productName, "Adjustment rejected: " + reason);
    });
}

// ---- Stock counting tasks ----------------------------------------------------------------

namespace {
// The separator goes before each part except the first, so no parts give an empty text and one
// part stands alone.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}
}  // namespace

void FirestoreService::createStockCountingTask(const StockCountingTaskModel& task) {
    StockCountingTaskModel::Changes changes;
    changes.businessId = _currentBusinessId();
    // The task and its audit entry go into one batch and are stored together.
    WriteBatch batch = _db.batch();
    batch.set(_doc(kTasks, task.id), task.copyWith(changes).toJson());
    _auditIn(batch, "created", "stock", task.id, "Stock count: " + joined(task.categories, ", "),
             "Assigned to " + task.assignedToName + " (" + task.stockType + ")");
    batch.commit();
    // The notice is sent after the commit, so nobody is told of a task whose storing failed.
    // Without a sender set, the task is created all the same.
    if (NoticeSender* notices = noticeSender_) {
        const notice_texts::Notice notice = notice_texts::countingTaskAssigned(task.id, task.toJson());
        notices->sendNotification(task.assignedToId, notice.title, notice.body, notice.category, notice.data);
    }
}

void FirestoreService::startStockCountingTask(const std::string& taskId) {
    // A plain update would reopen a task completed meanwhile.
    _db.runTransaction([&](Transaction& t) {
        const DocumentSnapshot task = t.get(_doc(kTasks, taskId));
        if (!task.exists())
            throw DatabaseError(DatabaseError::Code::NotFound, "No counting task " + taskId);
        // A task without a status counts as pending. One already started or completed is left as
        // it is without an error, so starting twice does no harm.
        if (read::text(task.data(), "status", "pending") != enumName(CountingTaskStatus::pending)) return;
        t.update(_doc(kTasks, taskId), Json{{"status", "inProgress"}});
    });
}

namespace {
// Whether stored entries are exactly these (a retry of the same submission).
bool sameEntries(const Json& stored, const std::vector<StockCountEntry>& entries) {
    // Order matters: the same entries in another order count as a different submission. Stored
    // entries pass through the model before comparing, so both sides are in the form the model
    // writes.
    if (!stored.is_array() || stored.size() != entries.size()) return false;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!stored[i].is_object() || StockCountEntry::fromJson(stored[i]).toJson() != entries[i].toJson()) return false;
    return true;
}
}  // namespace

// Completes the task and files a pending adjustment for each differing product. Stock itself does
// not move here; that waits until each adjustment is approved.
void FirestoreService::_submitStockCountingHere(const StockCountingTaskModel& task,
                                           const std::vector<StockCountEntry>& entries,
                                           const std::string& adjustedBy) {
    const std::string businessId = _currentBusinessId();
    const DateTime nowDate = clock::now();
    const std::string now = nowDate.toIso();
    // A stock type other than godown is compared with the van figure.
    const char* field = task.stockType == "godown" ? "godownStock" : "vanStock";
    _db.runTransaction([&](Transaction& t) {
        std::vector<DocumentRef> ahead{_doc(kTasks, task.id)};
        for (const auto& e : entries) ahead.push_back(_doc(kProducts, e.productId));
        for (const auto& e : entries) ahead.push_back(_doc(kAdjustments, task.id + "_" + e.productId));
        t.prefetch(ahead);

        const DocumentSnapshot storedTask = t.get(_doc(kTasks, task.id));
        if (!storedTask.exists()) throw std::runtime_error("Counting task not found!");
        // A repeat of the same submission ends quietly, while different entries for a completed
        // task are refused. Any other status is accepted, so a task can be submitted without
        // having been started.
        if (read::text(storedTask.data(), "status", "pending") == enumName(CountingTaskStatus::completed)) {
            const auto it = storedTask.data().find("entries");
            if (it != storedTask.data().end() && sameEntries(*it, entries)) return;
            throw std::runtime_error("This count was already submitted");
        }
        // Both lists run parallel to entries, so index i means the same product in all three. They
        // are filled before the first write, as the transaction requires.
        std::vector<DocumentSnapshot> products, adjustments;
        for (const auto& e : entries) products.push_back(t.get(_doc(kProducts, e.productId)));
        for (const auto& e : entries) adjustments.push_back(t.get(_doc(kAdjustments, task.id + "_" + e.productId)));

        Json list = Json::array();
        for (const auto& e : entries) list.push_back(e.toJson());
        std::size_t differences = 0;
        // The task is completed even when every count matches. The entries are stored with it
        // because a later retry is recognised by comparing against them.
        t.update(_doc(kTasks, task.id), Json{{"status", "completed"}, {"completedAt", now}, {"entries", list}});

        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            // A product deleted since the task was set gets no adjustment, but its count stays in
            // the task's entries.
            if (!products[i].exists()) continue;
            const std::int64_t current = posting::truncatedWhole(products[i].data(), field);
            if (current == e.countedQty) continue;
            // A recount replaces a request still pending, never a decided one.
            const DocumentSnapshot& earlier = adjustments[i];
            // The adjustment's id joins task and product, so a recount finds the earlier request
            // instead of adding a second one for the same difference.
            if (earlier.exists() && read::text(earlier.data(), "status", "pending") != "pending") continue;
            StockAdjustmentModel a;
            a.id = task.id + "_" + e.productId;
            a.businessId = businessId;
            a.productId = e.productId;
            a.productName = e.productName;
            // The old figure is the stock at submission: 50 on record and 47 counted file a
            // correction of -3, which approval applies to whatever the stock is by then.
            a.oldStock = current;
            a.newStock = e.countedQty;
            a.reason = "Stock counting task: " + joined(task.categories, ", ");
            a.adjustedBy = adjustedBy;
            a.updatedAt = nowDate;
            a.type = task.stockType;
            a.status = AdjustmentStatus::pending;
            t.set(_doc(kAdjustments, a.id), a.toJson());
            // Counts the requests written, not every mismatch. With 10 entries, of which 7 match,
            // 1 names a deleted product and 2 get a request, the audit line reads 10 products and
            // 2 differences.
            ++differences;
        }
        _auditIn(t, "updated", "stock", task.id, "Stock count: " + joined(task.categories, ", "),
                 "Counted " + std::to_string(entries.size()) + " products, " + std::to_string(differences) +
                     " differences");
    });
}

}  // namespace tallyvo
