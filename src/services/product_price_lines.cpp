#include "services/product_price_lines.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <exception>
#include <optional>

#include "models/line_quantity.h"
#include "services/aggregate_totals.h"
#include "services/business_scope.h"
#include "services/dated_pages.h"
#include "services/period.h"
#include "services/sales_by_page.h"
#include "services/service_log.h"

namespace tallyvo {

namespace {

// Lines written in one commit: a rebuild writes every line of the firm, and
// each commit rewrites the index pages it shares with the last.
constexpr std::size_t kBatch = 2000;
constexpr int kPage = 500;

// A sale line's figures (addSaleFigures), each summed by the reports.
constexpr const char* kFigureKeys[] = {"units", "quantity", "amount", "discount", "costed", "uncosted"};

// The product's kept sale lines, in no order yet.
Query saleLinesOf(const FirestoreService& fs, const std::string& productId) {
    return businessScoped(fs, kProductLines).where("productId", "==", productId).where("kind", "==", "sale");
}

// Whether a stored list of lines holds one of the product, read straight
// from the stored map: building a whole record per document is what made
// the page slow.
bool holdsProduct(const Json* lines, const std::string& productId) {
    if (!lines || !lines->is_array()) return false;
    for (const Json& line : *lines) {
        if (!line.is_object()) continue;
        const auto it = line.find("productId");
        if (it != line.end() && it->is_string() && it->get_ref<const std::string&>() == productId) return true;
    }
    return false;
}

std::string lineId(char kind, const std::string& sourceId, std::size_t index) {
    return std::string(1, kind) + "_" + sourceId + "_" + std::to_string(index);
}

std::string keptId(const std::string& businessId) { return businessId + "_kept"; }

// The sale line's figures as the reports sum them, read as the line's sale
// is read (so a line an older build wrote counts as the sale does).
void addSaleFigures(Json& doc, const SalesLineItem& l) {
    const double base = lineBaseQuantity(l.baseQuantity, l.quantity, l.conversionFactor);
    const bool costed = l.costPrice > 0;
    doc["units"] = base;
    doc["quantity"] = l.quantity;
    doc["amount"] = l.unitPrice * l.quantity;
    doc["discount"] = l.discount;
    doc["costed"] = costed ? l.costPrice * base : 0.0;
    doc["uncosted"] = costed ? 0.0 : base;
}

// The record's stored date, party and lines, each line a document of its own.
std::vector<LineDoc> lineDocs(char kind, const std::string& businessId, const std::string& sourceId, const Json& record,
                              const char* dateKey, const char* partyKey, const char* linesKey) {
    std::vector<LineDoc> out;
    const auto lines = record.find(linesKey);
    if (lines == record.end() || !lines->is_array()) return out;
    for (std::size_t i = 0; i < lines->size(); ++i) {
        const Json& source = (*lines)[i];
        if (!source.is_object()) continue;
        const auto product = source.find("productId");
        if (product == source.end() || !product->is_string() || product->get_ref<const std::string&>().empty())
            continue;
        // The history needs the line's figures, not the batches it was costed from.
        Json line = Json::object();
        auto& kept = *line.get_ptr<Json::object_t*>();
        kept.reserve(source.size());
        for (const auto& [name, value] : *source.get_ptr<const Json::object_t*>())
            if (name != "costBreakdown") kept.Container::emplace_back(name, value);
        // Room for every member first (the six below, the figures, the
        // line): a map growing copies the ones it holds.
        Json doc = Json::object();
        doc.get_ptr<Json::object_t*>()->reserve(7 + std::size(kFigureKeys));
        doc["businessId"] = businessId;
        doc["productId"] = *product;
        doc["kind"] = kind == 's' ? "sale" : "purchase";
        doc["sourceId"] = sourceId;
        doc["date"] = record.value(dateKey, Json());
        doc["party"] = record.value(partyKey, Json(""));
        if (kind == 's') addSaleFigures(doc, SalesLineItem::fromJson(line));
        doc["line"] = std::move(line);
        out.emplace_back(lineId(kind, sourceId, i), std::move(doc));
    }
    return out;
}

// The records holding the one line a line document keeps: what the history
// reads of them (date, party and the line), the rest left at its defaults.
SalesModel saleOfLine(const Json& doc) {
    SalesModel s;
    s.id = read::text(doc, "sourceId", "");
    s.saleDate = read::requiredDate(doc, "date");
    s.customerName = read::text(doc, "party", "");
    s.lineItems.push_back(SalesLineItem::fromJson(doc.value("line", Json::object())));
    return s;
}

PurchaseModel purchaseOfLine(const Json& doc) {
    PurchaseModel p;
    p.id = read::text(doc, "sourceId", "");
    p.date = read::requiredDate(doc, "date");
    p.supplierName = read::text(doc, "party", "");
    p.items.push_back(PurchaseItemModel::fromJson(doc.value("line", Json::object())));
    return p;
}

// Each kind by its own read, newest first, so the lines need one index
// only (every index costs each sale's line writes).
ProductPriceRecords fromKeptLines(const FirestoreService& fs, const std::string& productId) {
    ProductPriceRecords out;
    const auto ofKind = [&](const char* kind, const auto& one) {
        businessScoped(fs, kProductLines)
            .where("productId", "==", productId)
            .where("kind", "==", kind)
            .orderBy("date", Direction::Descending)
            .forEach([&](const DocumentSnapshot& d) { one(d.data()); });
    };
    ofKind("sale", [&](const Json& doc) { out.sales.push_back(saleOfLine(doc)); });
    ofKind("purchase", [&](const Json& doc) { out.purchases.push_back(purchaseOfLine(doc)); });
    return out;
}

ProductPriceRecords fromEveryRecord(const FirestoreService& fs, const std::string& productId) {
    ProductPriceRecords out;
    salesListFilter(fs, SalesQuery{}, std::nullopt)
        .orderBy("saleDate", Direction::Descending)
        .forEach([&](const DocumentSnapshot& d) {
            if (holdsProduct(d.get("lineItems"), productId)) out.sales.push_back(recordOf<SalesModel>(d));
        });
    try {
        businessScoped(fs, "purchases").orderBy("date", Direction::Descending).forEach([&](const DocumentSnapshot& d) {
            if (holdsProduct(d.get("items"), productId)) out.purchases.push_back(recordOf<PurchaseModel>(d));
        });
    } catch (const std::exception& e) {
        logLine(std::string("Error getting purchases: ") + e.what());
        out.purchases.clear();
    }
    return out;
}

}  // namespace

std::vector<LineDoc> saleLineDocs(const SalesModel& sale, const std::string& businessId) {
    return saleLineDocs(sale.toJson(), businessId);
}

std::vector<LineDoc> saleLineDocs(const Json& saleMap, const std::string& businessId) {
    return recordLineDocs("sales", saleMap.value("id", std::string()), saleMap, businessId);
}

std::vector<LineDoc> recordLineDocs(const std::string& collection, const std::string& id, const Json& record,
                                    const std::string& businessId) {
    if (collection == "sales") return lineDocs('s', businessId, id, record, "saleDate", "customerName", "lineItems");
    if (collection == "purchases") return lineDocs('p', businessId, id, record, "date", "supplierName", "items");
    return {};
}

std::vector<LineDoc> purchaseLineDocs(const PurchaseModel& purchase, const std::string& businessId) {
    return recordLineDocs("purchases", purchase.id, purchase.toJson(), businessId);
}

std::vector<std::string> staleLineIds(char kind, const std::string& sourceId, std::size_t before,
                                      const std::vector<LineDoc>& now) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < before; ++i) {
        std::string id = lineId(kind, sourceId, i);
        if (std::none_of(now.begin(), now.end(), [&](const LineDoc& d) { return d.first == id; }))
            out.push_back(std::move(id));
    }
    return out;
}

