/*
 * Holds the rules for editing a product: it resolves nested units to base-unit factors, turns
 * typed text into stored values, refuses bad figures and records stock edits. Unit entries point
 * at one another by list position, so baseFactor follows those positions and removeEntry has to
 * shift them. The refusal functions return an empty text when all is well, and given the loaded
 * record they let unchanged values pass. storedUnits leaves unreadable prices as NaN, so
 * productRefusal must see its units before they are stored.
 */
#include "utils/product_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "utils/formats.h"
#include "utils/messages.h"
#include "utils/sale_draft.h"

namespace tallyvo::product_rules {

namespace {

// Blank or unreadable text counts as 0, which makes the unit's factor 0, and storedUnits then
// reports the unit as refused.
double numberOr0(std::string_view text) { return fmt::readNumberOr(text, 0.0); }

bool inList(int index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; }

// Multiplies quantities up the chain of parents until a parent index falls outside the list, which
// stands for the base unit. A carton of 4 boxes, each box of 12 pieces, gives 4 x 12 = 48.
double factorOf(const std::vector<UnitEntry>& entries, int index, std::set<int>& visited) {
    // An entry met a second time counts as 1 and ends the walk. If A is 2 of B and B is 3 of A,
    // then A gives 2 x 3 x 1 = 6 instead of recursing without end.
    if (!visited.insert(index).second) return 1.0;
    const UnitEntry& e = entries[static_cast<std::size_t>(index)];
    const double q = numberOr0(e.quantity);
    if (!inList(e.parentIndex, entries.size())) return q;
    return q * factorOf(entries, e.parentIndex, visited);
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

}  // namespace

// Built once on first use, so the returned reference stays valid for callers. The names must be
// lower-case, because fixedUnitOf lowers the stored unit before comparing.
const std::vector<std::string>& fixedUnits() {
    static const std::vector<std::string> units = {"piece", "kg",     "liter", "meter", "box",
                                                   "packet", "bottle", "bag",   "dozen"};
    return units;
}

std::string unitTitle(std::string_view unit) {
    std::string out(unit);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

// Returns the list's own spelling, so "KG" gives "kg". A unit outside the list gives none.
std::optional<std::string> fixedUnitOf(std::string_view storedUnit) {
    const std::string lower = lowerAscii(storedUnit);
    for (const auto& u : fixedUnits())
        if (u == lower) return u;
    return std::nullopt;
}

std::string baseLabel(std::string_view effectiveUnit) {
    return effectiveUnit.empty() ? std::string("unit") : std::string(effectiveUnit);
}

// An index outside the list means the base unit itself, so the factor is 1. Each call starts a
// fresh visited set, since a shared one would cut later chains short.
double baseFactor(const std::vector<UnitEntry>& entries, int index) {
    if (!inList(index, entries.size())) return 1.0;
    std::set<int> visited;
    return factorOf(entries, index, visited);
}

double stockUnitFactor(const std::vector<UnitEntry>& entries, int choice) {
    return inList(choice, entries.size()) ? baseFactor(entries, choice) : 1.0;
}

// Returns positions in the full list, so parentIndex values still apply to them. An unnamed entry
// is left out here but still counts in the factor of an entry that has it as parent.
std::vector<int> namedEntries(const std::vector<UnitEntry>& entries) {
    std::vector<int> out;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!messages::trimmed(entries[i].name).empty()) out.push_back(static_cast<int>(i));
    return out;
}

// Gives -1 for a choice that is no longer in the list, and for an entry that names itself as its
// parent.
int shownChoice(int choice, std::size_t count, int self) {
    return (!inList(choice, count) || choice == self) ? -1 : choice;
}

// Keeps positions valid after the erase. Removing entry 1 turns a pointer to 1 into -1 and a
// pointer to 3 into 2, and leaves 0 alone. The parents and both stock choices need this, or they
// would silently mean a different unit.
void removeEntry(std::vector<UnitEntry>& entries, int r, StockChoices& choices) {
    if (!inList(r, entries.size())) return;
    auto follow = [r](int& pointer) {
        if (pointer == r)
            pointer = -1;
        else if (pointer > r)
            --pointer;
    };
    for (auto& e : entries) follow(e.parentIndex);
    follow(choices.godown);
    follow(choices.van);
    entries.erase(entries.begin() + r);
}

// Stored factors already count base units, so the parent is -1. A carton saved as 4 boxes of 12
// comes back as a plain 48, and giving it a parent would multiply twice.
std::vector<UnitEntry> entriesFromProduct(const ProductModel& product) {
    std::vector<UnitEntry> out;
    out.reserve(product.sellingUnits.size());
    for (const auto& u : product.sellingUnits)
        out.push_back({u.name, fmt::quantity(u.factor), fmt::quantity(u.pricePerUnit), -1});
    return out;
}

StoredUnits storedUnits(const std::vector<UnitEntry>& entries) {
    StoredUnits out;
    for (int i : namedEntries(entries)) {
        const UnitEntry& e = entries[static_cast<std::size_t>(i)];
        const double factor = baseFactor(entries, i);
        const std::string name = messages::trimmed(e.name);
        // A pack of nothing (or of less) would sell without moving stock.
        if (!(std::isfinite(factor) && factor > 0) && !out.refusedUnit) out.refusedUnit = name;
        // A typed price that is no number stays one (NaN) for productRefusal to name.
        const double price = messages::trimmed(e.price).empty()
                                 ? 0.0
                                 : fmt::readNumberOr(e.price, std::numeric_limits<double>::quiet_NaN());
        // A refused unit is still added, so callers have to look at refusedUnit, which names the
        // first one only.
        out.units.push_back({name, factor, price});
    }
    return out;
}

// A factor of 12 gives "12" and 2.5 gives "2.5"; further decimals are not shown.
std::string factorText(double factor) {
    const double whole = std::trunc(factor);
    return fmt::fixed(factor, whole == factor ? 0 : 1);
}

std::optional<std::int64_t> storedStock(double typed, double factor) {
    // Rounded once, after the multiplication, so part of a larger unit can still be whole pieces:
    // 1.5 boxes of 12 is 18. Halves round away from zero.
    const double value = std::round(typed * factor);
    // 2^63 is exact as a double; the range is [-2^63, 2^63).
    if (!std::isfinite(value) || value < -9223372036854775808.0 || value >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// Only a new product, with no stored record, takes its opening stock from the godown figure. The
// ledger's balances start from the opening stock, so changing it on an edit would shift every one
// of them.
std::int64_t openingStockFor(const ProductModel* stored, std::int64_t newGodown) {
    return stored ? stored->openingStock : newGodown;
}

std::vector<StockAdjustmentModel> stockEditAdjustments(const ProductModel& loaded, const ProductModel& edited,
                                                       const std::string& userId, const DateTime& now,
                                                       const std::function<std::string()>& newId) {
    std::vector<StockAdjustmentModel> out;
    const auto add = [&](std::int64_t before, std::int64_t after, const char* type) {
        // An unchanged stock makes no record and uses up no id, so the result holds at most one
        // record for each stock.
        if (before == after) return;
        StockAdjustmentModel a;
        a.id = newId();
        a.productId = edited.id;
        a.productName = edited.name;
        a.oldStock = before;
        a.newStock = after;
        a.reason = kStockEditReason;
        a.adjustedBy = userId;
        a.updatedAt = now;
        a.type = type;
        // Approved on the spot, because buildLedger skips adjustments in other states, and it
        // dates them by approvedAt.
        a.status = AdjustmentStatus::approved;
        a.approvedBy = userId;
        a.approvedAt = now;
        out.push_back(std::move(a));
    };
    add(loaded.godownStock, edited.godownStock, "godown");
    add(loaded.vanStock, edited.vanStock, "van");
    return out;
}

// Without a loaded record both fields are checked. With one, only a changed field is, so an old
// record with an unusual type can still have its other fields edited.
std::string adjustmentRefusal(const StockAdjustmentModel& a, const StockAdjustmentModel* loaded) {
    if ((loaded == nullptr || a.type != loaded->type) && a.type != "godown" && a.type != "van")
        return "Stock type must be godown or van";
    if ((loaded == nullptr || a.newStock != loaded->newStock) && a.newStock < 0) return "New stock cannot be negative";
    return {};
}

// Counts code points, not bytes or visible letters: a Nepali consonant with a vowel sign counts as
// 2, though it takes 6 bytes.
std::size_t characterCount(std::string_view text) {
    // UTF-8: every byte but a continuation byte starts a character.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Returns the first refusal found, in the order names, prices, counts, selling units.
std::string productRefusal(const ProductModel& p, const ProductModel* loaded) {
    const auto money = [](double v, const char* field) -> std::string {
        if (!std::isfinite(v)) return std::string(field) + " must be a number";
        if (v < 0) return std::string(field) + " cannot be negative";
        return {};
    };
    // True when an edit leaves the field as it was loaded. A NaN price is unequal to itself, so it
    // never counts as kept and is refused each time.
    const auto kept = [&](const auto member) { return loaded != nullptr && p.*member == loaded->*member; };
    // A name must fit a list row, an invoice line and a message.
    const std::pair<std::string ProductModel::*, const char*> names[] = {{&ProductModel::name, "Product Name"},
                                                                         {&ProductModel::nameNepali, "Nepali Name"}};
    for (const auto& [member, field] : names)
        if (!kept(member) && characterCount(p.*member) > kMaxNameLength)
            return std::string(field) + " cannot be longer than " + std::to_string(kMaxNameLength) + " characters";
    if (!kept(&ProductModel::purchasePrice))
        if (auto r = money(p.purchasePrice, "Purchase Price"); !r.empty()) return r;
    if (!kept(&ProductModel::salesPrice))
        if (auto r = money(p.salesPrice, "Sales Price"); !r.empty()) return r;
    const std::pair<std::int64_t ProductModel::*, const char*> counts[] = {
        {&ProductModel::godownStock, "Godown Stock"},
        {&ProductModel::vanStock, "Van Stock"},
        {&ProductModel::openingStock, "Opening Stock"},
        {&ProductModel::reorderLevel, "Reorder Level"}};
    for (const auto& [member, field] : counts)
        if (p.*member < 0 && !kept(member)) return std::string(field) + " cannot be negative";
    // The units are compared in their JSON form as one value, so changing a single unit puts the
    // whole list through the checks again.
    if (loaded != nullptr && loaded->toJson().value("sellingUnits", Json()) == p.toJson().value("sellingUnits", Json()))
        return {};
    for (const auto& u : p.sellingUnits) {
        // The negated test catches NaN as well as 0 and negatives; isfinite adds infinity.
        if (!(u.factor > 0) || !std::isfinite(u.factor))
            return "Selling unit \"" + u.name + "\" needs a quantity above 0";
        if (auto r = money(u.pricePerUnit, "price"); !r.empty()) return "Selling unit \"" + u.name + "\" " + r;
    }
    return {};
}

// A percentage of the purchase price, unlike price_history::currentMargin: buying at 80 and
// selling at 100 gives 25 here and 20 there. The guard also avoids a division by 0, and breaking
// even counts as d >= 0.
std::optional<Margin> priceMargin(double purchasePrice, double salesPrice) {
    if (!(purchasePrice > 0 && salesPrice > 0)) return std::nullopt;
    const double d = salesPrice - purchasePrice;
    return Margin{d / purchasePrice * 100.0, d, d >= 0};
}

// A factor of 0 or less, or NaN, gives a cost of 0.
double unitCost(double purchasePrice, double factor) { return factor > 0 ? purchasePrice * factor : 0.0; }

std::vector<ProductModel> filterProducts(const std::vector<ProductModel>& products, std::string_view query) {
    if (query.empty()) return products;
    std::vector<ProductModel> out;
    for (const auto& p : products)
        if (sale_draft::containsIgnoringCase(p.name, query) || sale_draft::containsIgnoringCase(p.nameNepali, query) ||
            sale_draft::containsIgnoringCase(p.category, query))
            out.push_back(p);
    return out;
}

std::vector<std::string> categoriesOf(const std::vector<ProductModel>& products) {
    // The set drops repeats and sorts by bytes, so capitals come first and "Oils" and "oils" stay
    // separate.
    std::set<std::string> set;
    for (const auto& p : products)
        if (!p.category.empty()) set.insert(p.category);
    return {set.begin(), set.end()};
}

}  // namespace tallyvo::product_rules

namespace tallyvo::product_rules {

// Walks the edited product's keys and reports those that are new or differ from the loaded ones.
std::vector<std::string> changedKeys(const ProductModel& loaded, const ProductModel& edited) {
    const Json before = loaded.toJson();
    const Json after = edited.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : after.items()) {
        // The two stock figures are left out here; stockEditAdjustments turns their changes into
        // adjustment records.
        if (key == "id" || key == "businessId" || key == "godownStock" || key == "vanStock" || key == "createdAt" ||
            key == "updatedAt")
            continue;
        if (!before.contains(key) || before[key] != value) keys.push_back(key);
    }
    return keys;
}

std::vector<StockUnitPart> godownUnitParts(const ProductModel& product) {
    if (product.sellingUnits.empty() || product.godownStock <= 0) return {};
    auto parts = getStockUnitParts(product, product.godownStock);
    // Erasing from an empty vector is undefined, hence the check before the first part is dropped.
    if (!parts.empty()) parts.erase(parts.begin());
    return parts;
}

}  // namespace tallyvo::product_rules
