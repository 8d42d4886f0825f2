#pragma once
// What the product form and list compute: the selling-unit chain (each unit
// typed as a multiple of the base unit or of another unit), stock typed in
// any unit and stored in whole base units, the opening-stock rule, the
// margin figures, and the searches of the form's existing-products panel.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include "models/product_model.h"
#include "models/stock_adjustment_model.h"
#include "utils/stock_unit_helper.h"

namespace tallyvo::product_rules {

// ---- Base unit --------------------------------------------------------------

// The fixed base units in selector order; "custom" stands for a typed name.
const std::vector<std::string>& fixedUnits();
inline constexpr std::string_view kCustomUnit = "custom";
// "piece" -> "Piece", "kg" -> "Kg".
std::string unitTitle(std::string_view unit);
// The fixed unit a stored unit name matches ignoring case, or none.
std::optional<std::string> fixedUnitOf(std::string_view storedUnit);
// How the form names the base unit: the unit, or "unit" when it is blank.
std::string baseLabel(std::string_view effectiveUnit);

// ---- The chain --------------------------------------------------------------

// One unit as typed: 1 <name> = <quantity> x <parent>.
struct UnitEntry {
    std::string name{};
    std::string quantity{};
    std::string price{};
    int parentIndex = -1;  // -1: the base unit; else an index into the list
};

// Base units in one of entry `index`: the quantities multiplied along the
// parents; an entry met again on the path counts as 1, so a loop ends.
// Unreadable quantities count as 0.
double baseFactor(const std::vector<UnitEntry>& entries, int index);
// 1 for a choice outside the list (the base unit), else baseFactor.
double stockUnitFactor(const std::vector<UnitEntry>& entries, int choice);
// The entries that have a name (trimmed), in list order.
std::vector<int> namedEntries(const std::vector<UnitEntry>& entries);
// A choice as the selectors show it: -1 when outside the list or `self`.
int shownChoice(int choice, std::size_t count, int self = -2);

// Where the stock rows' units point.
struct StockChoices {
    int godown = -1;
    int van = -1;
};
// Takes entry `r` out. Units and stock rows that pointed at it go back to
// the base unit; those pointing further down keep their unit.
void removeEntry(std::vector<UnitEntry>& entries, int r, StockChoices& choices);

// Every stored unit hangs on the base unit with its factor as quantity.
std::vector<UnitEntry> entriesFromProduct(const ProductModel& product);

struct StoredUnits {
    std::vector<SellingUnit> units{};
    // The first named unit whose factor is not a finite number above 0.
    std::optional<std::string> refusedUnit{};
};
// The named entries as stored: trimmed name, flattened factor, price (0 when
// unreadable).
StoredUnits storedUnits(const std::vector<UnitEntry>& entries);

// A factor as the badges write it: "12", "0.5".
std::string factorText(double factor);

// ---- Stock ------------------------------------------------------------------

// typed x factor, rounded to whole base units (halves away from zero);
// none when the result is not finite or does not fit 64 bits.
std::optional<std::int64_t> storedStock(double typed, double factor);
// `stored` is the edited product as loaded, or none when adding. An edit
// keeps the stored opening stock: a changed figure is a ledger movement of
// its own (stockEditAdjustments), not a new opening.
std::int64_t openingStockFor(const ProductModel* stored, std::int64_t newGodown);

// The approved corrections an edit's changed stock figures stand for, one
// per changed figure ("godown", "van"), dated `now`, so the stock ledger
// holds every movement and ends at the stored stock.
std::vector<StockAdjustmentModel> stockEditAdjustments(const ProductModel& loaded, const ProductModel& edited,
                                                       const std::string& userId, const DateTime& now,
                                                       const std::function<std::string()>& newId);
inline constexpr const char* kStockEditReason = "Stock changed in the product form";

// Why a stock adjustment cannot stand, or "" when it can: a type other than
// "godown" or "van", a new stock below 0. For a change of a stored one, give
// it as loaded: a figure left as stored passes.
std::string adjustmentRefusal(const StockAdjustmentModel& adjustment, const StockAdjustmentModel* loaded = nullptr);

// ---- What the books cannot carry ----------------------------------------------

// The first figure of a product no stock or price may hold, named as the
// form names it ("Purchase Price cannot be negative"), or "" when none:
// names of at most kMaxNameLength characters, prices, stock figures, opening stock, reorder level and selling units
// (a factor above 0, a price not below 0), all finite. For an edit, give
// the product as loaded: a figure left as it was stored (a godown oversold
// below 0 before) passes, so the rest of the product can still be edited.
std::string productRefusal(const ProductModel& product, const ProductModel* loaded = nullptr);
// The longest product name, English or Nepali, in characters.
inline constexpr std::size_t kMaxNameLength = 100;
// Characters (not bytes) of a UTF-8 text.
std::size_t characterCount(std::string_view text);

// ---- Markup (on cost) ----------------------------------------------------------
// "Markup" is the gain as a share of the purchase price; "margin" elsewhere
// in the program is always a share of the selling price.

struct Margin {
    double percent = 0.0;
    double amount = 0.0;
    bool gain = true;  // amount >= 0
};
// The banner: both prices above 0; percent of the purchase price.
std::optional<Margin> priceMargin(double purchasePrice, double salesPrice);
// One unit's cost at the purchase price; 0 when the factor is not above 0.
double unitCost(double purchasePrice, double factor);

// ---- Existing products --------------------------------------------------------

// Name, Nepali name or category contains the query, ignoring case; an empty
// query keeps all. List order kept.
std::vector<ProductModel> filterProducts(const std::vector<ProductModel>& products, std::string_view query);
// Distinct non-empty categories in character order.
std::vector<std::string> categoriesOf(const std::vector<ProductModel>& products);

}  // namespace tallyvo::product_rules

namespace tallyvo::product_rules {

// ---- Edits ---------------------------------------------------------------------

// The stored keys an edit changed, stock figures and stamps left out (stock
// moves as increments, the stamps are the writer's).
std::vector<std::string> changedKeys(const ProductModel& loaded, const ProductModel& edited);

// ---- The list ------------------------------------------------------------------

// The godown stock in the larger units (the parts after the plain figure),
// for a product that has selling units and godown stock above 0.
std::vector<StockUnitPart> godownUnitParts(const ProductModel& product);

}  // namespace tallyvo::product_rules
