#pragma once
// What the godown page, the low-stock alerts, the van loading and return
// pages and the storekeeper's home compute: godown stock states, filters,
// sorts and valuation; low-stock urgency, counts and shortfall; the van
// pages' lines, offered products and quantity checks; the home's low count.
// Plain C++, tested without widgets.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/product_model.h"
#include "models/van_transaction_model.h"

namespace tallyvo::godown_rules {

inline constexpr const char* kAll = "All";

// ---- Godown stock ---------------------------------------------------------------

// Judged on godown stock alone: below 1 out, 1 to 9 low, 10 and more healthy.
enum class GodownState { out, low, healthy };
GodownState godownState(std::int64_t godownStock);
struct StateLook {
    const char* filterKey;  // "Out", "Low", "Healthy"
    const char* chip;       // "🔴 Out"
    const char* badge;      // "OUT OF STOCK"
    const char* colour;
};
StateLook lookOf(GodownState state);

// godownStock × purchasePrice.
double godownValue(const ProductModel& product);

// "All" and every non-empty category, sorted together by character codes
// (so "Achar" comes before "All" and "Beverages" after it).
std::vector<std::string> godownCategories(const std::vector<ProductModel>& products);

struct GodownFilter {
    std::string search;            // trimmed and lower-cased when applied
    std::string category = kAll;   // "All" or one category
    std::string state = kAll;      // "All", "Out", "Low", "Healthy"
    std::string sort = "name";     // "name", "stockAsc", "stockDesc", "value"
};
// Search on name, Nepali name, category or id; then category, state, sort.
std::vector<ProductModel> filterGodown(const std::vector<ProductModel>& products, const GodownFilter& filter);

struct GodownSummary {
    std::size_t products = 0;
    std::int64_t totalUnits = 0;  // negative figures included
    std::size_t low = 0;
    std::size_t out = 0;
};
GodownSummary summarize(const std::vector<ProductModel>& products);

double stockValue(const std::vector<ProductModel>& products);
// "All Godown Stock Valuation: Rs.45,210" or "Beverages Stock Valuation: Rs.45,210".
std::string valuationText(const std::string& category, double value);
// "12 products".
std::string shownCountText(std::size_t count);

// ---- Low-stock alerts -----------------------------------------------------------

std::int64_t totalStock(const ProductModel& product);
// total ÷ reorder level; with a level of 0 or less, 0 for no stock and 1 otherwise.
double stockRatio(const ProductModel& product);

enum class Urgency { outOfStock, lowNoLevel, critical, warning, low };
// Of a product that is low on stock; first matching rule wins.
Urgency urgencyOf(const ProductModel& product);
struct UrgencyLook {
    const char* label;   // "OUT OF STOCK", "LOW", "CRITICAL", "WARNING"
    const char* icon;
    const char* colour;
};
UrgencyLook lookOf(Urgency urgency);

// Distinct categories of the active products (an empty one included),
// by character codes, "All" in front.
std::vector<std::string> lowStockCategories(const std::vector<ProductModel>& active);

struct LowStockFilter {
    std::string search;           // lower-cased, not trimmed
    std::string category = kAll;
    std::string sort = "urgency";  // "urgency", "name", "stock"
};
// The active products that are low on stock, narrowed and sorted.
std::vector<ProductModel> filterLowStock(const std::vector<ProductModel>& active, const LowStockFilter& filter);

struct UrgencyCounts {
    std::size_t outOfStock = 0;
    std::size_t critical = 0;  // every product shown as "CRITICAL", a negative total included
    std::size_t warning = 0;   // the rest
};
UrgencyCounts countUrgencies(const std::vector<ProductModel>& shown);
// "3 / 40".
std::string shownOfActiveText(std::size_t shown, std::size_t active);
// How full the bar is, 0 to 1.
double barFill(const ProductModel& product);
// "Need 10 box to reach reorder level" (shortfall held between 0 and 99999).
std::string shortfallText(const ProductModel& product);
// "Current stock: 5 (Godown: 3, Van: 2)".
std::string currentStockText(const ProductModel& product);
// A typed reorder level: a whole number of 0 or more, else none.
std::optional<std::int64_t> readReorderLevel(const std::string& text);
// Why `readReorderLevel` refuses the text, naming the field ("Reorder Level
// must be a whole number", ...), or "".
std::string reorderLevelError(const std::string& text);

// ---- Van loading and return -----------------------------------------------------

// Holding per product id (a salesman's van stock).
using Holding = std::map<std::string, std::int64_t>;

// One line per product: an added product already listed adds its quantity
// to its line in place, otherwise a line is appended.
void addLine(std::vector<VanTransactionItem>& lines, const ProductModel& product, std::int64_t quantity);
// The quantity listed for a product, 0 when it has no line.
std::int64_t listedQuantity(const std::vector<VanTransactionItem>& lines, const std::string& productId);

// Loading offers the products with godown stock above 0, in list order.
std::vector<ProductModel> loadableProducts(const std::vector<ProductModel>& products);
// A return offers the products the salesman holds at least 1 of, in list order.
std::vector<ProductModel> returnableProducts(const std::vector<ProductModel>& products, const Holding& holding);
// The dialog's search: lower-cased name or Nepali name contains the text.
std::vector<ProductModel> searchDialog(const std::vector<ProductModel>& products, const std::string& text);

// A typed quantity of whole pieces, or the refusal naming the field
// ("Quantity must be a number", "... must be a whole number", ...).
struct TypedQuantity {
    std::int64_t value = 0;
    std::string error;
};
TypedQuantity readQuantity(const std::string& text);
// The dialog's refusal, or none when the quantity may be added. Loading
// compares the typed quantity with the godown stock (the service checks the
// summed line); a return compares it with what the salesman still holds
// beyond what is already listed.
std::optional<std::string> loadQuantityError(const ProductModel& product, std::int64_t quantity);
std::optional<std::string> returnQuantityError(const ProductModel& product, std::int64_t quantity,
                                               std::int64_t held, std::int64_t listed);
// The product name, with " / " and the Nepali name when there is one.
std::string lineTitle(const std::string& name, const std::string& nameNepali);

// ---- Storekeeper home -----------------------------------------------------------

inline constexpr std::int64_t kLowGodownBelow = 10;
// Products with godown stock below 10, active or not; van stock plays no part.
std::size_t lowGodownCount(const std::vector<ProductModel>& products);
// "3 items are below threshold (10)".
std::string lowGodownText(std::size_t count);

}  // namespace tallyvo::godown_rules
