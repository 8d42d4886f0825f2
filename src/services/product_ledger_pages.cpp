/*
 * Hands out a product's ledger newest first, a page at a time, ending with the opening row. The
 * constructor picks one of two ways: where product lines are kept, it reads totals and the rows
 * other than sales at once and leaves the sale lines to be read in batches; otherwise it builds
 * the whole ledger in memory and next() only slices it. In the first way next() merges two sorted
 * queues and works the balance backwards from the present figure. Position and balance carry over
 * from call to call, so the pages can only be taken in order.
 */
#include "services/product_ledger_pages.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <iterator>
#include <stdexcept>
#include <unordered_map>

#include "models/enums.h"
#include "models/record_json.h"
#include "services/business_scope.h"
#include "services/product_price_lines.h"
#include "services/service_log.h"

namespace tallyvo {

namespace {

using product_ledger::Entry;
using product_ledger::Movement;
using product_ledger::wholeUnits;

Query linesOf(const FirestoreService& fs, const std::string& productId, const char* kind) {
    return businessScoped(fs, kProductLines).where("productId", "==", productId).where("kind", "==", kind);
}

// Newest first; at one moment the order the whole ledger gives them
// (returns, adjustments, bills, then sales).
bool newerFirst(const Entry& a, const Entry& b) { return a.date > b.date; }

}  // namespace

ProductLedgerPages::ProductLedgerPages(FirestoreService& fs, const ProductModel& held) : fs_(fs), product_(held) {
    // Reads the product again because the caller's copy may be out of date. If it is not found,
    // the copy stays in use and found_ is not set.
    if (auto fresh = fs.getProductById(held.id)) {
        product_ = std::move(*fresh);
        found_ = true;
    }
    if (productLinesKept(fs))
        openKept();
    else
        openWhole();
}

void ProductLedgerPages::openWhole() {
    FirestoreService& fs = fs_;
    auto sales = std::async(std::launch::async, [&fs] { return fs.getSales(); });
    auto purchases = std::async(std::launch::async, [&fs] { return fs.getPurchases(); });
    auto adjustments = std::async(std::launch::async, [&fs] { return fs.getStockAdjustments(); });
    auto returns = std::async(std::launch::async, [&fs] { return fs.getSalesReturns(); });
    // The four reads run side by side, and get() throws again whatever its read threw, so in this
    // way a failed read of the bills fails the constructor as well.
    const auto s = sales.get();
    const auto p = purchases.get();
    const auto a = adjustments.get();
    const auto r = returns.get();
    figures_ = product_ledger::buildLedger(product_, s, p, a, r);
    // The rows move to whole_ and figures_ keeps just the totals. The clear() is needed because a
    // moved-from vector has no promised content.
    whole_ = std::move(figures_.entries);
    figures_.entries.clear();
    count_ = whole_.size();
}

void ProductLedgerPages::openKept() {
    // The tasks below hold references to this id and to members. A future from std::async waits in
    // its destructor, so if one get() throws, the other tasks still end before what they refer to
    // is gone.
    const std::string& id = product_.id;
    FirestoreService& fs = fs_;
    // The few reads at once: the sale lines' count (from the index alone:
    // a sum would read every line's row, scattered over the whole file) and
    // their oldest date, the product's sold figures, which the postings keep
    // as those lines' sums, the bills, adjustments and returns of the product.
    auto count = std::async(std::launch::async, [&] { return linesOf(fs_, id, "sale").aggregate({}); });
    auto sold = std::async(std::launch::async, [&] {
        const DocumentSnapshot product = fs_.database().collection("products").doc(id).get();
        if (product.data().is_object() && product.data().contains("soldFigures")) return soldFiguresOf(product.data());
        // A role the server keeps the sold figures from (the storekeeper)
        // sums the sale lines it may read instead.
        return soldFiguresFromLines(fs_, id);
    });
    auto oldestSale = std::async(std::launch::async, [&] {
        return linesOf(fs_, id, "sale").orderBy("date", Direction::Ascending).limit(1).get();
    });
    auto adjustments = std::async(std::launch::async, [&] {
        return businessScoped(fs_, "stock_adjustments")
            .where("productId", "==", id)
            .where("status", "==", std::string(enumName(AdjustmentStatus::approved)))
            .orderBy("updatedAt", Direction::Descending)
            .get();
    });
    auto returns = std::async(std::launch::async, [&fs] { return fs.getSalesReturns(); });
    // Bills never fail the page: none is read as none, as before.
    QuerySnapshot bills;
    // Runs on the calling thread while the tasks above are under way, so it needs no task of its
    // own.
    try {
        bills = linesOf(fs_, id, "purchase").orderBy("date", Direction::Descending).get();
    } catch (const std::exception& e) {
        logLine(std::string("Error getting purchases: ") + e.what());
    }

    std::int64_t saleLines = 0;
    for (const AggregateGroup& g : count.get()) saleLines += g.count;
    const ProductSaleTotals t = sold.get().totals;
    // The sum is rounded at the sixth decimal before it is cut to whole units below, so
    // 29.9999999999 counts as 30 and not as 29.
    const double units = t.units;
    figures_.totalSoldQty = units;
    figures_.totalRevenue = t.amount - t.discount;
    // Units without a recorded cost are charged at the product's present purchase price. An amount
    // of 1000 less a discount of 50 gives a revenue of 950; with 600 costed and 10 uncosted units
    // at 20, the profit is 150.
    figures_.totalProfit = t.amount - t.discount - t.costed - t.uncosted * product_.purchasePrice;
    // Sale lines hold whole base units (the posting's rule); an older line
    // cut to whole units counts as its row does.
    std::int64_t out = wholeUnits(std::round(units * 1e6) / 1e6);
    std::int64_t in = 0;

    for (const DocumentSnapshot& d : bills.docs()) {
        const Json& doc = d.data();
        const PurchaseItemModel item = PurchaseItemModel::fromJson(doc.value("line", Json::object()));
        const std::int64_t q = wholeUnits(item.quantity);
        figures_.totalPurchasedQty += q;
        in += q;
        // The last field is the balance. It stays 0 in the rows built here, because it is known
        // only once next() has put the rows in order.
        others_.push_back(Entry{read::requiredDate(doc, "date").toLocal(), Movement::Purchase, "Purchase",
                                read::text(doc, "party", ""), q, 0, 0});
    }
    const QuerySnapshot approved = adjustments.get();
    for (const DocumentSnapshot& d : approved.docs()) {
        const StockAdjustmentModel a = recordOf<StockAdjustmentModel>(d);
        if ((a.type != "godown" && a.type != "van") || a.status != AdjustmentStatus::approved) continue;
        // An adjustment stores two stock figures and not a movement: from 40 to 35 is 5 out, from
        // 35 to 40 is 5 in. Equal figures still give a row, with 0 on both sides.
        const std::int64_t diff = a.newStock - a.oldStock;
        const DateTime moved = a.approvedAt ? *a.approvedAt : a.updatedAt;
        const std::int64_t up = diff > 0 ? diff : 0;
        const std::int64_t down = diff < 0 ? -diff : 0;
        in += up;
        out += down;
        others_.push_back(Entry{moved.toLocal(), Movement::Adjustment, "Adjustment",
                                a.reason.empty() ? std::string("Stock adjusted") : a.reason, up, down, 0});
    }
    for (const SalesReturnModel& r : returns.get()) {
        for (const auto& line : r.lineItems) {
            // A return can hold several products, or this one on several lines; each matching line
            // gets a row of its own.
            if (line.productId != id) continue;
            // Turned into base units: 2 boxes at factor 12 count as 24 in.
            const std::int64_t q = wholeUnits(static_cast<double>(line.quantity) * line.conversionFactor);
            std::string text = r.customerName + " (#" + r.returnNumber + ")";
            if (!line.sellingUnit.empty() && line.conversionFactor > 1)
                text += " [" + std::to_string(line.quantity) + " " + line.sellingUnit + "]";
            in += q;
            others_.push_back(Entry{r.returnDate.toLocal(), Movement::Return, "Return", std::move(text), q, 0, 0});
        }
    }
    // Stable over the order above reversed: at one moment returns come
    // first, then adjustments, then bills, as the whole ledger lists them.
    std::reverse(others_.begin(), others_.end());
    std::stable_sort(others_.begin(), others_.end(), newerFirst);

    std::optional<DateTime> oldest;
    // The oldest movement is the earlier of the first sale line and the last of others_, which
    // must already be sorted for back() to be its oldest.
    if (const QuerySnapshot first = oldestSale.get(); !first.empty())
        oldest = read::requiredDate(first.docs().front().data(), "date").toLocal();
    if (!others_.empty() && (!oldest || others_.back().date < *oldest)) oldest = others_.back().date;

    const std::int64_t openingStock = product_.openingStock;
    // Dated 24 hours before the oldest movement so that it sorts below it, or at the product's
    // creation if nothing has moved. An opening stock below 1 shows no quantity in, but the row's
    // balance holds the figure as it is.
    opening_ = Entry{oldest ? oldest->addMicros(-86'400'000'000LL) : product_.createdAt.toLocal(),
                     Movement::Opening,
                     "Opening",
                     "Opening Balance",
                     openingStock >= 1 ? openingStock : 0,
                     0,
                     openingStock};
    figures_.totalIn = opening_.inQty + in;
    figures_.totalOut = out;
    // This is the stock after the newest row, where next() starts: an opening of 10 with 30 in and
    // 25 out gives 15. It uses the opening stock itself and not the row's quantity in, so a
    // negative opening counts here though totalIn leaves it out.
    balance_ = openingStock + in - out;
    // The 1 is the opening row, which next() hands out after the others.
    count_ = static_cast<std::size_t>(saleLines) + others_.size() + 1;
    kept_ = true;
}

void ProductLedgerPages::readSaleLines(int size) {
    // At least 50 lines are read even for a smaller page, so several calls of next() can live on
    // one read.
    const DocPage page = pageByDate(linesOf(fs_, product_.id, "sale"), "date", saleCursor_, std::max(size, 50));
    saleCursor_ = page.next;
    salesDone_ = !page.next.has_value();
    // The invoice numbers are the sales' own: read together, one trip.
    std::vector<std::string> saleIds;
    for (const DocumentSnapshot& d : page.docs) saleIds.push_back(read::text(d.data(), "sourceId", ""));
    // Several lines may belong to one sale; sorting brings equal ids together so that unique
    // leaves one of each, and a sale is read once.
    std::sort(saleIds.begin(), saleIds.end());
    saleIds.erase(std::unique(saleIds.begin(), saleIds.end()), saleIds.end());
    std::unordered_map<std::string, std::string> invoices;
    if (!saleIds.empty()) {
        std::vector<DocumentRef> refs;
        refs.reserve(saleIds.size());
        for (const auto& s : saleIds) refs.push_back(fs_.database().collection("sales").doc(s));
        const auto found = fs_.database().readTogether(refs, {}).docs;
        // Documents are paired with ids by position, so the ids must stay in the order in which
        // the references were made. A sale without an invoice number as text gets no entry, and
        // its row shows "(#)".
        for (std::size_t i = 0; i < found.size() && i < saleIds.size(); ++i)
            if (const Json* n = found[i].get("invoiceNumber"); n && n->is_string())
                invoices.emplace(saleIds[i], n->get<std::string>());
    }
    for (const DocumentSnapshot& d : page.docs) {
        const Json& doc = d.data();
        const SalesLineItem line = SalesLineItem::fromJson(doc.value("line", Json::object()));
        const std::string saleId = read::text(doc, "sourceId", "");
        const auto invoice = invoices.find(saleId);
        std::string text = read::text(doc, "party", "") + " (#" +
                           (invoice != invoices.end() ? invoice->second : std::string()) + ")";
        const std::string note = product_ledger::unitNote(line.quantity, line.sellingUnit, line.conversionFactor);
        if (!note.empty()) text += " [" + note + "]";
        const double base = read::real(doc, "units", 0.0);
        sales_.push_back(Entry{read::requiredDate(doc, "date").toLocal(), Movement::Sale, "Sale", std::move(text), 0,
                               wholeUnits(base), 0});
    }
}

std::vector<Entry> ProductLedgerPages::next(int size) {
    if (size < 1) throw std::invalid_argument("a page holds at least one row");
    std::vector<Entry> page;
    if (done_) return page;
    if (!kept_) {
        // The end is held to the number of rows, so the last page may be short. An empty ledger
        // gives an empty page and is done at once.
        const std::size_t to = std::min(whole_.size(), handed_ + static_cast<std::size_t>(size));
        page.assign(whole_.begin() + static_cast<std::ptrdiff_t>(handed_), whole_.begin() + static_cast<std::ptrdiff_t>(to));
        handed_ = to;
        done_ = handed_ >= whole_.size();
        return page;
    }
    while (page.size() < static_cast<std::size_t>(size)) {
        // The merge can tell the newer row only when it sees the front of both queues, so sale
        // lines are read again as soon as none is waiting and more exist.
        if (sales_.empty() && !salesDone_) readSaleLines(size);
        const bool haveOther = otherAt_ < others_.size();
        // Both queues are used up, so the opening row closes the ledger with the balance it was
        // built with. If the page before was filled exactly, this row comes alone on the next one,
        // and later calls give an empty page.
        if (sales_.empty() && !haveOther) {
            page.push_back(opening_);
            done_ = true;
            break;
        }
        Entry e;
        // At equal dates the row from others_ goes first, which places sales last within one
        // moment.
        if (haveOther && (sales_.empty() || !(sales_.front().date > others_[otherAt_].date))) {
            e = others_[otherAt_++];
        } else {
            e = std::move(sales_.front());
            sales_.pop_front();
        }
        // Each row shows the stock after it, and undoing the row gives the balance of the next
        // older one: at 15, a row with 10 in shows 15 and leaves 5, while a row with 4 out would
        // leave 19.
        e.balance = balance_;
        balance_ -= e.inQty - e.outQty;
        page.push_back(std::move(e));
    }
    return page;
}

}  // namespace tallyvo
