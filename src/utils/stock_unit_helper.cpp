#include "utils/stock_unit_helper.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tallyvo {
namespace {

struct ShortForm {
    std::string_view key;
    std::string_view shortForm;
};

constexpr ShortForm kShortForms[] = {
    {"piece", "pcs"},    {"pieces", "pcs"},   {"carton", "ctn"},   {"cartons", "ctn"},
    {"box", "box"},      {"boxes", "box"},    {"kilogram", "kg"},  {"kilograms", "kg"},
    {"gram", "g"},       {"grams", "g"},      {"liter", "ltr"},    {"litre", "ltr"},
    {"liters", "ltr"},   {"litres", "ltr"},   {"packet", "pkt"},   {"packets", "pkt"},
    {"bag", "bag"},      {"bags", "bag"},     {"bottle", "btl"},   {"bottles", "btl"},
    {"dozen", "dzn"},    {"case", "cs"},      {"cases", "cs"},     {"bundle", "bdl"},
    {"bundles", "bdl"},  {"pack", "pk"},      {"packs", "pk"},     {"meter", "m"},
    {"meters", "m"},     {"set", "set"},      {"sets", "set"},     {"pair", "pr"},
    {"pairs", "pr"},     {"roll", "roll"},    {"rolls", "roll"},   {"tin", "tin"},
    {"tins", "tin"},     {"can", "can"},      {"cans", "can"},     {"jar", "jar"},
    {"jars", "jar"},     {"tube", "tube"},    {"tubes", "tube"},   {"sachet", "sct"},
    {"sachets", "sct"},  {"strip", "str"},    {"strips", "str"},
};
static_assert(std::size(kShortForms) == 47);

// Length of the blank (ASCII or Unicode white space, as a text field's trim
// sees it) that starts text, or 0.
std::size_t blankAtStart(std::string_view text) {
    if (text.empty()) return 0;
    const char c = text.front();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return 1;
    static constexpr std::string_view kWide[] = {
        "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
        "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
        "\u2029", "\u202F", "\u205F", "\u3000", "\uFEFF"};
    for (std::string_view blank : kWide) {
        if (text.starts_with(blank)) return blank.size();
    }
    return 0;
}

std::size_t blankAtEnd(std::string_view text) {
    for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
        if (blankAtStart(text.substr(text.size() - n)) == n) return n;
    }
    return 0;
}

// The largest whole divisor a factor may give; beyond it the cast would
// overflow, and no stock quantity could fill such a unit anyway.
constexpr double kFactorLimit = 9223372036854775808.0;  // 2^63

}  // namespace

std::string shortUnit(std::string_view name) {
    std::string_view trimmed = name;
    while (const std::size_t n = blankAtStart(trimmed)) trimmed.remove_prefix(n);
    while (const std::size_t n = blankAtEnd(trimmed)) trimmed.remove_suffix(n);
    std::string key(trimmed);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const auto& entry : kShortForms) {
        if (entry.key == key) return std::string(entry.shortForm);
    }
    return std::string(name);
}

std::vector<StockUnitPart> getStockUnitParts(const ProductModel& product, std::int64_t quantity) {
    const std::string baseShort = shortUnit(product.unit);
    std::vector<StockUnitPart> parts;
    parts.push_back({std::to_string(quantity) + " " + baseShort, 0});

    // Units that can never give a part are dropped before sorting, so NaN
    // never reaches the comparator and no factor is cast out of range.
    std::vector<std::pair<std::int64_t, const SellingUnit*>> units;
    for (const auto& unit : product.sellingUnits) {
        const double factor = unit.factor;
        if (!(factor > 1.0) || !(factor < kFactorLimit)) continue;
        units.emplace_back(static_cast<std::int64_t>(factor), &unit);
    }
    std::stable_sort(units.begin(), units.end(), [](const auto& a, const auto& b) {
        return a.second->factor > b.second->factor;
    });

    int next = 1;
    for (const auto& [divisor, unit] : units) {
        const std::int64_t whole = quantity / divisor;
        if (whole < 1) continue;
        // whole >= 1 means the quantity is positive, so the remainder is too.
        const std::int64_t rest = quantity % divisor;
        std::string text = std::to_string(whole) + " " + shortUnit(unit->name);
        if (rest >= 1) text += " + " + std::to_string(rest) + " " + baseShort;
        parts.push_back({std::move(text), next++});
    }
    return parts;
}

UnitColor getUnitColor(int index) {
    switch (index) {
        case 0: return {25, 118, 210};
        case 1: return {245, 124, 0};
        case 2: return {56, 142, 60};
        default: return {97, 97, 97};
    }
}

}  // namespace tallyvo