std::vector<std::string> staleLineIds(const std::string& collection, const std::string& id, const Json& stored,
                                      const std::vector<LineDoc>& now) {
    const bool sale = collection == "sales";
    const auto lines = stored.find(sale ? "lineItems" : "items");
    const std::size_t before = lines != stored.end() && lines->is_array() ? lines->size() : 0;
    return staleLineIds(sale ? 's' : 'p', id, before, now);
}

ProductPriceRecords getProductPriceRecords(const FirestoreService& fs, const std::string& productId) {
    return productLinesKept(fs) ? fromKeptLines(fs, productId) : fromEveryRecord(fs, productId);
}

bool productLinesKept(const FirestoreService& fs) {
    const std::string businessId = fs._currentBusinessId();
    if (businessId.empty()) return false;
    const DocumentSnapshot mark = fs.database().collection(kProductLines).doc(keptId(businessId)).get();
    if (!mark.exists()) return false;
    const Json* version = mark.get("version");
    return version && version->is_number() && version->get<double>() >= kProductLinesVersion;
}

namespace {

double* figureField(ProductSaleTotals& t, std::size_t i) {
    double* fields[] = {&t.units, &t.quantity, &t.amount, &t.discount, &t.costed, &t.uncosted};
    return fields[i];
}

double numberAt(const Json& map, const char* key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

SoldFigures soldFiguresOf(const Json& productDoc) {
    SoldFigures out;
    const auto it = productDoc.find(kSoldFigures);
    if (it == productDoc.end() || !it->is_object()) return out;
    for (std::size_t i = 0; i < std::size(kFigureKeys); ++i) *figureField(out.totals, i) = numberAt(*it, kFigureKeys[i]);
    if (const auto last = it->find("lastSaleDate"); last != it->end() && last->is_string())
        out.lastSale = DateTime::parse(last->get_ref<const std::string&>());
    return out;
}

Json soldFiguresJson(const SoldFigures& figures) {
    Json out = Json::object();
    ProductSaleTotals t = figures.totals;
    for (std::size_t i = 0; i < std::size(kFigureKeys); ++i) out[kFigureKeys[i]] = write::real(*figureField(t, i));
    out["lastSaleDate"] = write::date(figures.lastSale);
    return out;
}

void addSaleLine(SoldFigures& figures, const Json& lineDoc, double sign) {
    for (std::size_t i = 0; i < std::size(kFigureKeys); ++i) {
        double& field = *figureField(figures.totals, i);
        field += sign * numberAt(lineDoc, kFigureKeys[i]);
        // What a line took back leaves no rounding crumb behind.
        if (std::abs(field) < 1e-9) field = 0.0;
    }
}

std::size_t addSaleLinesOf(SoldFigures& figures, const std::vector<LineDoc>& lines, const std::string& productId,
                           double sign) {
    std::size_t n = 0;
    for (const auto& [id, line] : lines)
        if (read::text(line, "productId", "") == productId) {
            addSaleLine(figures, line, sign);
            ++n;
        }
    return n;
}

SoldFigures soldFiguresFromLines(const FirestoreService& fs, const std::string& productId) {
    // Summed where the lines are stored: no line crosses into the program.
    SoldFigures figures;
    Aggregation sums;
    sums.sums.assign(std::begin(kFigureKeys), std::end(kFigureKeys));
    for (const AggregateGroup& g : saleLinesOf(fs, productId).aggregate(sums)) {
        if (g.count == 0) continue;
        for (std::size_t i = 0; i < std::size(kFigureKeys) && i < g.sums.size(); ++i) {
            double& field = *figureField(figures.totals, i);
            field += g.sums[i];
            if (std::abs(field) < 1e-9) field = 0.0;
        }
    }
    figures.lastSale = lastSaleDate(fs, productId);
    return figures;
}

std::vector<std::pair<ProductModel, SoldFigures>> productsWithSoldFigures(const FirestoreService& fs) {
    std::vector<std::pair<ProductModel, SoldFigures>> out;
    const QuerySnapshot snap = businessScoped(fs, "products").get();
    out.reserve(snap.size());
    for (const DocumentSnapshot& d : snap.docs()) out.emplace_back(recordOf<ProductModel>(d), soldFiguresOf(d.data()));
    return out;
}

Query productSaleLines(const FirestoreService& fs, const std::string& productId, int limit) {
    Query q = saleLinesOf(fs, productId).orderBy("date", Direction::Descending);
    return limit > 0 ? q.limit(limit) : q;
}

std::optional<DateTime> lastSaleDate(const FirestoreService& fs, const std::string& productId) {
    const QuerySnapshot newest = productSaleLines(fs, productId, 1).get();
    if (newest.empty()) return std::nullopt;
    return read::requiredDate(newest.docs().front().data(), "date");
}

std::size_t rebuildProductLines(FirestoreService& fs, const std::function<bool()>& stop,
                                const std::function<void(double)>& done) {
    const std::string businessId = fs._currentBusinessId();
    if (businessId.empty()) return 0;
    // The records' pass is most of the work; the products' figures the rest.
    constexpr double kRecordsShare = 0.8;
    const auto countOf = [&](const char* collection) {
        std::int64_t n = 0;
        if (done)
            for (const auto& g : businessScoped(fs, collection).aggregate({{}, std::nullopt})) n += g.count;
        return n;
    };
    const double records = static_cast<double>(std::max<std::int64_t>(1, countOf("sales") + countOf("purchases")));
    std::int64_t recordsRead = 0;
    DocumentDatabase& db = fs.database();
    const CollectionRef lines = db.collection(kProductLines);
    std::size_t written = 0;
    bool stopped = false;
    WriteBatch batch(&db);
    const auto add = [&](std::vector<LineDoc> docs) {
        for (auto& [id, doc] : docs) batch.set(lines.doc(id), doc);
        written += docs.size();
        if (batch.size() >= kBatch) {
            batch.commit();
            batch = WriteBatch(&db);
        }
    };
    const auto each = [&](const char* collection) {
        return [&, collection](const DocumentSnapshot& d) {
            if (stopped) return;
            if (stop && stop()) {
                stopped = true;
                return;
            }
            add(recordLineDocs(collection, d.id(), d.data(), businessId));
        };
    };
    // Read a page at a time, never one read held open across the batches'
    // commits: an open read keeps the write-ahead log from starting over,
    // and over a firm's history it grew to many times the database.
    const auto inPages = [&](const char* collection, const char* dateField, const auto& one) {
        std::optional<DateCursor> after;
        do {
            DocPage page = pageByDate(businessScoped(fs, collection), dateField, after, kPage);
            for (const DocumentSnapshot& d : page.docs) one(d);
            recordsRead += static_cast<std::int64_t>(page.docs.size());
            if (done) done(kRecordsShare * std::min(1.0, static_cast<double>(recordsRead) / records));
            after = std::move(page.next);
        } while (after && !stopped);
    };
    inPages("sales", "saleDate", each("sales"));
    if (!stopped) inPages("purchases", "date", each("purchases"));
    batch.commit();
    if (stopped) return written;
    std::function<void(double)> rest;
    if (done) rest = [&](double f) { done(kRecordsShare + (1 - kRecordsShare) * f); };
    markLinesKept(fs, stop, rest);
    return written;
}

void markLinesKept(FirestoreService& fs, const std::function<bool()>& stop, const std::function<void(double)>& done) {
    const std::string businessId = fs._currentBusinessId();
    if (businessId.empty()) return;
    // Every product's figures from its lines, a group of products per commit
    // (a sale posted meanwhile counts once).
    std::vector<std::string> productIds;
    const QuerySnapshot products = businessScoped(fs, "products").get();
    for (const DocumentSnapshot& d : products.docs()) productIds.push_back(d.id());
    for (std::size_t from = 0; from < productIds.size() && !(stop && stop()); from += 50) {
        const std::size_t to = std::min(productIds.size(), from + 50);
        fs.keepProductFigures({productIds.begin() + static_cast<std::ptrdiff_t>(from),
                               productIds.begin() + static_cast<std::ptrdiff_t>(to)});
        if (done) done(static_cast<double>(to) / static_cast<double>(productIds.size()));
    }
    if (stop && stop()) return;
    WriteBatch batch(&fs.database());
    batch.set(fs.database().collection(kProductLines).doc(keptId(businessId)),
              Json{{"businessId", businessId},
                   {"kind", "kept"},
                   {"version", kProductLinesVersion},
                   {"keptAt", clock::now().toIso()}});
    batch.commit();
    // The history's query once, so its index is made here (after a restore)
    // rather than on the page's first opening.
    fromKeptLines(fs, "");
    lastSaleDate(fs, "");
}

}  // namespace tallyvo
