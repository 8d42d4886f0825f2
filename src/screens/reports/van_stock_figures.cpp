/*
 * Turns a salesman's van moves and sales into loaded, sold and returned figures for each day, and
 * prepares and checks the lines of a new load or unload. load brings the newest page of days with
 * the van's holding; a report's olderBefore goes back into loadDays as `before`, and appendDays
 * joins that older page to the first. For a move, candidates offers products, pick turns typed
 * text into a line in base units, confirm checks the lines together and transactionItems gives
 * them the form of a van transaction. Outside the loading functions everything works on the values
 * passed in.
 */
#include "screens/reports/van_stock_figures.h"

#include <algorithm>
#include <cmath>

#include "services/firestore_service.h"
#include "services/period.h"
#include "services/product_service.h"  // lowerText
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"
#include "utils/sale_draft.h"  // neededBaseUnits

namespace tallyvo::van_report {
namespace {

// The pointer leads into the caller's vector and is good only while that vector is unchanged; an
// unknown id gives null, which each caller has to handle.
const ProductModel* productIn(const std::vector<ProductModel>& products, const std::string& id) {
    for (const auto& p : products)
        if (p.id == id) return &p;
    return nullptr;
}

// Pads to two places, 7 to "07" and 12 to "12". dayKey needs this for its text order to follow the
// calendar.
std::string twoDigitsOf(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A typed quantity as the sheet's card writes it: "3", "2.5".
std::string typedQuantityText(double quantity) {
    // A quantity with more decimals is still shown with one; this text is for reading, and the
    // stock checks use the counted base units instead.
    return quantity == std::trunc(quantity) ? fmt::fixed(quantity, 0) : fmt::fixed(quantity, 1);
}

}  // namespace

// ---- Figures ------------------------------------------------------------------

void DailyVanStats::addProductActivity(const std::string& productId, const std::string& productName,
                                       std::int64_t loaded, std::int64_t sold, std::int64_t returned) {
    // One entry for each product and day. The name it was first met under stays, and later calls
    // only add to the counts, passing zero for the counts that don't apply.
    auto it = std::find_if(products.begin(), products.end(),
                           [&](const ProductDailyStat& s) { return s.productId == productId; });
    if (it == products.end()) it = products.insert(products.end(), ProductDailyStat{productId, productName});
    it->loaded += loaded;
    it->sold += sold;
    it->returned += returned;
}

// Adds the base units of different products together, as the two totals below do, so the sum is a
// plain count of pieces.
std::int64_t DailyVanStats::totalLoaded() const {
    std::int64_t n = 0;
    for (const auto& s : products) n += s.loaded;
    return n;
}
std::int64_t DailyVanStats::totalSold() const {
    std::int64_t n = 0;
    for (const auto& s : products) n += s.sold;
    return n;
}
std::int64_t DailyVanStats::totalReturned() const {
    std::int64_t n = 0;
    for (const auto& s : products) n += s.returned;
    return n;
}

std::string dayKey(const DateTime& date) {
    // A UTC time is moved to local time before its day is taken: 20:00 UTC is already 01:45 of the
    // next day where clocks are 5 hours 45 minutes ahead, and belongs to that day.
    const DateTime d = date.isUtc() ? date.toLocal() : date;
    return std::to_string(d.year()) + "-" + twoDigitsOf(d.month()) + "-" + twoDigitsOf(d.day());
}

// Expects both lists newest first. A day exists only if some record falls on it; idle days get no
// entry.
Report compute(const std::vector<VanTransactionModel>& transactions, const std::vector<SalesModel>& sales) {
    Report r;
    // Finds the day or creates it. A new day takes the full date of its first record, which
    // dayTitle later uses for the weekday and the date.
    auto dayOf = [&r](const DateTime& date) -> DailyVanStats& {
        auto [it, added] = r.dailyStats.try_emplace(dayKey(date));
        if (added) it->second.date = date;
        return it->second;
    };
    // Any move that is not a loading counts as a return: loading 24 pieces adds 24 to loaded, and
    // unloading 5 adds 5 to returned.
    for (const auto& t : transactions) {
        DailyVanStats& day = dayOf(t.transactionDate);
        const bool loading = t.type == VanTransactionType::loading;
        for (const auto& item : t.items) {
            day.addProductActivity(item.productId, item.productName, loading ? item.quantity : 0, 0,
                                   loading ? 0 : item.quantity);
            // A plain assignment, so the record read last names the product here, while a day's
            // own entry keeps the first name it met.
            r.productNames[item.productId] = item.productName;
        }
    }
    for (const auto& sale : sales) {
        DailyVanStats& day = dayOf(sale.saleDate);
        for (const auto& line : sale.lineItems) {
            day.addProductActivity(line.productId, line.productName, 0, wholeBaseUnits(line), 0);
            r.productNames[line.productId] = line.productName;
        }
    }
    // The padded keys come out oldest first, and the reversal puts the newest day on top.
    for (const auto& [key, day] : r.dailyStats) r.sortedDates.push_back(key);
    std::reverse(r.sortedDates.begin(), r.sortedDates.end());
    // Reckoned from the records passed in and nothing else, so it is the real holding only when
    // they are complete; loadDays drops it for that reason.
    r.currentVanStock = vanStockOf(transactions, sales);
    return r;
}

// The page includes the newest day itself, hence one less than kDaysPerPage: with seven days to a
// page it would go back six, to the start of that day.
DateTime pageStart(const DateTime& newest) {
    const DateTime local = newest.isUtc() ? newest.toLocal() : newest;
    return dayRange(local).first.addDays(-(kDaysPerPage - 1));
}

namespace {

// The date of his newest sale or van move before `before` (any, without it).
std::optional<DateTime> newestRecord(FirestoreService& fs, const std::string& salesmanId,
                                     const std::optional<DateTime>& before) {
    std::optional<DateTime> newest;
    SalesQuery q;
    q.salesmanId = salesmanId;
    // One microsecond less keeps out a sale dated exactly `before`, which belongs to the page
    // already loaded.
    if (before) q.endDate = before->addMicros(-1);
    q.limit = 1;
    // With a limit of one the loop runs at most once. It relies on getSales giving the newest sale
    // first.
    for (const auto& s : fs.getSales(q)) newest = s.saleDate;
    // The later of the two dates wins; if there is neither a sale nor a move, the result stays
    // empty.
    for (const auto& t : fs.getNewestVanTransactions(salesmanId, before, 1))
        if (!newest || *newest < t.transactionDate) newest = t.transactionDate;
    return newest;
}

}  // namespace

// Gives one page of days ending just before `before`, or the newest page without it.
Report loadDays(FirestoreService& firestore, const std::string& salesmanId, const std::optional<DateTime>& before) {
    // The page is counted back from the newest record and not from today, so a long idle stretch
    // is skipped in one step and doesn't produce empty pages.
    const std::optional<DateTime> newest = newestRecord(firestore, salesmanId, before);
    // The empty report has no olderBefore, which tells the caller that there is nothing more to
    // fetch.
    if (!newest) return {};
    const DateTime start = pageStart(*newest);
    // The newest page also holds whatever is dated ahead of today.
    const DateTime end = before ? before->addMicros(-1) : DateTime::local(9999, 12, 31, 23, 59, 59, 999, 999);
    auto transactions = firestore.getVanTransactionsBetween(salesmanId, start, end);
    std::reverse(transactions.begin(), transactions.end());  // newest first, as the figures take them
    SalesQuery query;
    query.salesmanId = salesmanId;
    // Sales get the same bounds as the moves above, otherwise a day at the edge would show one
    // without the other.
    query.startDate = start;
    query.endDate = end;
    Report report = compute(transactions, firestore.getSales(query));
    // One page can't tell the holding: with 50 pieces loaded before it and 20 sold within it, the
    // 30 left can't be seen from its records.
    report.currentVanStock.clear();
    // Looks for one record older than this page. Only then is olderBefore set, so another page is
    // offered just when it has something in it. As `before` is exclusive, no day is split between
    // pages.
    if (newestRecord(firestore, salesmanId, start)) report.olderBefore = start;
    return report;
}

// The holding is fetched even when there are no days, so a van with stock and no records found
// still shows what it carries.
Report load(FirestoreService& firestore, const std::string& salesmanId) {
    Report report = loadDays(firestore, salesmanId, std::nullopt);
    // What the van holds is the postings' running figure.
    report.currentVanStock = firestore.getVanStock(salesmanId);
    return report;
}

// Expects a page older than what `into` holds, since its days go on at the end. The holding in
// `into` is left as it is.
void appendDays(Report& into, Report older) {
    // try_emplace leaves a day that is already there untouched, so joining the same page twice
    // doesn't double its figures.
    for (auto& [key, day] : older.dailyStats) into.dailyStats.try_emplace(key, std::move(day));
    for (auto& key : older.sortedDates)
        if (std::find(into.sortedDates.begin(), into.sortedDates.end(), key) == into.sortedDates.end())
            into.sortedDates.push_back(std::move(key));
    for (auto& [id, name] : older.productNames) into.productNames.try_emplace(id, std::move(name));
    // Overwritten even when empty: that is how the paging comes to its end.
    into.olderBefore = older.olderBefore;
}

// ---- What the report shows ----------------------------------------------------------

std::string displayName(const std::vector<ProductModel>& products, const std::string& productId,
                        const std::string& fallback) {
    // The fallback is only for a product that is no longer in the list; a known one shows its
    // Nepali name, or its plain name if that is empty.
    const ProductModel* p = productIn(products, productId);
    if (!p) return fallback;
    return p->nameNepali.empty() ? p->name : p->nameNepali;
}

std::vector<StockUnitPart> unitParts(const std::vector<ProductModel>& products, const std::string& productId,
                                     std::int64_t quantity) {
    const ProductModel* p = productIn(products, productId);
    // Without the product its units are unknown, so the count is given in pieces: 12 becomes "12
    // pcs".
    if (!p) return {{std::to_string(quantity) + " pcs", 0}};
    return getStockUnitParts(*p, quantity);
}

std::vector<StockRow> stockRows(const Report& report, const std::vector<ProductModel>& products) {
    std::vector<StockRow> rows;
    for (const auto& [id, quantity] : report.currentVanStock) {
        // The holding can include a product that none of the loaded days mention. If the product
        // list doesn't know it either, its name stays empty.
        const auto name = report.productNames.find(id);
        rows.push_back({id, displayName(products, id, name == report.productNames.end() ? "" : name->second),
                        unitParts(products, id, quantity)});
    }
    // Sorts by the name shown, comparing bytes and not by any language's alphabet; equal names
    // keep their order.
    std::stable_sort(rows.begin(), rows.end(), [](const StockRow& a, const StockRow& b) { return a.name < b.name; });
    return rows;
}

std::string stockTitle(const Report& report) {
    return "Current Van Stock (" + std::to_string(report.currentVanStock.size()) + " products)";
}

std::vector<DayRow> dayRows(const DailyVanStats& day, const std::vector<ProductModel>& products) {
    // Pointers are sorted in place of the entries, as the day is const and must keep its order.
    std::vector<const ProductDailyStat*> sorted;
    for (const auto& s : day.products) sorted.push_back(&s);
    // The order follows the name on record, not the name displayed, so rows with Nepali names are
    // not in the order of what is read.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ProductDailyStat* a, const ProductDailyStat* b) { return a->productName < b->productName; });
    std::vector<DayRow> rows;
    for (const ProductDailyStat* s : sorted)
        rows.push_back({displayName(products, s->productId, s->productName), s->loaded, s->sold, s->returned,
                        s->remaining()});
    return rows;
}

std::string dayTitle(const DailyVanStats& day) {
    static const char* const weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The same change to local time as in dayKey, so that the title and the key name the same day.
    const DateTime d = day.date.isUtc() ? day.date.toLocal() : day.date;
    // Weekdays count from 1 for Monday and months from 1 for January, while the arrays start at 0,
    // hence the two subtractions.
    return std::string(weekdays[d.weekday() - 1]) + ", " + months[d.month() - 1] + " " + std::to_string(d.day()) +
           ", " + std::to_string(d.year()) + " (" + NepaliDateHelper::formatBSOnly(d) + ")";
}

std::string daySubtitle(const DailyVanStats& day) {
    return "Loaded: " + std::to_string(day.totalLoaded()) + " | Sold: " + std::to_string(day.totalSold()) +
           " | Returned: " + std::to_string(day.totalReturned());
}

// ---- Loading and unloading from the report ----------------------------------------

std::int64_t available(const ProductModel& product, bool isLoad, const VanStock& holding) {
    // A load draws on the godown and an unload on what the van holds; a product missing from the
    // holding counts as zero.
    if (isLoad) return product.godownStock;
    const auto it = holding.find(product.id);
    return it == holding.end() ? 0 : it->second;
}

std::vector<ProductModel> candidates(const std::vector<ProductModel>& products, const std::set<std::string>& listed,
                                     bool isLoad, const VanStock& holding, const std::string& search) {
    // Lowered once here, and each field is lowered to match. An empty search matches everything.
    const std::string needle = lowerText(search);
    std::vector<ProductModel> out;
    for (const auto& p : products) {
        // A product already on the sheet is not offered twice, and neither is one with nothing to
        // move.
        if (listed.contains(p.id) || available(p, isLoad, holding) <= 0) continue;
        if (!needle.empty() && lowerText(p.name).find(needle) == std::string::npos &&
            lowerText(p.nameNepali).find(needle) == std::string::npos &&
            lowerText(p.category).find(needle) == std::string::npos)
            continue;
        out.push_back(p);
    }
    return out;
}

std::string productTitle(const ProductModel& product) {
    return product.nameNepali.empty() ? product.name : product.name + " / " + product.nameNepali;
}

std::string candidateSubtitle(const ProductModel& product) {
    return product.category + " • " + fmt::money(product.salesPrice);
}

std::string unitLabel(const SellingUnit& unit, const std::string& baseUnit) {
    // A factor of exactly 1 marks the base unit. Any other is explained in base units: "Box" with
    // 12 to a box of pcs reads "Box (12 pcs)".
    if (unit.factor == 1.0) return unit.name + " (base)";
    return unit.name + " (" + typedQuantityText(unit.factor) + " " + baseUnit + ")";
}

std::string stockLine(const ProductModel& product, bool isLoad, const VanStock& holding) {
    return std::string(isLoad ? "Godown Stock: " : "Van Stock: ") +
           std::to_string(available(product, isLoad, holding)) + " " + product.unit;
}

// The result holds either a refusal or an item, never both. Nothing is reserved: the stock is only
// compared.
PickOutcome pick(const ProductModel& product, const std::optional<SellingUnit>& unit,
                 const std::string& quantityText, bool isLoad, const VanStock& holding) {
    PickOutcome out;
    SellingUnit chosen;
    if (unit) {
        chosen = *unit;
    } else {
        // When no unit was chosen the product's first selling unit is taken, and if it has none,
        // its base unit with a factor of 1.
        const auto units = product.allSellingUnits();
        chosen = units.empty() ? SellingUnit{product.unit, 1.0, product.salesPrice} : units.front();
    }
    // An infinite or NaN factor is replaced by zero, so it can't spread through the multiplication
    // below.
    const double factor = std::isfinite(chosen.factor) ? chosen.factor : 0.0;
    // The move posts whole pieces: a part of one is refused here, not rounded up.
    const auto read = fmt::readUnitQuantity(quantityText, {"Quantity", false, false, false, std::nullopt}, factor,
                                            product.unit);
    if (!read.ok()) {
        out.refusal = read.error;
        return out;
    }
    const double quantity = read.value;
    const std::int64_t base = sale_draft::neededBaseUnits(quantity, factor);
    const std::int64_t stock = available(product, isLoad, holding);
    // Compared in base units: 2.5 boxes of 12 need 30 pieces, so a stock of 24 is refused and a
    // stock of exactly 30 passes.
    if (stock < base)
        out.refusal = "Insufficient stock! Available: " + std::to_string(stock) + " " + product.unit;
    else
        out.item = LoadItem{product, base, chosen.name, quantity, stock};
    return out;
}

// Shows the quantity both as typed and as counted, for example "Van: 40 • Qty: 2.5 Box (30 pcs)".
std::string cardLine(const LoadItem& item, bool isLoad) {
    return std::string(isLoad ? "Godown: " : "Van: ") + std::to_string(item.available) +
           " • Qty: " + typedQuantityText(item.quantity) + " " + item.unitName + " (" +
           std::to_string(item.baseQuantity) + " " + item.product.unit + ")";
}

std::string confirmText(bool isLoad, std::size_t lines) {
    if (lines == 0) return "Add products first";
    return std::string(isLoad ? "Load Van" : "Unload Van") + " (" + std::to_string(lines) + " items)";
}

std::string sheetSubtitle(bool isLoad, const std::string& salesmanName) {
    return isLoad ? "Transfer stock from Godown to " + salesmanName + "'s Van"
                  : "Return stock from " + salesmanName + "'s Van to Godown";
}

// A filled kept list means the move can go ahead; otherwise it is empty and refusal says why.
Confirmation confirm(const std::vector<LoadItem>& items) {
    Confirmation c;
    // Lines without a positive quantity are dropped silently, and only a sheet with no other lines
    // is refused.
    for (const auto& item : items)
        if (item.baseQuantity > 0) c.kept.push_back(item);
    if (c.kept.empty()) {
        c.refusal = "Please enter valid quantities";
        return c;
    }
    for (const auto& item : c.kept) {
        // Tested against the stock noted when the line was picked, not a fresh figure, and each
        // line by itself.
        if (item.available < item.baseQuantity) {
            c.refusal = "Insufficient stock for " + item.product.name + ": available=" +
                        std::to_string(item.available) + ", requested=" + std::to_string(item.baseQuantity);
            // One short line stops the whole move. Clearing the list keeps a caller from posting
            // the lines that did fit.
            c.kept.clear();
            return c;
        }
    }
    return c;
}

// Takes the base quantity, not the typed one, so 2.5 boxes of 12 go on as 30.
std::vector<VanTransactionItem> transactionItems(const std::vector<LoadItem>& kept) {
    std::vector<VanTransactionItem> items;
    for (const auto& k : kept)
        items.push_back({k.product.id, k.product.name, k.product.nameNepali, k.baseQuantity});
    return items;
}

std::string successText(bool isLoad, std::size_t products) {
    return std::string(isLoad ? "Van loaded successfully (" : "Van unloaded successfully (") +
           std::to_string(products) + " products)";
}

}  // namespace tallyvo::van_report
