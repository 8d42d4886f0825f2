/*
 * Builds the dead stock report and picks from it the list the page shows. Loading takes one of two
 * reads: the sold figures kept with the products, or a pass over every sale. Both come down to a
 * map from product id to latest sale and units sold, and another of units returned, which
 * processReturned joins with the products into items, counts and value at risk. The filter then
 * narrows and orders a finished report without changing it, handing out pointers into its items.
 */
#include "screens/reports/dead_stock_figures.h"

#include <algorithm>
#include <unordered_map>

#include "models/line_quantity.h"
#include "services/day_figures.h"
#include "services/firestore_service.h"
#include "services/product_price_lines.h"
#include "services/product_service.h"
#include "utils/formats.h"

namespace tallyvo::dead_stock {

int Report::needAttention() const {
    return count(StockStatus::deadStock) + count(StockStatus::critical) + count(StockStatus::neverSold);
}

namespace {

// Base units returned by product.
using ReturnedUnits = std::unordered_map<std::string, double>;

// Sums across all the returns, so a product returned twice has one total: a line of 2 at a
// conversion factor of 12 adds 24 base units. Lines without a positive quantity make no entry.
ReturnedUnits returnedUnits(const std::vector<SalesReturnModel>& returns) {
    ReturnedUnits returned;
    for (const SalesReturnModel& r : returns)
        for (const ReturnLineItem& l : r.lineItems)
            if (l.quantity > 0) returned[l.productId] += static_cast<double>(l.quantity) * l.conversionFactor;
    return returned;
}

// Declared ahead because load calls it from above its definition.
Report processReturned(const std::vector<ProductModel>& products, const std::unordered_map<std::string, Sold>& sold,
                       const DateTime& now, const ReturnedUnits& returned);

}  // namespace

Report load(FirestoreService& fs, const DateTime& now) {
    if (!productLinesKept(fs)) {
        // What came back is not sold, as product profit counts it.
        Report r = process(fs.getProducts(), fs.getSales(), now, fs.getSalesReturns());
        // Tells the caller that the slow pass was used, so it can have the figures worked out for
        // the next load.
        r.figuresKept = false;
        return r;
    }
    // The products carry what they sold and when they last sold, and the
    // returned figures what came back by product: no line or return is read
    // (the returns only while those figures are not kept).
    ReturnedUnits returned;
    // Kept but empty figures still take this branch and read no returns; only a missing result
    // falls back to them.
    if (const auto kept = day_figures::readReturned(fs)) {
        for (const auto& [productId, back] : *kept) returned[productId] = back.units;
    } else {
        returned = returnedUnits(fs.getSalesReturns());
    }
    std::vector<ProductModel> products;
    std::unordered_map<std::string, Sold> sold;
    for (auto& [product, figures] : productsWithSoldFigures(fs)) {
        // A product without a last sale gets no entry and so comes out as never sold. The entry is
        // made before the next line moves the product away, since it reads the id.
        if (figures.lastSale) sold.emplace(product.id, Sold{*figures.lastSale, figures.totals.units});
        products.push_back(std::move(product));
    }
    return processReturned(products, sold, now, returned);
}

// The middle band falls through to the last line: 30 gives active, 31 slow moving, 61 and 90 dead
// stock, 91 critical. A negative count, from a sale dated a day or more after now, is active.
StockStatus statusForDays(std::int64_t days) {
    if (days <= 30) return StockStatus::active;
    if (days <= 60) return StockStatus::slowMoving;
    if (days > 90) return StockStatus::critical;
    return StockStatus::deadStock;
}

namespace {

// The statuses summed into the value at risk; needAttention counts the same three, so both must
// change together.
bool atRisk(StockStatus s) {
    return s == StockStatus::deadStock || s == StockStatus::critical || s == StockStatus::neverSold;
}

}  // namespace

Report process(const std::vector<ProductModel>& products, const std::vector<SalesModel>& sales,
               const DateTime& now, const std::vector<SalesReturnModel>& returns) {
    std::unordered_map<std::string, Sold> sold;
    // The latest sale per product as a number, so each line compares integers rather than
    // converting the stored date again.
    std::unordered_map<std::string, std::int64_t> lastMicros;
    sold.reserve(products.size() * 2);
    for (const SalesModel& s : sales) {
        if (s.lineItems.empty()) continue;
        const std::int64_t when = s.saleDate.toEpochMicros();
        for (const SalesLineItem& l : s.lineItems) {
            // A product's first line sets its date; later lines move it only when strictly newer,
            // so sales may come in any order. Dates of day 5, 9 and 7 end at day 9.
            auto [it, added] = sold.try_emplace(l.productId, Sold{s.saleDate, 0.0});
            const auto last = lastMicros.try_emplace(l.productId, when).first;
            if (!added && when > last->second) {
                it->second.lastSale = s.saleDate;
                last->second = when;
            }
            it->second.total += lineBaseQuantity(l.baseQuantity, l.quantity, l.conversionFactor);
        }
    }
    return process(products, sold, now, returns);
}

Report process(const std::vector<ProductModel>& products, const std::unordered_map<std::string, Sold>& sold,
               const DateTime& now, const std::vector<SalesReturnModel>& returns) {
    return processReturned(products, sold, now, returnedUnits(returns));
}

namespace {

Report processReturned(const std::vector<ProductModel>& products, const std::unordered_map<std::string, Sold>& sold,
                       const DateTime& now, const ReturnedUnits& returned) {
    const std::int64_t nowMicros = now.toEpochMicros();
    Report r;
    r.items.reserve(products.size());
    for (const ProductModel& p : products) {
        Item item;
        item.product = p;
        if (const auto it = sold.find(p.id); it != sold.end()) {
            item.lastSaleDate = it->second.lastSale;
            // Integer division drops the part day: 30 days and 23 hours count as 30, which is
            // still active.
            item.daysSinceSale = (nowMicros - it->second.lastSale.toEpochMicros()) / DateTime::kMicrosPerDay;
            const auto back = returned.find(p.id);
            // Returns come off only where a sale was found; a product with returned units but no
            // sale keeps the defaults of 0 sold and -1 days.
            item.totalSold = it->second.total - (back == returned.end() ? 0.0 : back->second);
            item.status = statusForDays(item.daysSinceSale);
        }
        item.stockValue = static_cast<double>(p.godownStock + p.vanStock) * p.purchasePrice;
        // The enum value is the index, so the enumerators must stay within 0 to kStatusCount - 1.
        ++r.counts[static_cast<std::size_t>(item.status)];
        if (atRisk(item.status)) r.valueAtRisk += item.stockValue;
        r.items.push_back(std::move(item));
    }
    std::stable_sort(r.items.begin(), r.items.end(),
                     [](const Item& a, const Item& b) { return a.daysSinceSale > b.daysSinceSale; });
    return r;
}

}  // namespace

// The pointers lead into report.items and hold only while that report lives and its list is
// unchanged. An empty search matches every item; otherwise a hit in one of the three texts is
// enough.
std::vector<const Item*> filtered(const Report& report, std::optional<StockStatus> status,
                                  const std::string& search, SortKey key) {
    const std::string needle = lowerText(search);
    std::vector<const Item*> out;
    for (const Item& item : report.items) {
        if (status && item.status != *status) continue;
        if (!needle.empty() && lowerText(item.product.name).find(needle) == std::string::npos &&
            lowerText(item.product.nameNepali).find(needle) == std::string::npos &&
            lowerText(item.product.category).find(needle) == std::string::npos)
            continue;
        out.push_back(&item);
    }
    // Stable sorts keep ties in the report's own order, so of two items with equal stock value the
    // one with more days since its sale comes first.
    switch (key) {
        case SortKey::value:
            std::stable_sort(out.begin(), out.end(),
                             [](const Item* a, const Item* b) { return a->stockValue > b->stockValue; });
            break;
        case SortKey::name:
            // UTF-8 bytes compare in code-point order: capitals before small letters.
            std::stable_sort(out.begin(), out.end(),
                             [](const Item* a, const Item* b) { return a->product.name < b->product.name; });
            break;
        case SortKey::days:
            std::stable_sort(out.begin(), out.end(),
                             [](const Item* a, const Item* b) { return a->daysSinceSale > b->daysSinceSale; });
            break;
    }
    return out;
}

std::string statusLabel(StockStatus s) {
    switch (s) {
        case StockStatus::active: return "Active";
        case StockStatus::slowMoving: return "Slow Moving";
        case StockStatus::deadStock: return "Dead Stock";
        case StockStatus::critical: return "Critical";
        case StockStatus::neverSold: return "Never Sold";
    }
    return {};
}

std::string soldText(double quantity) { return fmt::quantity(quantity); }

}  // namespace tallyvo::dead_stock
