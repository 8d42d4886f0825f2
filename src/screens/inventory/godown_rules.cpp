/*
 * Holds the stock rules as plain functions over product lists: godown states and values, low-stock
 * urgency, van loading and return, and the storekeeper's count. Filters return new lists and leave
 * their input alone. Godown states look at godownStock alone, while the low-stock part works on
 * totalStock, godown and van together. For van lists, a quantity is read, checked against what is
 * available and then merged by addLine, which does no checking of its own.
 */
#include "screens/inventory/godown_rules.h"

#include <QString>

#include <algorithm>
#include <set>

#include "screens/inventory/stock_control_rules.h"
#include "utils/formats.h"
#include "utils/messages.h"

namespace tallyvo::godown_rules {

namespace {

// Goes through QString so that letters outside ASCII are lowered too, which a byte-by-byte
// conversion would miss.
std::string lowerCased(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

// Only the haystack is lowered here; the needle must arrive lower-cased or its capitals will never
// match. An empty needle is found in every text.
bool holdsText(const std::string& haystack, const std::string& lowerNeedle) {
    return lowerCased(haystack).find(lowerNeedle) != std::string::npos;
}

}  // namespace

// ---- Godown stock ---------------------------------------------------------------

GodownState godownState(std::int64_t godownStock) {
    // Zero and below is out, 1 to 9 is low, and 10 or more is healthy.
    if (godownStock < 1) return GodownState::out;
    if (godownStock < 10) return GodownState::low;
    return GodownState::healthy;
}

// filterGodown compares filterKey with the chosen state, so changing that text here also changes
// which filter values match.
StateLook lookOf(GodownState state) {
    switch (state) {
        case GodownState::out: return {"Out", "🔴 Out", "OUT OF STOCK", "#D32F2F"};
        case GodownState::low: return {"Low", "🟠 Low", "LOW STOCK", "#F57C00"};
        case GodownState::healthy: break;
    }
    return {"Healthy", "🟢 Healthy", "IN STOCK", "#388E3C"};
}

double godownValue(const ProductModel& product) {
    return static_cast<double>(product.godownStock) * product.purchasePrice;
}

// The set drops repeated names and sorts them by bytes, with kAll sorted among them. Products
// without a category add no entry.
std::vector<std::string> godownCategories(const std::vector<ProductModel>& products) {
    std::set<std::string> names{kAll};
    for (const auto& p : products)
        if (!p.category.empty()) names.insert(p.category);
    return {names.begin(), names.end()};
}

std::vector<ProductModel> filterGodown(const std::vector<ProductModel>& products, const GodownFilter& filter) {
    std::vector<ProductModel> out;
    out.reserve(products.size());
    // Trimmed first, so a search of spaces alone counts as no search.
    const std::string search = lowerCased(messages::trimmed(filter.search));
    const bool anyCategory = filter.category == kAll;
    for (const auto& p : products) {
        if (!search.empty() && !holdsText(p.name, search) && !holdsText(p.nameNepali, search) &&
            !holdsText(p.category, search) && !holdsText(p.id, search))
            continue;
        if (!anyCategory && p.category != filter.category) continue;
        // The state is worked out from the stock each time, so the filter cannot disagree with the
        // badge made from the same lookOf.
        if (filter.state != kAll && filter.state != lookOf(godownState(p.godownStock)).filterKey) continue;
        out.push_back(p);
    }
    // Any key other than these three sorts by name. The sorts are stable, so products that tie
    // keep the order they came in.
    const std::string& key = filter.sort;
    if (key == "stockAsc")
        std::stable_sort(out.begin(), out.end(),
                         [](const ProductModel& a, const ProductModel& b) { return a.godownStock < b.godownStock; });
    else if (key == "stockDesc")
        std::stable_sort(out.begin(), out.end(),
                         [](const ProductModel& a, const ProductModel& b) { return a.godownStock > b.godownStock; });
    else if (key == "value")
        std::stable_sort(out.begin(), out.end(), [](const ProductModel& a, const ProductModel& b) {
            return godownValue(a) > godownValue(b);
        });
    else
        std::stable_sort(out.begin(), out.end(),
                         [](const ProductModel& a, const ProductModel& b) { return a.name < b.name; });
    return out;
}

// Healthy products get no counter of their own; they are what remains of products after out and
// low.
GodownSummary summarize(const std::vector<ProductModel>& products) {
    GodownSummary s;
    s.products = products.size();
    for (const auto& p : products) {
        s.totalUnits += p.godownStock;
        switch (godownState(p.godownStock)) {
            case GodownState::out: ++s.out; break;
            case GodownState::low: ++s.low; break;
            case GodownState::healthy: break;
        }
    }
    return s;
}

double stockValue(const std::vector<ProductModel>& products) {
    double sum = 0.0;
    for (const auto& p : products) sum += godownValue(p);
    return sum;
}

// Only words the value: the caller must pass the sum for the same category. "Rice" with 1250 reads
// "Rice Stock Valuation: Rs.1250".
std::string valuationText(const std::string& category, double value) {
    const std::string label = category == kAll ? std::string("All Godown") : category;
    return label + " Stock Valuation: " + fmt::moneyWhole(value);
}

std::string shownCountText(std::size_t count) { return std::to_string(count) + " products"; }

// ---- Low-stock alerts -----------------------------------------------------------

std::int64_t totalStock(const ProductModel& product) { return product.godownStock + product.vanStock; }

// Stock as a share of the reorder level: 5 of 20 gives 0.25. Without a level there is nothing to
// divide by, so an empty product counts as 0 and any other as 1, as if it stood exactly at its
// level.
double stockRatio(const ProductModel& product) {
    const std::int64_t total = totalStock(product);
    if (product.reorderLevel >= 1) return static_cast<double>(total) / static_cast<double>(product.reorderLevel);
    return total == 0 ? 0.0 : 1.0;
}

// The order of the tests matters: no stock wins over everything, and a missing level is settled
// before the ratio is used. With a level of 20, a total of 5 is critical, 10 is a warning and 11
// is low, since both bounds are inclusive.
Urgency urgencyOf(const ProductModel& product) {
    const std::int64_t total = totalStock(product);
    if (total == 0) return Urgency::outOfStock;
    if (product.reorderLevel == 0) return Urgency::lowNoLevel;
    const double ratio = stockRatio(product);
    if (product.reorderLevel > 0 && ratio <= 0.25) return Urgency::critical;
    if (product.reorderLevel > 0 && ratio <= 0.5) return Urgency::warning;
    return Urgency::low;
}

UrgencyLook lookOf(Urgency urgency) {
    switch (urgency) {
        case Urgency::outOfStock: return {"OUT OF STOCK", "⛔", "#C62828"};
        case Urgency::lowNoLevel: return {"LOW", "⚠", "#FF9800"};
        case Urgency::critical: return {"CRITICAL", "⊗", "#F44336"};
        case Urgency::warning: return {"WARNING", "⚠", "#FF9800"};
        case Urgency::low: break;
    }
    return {"LOW", "ⓘ", "#FFA000"};
}

// kAll is placed ahead of the sorted names, so it stays first whatever the categories are called.
std::vector<std::string> lowStockCategories(const std::vector<ProductModel>& active) {
    std::set<std::string> names;
    for (const auto& p : active) names.insert(p.category);
    std::vector<std::string> out{kAll};
    out.insert(out.end(), names.begin(), names.end());
    return out;
}

std::vector<ProductModel> filterLowStock(const std::vector<ProductModel>& active, const LowStockFilter& filter) {
    std::vector<ProductModel> out;
    const std::string search = lowerCased(filter.search);
    for (const auto& p : active) {
        // Inactive products are dropped here as well, so the result holds even if the caller
        // passes a mixed list.
        if (!p.isActive || !p.isLowStock()) continue;
        if (filter.category != kAll && p.category != filter.category) continue;
        if (!search.empty() && !holdsText(p.name, search) && !holdsText(p.nameNepali, search) &&
            !holdsText(p.category, search))
            continue;
        out.push_back(p);
    }
    if (filter.sort == "name")
        std::stable_sort(out.begin(), out.end(),
                         [](const ProductModel& a, const ProductModel& b) { return a.name < b.name; });
    else if (filter.sort == "stock")
        std::stable_sort(out.begin(), out.end(), [](const ProductModel& a, const ProductModel& b) {
            return totalStock(a) < totalStock(b);
        });
    else
        std::stable_sort(out.begin(), out.end(), [](const ProductModel& a, const ProductModel& b) {
            return stockRatio(a) < stockRatio(b);
        });
    return out;
}

UrgencyCounts countUrgencies(const std::vector<ProductModel>& shown) {
    UrgencyCounts c;
    for (const auto& p : shown) {
        switch (urgencyOf(p)) {
            case Urgency::outOfStock: ++c.outOfStock; break;
            case Urgency::critical: ++c.critical; break;
            // Takes in warning, low and lowNoLevel alike, so the three counters always add up to
            // the number of products shown.
            default: ++c.warning; break;
        }
    }
    return c;
}

std::string shownOfActiveText(std::size_t shown, std::size_t active) {
    return std::to_string(shown) + " / " + std::to_string(active);
}

// The filled share of the stock bar, kept between 0 and 1: 30 of 20 fills it completely and a
// negative total leaves it empty. Without a level, any stock fills half, as there is no target to
// measure against.
double barFill(const ProductModel& product) {
    const std::int64_t total = totalStock(product);
    if (product.reorderLevel >= 1)
        return std::clamp(static_cast<double>(total) / static_cast<double>(product.reorderLevel), 0.0, 1.0);
    return total < 1 ? 0.0 : 0.5;
}

std::string shortfallText(const ProductModel& product) {
    // A level of 20 with 5 in stock gives 15. Stock above the level gives 0 rather than a negative
    // need, and the figure stops at 99999.
    const std::int64_t shortfall = std::clamp<std::int64_t>(product.reorderLevel - totalStock(product), 0, 99999);
    return "Need " + std::to_string(shortfall) + " " + product.unit + " to reach reorder level";
}

std::string currentStockText(const ProductModel& product) {
    return "Current stock: " + std::to_string(totalStock(product)) + " (Godown: " +
           std::to_string(product.godownStock) + ", Van: " + std::to_string(product.vanStock) + ")";
}

std::string reorderLevelError(const std::string& text) {
    // readField comes first because it words the refusal for text that is no proper level. Text
    // that passes it but still cannot be read by readReorderLevel is reported as too large.
    const auto read = fmt::readField(text, {"Reorder Level", true, false, true, std::nullopt});
    if (!read.ok()) return read.error;
    return readReorderLevel(text) ? std::string() : "Reorder Level is too large";
}

// Empty means unreadable or negative. Zero is a valid answer and stands for no level, as urgencyOf
// treats it.
std::optional<std::int64_t> readReorderLevel(const std::string& text) {
    const auto n = stock_rules::readWholeNumber(text);
    if (!n || *n < 0) return std::nullopt;
    return n;
}

// ---- Van loading and return -----------------------------------------------------

void addLine(std::vector<VanTransactionItem>& lines, const ProductModel& product, std::int64_t quantity) {
    // A product already listed has its line raised instead of getting a second one: 3 and then 2
    // leaves one line of 5. Lines are matched by id, so products that share a name stay apart.
    for (auto& line : lines)
        if (line.productId == product.id) {
            line.quantity += quantity;
            return;
        }
    VanTransactionItem item;
    item.productId = product.id;
    item.productName = product.name;
    item.productNameNepali = product.nameNepali;
    item.quantity = quantity;
    lines.push_back(std::move(item));
}

// Adds up every line of the product, so the answer also holds for a list that was not merged by
// addLine; a product not listed gives 0.
std::int64_t listedQuantity(const std::vector<VanTransactionItem>& lines, const std::string& productId) {
    std::int64_t sum = 0;
    for (const auto& line : lines)
        if (line.productId == productId) sum += line.quantity;
    return sum;
}

// A product without godown stock is left out because loadQuantityError would refuse every quantity
// of it.
std::vector<ProductModel> loadableProducts(const std::vector<ProductModel>& products) {
    std::vector<ProductModel> out;
    for (const auto& p : products)
        if (p.godownStock > 0) out.push_back(p);
    return out;
}

std::vector<ProductModel> returnableProducts(const std::vector<ProductModel>& products, const Holding& holding) {
    std::vector<ProductModel> out;
    if (holding.empty()) return out;
    for (const auto& p : products) {
        // Looked up with find because the holding is const and a product missing from it is
        // normal; such a product counts as not held.
        const auto it = holding.find(p.id);
        if (it != holding.end() && it->second > 0) out.push_back(p);
    }
    return out;
}

std::vector<ProductModel> searchDialog(const std::vector<ProductModel>& products, const std::string& text) {
    const std::string search = lowerCased(text);
    if (search.empty()) return products;
    std::vector<ProductModel> out;
    for (const auto& p : products)
        if (holdsText(p.name, search) || holdsText(p.nameNepali, search)) out.push_back(p);
    return out;
}

// On refusal the quantity is 0 and the error is set, so callers must look at the error before
// using the number.
TypedQuantity readQuantity(const std::string& text) {
    const auto read = fmt::readField(text, {"Quantity", true, false, false, std::nullopt});
    if (!read.ok()) return {0, read.error};
    // Past this no van could hold it; the posting refuses it too.
    if (read.value > 1e15) return {0, "Quantity is too large"};
    // Below the limit the conversion fits the 64-bit range, and a double still holds every whole
    // number exactly.
    return {static_cast<std::int64_t>(read.value), {}};
}

// Taking exactly the whole godown stock is allowed; one more is refused.
std::optional<std::string> loadQuantityError(const ProductModel& product, std::int64_t quantity) {
    if (quantity <= 0) return "Quantity must be greater than 0";
    if (quantity > product.godownStock)
        return "Insufficient stock! Godown has only " + std::to_string(product.godownStock) + " " + product.unit +
               " available.";
    return std::nullopt;
}

std::optional<std::string> returnQuantityError(const ProductModel& product, std::int64_t quantity,
                                               std::int64_t held, std::int64_t listed) {
    if (quantity <= 0) return "Quantity must be greater than 0";
    // What is already on the return list no longer counts as available: with 10 held and 4 listed,
    // 6 passes and 7 is refused. The floor of 0 keeps the message from naming a negative stock
    // when more is listed than held.
    const std::int64_t left = std::max<std::int64_t>(held - listed, 0);
    if (quantity > left)
        return "Insufficient van stock! This salesman only has " + std::to_string(left) + " " + product.unit +
               " available.";
    return std::nullopt;
}

std::string lineTitle(const std::string& name, const std::string& nameNepali) {
    return nameNepali.empty() ? name : name + " / " + nameNepali;
}

// ---- Storekeeper home -----------------------------------------------------------

std::size_t lowGodownCount(const std::vector<ProductModel>& products) {
    return static_cast<std::size_t>(std::count_if(products.begin(), products.end(), [](const ProductModel& p) {
        // Strictly below: a product exactly at kLowGodownBelow is not counted. This limit is
        // separate from the bounds in godownState, so changing one does not move the other.
        return p.godownStock < kLowGodownBelow;
    }));
}

std::string lowGodownText(std::size_t count) {
    return std::to_string(count) + " items are below threshold (" + std::to_string(kLowGodownBelow) + ")";
}

}  // namespace tallyvo::godown_rules
