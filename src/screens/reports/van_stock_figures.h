#pragma once
// The van stock report: one salesman's loadings, sales and returns day by
// day and product by product, and what his van should hold now; the names
// and unit splits it shows; and the rules of loading and unloading his van
// from the report (the sheet's lines, the picker's offers and checks).
// Plain functions; the screen only draws and wires them.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/product_model.h"
#include "models/sales_model.h"
#include "models/van_transaction_model.h"
#include "services/van_stock.h"
#include "utils/stock_unit_helper.h"

namespace tallyvo {
class FirestoreService;
}

namespace tallyvo::van_report {

// ---- Figures ------------------------------------------------------------------

struct ProductDailyStat {
    std::string productId;
    std::string productName;  // from the first record of the day naming it
    std::int64_t loaded = 0;
    std::int64_t sold = 0;
    std::int64_t returned = 0;

    std::int64_t remaining() const { return loaded - sold - returned; }
};

struct DailyVanStats {
    DateTime date;  // the first record taken for the day
    // In the order the products were first met that day.
    std::vector<ProductDailyStat> products;

    // Creates the product's entry (with this name, zeros) when the day has
    // none, then adds the three quantities; an entry keeps its first name.
    void addProductActivity(const std::string& productId, const std::string& productName, std::int64_t loaded,
                            std::int64_t sold, std::int64_t returned);
    std::int64_t totalLoaded() const;
    std::int64_t totalSold() const;
    std::int64_t totalReturned() const;
};

struct Report {
    std::map<std::string, DailyVanStats> dailyStats;  // "yyyy-MM-dd" -> day
    std::vector<std::string> sortedDates;              // newest first
    VanStock currentVanStock;                          // only products with 1 or more
    // Every product met: the name on the last record taken (transactions
    // first, then sales, each in the order read).
    std::map<std::string, std::string> productNames;
    // Where the next page of days ends (its days lie before it); none once
    // the days shown reach his first record.
    std::optional<DateTime> olderBefore;
};

// "2025-03-04", of the stored local date.
std::string dayKey(const DateTime& date);

// Transactions and sales as read (newest first); a day exists for every
// record, also one without lines.
Report compute(const std::vector<VanTransactionModel>& transactions, const std::vector<SalesModel>& sales);

// Days are read a page at a time, newest first: a page is the calendar days
// from the newest day with a record (before the page's end) back over
// kDaysPerPage days, read by date, so a page costs its days, never his
// history.
inline constexpr int kDaysPerPage = 14;

// Where a page of days starts: midnight kDaysPerPage - 1 days before the
// newest record's day.
DateTime pageStart(const DateTime& newest);

// The page of days before `before` (the newest page without one): its days
// and where the next page ends, if any record is older. What his van holds
// is not read here. Failures reach the caller.
Report loadDays(FirestoreService& firestore, const std::string& salesmanId, const std::optional<DateTime>& before);
// The first page of days and what his van holds now (the postings' running
// figure).
Report load(FirestoreService& firestore, const std::string& salesmanId);
// Adds an older page's days after those of `into` (the newer names stay).
void appendDays(Report& into, Report older);

// ---- What the report shows ----------------------------------------------------------

// The product's Nepali name when it has one, else its name; a product not
// in the list shows `fallback`.
std::string displayName(const std::vector<ProductModel>& products, const std::string& productId,
                        const std::string& fallback);
// The stock split into the product's units; a product not in the list reads
// "<q> pcs" alone.
std::vector<StockUnitPart> unitParts(const std::vector<ProductModel>& products, const std::string& productId,
                                     std::int64_t quantity);

struct StockRow {
    std::string productId;
    std::string name;
    std::vector<StockUnitPart> parts;
};
// The stock card, by display name (plain text comparison).
std::vector<StockRow> stockRows(const Report& report, const std::vector<ProductModel>& products);
// "Current Van Stock (3 products)".
std::string stockTitle(const Report& report);

struct DayRow {
    std::string name;  // display name
    std::int64_t loaded = 0;
    std::int64_t sold = 0;
    std::int64_t returned = 0;
    std::int64_t remaining = 0;
};
// The day's table, by the recorded product names (plain text comparison).
std::vector<DayRow> dayRows(const DailyVanStats& day, const std::vector<ProductModel>& products);
// "Tue, Mar 4, 2025 (2081 Falgun 20)".
std::string dayTitle(const DailyVanStats& day);
// "Loaded: 10 | Sold: 3 | Returned: 0".
std::string daySubtitle(const DailyVanStats& day);

// ---- Loading and unloading from the report ----------------------------------------

// One line of the sheet.
struct LoadItem {
    ProductModel product;
    std::int64_t baseQuantity = 0;  // whole base units to move
    std::string unitName;
    double quantity = 0.0;          // as typed, in the unit
    std::int64_t available = 0;     // what could be moved when it was picked
};

// Loading moves godown stock; unloading what this salesman's van holds
// (`holding`), never another van's goods.
std::int64_t available(const ProductModel& product, bool isLoad, const VanStock& holding);

// The picker's offers: not yet in the sheet, with 1 or more available, and,
// for a search, whose name, Nepali name or category holds it (any case).
std::vector<ProductModel> candidates(const std::vector<ProductModel>& products, const std::set<std::string>& listed,
                                     bool isLoad, const VanStock& holding, const std::string& search);

// "Rice / चामल", or the name alone.
std::string productTitle(const ProductModel& product);
// "Grains • Rs.600.00".
std::string candidateSubtitle(const ProductModel& product);
// "piece (base)", "Carton (12 piece)", "Half (0.5 piece)".
std::string unitLabel(const SellingUnit& unit, const std::string& baseUnit);
// "Godown Stock: 40 piece" or "Van Stock: 7 piece".
std::string stockLine(const ProductModel& product, bool isLoad, const VanStock& holding);

// "Add": the line, or the refusal to show, naming the field: a quantity
// that is unreadable, not above 0 or not whole pieces is refused; no unit
// means the product's first; then the stock test.
struct PickOutcome {
    std::optional<LoadItem> item;
    std::string refusal;
};
PickOutcome pick(const ProductModel& product, const std::optional<SellingUnit>& unit,
                 const std::string& quantityText, bool isLoad, const VanStock& holding);

// "Godown: 40 • Qty: 2.5 Carton (30 piece)".
std::string cardLine(const LoadItem& item, bool isLoad);
// "Load Van (2 items)", or "Add products first".
std::string confirmText(bool isLoad, std::size_t lines);
// "Transfer stock from Godown to Ram's Van" / "Return stock from Ram's Van to Godown".
std::string sheetSubtitle(bool isLoad, const std::string& salesmanName);

// Confirming: the lines above 0 base units, or the refusal ("Please enter
// valid quantities", "Insufficient stock for <name>: available=<a>,
// requested=<b>").
struct Confirmation {
    std::vector<LoadItem> kept;
    std::string refusal;
};
Confirmation confirm(const std::vector<LoadItem>& items);
std::vector<VanTransactionItem> transactionItems(const std::vector<LoadItem>& kept);
// "Van loaded successfully (2 products)".
std::string successText(bool isLoad, std::size_t products);

}  // namespace tallyvo::van_report
